/*
 * Works out the centre and the three axes that a transform of the current selection uses.
 * capture_transform_snapshot supplies the centre and decides whether there is a frame at all;
 * frame_of then picks the axes for the requested space. For the selection space, selection_frame
 * builds axes from one vertex, edge or face of the reference object, and whatever it cannot build
 * falls back to that object's own axes. While an animation cursor is set, all of this reads a
 * posed copy of the document.
 */
#include "rulka/core/command/transform_frame.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rulka/core/command/transform_frame_helpers.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/geometry/frames.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/scene/object_frames.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

// Compared with squared lengths, so a vector counts as degenerate at a length of 0.001 or less.
constexpr float kDegenerate = 1e-6f;

// Removes the part of v that runs along the axis, which must have unit length or the wrong amount
// is subtracted. For v = (3, 4, 0) and the axis (0, 1, 0), along is 4 and the result (3, 0, 0).
Vector3 without_component(Vector3 v, Vector3 unit_axis) {
  const float along = v.x * unit_axis.x + v.y * unit_axis.y + v.z * unit_axis.z;
  return v - unit_axis * along;
}

Axes3 identity_axes() { return Axes3{}; }

// The normalised sum, or nothing when the sum degenerates.
std::optional<Vector3> summed_direction(const std::vector<Vector3>& vectors) {
  Vector3 sum{};
  for (const Vector3& v : vectors) sum += v;
  // Opposite normals such as (0, 0, 1) and (0, 0, -1) cancel to zero and leave no direction to
  // follow.
  if (length_squared(sum) <= kDegenerate) return std::nullopt;
  return normalized_sum_direction(vectors, std::nullopt);
}

std::optional<Vector3> world_point(std::span<const SceneObject> objects, const SceneObject& object, const Uuid& id) {
  auto points = world_positions_of_vertices(objects, object, std::span<const Uuid>(&id, 1));
  if (!points || points->empty()) return std::nullopt;
  return points->front();
}

// World unit normals of the reference object's faces that `uses` accepts.
template <class Uses>
std::vector<Vector3> world_face_normals(std::span<const SceneObject> objects, const SceneObject& object, Uses&& uses) {
  std::vector<Vector3> normals;
  for (const Face& face : object.mesh.faces) {
    if (!uses(face)) continue;
    const auto corners = world_positions_of_vertices(objects, object, face.vertex_ids);
    // A face whose corners cannot be placed, or whose polygon has no normal, adds nothing; the
    // other faces still count.
    if (!corners) continue;
    if (const auto normal = polygon_unit_normal(*corners)) normals.push_back(*normal);
  }
  return normals;
}

bool face_has_side(const Face& face, const Uuid& a, const Uuid& b) {
  const std::size_t k = face.vertex_ids.size();
  for (std::size_t i = 0; i < k; ++i) {
    const Uuid& p = face.vertex_ids[i];
    // The modulo closes the ring: with four corners, i = 3 pairs the last corner with the first.
    // The side matches in either direction, since neighbouring faces may run along it opposite
    // ways.
    const Uuid& q = face.vertex_ids[(i + 1) % k];
    if ((p == a && q == b) || (p == b && q == a)) return true;
  }
  return false;
}

