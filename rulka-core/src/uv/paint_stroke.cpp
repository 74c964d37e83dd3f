#include "rulka/core/uv/paint_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <tuple>
#include <utility>

#include "mesh/id_index.hpp"
#include "rulka/core/geometry/newell_normal.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/core/uv/paint_stroke_state.hpp"

namespace rulka {

namespace {

std::optional<Vector2> face_uv_at_positions(std::span<const Vector3> positions, std::span<const Vector2> uvs,
                                            Vector3 point) {
  if (positions.size() < 3 || uvs.size() != positions.size()) return std::nullopt;
  const auto normal = compute_newell_normal(positions);
  if (!normal) return std::nullopt;
  const Vector3 p0 = positions[0];
  if (!(std::fabs(dot(*normal, point - p0)) <= 0.01f)) return std::nullopt;
  const Vector3 q = point - p0;
  for (std::size_t k = 1; k + 1 < positions.size(); ++k) {
    const Vector3 e1 = positions[k] - p0;
    const Vector3 e2 = positions[k + 1] - p0;
    const float d11 = dot(e1, e1);
    const float d12 = dot(e1, e2);
    const float d22 = dot(e2, e2);
    const float q1 = dot(q, e1);
    const float q2 = dot(q, e2);
    const float den = d11 * d22 - d12 * d12;
    if (!(std::fabs(den) >= 1e-12f)) continue;
    const float wk = (d22 * q1 - d12 * q2) / den;
    const float wk1 = (d11 * q2 - d12 * q1) / den;
    const float w0 = 1.0f - wk - wk1;
    if (wk >= -0.001f && wk1 >= -0.001f && w0 >= -0.001f) {
      return Vector2{w0 * uvs[0].x + wk * uvs[k].x + wk1 * uvs[k + 1].x,
                     w0 * uvs[0].y + wk * uvs[k].y + wk1 * uvs[k + 1].y};
    }
  }
  return std::nullopt;
}

}  // namespace

namespace {

using VertexIndex = edit_detail::FirstIndexById<Vertex>;

std::vector<Vector3> known_corner_positions(const Face& face, const Mesh& mesh, const VertexIndex& vertices) {
  std::vector<Vector3> positions;
  positions.reserve(face.vertex_ids.size());
  for (const Uuid& id : face.vertex_ids) {
    if (const auto at = vertices.find(id)) positions.push_back(mesh.vertices[*at].position);
  }
  return positions;
}

std::vector<Vector2> own_or_default_uvs(const Face& face) {
  return face.uvs.size() == face.vertex_ids.size() ? face.uvs : map_default_uv_layout(face.vertex_ids.size());
}

std::optional<Vector2> uv_on_face(const Mesh& mesh, const Face& face, const VertexIndex& vertices, Vector3 point) {
  const std::vector<Vector3> positions = known_corner_positions(face, mesh, vertices);
  if (face.uvs.size() == face.vertex_ids.size()) return face_uv_at_positions(positions, face.uvs, point);
  return face_uv_at_positions(positions, map_default_uv_layout(face.vertex_ids.size()), point);
}

std::optional<std::size_t> face_index_of(const Mesh& mesh, const Uuid& face_id) {
  for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
    if (mesh.faces[i].id == face_id) return i;
  }
  return std::nullopt;
}

std::int32_t saturating_i32(float value) {
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

struct BrushSample {
  std::size_t face_index = 0;
  Vector3 point{};
  std::uint8_t mask = 0;
};

bool mask_enabled(std::uint8_t mask, const SymmetryAxisSet& axes) {
  if ((mask & 1) && !axes.contains(SymmetryAxis::x)) return false;
  if ((mask & 2) && !axes.contains(SymmetryAxis::y)) return false;
  if ((mask & 4) && !axes.contains(SymmetryAxis::z)) return false;
  return true;
}

Vector3 mirrored(Vector3 point, std::uint8_t mask) {
  if (mask & 1) point.x = -point.x;
  if (mask & 2) point.y = -point.y;
  if (mask & 4) point.z = -point.z;
  return point;
}

// The first visible face, in mesh order, that takes the point.
std::optional<std::size_t> find_face_taking_point(const Mesh& mesh, const VertexIndex& vertices, const IdSet& hidden,
                                                  Vector3 point) {
  std::vector<Vector3> positions;
  for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
    const Face& face = mesh.faces[i];
    positions.clear();
    for (const Uuid& id : face.vertex_ids) {
      if (const auto at = vertices.find(id)) positions.push_back(mesh.vertices[*at].position);
    }
    // The brush mirrors the faces' uvs from the active map first, so they are
    // complete here; the default layout covers faces that still lack them.
    const bool own = face.uvs.size() == face.vertex_ids.size();
    const auto uv = own ? face_uv_at_positions(positions, face.uvs, point)
                        : face_uv_at_positions(positions, map_default_uv_layout(face.vertex_ids.size()), point);
    if (!uv) continue;
    if (!hidden.empty() && hidden.contains(face.id)) continue;
    return i;
  }
  return std::nullopt;
}

// A grid resampled to columns x rows: each new cell takes the old cell under
// its centre.
std::vector<std::optional<Uuid>> resampled_cells(const std::optional<StoredGrid>& old, std::uint64_t columns,
                                                 std::uint64_t rows) {
  std::vector<std::optional<Uuid>> cells(static_cast<std::size_t>(columns * rows));
  if (!old || old->rows == 0 || old->columns == 0) return cells;
  const auto old_line = [](std::uint64_t old_count, std::uint64_t i, std::uint64_t count) {
    const float f = std::min(0.9999f, (static_cast<float>(i) + 0.5f) / static_cast<float>(count));
    return std::min(static_cast<std::uint64_t>(static_cast<float>(old_count) * f), old_count - 1);
  };
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::uint64_t old_row = old_line(old->rows, i, rows);
    for (std::uint64_t j = 0; j < columns; ++j) {
      const std::uint64_t old_column = old_line(old->columns, j, columns);
      if (old_row > (std::numeric_limits<std::uint64_t>::max() - old_column) / old->columns) continue;
      const std::uint64_t index = old_row * old->columns + old_column;
      if (index >= old->cells.size()) continue;
      cells[static_cast<std::size_t>(i * columns + j)] = old->cells[static_cast<std::size_t>(index)];
    }
  }
  return cells;
}

