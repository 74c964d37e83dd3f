// The viewport's overlays: triangles already projected on the CPU (x, y in
// normalised device coordinates, z the depth 0..1) with an sRGB colour and an
// opacity. No uniforms, no bindings. Each entry point is compiled on its own:
// the loader puts "#define ENTRY_<name>" after the version line.

#include "srgb.glsl"

#ifdef ENTRY_background_vs
// One triangle over the whole target.
const vec2 kCorners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
void main() { gl_Position = vec4(kCorners[gl_VertexID], 0.0, 1.0); }
#endif

#ifdef ENTRY_background_fs
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(srgb_to_linear(vec3(0.10, 0.13, 0.17)), 1.0); }
#endif

#ifdef ENTRY_mesh_vs
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 color;
layout(location = 2) in float alpha;
layout(location = 0) out vec3 v_color;
layout(location = 1) out float v_alpha;
void main() {
  gl_Position = vec4(position, 1.0);
  v_color = color;
  v_alpha = alpha;
}
#endif

#if defined(ENTRY_mesh_fs) || defined(ENTRY_xray_fs) || defined(ENTRY_pivot_fs)
layout(location = 0) in vec3 v_color;
layout(location = 1) in float v_alpha;
layout(location = 0) out vec4 out_color;
#if defined(ENTRY_mesh_fs)
const float kAlphaScale = 1.0;
#elif defined(ENTRY_xray_fs)
// Through surfaces: faint.
const float kAlphaScale = 0.22;
#else
const float kAlphaScale = 0.46;
#endif
void main() { out_color = vec4(srgb_to_linear(v_color), v_alpha * kAlphaScale); }
#endif
