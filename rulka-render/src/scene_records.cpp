/*
 * Turns the objects of a project into flat lists of triangles, vertices, edges, component-bearing
 * nodes and pivots in world space, for drawing and picking. Each collector walks the objects in
 * model order through one ScenePlacer and skips those that are not drawn or cannot be placed.
 * Triangles come from append_face_records, which takes an object's resolved mesh, its world
 * positions, its UV lookup and a RecordStyle, and fans each face. build_scene_lists fills most of
 * the lists in a single pass and ties them together with pick links, which are plain indices, so
 * they hold only while records are appended in object and mesh order.
 */
#include "rulka/render/scene_records.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "mesh_source.hpp"
#include "rulka/base/float.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/render/scene_geometry.hpp"
#include "scene_snapshot.hpp"

namespace rulka::render {
namespace {

// The fixed light of the viewport shading: the unit vector along
// (-0.45, 0.8, 0.55).
constexpr Vector3 kLight{-0.42054239f, 0.74763095f, 0.51399630f};
// The default colour when the model has no materials at all; with materials, the first one's
// colour is the default.
constexpr Vector3 kNoMaterialColour{0.72f, 0.76f, 0.81f};
// Base colour of every face when material colours are switched off.
constexpr Vector3 kPlainColour{0.78f, 0.82f, 0.88f};

// How one list of records is coloured and what it leaves out.
struct RecordStyle {
  bool skip_hidden_faces = false;  // the cage leaves hidden faces out itself
  bool material_colours = true;
  bool paint_cells = false;  // evaluated with material colours
  // Borrowed from the caller and dereferenced without a null check for faces with a material id
  // and for painted cells, so it must be set and outlive the style's use.
  const IdMap<Vector3>* colours = nullptr;
  // Taken by faces without a material id and by faces whose id is not among the model's materials.
  Vector3 default_colour{};
};

// Face id -> the active map's complete coordinates, built once per object so
// that faces need no ordered-map lookup.
class FaceUvs {
 public:
  // Keeps pointers into the object's UV map instead of copies, so the object must stay alive and
  // its map unchanged while this is in use.
  FaceUvs(const SceneObject& object, const Mesh& mesh) : map_(active_uv_map(object.uv_workspace)) {
    if (map_ == nullptr) return;
    table_.reset(mesh.faces.size());
    entries_.reserve(std::min(map_->face_coordinates.size(), mesh.faces.size()));
    // The map may hold entries of faces the mesh no longer has: grow past.
    for (const auto& [face_id, coordinates] : map_->face_coordinates) {
      entries_.push_back(&coordinates);
      // The table stores positions in entries_, so the entry has to be pushed first; the position
      // is then size - 1.
      table_.assign_growing(face_id, static_cast<std::uint32_t>(entries_.size() - 1));
    }
  }

  // face_uv_coordinates of the active map when there is one (its complete
  // entry, else the face's complete uvs, else the map's default layout),
  // else the face's own uvs. `scratch` holds a default layout.
  const std::vector<Vector2>& of(const Face& face, std::vector<Vector2>& scratch) const {
    // Without a map the face's own uvs are returned whatever their number, so the caller has to
    // compare the count with the corners before indexing.
    if (map_ == nullptr) return face.uvs;
    const std::uint32_t entry = table_.find(face.id);
    // An entry counts only with one coordinate per corner: a quad with three stored coordinates
    // falls through to the face's own uvs, and to the default layout if those do not match either.
    if (entry != detail::kNoIndex && entries_[entry]->size() == face.vertex_ids.size()) return *entries_[entry];
    if (face.uvs.size() == face.vertex_ids.size()) return face.uvs;
    // The returned reference then points at `scratch`, which the next call may overwrite; use it
    // before asking for another face.
    scratch = map_default_uv_layout(face.vertex_ids.size());
    return scratch;
  }

