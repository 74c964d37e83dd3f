// The studio's material program: G-buffer, glass and shadow passes. Colour
// inputs are display-encoded and made linear with the power 2.2; the output
// is linear high-dynamic-range colour for studio_post.glsl.
//
// Binding numbers come from the C++ binding table (studio_bindings.hpp),
// prepended as #defines. Texture rows count from the bottom (GL), so every
// lookup written for rows from the top is flipped here: shadow and planar
// coordinates use y * 0.5 + 0.5, screen offsets negate their y.

#include "studio_settings.glsl"

struct SceneLight {
  vec4 positionKind;
  vec4 directionRange;
  vec4 colorIntensity;
  vec4 rightWidth;
  vec4 upHeight;
  vec4 parameters;
};

struct Material {
  vec4 color;
  vec4 surface;
  vec4 extra;
};

#if defined(ENTRY_vs)
layout(location = 0) in vec4 in_clip;
layout(location = 1) in vec3 in_world;
layout(location = 2) in vec3 in_normal;
layout(location = 3) in vec2 in_uv;
layout(location = 4) in vec4 in_color;
layout(location = 5) in vec4 in_surface;
layout(location = 6) in vec4 in_extra;
layout(location = 0) out vec3 v_world;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) out vec4 v_color;
layout(location = 4) out vec4 v_surface;
layout(location = 5) out vec4 v_extra;
void main() {
  gl_Position = in_clip;
  v_world = in_world;
  v_normal = in_normal;
  v_uv = in_uv;
  v_color = in_color;
  v_surface = in_surface;
  v_extra = in_extra;
}
#endif

#if defined(ENTRY_shadow_vs)
layout(location = 1) in vec3 in_world;
void main() { gl_Position = settings.shadow * vec4(in_world, 1.0); }
#endif

#if defined(ENTRY_scene_shadow_vs)
layout(std140, binding = STUDIO_SHADOW_PROJECTION_BLOCK) uniform ShadowProjection { mat4 projection; };
layout(location = 1) in vec3 in_world;
void main() { gl_Position = projection * vec4(in_world, 1.0); }
#endif

#if defined(ENTRY_fs) || defined(ENTRY_transparent_fs) || defined(ENTRY_transparent_depth_fs)
layout(binding = STUDIO_ENVIRONMENT_UNIT) uniform samplerCube environment;
layout(binding = STUDIO_BRDF_UNIT) uniform sampler2D brdf;
layout(binding = STUDIO_SHADOWS_UNIT) uniform sampler2D shadows;
layout(binding = STUDIO_PLANAR_UNIT) uniform sampler2D planarReflection;
layout(std430, binding = STUDIO_SCENE_LIGHTS_BUFFER) readonly buffer SceneLights { SceneLight sceneLights[]; };
layout(binding = STUDIO_SCENE_SHADOWS_UNIT) uniform sampler2DArray sceneShadows;
layout(std430, binding = STUDIO_SHADOW_MATRICES_BUFFER) readonly buffer SceneShadowMatrices {
  mat4 sceneShadowMatrices[];
};
layout(binding = STUDIO_ATLAS_UNIT) uniform usampler2D atlas;
layout(std430, binding = STUDIO_PALETTE_BUFFER) readonly buffer Palette { Material palette[]; };
layout(binding = STUDIO_OPAQUE_UNIT) uniform sampler2D opaque;

layout(location = 0) in vec3 v_world;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_uv;
layout(location = 3) in vec4 v_color;
layout(location = 4) in vec4 v_surface;
layout(location = 5) in vec4 v_extra;
layout(location = 0) out vec4 out_color;
layout(location = 1) out vec4 out_normal;
layout(location = 2) out vec4 out_material;

// The palette entry painted at a paint-texture coordinate, or -1 where
// nothing is.
int paintAt(vec2 uv) {
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return -1;
  uvec2 size = uvec2(textureSize(atlas, 0));
  uvec2 texel = min(uvec2(uv.x * float(size.x), (1.0 - uv.y) * float(size.y)), size - 1u);
  uint index = texelFetch(atlas, ivec2(texel), 0).r;
  if (index == 65535u || index >= uint(palette.length())) return -1;
  return int(index);
}

