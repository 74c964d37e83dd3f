// The studio's post-processing: bloom and ambient occlusion at reduced size,
// the grade (exposure, bloom, glass refraction, subsurface blur, curvature,
// occlusion, tone mapping, contrast, saturation, gamma, vignette) and the
// temporal blend into the accumulation history.
//
// Texture rows count from the bottom (GL): uv = y * 0.5 + 0.5 for the
// full-screen triangle, screen offsets negate their y, and the viewport lane
// (rows from the top) is compared with pixels counted from the top.

#include "srgb.glsl"
#include "studio_settings.glsl"

vec2 cornerOf(int index) { return vec2(index == 1 ? 3.0 : -1.0, index == 2 ? 3.0 : -1.0); }

// The grade's triangle lies on the far plane: drawn with the scene depth in
// the depth buffer and a greater-than test, it shades only the pixels a
// surface covers, and the background costs nothing.
#if defined(ENTRY_vs)
void main() { gl_Position = vec4(cornerOf(gl_VertexID), 1.0, 1.0); }
#endif

// What the grade leaves out, each 0 when the frame cannot use it (the
// renderer compiles a program per combination): bloom, ambient occlusion,
// glass refraction and the subsurface blur. A software rasteriser runs both
// sides of every branch, so an effect that is off must not be in the code.
#if !defined(GRADE_BLOOM)
#define GRADE_BLOOM 1
#endif
#if !defined(GRADE_OCCLUSION)
#define GRADE_OCCLUSION 1
#endif
#if !defined(GRADE_GLASS)
#define GRADE_GLASS 1
#endif
#if !defined(GRADE_SUBSURFACE)
#define GRADE_SUBSURFACE 1
#endif

#if defined(ENTRY_effect_vs)
layout(location = 0) out vec2 v_uv;
void main() {
  vec2 p = cornerOf(gl_VertexID);
  gl_Position = vec4(p, 0.0, 1.0);
  v_uv = p * 0.5 + 0.5;
}
#endif

#if !defined(ENTRY_vs) && !defined(ENTRY_effect_vs)
layout(binding = STUDIO_POST_SOURCE_UNIT) uniform sampler2D source;
layout(binding = STUDIO_POST_NORMALS_UNIT) uniform sampler2D normals;
layout(binding = STUDIO_POST_MATERIALS_UNIT) uniform sampler2D materials;
layout(binding = STUDIO_POST_DEPTH_UNIT) uniform sampler2D depth;
layout(binding = STUDIO_POST_PREVIOUS_UNIT) uniform sampler2D previous;
layout(binding = STUDIO_POST_CURRENT_UNIT) uniform sampler2D current;
layout(binding = STUDIO_POST_BLOOM_UNIT) uniform sampler2D bloomTexture;
layout(binding = STUDIO_POST_OCCLUSION_UNIT) uniform sampler2D ambientOcclusion;


// Bilinear depth, weighed here: one gather reads the four texels (clamped
// to the edge, as the texture wraps).
float depthAt(vec2 uv) {
  vec2 f = fract(uv * vec2(textureSize(depth, 0)) - 0.5);
  vec4 d = textureGather(depth, uv);  // (0, 1), (1, 1), (1, 0), (0, 0)
  return mix(mix(d.w, d.z, f.x), mix(d.x, d.y, f.x), f.y);
}

float hash21(vec2 p) {
  vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}

vec3 sampleSource(vec2 uv) { return textureLod(source, uv, 0.0).rgb; }
#endif

#if defined(ENTRY_threshold_fs) || defined(ENTRY_blur_h) || defined(ENTRY_blur_v) || defined(ENTRY_wide_h) || \
    defined(ENTRY_wide_v) || defined(ENTRY_ao_fs)
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