 private:
  const UvMap* map_ = nullptr;
  detail::IdIndexTable table_;
  std::vector<const std::vector<Vector2>*> entries_;
};

struct WorldBox {
  Vector3 min{};
  Vector3 max{};
};

WorldBox world_box(std::span<const Vector3> world) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Starts inverted so that the first point sets both ends. No points leave it inverted, and a NaN
  // coordinate is passed over because its comparisons are false.
  WorldBox box{{inf, inf, inf}, {-inf, -inf, -inf}};
  for (const Vector3& p : world) {
    box.min.x = std::min(box.min.x, p.x);
    box.min.y = std::min(box.min.y, p.y);
    box.min.z = std::min(box.min.z, p.z);
    box.max.x = std::max(box.max.x, p.x);
    box.max.y = std::max(box.max.y, p.y);
    box.max.z = std::max(box.max.z, p.z);
  }
  return box;
}

// Whether every corner lies on one side of the box, tested min x, max x,
// min y, max y, min z, max z.
bool on_box_side(std::span<const Vector3> corners, const WorldBox& box) {
  // One plane must hold all corners, within 0.0001 world units. For a box with max y of 2, a face
  // with all corners at y = 2.00005 is on that side, while one with corners at y = 2 and y = 1.9
  // is not on it.
  const auto all = [&](auto coordinate, float plane) {
    return std::all_of(corners.begin(), corners.end(),
                       [&](const Vector3& p) { return std::abs(coordinate(p) - plane) <= 1e-4f; });
  };
  const auto x = [](const Vector3& p) { return p.x; };
  const auto y = [](const Vector3& p) { return p.y; };
  const auto z = [](const Vector3& p) { return p.z; };
  return all(x, box.min.x) || all(x, box.max.x) || all(y, box.min.y) || all(y, box.max.y) || all(z, box.min.z) ||
         all(z, box.max.z);
}

// `pick`, when given, receives per record its corners' vertex indices plus
// `link_base` and its face, listed at its first record (lists without
// painted cells only: a split cell has corners of its own).
void append_face_records(std::vector<DrawRecord>& out, const SceneObject& object, const detail::ResolvedMesh& resolved,
                         std::span<const Vector3> world, const FaceUvs& face_uvs, const RecordStyle& style,
                         SnapshotPickIndex* pick = nullptr, std::uint32_t link_base = 0) {
  const Mesh& mesh = *resolved.mesh;
  // Without vertices there is nothing a corner could index.
  if (mesh.vertices.empty()) return;
  std::vector<Vector2> scratch_uvs;
  std::optional<WorldBox> box;  // built at the first painted face
  const bool check_hidden = style.skip_hidden_faces && !object.hidden_face_ids.empty();
  // Objects whose UV workspace has a material atlas keep whole triangles even where a face has a
  // paint grid.
  const bool paint_cells = style.paint_cells && !object.uv_workspace.material_atlas;

  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    if (check_hidden && object.hidden_face_ids.contains(face.id)) continue;
    // Face f owns the run from face_starts[f] up to face_starts[f + 1], so face_starts needs one
    // entry more than there are faces. Starts of 4 and 8 give a quad whose corners are entries 4
    // to 7.
    const std::span<const std::uint32_t> corners(resolved.corner_vertices.data() + resolved.face_starts[f],
                                                 resolved.face_starts[f + 1] - resolved.face_starts[f]);
    // Corner 0 is shared by every triangle of the fan, so the whole face is dropped when it has no
    // vertex. A later missing corner costs only the triangles that touch it.
    if (corners.empty() || corners[0] == detail::kNoIndex) continue;

    // Painted faces of the evaluated display need their plane frame and
    // whether they lie on a side of the object's box.
    std::optional<PolygonFrame> frame;
    std::optional<bool> box_side;
    if (style.paint_cells && face.paint_grid) {
      std::vector<Vector3> local_corners;
      std::vector<Vector3> world_corners;
      for (const std::uint32_t v : corners) {
        // Missing corners are left out of both lists alike, so the frame and the side test see the
        // same points.
        if (v == detail::kNoIndex) continue;
        local_corners.push_back(mesh.vertices[v].position);
        world_corners.push_back(world[v]);
      }
      frame = compute_polygon_frame(local_corners);
      if (frame) {
        // The box spans all of the object's world vertices, not just this face's, so one box
        // serves all its painted faces.
        if (!box) box = world_box(world);
        box_side = on_box_side(world_corners, *box);
      }
    }

    Vector3 base = kPlainColour;
    if (style.material_colours) {
      base = style.default_colour;
      if (face.material_id) {
        if (const auto found = style.colours->find(*face.material_id); found != style.colours->end()) {
          base = found->second;
        }
      }
    }
    const std::vector<Vector2>& uvs = face_uvs.of(face, scratch_uvs);
    // With a count that differs from the corners, the record gets zero coordinates instead of
    // reading past the end.
    const bool has_uvs = uvs.size() == corners.size();

    const std::uint32_t v0 = corners[0];
    // The position this face will take in pick->faces once listed. It is read before the fan
    // starts, so all the face's triangles carry the same ordinal.
    const auto face_ordinal = static_cast<std::uint32_t>(pick != nullptr ? pick->faces.size() : 0);
    bool face_listed = false;
    // Fans from corner 0: five corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4), while fewer than
    // three give nothing. The fan follows corner order and does not look at whether the outline is
    // convex.
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
      const std::uint32_t v1 = corners[k];
      const std::uint32_t v2 = corners[k + 1];
      if (v1 == detail::kNoIndex || v2 == detail::kNoIndex) continue;
      // Built whole, then copied once into the list.
      const std::array<Vector3, 3> positions{world[v0], world[v1], world[v2]};
      // Holds both world and local positions; the shade is taken from the world ones, so the
      // object's placement affects it. face.vertex_ids is indexed like `corners`, which relies on
      // the two running in parallel.
      out.push_back(DrawRecord{
          has_uvs ? std::array<Vector2, 3>{uvs[0], uvs[k], uvs[k + 1]} : std::array<Vector2, 3>{},
          positions,
          {mesh.vertices[v0].position, mesh.vertices[v1].position, mesh.vertices[v2].position},
          {face.vertex_ids[0], face.vertex_ids[k], face.vertex_ids[k + 1]},
          base * triangle_shade(positions[0], positions[1], positions[2]),
          object.id,
          face.id,
          face.material_id,
      });
      if (pick != nullptr) {
        // The face is listed with its first triangle only, so a face that yields none leaves no
        // entry and the ordinals stay in step. Links are pushed once per record, which keeps
        // cage_links parallel to the record list.
        if (!std::exchange(face_listed, true)) pick->faces.push_back({object.id, face.id});
        pick->cage_links.push_back({{link_base + v0, link_base + v1, link_base + v2}, face_ordinal});
      }
      // box_side is set only for a face with a paint grid and a computed frame, so testing it also
      // covers the two dereferences. A painted face without a frame stays as plain triangles.
      if (paint_cells && box_side) {
        split_paint_cells(out, out.back(), *face.paint_grid, *frame, *style.colours, *box_side);
      }
    }
  }
}