// Whether the paint there lets the surface through: the base surface then
// leaves the pixel to the paint overlay, which is blended by the paint's
// alpha over what lies behind, as the exported textures carry it.
bool paintSeeThrough(vec2 uv) {
  int index = paintAt(uv);
  if (index < 0) return false;
  float a = palette[index].color.a;
  return a > 0.0 && a < 1.0;
}

const vec3 KEY = normalize(vec3(-0.52, 0.76, 0.38));
const vec3 FILL = normalize(vec3(0.72, 0.38, -0.62));
const vec3 RIM = normalize(vec3(0.38, 0.52, -0.76));
const vec3 BACK = normalize(vec3(0.16, 0.22, -0.96));
const vec3 GOLD = vec3(1.0, 0.84, 0.2);
const float PI = 3.14159265;

float sat(float x) { return clamp(x, 0.0, 1.0); }

float ggx(float nh, float r) {
  float a = r * r;
  float a2 = a * a;
  float d = nh * nh * (a2 - 1.0) + 1.0;
  return a2 / max(PI * d * d, 0.0001);
}

float smith(float nv, float nl, float r) {
  float k = (r + 1.0) * (r + 1.0) / 8.0;
  return nv / max(nv * (1.0 - k) + k, 0.0001) * nl / max(nl * (1.0 - k) + k, 0.0001);
}

vec3 fresnel(float vh, vec3 f0) { return f0 + (1.0 - f0) * pow(1.0 - vh, 5.0); }

vec3 env(vec3 d, float r) {
  float a = settings.renderer.w;
  vec3 rotated = vec3(cos(a) * d.x - sin(a) * d.z, d.y, sin(a) * d.x + cos(a) * d.z);
  return textureLod(environment, rotated, r * 6.0).rgb;
}

vec3 imageSpecular(vec3 d, float nv, float r, vec3 f0) {
  vec3 f = f0 + (max(vec3(1.0 - r), f0) - f0) * pow(1.0 - nv, 5.0);
  vec2 ab = textureLod(brdf, vec2(nv, r), 0.0).rg;
  return env(d, r) * (f * ab.x + ab.y);
}

float shadowDepth(vec2 uv) {
  ivec2 size = textureSize(shadows, 0);
  ivec2 texel = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
  return texelFetch(shadows, texel, 0).r;
}

const vec2 BLOCKER_TAPS[8] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(1, 1), vec2(-1.6, 0), vec2(1.6, 0),
                                    vec2(0, -1.6), vec2(0, 1.6));
const vec2 FILTER_TAPS[16] = vec2[](vec2(-0.5, -0.84), vec2(0.72, -0.62), vec2(-0.91, -0.16), vec2(0.33, -0.28),
                                    vec2(-0.18, 0.08), vec2(0.97, 0.1), vec2(-0.62, 0.47), vec2(0.48, 0.42),
                                    vec2(-0.12, 0.76), vec2(0.82, 0.76), vec2(-1.25, -0.92), vec2(1.18, -1.1),
                                    vec2(-1.34, 0.9), vec2(1.28, 1.06), vec2(-0.2, -1.38), vec2(0.18, 1.36));

// How much the receiving surface's own depth in the key shadow map changes
// from one texel to the next. The map is orthographic: its rows are the
// light's right, up and direction, scaled.
float keyShadowSlope(float nl) {
  mat4 m = settings.shadow;
  float across = min(length(vec3(m[0][0], m[1][0], m[2][0])), length(vec3(m[0][1], m[1][1], m[2][1])));
  float deep = length(vec3(m[0][2], m[1][2], m[2][2]));
  float texelWorld = 2.0 / (float(textureSize(shadows, 0).x) * max(across, 1e-6));
  float tangent = min(sqrt(max(1.0 - nl * nl, 0.0)) / max(nl, 0.05), 20.0);
  return texelWorld * tangent * deep;
}

