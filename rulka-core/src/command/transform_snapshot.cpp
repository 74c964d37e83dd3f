/*
 * Records what a transform would move, with its starting values, and finds the centre and size of
 * that selection in world space. capture_transform_snapshot poses the document if an animation
 * cursor is set, then hands over to component_snapshot for vertices, edges and faces or to
 * object_snapshot for objects. Both place points through parent chains looked up in an index of
 * objects by id. has_transform_pivot answers only whether a snapshot would be non-empty, and tries
 * cheaper walks before it captures a full one.
 */
#include "rulka/core/command/transform_snapshot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "rulka/core/command/transform_reference.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

// Keeps every extent above zero, so a flat or single-point selection still has a size on each
// axis.
constexpr float kMinExtent = 1e-4f;

// The points must not be empty, since the sum is divided by their count; the callers check this
// first.
Vector3 mean_of(std::span<const Vector3> points) {
  Vector3 sum{};
  for (const Vector3& p : points) sum += p;
  return sum / static_cast<float>(points.size());
}

// Per axis |largest - smallest|, NaN coordinates ignored, raised to 1e-4.
Vector3 extents_of(std::span<const Vector3> points) {
  const auto axis = [&](float Vector3::*coordinate) {
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    // Without this flag an axis with only NaN values would keep its infinite start values and
    // report an infinite extent. For ordinary input, -1 and 3 give 4, while 2 and 2 give 0, which
    // is raised to the minimum.
    bool any = false;
    for (const Vector3& p : points) {
      const float v = p.*coordinate;
      if (std::isnan(v)) continue;
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
      any = true;
    }
    return any ? std::max(std::fabs(highest - lowest), kMinExtent) : kMinExtent;
  };
  return {axis(&Vector3::x), axis(&Vector3::y), axis(&Vector3::z)};
}

// The chain of the first object with `id`, as world_position_of_object_point
// resolves it.
std::optional<ParentChain> chain_of(const ObjectIndex& index, const Uuid& id) {
  const auto first = index.find(id);
  if (first == index.end()) return std::nullopt;
  auto chain = resolve_parent_chain_of(index, *first->second);
  if (!chain) return std::nullopt;
  return std::move(*chain);
}

// Treats every mode but edge as face mode, so vertex mode must not come here. A corner shared by
// several selected elements goes into the set once.
void add_affected_vertices(const SceneObject& object, const SelectionState& selection, IdSet& affected) {
  if (selection.mode == ComponentSelectionMode::edge) {
    for (const Edge& edge : object.mesh.edges) {
      if (selection.edge_ids.contains(edge.id)) affected.insert(edge.vertex_ids.begin(), edge.vertex_ids.end());
    }
  } else {
    for (const Face& face : object.mesh.faces) {
      if (selection.face_ids.contains(face.id)) affected.insert(face.vertex_ids.begin(), face.vertex_ids.end());
    }
  }
}