bool has_paint_grids(const Mesh& mesh) {
  return std::any_of(mesh.faces.begin(), mesh.faces.end(),
                     [](const Face& face) { return face.paint_grid.has_value(); });
}

// Shared fallback for faces without a usable material: the colour of the first material in the
// list, without its alpha.
Vector3 default_colour_of(std::span<const Material> materials) {
  if (materials.empty()) return kNoMaterialColour;
  const ColorRgba& c = materials.front().color;
  return {c.r, c.g, c.b};
}

// Pairs with evaluated_world_of: both fall back to the object's own form on the same condition, so
// a vertex index from this mesh fits that span. Change them together.
const detail::ResolvedMesh& evaluated_mesh_of(const detail::ObjectMeshes& meshes) {
  return meshes.evaluated ? *meshes.evaluated : meshes.own;
}

std::span<const Vector3> evaluated_world_of(const detail::ObjectMeshes& meshes) {
  return meshes.evaluated ? std::span<const Vector3>(meshes.evaluated_world)
                          : std::span<const Vector3>(meshes.own_world);
}

// Lists each vertex, also those no face or edge uses, in mesh order. The pick links count on
// vertex i landing at the object's base + i, so skipping or reordering any would shift them.
void append_vertex_records(std::vector<VertexRecord>& out, const detail::ObjectMeshes& meshes) {
  const Mesh& mesh = meshes.object->mesh;
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    out.push_back({meshes.object->id, mesh.vertices[i].id, meshes.own_world[i]});
  }
}

