// The CPU side of the studio scene upload: the scene extent (floor and
// key-shadow casters), per-object triangles with resolved materials, corner
// normals and the paint atlas as the GPU receives it.
//
// Notation in compute_corner_normals: faces and vertices are numbered
// densely on first sight (f, v); `pairs` is the sorted, unique list of
// (face, vertex) incidences, which gives both each face's distinct vertices
// and, re-sorted by vertex, each vertex's faces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "rulka/base/float.hpp"
#include "rulka/render/studio/studio_records.hpp"

namespace rulka::render {
namespace {

struct Bounds {
  Vector3 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::infinity()};
  Vector3 hi{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity()};
  bool empty = true;
  void add(Vector3 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    empty = false;
  }
  void add(const Bounds& other) {
    if (other.empty) return;
    add(other.lo);
    add(other.hi);
  }
  Vector3 size() const { return hi - lo; }
};

// Contiguous runs of one object's records (the list is in document order).
struct RecordRun {
  std::size_t begin = 0;
  std::size_t end = 0;
};

IdMap<RecordRun> record_runs(std::span<const DrawRecord> records) {
  IdMap<RecordRun> runs;
  std::size_t i = 0;
  while (i < records.size()) {
    std::size_t j = i + 1;
    while (j < records.size() && records[j].object_id == records[i].object_id) ++j;
    // An object's records are contiguous; a later run of the same id (not
    // made by build_draw_records) is ignored rather than merged.
    runs.try_emplace(records[i].object_id, RecordRun{i, j});
    i = j;
  }
  return runs;
}

Bounds bounds_of(std::span<const DrawRecord> records, RecordRun run) {
  Bounds b;
  for (std::size_t i = run.begin; i < run.end; ++i) {
    for (const Vector3& p : records[i].positions) b.add(p);
  }
  return b;
}

MaterialValues values_of(const Material& m) {
  MaterialValues v;
  v.color = {m.color.r, m.color.g, m.color.b, m.color.a};
  v.surface = {m.roughness, m.metallic, m.transmission, m.subsurface};
  v.extra = {m.emission_strength, 0, 0, 0};
  return v;
}

PaletteMaterial palette_of(const MaterialValues& v) { return {v.color, v.surface, v.extra}; }

// Ids numbered densely by first sight: an open-addressing table over the
// ids' own random bits. Results depend only on the order of insertion, never
// on the table's layout.
class DenseIds {
 public:
  explicit DenseIds(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, kEmpty);
    mask_ = capacity - 1;
  }
  // The id's number, and whether it was new.
  std::pair<std::uint32_t, bool> insert(const Uuid& id) {
    if (ids_.size() * 2 >= slots_.size()) grow();
    std::size_t slot = hash(id) & mask_;
    while (slots_[slot] != kEmpty) {
      if (ids_[slots_[slot]] == id) return {slots_[slot], false};
      slot = (slot + 1) & mask_;
    }
    const auto number = static_cast<std::uint32_t>(ids_.size());
    slots_[slot] = number;
    ids_.push_back(id);
    return {number, true};
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static std::size_t hash(const Uuid& id) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, id.bytes.data(), 8);
    std::memcpy(&b, id.bytes.data() + 8, 8);
    const std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
  void grow() {
    std::vector<std::uint32_t> slots(slots_.size() * 2, kEmpty);
    mask_ = slots.size() - 1;
    for (std::uint32_t n = 0; n < ids_.size(); ++n) {
      std::size_t slot = hash(ids_[n]) & mask_;
      while (slots[slot] != kEmpty) slot = (slot + 1) & mask_;
      slots[slot] = n;
    }
    slots_ = std::move(slots);
  }
  std::vector<std::uint32_t> slots_;
  std::vector<Uuid> ids_;
  std::size_t mask_ = 0;
};

}  // namespace

