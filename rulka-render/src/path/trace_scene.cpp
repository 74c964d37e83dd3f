/*
 * Turns a document and its draw list into the flat data the path tracer reads. The position maps
 * come first, then build_paint_tables, then collect_trace_triangles, which asks
 * paint_lookup_for_triangle for the paint of each triangle it keeps. Paint cells name materials by
 * their place in the document counted from 1, with 0 for none. Paint is found by run number, so
 * tables and triangles must come from the same draw list. The remaining functions pack render
 * settings into groups of four floats, replacing values out of range.
 */
#include "rulka/render/path/trace_scene.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/render/studio/studio_records.hpp"

namespace rulka::render {
namespace {

// Clamps that send NaN to the lower bound: no NaN may reach a GPU buffer,
// where min, max and clamp on NaN are undefined.
float clamp_finite(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// The colour's alpha is dropped and its slot carries the emission strength; fmax turns a NaN or
// negative strength into 0.
TraceMaterial trace_material_of(const Material& m) {
  TraceMaterial out;
  out.color = {srgb_to_linear(m.color.r), srgb_to_linear(m.color.g), srgb_to_linear(m.color.b),
               std::fmax(m.emission_strength, 0.0f)};
  // The order is a contract with collect_trace_triangles, which spreads these four over the spare
  // slots of a, b, c and uv_c.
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
  // Testing cells alone first keeps the sum after it from wrapping. The unusable mark is never
  // cleared here, and the caller gets an empty entry.
  if (columns == 0 || rows == 0 || cells > kMaxPaintIndices || tables.indices.size() + cells > kMaxPaintIndices) {
    tables.unusable = true;
    return {};
  }
  // Made before anything is appended, so that it records where the run starts.
  PaintEntry entry{static_cast<std::uint32_t>(tables.indices.size()), static_cast<std::uint32_t>(columns),
                   static_cast<std::uint32_t>(rows), flip};
  // Stored data may not match the stated size: a 4 x 3 grid with 10 values gets two zeros, and one
  // with 15 has only its first 12 read.
  const std::size_t known = std::min<std::size_t>(given, cells);
  for (std::size_t i = 0; i < known; ++i) tables.indices.push_back(value_at(i));
  tables.indices.resize(tables.indices.size() + (cells - known), 0);
  return entry;
}

}  // namespace

// Positions count from 1, leaving 0 free for "not found". A repeated id keeps its first position:
// A, B, A gives A = 1 and B = 2.
IdMap<std::uint32_t> index_object_positions(std::span<const SceneObject> objects) {
  IdMap<std::uint32_t> out;
  out.reserve(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) out.try_emplace(objects[i].id, static_cast<std::uint32_t>(i + 1));
  return out;
}

// Same numbering as for objects, so position p is materials[p - 1], in the document and in the
// paint tables alike.
IdMap<std::uint32_t> index_material_positions(std::span<const Material> materials) {
  IdMap<std::uint32_t> out;
  out.reserve(materials.size());
  for (std::size_t i = 0; i < materials.size(); ++i) {
    out.try_emplace(materials[i].id, static_cast<std::uint32_t>(i + 1));
  }
  return out;
}

namespace {

// The object-space corners of each drawn face of a run, in face order:
// visit(stored face, corners), the corners those of its corners that name a
// vertex (at the position of the last vertex of their id).
template <class Visit>
void for_each_drawn_face(const DrawnMesh& mesh, Visit&& visit) {
  // Consecutive triangles with the same flat face form one face. This relies on each face owning
  // one block of positions, in drawn order, whose first vertex is also the first index of its
  // first triangle. A quad followed by a triangle starts at 0 and 4, so the quad's corners are
  // positions 0 to 3.
  const FlatMesh& flat = *mesh.placed->flat;
  const std::size_t count = mesh.triangle_count();
  std::size_t k = 0;
  while (k < count) {
    const std::uint32_t t = mesh.flat_triangle(k);
    std::size_t end = k + 1;
    while (end < count && flat.triangle_faces[mesh.flat_triangle(end)] == flat.triangle_faces[t]) ++end;
    const std::uint32_t first = flat.indices[3 * t];
    const std::size_t last = end < count ? flat.indices[3 * mesh.flat_triangle(end)] : flat.positions.size();
    visit(flat.triangle_source_faces[t], std::span<const Vector3>(flat.positions).subspan(first, last - first));
    k = end;
  }
}

}  // namespace

// When painting is off the tables stay empty, and every lookup then falls through to the plain
// material.
PaintTables build_paint_tables(const ProjectModel& model, const DrawList& records, bool enabled) {
  PaintTables tables;
  if (!enabled || !model.render_settings.are_textures_enabled) return tables;
  const IdMap<std::uint32_t> material_positions = index_material_positions(model.materials);
  // Repeated ids are appended too, since skipping one would shift the positions of all materials
  // after it.
  for (const Material& m : model.materials) tables.materials.push_back(trace_material_of(m));
  auto position_of = [&](const Uuid& id) -> std::uint32_t {
    const auto it = material_positions.find(id);
    return it == material_positions.end() ? 0 : it->second;
  };
  // The list's objects are the document's first of each id.
  const IdMap<std::uint32_t> object_positions = index_object_positions(model.objects);
  // One list per run, kept even for skipped runs, because lookups use the run number as index; an
  // empty list means no face paint.
  tables.run_faces.resize(records.meshes.size());
  for (std::size_t run = 0; run < records.meshes.size(); ++run) {
    const DrawnMesh& mesh = records.meshes[run];
    const auto found = object_positions.find(mesh.object_id);
    if (found == object_positions.end() || mesh.triangle_count() == 0) continue;
    const SceneObject& object = model.objects[found->second - 1];
    if (const auto& atlas = object.uv_workspace.material_atlas) {
      // Several runs can draw one object; its atlas is stored once and found by object id. An
      // object with an atlas never uses its face grids.
      if (tables.atlases.contains(object.id)) continue;
      tables.atlases[object.id] =
          append_run(tables, atlas->width, atlas->height, 1, atlas->texels.size(), [&](std::size_t i) {
            const std::uint16_t texel = atlas->texels[i];
            // A texel is an index into the atlas's own material list, which is then translated to
            // a document position. The empty marker, an index past the list and an unknown id all
            // give 0.
            if (texel == kNoAtlasMaterial || texel >= atlas->material_ids.size()) return std::uint32_t{0};
            return position_of(atlas->material_ids[texel]);
          });
      continue;
    }
    // A subdivided preview carries no paint grids; without subdivision the
    // drawn faces are the stored ones less the hidden ones.
    if (!mesh.stored_faces) continue;
    const bool painted = std::any_of(object.mesh.faces.begin(), object.mesh.faces.end(),
                                     [](const Face& f) { return f.paint_grid.has_value(); });
    if (!painted) continue;
    std::vector<std::uint32_t>& faces = tables.run_faces[run];
    faces.assign(object.mesh.faces.size(), kNoFacePaint);
    for_each_drawn_face(mesh, [&](std::uint32_t stored, std::span<const Vector3> corners) {
      if (stored >= object.mesh.faces.size()) return;
      const Face& face = object.mesh.faces[stored];
      // A corner that names no vertex is missing from the span, and a frame fitted to the
      // remaining ones could misplace the paint.
      if (!face.paint_grid || corners.size() != face.vertex_ids.size()) return;
      const std::optional<PolygonFrame> frame = compute_polygon_frame(corners);
      if (!frame) return;
      const StoredGrid& grid = *face.paint_grid;
      const PaintEntry entry = append_run(tables, grid.columns, grid.rows, 2, grid.cells.size(), [&](std::size_t i) {
        const std::optional<Uuid>& cell = grid.cells[i];
        return cell ? position_of(*cell) : std::uint32_t{0};
      });
      // Taken before the push, so it is the index the new entry is about to get.
      faces[stored] = static_cast<std::uint32_t>(tables.faces.size());
      tables.faces.push_back({entry, *frame});
    });
  }
  return tables;
}

// The atlas wins and keeps the triangle's own uvs; a painted face replaces them with coordinates
// in its frame; otherwise the paint stays at its default.
PaintLookup paint_lookup_for_triangle(const PaintTables& tables, std::size_t run, const DrawnMesh& mesh,
                                      const DrawTriangle& triangle) {
  PaintLookup out;
  out.uvs = triangle.uvs;
  if (const auto it = tables.atlases.find(mesh.object_id); it != tables.atlases.end()) {
    const PaintEntry& e = it->second;
    out.paint = {e.first, e.columns, e.rows, e.flip};
    return out;
  }
  if (run >= tables.run_faces.size() || tables.run_faces[run].empty()) return out;
  const std::vector<std::uint32_t>& faces = tables.run_faces[run];
  if (triangle.source_face >= faces.size() || faces[triangle.source_face] == kNoFacePaint) return out;
  const FacePaint& face = tables.faces[faces[triangle.source_face]];
  out.paint = {face.entry.first, face.entry.columns, face.entry.rows, face.entry.flip};
  for (std::size_t k = 0; k < 3; ++k) {
    // Object-space positions are needed here because the frame was fitted to object-space corners.
    const Vector3 p = triangle.local_positions[k];
    // The frame's origin is measured along its axes: a dot product of 3 with origin 1 and extent 4
    // gives (3 - 1) / 4 = 0.5.
    out.uvs[k] = {(dot(p, face.frame.u_axis) - face.frame.origin.x) / face.frame.extent.x,
                  (dot(p, face.frame.v_axis) - face.frame.origin.y) / face.frame.extent.y};
  }
  return out;
}

// Keeps the draw list's order but drops unusable triangles, so an output index is not a draw
// index.
std::vector<TraceTriangle> collect_trace_triangles(const DrawList& records, const ProjectModel& model,
                                                   const PaintTables& tables,
                                                   const IdMap<std::uint32_t>& object_positions) {
  IdMap<const Material*> materials;
  // The first material of a repeated id wins, as in index_material_positions. The pointers borrow
  // from the model.
  for (const Material& m : model.materials) materials.try_emplace(m.id, &m);
  Material fallback;
  fallback.color = {0.78f, 0.82f, 0.88f, 1.0f};
  fallback.roughness = 0.55f;
  // Stands in for ranges without a material or with an unknown one; the built-in grey serves only
  // a document with no materials.
  const Material& first = model.materials.empty() ? fallback : model.materials.front();

  // The studio's normals of each drawn run, so that the tracer shades the
  // surfaces as smoothly as the viewport does.
  const std::vector<StudioObjectCpu> shaded =
      build_studio_objects(model, sanitize_render_settings(model.render_settings), records, 0);
  // Borrows from shaded, which must stay unchanged while triangles are collected. first_vertex is
  // where the run begins in its object's normals.
  struct RunNormals {
    const std::vector<Vector3>* normals = nullptr;
    std::uint32_t first_vertex = 0;
  };
  std::unordered_map<const PlacedMesh*, RunNormals> run_normals;
  for (const StudioObjectCpu& object : shaded) {
    for (const StudioRun& run : object.runs)
      run_normals.try_emplace(run.placed.get(), &object.normals, run.first_vertex);
  }

  std::vector<TraceTriangle> out;
  out.reserve(records.triangle_count());
  std::vector<TraceMaterial> range_surfaces;
  for (std::size_t run = 0; run < records.meshes.size(); ++run) {
    const DrawnMesh& mesh = records.meshes[run];
    if (mesh.triangle_count() == 0) continue;
    const auto found_normals = run_normals.find(mesh.placed.get());
    const RunNormals normals = found_normals == run_normals.end() ? RunNormals{} : found_normals->second;
    const FlatMesh& flat = *mesh.placed->flat;
    // Each material range's surface once.
    range_surfaces.clear();
    for (const FlatMaterialRange& range : mesh.placed->flat->material_ranges) {
      const Material* m = &first;
      if (range.material_id) {
        if (const auto it = materials.find(*range.material_id); it != materials.end()) m = it->second;
      }
      // Each range adds exactly one entry, even when it falls back, because r.range indexes this
      // list.
      range_surfaces.push_back(trace_material_of(*m));
    }
    const auto position = object_positions.find(mesh.object_id);
    // Runs of one object share this number, so prepare_trace_volumes judges them together when it
    // tests whether a surface is closed. Objects not found share 0.
    const std::uint32_t volume = position == object_positions.end() ? 0 : position->second;
    for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
      const DrawTriangle r = draw_triangle(mesh, k);
      const Vector3 a = r.positions[0], b = r.positions[1], c = r.positions[2];
      bool finite = true;
      for (const Vector3& p : r.positions)
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
      // An infinite corner would stretch the volume's extent and the tree's boxes to infinity.
      if (!finite) continue;
      const Vector3 n = cross(b - a, c - a);
      // The cross product's length is twice the area, so triangles of about 5e-9 square units or
      // less are dropped. The negated test also drops a NaN.
      if (!(dot(n, n) > 1e-16f)) continue;

      const TraceMaterial& surface = range_surfaces[r.range];
      const PaintLookup paint = paint_lookup_for_triangle(tables, run, mesh, r);

      TraceTriangle t;
      t.a = {a.x, a.y, a.z, surface.properties[0]};
      t.b = {b.x, b.y, b.z, surface.properties[1]};
      t.c = {c.x, c.y, c.z, surface.properties[2]};
      t.color = surface.color;
      t.uv_ab = {paint.uvs[0].x, paint.uvs[0].y, paint.uvs[1].x, paint.uvs[1].y};
      t.uv_c = {paint.uvs[2].x, paint.uvs[2].y, surface.properties[3], 0.0f};
      t.paint = paint.paint;
      if (normals.normals != nullptr) {
        const std::uint32_t flat_triangle = mesh.flat_triangle(k);
        bool usable = true;
        for (std::size_t i = 0; i < 3; ++i) {
          // Flat indices count within the run: index 7 in a run starting at 100 reads normal 107.
          const std::size_t at = normals.first_vertex + std::size_t{flat.indices[3 * flat_triangle + i]};
          const Vector3 corner = at < normals.normals->size() ? (*normals.normals)[at] : Vector3{};
          t.normals[i] = pack_trace_normal({corner.x, corner.y, corner.z});
          usable = usable && dot(corner, corner) > 0.25f;  // unit (+z packs to 0)
        }
        // A packed 0 can mean +z or no normal, so usability needs a word of its own. One missing
        // or short corner normal, of length 0.5 or less, disables all three.
        t.normals[3] = usable ? 1 : 0;
      }
      set_trace_volume_id(t, volume);
      out.push_back(t);
    }
  }
  return out;
}

// Gives an even count from 2 to 1024: 0 becomes 2, 7 becomes 8 and 1023 becomes 1024.
std::uint32_t path_trace_sample_cap(std::uint32_t samples) {
  if (samples < 3) return 2;
  if (samples > 1024) return 1024;
  return samples + (samples & 1u);
}

// A NaN exposure becomes 0.1, the lower bound. The tone mapper travels as its enumerator's number,
// so renumbering the enum changes what the tracer receives.
TraceVec4 path_presentation_lane(const RenderSettingsWire& settings) {
  return {clamp_finite(settings.exposure, 0.1f, 4.0f), static_cast<float>(static_cast<int>(settings.tone_mapper)),
          static_cast<float>(path_trace_sample_cap(settings.path_trace_samples)), 0.0f};
}

// Degrees become radians, 90 giving about 1.5708, and a rotation that is not finite becomes 0.
TraceVec4 path_environment_lane(const RenderSettingsWire& settings) {
  const bool on = settings.is_environment_enabled;
  const float rotation = std::isfinite(settings.environment_rotation_degrees)
                             ? settings.environment_rotation_degrees * 0.0174532924f
                             : 0.0f;
  // The on flag is separate from the intensity, so an enabled environment of zero strength still
  // differs from a disabled one.
  return {on ? std::fmax(settings.environment_intensity, 0.0f) : 0.0f, rotation, on ? 1.0f : 0.0f, 0.0f};
}

}  // namespace rulka::render