// `end_links`, when given, receives per record its ends' vertex indices
// plus `link_base`.
void append_edge_records(std::vector<EdgeRecord>& out, const detail::ObjectMeshes& meshes,
                         std::vector<std::array<std::uint32_t, 2>>* end_links = nullptr, std::uint32_t link_base = 0) {
  const std::vector<Edge>& edges = meshes.object->mesh.edges;
  // Looks up ahead of need so that the two table slots of an edge are likely in cache when read.
  // The distance is halved because each edge makes two lookups.
  const auto prefetch = [&](std::size_t i) {
    if (i < edges.size() && edges[i].vertex_ids.size() == 2) {
      meshes.own.vertex_index.prefetch(edges[i].vertex_ids[0]);
      meshes.own.vertex_index.prefetch(edges[i].vertex_ids[1]);
    }
  };
  // Covers the first edges, which the look-ahead in the main loop never reaches: were the distance
  // 16, this would take edges 0 to 7 and the main loop would go on from edge 8.
  for (std::size_t i = 0; i < detail::kPrefetchDistance / 2; ++i) prefetch(i);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    prefetch(i + detail::kPrefetchDistance / 2);
    const Edge& edge = edges[i];
    if (edge.vertex_ids.size() != 2) continue;
    const std::uint32_t a = meshes.own.vertex_index.find(edge.vertex_ids[0]);
    const std::uint32_t b = meshes.own.vertex_index.find(edge.vertex_ids[1]);
    // An edge with an end that is not in the mesh is dropped before either push, so end_links
    // stays parallel to the edge records.
    if (a == detail::kNoIndex || b == detail::kNoIndex) continue;
    out.push_back({{edge.vertex_ids[0], edge.vertex_ids[1]},
                   meshes.object->id,
                   edge.id,
                   {meshes.own_world[a], meshes.own_world[b]}});
    if (end_links != nullptr) end_links->push_back({link_base + a, link_base + b});
  }
}

// Whether no two of the elements share an id.
template <class Element>
bool ids_distinct(const std::vector<Element>& elements) {
  // A repeated id adds no new table entry: ids A, B, A end with two entries for three elements,
  // and the sizes differ.
  detail::IdIndexTable table(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) table.assign(elements[i].id, static_cast<std::uint32_t>(i));
  return table.size() == elements.size();
}

// Gives the world positions of the pivot and of the points one unit from it along local x, y and
// z. Subtracting the first from the others yields the axes as the placement turns and scales them.
PivotFrame pivot_frame(const SceneObject& object, const ObjectPlacement& chain) {
  const Vector3 p = object.pivot;
  return {placement_point_to_world(chain, p), placement_point_to_world(chain, p + Vector3{1, 0, 0}),
          placement_point_to_world(chain, p + Vector3{0, 1, 0}), placement_point_to_world(chain, p + Vector3{0, 0, 1})};
}

}  // namespace