// The points of the active-centre reference element on the reference
// object, in object space; empty when there is none.
std::vector<Vector3> reference_element_points(const SceneObject& reference, const SelectionState& selection) {
  const IdMap<Vector3> positions = index_vertex_positions(reference.mesh.vertices);
  std::vector<Vector3> points;
  const auto add_known = [&](std::span<const Uuid> ids) {
    for (const Uuid& id : ids) {
      // Ids without a vertex in the mesh are skipped, so an element may give fewer points than it
      // has corners.
      if (const auto it = positions.find(id); it != positions.end()) points.push_back(it->second);
    }
  };

  switch (selection.mode) {
    case ComponentSelectionMode::vertex: {
      std::optional<Uuid> element;
      // An active vertex that is selected but lies on another object gives no points here, and the
      // caller then keeps the mean of the selection.
      if (selection.active_vertex_id && selection.vertex_ids.contains(*selection.active_vertex_id)) {
        element = selection.active_vertex_id;
      } else {
        for (const Vertex& vertex : reference.mesh.vertices) {
          if (selection.vertex_ids.contains(vertex.id)) {
            element = vertex.id;
            break;
          }
        }
      }
      if (element) add_known(std::span<const Uuid>(&*element, 1));
      break;
    }
    case ComponentSelectionMode::edge: {
      const Edge* element = nullptr;
      const auto& active = selection.active_edge_id;
      // The first pass looks for the active edge, the second takes the first selected one. The
      // second pass tests element at its top, so it ends at once if the first succeeded and
      // otherwise right after its own first hit.
      for (const Edge& edge : reference.mesh.edges) {
        if (active && edge.id == *active && selection.edge_ids.contains(*active)) {
          element = &edge;
          break;
        }
      }
      for (const Edge& edge : reference.mesh.edges) {
        if (element != nullptr) break;
        if (selection.edge_ids.contains(edge.id)) element = &edge;
      }
      if (element != nullptr) add_known(element->vertex_ids);
      break;
    }
    // Face mode, the only other mode that component_snapshot is called for. The search runs as for
    // edges.
    default: {
      const Face* element = nullptr;
      const auto& active = selection.active_face_id;
      for (const Face& face : reference.mesh.faces) {
        if (active && face.id == *active && selection.face_ids.contains(*active)) {
          element = &face;
          break;
        }
      }
      for (const Face& face : reference.mesh.faces) {
        if (element != nullptr) break;
        if (selection.face_ids.contains(face.id)) element = &face;
      }
      if (element != nullptr) add_known(element->vertex_ids);
      break;
    }
  }
  return points;
}

// Goes through every object in the model and relies on the component ids alone; the set of
// selected objects is not consulted.
TransformSnapshot component_snapshot(const Document& document, TransformCenter center) {
  const ProjectModel& model = document.model;
  const SelectionState& selection = document.selection;
  const ObjectIndex index = index_objects_by_id(model.objects);

  TransformSnapshot snapshot;
  std::vector<Vector3> world_points;
  IdSet affected;
  for (const SceneObject& object : model.objects) {
    // Vertex mode reads the selection's own set. Edge and face mode collect the corners of this
    // object's selected elements in affected, which is emptied for each object.
    const IdSet* ids = &selection.vertex_ids.get();
    if (selection.mode != ComponentSelectionMode::vertex) {
      affected.clear();
      add_affected_vertices(object, selection, affected);
      ids = &affected;
    }
    if (ids->empty()) continue;
    // Resolved once per object and reused for all its vertices.
    const auto chain = chain_of(index, object.id);
    for (const Vertex& vertex : object.mesh.vertices) {
      if (!ids->contains(vertex.id)) continue;
      // Recorded even when the parent chain does not resolve; such a vertex then has no part in
      // the centre or the extents.
      snapshot.vertices.push_back(VertexPositionEntry{object.id, vertex.id, vertex.position});
      if (chain) world_points.push_back(chain_point_to_world(*chain, vertex.position));
    }
  }
  // With no vertex placed in the world there is no pivot, so the entries gathered so far are
  // dropped as well.
  if (world_points.empty()) return TransformSnapshot{};

  switch (center) {
    // Leaves the centre at its default value.
    case TransformCenter::origin: break;
    case TransformCenter::selection: snapshot.center = mean_of(world_points); break;
    default: {
      // Set first as the fallback: each early break below keeps the mean of the whole selection.
      // Otherwise the centre becomes the mean of the reference element's corners, such as the
      // midpoint of the active edge.
      snapshot.center = mean_of(world_points);
      const SceneObject* reference = find_transform_reference_object(document);
      if (reference == nullptr) break;
      const std::vector<Vector3> points = reference_element_points(*reference, selection);
      const auto chain = chain_of(index, reference->id);
      if (points.empty() || !chain) break;
      std::vector<Vector3> world;
      for (const Vector3& p : points) world.push_back(chain_point_to_world(*chain, p));
      snapshot.center = mean_of(world);
      break;
    }
  }
  snapshot.kind = TransformSnapshotKind::components;
  snapshot.extents = extents_of(world_points);
  return snapshot;
}

