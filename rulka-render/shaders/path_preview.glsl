// The progressive path tracer of the studio view. `trace` adds two samples
// to every pixel of one 128 x 128 tile of the film; `screen` and `display`
// tone-map the film over the studio image, with the tile in progress framed.
//
// Integrator: unidirectional, at most four bounces; next-event estimation of
// the scene lights (or a fixed sun); environment importance sampling against
// BSDF sampling by the power heuristic; GGX over Lambert; rough dielectric
// glass with exact Fresnel; a random walk inside closed wax volumes.
//
// Film entry: rgb = radiance summed over samples whose primary ray hit,
// w = 2048 x samples + hits (exact in a float up to the 1024-sample cap).
//
// Bindings are one table for every program: uniform 0 the parameters,
// storage 1 triangles, 2 nodes, 3 film, 4 lights, 5 environment cells,
// 6 painted materials, 7 paint indices.

const float PI = 3.14159265;
const float TWO_PI = 6.2831853;

layout(std140, binding = 0) uniform TraceParams {
  vec4 origin;  // ray origin at the image's top-left corner
  vec4 ox;      // origin change across the width (parallel views)
  vec4 oy;      // origin change down the height (parallel views)
  vec4 direction;
  vec4 dx;  // direction change across the width (perspective views)
  vec4 dy;
  uvec4 image;  // width, height, light count | scene-lights bit 31, target is sRGB
  uvec4 tile;   // pixel origin x, y; highlighted tile number (0 none); border width
  vec4 background;
  vec4 environment;   // intensity (0 off), rotation, on, 0
  vec4 presentation;  // exposure, tone mapper, sample cap, 0
}
p;

layout(std430, binding = 3) buffer Film { vec4 film[]; };

#ifdef ENTRY_trace
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

struct TraceTriangle {
  vec4 a;  // w roughness
  vec4 b;  // w metallic
  vec4 c;  // w transmission
  vec4 color;  // linear rgb, emission strength
  vec4 uvAB;
  vec4 uvC;  // z wax amount
  uvec4 paint;  // first index, columns, rows, flip mode (1 atlas, 2 face grid)
  vec4 medium;  // mean free path, volume id bits, normal sign, diffuse-only
  uvec4 normals;  // corner shading normals, octahedral snorm 2x16; w 1 when set
};
struct TraceNode {
  vec4 low;
  vec4 high;
  uvec4 info;  // inner (left, right, 0, 0), leaf (0, 0, first, count)
};
struct TraceLight {
  vec4 positionKind;  // kind 0 directional, 1 point, 2 spot, 3 area
  vec4 directionRange;
  vec4 colorIntensity;
  vec4 rightWidth;
  vec4 upHeight;
  vec4 parameters;  // cos inner half angle, cos outer half angle, falloff, casts shadow
};
struct TraceMaterial {
  vec4 color;
  vec4 properties;
};

layout(std430, binding = 1) readonly buffer Triangles { TraceTriangle triangles[]; };
layout(std430, binding = 2) readonly buffer Nodes { TraceNode nodes[]; };
layout(std430, binding = 4) readonly buffer Lights { TraceLight lights[]; };
layout(std430, binding = 5) readonly buffer EnvironmentCells { vec4 environmentCells[]; };
layout(std430, binding = 6) readonly buffer PaintMaterials { TraceMaterial paintMaterials[]; };
layout(std430, binding = 7) readonly buffer PaintIndices { uint paintIndices[]; };

uint rngState;

float random01() {
  rngState = rngState * 1664525u + 1013904223u;
  return float(rngState >> 8) / 16777216.0;
}

struct Hit {
  float t;
  int index;
  vec2 uv;  // weights of corners b and c
};

// The triangle a ray leaves from, which a straight ray cannot meet again
// (-1 for none): skipped, so that a ray the smooth normal sends below the
// triangle's own plane is not stopped by it.
int traceSkip = -1;