float triangle_shade(Vector3 p0, Vector3 p1, Vector3 p2) {
  const Vector3 n = cross(p1 - p0, p2 - p0);
  const float length = std::sqrt(dot(n, n));
  // The cross product's length is twice the triangle's area. The test is negated so that a NaN
  // length also ends here, with the lowest shade, instead of going on to the division.
  if (!(length > kFloatEpsilon)) return 0.34f;
  // The absolute value lights both windings alike. Shades run from 0.34 to 0.89; a triangle facing
  // straight up gets 0.34 + 0.55 * 0.7476, about 0.75.
  return 0.34f + 0.55f * std::abs(dot(n / length, kLight));
}

namespace {

// Material id -> red, green, blue (the first material of an id).
IdMap<Vector3> index_material_colours(std::span<const Material> materials) {
  IdMap<Vector3> colours;
  colours.reserve(materials.size());
  for (const Material& material : materials) {
    colours.try_emplace(material.id, Vector3{material.color.r, material.color.g, material.color.b});
  }
  return colours;
}

}  // namespace

// Builds either the cage (`evaluated` false) or the display on its own, without a pick index.
// Painted cells appear only in the display and only with material colours.
std::vector<DrawRecord> build_draw_records(const ProjectModel& model, bool evaluated, bool material_colours) {
  const ObjectIndex index = index_objects_by_id(model.objects);
  const IdMap<Vector3> colours = index_material_colours(model.materials);
  RecordStyle style;
  style.skip_hidden_faces = !evaluated;
  style.material_colours = material_colours;
  style.paint_cells = evaluated && material_colours;
  style.colours = &colours;
  style.default_colour = default_colour_of(model.materials);
  std::vector<DrawRecord> records;
  ScenePlacer placer(model.objects, index);
  for (const SceneObject& object : model.objects) {
    if (!placer.is_drawn(object)) continue;
    const auto meshes = detail::load_object_meshes(object, placer, !evaluated, evaluated);
    if (!meshes) continue;
    // Mesh and world positions must come from the same form, since the corner indices of one are
    // used on the other.
    const detail::ResolvedMesh& mesh = evaluated ? evaluated_mesh_of(*meshes) : meshes->own;
    const std::span<const Vector3> world = evaluated ? evaluated_world_of(*meshes) : meshes->own_world;
    // The UV table is built for the mesh being drawn, as an evaluated mesh can have other faces
    // than the object's own. The temporary lasts until the call returns, which is as long as it is
    // needed.
    append_face_records(records, object, mesh, world, FaceUvs(object, *mesh.mesh), style);
  }
  return records;
}

// Needs only a placement per object, so it transforms the vertices directly and loads no resolved
// mesh.
std::vector<VertexRecord> collect_vertex_records(std::span<const SceneObject> objects, const ObjectIndex& index) {
  std::vector<VertexRecord> records;
  ScenePlacer placer(objects, index);
  for (const SceneObject& object : objects) {
    if (!placer.is_drawn(object)) continue;
    auto placement = placer.place(object);
    if (!placement) continue;
    for (const Vertex& vertex : object.mesh.vertices) {
      records.push_back({object.id, vertex.id, placement_point_to_world(*placement, vertex.position)});
    }
  }
  return records;
}

// Loads the objects' own meshes only: edge records describe the editable mesh, not its evaluated
// form.
std::vector<EdgeRecord> collect_edge_records(std::span<const SceneObject> objects, const ObjectIndex& index) {
  std::vector<EdgeRecord> records;
  ScenePlacer placer(objects, index);
  for (const SceneObject& object : objects) {
    if (!placer.is_drawn(object)) continue;
    const auto meshes = detail::load_object_meshes(object, placer, true, false);
    if (meshes) append_edge_records(records, *meshes);
  }
  return records;
}