SceneExtent compute_scene_extent(const ProjectModel& model, std::span<const DrawRecord> records) {
  const IdMap<RecordRun> runs = record_runs(records);
  // A: per-object bounds, in document order.
  std::vector<std::pair<const SceneObject*, Bounds>> objects;
  Bounds all;
  for (const SceneObject& object : model.objects) {
    const auto it = runs.find(object.id);
    if (it == runs.end()) continue;
    objects.emplace_back(&object, bounds_of(records, it->second));
    all.add(objects.back().second);
  }
  if (all.empty) all.lo = {-1, -1, -1}, all.hi = {1, 1, 1};
  // B: detailed objects (13 faces or more) and the footprint D they span.
  IdSet detailed;
  Bounds detail_bounds;
  for (const auto& [object, bounds] : objects) {
    if (object->mesh.faces.size() >= 13) {
      detailed.insert(object->id);
      detail_bounds.add(bounds);
    }
  }
  const Bounds& footprint = detail_bounds.empty ? all : detail_bounds;
  const float dx = std::max(footprint.size().x, 0.001f);
  const float dz = std::max(footprint.size().z, 0.001f);

  SceneExtent extent;
  Bounds reference;
  for (const auto& [object, bounds] : objects) {
    const Vector3 s = bounds.size();
    const bool ground_plane = s.x >= 0.9f * dx && s.z >= 0.9f * dz && (s.x * s.z) / (dx * dz) >= 2.0f;
    if (detailed.contains(object->id) || !ground_plane) {
      extent.key_shadow_casters.insert(object->id);
      reference.add(bounds);
    }
  }
  if (reference.empty) reference = all;
  extent.reference_min = reference.lo;
  extent.reference_max = reference.hi;

  const Vector3 r = reference.size();
  const float h = r.y;
  const float min_x = std::max(0.92f * r.x, 1.0f);
  const float min_z = std::max(0.92f * r.z, 1.0f);
  const float tolerance = std::max(0.3f * h, 1.5f);
  extent.floor_thickness = std::clamp(0.006f * h, 0.025f, 0.1f);
  float best = -std::numeric_limits<float>::infinity();
  for (const auto& [object, bounds] : objects) {
    if (detailed.contains(object->id)) continue;
    const Vector3 s = bounds.size();
    if (!(s.x >= min_x && s.z >= min_z)) continue;
    const float below = std::fabs(bounds.lo.y - reference.lo.y);
    const float above = std::fabs(bounds.hi.y - reference.lo.y);
    const float m = std::min(below, above);
    if (!(m <= tolerance)) continue;
    const float score = (s.x * s.z) / std::max(m + 1.0f, 0.001f);
    if (score > best) {
      best = score;
      extent.floor_found = true;
      extent.floor_object_id = object->id;
      extent.floor_height = below > above ? bounds.hi.y : bounds.lo.y;
    }
  }
  return extent;
}

