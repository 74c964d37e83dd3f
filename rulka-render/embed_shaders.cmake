# Writes OUTPUT: one C++ source holding each GLSL file of SHADER_FILES
# (paths separated by |) as a string, reached through
# rulka::render::detail::shader_source("<file name>"). The parts a GLSL file
# takes in by #include are written into it.
set(body "// Generated from rulka-render/shaders by embed_shaders.cmake; do not edit.\n#include \"gl/shader_sources.hpp\"\n\nnamespace rulka::render::detail {\nnamespace {\n")
string(REPLACE "|" ";" SHADER_FILES "${SHADER_FILES}")
set(table "")
set(index 0)
foreach(path ${SHADER_FILES})
  get_filename_component(name ${path} NAME)
  get_filename_component(folder ${path} DIRECTORY)
  file(READ ${path} text)
  # GLSL has no #include: a line #include "part.glsl" takes in that file of
  # the same folder here, and #line gives the lines after it their numbers
  # in the file again.
  while(text MATCHES "#include \"([a-z_]+\\.glsl)\"\n")
    set(directive "${CMAKE_MATCH_0}")
    file(READ ${folder}/${CMAKE_MATCH_1} part)
    string(FIND "${text}" "${directive}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks line)
    math(EXPR line "${line} + 2")
    string(REPLACE "${directive}" "${part}#line ${line}\n" text "${text}")
  endwhile()
  string(APPEND body "constexpr char kShader${index}[] = R\"rulka_glsl(${text})rulka_glsl\";\n")
  string(APPEND table "    {\"${name}\", kShader${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "\nstruct Entry {\n  std::string_view name;\n  std::string_view text;\n};\nconstexpr Entry kShaders[] = {\n${table}};\n\n}  // namespace\n\n")
string(APPEND body "std::string_view shader_source(std::string_view name) {\n  for (const Entry& entry : kShaders) {\n    if (entry.name == name) return entry.text;\n  }\n  return {};\n}\n\n}  // namespace rulka::render::detail\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
