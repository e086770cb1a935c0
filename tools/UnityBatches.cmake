# The engine's libraries compiled in batches (CMake's unity build): each file alone spends much
# of its time reading the same headers again. Included by the main tree and the fuzz tree, once
# Python3 is found.
option(ENGINE_UNITY_LIBRARIES "Compile the engine's files in batches" ON)
set(ENGINE_UNITY_BATCH 16 CACHE STRING "Most files in one batch of the engine's libraries")
# unity_batches(TARGET): the target's files compiled in batches that tools/unity-batches chooses so
# that no two files of a batch share a file-local name.
set(UNITY_BATCHER ${CMAKE_CURRENT_LIST_DIR}/unity-batches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${UNITY_BATCHER})
function(unity_batches target)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${UNITY_BATCHER} --size ${ENGINE_UNITY_BATCH} ${sources}
    WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE batches RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "tools/unity-batches failed on ${target}")
  endif()
  string(REPLACE "\n" ";" batches "${batches}")
  while(batches)
    list(POP_FRONT batches file batch)
    set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${batch}")
  endwhile()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch includes each file as if it were a header: a class of one file holding a type of that
  # file's anonymous namespace is not the fault the warning looks for there.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# library_unity_batches(TARGET...): unity_batches for libraries, unless ENGINE_UNITY_LIBRARIES is off.
function(library_unity_batches)
  if(ENGINE_UNITY_LIBRARIES)
    foreach(target ${ARGN})
      unity_batches(${target})
    endforeach()
  endif()
endfunction()
