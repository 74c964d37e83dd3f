// Stand-in for the lit studio renderer: the display triangles in their
// shaded sRGB colour, placed by the viewport camera's clip transform.

float srgb_channel_to_linear(float c) { return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4); }

#ifdef ENTRY_studio_vs
layout(location = 0) uniform mat4 clip_from_world;
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 color;
layout(location = 0) out vec3 v_color;
void main() {
  gl_Position = clip_from_world * vec4(position, 1.0);
  v_color = vec3(srgb_channel_to_linear(color.r), srgb_channel_to_linear(color.g), srgb_channel_to_linear(color.b));
}
#endif

#ifdef ENTRY_studio_fs
layout(location = 0) in vec3 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(v_color, 1.0); }
#endif