float shadowVisibility(vec3 world, float nl) {
  vec4 clip = settings.shadow * vec4(world, 1.0);
  vec3 p = clip.xyz / clip.w;
  vec2 uv = p.xy * 0.5 + 0.5;
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || p.z < 0.0 || p.z > 1.0) return 1.0;
  // A tap some texels away reads the surface itself at another place: on a
  // slope that depth differs by the slope times the distance, so each tap is
  // compared with its own allowance, else a lit slope shadows itself in
  // bands. The centre's own texel lies up to one texel away.
  float slope = keyShadowSlope(nl);
  float depth = p.z - mix(0.0014, 0.00028, nl) - slope;
  vec2 texel = 1.0 / vec2(textureSize(shadows, 0));
  float reach = mix(2.1, 3.2, 1.0 - nl);
  float blockers = 0.0;
  float count = 0.0;
  for (int i = 0; i < 8; ++i) {
    float d = shadowDepth(uv + BLOCKER_TAPS[i] * texel * reach);
    if (d < depth - slope * length(BLOCKER_TAPS[i]) * reach) {
      blockers += d;
      count += 1.0;
    }
  }
  if (count == 0.0) return 1.0;
  float radius = mix(1.2, 7.5, clamp((depth - blockers / count) * 260.0, 0.0, 1.0)) * mix(1.0, 1.55, 1.0 - nl);
  float lit = 0.0;
  for (int i = 0; i < 16; ++i) {
    if (depth - slope * length(FILTER_TAPS[i]) * radius <= shadowDepth(uv + FILTER_TAPS[i] * texel * radius)) {
      lit += 1.0;
    }
  }
  float visibility = lit / 16.0;
  return mix(visibility, ramp(0.0, 1.0, visibility), 0.35);
}

float sceneShadow(SceneLight light, vec3 world, vec3 lightPosition, int sampleIndex, float nl) {
  if (light.parameters.w < 0.5) return 1.0;
  int layer = int(light.parameters.w) - 1;
  float kind = light.positionKind.w;
  if ((kind > 0.5 && kind < 1.5) || kind > 2.5) {
    vec3 d = world - lightPosition;
    vec3 a = abs(d);
    int face;
    if (a.x >= a.y && a.x >= a.z) {
      face = d.x >= 0.0 ? 0 : 1;
    } else if (a.y >= a.z) {
      face = d.y >= 0.0 ? 2 : 3;
    } else {
      face = d.z >= 0.0 ? 4 : 5;
    }
    layer += face;
    if (kind > 2.5) layer += 6 * sampleIndex;
  }
  if (layer >= sceneShadowMatrices.length()) return 1.0;
  vec4 clip = sceneShadowMatrices[layer] * vec4(world, 1.0);
  if (clip.w <= 0.0) return 1.0;
  vec3 p = clip.xyz / clip.w;
  vec2 uv = p.xy * 0.5 + 0.5;
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || p.z < 0.0 || p.z > 1.0) return 1.0;
  int columns = max(textureSize(sceneShadows, 0).x / 512, 1);
  int tile = layer % (columns * columns);
  int page = layer / (columns * columns);
  ivec2 origin = ivec2(tile % columns, tile / columns) * 512;
  ivec2 pixel = ivec2(uv * 512.0);
  float bias = mix(0.0014, 0.00028, nl) * (kind < 0.5 ? 1.0 : max(1.0 - p.z, 0.00001));
  float depth = p.z - bias;
  float lit = 0.0;
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      ivec2 at = origin + clamp(pixel + ivec2(i, j), ivec2(0), ivec2(511));
      if (depth <= texelFetch(sceneShadows, ivec3(at, page), 0).r) lit += 1.0;
    }
  }
  return lit / 9.0;
}

