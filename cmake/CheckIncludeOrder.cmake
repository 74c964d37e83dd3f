# cmake -DROOT=<module dir> -DPUBLIC=<include dir relative to ROOT>
#       -DLAYERS=<folder,folder,...> -P CheckIncludeOrder.cmake
#
# Fails when a source or header of one folder includes a header of a folder
# ranked above it. LAYERS lists the folders from the bottom up; a folder may
# include itself and everything below it. Both public headers
# (<PUBLIC>/<folder>/...) and private ones (src/<folder>/...) are checked, and
# both spellings of an include: "rulka/core/<folder>/x.hpp" and "<folder>/x.hpp".
# A folder missing from LAYERS is an error too, so a new folder gets a rank.
cmake_minimum_required(VERSION 3.25)

foreach(var ROOT PUBLIC LAYERS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckIncludeOrder: ${var} is not set")
  endif()
endforeach()

string(REPLACE "," ";" LAYERS "${LAYERS}")
set(rank 0)
foreach(layer ${LAYERS})
  set(rank_of_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

file(RELATIVE_PATH public_from_include "${ROOT}/include" "${ROOT}/${PUBLIC}")  # rulka/core

set(failures "")
foreach(tree "${PUBLIC}" src)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${ROOT}/${tree}" "${ROOT}/${tree}/*")
  foreach(folder ${folders})
    if(NOT IS_DIRECTORY "${ROOT}/${tree}/${folder}")
      continue()
    endif()
    if(NOT DEFINED rank_of_${folder})
      list(APPEND failures "${tree}/${folder}: folder has no rank in the layer list")
      continue()
    endif()
    file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${tree}/${folder}/*.hpp" "${ROOT}/${tree}/${folder}/*.cpp")
    foreach(file ${files})
      file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line ${includes})
        if(line MATCHES "include[ \t]*[<\"]${public_from_include}/([a-z0-9_]+)/")
          set(target "${CMAKE_MATCH_1}")
        elseif(line MATCHES "include[ \t]*\"([a-z0-9_]+)/[^\"]*\"")
          set(target "${CMAKE_MATCH_1}")
          if(NOT DEFINED rank_of_${target})
            continue()  # not a folder of this module
          endif()
        else()
          continue()
        endif()
        if(NOT DEFINED rank_of_${target})
          list(APPEND failures "${file}: includes unranked folder ${target}")
        elseif(rank_of_${target} GREATER rank_of_${folder})
          list(APPEND failures "${file}: ${folder} (rank ${rank_of_${folder}}) includes ${target} (rank ${rank_of_${target}})")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN LAYERS " -> " order)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes must run down the layers ${order}:\n  ${text}")
endif()
list(JOIN LAYERS " -> " order)
message(STATUS "include order holds: ${order}")