// Covers objects that carry components, apart from the model's chosen scene camera. Objects that
// are not drawn or have no world transform are left out.
std::vector<SceneNodeRecord> collect_scene_node_records(const ProjectModel& model) {
  std::vector<SceneNodeRecord> records;
  const std::optional<Uuid>& scene_camera = model.render_settings.scene_camera_id;
  // One placer for all: asked of each object apart, visibility and placement
  // walk its chain, quadratic in the depth.
  const ObjectIndex index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, index);
  for (const SceneObject& object : model.objects) {
    if (!object.components) continue;
    if (scene_camera && object.id == *scene_camera) continue;
    if (!placer.is_drawn(object)) continue;
    const std::optional<ObjectWorldTransform> world = compute_object_world_transform(placer, object);
    if (!world) continue;
    records.push_back({object.id, *world, *object.components});
  }
  return records;
}

// Where objects share an id, the first drawn and placed one keeps the entry, as try_emplace does
// not overwrite.
IdMap<Vector3> index_world_pivots(std::span<const SceneObject> objects, const ObjectIndex& index) {
  IdMap<Vector3> pivots;
  ScenePlacer placer(objects, index);
  for (const SceneObject& object : objects) {
    if (!placer.is_drawn(object)) continue;
    if (auto placement = placer.place(object)) {
      pivots.try_emplace(object.id, placement_point_to_world(*placement, object.pivot));
    }
  }
  return pivots;
}

IdMap<PivotFrame> index_pivot_frames(std::span<const SceneObject> objects, const ObjectIndex& index) {
  IdMap<PivotFrame> frames;
  ScenePlacer placer(objects, index);
  for (const SceneObject& object : objects) {
    if (!placer.is_drawn(object)) continue;
    if (auto placement = placer.place(object)) frames.try_emplace(object.id, pivot_frame(object, *placement));
  }
  return frames;
}