std::vector<std::array<Vector3, 3>> compute_corner_normals(std::span<const StudioTriangle> triangles,
                                                           std::span<const std::array<Uuid, 3>> vertex_ids,
                                                           bool smoothing, float smooth_angle_degrees) {
  const std::size_t count = triangles.size();
  DenseIds face_index(count);
  DenseIds vertex_index(count);
  std::vector<std::uint32_t> triangle_face(count);
  std::vector<std::array<std::uint32_t, 3>> corner_vertex(count);
  std::vector<Vector3> face_sum;
  std::vector<float> face_area;
  std::vector<Vector3> vertex_position;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (face, vertex)
  pairs.reserve(count * 3);
  bool faces_contiguous = true;  // each face's triangles follow each other (fans do)
  for (std::size_t t = 0; t < count; ++t) {
    const StudioTriangle& tri = triangles[t];
    const auto [f, fnew] = face_index.insert(tri.face_id);
    if (fnew) {
      face_sum.push_back({});
      face_area.push_back(0);
    } else if (t > 0 && triangle_face[t - 1] != f) {
      faces_contiguous = false;
    }
    triangle_face[t] = f;
    const Vector3 c = cross(tri.positions[1] - tri.positions[0], tri.positions[2] - tri.positions[0]);
    face_sum[f] += c;
    face_area[f] += length_of(c) * 0.5f;
    for (int k = 0; k < 3; ++k) {
      const auto [v, vnew] = vertex_index.insert(vertex_ids[t][k]);
      if (vnew) vertex_position.push_back(tri.positions[k]);
      corner_vertex[t][k] = v;
      pairs.emplace_back(f, v);
    }
  }
  if (faces_contiguous) {
    // Already grouped by face in face order: sort each small group alone.
    auto out_end = pairs.begin();
    auto it = pairs.begin();
    while (it != pairs.end()) {
      auto group_end = it;
      while (group_end != pairs.end() && group_end->first == it->first) ++group_end;
      std::sort(it, group_end);
      out_end = std::unique_copy(it, group_end, out_end);
      it = group_end;
    }
    pairs.erase(out_end, pairs.end());
  } else {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  }

  Bounds box;
  Vector3 centre{};
  for (const Vector3& p : vertex_position) {
    box.add(p);
    centre += p;
  }
  if (!vertex_position.empty()) centre = centre / static_cast<float>(vertex_position.size());

  const std::size_t faces = face_sum.size();
  std::vector<Vector3> face_normal(faces);
  std::vector<float> face_weight(faces);
  std::size_t p = 0;
  for (std::uint32_t f = 0; f < faces; ++f) {
    const float l = length_of(face_sum[f]);
    Vector3 n = l > kFloatEpsilon ? face_sum[f] / l : Vector3{};
    face_weight[f] = std::max(face_area[f], 0.0001f);
    const std::size_t begin = p;
    while (p < pairs.size() && pairs[p].first == f) ++p;
    // A face on one plane of the object's box faces away from the centre.
    const auto on_plane = [&](auto coordinate, float plane) {
      for (std::size_t i = begin; i < p; ++i) {
        if (std::fabs(coordinate(vertex_position[pairs[i].second]) - plane) > 0.0001f) return false;
      }
      return true;
    };
    const auto x = [](Vector3 v) { return v.x; };
    const auto y = [](Vector3 v) { return v.y; };
    const auto z = [](Vector3 v) { return v.z; };
    if (p > begin && (on_plane(x, box.lo.x) || on_plane(x, box.hi.x) || on_plane(y, box.lo.y) ||
                      on_plane(y, box.hi.y) || on_plane(z, box.lo.z) || on_plane(z, box.hi.z))) {
      Vector3 face_centre{};
      for (std::size_t i = begin; i < p; ++i) face_centre += vertex_position[pairs[i].second];
      face_centre = face_centre / static_cast<float>(p - begin);
      if (dot(n, face_centre - centre) < 0) n = -n;
    }
    face_normal[f] = n;
  }

  std::vector<std::array<Vector3, 3>> out(count);
  if (!smoothing) {
    for (std::size_t t = 0; t < count; ++t) {
      const Vector3 n = face_normal[triangle_face[t]];
      out[t] = {n, n, n};
    }
    return out;
  }
  // Faces of each vertex: the incidences sorted by vertex.
  std::vector<std::uint32_t> vertex_start(vertex_position.size() + 1, 0);
  for (const auto& [f, v] : pairs) ++vertex_start[v + 1];
  for (std::size_t v = 0; v < vertex_position.size(); ++v) vertex_start[v + 1] += vertex_start[v];
  std::vector<std::uint32_t> vertex_faces(pairs.size());
  {
    std::vector<std::uint32_t> fill(vertex_start.begin(), vertex_start.end() - 1);
    for (const auto& [f, v] : pairs) vertex_faces[fill[v]++] = f;
  }
  const float threshold = std::cos(smooth_angle_degrees * 0.017453292f);
  for (std::size_t t = 0; t < count; ++t) {
    const std::uint32_t own = triangle_face[t];
    const Vector3 own_normal = face_normal[own];
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = corner_vertex[t][k];
      Vector3 sum{};
      for (std::uint32_t i = vertex_start[v]; i < vertex_start[v + 1]; ++i) {
        const std::uint32_t g = vertex_faces[i];
        if (dot(own_normal, face_normal[g]) >= threshold) sum += face_normal[g] * face_weight[g];
      }
      const float l2 = dot(sum, sum);
      Vector3 n = own_normal;
      if (l2 > 1e-12f) {
        const float l = std::sqrt(l2);
        n = l > kFloatEpsilon ? sum / l : Vector3{};
      }
      out[t][k] = n;
    }
  }
  return out;
}

