#pragma once
// The GLSL files of rulka-render/shaders, compiled into the library.
#include <string_view>

namespace rulka::render::detail {

// The text of "viewport.glsl", "grid.glsl" or "studio.glsl"; empty for an
// unknown name. The files have no version line: each entry point is built by
// gl_support's program builder with "#define ENTRY_<name>".
std::string_view shader_source(std::string_view file_name);

}  // namespace rulka::render::detail