std::uint64_t grid_count(float extent, float largest) {
  const float count = std::round(static_cast<float>(kBrushGridSubdivisions) * extent / largest);
  return count >= 1.0f ? static_cast<std::uint64_t>(count) : 1;
}

// Paints the face's grid cell under the point; false when the face has no
// frame. `changed` is raised when the cell took a new material. The grid the
// face had is handed to `replaced` first.
template <class Replaced>
void paint_grid_cell(Face& face, const Mesh& mesh, const VertexIndex& vertices, Vector3 point, const Uuid& material_id,
                     bool& changed, Replaced&& replaced) {
  const std::vector<Vector3> positions = known_corner_positions(face, mesh, vertices);
  const auto frame = compute_polygon_frame(positions);
  if (!frame) return;
  const float largest = std::max(frame->extent.x, frame->extent.y);
  const std::uint64_t columns = grid_count(frame->extent.x, largest);
  const std::uint64_t rows = grid_count(frame->extent.y, largest);
  std::vector<std::optional<Uuid>> cells = resampled_cells(face.paint_grid, columns, rows);
  const float s = fused_dot(point, frame->u_axis);
  const float t = fused_dot(point, frame->v_axis);
  const float x = std::clamp((s - frame->origin.x) / frame->extent.x, 0.0f, 0.999999f);
  const float y = std::clamp((t - frame->origin.y) / frame->extent.y, 0.0f, 0.999999f);
  const auto column = std::min(static_cast<std::uint64_t>(x * static_cast<float>(columns)), columns - 1);
  const auto row = std::min(static_cast<std::uint64_t>(y * static_cast<float>(rows)), rows - 1);
  std::optional<Uuid>& cell = cells[static_cast<std::size_t>(row * columns + column)];
  if (cell != material_id) changed = true;
  cell = material_id;
  replaced(std::move(face.paint_grid));
  face.paint_grid = StoredGrid{kBrushGridSubdivisions, columns, rows, std::move(cells)};
}

