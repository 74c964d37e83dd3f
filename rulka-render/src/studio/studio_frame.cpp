// The CPU side of a studio frame: the packed settings block, the key light's
// shadow fit, the mirrored projection of the floor reflection, the
// per-frame projection of every corner and the back-to-front glass list.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "rulka/render/studio/studio_records.hpp"

namespace rulka::render {
namespace {

float flag(bool on) { return on ? 1.0f : 0.0f; }

Lane clip_lane(ClipPoint c) { return {c.x, c.y, c.z, c.w}; }

// p through a column-major matrix.
Lane transform(const Matrix4& m, float x, float y, float z) {
  return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
          m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
}

// Every corner's position through m, base pass then the overlay copy.
void transform_corners(const StudioObjectCpu& object, const Matrix4& m, std::vector<Lane>& out) {
  out.clear();
  out.reserve(object.vertex_count);
  const int passes = object.overlay ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (const StudioTriangle& tri : object.triangles) {
      for (const Vector3& p : tri.positions) out.push_back(transform(m, p.x, p.y, p.z));
    }
  }
}

}  // namespace

Vector3 studio_eye_position(const ViewportCamera& camera) {
  if (camera.scene_view) return camera.scene_view->position;
  const float d = orbit_eye_offset(camera);
  const float cp = std::cos(camera.pitch);
  return camera.target + Vector3{-std::sin(camera.yaw) * cp, std::sin(camera.pitch), std::cos(camera.yaw) * cp} * d;
}

ClipPoint studio_clip(Vector3 world, const ViewportCamera& camera) {
  // The overlays' projection and planes: studio and overlay depth agree.
  return camera_view_to_clip(camera_world_to_view(world, camera), camera);
}

Matrix4 fit_key_shadow_projection(Vector3 lo, Vector3 hi, bool floor_found, float floor_height) {
  constexpr Vector3 k{-0.5219873f, 0.7629046f, 0.3814523f};
  constexpr Vector3 right{0.5900166f, 0.0f, 0.80739105f};
  constexpr Vector3 up{0.6159623f, 0.6465111f, -0.45012638f};
  float a0 = std::numeric_limits<float>::infinity(), a1 = -a0, b0 = a0, b1 = -a0, c0 = a0, c1 = -a0;
  const auto add = [&](Vector3 p) {
    const float a = dot(right, p), b = dot(up, p), c = dot(k, p);
    a0 = std::min(a0, a), a1 = std::max(a1, a);
    b0 = std::min(b0, b), b1 = std::max(b1, b);
    c0 = std::min(c0, c), c1 = std::max(c1, c);
  };
  for (int i = 0; i < 8; ++i) {
    const Vector3 p{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    add(p);
    if (floor_found && p.y > floor_height) {
      const float m = (p.y - floor_height) / 0.7629046f;
      add({p.x + 0.5219873f * m, floor_height, p.z - 0.3814523f * m});
    }
  }
  if (!std::isfinite(a0)) a0 = b0 = c0 = -2.0f, a1 = b1 = c1 = 2.0f;
  const Vector3 diagonal = hi - lo;
  const float margin = std::max(0.18f * std::max(std::sqrt(dot(diagonal, diagonal)), 2.0f), 0.35f);
  a0 -= margin, a1 += margin, b0 -= margin, b1 += margin, c0 -= margin, c1 += margin;
  const float sa = 2.0f / (a1 - a0), sb = 2.0f / (b1 - b0), sc = 1.0f / (c1 - c0);
  // Rows: x = sa a - (a1 + a0)/(a1 - a0); y likewise; z = (c1 - c)/(c1 - c0).
  Matrix4 m{};
  const std::array<std::array<float, 4>, 4> rows{{{right.x * sa, right.y * sa, right.z * sa, -(a1 + a0) / (a1 - a0)},
                                                  {up.x * sb, up.y * sb, up.z * sb, -(b1 + b0) / (b1 - b0)},
                                                  {-k.x * sc, -k.y * sc, -k.z * sc, c1 * sc},
                                                  {0, 0, 0, 1}}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[static_cast<std::size_t>(c * 4 + r)] = rows[r][c];
  }
  return m;
}

Matrix4 mirrored_projection(const ViewportCamera& camera, float h) {
  const Lane origin = clip_lane(studio_clip({0, 2 * h, 0}, camera));
  const std::array<Lane, 3> axes{clip_lane(studio_clip({1, 2 * h, 0}, camera)),
                                 clip_lane(studio_clip({0, 2 * h - 1, 0}, camera)),
                                 clip_lane(studio_clip({0, 2 * h, 1}, camera))};
  Matrix4 m{};
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t r = 0; r < 4; ++r) m[c * 4 + r] = axes[c][r] - origin[r];
  }
  for (std::size_t r = 0; r < 4; ++r) m[12 + r] = origin[r];
  return m;
}