// Whether a selected object has a selected ancestor. The walk stops (no) at
// a parent that names no object or at an id met before.
bool has_selected_ancestor(const SceneObject& object, const IdSet& selected, const ObjectIndex& index) {
  IdSet visited{object.id};
  std::optional<Uuid> parent = object.parent_id;
  while (parent) {
    // Tested before the selection, so an object in a parent cycle is not taken for its own
    // ancestor. With A under B and B under A and only A selected, the walk from A visits B,
    // returns to A and answers no.
    if (visited.contains(*parent)) return false;
    if (selected.contains(*parent)) return true;
    visited.insert(*parent);
    const auto it = index.find(*parent);
    if (it == index.end()) return false;
    parent = it->second->parent_id;
  }
  return false;
}

// Whether object_snapshot finds a pivot: a moved object whose parents
// resolve. It places no vertex, which for a large selection is most of the
// snapshot's work.
bool has_object_pivot(const Document& document) {
  const IdSet& selected = document.selection.object_ids;
  const ObjectIndex index = index_objects_by_id(document.model.objects);
  for (const Uuid& id : selected) {
    const auto it = index.find(id);
    if (it == index.end() || has_selected_ancestor(*it->second, selected, index)) continue;
    // One resolvable object is enough, so the loop stops at the first.
    if (chain_of(index, id)) return true;
  }
  return false;
}

TransformSnapshot object_snapshot(const Document& document, TransformCenter center) {
  const ProjectModel& model = document.model;
  const SelectionState& selection = document.selection;
  const ObjectIndex index = index_objects_by_id(model.objects);

  IdSet moved;
  for (const Uuid& id : selection.object_ids) {
    const auto it = index.find(id);
    // A selected child of a selected object is left out: it already follows its parent, and moving
    // it as well would apply the change twice.
    if (it == index.end() || !has_selected_ancestor(*it->second, selection.object_ids, index)) moved.insert(id);
  }

  TransformSnapshot snapshot;
  std::vector<Vector3> pivots;
  // Caches each chain, failed ones included, because the pivot, the reference object and the
  // vertex pass below all ask for it.
  IdMap<std::optional<ParentChain>> chains;
  const auto chain_for = [&](const Uuid& id) -> const std::optional<ParentChain>& {
    auto it = chains.find(id);
    if (it == chains.end()) it = chains.emplace(id, chain_of(index, id)).first;
    return it->second;
  };
  for (const SceneObject& object : model.objects) {
    if (!moved.contains(object.id)) continue;
    // Recorded in model order, whatever the order of the selection set, and whether or not the
    // chain resolves.
    snapshot.objects.push_back(ObjectTransformEntry{object.id, object.transform});
    if (const auto& chain = chain_for(object.id)) pivots.push_back(chain_point_to_world(*chain, object.pivot));
  }
  if (pivots.empty()) return TransformSnapshot{};

  switch (center) {
    case TransformCenter::origin: break;
    case TransformCenter::selection: snapshot.center = mean_of(pivots); break;
    default: {
      snapshot.center = mean_of(pivots);
      const auto& active = selection.active_object_id;
      // The active object is the reference only if it is itself moved. An active child below a
      // selected parent is not, so the first moved object in model order takes its place. The list
      // cannot be empty here, since a pivot was found.
      const Uuid reference = active && moved.contains(*active) ? *active : snapshot.objects.front().object_id;
      const SceneObject& object = *index.at(reference);
      // If the reference's chain does not resolve, the mean of the pivots stays.
      if (const auto& chain = chain_for(reference)) snapshot.center = chain_point_to_world(*chain, object.pivot);
      break;
    }
  }

  // Only the moved objects' own meshes count towards the extents; children that merely follow them
  // do not.
  std::vector<Vector3> world_vertices;
  for (const ObjectTransformEntry& entry : snapshot.objects) {
    const auto& chain = chain_for(entry.object_id);
    if (!chain) continue;
    for (const Vertex& vertex : index.at(entry.object_id)->mesh.vertices) {
      world_vertices.push_back(chain_point_to_world(*chain, vertex.position));
    }
  }
  snapshot.kind = TransformSnapshotKind::objects;
  // Objects without any vertices still need a size, so a unit cube is assumed.
  snapshot.extents = world_vertices.empty() ? Vector3{1, 1, 1} : extents_of(world_vertices);
  return snapshot;
}