vec3 authoredLighting(vec3 world, vec3 n, vec3 v, vec3 base, float r, float metal) {
  float nv = max(dot(n, v), 0.0001);
  vec3 f0 = mix(vec3(0.04), base, metal);
  vec3 result = vec3(0.0);
  uint count = min(settings.sceneLighting.y, uint(sceneLights.length()));
  for (uint i = 0u; i < count; ++i) {
    SceneLight light = sceneLights[i];
    float k = light.positionKind.w;
    int samples = k > 2.5 ? 4 : 1;
    for (int s = 0; s < samples; ++s) {
      vec3 position = light.positionKind.xyz;
      if (k > 2.5) {
        float x = (s & 1) != 0 ? 0.288675 : -0.288675;
        float y = (s & 2) != 0 ? 0.288675 : -0.288675;
        position += light.rightWidth.xyz * light.rightWidth.w * x + light.upHeight.xyz * light.upHeight.w * y;
      }
      vec3 delta = position - world;
      float distance = max(length(delta), 0.001);
      vec3 l = delta / distance;
      float attenuation = 1.0;
      if (k < 0.5) {
        l = -light.directionRange.xyz;
      } else {
        float edge = clamp(1.0 - pow(distance / light.directionRange.w, 4.0), 0.0, 1.0);
        attenuation = edge * edge / pow(max(distance, 0.01), light.parameters.z);
        if (k > 1.5 && k < 2.5) {
          float outer = light.parameters.y;
          float inner = min(1.0, max(light.parameters.x, outer + 0.00001));
          attenuation *= ramp(outer, inner, dot(-l, light.directionRange.xyz));
        } else if (k > 2.5) {
          attenuation *= max(dot(-l, light.directionRange.xyz), 0.0) * light.rightWidth.w * light.upHeight.w / 4.0;
        }
      }
      float nl = max(dot(n, l), 0.0);
      vec3 h = normalize(l + v);
      float nh = max(dot(n, h), 0.0);
      float vh = max(dot(v, h), 0.0);
      vec3 spec = ggx(nh, r) * smith(nv, nl, r) * fresnel(vh, f0) / max(4.0 * nv * nl, 0.0001);
      result += (base * (1.0 - metal) / PI + spec) * light.colorIntensity.rgb * light.colorIntensity.w * nl *
                attenuation * sceneShadow(light, world, position, s, nl);
    }
  }
  return result;
}

// The environment's specular reflection (image-based, split sum); glass
// raises the probe roughness floor to 0.02.
vec3 environmentSpecular(vec3 v, vec3 n, float nv, float r, vec3 f0, bool glass) {
  bool probes = settings.reflection.x > 0.5;
  bool hdr = settings.options.z > 0.5;
  if (!probes && !hdr) return vec3(0.0);
  float floorRoughness = glass ? max(0.02, settings.reflection.z) : settings.reflection.z;
  float roughness = probes ? max(r, floorRoughness) : r;
  float intensity = max(hdr ? settings.options.w : 0.0, probes ? settings.reflection.y : 0.0);
  return imageSpecular(reflect(-v, n), nv, roughness, f0) * intensity * 1.18 * 1.35;
}

void facing(out vec3 v, out vec3 n) {
  v = normalize(settings.camera.xyz - v_world);
  n = normalize(v_normal);
  if (dot(n, v) < 0.0) n = -n;
}

vec3 transparentShade(out float alpha) {
  vec3 rgb = mix(v_color.rgb, GOLD, v_extra.y);
  vec3 v, n;
  facing(v, n);
  float r = clamp(v_surface.x, 0.015, 1.0);
  float transmission = sat(v_surface.z);
  float metal = sat(v_surface.y);
  float emission = max(v_extra.x, 0.0);
  vec3 base = pow(clamp(rgb, 0.0, 1.0), vec3(2.2));
  float nv = sat(dot(n, v));
  float f = pow(1.0 - nv, 4.0);
  vec2 size = vec2(textureSize(opaque, 0));
  vec2 screen = gl_FragCoord.xy / size;
  vec2 offset = vec2(n.x, -n.y) * transmission * 0.026 * (1.0 - 0.62 * r) * settings.viewport.zw / size;
  vec2 uv = clamp(screen + offset, 0.002, 0.998);
  vec3 background = textureLod(opaque, uv, 0.0).rgb;
  vec3 a = textureLod(opaque, clamp(uv + 0.55 * offset, 0.002, 0.998), 0.0).rgb;
  vec3 b = textureLod(opaque, clamp(uv - 0.55 * offset, 0.002, 0.998), 0.0).rgb;
  background = mix(background, (background + a + b) / 3.0, 0.58 * r);
  vec3 absorption = exp(-max(vec3(0.015), 1.0 - base) * (0.35 + 1.65 * transmission));
  vec3 transmitted = background * mix(vec3(1.0), absorption, transmission);
  vec3 h = normalize(KEY + v);
  float nl = sat(dot(n, KEY));
  float nh = sat(dot(n, h));
  float vh = sat(dot(v, h));
  vec3 f0 = mix(mix(vec3(0.04), base, metal), vec3(0.08), transmission);
  vec3 specular = ggx(nh, r) * smith(nv, nl, r) * fresnel(vh, f0) / max(4.0 * nv * nl, 0.0001) *
                  vec3(1.0, 0.94, 0.86) * (1.15 + 0.95 * transmission) * nl;
  vec3 envSpecular = environmentSpecular(v, n, nv, r, f0, true);
  float rim = pow(1.0 - nv, 2.1) * (0.45 + 0.75 * sat(dot(n, RIM)));
  vec3 tint = base * (0.10 + 0.14 * sat(dot(n, FILL)) + 0.12 * nl);
  vec3 surfaceColor = tint + specular + envSpecular + vec3(0.62, 0.82, 1.0) * rim * 0.10;
  vec3 color = mix(surfaceColor, transmitted + surfaceColor, transmission) + base * emission;
  if (settings.sceneLighting.x != 0u) {
    vec3 hdriDiffuse = settings.options.w > 0.0001
                           ? env(n, 1.0) * base * (1.0 - metal) * (1.0 - transmission) * 0.30 * settings.options.w
                           : vec3(0.0);
    color = transmitted * transmission + authoredLighting(v_world, n, v, base, r, metal) + hdriDiffuse +
            envSpecular + base * emission;
  }
  alpha = clamp(max(v_color.a, 1.0 - transmission * (0.72 - 0.24 * f)), 0.04, 1.0);
  out_normal = vec4(n * 0.5 + 0.5, r);
  out_material = vec4(emission / 8.0, transmission, v_surface.w, metal);
  return max(color, 0.0);
}
#endif

