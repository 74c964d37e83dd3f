# cmake -DDIRS=<dir,dir,...> [-DWRITER=<folder name>] [-DHISTORY=<folder>]
#       -P CheckDocumentWriters.cmake
#
# Fails when a source or header under DIRS breaks one of two rules, each
# checked when its variable is set:
# - WRITER: only the folders named WRITER name a mutable `Document`
#   (`Document&`, `Document*`, `rulka::Document &` ...) or call
#   `writable_document`. Only the commit step changes the editor document;
#   everything else reads it through const.
# - HISTORY: only the folder HISTORY (a path) names a field of the
#   document's history: the undo and redo stacks, the stored coalescing key,
#   the open gesture and the serials naming the model's contents. The
#   history changes only through the core's edit folder and is read through
#   its const queries (`undo_depth`, `animation_step_open` ...); the fields'
#   own declarations are exempt.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED DIRS)
  message(FATAL_ERROR "CheckDocumentWriters: DIRS is not set")
endif()
if(NOT DEFINED WRITER AND NOT DEFINED HISTORY)
  message(FATAL_ERROR "CheckDocumentWriters: neither WRITER nor HISTORY is set")
endif()

set(history_fields "undo_stack|redo_stack|last_coalescing_key|open_gesture|gestures_begun|model_state|model_state_revision|model_states_made")
string(REPLACE "," ";" DIRS "${DIRS}")
set(failures "")
set(checked 0)
foreach(dir ${DIRS})
  file(GLOB_RECURSE files "${dir}/*.hpp" "${dir}/*.cpp" "${dir}/*.h")
  foreach(file ${files})
    math(EXPR checked "${checked} + 1")
    if(DEFINED WRITER AND NOT file MATCHES "/${WRITER}/")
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
    endif()
    string(FIND "${file}" "${HISTORY}/" in_history)
    if(DEFINED HISTORY AND NOT in_history EQUAL 0)
      file(STRINGS "${file}" lines REGEX "${history_fields}")
      foreach(line ${lines})
        # A field's declaration: its type, its name, perhaps a zero, a comment.
        if(line MATCHES "^[ \t]*(HistoryStack|CoalescingKey|std::optional<OpenGesture>|std::uint64_t)[ \t]+(${history_fields})[ \t]*(=[ \t]*[0-9]+[ \t]*)?;[ \t]*(//.*)?$")
          continue()
        endif()
        if(line MATCHES "(^|[^A-Za-z0-9_])(${history_fields})([^A-Za-z0-9_]|$)")
          string(STRIP "${line}" shown)
          list(APPEND failures "${file}: ${shown}")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "CheckDocumentWriters: no sources found under ${DIRS}")
endif()
if(failures)
  list(JOIN failures "\n  " text)
  if(DEFINED WRITER AND DEFINED HISTORY)
    set(what "A mutable Document outside the commit step, or the history named outside ${HISTORY}")
  elseif(DEFINED WRITER)
    set(what "A mutable Document outside the commit step")
  else()
    set(what "The history named outside ${HISTORY}")
  endif()
  message(FATAL_ERROR "${what}:\n  ${text}")
endif()
message(STATUS "CheckDocumentWriters: ${checked} files keep to the writers' rules")
