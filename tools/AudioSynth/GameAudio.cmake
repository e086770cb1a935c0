# The game's sounds, rendered from game/audio/ into ${GAME_AUDIO_DIR}: one command per sound, so a
# changed score rebuilds only its own file and the build's jobs share the encoding; a changed
# instrument list or synthesiser rebuilds them all. A failing command stops the build with the
# synthesiser's message. The manifest lists every sound as "<name> <kind> <file>".
add_executable(audio_synth tools/AudioSynth/Main.cpp tools/AudioSynth/Output.cpp
  tools/AudioSynth/Render.cpp tools/AudioSynth/Score.cpp)
target_include_directories(audio_synth PRIVATE ${CMAKE_SOURCE_DIR})
# Optimised in every build type: a debug synthesiser would make the debug build slow.
target_compile_options(audio_synth PRIVATE -O2)

set(GAME_AUDIO_SOURCE_DIR ${CMAKE_SOURCE_DIR}/game/audio)
set(GAME_AUDIO_DIR ${CMAKE_BINARY_DIR}/game_audio)
file(MAKE_DIRECTORY ${GAME_AUDIO_DIR})
file(GLOB GAME_EFFECT_SCORES CONFIGURE_DEPENDS ${GAME_AUDIO_SOURCE_DIR}/effects/*.txt)
file(GLOB GAME_MUSIC_SCORES CONFIGURE_DEPENDS ${GAME_AUDIO_SOURCE_DIR}/music/*.txt)
set(GAME_AUDIO_FILES "")
set(GAME_AUDIO_MANIFEST "")
foreach(kind effect music)
  if(kind STREQUAL "effect")
    set(scores ${GAME_EFFECT_SCORES})
    set(extension wav)
  else()
    set(scores ${GAME_MUSIC_SCORES})
    set(extension ogg)
  endif()
  foreach(score ${scores})
    get_filename_component(name ${score} NAME_WE)
    set(output ${GAME_AUDIO_DIR}/${name}.${extension})
    add_custom_command(OUTPUT ${output}
      COMMAND audio_synth --instruments ${GAME_AUDIO_SOURCE_DIR}/instruments.txt --source ${score} --output ${output}
      DEPENDS audio_synth ${score} ${GAME_AUDIO_SOURCE_DIR}/instruments.txt
      COMMENT "Rendering ${name}.${extension}" VERBATIM)
    list(APPEND GAME_AUDIO_FILES ${output})
    string(APPEND GAME_AUDIO_MANIFEST "${name} ${kind} ${name}.${extension}\n")
  endforeach()
endforeach()
file(GENERATE OUTPUT ${GAME_AUDIO_DIR}/manifest.txt CONTENT "${GAME_AUDIO_MANIFEST}")
add_custom_target(game_audio ALL DEPENDS ${GAME_AUDIO_FILES})