std::vector<StudioObjectCpu> build_studio_objects(const ProjectModel& model, const RenderSettingsWire& settings,
                                                  std::span<const DrawRecord> records, std::uint32_t max_texture_size) {
  // Materials: index 0 is the default (the first material, or the fixed
  // grey), then one entry per document material.
  std::vector<MaterialValues> materials(1);
  if (!model.materials.empty()) materials[0] = values_of(model.materials.front());
  IdMap<std::uint32_t> material_index;
  for (const Material& m : model.materials) {
    if (material_index.try_emplace(m.id, static_cast<std::uint32_t>(materials.size())).second) {
      materials.push_back(values_of(m));
    }
  }
  const IdMap<RecordRun> runs = record_runs(records);
  std::vector<StudioObjectCpu> out;
  std::vector<std::array<Uuid, 3>> vertex_ids;
  for (const SceneObject& object : model.objects) {
    const auto it = runs.find(object.id);
    if (it == runs.end() || it->second.begin == it->second.end) continue;
    StudioObjectCpu geometry;
    geometry.object_id = object.id;
    geometry.materials = materials;
    const RecordRun run = it->second;
    geometry.triangles.reserve(run.end - run.begin);
    vertex_ids.clear();
    for (std::size_t i = run.begin; i < run.end; ++i) {
      const DrawRecord& record = records[i];
      StudioTriangle tri;
      tri.positions = record.positions;
      tri.uvs = record.uvs;
      tri.face_id = record.face_id;
      if (record.material_id) {
        const auto m = material_index.find(*record.material_id);
        if (m != material_index.end()) tri.material = m->second;
      }
      geometry.triangles.push_back(tri);
      vertex_ids.push_back(record.vertex_ids);
    }
    // The paint atlas, padded to width x height with unpainted texels when
    // its list is short; one beyond the texture limit shows unpainted.
    const std::optional<MaterialAtlas>& atlas = object.uv_workspace.material_atlas;
    const bool fits = atlas && atlas->width >= 1 && atlas->height >= 1 && atlas->width <= max_texture_size &&
                      atlas->height <= max_texture_size;
    if (settings.are_textures_enabled && fits) {
      geometry.overlay = true;
      geometry.atlas_width = atlas->width;
      geometry.atlas_height = atlas->height;
      const std::size_t texels = static_cast<std::size_t>(atlas->width) * atlas->height;
      geometry.atlas_indices.assign(texels, 65535u);
      for (std::size_t i = 0; i < std::min(texels, atlas->texels.size()); ++i) {
        geometry.atlas_indices[i] = atlas->texels[i];
      }
      for (const Uuid& id : atlas->material_ids) {
        const auto m = material_index.find(id);
        geometry.palette.push_back(m == material_index.end() ? PaletteMaterial{} : palette_of(materials[m->second]));
      }
      if (geometry.palette.empty()) geometry.palette.push_back(PaletteMaterial{});
    } else {
      geometry.palette.push_back(palette_of(materials[0]));
    }
    const std::uint64_t vertices = static_cast<std::uint64_t>(geometry.triangles.size()) * 3
                                   << (geometry.overlay ? 1 : 0);
    geometry.vertex_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(vertices, 0xFFFFFFFFu));
    const bool smoothing =
        !settings.is_studio_renderer_enabled || settings.uses_smooth_normals || object.subdivision_level != 0;
    geometry.corner_normals =
        compute_corner_normals(geometry.triangles, vertex_ids, smoothing, settings.smooth_normal_angle_degrees);
    out.push_back(std::move(geometry));
  }
  return out;
}

}  // namespace rulka::render
