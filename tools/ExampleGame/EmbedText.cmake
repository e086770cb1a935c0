# Writes OUT: a C++ source that defines NAME as the whole text of IN, so that a program carries a
# file of the tree (examplegame carries docs/builtins.md). Run as
#   cmake -DIN=file -DOUT=source.cpp -DNAME=kName -P EmbedText.cmake
# OUT is replaced only when its text changes.
file(READ ${IN} text)
string(FIND "${text}" ")text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's end, )text\"")
endif()
set(source "// Generated from ${IN}: do not edit.\nextern const char ${NAME}[];\nconst char ${NAME}[] = R\"text(${text})text\";\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL source)
    return()
  endif()
endif()
file(WRITE ${OUT}.partial "${source}")
file(RENAME ${OUT}.partial ${OUT})