StudioSettingsUniform pack_studio_settings(const StudioFrameInputs& in, const ViewportCamera& camera,
                                           bool& reflection_active) {
  const RenderSettingsWire& s = *in.settings;
  const bool floor = in.extent != nullptr && in.extent->floor_found;
  const bool environment = s.is_environment_enabled;
  const bool hdr_reflections = environment && s.are_hdr_reflections_enabled;
  reflection_active = in.display_mode != ShadingMode::wireframe && floor && s.is_studio_renderer_enabled &&
                      (s.are_reflection_probes_enabled || hdr_reflections);
  StudioSettingsUniform u;
  u.scene_lighting = {s.uses_scene_lights ? 1u : 0u, in.light_count, 0, 0};
  const Vector3 eye = studio_eye_position(camera);
  u.camera = {eye.x, eye.y, eye.z, flag(in.display_mode == ShadingMode::normals)};
  u.options = {flag(s.is_ambient_occlusion_enabled), flag(s.is_bloom_enabled), flag(hdr_reflections),
               environment ? s.environment_intensity : 0.0f};
  u.reflection = {flag(s.are_reflection_probes_enabled), std::sqrt(s.reflection_probe_intensity),
                  s.reflection_probe_roughness_floor, 1.18f};
  u.renderer = {s.are_textures_enabled ? static_cast<float>(static_cast<std::uint8_t>(s.material_preview_style)) : 1.0f,
                1.14f, flag(s.is_studio_renderer_enabled), s.environment_rotation_degrees * 0.017453292f};
  u.viewport = {static_cast<float>(in.rect.x), static_cast<float>(in.rect.y), static_cast<float>(in.rect.width),
                static_cast<float>(in.rect.height)};
  u.post = {s.exposure, static_cast<float>(static_cast<std::uint8_t>(s.tone_mapper)), s.bloom_intensity,
            s.vignette_strength};
  u.effects = {s.ambient_occlusion_radius, s.ambient_occlusion_strength, s.bloom_threshold, s.bloom_radius};
  const Vector3 lo = in.extent ? in.extent->reference_min : Vector3{-1, -1, -1};
  const Vector3 hi = in.extent ? in.extent->reference_max : Vector3{1, 1, 1};
  const float h = floor ? in.extent->floor_height : 0.0f;
  u.shadow = fit_key_shadow_projection(lo, hi, floor, h);
  if (floor) {
    const float probes = s.are_reflection_probes_enabled ? std::sqrt(s.reflection_probe_intensity) : 0.0f;
    const float hdr = hdr_reflections ? s.environment_intensity : 0.0f;
    u.planar = {flag(s.is_studio_renderer_enabled), h, in.extent->floor_thickness, std::max(probes, hdr)};
  }
  u.reflection_matrix = mirrored_projection(camera, h);
  return u;
}

TemporalStep temporal_step(std::uint32_t stored, bool accumulate, std::uint32_t max_samples) {
  const std::uint32_t n = accumulate ? stored : 0;
  const std::uint32_t cap = std::min<std::uint32_t>(max_samples, 64);
  TemporalStep step;
  step.samples = static_cast<float>(n);
  step.weight = n < cap ? 1.0f / static_cast<float>(n + 1) : 0.0f;
  step.next_count = std::min(cap, n + 1);
  return step;
}