// Where a stroke from `from` on face `a` to `to` on face `b` passes from one
// to the other: on the side they share, the point the shortest path over the
// two faces takes (the faces unfolded into one plane about that side), else
// their shared corner; none when they do not touch.
std::optional<Vector3> crossing_point(const Mesh& mesh, const VertexIndex& vertices, const Face& a, const Face& b,
                                      Vector3 from, Vector3 to) {
  const auto in_b = [&](const Uuid& id) {
    return std::find(b.vertex_ids.begin(), b.vertex_ids.end(), id) != b.vertex_ids.end();
  };
  const auto position = [&](const Uuid& id) -> std::optional<Vector3> {
    const auto at = vertices.find(id);
    if (!at) return std::nullopt;
    return mesh.vertices[*at].position;
  };
  const std::size_t n = a.vertex_ids.size();
  std::optional<Vector3> corner;
  for (std::size_t i = 0; i < n; ++i) {
    const Uuid& first = a.vertex_ids[i];
    if (!in_b(first)) continue;
    const Uuid& second = a.vertex_ids[(i + 1) % n];
    const auto p0 = position(first);
    if (!p0) continue;
    if (!corner) corner = *p0;
    const auto p1 = in_b(second) ? position(second) : std::nullopt;
    if (!p1) continue;
    const Vector3 side = *p1 - *p0;
    const float length = std::sqrt(dot(side, side));
    if (!(length > 1e-12f)) return *p0;
    const Vector3 along = side * (1.0f / length);
    const auto place = [&](Vector3 p) {
      const float t = dot(p - *p0, along);
      const Vector3 off = p - *p0 - along * t;
      return std::pair{t, std::sqrt(dot(off, off))};
    };
    const auto [t_from, h_from] = place(from);
    const auto [t_to, h_to] = place(to);
    const float h = h_from + h_to;
    const float t = h > 1e-12f ? t_from + (t_to - t_from) * (h_from / h) : 0.5f * (t_from + t_to);
    return *p0 + along * std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, length);
  }
  return corner;
}

// What a sample loop changed in place, so that a step that changes nothing
// can be put back exactly.
struct InPlaceLog {
  std::size_t material_count = 0;
  std::vector<std::pair<std::size_t, std::optional<StoredGrid>>> grids;  // in replacement order
};

struct StepOutcome {
  bool changed = false;
  std::map<PaintStrokeKey, Vector3> last_points;
};

// The previous sample of this stroke and mirror on another face that shares
// a side or corner with the sample's face: its segment up to where the
// stroke passes over (`from` to `to`, in the other face's coordinates), and
// that point in this face's coordinates.
struct Crossing {
  std::size_t face_index = 0;
  Vector2 from, to, here;
};

std::optional<Crossing> cross_from_neighbour(const Mesh& mesh, const VertexIndex& vertices,
                                             const std::map<PaintStrokeKey, Vector3>& previous,
                                             const PaintStrokeKey& key, const BrushSample& sample) {
  const Face& face = mesh.faces[sample.face_index];
  for (const auto& [other_key, point] : previous) {
    if (other_key.object_id != key.object_id || other_key.mirror_mask != key.mirror_mask) continue;
    const auto other_index = face_index_of(mesh, other_key.face_id);
    if (!other_index || *other_index == sample.face_index) continue;
    const Face& other = mesh.faces[*other_index];
    const auto crossing = crossing_point(mesh, vertices, other, face, point, sample.point);
    if (!crossing) return std::nullopt;
    const auto from = uv_on_face(mesh, other, vertices, point);
    const auto to = uv_on_face(mesh, other, vertices, *crossing);
    const auto here = uv_on_face(mesh, face, vertices, *crossing);
    if (!from || !to || !here) return std::nullopt;
    return Crossing{*other_index, *from, *to, *here};
  }
  return std::nullopt;
}

