# What every fuzz project (<module>/fuzz) shares: clang for libFuzzer, the
# language level of the main build, RULKA_ROOT, the sanitizer options
# (target rulka_fuzz_options) and rulka_add_fuzz_target. A fuzz project is a
# project of its own because the main build uses GCC; scripts/fuzz-smoke
# configures each with -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++-16")
endif()
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
get_filename_component(RULKA_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

add_library(rulka_fuzz_options INTERFACE)
target_compile_options(rulka_fuzz_options INTERFACE
  -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
  -ffp-contract=off -g
  # libstdc++ 12 offers std::expected only when the compiler claims C++20
  # concepts in full; clang 16 implements what <expected> uses but still
  # reports the older value.
  -D__cpp_concepts=202002L -Wno-builtin-macro-redefined -Wno-macro-redefined)
target_link_options(rulka_fuzz_options INTERFACE -fsanitize=address,undefined)

# rulka_add_fuzz_target(<name> SOURCES ... [LIBS ...]): the program fuzz_<name>
# from fuzz_<name>.cpp of the calling folder and the sources given.
function(rulka_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_${name}.cpp ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE rulka_fuzz_options ${ARG_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()