vec3 blur(vec2 uv, vec2 direction, float radius) {
  vec2 stepSize = direction / vec2(textureSize(source, 0)) * max(radius, 0.25);
  return 0.227027 * sampleSource(uv) +
         0.316216 * (sampleSource(uv + 1.384615 * stepSize) + sampleSource(uv - 1.384615 * stepSize)) +
         0.070270 * (sampleSource(uv + 3.230769 * stepSize) + sampleSource(uv - 3.230769 * stepSize));
}
#endif

#if defined(ENTRY_threshold_fs)
// A texel that passes nothing on keeps the clear, which is the same zero;
// the renderer counts the texels kept, and where there are none the blurs
// and the grade's bloom have nothing to add.
void main() {
  vec3 c = sampleSource(v_uv);
  float peak = max(c.r, max(c.g, c.b));
  float soft = clamp((peak - settings.effects.z + 0.18) / 0.36, 0.0, 1.0);
  vec3 passed = c * (max(peak - settings.effects.z, 0.0) + 0.18 * soft * soft) / max(peak, 0.0001);
  if (all(equal(passed, vec3(0.0)))) discard;
  out_color = vec4(passed, 1.0);
}
#endif
#if defined(ENTRY_blur_h)
void main() { out_color = vec4(blur(v_uv, vec2(1.0, 0.0), settings.effects.w), 1.0); }
#endif
#if defined(ENTRY_blur_v)
void main() { out_color = vec4(blur(v_uv, vec2(0.0, 1.0), settings.effects.w), 1.0); }
#endif
#if defined(ENTRY_wide_h)
void main() { out_color = vec4(blur(v_uv, vec2(1.0, 0.0), 2.35 * settings.effects.w), 1.0); }
#endif
#if defined(ENTRY_wide_v)
void main() { out_color = vec4(blur(v_uv, vec2(0.0, 1.0), 2.35 * settings.effects.w), 1.0); }
#endif

#if defined(ENTRY_ao_fs)
const vec2 AO_DIRECTIONS[9] = vec2[](vec2(0.355, 0.934), vec2(-0.842, 0.491), vec2(0.962, -0.273),
                                     vec2(-0.214, -0.977), vec2(0.707, 0.707), vec2(-0.985, -0.171),
                                     vec2(0.119, -0.993), vec2(-0.548, 0.837), vec2(0.989, 0.146));
void main() {
  vec2 uv = v_uv;
  float d = depthAt(uv);
  vec4 packedNormal = textureLod(normals, uv, 0.0);
  if (settings.options.x < 0.5 || d >= 0.9999 || packedNormal.a <= 0.0) {
    out_color = vec4(1.0);
    return;
  }
  vec3 n = normalize(packedNormal.rgb * 2.0 - 1.0);
  vec2 texel = 1.0 / vec2(textureSize(source, 0));
  float angle = hash21(floor(uv / texel) + vec2(settings.temporal.x, 17.0)) * 6.2831853;
  float ca = cos(angle), sa = sin(angle);
  float occlusion = 0.0, contact = 0.0, cavity = 0.0;
  for (int i = 0; i < 9; ++i) {
    vec2 dir = AO_DIRECTIONS[i];
    vec2 rotated = vec2(ca * dir.x + sa * dir.y, -sa * dir.x + ca * dir.y);
    vec2 p = clamp(uv + rotated * texel * settings.effects.x * (0.55 + 0.16 * float(i)), 0.001, 0.999);
    float ds = depthAt(p);
    vec4 np = textureLod(normals, p, 0.0);
    if (np.a <= 0.0 || ds >= 0.9999) continue;
    float delta = d - ds;
    float nd = 1.0 - clamp(dot(n, normalize(np.rgb * 2.0 - 1.0)), 0.0, 1.0);
    float range = ramp(0.066, 0.0009, abs(delta));
    occlusion += ramp(0.00008, 0.0068, max(delta, 0.0)) * range * mix(0.46, 1.34, ramp(0.06, 0.70, nd));
    contact += ramp(0.00004, 0.0034, max(delta, 0.0)) * range * mix(0.92, 1.55, nd);
    cavity += ramp(0.10, 0.62, nd) * ramp(0.050, 0.0007, abs(delta));
  }
  float visibility = 1.0 - clamp((occlusion * settings.effects.y + 1.18 * contact + 0.36 * cavity * settings.effects.y) / 9.0, 0.0, 1.0);
  float a = mix(visibility, ramp(0.0, 1.0, visibility), 0.38);
  out_color = vec4(a, a, a, 1.0);
}
#endif