// Whether `ids` names a vertex of the mesh.
bool names_mesh_vertex(const Mesh& mesh, std::span<const Uuid> ids) {
  for (const Vertex& vertex : mesh.vertices) {
    if (std::find(ids.begin(), ids.end(), vertex.id) != ids.end()) return true;
  }
  return false;
}

// Component modes: yes at the first placed object whose first selected
// element has a corner among its vertices; nothing when no object holds a
// selected element; unknown (the full snapshot decides) otherwise.
std::optional<bool> first_moved_vertex(const Document& document) {
  const SelectionState& selection = document.selection;
  const ObjectIndex index = index_objects_by_id(document.model.objects);
  bool unknown = false;
  for (const SceneObject& object : document.model.objects) {
    std::optional<bool> moves;
    if (selection.mode == ComponentSelectionMode::vertex) {
      for (const Vertex& vertex : object.mesh.vertices) {
        if (selection.vertex_ids.contains(vertex.id)) {
          // The vertex was found in the mesh itself, so no further check is needed, unlike edges
          // and faces, which may list ids the mesh lacks.
          moves = true;
          break;
        }
      }
    } else if (selection.mode == ComponentSelectionMode::edge) {
      for (const Edge& edge : object.mesh.edges) {
        if (selection.edge_ids.contains(edge.id)) {
          moves = names_mesh_vertex(object.mesh, edge.vertex_ids);
          break;
        }
      }
    } else {
      for (const Face& face : object.mesh.faces) {
        if (selection.face_ids.contains(face.id)) {
          moves = names_mesh_vertex(object.mesh, face.vertex_ids);
          break;
        }
      }
    }
    // Skips objects with no selected element and those whose parent chain does not resolve, as
    // their vertices give the snapshot no world point.
    if (!moves || !chain_of(index, object.id)) continue;
    if (*moves) return true;
    unknown = true;  // other selected elements of the object may still move
  }
  // The first selected element of some object had no corner in its mesh, but a later one might, so
  // the caller has to take the full snapshot.
  if (unknown) return std::nullopt;
  return false;
}

}  // namespace

bool has_transform_pivot(const Document& document) {
  const ComponentSelectionMode mode = document.selection.mode;
  const bool components = mode == ComponentSelectionMode::vertex || mode == ComponentSelectionMode::edge ||
                          mode == ComponentSelectionMode::face;
  // The shortcuts read the document as it stands, so they are used only without an animation
  // cursor; otherwise the posed snapshot decides.
  if (components && !document.animation_cursor) {
    if (const std::optional<bool> found = first_moved_vertex(document)) return *found;
  }
  const bool objects = mode == ComponentSelectionMode::object || mode == ComponentSelectionMode::scene;
  if (objects && !document.animation_cursor) return has_object_pivot(document);
  // Only the kind matters, and the origin centre spares the work of computing a centre.
  return capture_transform_snapshot(document, TransformCenter::origin).kind != TransformSnapshotKind::none;
}

TransformSnapshot capture_transform_snapshot(const Document& document, TransformCenter center) {
  // The recursion relies on the posed copy carrying no animation cursor; with one still set it
  // would not end.
  if (document.animation_cursor) return capture_transform_snapshot(posed_model_snapshot(document), center);
  switch (document.selection.mode) {
    case ComponentSelectionMode::vertex:
    case ComponentSelectionMode::edge:
    case ComponentSelectionMode::face: return component_snapshot(document, center);
    case ComponentSelectionMode::paint:
    case ComponentSelectionMode::camera: return TransformSnapshot{};
    case ComponentSelectionMode::object:
    case ComponentSelectionMode::scene: return object_snapshot(document, center);
  }
  return TransformSnapshot{};
}

}  // namespace rulka