Hit intersect(vec3 o, vec3 d, float limit) {
  vec3 inv = vec3(d.x >= 0.0 ? 1.0 : -1.0, d.y >= 0.0 ? 1.0 : -1.0, d.z >= 0.0 ? 1.0 : -1.0) /
             max(abs(d), vec3(1e-7));
  Hit hit = Hit(limit, -1, vec2(0.0));
  uint stack[64];
  int top = 0;
  stack[top++] = 0u;
  while (top > 0) {
    uint at = stack[--top];
    TraceNode node = nodes[at];
    vec3 t0 = (node.low.xyz - o) * inv;
    vec3 t1 = (node.high.xyz - o) * inv;
    vec3 near = min(t0, t1);
    vec3 far = max(t0, t1);
    float entry = max(max(max(near.x, near.y), near.z), 0.0001);
    float exit = min(min(min(far.x, far.y), far.z), hit.t);
    if (entry > exit) continue;
    if (node.info.w == 0u) {
      // Children always come later in preorder; following only those means
      // no tree, however damaged, can make the walk loop.
      if (top + 2 <= 64) {
        if (node.info.x > at) stack[top++] = node.info.x;
        if (node.info.y > at) stack[top++] = node.info.y;
      }
      continue;
    }
    for (uint k = node.info.z; k < node.info.z + node.info.w; ++k) {
      if (int(k) == traceSkip) continue;
      vec3 a = triangles[k].a.xyz;
      vec3 e1 = triangles[k].b.xyz - a;
      vec3 e2 = triangles[k].c.xyz - a;
      vec3 q = cross(d, e2);
      float det = dot(e1, q);
      if (abs(det) < 1e-7) continue;
      vec3 s = o - a;
      float u = dot(s, q) / det;
      vec3 r = cross(s, e1);
      float v = dot(d, r) / det;
      float t = dot(e2, r) / det;
      if (u >= 0.0 && v >= 0.0 && u + v <= 1.0 && t > 0.0001 && t < hit.t) {
        hit.t = t;
        hit.index = int(k);
        hit.uv = vec2(u, v);
      }
    }
  }
  return hit;
}

bool occluded(vec3 o, vec3 d, float limit) { return intersect(o, d, limit).index >= 0; }