#if defined(ENTRY_fs) || defined(ENTRY_direct_fs)
float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
vec3 aces(vec3 x) { return x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14); }

// The grade of a surface pixel in two halves, apart so that the frames of
// an accumulation, in which only the ambient occlusion changes, can start
// from the first half kept: gradeSurface up to the occlusion, which returns
// the colour and how strongly the occlusion darkens it (0 where it does
// not apply), and gradeFinish from the occlusion on. `plain` is set where
// the grade is the clamped colour alone.
#if !defined(GRADE_FINISH)
vec3 gradeSurface(vec2 pixel, out float occlusionStrength, out bool plain) {
  vec2 size = vec2(textureSize(source, 0));
  vec2 uv = pixel / size;
  float d = depthAt(uv);
  vec3 c = textureLod(source, uv, 0.0).rgb;
  occlusionStrength = 0.0;
  plain = settings.renderer.z < 0.5 || settings.camera.w > 0.5;
  if (plain) return c;
  bool clay = settings.renderer.x > 0.5;
  vec4 packedNormal = textureLod(normals, uv, 0.0);
  vec4 m = textureLod(materials, uv, 0.0);
  c = max(c * settings.post.x, 0.0);
#if GRADE_BLOOM
  if (settings.options.y > 0.5) c += textureLod(bloomTexture, uv, 0.0).rgb * settings.post.z;
#endif
  vec2 texel = 1.0 / size;
#if GRADE_GLASS
  if (!clay && m.g > 0.02 && packedNormal.a > 0.0 && d < 0.9999) {
    vec3 n = normalize(packedNormal.rgb * 2.0 - 1.0);
    float r = clamp(packedNormal.a, 0.02, 1.0);
    float t = m.g;
    vec2 ny = vec2(n.x, -n.y);  // screen rows run upwards here
    vec2 refractOffset = ny * texel * (10.0 + 28.0 * t) * (1.0 - 0.44 * r) * 1.32;
    vec2 tangent = vec2(-ny.y, ny.x) * texel * (2.6 + 6.4 * t) * 1.32;
    vec3 a = sampleSource(clamp(uv + refractOffset, 0.002, 0.998));
    vec3 b = sampleSource(clamp(uv - 0.55 * refractOffset, 0.002, 0.998));
    vec3 e = sampleSource(clamp(uv + 0.35 * refractOffset + tangent, 0.002, 0.998));
    vec3 g = sampleSource(clamp(uv + 0.35 * refractOffset - tangent, 0.002, 0.998));
    float depthEdge = abs(depthAt(uv + vec2(texel.x, 0.0)) - d) + abs(depthAt(uv - vec2(texel.x, 0.0)) - d) +
                      abs(depthAt(uv + vec2(0.0, texel.y)) - d) + abs(depthAt(uv - vec2(0.0, texel.y)) - d);
    float edge = clamp(pow(length(n.xy), 0.96) * 1.02 + 0.84 * ramp(0.00012, 0.0020, depthEdge), 0.0, 1.0);
    vec3 absorption = exp(-max(vec3(0.015), 1.0 - max(c, vec3(0.001))) * (0.10 + 0.34 * t));
    vec3 refraction = mix(a, (a + b + e + g) * 0.25, clamp(0.74 * r + 1.14 * 0.08, 0.0, 1.0)) * absorption;
    vec3 edgeLight = mix(vec3(0.50, 0.80, 1.0), vec3(1.0), clamp(1.0 - r, 0.0, 1.0)) * edge * (0.44 + 0.56 * t) * 1.18;
    vec3 tint = mix(vec3(0.68, 0.90, 1.0), c, 0.34) * edge * t * 0.18;
    c = mix(c, refraction + edgeLight + tint, clamp(0.72 * t, 0.0, 1.0));
  }
#endif
#if GRADE_SUBSURFACE
  if (!clay && m.b > 0.02 && packedNormal.a > 0.0 && d < 0.9999) {
    float sss = m.b;
    vec2 stepSize = texel * (4.8 + 15.5 * sss) * 1.34;
    float edge = pow(length(normalize(packedNormal.rgb * 2.0 - 1.0).xy), 0.92);
    vec3 scatter = 0.30 * c;
    float sum = 0.30;
    const vec2 OFFSETS[10] = vec2[](vec2(1, 0), vec2(-1, 0), vec2(0, 1), vec2(0, -1), vec2(1, 1), vec2(-1, 1),
                                    vec2(1, -1), vec2(-1, -1), vec2(2, 0), vec2(-2, 0));
    const float WEIGHTS[10] = float[](0.14, 0.14, 0.14, 0.14, 0.06, 0.06, 0.06, 0.06, 0.04, 0.04);
    for (int i = 0; i < 10; ++i) {
      vec2 p = clamp(uv + stepSize * OFFSETS[i], 0.002, 0.998);
      float w = WEIGHTS[i] * (1.0 - ramp(0.08, 0.34, abs(textureLod(materials, p, 0.0).b - sss))) *
                ramp(0.040, 0.0012, abs(depthAt(p) - d));
      scatter += sampleSource(p) * w;
      sum += w;
    }
    vec3 average = mix(scatter / max(sum, 0.001), c, 0.10);
    vec3 soft = mix(c, average * (1.0 + 0.10 * clamp(sss, 0.0, 1.0)), 0.44 + 0.22 * sss);
    vec3 rim = c * edge * (0.10 + 0.32 * sss) * 1.18;
    vec3 pocket = c * ramp(0.30, 0.84, sss) * 0.060;
    c = mix(c, soft + rim + pocket, clamp(sss * 0.62 * 1.18, 0.0, 1.0));
  }
#endif
  if (packedNormal.a > 0.0 && d < 0.9999) {
    vec3 n = normalize(packedNormal.rgb * 2.0 - 1.0);
    const vec2 NEIGHBOURS[8] = vec2[](vec2(1.35, 0), vec2(-1.35, 0), vec2(0, 1.35), vec2(0, -1.35), vec2(1.9, 1.9),
                                      vec2(-1.9, 1.9), vec2(1.9, -1.9), vec2(-1.9, -1.9));
    float variation = 0.0, depthVariation = 0.0, weight = 0.0;
    vec3 average = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
      vec2 p = uv + NEIGHBOURS[i] * texel;
      float nd = depthAt(p);
      vec4 np = textureLod(normals, p, 0.0);
      float w = ramp(0.030, 0.0012, abs(nd - d)) * (np.a >= 0.001 ? 1.0 : 0.0) * (nd <= 0.9998 ? 1.0 : 0.0);
      vec3 nn = normalize(np.rgb * 2.0 - 1.0);
      variation += length(n - nn) * w;
      depthVariation += abs(nd - d) * w;
      average += nn * w;
      weight += w;
    }
    if (weight > 0.001) {
      float curvature = clamp(0.74 * ramp(0.035, 0.34, variation / weight) +
                                  0.36 * ramp(0.00035, 0.0065, depthVariation / weight), 0.0, 1.0);
      float convex = clamp(dot(n, normalize(average / weight)) * 0.5 + 0.5, 0.0, 1.0);
      float detail = 1.0 - clamp(0.44 * m.g + 0.30 * m.b + 0.32 * m.r, 0.0, 1.0);
      float cavity = curvature * detail * 1.12 * 1.18 * (0.13 + 0.17 * packedNormal.a + 0.10 * m.a);
      float lift = curvature * ramp(0.54, 0.98, convex) * detail * 1.12 * 0.054;
      c *= 1.0 - cavity;
      c += c * lift;
    }
#if GRADE_OCCLUSION
    if (settings.options.x > 0.5) occlusionStrength = mix(0.92, 0.70, clamp(0.7 * m.b, 0.0, 1.0)) * 1.08;
#endif
  }
  return c;
}
#endif