// Steps 10 to 13 of a brush sample on the working mesh and workspace.
StepOutcome paint_samples(Mesh& mesh, UvWorkspace& workspace, const VertexIndex& vertices,
                          std::span<const BrushSample> samples, const Uuid& object_id, const Uuid& material_id,
                          float size, const std::map<PaintStrokeKey, Vector3>& previous, InPlaceLog* log) {
  StepOutcome outcome;
  MaterialAtlas& atlas = *workspace.material_atlas;
  if (log) log->material_count = atlas.material_ids.size();
  const float r = std::clamp(size, 1.0f, 128.0f);
  const float atlas_radius =
      std::max(static_cast<float>(std::min(atlas.width, atlas.height)) * r * 0.00048828125f, 0.5f);
  std::set<std::tuple<Uuid, std::int32_t, std::int32_t>> visited;
  const UvMap* map = active_uv_map(workspace);
  for (const BrushSample& sample : samples) {
    Face& face = mesh.faces[sample.face_index];
    const auto uv = uv_on_face(mesh, face, vertices, sample.point);
    if (!uv) continue;
    const PaintStrokeKey key{object_id, face.id, sample.mask};
    outcome.last_points[key] = sample.point;
    if (!visited.emplace(face.id, saturating_i32(uv->x * 1024.0f), saturating_i32(uv->y * 1024.0f)).second) continue;
    // A face is painted inside its own island only: a disc wider than the
    // margin between islands reached the islands of faces anywhere else on
    // the mesh.
    const auto paint_on = [&](std::size_t face_index, Vector2 start, Vector2 end) {
      const Face& on = mesh.faces[face_index];
      std::optional<AtlasClip> clip = map ? own_island_clip(atlas, *map, on, kBrushAtlasMargin / 2) : std::nullopt;
      if (map && !clip) {
        clip = shared_island_clip(atlas, mesh, *map, face_index, atlas_brush_reach(atlas, start, end, atlas_radius),
                                  kBrushAtlasMargin / 2);
      }
      const AtlasClip* inside = clip ? &*clip : nullptr;
      outcome.changed |= start == end ? paint_atlas_disc(atlas, material_id, end.x, end.y, atlas_radius, inside)
                                      : paint_atlas_segment(atlas, material_id, start, end, atlas_radius, inside);
    };
    std::optional<Vector2> previous_uv;
    if (const auto before = previous.find(key); before != previous.end()) {
      previous_uv = uv_on_face(mesh, face, vertices, before->second);
    } else if (const auto crossed = cross_from_neighbour(mesh, vertices, previous, key, sample)) {
      // The stroke came over from a face beside this one: up to their shared
      // side there, and on from the same point of the side here.
      paint_on(crossed->face_index, crossed->from, crossed->to);
      previous_uv = crossed->here;
    }
    paint_on(sample.face_index, previous_uv.value_or(*uv), *uv);
    paint_grid_cell(face, mesh, vertices, sample.point, material_id, outcome.changed,
                    [&](std::optional<StoredGrid>&& old) {
                      if (log) log->grids.emplace_back(sample.face_index, std::move(old));
                    });
  }
  return outcome;
}

void undo_in_place(Mesh& mesh, UvWorkspace& workspace, InPlaceLog& log) {
  for (auto it = log.grids.rbegin(); it != log.grids.rend(); ++it)
    mesh.faces[it->first].paint_grid = std::move(it->second);
  workspace.material_atlas->material_ids.resize(log.material_count);
}

std::vector<BrushSample> collect_samples(const Mesh& mesh, const VertexIndex& vertices, const IdSet& hidden,
                                         std::size_t face_index, Vector3 point, const SymmetryAxisSet& axes) {
  std::vector<BrushSample> samples{{face_index, point, 0}};
  for (std::uint8_t mask = 1; mask <= 7; ++mask) {
    if (!mask_enabled(mask, axes)) continue;
    const Vector3 mirror = mirrored(point, mask);
    if (const auto found = find_face_taking_point(mesh, vertices, hidden, mirror)) {
      samples.push_back({*found, mirror, mask});
    }
  }
  return samples;
}

}  // namespace

std::optional<Vector2> face_uv_at_point(const Mesh& mesh, const Face& face, Vector3 point,
                                        const std::vector<Vector2>* corner_uvs) {
  const VertexIndex vertices(mesh.vertices, face.vertex_ids.size());
  const std::vector<Vector3> positions = known_corner_positions(face, mesh, vertices);
  if (corner_uvs) return face_uv_at_positions(positions, *corner_uvs, point);
  return face_uv_at_positions(positions, own_or_default_uvs(face), point);
}