#if defined(ENTRY_transparent_fs) || defined(ENTRY_transparent_depth_fs)
void main() {
  bool opaqueTriangle = v_surface.z <= 0.02 && v_color.a >= 0.98;
  if (settings.renderer.z < 0.5 || settings.renderer.x > 0.5 || v_extra.w > 0.5 || opaqueTriangle) discard;
  float alpha;
  vec3 color = transparentShade(alpha);
  out_color = vec4(color, alpha);
}
#endif

#if defined(ENTRY_fs) && defined(STUDIO_DEPTH_ONLY)
// The depth of what the base pass keeps, laid down before the shading so
// that each pixel is shaded once: a software rasteriser skips the blocks
// that the depth test rejects, and the lit path is costly.
void main() {
  if (settings.renderer.z > 0.5 && settings.renderer.x <= 0.5 && (v_surface.z > 0.02 || v_color.a < 0.98)) discard;
  if (paintSeeThrough(v_uv)) discard;
}
#elif defined(ENTRY_fs)
// What the lit path leaves out, each 0 when the frame cannot use it (the
// renderer compiles a program per combination, since a software rasteriser
// runs both sides of every branch): authored lights, the environment's
// diffuse light, image-based specular, the floor reflection, subsurface
// scattering and the clay style.
#if !defined(MATERIAL_LIGHTS)
#define MATERIAL_LIGHTS 1
#endif
#if !defined(MATERIAL_ENVIRONMENT)
#define MATERIAL_ENVIRONMENT 1
#endif
#if !defined(MATERIAL_SPECULAR)
#define MATERIAL_SPECULAR 1
#endif
#if !defined(MATERIAL_PLANAR)
#define MATERIAL_PLANAR 1
#endif
#if !defined(MATERIAL_SUBSURFACE)
#define MATERIAL_SUBSURFACE 1
#endif
#if !defined(MATERIAL_CLAY)
#define MATERIAL_CLAY 1
#endif
// STUDIO_PASS 0 is the program of the base pass alone and 1 that of the
// paint overlay alone, which draws the same triangles again; without it the
// program serves both (extra.w 0 and 1).
// Each leaves out the other's part, which a software rasteriser would
// otherwise run for every fragment.
#if !defined(STUDIO_PASS)
#define OVERLAY_PASS (v_extra.w > 0.5)
#elif STUDIO_PASS == 0
#define OVERLAY_PASS false
#else
#define OVERLAY_PASS true
#endif
void main() {
  vec3 rgb = v_color.rgb;
  vec4 surface = v_surface;
  vec4 extra = v_extra;
  float paintAlpha = 1.0;
#if defined(STUDIO_MIRRORED)
  // The floor reflection reads the surfaces' own vertices: the selection's
  // tint stays out of the mirror image.
  extra.y = 0.0;
#endif
#if !defined(STUDIO_PASS) || STUDIO_PASS == 1
  if (OVERLAY_PASS) {
    int index = paintAt(v_uv);
    if (index < 0) discard;
    Material m = palette[index];
    if (m.color.a == 0.0) discard;
    rgb = m.color.rgb;
    surface = m.surface;
    extra.x = m.extra.x;
    paintAlpha = m.color.a;
  }
#endif
#if !defined(STUDIO_PASS) || STUDIO_PASS == 0
  if (!OVERLAY_PASS && paintSeeThrough(v_uv)) discard;
#endif
  bool studio = settings.renderer.z > 0.5;
  bool clay = settings.renderer.x > 0.5;
#if !defined(STUDIO_PLAIN)
  if (!OVERLAY_PASS && studio && !clay && (surface.z > 0.02 || v_color.a < 0.98)) discard;
#endif
  rgb = mix(rgb, GOLD, extra.y);
  vec3 v, n;
  facing(v, n);
  if (extra.z > 0.5 && abs(n.y) > 0.72) n = normalize(vec3(n.x, abs(n.y), n.z));
  float nl = sat(dot(n, KEY));
  float nv = sat(dot(n, v));
  float fill = sat(dot(n, FILL));
  float vertical = n.y * 0.5 + 0.5;

  // STUDIO_ORIENTATION 1 is the program of the face orientation display
  // alone and 0 a program without it; without it the settings choose.
#if !defined(STUDIO_ORIENTATION)
  if (settings.camera.w > 0.5)
#endif
#if !defined(STUDIO_ORIENTATION) || STUDIO_ORIENTATION == 1
  {
    float shade = 0.62 + 0.24 * nl + 0.08 * fill + 0.06 * vertical;
    vec3 side = gl_FrontFacing ? vec3(1.0, 0.26, 0.22) : vec3(0.18, 0.52, 1.0);
    out_color = vec4(clamp(side * shade, 0.0, 1.0), 1.0);
    out_normal = vec4(n * 0.5 + 0.5, 0.55);
    out_material = vec4(0.0);
    return;
  }
#endif
  // STUDIO_PLAIN: the program of frames with the studio off, which draw
  // straight into the viewport; the lit path below is left out of it, as a
  // software rasteriser runs both sides of every branch.
#if !defined(STUDIO_PLAIN)
  if (!studio)
#endif
  {
    float rim = pow(1.0 - nv, 2.15) * sat(dot(n, RIM) * 0.5 + 0.5);
    float shade = (0.46 + 0.42 * nl + 0.10 * fill + 0.08 * vertical) * mix(0.82, 1.0, nv);
    out_color = vec4(clamp(rgb * shade + vec3(0.10, 0.13, 0.18) * rim * 0.10, 0.0, 1.0), paintAlpha);
    out_normal = vec4(n * 0.5 + 0.5, 0.55);
    out_material = vec4(0.0);
    return;
  }
#if !defined(STUDIO_PLAIN)

  float r = clamp(surface.x, 0.02, 1.0);
  float metal = sat(surface.y);
  float transmission = sat(surface.z);
  float sss = sat(surface.w);
  float emission = max(extra.x, 0.0);
  vec3 base = pow(clamp(rgb, 0.0, 1.0), vec3(2.2));
  bool probes = settings.reflection.x > 0.5;
#if MATERIAL_CLAY
  if (clay) {
    float value = dot(base, vec3(0.299, 0.587, 0.114));
    vec3 warm = pow(vec3(0.82, 0.70, 0.60), vec3(2.2));
    vec3 cool = pow(vec3(0.46, 0.54, 0.68), vec3(2.2));
    base = mix(cool, warm, vertical) * (0.76 + 0.28 * value + 0.10 * (nv * 0.5 + 0.5));
    metal = 0.0;
    r = 0.68;
    transmission = 0.0;
    sss = 0.0;
    emission = 0.0;
    probes = false;
  }
#endif

  bool receiver = settings.planar.x > 0.5 &&
                  abs(v_world.y - settings.planar.y) <= max(16.0 * settings.planar.z, 0.75) && abs(n.y) > 0.72;
  float weight = receiver ? (settings.camera.y >= settings.planar.y ? 1.0 : 0.0) : ramp(0.02, 0.16, nl);
  // A face turned from the key light takes none of its shadow: skip the taps.
  float rawShadow = weight > 0.0 ? mix(1.0, shadowVisibility(v_world, nl), weight) : 1.0;
  float shadow = mix(0.12, 1.0, rawShadow);
  float indirect = mix(0.52, 1.0, rawShadow);

  vec3 f0 = mix(vec3(0.04), base, metal);
  vec3 ambient = mix(vec3(0.18, 0.21, 0.27), vec3(0.36, 0.39, 0.43), vertical);
  vec3 floorBounce = vec3(0.07, 0.075, 0.085) * pow(1.0 - vertical, 1.7);
  vec3 diffuse = base * (1.0 - metal) * (0.38 * ambient + 0.10 * floorBounce) * indirect;
  vec3 specular = vec3(0.0);
  const vec3 LIGHTS[4] = vec3[](KEY, FILL, RIM, BACK);
  const vec3 COLORS[4] = vec3[](vec3(1.04, 1.00, 0.93) * 1.18, vec3(0.58, 0.67, 0.90) * 0.34,
                                vec3(0.58, 0.70, 0.96) * 0.14, vec3(0.94, 0.60, 0.42) * 0.06);
  for (int i = 0; i < 4; ++i) {
    vec3 l = LIGHTS[i];
    vec3 c = COLORS[i];
    float lightShadow = i == 0 ? shadow : 1.0;
    float ln = sat(dot(n, l));
    float wrap = clamp((dot(n, l) + 0.10) / 1.10, 0.0, 1.0);
    vec3 h = normalize(l + v);
    float nh = sat(dot(n, h));
    float vh = sat(dot(v, h));
    vec3 spec = ggx(nh, r) * smith(nv, ln, r) * fresnel(vh, f0) / max(4.0 * nv * ln, 0.0001);
    diffuse += base * (1.0 - metal) * c * wrap * lightShadow * 0.78;
    specular += spec * c * ln * lightShadow;
  }
  bool environmentOn = settings.options.w > 0.0001;
  vec3 studioDiffuse = base * (1.0 - metal) * (0.42 * ambient + 0.24 * floorBounce);
  vec3 envDiffuse = studioDiffuse * indirect;
#if MATERIAL_ENVIRONMENT
  if (environmentOn) envDiffuse = env(n, 1.0) * base * (1.0 - metal) * 0.30 * indirect;
#endif

  vec3 envSpecular = vec3(0.0);
#if MATERIAL_SPECULAR
  if (probes || settings.options.z > 0.5) {
    float roughness = probes ? max(r, settings.reflection.z) : r;
    float intensity = max(settings.options.z > 0.5 ? settings.options.w : 0.0, probes ? settings.reflection.y : 0.0);
    envSpecular = imageSpecular(reflect(-v, n), nv, roughness, f0) * intensity * 1.18 * 1.35;
  }
#endif
#if MATERIAL_PLANAR
  if (settings.planar.x > 0.5 && abs(v_world.y - settings.planar.y) <= settings.planar.z && abs(n.y) > 0.72) {
    vec4 clip = settings.reflectionMatrix * vec4(v_world, 1.0);
    if (clip.w > 0.0001) {
      vec3 ndc = clip.xyz / clip.w;
      vec2 local = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);  // rows from the top
      if (all(greaterThan(local, vec2(0.002))) && all(lessThan(local, vec2(0.998)))) {
        vec2 size = vec2(textureSize(planarReflection, 0));
        vec2 pixel = settings.viewport.xy + local * settings.viewport.zw;
        vec2 uv = vec2(pixel.x / size.x, 1.0 - pixel.y / size.y);
        vec2 texel = 1.0 / size;
        float blur = 1.0 + 10.0 * r * r;
        vec4 reflected = 0.40 * textureLod(planarReflection, uv, 0.0) +
                         0.15 * (textureLod(planarReflection, uv + vec2(texel.x * blur, 0.0), 0.0) +
                                 textureLod(planarReflection, uv - vec2(texel.x * blur, 0.0), 0.0) +
                                 textureLod(planarReflection, uv + vec2(0.0, texel.y * blur), 0.0) +
                                 textureLod(planarReflection, uv - vec2(0.0, texel.y * blur), 0.0));
        float fade = ramp(0.0, 0.08, min(min(local.x, local.y), min(1.0 - local.x, 1.0 - local.y)));
        vec3 f = f0 + (max(vec3(1.0 - r), f0) - f0) * pow(1.0 - nv, 5.0);
        vec3 tint = mix(f, max(f, vec3(0.10)), (1.0 - r) * (1.0 - metal) * 0.48);
        float strength = (1.22 + 0.48 * metal) * pow(1.0 - r, 1.22) * 1.18 * settings.planar.w * fade * reflected.a;
        envSpecular += reflected.rgb * tint * strength;
      }
    }
  }