vec4 gradeFinish(vec3 c, float occlusionStrength, bool plain, vec2 pixel) {
  if (plain) return vec4(clamp(c, 0.0, 1.0), 1.0);
  vec2 size = vec2(textureSize(source, 0));
#if GRADE_OCCLUSION
  // mix(1, a, 0) is exactly 1: where the occlusion does not apply the
  // colour stays as it is.
  c *= mix(1.0, textureLod(ambientOcclusion, pixel / size, 0.0).r, occlusionStrength);
#endif
  uint mapper = uint(settings.post.y);
  if (mapper == 0u) {
    float l = luminance(c);
    float big = aces(vec3(l)).x;
    c = clamp(mix(aces(c), c * big / max(l, 0.0001), 0.38), 0.0, 1.0);
  } else if (mapper == 1u) {
    c = max(c - 0.004, 0.0);
    c = clamp(c * (6.2 * c + 0.5) / (c * (6.2 * c + 1.7) + 0.06), 0.0, 1.0);
  } else if (mapper == 2u) {
    c = c / (c + 1.0);
  } else {
    c = clamp(c, 0.0, 1.0);
  }
  c = clamp((c - 0.18) * 1.065 + 0.18, 0.0, 1.0);
  float l = luminance(c);
  c = clamp(mix(vec3(l), c, mix(1.16, 1.05, ramp(0.68, 0.96, l))), 0.0, 1.0);
  c = pow(c, vec3(1.0 / 2.2));
  // Pixels counted from the top, as the viewport lane is.
  vec2 fromTop = vec2(pixel.x, size.y - pixel.y);
  vec2 q = (fromTop - settings.viewport.xy) / settings.viewport.zw - 0.5;
  c *= mix(1.0 - settings.post.w, 1.0, ramp(0.88, 0.18, dot(q, q)));
  return vec4(clamp(c, 0.0, 1.0), 1.0);
}

