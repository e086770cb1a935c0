# The game's sounds, rendered from game/audio/ into ${GAME_AUDIO_DIR}. The effects are small and
# render in one command (a process per effect would cost more than the effect); each music
# track has a command of its own, so the build's jobs share the encoding and a changed track
# rebuilds alone. A changed instrument list or synthesiser rebuilds them all. A failing command
# stops the build with the synthesiser's message. The manifest lists every sound as
# "<name> <kind> <file>", the kind "wav" (an effect held in the data file) or "ogg" (a streamed
# track), as the game's resource description names them.
add_executable(audio_synth tools/AudioSynth/Main.cpp tools/AudioSynth/Output.cpp
  tools/AudioSynth/Render.cpp tools/AudioSynth/Score.cpp tools/AudioSynth/LargeBuffer.h)
target_include_directories(audio_synth PRIVATE ${CMAKE_SOURCE_DIR})
# Optimised in every build type: a debug synthesiser would make the debug build slow. -O3 (no
# fast-math: the samples stay the same to the bit) unswitches the note loop on the wave's kind.
target_compile_options(audio_synth PRIVATE -O3)

set(GAME_AUDIO_SOURCE_DIR ${CMAKE_SOURCE_DIR}/game/audio)
if(ENGINE_ASSETS_FROM)
  set(GAME_AUDIO_DIR ${ENGINE_ASSETS_FROM}/game_audio)
else()
  set(GAME_AUDIO_DIR ${CMAKE_BINARY_DIR}/game_audio)
endif()
set(GAME_INSTRUMENTS ${GAME_AUDIO_SOURCE_DIR}/instruments.txt)
if(NOT ENGINE_ASSETS_FROM)
  file(MAKE_DIRECTORY ${GAME_AUDIO_DIR})
endif()
file(GLOB GAME_EFFECT_SCORES CONFIGURE_DEPENDS ${GAME_AUDIO_SOURCE_DIR}/effects/*.txt)
file(GLOB GAME_MUSIC_SCORES CONFIGURE_DEPENDS ${GAME_AUDIO_SOURCE_DIR}/music/*.txt)

set(GAME_AUDIO_MANIFEST "")
set(effect_outputs "")
set(effect_arguments "")
foreach(score ${GAME_EFFECT_SCORES})
  get_filename_component(name ${score} NAME_WE)
  list(APPEND effect_outputs ${GAME_AUDIO_DIR}/${name}.wav)
  list(APPEND effect_arguments --source ${score} --output ${GAME_AUDIO_DIR}/${name}.wav)
  string(APPEND GAME_AUDIO_MANIFEST "${name} wav ${name}.wav\n")
endforeach()
if(NOT ENGINE_ASSETS_FROM)
  add_custom_command(OUTPUT ${effect_outputs}
    COMMAND audio_synth --instruments ${GAME_INSTRUMENTS} ${effect_arguments}
    DEPENDS audio_synth ${GAME_EFFECT_SCORES} ${GAME_INSTRUMENTS}
    COMMENT "Rendering the game's sound effects" VERBATIM)
endif()

set(music_outputs "")
foreach(score ${GAME_MUSIC_SCORES})
  get_filename_component(name ${score} NAME_WE)
  set(output ${GAME_AUDIO_DIR}/${name}.ogg)
  if(NOT ENGINE_ASSETS_FROM)
    add_custom_command(OUTPUT ${output}
      COMMAND audio_synth --instruments ${GAME_INSTRUMENTS} --source ${score} --output ${output}
      DEPENDS audio_synth ${score} ${GAME_INSTRUMENTS}
      COMMENT "Rendering ${name}.ogg" VERBATIM)
  endif()
  list(APPEND music_outputs ${output})
  string(APPEND GAME_AUDIO_MANIFEST "${name} ogg ${name}.ogg\n")
endforeach()

# A tree that takes another's sounds (ENGINE_ASSETS_FROM) makes none: that tree's are there.
if(ENGINE_ASSETS_FROM)
  add_custom_target(game_audio)
else()
  file(GENERATE OUTPUT ${GAME_AUDIO_DIR}/manifest.txt CONTENT "${GAME_AUDIO_MANIFEST}")
  # The tracks first: they take longest, and the effects fill in beside them.
  add_custom_target(game_audio ALL DEPENDS ${music_outputs} ${effect_outputs})
endif()
# What the generator of the game's data reads.
set(GAME_AUDIO_OUTPUTS ${music_outputs} ${effect_outputs})