namespace detail {

void build_scene_lists(const ProjectModel& model, bool material_colours, SceneLists& lists) {
  lists.cage_records.clear();
  lists.display_records.clear();
  lists.vertex_records.clear();
  lists.edge_records.clear();
  lists.pivot_positions.clear();
  lists.pivot_frames.clear();
  // Has to be reset along with the lists, since the loop at the end only ever widens it and would
  // otherwise keep the reach of the previous scene.
  lists.grid_extent = GridExtent{};
  SnapshotPickIndex& pick = lists.pick_index;
  pick.cage_links.clear();
  pick.faces.clear();
  pick.edge_ends.clear();
  const ObjectIndex index = index_objects_by_id(model.objects);
  const IdMap<Vector3> colours = index_material_colours(model.materials);
  // material_colours keeps its default of true here, so the cage is coloured by material whatever
  // the caller's `material_colours` says.
  RecordStyle cage_style;
  cage_style.skip_hidden_faces = true;
  cage_style.colours = &colours;
  cage_style.default_colour = default_colour_of(model.materials);
  // Copied only after the colours are set, so both styles share one colour map and one default
  // colour.
  RecordStyle display_style = cage_style;
  display_style.skip_hidden_faces = false;
  display_style.material_colours = material_colours;
  display_style.paint_cells = material_colours;

  std::size_t triangles = 0;
  std::size_t vertices = 0;
  std::size_t edges = 0;
  for (const SceneObject& object : model.objects) {
    // A face of n corners fans into n - 2 triangles: a quad counts 2. The test guards the unsigned
    // subtraction, which would wrap to a huge number for a face with fewer than two corners.
    for (const Face& face : object.mesh.faces) triangles += face.vertex_ids.size() > 2 ? face.vertex_ids.size() - 2 : 0;
    vertices += object.mesh.vertices.size();
    edges += object.mesh.edges.size();
  }
  // The counts include objects that will not be drawn, so they are an upper bound for records of
  // the objects' own meshes. An evaluated mesh may have more triangles, and the display list then
  // grows past its reserve.
  lists.cage_records.reserve(triangles);
  lists.display_records.reserve(triangles);
  lists.vertex_records.reserve(vertices);
  lists.edge_records.reserve(edges);
  pick.cage_links.reserve(triangles);
  pick.edge_ends.reserve(edges);
  // Repeats are looked for only until one is found.
  detail::IdIndexTable drawn_ids(model.objects.size());
  std::size_t drawn = 0;
  bool vertices_once = true;
  bool edges_once = true;
  bool faces_once = true;

  ScenePlacer placer(model.objects, index);
  for (const SceneObject& object : model.objects) {
    if (!placer.is_drawn(object)) continue;
    const auto meshes = load_object_meshes(object, placer, true, true);
    if (!meshes) continue;
    const FaceUvs own_uvs(object, object.mesh);
    const std::size_t cage_start = lists.cage_records.size();
    // This object's vertex records start here; its own mesh's vertex i is
    // record base + i.
    const auto base = static_cast<std::uint32_t>(lists.vertex_records.size());
    append_face_records(lists.cage_records, object, meshes->own, meshes->own_world, own_uvs, cage_style, &pick, base);
    if (meshes->evaluated) {
      // Gets no pick index: the links refer to the vertex records, which hold the object's own
      // vertices and not the evaluated ones.
      append_face_records(lists.display_records, object, *meshes->evaluated, meshes->evaluated_world,
                          FaceUvs(object, *meshes->evaluated->mesh), display_style);
    } else if (material_colours && !has_paint_grids(object.mesh)) {
      // Same mesh, same colours, no painted cells: the display triangles are
      // the cage's.
      lists.display_records.insert(lists.display_records.end(), lists.cage_records.begin() + cage_start,
                                   lists.cage_records.end());
    } else {
      append_face_records(lists.display_records, object, meshes->own, meshes->own_world, own_uvs, display_style);
    }
    append_vertex_records(lists.vertex_records, *meshes);
    // Uses the same base as the faces, so edge ends and triangle corners point into one vertex
    // list.
    append_edge_records(lists.edge_records, *meshes, &pick.edge_ends, base);
    drawn_ids.assign(object.id, static_cast<std::uint32_t>(drawn++));
    // The index holds one entry per distinct vertex id, so a smaller size than the vertex count
    // means an id occurs twice.
    vertices_once = vertices_once && meshes->own.vertex_index.size() == object.mesh.vertices.size();
    edges_once = edges_once && ids_distinct(object.mesh.edges);
    faces_once = faces_once && ids_distinct(object.mesh.faces);
    lists.pivot_positions.try_emplace(object.id, placement_point_to_world(meshes->placement, object.pivot));
    lists.pivot_frames.try_emplace(object.id, pivot_frame(object, meshes->placement));
  }
  for (const VertexRecord& vertex : lists.vertex_records) {
    lists.grid_extent.min_x = std::min(lists.grid_extent.min_x, vertex.position.x);
    lists.grid_extent.max_x = std::max(lists.grid_extent.max_x, vertex.position.x);
    lists.grid_extent.min_z = std::min(lists.grid_extent.min_z, vertex.position.z);
    lists.grid_extent.max_z = std::max(lists.grid_extent.max_z, vertex.position.z);
  }
  // Only objects that reached the lists are counted, so a repeated id on an object that is not
  // drawn does no harm.
  const bool objects_once = drawn_ids.size() == drawn;
  pick.vertex_count = lists.vertex_records.size();
  // Staying below kNoIndex keeps every link representable and distinct from the marker for a
  // missing index. Past that, the casts above would wrap, and the index is marked as not built.
  pick.built = lists.vertex_records.size() < detail::kNoIndex;  // links are 32-bit
  pick.object_runs_once = objects_once;
  // The per-mesh checks look inside one object at a time, and records carry the object's id beside
  // the element's. Two drawn objects with one id could therefore repeat a pair even when each mesh
  // is free of repeats, so all three flags also need objects_once.
  pick.vertex_ids_once = objects_once && vertices_once;
  pick.edge_ids_once = objects_once && edges_once;
  pick.face_runs_once = objects_once && faces_once;
}

}  // namespace detail
}  // namespace rulka::render