void build_studio_vertices(const StudioObjectCpu& object, const ViewportCamera& camera, const SelectionState& selection,
                           const SceneExtent* extent, std::vector<StudioVertex>& out) {
  out.clear();
  out.reserve(object.vertex_count);
  const std::size_t count = object.triangles.size();
  const float floor = extent != nullptr && extent->floor_found && extent->floor_object_id == object.object_id;
  // Object tint: object and scene modes, when this object is selected.
  float object_tint = 0.0f;
  const auto mode = static_cast<std::uint8_t>(selection.mode);
  if ((mode == 0 || mode >= 6) && selection.object_ids.contains(object.object_id)) {
    object_tint = selection_primary_object_id(selection) == object.object_id ? 0.18f : 0.12f;
  }
  const bool face_mode = selection.mode == SelectionMode::face && !selection.face_ids.empty();
  // One matrix for the frame: the clip form of the viewport camera's
  // projection (camera_clip_matrix), instead of the per-point functions.
  const Matrix4 clip = camera_clip_matrix(camera);
  const auto project = [&clip](Vector3 p) { return transform(clip, p.x, p.y, p.z); };
  // Clip positions of the base pass, reused by the overlay copy.
  const std::size_t first = out.size();
  const int passes = object.overlay ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t t = 0; t < count; ++t) {
      const StudioTriangle& tri = object.triangles[t];
      const MaterialValues& m = object.materials[tri.material];
      float tint = object_tint;
      if (face_mode && selection.face_ids.contains(tri.face_id)) {
        tint = selection.active_face_id == tri.face_id ? 0.42f : 0.34f;
      }
      for (std::size_t k = 0; k < 3; ++k) {
        StudioVertex v;
        if (pass == 0) {
          v.clip = project(tri.positions[k]);
        } else {
          v.clip = out[first + t * 3 + k].clip;
        }
        v.world = {tri.positions[k].x, tri.positions[k].y, tri.positions[k].z};
        const Vector3 n = object.corner_normals[t][k];
        v.normal = {n.x, n.y, n.z};
        v.uv = {tri.uvs[k].x, tri.uvs[k].y};
        v.color = m.color;
        v.surface = m.surface;
        v.extra = {m.extra[0], tint, floor, static_cast<float>(pass)};
        out.push_back(v);
      }
    }
  }
}

void build_studio_clips(const StudioObjectCpu& object, const ViewportCamera& camera, std::vector<Lane>& out) {
  transform_corners(object, camera_clip_matrix(camera), out);
}

void mirror_studio_clips(const StudioObjectCpu& object, const Matrix4& reflection_matrix, std::vector<Lane>& out) {
  transform_corners(object, reflection_matrix, out);
}

// False once the bounds are everything.
bool ScreenBounds::add_point(const Lane& clip) {
  const float w = clip[3];
  const float x = clip[0] / w, y = clip[1] / w;
  if (!(w > 1e-6f) || !std::isfinite(x) || !std::isfinite(y)) {
    everything = true;
    return false;
  }
  x0 = std::min(x0, x), x1 = std::max(x1, x);
  y0 = std::min(y0, y), y1 = std::max(y1, y);
  return true;
}

void ScreenBounds::add(std::span<const StudioVertex> vertices) {
  if (everything) return;
  for (const StudioVertex& v : vertices) {
    if (!add_point(v.clip)) return;
  }
}

void ScreenBounds::add(std::span<const Lane> clips) {
  if (everything) return;
  for (const Lane& clip : clips) {
    if (!add_point(clip)) return;
  }
}

void mirror_studio_vertices(std::vector<StudioVertex>& vertices, const Matrix4& m) {
  for (StudioVertex& v : vertices) {
    v.clip = transform(m, v.world[0], v.world[1], v.world[2]);
    v.extra[1] = 0.0f;
  }
}

void append_transparent_triangles(const StudioObjectCpu& object, std::uint64_t index, const ViewportCamera& camera,
                                  std::vector<TransparentDraw>& out) {
  for (std::size_t t = 0; t < object.triangles.size(); ++t) {
    const StudioTriangle& tri = object.triangles[t];
    const MaterialValues& m = object.materials[tri.material];
    if (!(m.surface[2] > 0.02f || m.color[3] < 0.98f)) continue;
    const Vector3 centroid = (tri.positions[0] + tri.positions[1] + tri.positions[2]) * 0.33333334f;
    const float depth = -camera_world_to_view(centroid, camera).z;
    out.push_back({index, static_cast<std::uint32_t>(std::min<std::uint64_t>(t * 3, 0xFFFFFFFFu)), depth});
  }
}

void sort_transparent_draws(std::vector<TransparentDraw>& draws) {
  // Largest depth first under the total order of floats (NaN sorts as a
  // value, so the order is strict and weak).
  const auto key = [](float f) {
    const auto i = std::bit_cast<std::uint32_t>(f);
    return (i & 0x80000000u) != 0 ? ~i : i | 0x80000000u;
  };
  std::stable_sort(draws.begin(), draws.end(),
                   [&](const TransparentDraw& a, const TransparentDraw& b) { return key(a.depth) > key(b.depth); });
}

void collect_transparent_triangles(std::span<const StudioObjectCpu> objects, const ViewportCamera& camera,
                                   std::vector<TransparentDraw>& out) {
  out.clear();
  for (std::size_t o = 0; o < objects.size(); ++o) append_transparent_triangles(objects[o], o, camera, out);
  sort_transparent_draws(out);
}

}  // namespace rulka::render
