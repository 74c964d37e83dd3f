// The world grid, axes, labels and seams. Positions arrive in clip space so
// the GPU clips at the near plane. Lines carry an sRGB colour converted once
// per vertex; the plane carries its world x, z and the grid spacing and
// draws the lines per pixel.

#include "srgb.glsl"

#ifdef ENTRY_vs
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
void main() {
  gl_Position = position;
  v_color = vec4(srgb_channel_to_linear(color.r), srgb_channel_to_linear(color.g), srgb_channel_to_linear(color.b),
                 color.a);
}
#endif

#ifdef ENTRY_fs
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
#endif

#ifdef ENTRY_vs_grid
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 data;
layout(location = 0) out vec2 v_world;
layout(location = 1) flat out float v_grid_step;
void main() {
  gl_Position = position;
  v_world = data.xy;
  v_grid_step = data.z;
}
#endif

#ifdef ENTRY_fs_grid
layout(location = 0) in vec2 v_world;
layout(location = 1) flat in float v_grid_step;
layout(location = 0) out vec4 out_color;

// Lines one pixel wide with a one-pixel filter; families whose spacing falls
// below two pixels fade out instead of producing moire.
vec2 grid_coverage(vec2 world, vec2 footprint, float spacing) {
  vec2 distance_to_line = abs(fract(world / spacing + 0.5) - 0.5) * spacing;
  vec2 coverage = vec2(1.0) - smoothstep(vec2(0.0), footprint, distance_to_line);
  vec2 resolvable = smoothstep(vec2(1.0), vec2(2.0), vec2(spacing) / footprint);
  return coverage * resolvable;
}

void main() {
  const vec3 minor_color = vec3(0.09462963, 0.10048151, 0.11280479);
  const vec3 major_color = vec3(0.19599418, 0.20490177, 0.23302199);
  vec2 footprint = max(fwidth(v_world), vec2(0.000001));
  vec2 fine = grid_coverage(v_world, footprint, v_grid_step);
  vec2 coarse = grid_coverage(v_world, footprint, max(1.0, v_grid_step));
  // Major lines replace the minor lines they coincide with; the two
  // directions combine by alpha-over so no pixel is blended twice.
  float major = 1.0 - (1.0 - coarse.x * 0.75) * (1.0 - coarse.y * 0.75);
  vec2 minor_lines = max(fine - coarse, vec2(0.0));
  float minor = 1.0 - (1.0 - minor_lines.x * 0.55) * (1.0 - minor_lines.y * 0.55);
  float alpha = major + minor * (1.0 - major);
  vec3 color = (major_color * major + minor_color * minor * (1.0 - major)) / max(alpha, 0.000001);
  out_color = vec4(color, alpha);
}
#endif
