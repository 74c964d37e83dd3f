#include "rulka/render/path/trace_scene.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/document/selection.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"

namespace rulka::render {
namespace {

// Clamps that send NaN to the lower bound: no NaN may reach a GPU buffer,
// where min, max and clamp on NaN are undefined.
float clamp_finite(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

TraceMaterial trace_material_of(const Material& m) {
  TraceMaterial out;
  out.color = {srgb_to_linear(m.color.r), srgb_to_linear(m.color.g), srgb_to_linear(m.color.b),
               std::fmax(m.emission_strength, 0.0f)};
  out.properties = {clamp_finite(m.roughness, 0.045f, 1.0f), clamp_finite(m.metallic, 0.0f, 1.0f),
                    clamp_finite(m.transmission, 0.0f, 1.0f), clamp_finite(m.subsurface, 0.0f, 1.0f)};
  return out;
}

// Appends `cells` indices from `value_at` (0 beyond what it gives), or marks
// the tables unusable; returns the run.
template <class ValueAt>
PaintEntry append_run(PaintTables& tables, std::uint64_t columns, std::uint64_t rows, std::uint32_t flip,
                      std::size_t given, ValueAt value_at) {
  const std::uint64_t cells = columns * rows;
  if (columns == 0 || rows == 0 || cells > kMaxPaintIndices || tables.indices.size() + cells > kMaxPaintIndices) {
    tables.unusable = true;
    return {};
  }
  PaintEntry entry{static_cast<std::uint32_t>(tables.indices.size()), static_cast<std::uint32_t>(columns),
                   static_cast<std::uint32_t>(rows), flip};
  const std::size_t known = std::min<std::size_t>(given, cells);
  for (std::size_t i = 0; i < known; ++i) tables.indices.push_back(value_at(i));
  tables.indices.resize(tables.indices.size() + (cells - known), 0);
  return entry;
}

}  // namespace

std::size_t ObjectFaceHash::operator()(const ObjectFaceKey& key) const noexcept {
  const std::size_t a = IdHash{}(key.object_id);
  const std::size_t b = IdHash{}(key.face_id);
  return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

IdMap<std::uint32_t> index_object_positions(std::span<const SceneObject> objects) {
  IdMap<std::uint32_t> out;
  out.reserve(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) out.try_emplace(objects[i].id, static_cast<std::uint32_t>(i + 1));
  return out;
}

IdMap<std::uint32_t> index_material_positions(std::span<const Material> materials) {
  IdMap<std::uint32_t> out;
  out.reserve(materials.size());
  for (std::size_t i = 0; i < materials.size(); ++i) {
    out.try_emplace(materials[i].id, static_cast<std::uint32_t>(i + 1));
  }
  return out;
}

PaintTables build_paint_tables(const ProjectModel& model, bool enabled) {
  PaintTables tables;
  if (!enabled || !model.render_settings.are_textures_enabled) return tables;
  const IdMap<std::uint32_t> material_positions = index_material_positions(model.materials);
  for (const Material& m : model.materials) tables.materials.push_back(trace_material_of(m));
  auto position_of = [&](const Uuid& id) -> std::uint32_t {
    const auto it = material_positions.find(id);
    return it == material_positions.end() ? 0 : it->second;
  };

  const std::vector<std::uint8_t> visible = visible_objects(model.objects);
  for (std::size_t position = 0; position < model.objects.size(); ++position) {
    const SceneObject& object = model.objects[position];
    if (visible[position] == 0) continue;
    if (const auto& atlas = object.uv_workspace.material_atlas) {
      tables.atlases[object.id] =
          append_run(tables, atlas->width, atlas->height, 1, atlas->texels.size(), [&](std::size_t i) {
            const std::uint16_t texel = atlas->texels[i];
            if (texel == kNoAtlasMaterial || texel >= atlas->material_ids.size()) return std::uint32_t{0};
            return position_of(atlas->material_ids[texel]);
          });
      continue;
    }
    const bool painted = std::any_of(object.mesh.faces.begin(), object.mesh.faces.end(),
                                     [](const Face& f) { return f.paint_grid.has_value(); });
    // A subdivided preview carries no paint grids; without subdivision the
    // evaluated mesh is the stored one less its hidden faces, so those are
    // read in place.
    if (!painted || preview_subdivision_level(object) > 0) continue;
    IdMap<Vector3> positions;
    positions.reserve(object.mesh.vertices.size());
    for (const Vertex& v : object.mesh.vertices) positions.try_emplace(v.id, v.position);
    std::vector<Vector3> corners;
    const bool hides = !object.hidden_face_ids.empty();
    for (const Face& face : object.mesh.faces) {
      if (!face.paint_grid || (hides && object.hidden_face_ids.contains(face.id))) continue;
      corners.clear();
      bool known = true;
      for (const Uuid& id : face.vertex_ids) {
        const auto it = positions.find(id);
        if (it == positions.end()) {
          known = false;
          break;
        }
        corners.push_back(it->second);
      }
      if (!known) continue;
      const std::optional<PolygonFrame> frame = compute_polygon_frame(corners);
      if (!frame) continue;
      const StoredGrid& grid = *face.paint_grid;
      const PaintEntry entry = append_run(tables, grid.columns, grid.rows, 2, grid.cells.size(), [&](std::size_t i) {
        const std::optional<Uuid>& cell = grid.cells[i];
        return cell ? position_of(*cell) : std::uint32_t{0};
      });
      tables.faces[{object.id, face.id}] = {entry, *frame};
    }
  }
  return tables;
}

PaintLookup paint_lookup_for_triangle(const PaintTables& tables, const Uuid& object_id,
                                      const std::optional<Uuid>& face_id, const std::array<Vector2, 3>& uvs,
                                      const std::array<Vector3, 3>& local_positions) {
  PaintLookup out;
  out.uvs = uvs;
  if (const auto it = tables.atlases.find(object_id); it != tables.atlases.end()) {
    const PaintEntry& e = it->second;
    out.paint = {e.first, e.columns, e.rows, e.flip};
    return out;
  }
  if (!face_id || tables.faces.empty()) return out;
  if (const auto it = tables.faces.find({object_id, *face_id}); it != tables.faces.end()) {
    const FacePaint& face = it->second;
    out.paint = {face.entry.first, face.entry.columns, face.entry.rows, face.entry.flip};
    for (std::size_t k = 0; k < 3; ++k) {
      const Vector3 p = local_positions[k];
      out.uvs[k] = {(dot(p, face.frame.u_axis) - face.frame.origin.x) / face.frame.extent.x,
                    (dot(p, face.frame.v_axis) - face.frame.origin.y) / face.frame.extent.y};
    }
  }
  return out;
}

std::vector<TraceTriangle> collect_trace_triangles(const DrawList& records, const ProjectModel& model,
                                                   const PaintTables& tables,
                                                   const IdMap<std::uint32_t>& object_positions) {
  IdMap<const Material*> materials;
  for (const Material& m : model.materials) materials.try_emplace(m.id, &m);
  Material fallback;
  fallback.color = {0.78f, 0.82f, 0.88f, 1.0f};
  fallback.roughness = 0.55f;
  const Material& first = model.materials.empty() ? fallback : model.materials.front();

  std::vector<TraceTriangle> out;
  out.reserve(records.triangle_count());
  std::vector<TraceMaterial> range_surfaces;
  for (const DrawnMesh& mesh : records.meshes) {
    if (mesh.triangle_count() == 0) continue;
    // Each material range's surface once.
    range_surfaces.clear();
    for (const FlatMaterialRange& range : mesh.placed->flat->material_ranges) {
      const Material* m = &first;
      if (range.material_id) {
        if (const auto it = materials.find(*range.material_id); it != materials.end()) m = it->second;
      }
      range_surfaces.push_back(trace_material_of(*m));
    }
    const auto position = object_positions.find(mesh.object_id);
    const std::uint32_t volume = position == object_positions.end() ? 0 : position->second;
    for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
      const DrawTriangle r = draw_triangle(mesh, k);
      const Vector3 a = r.positions[0], b = r.positions[1], c = r.positions[2];
      bool finite = true;
      for (const Vector3& p : r.positions)
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
      if (!finite) continue;
      const Vector3 n = cross(b - a, c - a);
      if (!(dot(n, n) > 1e-16f)) continue;

      const TraceMaterial& surface = range_surfaces[r.range];
      const PaintLookup paint =
          paint_lookup_for_triangle(tables, mesh.object_id, triangle_face_id(mesh, r), r.uvs, r.local_positions);

      TraceTriangle t;
      t.a = {a.x, a.y, a.z, surface.properties[0]};
      t.b = {b.x, b.y, b.z, surface.properties[1]};
      t.c = {c.x, c.y, c.z, surface.properties[2]};
      t.color = surface.color;
      t.uv_ab = {paint.uvs[0].x, paint.uvs[0].y, paint.uvs[1].x, paint.uvs[1].y};
      t.uv_c = {paint.uvs[2].x, paint.uvs[2].y, surface.properties[3], 0.0f};
      t.paint = paint.paint;
      set_trace_volume_id(t, volume);
      out.push_back(t);
    }
  }
  return out;
}

std::uint32_t path_trace_sample_cap(std::uint32_t samples) {
  if (samples < 3) return 2;
  if (samples > 1024) return 1024;
  return samples + (samples & 1u);
}

TraceVec4 path_presentation_lane(const RenderSettingsWire& settings) {
  return {clamp_finite(settings.exposure, 0.1f, 4.0f), static_cast<float>(static_cast<int>(settings.tone_mapper)),
          static_cast<float>(path_trace_sample_cap(settings.path_trace_samples)), 0.0f};
}

TraceVec4 path_environment_lane(const RenderSettingsWire& settings) {
  const bool on = settings.is_environment_enabled;
  const float rotation = std::isfinite(settings.environment_rotation_degrees)
                             ? settings.environment_rotation_degrees * 0.0174532924f
                             : 0.0f;
  return {on ? std::fmax(settings.environment_intensity, 0.0f) : 0.0f, rotation, on ? 1.0f : 0.0f, 0.0f};
}

}  // namespace rulka::render