// The summed normal of the faces around one vertex gives one direction, and the longest edge
// leaving that vertex, flattened against the normal, gives the other. Without a usable normal
// there is no frame; without a usable edge a tangent is made up.
std::optional<Axes3> vertex_frame(std::span<const SceneObject> objects, const SceneObject& object,
                                  const SelectionState& selection) {
  std::optional<Uuid> element;
  // The active vertex counts only while it is also selected. Otherwise the first selected vertex
  // in mesh order is taken, which does not depend on the order of the id set.
  if (selection.active_vertex_id && selection.vertex_ids.contains(*selection.active_vertex_id)) {
    element = selection.active_vertex_id;
  } else {
    const auto first = std::find_if(object.mesh.vertices.begin(), object.mesh.vertices.end(),
                                    [&](const Vertex& v) { return selection.vertex_ids.contains(v.id); });
    if (first != object.mesh.vertices.end()) element = first->id;
  }
  if (!element) return std::nullopt;
  const std::optional<Vector3> p = world_point(objects, object, *element);  // none when R lacks it
  if (!p) return std::nullopt;
  const std::vector<Vector3> normals = world_face_normals(objects, object, [&](const Face& face) {
    return std::find(face.vertex_ids.begin(), face.vertex_ids.end(), *element) != face.vertex_ids.end();
  });
  const std::optional<Vector3> n = summed_direction(normals);
  if (!n) return std::nullopt;

  std::optional<Vector3> tangent;
  float best = 0.0f;
  for (const Edge& edge : object.mesh.edges) {
    if (edge.vertex_ids.size() != 2) continue;
    const bool first = edge.vertex_ids[0] == *element;
    if (!first && edge.vertex_ids[1] != *element) continue;
    const std::optional<Vector3> other = world_point(objects, object, edge.vertex_ids[first ? 1 : 0]);
    if (!other) continue;
    // An edge running along the normal flattens to almost nothing and is passed over below.
    const Vector3 t = without_component(*other - *p, *n);
    const float length = length_squared(t);
    if (length > kDegenerate && length >= best) {  // the later of equal lengths wins
      tangent = t;
      best = length;
    }
  }
  if (!tangent) {
    const Vector3 normal = length_squared(*n) <= kDegenerate ? Vector3{0, 0, 1} : unit_or_zero(*n);
    // The helper must not be nearly parallel to the normal, or the cross product would vanish. A
    // normal of (0, 1, 0) therefore takes the x axis, and (0, 0, 1) takes the y axis.
    const Vector3 helper = std::fabs(normal.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
    tangent = unit_or_zero(cross(normal, helper));
  }
  return orthonormal_frame_from_axes(*tangent, *n);
}

std::optional<Axes3> edge_frame(std::span<const SceneObject> objects, const SceneObject& object,
                                const SelectionState& selection) {
  const Edge* element = nullptr;
  if (selection.active_edge_id && selection.edge_ids.contains(*selection.active_edge_id)) {
    for (const Edge& edge : object.mesh.edges) {
      if (edge.id == *selection.active_edge_id) {
        element = &edge;
        break;
      }
    }
  }
  // Also reached when the active edge is selected but belongs to another object; the first
  // selected edge of this mesh stands in.
  if (element == nullptr) {
    for (const Edge& edge : object.mesh.edges) {
      if (selection.edge_ids.contains(edge.id)) {
        element = &edge;
        break;
      }
    }
  }
  if (element == nullptr || element->vertex_ids.size() != 2) return std::nullopt;
  const auto ends = world_positions_of_vertices(objects, object, element->vertex_ids);
  if (!ends) return std::nullopt;
  const Vector3 d = (*ends)[1] - (*ends)[0];
  if (length_squared(d) <= kDegenerate) return std::nullopt;
  const Uuid a = element->vertex_ids[0];
  const Uuid b = element->vertex_ids[1];
  // Only faces that have the edge as a side count; one that merely touches both ends elsewhere in
  // its ring does not. A loose edge has no such face and so gets no frame.
  const std::optional<Vector3> n = summed_direction(
      world_face_normals(objects, object, [&](const Face& face) { return face_has_side(face, a, b); }));
  if (!n) return std::nullopt;
  return orthonormal_frame_from_axes(d, *n);
}

std::optional<Axes3> face_frame(std::span<const SceneObject> objects, const SceneObject& object,
                                const SelectionState& selection) {
  const Face* element = nullptr;
  if (selection.active_face_id && selection.face_ids.contains(*selection.active_face_id)) {
    for (const Face& face : object.mesh.faces) {
      if (face.id == *selection.active_face_id) {
        element = &face;
        break;
      }
    }
  }
  if (element == nullptr) {
    for (const Face& face : object.mesh.faces) {
      if (selection.face_ids.contains(face.id)) {
        element = &face;
        break;
      }
    }
  }
  if (element == nullptr) return std::nullopt;
  const auto corners = world_positions_of_vertices(objects, object, element->vertex_ids);
  if (!corners) return std::nullopt;
  const std::optional<Vector3> n = polygon_unit_normal(*corners);
  if (!n) return std::nullopt;
  // The first side that survives the projection seeds the search, which then continues with the
  // side after it. If no side survives, there is no frame.
  const std::optional<ProjectedSide> first = first_projected_side(*corners, *n, 0);
  if (!first) return std::nullopt;
  const ProjectedSide longest = longest_projected_side(*corners, *n, first->index + 1, *first);
  return orthonormal_frame_from_axes(longest.vector, *n);
}

std::optional<Axes3> selection_frame(const Document& document, const SceneObject& reference) {
  const std::span<const SceneObject> objects = document.model.objects;
  const SelectionState& selection = document.selection;
  switch (selection.mode) {
    case SelectionMode::vertex: return vertex_frame(objects, reference, selection);
    case SelectionMode::edge: return edge_frame(objects, reference, selection);
    case SelectionMode::face: return face_frame(objects, reference, selection);
    case SelectionMode::object:
    // Whole objects have no element to align to, so their own world axes serve.
    case SelectionMode::scene: return object_world_axes(objects, reference.id);
    default: return std::nullopt;
  }
}

// Yields nothing only when the snapshot is empty; every failure to find axes falls back to the
// local or identity axes instead.
std::optional<TransformFrame> frame_of(const Document& document, TransformCenter center, TransformAxisSpace space,
                                       const ViewAxes& view_axes) {
  const TransformSnapshot snapshot = capture_transform_snapshot(document, center);
  if (snapshot.kind == TransformSnapshotKind::none) return std::nullopt;

  const SceneObject* reference = find_transform_reference_object(document);
  Axes3 local = identity_axes();
  // Without a reference object, or when its axes cannot be resolved, local means the identity
  // axes.
  if (reference != nullptr) {
    if (const auto axes = object_world_axes(document.model.objects, reference->id)) local = *axes;
  }

  Axes3 axes = identity_axes();
  switch (space) {
    case TransformAxisSpace::local: axes = local; break;
    case TransformAxisSpace::view: {
      const Axes3 view{unit_or_zero(view_axes.x), unit_or_zero(view_axes.y), unit_or_zero(view_axes.z)};
      // The view axes are used all together or not at all: one zero axis leaves the identity axes
      // in place.
      if (length_squared(view.x) > kDegenerate && length_squared(view.y) > kDegenerate &&
          length_squared(view.z) > kDegenerate) {
        axes = view;
      }
      break;
    }
    case TransformAxisSpace::selection: {
      std::optional<Axes3> frame;
      if (reference != nullptr) frame = selection_frame(document, *reference);
      axes = frame ? *frame : local;
      break;
    }
    default: break;
  }
  return TransformFrame{snapshot.center, axes.x, axes.y, axes.z};
}

}  // namespace

std::optional<TransformFrame> compute_transform_frame(const Document& document, TransformCenter center,
                                                      TransformAxisSpace space, const ViewAxes& view_axes) {
  if (document.animation_cursor) {
    // Posed once here so that the axes come from the same posed objects as the centre. Posing only
    // inside the snapshot would pair a posed centre with unposed axes.
    const Document posed = posed_model_snapshot(document);
    return frame_of(posed, center, space, view_axes);
  }
  return frame_of(document, center, space, view_axes);
}

}  // namespace rulka
