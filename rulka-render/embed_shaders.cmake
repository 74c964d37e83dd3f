# Writes OUTPUT: one C++ source holding each GLSL file of SHADER_FILES
# (paths separated by |) as a string, reached through
# rulka::render::detail::shader_source("<file name>").
set(body "// Generated from rulka-render/shaders by embed_shaders.cmake; do not edit.\n#include \"shader_sources.hpp\"\n\nnamespace rulka::render::detail {\nnamespace {\n")
string(REPLACE "|" ";" SHADER_FILES "${SHADER_FILES}")
set(table "")
set(index 0)
foreach(path ${SHADER_FILES})
  get_filename_component(name ${path} NAME)
  file(READ ${path} text)
  string(APPEND body "constexpr char kShader${index}[] = R\"rulka_glsl(${text})rulka_glsl\";\n")
  string(APPEND table "    {\"${name}\", kShader${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "\nstruct Entry {\n  std::string_view name;\n  std::string_view text;\n};\nconstexpr Entry kShaders[] = {\n${table}};\n\n}  // namespace\n\n")
string(APPEND body "std::string_view shader_source(std::string_view name) {\n  for (const Entry& entry : kShaders) {\n    if (entry.name == name) return entry.text;\n  }\n  return {};\n}\n\n}  // namespace rulka::render::detail\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
