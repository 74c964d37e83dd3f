// The studio's per-frame settings, shared by the material program and the
// post-processing; the C++ side fills the block in the same order.
layout(std140, binding = STUDIO_SETTINGS_BLOCK) uniform Settings {
  uvec4 sceneLighting;
  vec4 camera;
  vec4 options;
  vec4 reflection;
  vec4 renderer;
  vec4 viewport;
  vec4 post;
  vec4 effects;
  mat4 shadow;
  vec4 temporal;
  vec4 planar;
  mat4 reflectionMatrix;
} settings;

// Falling and rising curves alike: GLSL leaves smoothstep undefined for
// edge0 >= edge1.
float ramp(float a, float b, float x) {
  float t = clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
