# Runs a fuzz target once over each kept input of a folder and its subfolders, except those in a
# pending/ folder (their faults are still being mended), as the fuzz tree's tests do:
#   cmake -DTARGET=<program> -DFOLDER=<kept inputs> -P ReplayInputs.cmake
# libFuzzer given files instead of a folder runs each once and does not fuzz. Its lines are shown
# only when an input fails.
file(GLOB_RECURSE inputs LIST_DIRECTORIES false "${FOLDER}/*")
list(FILTER inputs EXCLUDE REGEX "/pending/")
list(LENGTH inputs count)
if(count EQUAL 0)
  message(FATAL_ERROR "no kept inputs in ${FOLDER}")
endif()
execute_process(COMMAND "${TARGET}" ${inputs} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TARGET} failed (${status}) on an input of ${FOLDER}:\n${said}")
endif()
message(STATUS "${count} inputs of ${FOLDER} ran")
