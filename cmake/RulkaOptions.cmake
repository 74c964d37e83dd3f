option(RULKA_UNITY_TESTS "Compile test programs as unity builds" OFF)
option(RULKA_UNITY_LIBS "Compile libraries as unity builds" OFF)
option(RULKA_FAST_LINKER "Link with lld when the compiler can" ON)
# With RULKA_TEST_PER_PROGRAM, CTest sees each test program as one test
# (scripts/test, CI) instead of one test per GoogleTest case (the default,
# for ctest -R while developing).
option(RULKA_TEST_PER_PROGRAM "One CTest test per test program" OFF)

# GCC splits an optimised function's rarely run blocks into a ".cold" part
# with an unwind entry of its own, and now and then leaves such a part empty:
# its entry then covers no code but starts where the next function does.
# The linker files both under that address in the unwind table, and an
# exception thrown through the next function may find the empty entry, which
# ends the process in the unwinder (a cancelled hash did so). Without the
# split there are no cold parts. For every target, the imported ones too.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:-fno-reorder-blocks-and-partition>
                    $<$<COMPILE_LANG_AND_ID:C,GNU>:-fno-reorder-blocks-and-partition>)

# Project-wide compile settings. Floating point must stay IEEE-exact: no
# contraction into fused multiply-add unless the code asks for std::fma.
add_library(rulka_options INTERFACE)
target_compile_options(rulka_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
  -ffp-contract=off -fno-fast-math)
if(RULKA_WERROR)
  target_compile_options(rulka_options INTERFACE -Werror)
endif()
if(RULKA_SANITIZE)
  target_compile_options(rulka_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(rulka_options INTERFACE -fsanitize=address,undefined)
endif()
# mimalloc replaces malloc and new for the whole process: every program links
# it (link only, so no compile line changes). Big first edits and opens fault
# in hundreds of megabytes, and its 2 MiB pages make that several times
# cheaper (see rulka-base's heap.cpp). The sanitizers bring their own
# allocator, so sanitized builds keep the C library's.
set(RULKA_USES_MIMALLOC OFF)
if(RULKA_MIMALLOC AND NOT RULKA_SANITIZE)
  find_package(mimalloc 2.0 CONFIG REQUIRED)
  target_link_libraries(rulka_options INTERFACE $<LINK_ONLY:mimalloc>)
  set(RULKA_USES_MIMALLOC ON)
endif()
# LLVM's linker takes under half the time of the default one on our sanitized
# test programs, and there are over a hundred of them.
if(RULKA_FAST_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld RULKA_HAS_LLD)
  if(RULKA_HAS_LLD)
    target_link_options(rulka_options INTERFACE -fuse-ld=lld)
  endif()
endif()

# rulka_add_library(name [DEPS ...]): a module with src/*.cpp and include/.
function(rulka_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC rulka_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  rulka_unity_library(${name})
endfunction()

# rulka_unity_library(name): with RULKA_UNITY_LIBS, a library compiles its
# sources sixteen to a file. Most of a source file's compile time is the
# standard library and the inline code every file instantiates again, so a
# cold build takes well under half as long. File-local names must then be
# unique across a library's sources.
function(rulka_unity_library name)
  if(RULKA_UNITY_LIBS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# rulka_add_tests(name LIBS ...): GoogleTest executables for a module: one
# from tests/*.cpp, one more per subfolder tests/<area>/ and one per topic
# folder tests/<area>/<topic>/, so a broken test of one area does not hold up
# the others.
function(rulka_add_test_executable name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE rulka_options ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Test files keep their helpers in `namespace RULKA_UNITY_ID { ... }`: an
  # anonymous namespace in a normal build, one of its own per file when a
  # unity build compiles several test files as one (most of a test file's
  # compile time is the GoogleTest and container code that all of them share).
  if(RULKA_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12
                                             UNITY_BUILD_UNIQUE_ID RULKA_UNITY_ID)
  else()
    target_compile_definitions(${name} PRIVATE RULKA_UNITY_ID=)
  endif()
  set(test_env "RULKA_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(RULKA_TEST_PER_PROGRAM)
    # One process per program: under the sanitizers a process costs most of a
    # second to start, which one process per test paid a thousand times over.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${test_env}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ENVIRONMENT "${test_env}")
  endif()
endfunction()

function(rulka_add_tests name)
  if(NOT RULKA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB top_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(top_srcs)
    rulka_add_test_executable(${name} LIBS ${ARG_LIBS} SOURCES ${top_srcs})
  endif()
  # Shared test helpers build once and link into every area's executable.
  file(GLOB support_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  set(support_lib "")
  if(support_srcs)
    set(support_lib ${name}-support)
    add_library(${support_lib} STATIC ${support_srcs})
    target_include_directories(${support_lib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${support_lib} PUBLIC rulka_options ${ARG_LIBS} GTest::gtest GTest::gmock)
  endif()
  file(GLOB subdirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
  foreach(dir ${subdirs})
    get_filename_component(area ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND NOT area STREQUAL "data" AND NOT area STREQUAL "support")
      # The area's own files make one program, and each topic folder inside
      # it (tests/<area>/<topic>/) one more, with fixtures of its own.
      file(GLOB area_srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
      if(area_srcs)
        rulka_add_test_executable(${name}-${area} LIBS ${ARG_LIBS} ${support_lib} SOURCES ${area_srcs})
      endif()
      file(GLOB topic_dirs LIST_DIRECTORIES true ${dir}/*)
      foreach(topic_dir ${topic_dirs})
        get_filename_component(topic ${topic_dir} NAME)
        if(IS_DIRECTORY ${topic_dir} AND NOT topic STREQUAL "data")
          file(GLOB_RECURSE topic_srcs CONFIGURE_DEPENDS ${topic_dir}/*.cpp)
          if(topic_srcs)
            rulka_add_test_executable(${name}-${area}-${topic} LIBS ${ARG_LIBS} ${support_lib} SOURCES ${topic_srcs})
          endif()
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