#endif
  if (settings.sceneLighting.x == 0u) envSpecular *= mix(0.66, 1.0, rawShadow);
  float rim = pow(1.0 - nv, 1.65) * (0.35 + 0.65 * sat(dot(n, RIM)));
#if MATERIAL_SUBSURFACE
  if (sss > 0.001) {
    float wrapKey = sat((dot(n, KEY) + 1.05) / 2.05);
    float wrapFill = sat((dot(n, FILL) + 1.15) / 2.15);
    float backScatter = pow(sat(dot(v, -KEY)), 0.92) * (1.0 - 0.28 * nl);
    float edge = pow(1.0 - nv, 0.82);
    float thin = ramp(0.18, 0.88, edge) * ramp(0.16, 0.86, wrapFill);
    vec3 wax = mix(base, clamp(base * (1.0 + 0.18 * sss), 0.0, 1.0), 0.32);
    vec3 scatterColor = clamp(wax * (1.04 + 0.14 * sss), 0.0, 1.0);
    vec3 pocket = wax * pow(1.0 - wrapFill, 1.70) * 0.24;
    vec3 wrapped = wax * (0.44 + 0.26 * shadow + 0.16 * wrapKey) * (0.42 + 0.46 * wrapKey + 0.16 * wrapFill);
    vec3 scatter = scatterColor * (1.52 * backScatter + 0.94 * edge + 0.48 * thin + 0.20 * wrapFill) * sss * 1.18;
    vec3 thinEdge = scatterColor * edge * (0.28 + 0.46 * sss) * 1.18;
    diffuse = mix(0.52 * diffuse, wrapped + scatter + 0.34 * pocket + thinEdge, 0.82);
    specular *= mix(1.0, 0.20, sss);
    envDiffuse = mix(0.26 * envDiffuse, 0.08 * studioDiffuse + scatterColor * (0.14 + 0.16 * edge), sss);
    rim *= 1.0 + 2.4 * sss;
  }
