// Authored lights as GPU records, and the shadow projections of the lights
// that cast shadows (perspective per cube face or cone, orthographic for a
// directional light fitted around every corner of the scene).
#include <algorithm>
#include <cmath>
#include <limits>

#include "rulka/base/float.hpp"
#include "rulka/core/scene/object_world_transform.hpp"
#include "rulka/render/studio/studio_records.hpp"

namespace rulka::render {
namespace {

// NaN takes the lower bound too: fmax returns the number.
float at_least(float value, float floor) { return std::fmax(value, floor); }
// Infinity becomes 0 here as well as NaN, whereas at_least lets positive infinity through.
float non_negative(float value) { return std::isfinite(value) ? std::fmax(value, 0.0f) : 0.0f; }

// Returns a pointer into the object's own component, not a copy, and null when the object has no
// components or no light among them.
const SceneLight* light_of(const SceneObject& object) {
  if (!object.components || !object.components->light) return nullptr;
  return &*object.components->light;
}

struct Basis {
  Vector3 right{};
  Vector3 up{};
};

// Within about 18 degrees of vertical the reference switches from y to z, since a cross product
// with a nearly parallel axis would be close to zero and give an unstable right. For d = (0, 0,
// 1), right is (-1, 0, 0) and up is (0, 1, 0). A zero d yields zero vectors instead of a division
// by zero.
Basis view_basis(Vector3 d) {
  const Vector3 reference = std::fabs(d.y) > 0.95f ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
  const Vector3 c = cross(d, reference);
  const float l = length_of(c);
  Basis basis;
  basis.right = l > kFloatEpsilon ? c / l : Vector3{};
  basis.up = cross(basis.right, d);
  return basis;
}

// clip = M p: rows as given, stored column by column.
Matrix4 from_rows(const std::array<std::array<float, 4>, 4>& rows) {
  Matrix4 m{};
  for (int r = 0; r < 4; ++r) {
    // Row r, column c lands at c * 4 + r, so the translation in row 1, column 3 goes to element
    // 13.
    for (int c = 0; c < 4; ++c) m[static_cast<std::size_t>(c * 4 + r)] = rows[r][c];
  }
  return m;
}

// Depth after the divide runs from 0 at the near plane to 1 at the range: at d.q = n the third row
// is 0, and at d.q = f it is s (f - n) = f, divided by f. The half angle is in radians and must
// lie strictly between 0 and a quarter turn, because the rows divide by its tangent.
Matrix4 perspective_layer(Vector3 eye, Vector3 d, float range, float half_angle) {
  const Basis b = view_basis(d);
  const float f = at_least(range, 0.001f);
  // The near plane follows the range, a range of 5 giving 0.005, and stops at 0.01 from a range of
  // 10 upwards. With f at least 0.001, n stays below f and the divisor of s above zero.
  const float n = std::clamp(0.001f * f, 0.00001f, 0.01f);
  const float t = std::tan(half_angle);
  const float s = f / (f - n);
  // clip = (right.q / t, up.q / t, s (d.q - n), d.q) with q = p - eye.
  return from_rows({{{b.right.x / t, b.right.y / t, b.right.z / t, -dot(b.right, eye) / t},
                     {b.up.x / t, b.up.y / t, b.up.z / t, -dot(b.up, eye) / t},
                     {s * d.x, s * d.y, s * d.z, s * (-dot(d, eye) - n)},
                     {d.x, d.y, d.z, -dot(d, eye)}}});
}

// Fits the box lo..hi as seen along d: the extents across right and up map to -1..1, the extent
// along d to 0..1. With a from -2 to 4, the scale is 1/3 and the offset -1/3, so the ends land on
// -1 and 1.
Matrix4 orthographic_layer(Vector3 d, Vector3 lo, Vector3 hi) {
  const Basis b = view_basis(d);
  float a0 = std::numeric_limits<float>::infinity(), a1 = -a0, b0 = a0, b1 = -a0, c0 = a0, c1 = -a0;
  for (int i = 0; i < 8; ++i) {
    // The three bits of i pick lo or hi per axis, which visits the eight corners of the box.
    const Vector3 p{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    const float a = dot(b.right, p), bb = dot(b.up, p), c = dot(d, p);
    a0 = std::min(a0, a), a1 = std::max(a1, a);
    b0 = std::min(b0, bb), b1 = std::max(b1, bb);
    c0 = std::min(c0, c), c1 = std::max(c1, c);
  }
  // The margin is 5 % of the diagonal but at least 0.1, so a scene that is flat along an axis
  // still has an extent of 0.2 there and the scales below do not divide by zero.
  const float margin = std::max(0.05f * length_of({a1 - a0, b1 - b0, c1 - c0}), 0.1f);
  a0 -= margin, a1 += margin, b0 -= margin, b1 += margin, c0 -= margin, c1 += margin;
  const float sa = 2.0f / (a1 - a0), sb = 2.0f / (b1 - b0), sc = 1.0f / (c1 - c0);
  return from_rows({{{b.right.x * sa, b.right.y * sa, b.right.z * sa, -(a1 + a0) / (a1 - a0)},
                     {b.up.x * sb, b.up.y * sb, b.up.z * sb, -(b1 + b0) / (b1 - b0)},
                     {d.x * sc, d.y * sc, d.z * sc, -c0 * sc},
                     {0, 0, 0, 1}}});
}

// The matrices of a point light, and of each sample point of an area light, are stored in this
// face order.
constexpr std::array<Vector3, 6> kCubeFaces{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};

}  // namespace

// Gives no record for an object without a light, with a disabled light, not drawn or without a
// world transform. Both functions below use this one test, which keeps their walks over the
// objects in step.
std::optional<SceneLightRecord> scene_light_record(ScenePlacer& placer, const SceneObject& object) {
  const SceneLight* light = light_of(object);
  if (light == nullptr || !light->enabled || !placer.is_drawn(object)) return std::nullopt;
  const std::optional<ObjectWorldTransform> frame = compute_object_world_transform(placer, object);
  if (!frame) return std::nullopt;
  SceneLightRecord record;
  const Vector3 p = frame->position, d = frame->forward, r = frame->right, u = frame->up;
  record.position_kind = {p.x, p.y, p.z, static_cast<float>(static_cast<std::uint8_t>(light->kind))};
  record.direction_range = {d.x, d.y, d.z, at_least(light->range, 0.001f)};
  record.color_intensity = {non_negative(light->color.x), non_negative(light->color.y), non_negative(light->color.z),
                            non_negative(light->intensity)};
  record.right_width = {r.x, r.y, r.z, at_least(light->width, 0.001f)};
  record.up_height = {u.x, u.y, u.z, at_least(light->height, 0.001f)};
  // Angles and falloff that are not numbers would reach the GPU as NaN:
  // they take the cone's edge (cos 0 = 1) and the falloff 0.
  const float inner = std::isfinite(light->inner_angle) ? light->inner_angle : 0.0f;
  const float outer = std::isfinite(light->outer_angle) ? light->outer_angle : 0.0f;
  const float falloff = std::isfinite(light->falloff_exponent) ? light->falloff_exponent : 0.0f;
  // The authored angles are full cone angles in radians, so half of each goes into the cosine:
  // 1.0472 (60 degrees) gives 0.866. The last value stays 0 for no shadow until
  // build_scene_light_shadows numbers the layers.
  record.parameters = {std::cos(inner * 0.5f), std::cos(outer * 0.5f), std::clamp(falloff, 0.0f, 4.0f), 0.0f};
  for (float& v : record.position_kind) v = std::isfinite(v) ? v : 0.0f;
  return record;
}

// The records keep the order of model.objects, with the skipped objects leaving no gap.
std::vector<SceneLightRecord> collect_scene_light_records(const ProjectModel& model) {
  std::vector<SceneLightRecord> records;
  const ObjectIndex index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, index);
  for (const SceneObject& object : model.objects) {
    if (std::optional<SceneLightRecord> record = scene_light_record(placer, object)) records.push_back(*record);
  }
  return records;
}

// Expects the records that collect_scene_light_records made from the same, unchanged model, since
// they are matched by position alone. With scene lights or the studio renderer off, it returns no
// matrices and leaves the records as they are.
std::vector<Matrix4> build_scene_light_shadows(const ProjectModel& model, std::span<const Vector3> corners,
                                               std::vector<SceneLightRecord>& records) {
  std::vector<Matrix4> matrices;
  const RenderSettingsWire& settings = model.render_settings;
  if (!settings.uses_scene_lights || !settings.is_studio_renderer_enabled) return matrices;
  // Without corners, this box of side 2 around the origin gives directional lights something to
  // fit.
  Vector3 lo{-1, -1, -1}, hi{1, 1, 1};
  if (!corners.empty()) {
    lo = hi = corners[0];
    for (const Vector3& p : corners) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  std::size_t k = 0;
  const ObjectIndex index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, index);
  for (const SceneObject& object : model.objects) {
    if (!scene_light_record(placer, object)) continue;
    // The counter advances before the shadow test, because a light that casts none still occupies
    // a record.
    SceneLightRecord& record = records[k++];
    const SceneLight& light = *light_of(object);
    if (!light.casts_shadow) continue;
    // Holds the index of the light's first matrix plus one, leaving 0 to mean no shadow. If a
    // point light comes first it gets 1 and takes six matrices, so a spot light after it gets 7.
    record.parameters[3] = static_cast<float>(matrices.size() + 1);
    const Vector3 position{record.position_kind[0], record.position_kind[1], record.position_kind[2]};
    const Vector3 d{record.direction_range[0], record.direction_range[1], record.direction_range[2]};
    const float range = record.direction_range[3];
    switch (light.kind) {
      case SceneLightKind::directional: matrices.push_back(orthographic_layer(d, lo, hi)); break;
      case SceneLightKind::spot: {
        const float outer = std::isfinite(light.outer_angle) ? light.outer_angle : 0.0f;
        // The clamp keeps the full angle between 1 and 179 degrees; at 0 the tangent of the half
        // angle would be zero, and at 180 degrees it would blow up.
        matrices.push_back(perspective_layer(position, d, range, std::clamp(outer, 0.0174532998f, 3.12413907f) * 0.5f));
        break;
      }
      // A half angle of 45 degrees gives each face a 90 degree view, so the six faces meet edge to
      // edge around the light.
      case SceneLightKind::point:
        for (const Vector3& face : kCubeFaces)
          matrices.push_back(perspective_layer(position, face, range, 0.785398185f));
        break;
      case SceneLightKind::area: {
        const Vector3 right{record.right_width[0], record.right_width[1], record.right_width[2]};
        const Vector3 up{record.up_height[0], record.up_height[1], record.up_height[2]};
        // Four points on the rectangle each get a full set of faces, 24 matrices in all. Bit 0 of
        // s picks the side along right and bit 1 the side along up; a width of 2 puts the points
        // about 0.577 either side of the centre.
        for (int s = 0; s < 4; ++s) {
          const float sx = (s & 1) ? 0.28867501f : -0.28867501f;
          const float sy = (s & 2) ? 0.28867501f : -0.28867501f;
          const Vector3 eye = position + right * (record.right_width[3] * sx) + up * (record.up_height[3] * sy);
          for (const Vector3& face : kCubeFaces) matrices.push_back(perspective_layer(eye, face, range, 0.785398185f));
        }
        break;
      }
    }
  }
  return matrices;
}

// Finds the smallest grid of c x c tiles per array layer that fits the shadow layers into the
// allowed array layers, and returns c with the array layers used. With 1000 layers and a limit of
// 256, c = 1 needs 1000 and c = 2 needs 250, giving {2, 250}. Zero layers count as one, giving {1,
// 1}.
AtlasLayout light_shadow_atlas_layout(std::uint64_t layers, std::uint32_t max_array_layers) {
  const std::uint64_t n = std::max<std::uint64_t>(layers, 1);
  // The lower bound of 1 lets the search end: the rounded-up quotient never drops below 1, so a
  // limit of 0 would loop on.
  const std::uint64_t limit = std::max<std::uint32_t>(std::min<std::uint32_t>(max_array_layers, 256), 1);
  std::uint64_t c = 1;
  while ((n + c * c - 1) / (c * c) > limit) ++c;
  return {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>((n + c * c - 1) / (c * c))};
}

}  // namespace rulka::render
