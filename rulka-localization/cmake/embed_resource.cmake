# Writes a C++ source that holds the bytes of a text file, so the program
# carries the file without reading it at run time. The bytes go into an
# array rather than a string literal: the compiler would turn the file's
# CR LF line ends into LF inside a literal.
#
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<qualified name> -P embed_resource.cmake
#
# FUNCTION is declared in a header as `std::string_view FUNCTION();`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 32 bytes.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${FUNCTION}")
set(namespace "${CMAKE_MATCH_1}")
set(name "${CMAKE_MATCH_2}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by embed_resource.cmake; do not edit.\n"
"#include <string_view>\n\n"
"namespace ${namespace} {\n\n"
"namespace {\n"
"constexpr unsigned char kBytes[${size} + 1] = {\n${bytes}0x00};\n"
"}  // namespace\n\n"
"std::string_view ${name}() {\n"
"  return std::string_view(reinterpret_cast<const char*>(kBytes), ${size});\n"
"}\n\n"
"}  // namespace ${namespace}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