// The scene depth is already in the depth buffer (the renderer copies it
// there for the test above): the grade writes colour only. GRADE_KEEP adds
// the first half of the grade as a second output; GRADE_FINISH is the
// program that starts from it.
layout(location = 0) out vec4 out_color;
#if defined(GRADE_KEEP)
layout(location = 1) out vec4 out_kept;
#endif
#if defined(GRADE_FINISH)
layout(binding = STUDIO_POST_KEPT_UNIT) uniform sampler2D kept;
#endif
void main() {
  float strength;
  bool plain;
#if defined(GRADE_FINISH)
  vec4 first = texelFetch(kept, ivec2(gl_FragCoord.xy), 0);
  vec3 c = first.rgb;
  strength = abs(first.a);
  plain = first.a < 0.0;
#else
  vec3 c = gradeSurface(gl_FragCoord.xy, strength, plain);
#endif
#if defined(GRADE_KEEP)
  out_kept = vec4(c, plain ? -1.0 : strength);
#endif
  vec4 graded = gradeFinish(c, strength, plain, gl_FragCoord.xy);
#if defined(ENTRY_direct_fs)
  out_color = vec4(srgb_to_linear(graded.rgb), graded.a);
#else
  out_color = graded;
#endif
}
#endif

#if defined(ENTRY_temporal_fs)
layout(location = 0) out vec4 out_color;
layout(location = 1) out vec4 out_history;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 cur = texelFetch(current, p, 0);
  vec4 old = texelFetch(previous, p, 0);
  vec4 color = vec4(mix(old.rgb, cur.rgb, settings.temporal.y), cur.a);
  out_color = vec4(srgb_to_linear(color.rgb), color.a);
  out_history = color;
}
#endif
