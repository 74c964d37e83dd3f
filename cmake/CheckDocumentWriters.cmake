# cmake -DDIRS=<dir,dir,...> -DWRITER=<folder name> [-DWRITER_FILES=<regex>]
#       -P CheckDocumentWriters.cmake
#
# Fails when a source or header under DIRS names a mutable `Document`
# (`Document&`, `Document*`, `rulka::Document &` ...) or calls
# `writable_document`, outside the folders named WRITER and the files whose
# path matches WRITER_FILES (the parts the commit step calls elsewhere).
# Only the commit step changes the editor document; everything else reads it
# through const.
cmake_minimum_required(VERSION 3.25)

foreach(var DIRS WRITER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckDocumentWriters: ${var} is not set")
  endif()
endforeach()

string(REPLACE "," ";" DIRS "${DIRS}")
set(failures "")
set(checked 0)
foreach(dir ${DIRS})
  file(GLOB_RECURSE files "${dir}/*.hpp" "${dir}/*.cpp" "${dir}/*.h")
  foreach(file ${files})
    if(file MATCHES "/${WRITER}/")
      continue()
    endif()
    if(DEFINED WRITER_FILES AND file MATCHES "${WRITER_FILES}")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${file}" lines REGEX "Document[ \t]*[&*]|writable_document")
    foreach(line ${lines})
      if(line STREQUAL "")
        continue()
      endif()
      # The friend declaration in UiState is what grants the commit step its access.
      if(line MATCHES "^[ \t]*friend[ \t]")
        continue()
      endif()
      string(REGEX REPLACE "const[ \t]+(rulka::)?Document[ \t]*[&*]" "" rest "${line}")
      if(rest MATCHES "(^|[^A-Za-z0-9_])Document[ \t]*[&*]" OR rest MATCHES "writable_document")
        string(STRIP "${line}" shown)
        list(APPEND failures "${file}: ${shown}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "CheckDocumentWriters: no sources found under ${DIRS}")
endif()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "A mutable Document outside the commit step:\n  ${text}")
endif()
message(STATUS "CheckDocumentWriters: ${checked} files read the document through const only")