#endif
#if MATERIAL_CLAY
  if (clay) {
    diffuse = base * (0.30 + 0.82 * sat(dot(n, KEY) * 0.5 + 0.5) * shadow + 0.24 * sat(dot(n, FILL) * 0.5 + 0.5)) +
              0.20 * base * floorBounce;
    specular *= 0.22;
    envDiffuse = 0.46 * studioDiffuse;
    rim *= 1.52;
  }
#endif
  vec3 color = diffuse + specular + envDiffuse * (environmentOn ? settings.options.w : 1.0) + envSpecular;
  color *= mix(0.74, 1.0, rawShadow);
  color += mix(vec3(0.56, 0.68, 1.0), base, 0.72 * sss) * rim * (0.025 + 0.045 * (1.0 - r) + 0.035 * sss);
  color += base * emission;
#if MATERIAL_LIGHTS
  if (settings.sceneLighting.x != 0u) {
    vec3 hdriDiffuse = environmentOn ? env(n, 1.0) * base * (1.0 - metal) * 0.30 * settings.options.w : vec3(0.0);
    color = authoredLighting(v_world, n, v, base, r, metal) + hdriDiffuse + envSpecular + base * emission;
  }
#endif
  out_color = vec4(max(color, 0.0), paintAlpha);
  out_normal = vec4(n * 0.5 + 0.5, r);
  out_material = vec4(emission / 8.0, transmission, sss, metal);
#endif
}
#endif