PaintStrokeResult apply_paint_stroke(Document& document, const Uuid& object_id, const Uuid& face_id, Vector3 point,
                                     float size) {
  if (!document.active_material_id) return PaintStrokeApplied{false};
  const Uuid material_id = *document.active_material_id;
  auto& objects = document.model.objects;
  const auto object_at =
      std::find_if(objects.begin(), objects.end(), [&](const SceneObject& o) { return o.id == object_id; });
  if (object_at == objects.end()) return std::unexpected(EditError{object_id});
  SceneObject& object = *object_at;
  if (!std::isfinite(size)) return PaintStrokeApplied{false};
  if (object.hidden_face_ids.contains(face_id)) return PaintStrokeApplied{false};
  const auto face_index = face_index_of(object.mesh, face_id);
  if (!face_index) return PaintStrokeApplied{false};
  // Built once: the working copy below has the same vertex list, and the
  // object keeps its own until the sample is over.
  const VertexIndex vertices(object.mesh.vertices);
  {
    const Face& face = object.mesh.faces[*face_index];
    const std::vector<Vector3> positions = known_corner_positions(face, object.mesh, vertices);
    if (!face_uv_at_positions(positions, own_or_default_uvs(face), point)) return PaintStrokeApplied{false};
  }

  PendingUvStroke stroke =
      document.pending_uv_stroke ? std::move(*document.pending_uv_stroke) : new_paint_stroke_state(document.selection);
  document.pending_uv_stroke.reset();

  // While the brush's own last change is the document's latest, an object it
  // already changed in this stroke is synchronised, has an atlas and mirrors
  // its active map: it is painted in place. Otherwise the sample works on one
  // copy, which replaces the object's state when something changed (the
  // state it replaces is the stroke's record of the object when first
  // touched). Either way no sample copies the mesh more than once.
  const bool in_place = stroke.brush_revision == document.revision && stroke.before_states.contains(object_id);
  std::optional<Mesh> working_mesh;
  std::optional<UvWorkspace> working_workspace;
  bool laid_out = false;
  PaintLayout found = PaintLayout::apart;
  if (!in_place) {
    working_mesh = object.mesh;
    working_workspace = object.uv_workspace;
    laid_out =
        ensure_material_atlas(*working_workspace, *working_mesh, kBrushAtlasResolution, kBrushAtlasMargin, &found);
    apply_active_uv_map_to_faces(*working_workspace, *working_mesh);
  }
  Mesh& mesh = in_place ? object.mesh : *working_mesh;
  UvWorkspace& workspace = in_place ? object.uv_workspace : *working_workspace;

  const std::vector<BrushSample> samples =
      collect_samples(mesh, vertices, object.hidden_face_ids, *face_index, point, document.model.symmetry.axes);
  InPlaceLog log;
  StepOutcome outcome = paint_samples(mesh, workspace, vertices, samples, object_id, material_id, size,
                                      stroke.brush_state, in_place ? &log : nullptr);
  stroke.brush_state = std::move(outcome.last_points);

  if (!outcome.changed) {
    if (in_place) undo_in_place(mesh, workspace, log);
  } else {
    if (!in_place) {
      if (!stroke.before_states.contains(object_id)) {
        stroke.before_states.emplace(object_id,
                                     ObjectUvState{std::move(object.mesh), std::move(object.uv_workspace), object_id});
      }
      object.mesh = std::move(*working_mesh);
      object.uv_workspace = std::move(*working_workspace);
    }
    SelectionState& selection = document.selection;
    selection.object_ids = IdSet{object_id};
    selection.active_object_id = object_id;
    selection.face_ids.clear();
    selection.active_face_id.reset();
    ++document.revision;
    stroke.brush_revision = document.revision;
  }
  document.pending_uv_stroke = std::move(stroke);
  // A layout made for a sample that painted nothing is dropped with it.
  const bool made = outcome.changed && laid_out;
  return PaintStrokeApplied{outcome.changed, made, made && found == PaintLayout::overlapping};
}

}  // namespace rulka