vec3 traceNormalOf(uint bits) {
  vec2 e = unpackSnorm2x16(bits);
  vec3 n = vec3(e, 1.0 - abs(e.x) - abs(e.y));
  if (n.z < 0.0) n.xy = (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
  return normalize(n);
}

// The normal the studio shades the hit point with, on the side of `facing`
// (the geometric normal turned towards the ray); `facing` itself for a flat
// triangle.
vec3 traceShadingNormal(TraceTriangle tri, vec2 uv, vec3 facing) {
  if (tri.normals.w == 0u) return facing;
  vec3 n = traceNormalOf(tri.normals.x) * (1.0 - uv.x - uv.y) + traceNormalOf(tri.normals.y) * uv.x +
           traceNormalOf(tri.normals.z) * uv.y;
  if (!(dot(n, n) > 1e-12)) return facing;
  n = normalize(n);
  return dot(n, facing) < 0.0 ? -n : n;
}


void tracePaint(inout TraceTriangle tri, vec3 point) {
  if (tri.paint.y == 0u || tri.paint.z == 0u) return;
  vec3 e1 = tri.b.xyz - tri.a.xyz;
  vec3 e2 = tri.c.xyz - tri.a.xyz;
  vec3 w = point - tri.a.xyz;
  float d00 = dot(e1, e1);
  float d01 = dot(e1, e2);
  float d11 = dot(e2, e2);
  float det = d00 * d11 - d01 * d01;
  if (abs(det) < 1e-20) return;
  float d20 = dot(w, e1);
  float d21 = dot(w, e2);
  float wb = (d11 * d20 - d01 * d21) / det;
  float wc = (d00 * d21 - d01 * d20) / det;
  float wa = 1.0 - wb - wc;
  vec2 uv = tri.uvAB.xy * wa + tri.uvAB.zw * wb + tri.uvC.xy * wc;
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return;
  float rowCoordinate = tri.paint.w == 1u ? 1.0 - uv.y : uv.y;
  uint column = min(uint(floor(uv.x * float(tri.paint.y))), tri.paint.y - 1u);
  uint row = min(uint(floor(rowCoordinate * float(tri.paint.z))), tri.paint.z - 1u);
  uint index = paintIndices[tri.paint.x + row * tri.paint.y + column];
  if (index == 0u) return;
  TraceMaterial m = paintMaterials[index];
  tri.color = m.color;
  tri.a.w = m.properties.x;
  tri.b.w = m.properties.y;
  tri.c.w = m.properties.z;
  tri.uvC.z = m.properties.w;
}

float ggxG1(float x, float a2) { return 2.0 * x / (x + sqrt(a2 + (1.0 - a2) * x * x)); }

float ggxD(float nh, float a2) {
  float d = max(0.0, 1.0 - nh * nh) + a2 * nh * nh;
  return a2 / (PI * d * d);
}

float alphaOf(TraceTriangle tri) {
  float roughness = clamp(tri.a.w, 0.045, 1.0);
  return roughness * roughness;
}

vec4 traceSurface(vec3 n, vec3 v, vec3 l, TraceTriangle tri) {
  float nv = dot(n, v);
  float nl = dot(n, l);
  if (nv <= 0.0 || nl <= 0.0) return vec4(0.0);
  vec3 h = normalize(v + l);
  float nh = max(dot(n, h), 0.0);
  // A light straight along the view (the sun behind the camera, an
  // environment sample) rounds v . h above 1, and pow of the negative
  // 1 - vh is NaN, which would blacken the pixel for good.
  float vh = clamp(dot(v, h), 1e-6, 1.0);
  float alpha = alphaOf(tri);
  float a2 = alpha * alpha;
  float D = ggxD(nh, a2);
  float m = clamp(tri.b.w, 0.0, 1.0);
  vec3 f0 = mix(vec3(0.04), tri.color.rgb, m);
  vec3 F = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
  vec3 brdf = (1.0 - F) * (1.0 - m) * tri.color.rgb / PI + F * D * ggxG1(nv, a2) * ggxG1(nl, a2) / (4.0 * nv * nl);
  float s = 0.5 + 0.5 * m;
  float pdf = (1.0 - s) * nl / PI + s * D * nh / (4.0 * vh);
  return vec4(brdf, pdf);
}

void frameOf(vec3 n, out vec3 tangent, out vec3 bitangent) {
  tangent = normalize(abs(n.y) > 0.9 ? cross(vec3(1.0, 0.0, 0.0), n) : cross(vec3(0.0, 1.0, 0.0), n));
  bitangent = cross(n, tangent);
}

vec3 ggxHalfVector(vec3 n, float alpha, float u, float phi) {
  vec3 t;
  vec3 b;
  frameOf(n, t, b);
  float cosTheta = sqrt((1.0 - u) / (1.0 + (alpha * alpha - 1.0) * u));
  float sinTheta = sqrt(max(0.0, 1.0 - cosTheta * cosTheta));
  return t * sinTheta * cos(phi) + b * sinTheta * sin(phi) + n * cosTheta;
}

vec3 traceSurfaceSample(vec3 n, vec3 v, TraceTriangle tri) {
  float choose = random01();
  float u = random01();
  float phi = TWO_PI * random01();
  if (choose < 0.5 + 0.5 * clamp(tri.b.w, 0.0, 1.0)) return reflect(-v, ggxHalfVector(n, alphaOf(tri), u, phi));
  vec3 t;
  vec3 b;
  frameOf(n, t, b);
  float r = sqrt(u);
  return t * r * cos(phi) + b * r * sin(phi) + n * sqrt(1.0 - u);
}

vec3 traceCosine(vec3 n) {
  float u = random01();
  float phi = TWO_PI * random01();
  vec3 t;
  vec3 b;
  frameOf(n, t, b);
  return t * sqrt(u) * cos(phi) + cross(n, t) * sqrt(u) * sin(phi) + n * sqrt(1.0 - u);
}

float traceWax(TraceTriangle tri) {
  return clamp(tri.uvC.z, 0.0, 1.0) * (1.0 - clamp(tri.b.w, 0.0, 1.0)) * (1.0 - clamp(tri.c.w, 0.0, 1.0));
}

float maxComponent(vec3 v) { return max(max(v.x, v.y), v.z); }

struct Walk {
  vec3 point;
  vec3 normal;
  vec3 weight;
  bool ok;
};

Walk traceWalk(vec3 start, vec3 initialDirection, TraceTriangle entry) {
  Walk failed = Walk(vec3(0.0), vec3(0.0), vec3(0.0), false);
  if (entry.medium.x <= 0.0) return failed;
  vec3 o = start;
  vec3 d = initialDirection;
  vec3 weight = vec3(1.0);
  for (int step = 1; step <= 64; ++step) {
    Hit hit = intersect(o, d, 1e20);
    if (hit.index < 0) return failed;
    TraceTriangle boundary = triangles[hit.index];
    if (floatBitsToUint(boundary.medium.y) != floatBitsToUint(entry.medium.y)) return failed;
    float freePath = -log(max(1.0 - random01(), 1e-7)) * entry.medium.x;
    if (hit.t <= freePath) {
      vec3 exitNormal =
          normalize(cross(boundary.b.xyz - boundary.a.xyz, boundary.c.xyz - boundary.a.xyz)) * boundary.medium.z;
      if (dot(exitNormal, d) <= 0.0) return failed;
      return Walk(o + d * hit.t, exitNormal, weight, true);
    }
    o += d * freePath;
    weight *= clamp(entry.color.rgb, 0.0, 1.0);
    if (maxComponent(weight) <= 0.0) return failed;
    if (step >= 8) {
      float survive = clamp(maxComponent(weight), 0.05, 0.95);
      if (random01() >= survive) return failed;
      weight /= survive;
    }
    float z = 1.0 - 2.0 * random01();
    float phi = TWO_PI * random01();
    float r = sqrt(max(0.0, 1.0 - z * z));
    d = vec3(r * cos(phi), z, r * sin(phi));
  }
  return failed;
}

float traceFresnel(float c, float eta) {
  float cosI = clamp(abs(c), 0.0, 1.0);
  float sin2 = (1.0 - cosI * cosI) / (eta * eta);
  if (sin2 >= 1.0) return 1.0;
  float ct = sqrt(max(0.0, 1.0 - sin2));
  float rs = (cosI - eta * ct) / max(cosI + eta * ct, 1e-12);
  float rp = (eta * cosI - ct) / max(eta * cosI + ct, 1e-12);
  return 0.5 * (rs * rs + rp * rp);
}

float transmissionOf(TraceTriangle tri) { return clamp(tri.c.w, 0.0, 1.0) * (1.0 - clamp(tri.b.w, 0.0, 1.0)); }

vec4 traceBrdf(vec3 n, vec3 v, vec3 l, TraceTriangle tri, float eta) {
  if (tri.medium.w > 0.0) {
    float nl = dot(n, l);
    return vec4(vec3(nl > 0.0 ? 1.0 / PI : 0.0), max(nl, 0.0) / PI);
  }
  float transmission = transmissionOf(tri);
  vec4 opaque = traceSurface(n, v, l, tri);
  if (transmission <= 0.0) return opaque;
  float nv = dot(n, v);
  float nl = dot(n, l);
  if (nv <= 0.0 || abs(nl) < 1e-8) return vec4(0.0);
  vec3 h = normalize(nl < 0.0 ? v + eta * l : v + l);
  if (dot(n, h) < 0.0) h = -h;
  float vh = dot(v, h);
  float lh = dot(l, h);
  if (vh <= 0.0) return (1.0 - transmission) * opaque;
  float nh = dot(n, h);
  float alpha = alphaOf(tri);
  float a2 = alpha * alpha;
  float D = ggxD(nh, a2);
  float G = ggxG1(nv, a2) * ggxG1(abs(nl), a2);
  float F = traceFresnel(vh, eta);
  vec4 glass = vec4(0.0);
  if (nl > 0.0) {
    glass = vec4(vec3(F * D * G / (4.0 * nv * nl)), F * D * nh / (4.0 * vh));
  } else if (lh < 0.0) {
    float q = vh + eta * lh;
    float q2 = max(q * q, 1e-20);
    // The eta^2 Jacobian of radiance transport cancels the BTDF's 1 / eta^2.
    glass = vec4(tri.color.rgb * (1.0 - F) * D * G * abs(vh * lh) / (nv * abs(nl) * q2),
                 (1.0 - F) * D * nh * abs(lh) * eta * eta / q2);
  }
  return (1.0 - transmission) * opaque + transmission * glass;
}

vec3 traceSample(vec3 n, vec3 v, TraceTriangle tri, float eta) {
  if (tri.medium.w > 0.0) return traceCosine(n);
  float transmission = transmissionOf(tri);
  if (transmission <= 0.0) return traceSurfaceSample(n, v, tri);
  if (random01() >= transmission) {
    vec3 l = traceSurfaceSample(n, v, tri);
    return dot(n, l) > 0.0 ? l : vec3(0.0);
  }
  float u = random01();
  float phi = TWO_PI * random01();
  vec3 h = ggxHalfVector(n, alphaOf(tri), u, phi);
  float vh = dot(v, h);
  if (vh <= 0.0) return vec3(0.0);
  float F = traceFresnel(vh, eta);
  if (random01() < F) {
    vec3 l = reflect(-v, h);
    return dot(n, l) > 0.0 ? l : vec3(0.0);
  }
  vec3 l = refract(-v, h, 1.0 / eta);
  return dot(n, l) < 0.0 ? l : vec3(0.0);
}

float traceMis(float a, float b) {
  float r = b / max(a, 1e-20);
  return 1.0 / (1.0 + r * r);
}

float cellStart(uint cell) { return cell > 0u ? environmentCells[cell - 1u].w : 0.0; }

float rowSolidAngle(uint row) {
  return TWO_PI / 256.0 * (cos(PI * float(row) / 128.0) - cos(PI * float(row + 1u) / 128.0));
}

vec4 traceSky(vec3 d) {
  float phi = atan(d.z, d.x) + p.environment.y;
  float u = fract(0.5 + phi / TWO_PI);
  uint row = min(uint(floor(acos(clamp(d.y, -1.0, 1.0)) / PI * 128.0)), 127u);
  uint cell = row * 256u + min(uint(floor(u * 256.0)), 255u);
  vec4 value = environmentCells[cell];
  float probability = value.w - cellStart(cell);
  return vec4(value.rgb * p.environment.x, probability / rowSolidAngle(row));
}

// GLSL leaves smoothstep undefined for edge0 >= edge1: a step there.
float rising(float edge0, float edge1, float x) {
  if (edge1 <= edge0) return x < edge0 ? 0.0 : 1.0;
  float t = clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

vec3 tracedLights(vec3 point, vec3 origin, vec3 n, vec3 v, TraceTriangle tri, float eta) {
  vec3 sum = vec3(0.0);
  uint count = p.image.z & 0x7fffffffu;
  for (uint i = 0u; i < count; ++i) {
    TraceLight light = lights[i];
    float kind = light.positionKind.w;
    vec3 position = light.positionKind.xyz;
    if (kind > 2.5) {
      float rx = random01();
      float ry = random01();
      position += light.rightWidth.xyz * light.rightWidth.w * (rx - 0.5) + light.upHeight.xyz * light.upHeight.w * (ry - 0.5);
    }
    vec3 delta = position - point;
    float distance = max(length(delta), 0.001);
    vec3 l = delta / distance;
    float attenuation = 1.0;
    float limit = max(distance - length(origin - point), 0.0001);
    if (kind < 0.5) {
      l = -light.directionRange.xyz;
      limit = 1e20;
    } else {
      float edge = clamp(1.0 - pow(distance / light.directionRange.w, 4.0), 0.0, 1.0);
      attenuation = edge * edge / pow(max(distance, 0.01), light.parameters.z);
      float facing = dot(-l, light.directionRange.xyz);
      if (kind > 1.5 && kind < 2.5) {
        attenuation *= rising(light.parameters.y, min(1.0, max(light.parameters.x, light.parameters.y + 0.00001)), facing);
      } else if (kind > 2.5) {
        attenuation *= max(facing, 0.0) * light.rightWidth.w * light.upHeight.w;
      }
    }
    float nl = dot(n, l);
    float c = abs(nl);
    vec3 shadowOrigin = nl < 0.0 ? 2.0 * point - origin : origin;
    if (c > 0.0 && attenuation > 0.0 && (light.parameters.w < 0.5 || !occluded(shadowOrigin, l, limit))) {
      sum += light.colorIntensity.rgb * light.colorIntensity.w * traceBrdf(n, v, l, tri, eta).rgb * c * attenuation;
    }
  }
  return sum;
}

vec3 tracedEnvironment(vec3 point, vec3 origin, vec3 n, vec3 v, TraceTriangle tri, float eta, bool last) {
  if (p.environment.x <= 0.0) return vec3(0.0);
  float pick = random01();
  uint low = 0u;
  uint high = 32767u;
  while (low < high) {
    uint mid = (low + high) / 2u;
    if (environmentCells[mid].w <= pick) low = mid + 1u;
    else high = mid;
  }
  vec4 cell = environmentCells[low];
  float probability = cell.w - cellStart(low);
  if (probability <= 0.0) return vec3(0.0);
  uint row = low / 256u;
  float top = cos(PI * float(row) / 128.0);
  float bottom = cos(PI * float(row + 1u) / 128.0);
  float phi = TWO_PI * ((float(low % 256u) + random01()) / 256.0 - 0.5) - p.environment.y;
  float y = mix(bottom, top, random01());
  float r = sqrt(max(0.0, 1.0 - y * y));
  vec3 d = vec3(r * cos(phi), y, r * sin(phi));
  float nd = dot(n, d);
  float c = abs(nd);
  vec3 shadowOrigin = nd < 0.0 ? 2.0 * point - origin : origin;
  if (c <= 0.0 || occluded(shadowOrigin, d, 1e20)) return vec3(0.0);
  float pdf = probability / (TWO_PI / 256.0 * (top - bottom));
  vec4 b = traceBrdf(n, v, d, tri, eta);
  float weight = last ? 1.0 : traceMis(pdf, b.w);
  return cell.rgb * b.rgb * p.environment.x * c * weight / pdf;
}

// The hit point lifted off a coarse triangle as far as the smooth surface its
// corner normals describe bulges above it: rays leave from there, so that
// the shadow of the neighbouring triangles does not mark the flat facets
// near the terminator. Each corner's tangent plane lifts the point when it
// lies below it; the lifts are blended by the point's weights.
vec3 traceLiftedPoint(TraceTriangle tri, vec2 uv, vec3 point, vec3 shading) {
  if (tri.normals.w == 0u) return point;
  vec3 w = vec3(1.0 - uv.x - uv.y, uv.x, uv.y);
  vec3 na = traceNormalOf(tri.normals.x);
  vec3 nb = traceNormalOf(tri.normals.y);
  vec3 nc = traceNormalOf(tri.normals.z);
  // The corners' normals on the side the shading normal was turned to.
  float side = dot(na * w.x + nb * w.y + nc * w.z, shading) < 0.0 ? -1.0 : 1.0;
  na *= side;
  nb *= side;
  nc *= side;
  vec3 lift = na * (w.x * min(0.0, dot(point - tri.a.xyz, na))) + nb * (w.y * min(0.0, dot(point - tri.b.xyz, nb))) +
              nc * (w.z * min(0.0, dot(point - tri.c.xyz, nc)));
  return point - lift;
}

// Light gathered after the first hit is held to this much per channel: a
// rare path into a small bright spot would otherwise stand out as a
// speckle for many samples.
const float kIndirectLimit = 4.0;
vec3 gathered(vec3 light, int bounce) {
  float m = maxComponent(light);
  return bounce == 0 || !(m > kIndirectLimit) ? light : light * (kIndirectLimit / m);
}

void main() {
  uvec2 ij = gl_GlobalInvocationID.xy;
  if (ij.x >= 128u || ij.y >= 128u) return;
  uvec2 pixel = p.tile.xy + ij;
  if (pixel.x >= p.image.x || pixel.y >= p.image.y) return;
  uint index = pixel.y * p.image.x + pixel.x;
  const vec3 sun = normalize(vec3(0.4, 0.8, 0.3));
  for (int sampleIndex = 0; sampleIndex < 2; ++sampleIndex) {
    vec4 old = film[index];
    float samples = floor(old.w / 2048.0);
    if (samples >= p.presentation.z) return;
    rngState = index ^ (uint(samples) * 747796405u + 2891336453u);
    traceSkip = -1;
    float jitterX = random01();
    float jitterY = random01();
    vec2 uv = (vec2(pixel) + vec2(jitterX, jitterY)) / vec2(p.image.xy);
    vec3 o = p.origin.xyz + p.ox.xyz * uv.x + p.oy.xyz * uv.y;
    vec3 d = normalize(p.direction.xyz + p.dx.xyz * uv.x + p.dy.xyz * uv.y);
    vec3 throughput = vec3(1.0);
    vec3 result = vec3(0.0);
    float previousPdf = 0.0;
    float primaryHit = 0.0;
    for (int bounce = 0; bounce < 4; ++bounce) {
      Hit hit = intersect(o, d, 1e20);
      if (hit.index < 0) {
        if (bounce == 0) break;
        if (p.environment.z <= 0.0) {
          result += gathered(throughput * 0.18, bounce);
        } else {
          vec4 sky = traceSky(d);
          result += gathered(throughput * sky.rgb * traceMis(previousPdf, sky.w), bounce);
        }
        break;
      }
      if (bounce == 0) primaryHit = 1.0;
      TraceTriangle tri = triangles[hit.index];
      vec3 point = o + d * hit.t;
      tracePaint(tri, point);
      vec3 n = normalize(cross(tri.b.xyz - tri.a.xyz, tri.c.xyz - tri.a.xyz));
      if (tri.medium.x > 0.0) n *= tri.medium.z;
      bool inside = dot(n, d) > 0.0;
      float eta = 1.5;
      if (inside) {
        eta = 1.0 / 1.5;
        n = -n;
      }
      // Offsets and sides follow the triangle; light and bounces the
      // smooth normal.
      vec3 gn = n;
      n = traceShadingNormal(tri, hit.uv, gn);
      result += gathered(throughput * tri.color.rgb * tri.color.w, bounce);
      vec3 v = -d;
      float offset = 0.0002 * max(1.0, length(point));
      bool walked = false;
      traceSkip = hit.index;
      if (!inside && tri.medium.x > 0.0 && traceWax(tri) > 0.0 && random01() < traceWax(tri)) {
        float entryOffset = min(offset, tri.medium.x * 0.01);
        vec3 entryDirection = traceCosine(-n);
        // The walk leaves from below the triangle, and may come out through it.
        traceSkip = -1;
        Walk walk = traceWalk(point - n * entryOffset, entryDirection, tri);
        if (!walk.ok) break;
        throughput *= walk.weight;
        point = walk.point;
        n = walk.normal;
        gn = n;
        walked = true;
        v = n;
        tri.medium.w = 1.0;
        offset = 0.0002 * max(1.0, length(point));
      }
      if (!walked) point = traceLiftedPoint(tri, hit.uv, point, n);
      vec3 origin = point + gn * offset;
      if ((p.image.z & 0x80000000u) != 0u) {
        result += gathered(throughput * tracedLights(point, origin, n, v, tri, eta), bounce);
      } else {
        float ns = dot(n, sun);
        float c = abs(ns);
        vec3 shadowOrigin = ns < 0.0 ? point - gn * offset : origin;
        if (c > 0.0 && !occluded(shadowOrigin, sun, 1e20)) {
          result += gathered(throughput * traceBrdf(n, v, sun, tri, eta).rgb * 3.0 * c, bounce);
        }
      }
      result += gathered(throughput * tracedEnvironment(point, origin, n, v, tri, eta, bounce == 3), bounce);
      if (bounce == 3) break;
      vec3 next = traceSample(n, v, tri, eta);
      if (dot(next, next) < 0.5) break;
      // A bounce the smooth normal allows but the triangle does not (or the
      // other way round) would leave through the wrong side.
      if (dot(next, n) * dot(next, gn) < 0.0) break;
      vec4 b = traceBrdf(n, v, next, tri, eta);
      if (b.w <= 0.0) break;
      throughput *= b.rgb * abs(dot(n, next)) / b.w;
      previousPdf = b.w;
      o = dot(gn, next) < 0.0 ? point - gn * offset : point + gn * offset;
      d = next;
    }
    // One sample that is not a number (or infinite) would stay in the film
    // for good and tone-map to black: it counts as a sample that found no
    // light instead.
    if (any(isnan(result)) || any(isinf(result))) result = vec3(0.0);
    film[index] = vec4(old.rgb + result, old.w + 2048.0 + primaryHit);
  }
}
#endif

#ifdef ENTRY_screen
layout(location = 0) out vec2 v_uv;
void main() {
  uint i = uint(gl_VertexID);
  vec2 uv = vec2(float((i << 1) & 2u), float(i & 2u));
  v_uv = uv;
  gl_Position = vec4(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 0.0, 1.0);
}
#endif

#ifdef ENTRY_display
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

vec3 aces(vec3 x) { return x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14); }

vec3 traceTone(vec3 colour, float mapper) {
  vec3 c = max(colour, vec3(0.0));
  if (mapper < 0.5) {
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    float al = (l * (2.51 * l + 0.03) / (l * (2.43 * l + 0.59) + 0.14));
    return clamp(mix(aces(c), c * al / max(l, 0.0001), 0.38), 0.0, 1.0);
  }
  if (mapper < 1.5) {
    vec3 x = max(c - 0.004, vec3(0.0));
    return clamp(x * (6.2 * x + 0.5) / (x * (6.2 * x + 1.7) + 0.06), 0.0, 1.0);
  }
  if (mapper < 2.5) return c / (1.0 + c);
  return clamp(c, 0.0, 1.0);
}

vec3 traceDisplayColor(vec4 value) {
  float samples = floor(value.w / 2048.0);
  float hits = value.w - 2048.0 * samples;
  vec3 shaded = traceTone(value.rgb / max(hits, 1.0) * p.presentation.x, p.presentation.y);
  return mix(p.background.rgb, shaded, hits / max(samples, 1.0));
}

bool traceTileBorder(uvec2 pixel) {
  if (p.tile.z == 0u || p.tile.w == 0u) return false;
  uint columns = (p.image.x + 127u) / 128u;
  uint number = p.tile.z - 1u;
  uvec2 start = uvec2(number % columns, number / columns) * 128u;
  uvec2 end = min(start + 128u, p.image.xy);
  if (any(lessThan(pixel, start)) || any(greaterThanEqual(pixel, end))) return false;
  uint w = p.tile.w;
  return pixel.x - start.x < w || pixel.y - start.y < w || end.x - 1u - pixel.x < w || end.y - 1u - pixel.y < w;
}

float srgbEncode(float c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * pow(c, 1.0 / 2.4) - 0.055; }

void main() {
  uvec2 size = p.image.xy;
  uvec2 pixel = min(uvec2(floor(v_uv * vec2(size))), size - 1u);
  vec4 value = film[pixel.y * size.x + pixel.x];
  bool border = traceTileBorder(pixel);
  if (value.w == 0.0 && !border) discard;
  vec3 colour = traceDisplayColor(value);
  float alpha = 1.0;
  const vec3 yellow = vec3(1.0, 0.67244316, 0.03310477);
  if (border) {
    if (value.w == 0.0) {
      colour = yellow;
      alpha = 0.65;
    } else {
      colour = mix(colour, yellow, 0.65);
    }
  }
  if (p.image.w == 0u) colour = vec3(srgbEncode(colour.r), srgbEncode(colour.g), srgbEncode(colour.b));
  out_color = vec4(colour, alpha);
}
#endif
