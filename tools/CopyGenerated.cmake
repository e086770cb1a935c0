# Copies a generated game (its data file, code table and the tracks it streams) from the tree
# that generated it: cmake -DFROM=<its folder> -DTO=<this tree's> -DMUSIC_FROM=... -DMUSIC_TO=...
# -P CopyGenerated.cmake. Only files that differ are written, so an unchanged game rebuilds
# nothing; a missing one stops the build, naming it.
foreach(variable FROM TO MUSIC_FROM MUSIC_TO)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CopyGenerated: ${variable} is not given")
  endif()
endforeach()
if(NOT EXISTS ${FROM}/data.win)
  message(FATAL_ERROR "CopyGenerated: ${FROM}/data.win is missing: build that tree first")
endif()
file(GLOB sources ${FROM}/src/*)
list(FILTER sources EXCLUDE REGEX "/GameData\\.S$")
file(MAKE_DIRECTORY ${TO}/src ${MUSIC_TO})
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${FROM}/data.win ${TO} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${sources} ${TO}/src COMMAND_ERROR_IS_FATAL ANY)
# The file that links the data in names the data file by its path: this tree's own.
file(READ ${FROM}/src/GameData.S linker)
string(REPLACE "${FROM}/data.win" "${TO}/data.win" linker "${linker}")
file(WRITE ${TO}/src/GameData.S.new "${linker}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TO}/src/GameData.S.new ${TO}/src/GameData.S
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${TO}/src/GameData.S.new)
file(GLOB tracks ${MUSIC_FROM}/*.ogg)
if(tracks)
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tracks} ${MUSIC_TO} COMMAND_ERROR_IS_FATAL ANY)
endif()
