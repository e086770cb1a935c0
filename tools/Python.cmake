# The interpreter of the build's scripts (the band checker, the unity batcher): they use only
# Python's standard library. Configuring a tree runs them over a hundred times, and a version
# manager's shim found first on PATH costs seconds a start where the system's interpreter costs a
# tenth of one, so the system's is taken when it is there and no interpreter was named.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
