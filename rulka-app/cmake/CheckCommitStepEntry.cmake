# cmake -DDIR=<shell sources> -P CheckCommitStepEntry.cmake
#
# Fails when a shell source includes a header of the interface's commit step
# other than commit_step.hpp: the shell hands its picks and imports to the
# document as requests and commits them through `commit_requests`, never by
# calling the commit step's functions itself.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED DIR)
  message(FATAL_ERROR "CheckCommitStepEntry: DIR is not set")
endif()

file(GLOB_RECURSE files "${DIR}/*.hpp" "${DIR}/*.cpp")
if(NOT files)
  message(FATAL_ERROR "CheckCommitStepEntry: no sources found under ${DIR}")
endif()
set(failures "")
foreach(file ${files})
  file(STRINGS "${file}" lines REGEX "#include[ \t]+[\"<]rulka/ui/commit/")
  foreach(line ${lines})
    if(NOT line MATCHES "rulka/ui/commit/commit_step\\.hpp")
      string(STRIP "${line}" shown)
      list(APPEND failures "${file}: ${shown}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The shell reaches past the commit step's queue:\n  ${text}")
endif()
