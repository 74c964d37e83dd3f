/*
 * Drags the selected objects or mesh elements and lets mirrored vertices follow. Beginning a drag
 * captures a snapshot of the start, finds the symmetry partners once and opens a gesture. Applying
 * it works out positions from that snapshot and the whole operation, not from the last step, so
 * repeated steps do not add up, and commits with a key taken from the gesture. Ending or
 * cancelling then closes the same gesture. Partners name their source by its index in the
 * snapshot's vertices, so a drag's partners and snapshot belong together.
 */
#include "rulka/core/command/gizmo_drag.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "geometry/near_point_grid.hpp"
#include "rulka/core/command/object_edit_builders.hpp"
#include "rulka/core/command/transform_frame_helpers.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/geometry/axis_combinations.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

constexpr float kPartnerDistanceSquared = 1e-8f;  // partners lie within 1e-4

// Bits 0, 1 and 2 of the mask negate x, y and z: mask 5 turns (1, 2, 3) into (-1, 2, -3).
Vector3 mirrored(Vector3 p, std::uint8_t mask) {
  if (mask & 1u) p.x = -p.x;
  if (mask & 2u) p.y = -p.y;
  if (mask & 4u) p.z = -p.z;
  return p;
}

// The first vertex in mesh order within the partner distance of a point,
// over the mesh's vertices outside `excluded`.
class PartnerGrid {
 public:
  // The grid stores indices into the mesh, and the class holds the mesh by reference, so the mesh
  // must outlive it and keep its vertices unchanged.
  PartnerGrid(const Mesh& mesh, const IdSet& excluded)
      : mesh_(mesh), grid_(cell_width(mesh), kReach, mesh.vertices.size()) {
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
      if (!excluded.contains(mesh.vertices[i].id)) grid_.add(mesh.vertices[i].position, static_cast<std::uint32_t>(i));
    }
  }

  // The lowest index wins, not the smallest distance: with vertices 4 and 9 both in range the
  // answer is 4, even where 9 is closer. That makes the result independent of the order in which
  // the grid visits its points.
  std::optional<std::uint32_t> nearest_first(Vector3 q) const {
    std::optional<std::uint32_t> best;
    grid_.visit_near(q, [&](std::uint32_t index) {
      // An index at or above the best one cannot win, so its distance is not worked out.
      if (best && index >= *best) return true;
      const Vector3 p = mesh_.vertices[index].position;
      const float ex = p.x - q.x;
      const float ey = p.y - q.y;
      const float ez = p.z - q.z;
      // Written as a negated comparison so that a NaN distance counts as out of range.
      if (!(ex * ex + ey * ey + ez * ez <= kPartnerDistanceSquared)) return false;
      best = index;
      return true;
    });
    return best;
  }

 private:
  // A hair over the partner distance: the float test may pass a pair a
  // rounding beyond it.
  static constexpr double kReach = 1e-4 * 1.001;
  // The cell width depends on the largest coordinate in the mesh. Vertices that are not finite are
  // passed over, or a single infinite one would set the width for the whole grid.
  static double cell_width(const Mesh& mesh) {
    float largest = 0;
    for (const Vertex& v : mesh.vertices) {
      if (is_finite(v.position))
        largest = std::max({largest, std::fabs(v.position.x), std::fabs(v.position.y), std::fabs(v.position.z)});
    }
    return detail::NearPointGrid::cell_width_for(kReach, largest);
  }
  const Mesh& mesh_;
  detail::NearPointGrid grid_;
};

// Folds each combination of mirror axes into one mask for mirrored(): axes 0 and 2 give 1 | 4 = 5.
// The masks keep the order of the combinations, which later decides between partners.
std::vector<std::uint8_t> combination_masks(const SymmetryAxisSet& axes) {
  std::vector<std::uint8_t> masks;
  for (const std::vector<std::uint8_t>& combination : enabled_axis_combinations(axes)) {
    std::uint8_t mask = 0;
    for (const std::uint8_t axis : combination) mask |= static_cast<std::uint8_t>(1u << (axis & 3u));
    masks.push_back(mask);
  }
  return masks;
}

// The objects without their meshes, each with the transform a drag places it
// by: its staged or posed transform while an animation cursor is set.
std::vector<SceneObject> placement_objects(const Document& document, bool posed) {
  std::vector<SceneObject> objects;
  objects.reserve(document.model.objects.size());
  for (const SceneObject& source : document.model.objects) {
    // Copied field by field to leave the mesh behind, which keeps the copy small. Vertices
    // therefore have to be read from the document or the snapshot, not from these objects.
    SceneObject object;
    object.id = source.id;
    object.transform = source.transform;
    object.pivot = source.pivot;
    object.parent_id = source.parent_id;
    object.children_ids = source.children_ids;
    if (posed && document.animation_cursor) {
      if (const std::optional<Transform> pose = transform_override_for(document, source.id)) object.transform = *pose;
    }
    objects.push_back(std::move(object));
  }
  return objects;
}

// The object id of the first snapshot entry whose object (or, for vertices,
// vertex) the document lacks. Each object's vertex ids are gathered once.
std::optional<Uuid> first_missing_entry(const Document& document, const TransformSnapshot& snapshot) {
  const ObjectIndex index = index_objects_by_id(document.model.objects);
  if (snapshot.kind != TransformSnapshotKind::components) {
    for (const ObjectTransformEntry& entry : snapshot.objects) {
      if (!index.contains(entry.object_id)) return entry.object_id;
    }
    return std::nullopt;
  }
  IdMap<IdSet> vertex_ids;
  for (const VertexPositionEntry& entry : snapshot.vertices) {
    const auto object = index.find(entry.object_id);
    if (object == index.end()) return entry.object_id;
    auto [ids, inserted] = vertex_ids.try_emplace(entry.object_id);
    if (inserted) {
      ids->second.reserve(object->second->mesh.vertices.size());
      for (const Vertex& vertex : object->second->mesh.vertices) ids->second.insert(vertex.id);
    }
    if (!ids->second.contains(entry.vertex_id)) return entry.object_id;
  }
  return std::nullopt;
}

}  // namespace

// Looks for an undragged vertex of the same object at each mirrored position of each dragged
// vertex. Positions are compared in the object's own space, so the mirror planes pass through its
// local origin. The result is empty for an object drag and when no symmetry axis is on.
std::vector<SymmetryPartner> find_symmetry_partners(const ProjectModel& model, const TransformSnapshot& snapshot) {
  std::vector<SymmetryPartner> partners;
  if (snapshot.kind != TransformSnapshotKind::components || snapshot.vertices.empty()) return partners;
  const std::vector<std::uint8_t> masks = combination_masks(model.symmetry.axes);
  if (masks.empty()) return partners;

  // Dragged vertices by object, in snapshot order.
  IdMap<std::vector<std::size_t>> sources_by_object;
  // Indices are stored rather than the entries, since a partner refers to its source by index.
  for (std::size_t i = 0; i < snapshot.vertices.size(); ++i) {
    sources_by_object[snapshot.vertices[i].object_id].push_back(i);
  }

  struct Found {
    std::size_t source;
    std::size_t combination;
    Uuid vertex_id;
  };
  std::vector<Found> found;
  for (const auto& [object_id, sources] : sources_by_object) {
    const SceneObject* object = find_object(model, object_id);
    if (object == nullptr) continue;
    // Dragged vertices stay out of the grid. Otherwise one lying on the mirror plane would find
    // itself, and two mirrored vertices dragged together would each be moved a second time as the
    // other's partner.
    IdSet moved;
    moved.reserve(sources.size());
    for (const std::size_t i : sources) moved.insert(snapshot.vertices[i].vertex_id);
    const PartnerGrid grid(object->mesh, moved);
    for (const std::size_t i : sources) {
      for (std::size_t c = 0; c < masks.size(); ++c) {
        const Vector3 target = mirrored(snapshot.vertices[i].position, masks[c]);
        if (const auto index = grid.nearest_first(target)) {
          found.push_back(Found{i, c, object->mesh.vertices[*index].id});
        }
      }
    }
  }
  // Dragged vertices in order, then combinations in order: a partner keeps
  // the place where it was first found and the mirror of its last finder.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    // A source and combination yield at most one hit, so no two keys are equal and the order does
    // not depend on how the map above was walked.
    return std::tie(a.source, a.combination) < std::tie(b.source, b.combination);
  });
  std::unordered_map<ObjectVertexKey, std::size_t, ObjectVertexKeyHash> slots;
  slots.reserve(found.size());
  for (const Found& f : found) {
    const SymmetryPartner partner{f.source, f.vertex_id, masks[f.combination]};
    const ObjectVertexKey key{snapshot.vertices[f.source].object_id, f.vertex_id};
    // If source 0 finds A, source 1 finds B and source 2 finds A again, the result is A following
    // source 2, then B following source 1. The size passed here is the index the new partner gets
    // when it is pushed.
    const auto [slot, inserted] = slots.try_emplace(key, partners.size());
    if (inserted) {
      partners.push_back(partner);
    } else {
      partners[slot->second] = partner;
    }
  }
  return partners;
}

// Returns nothing when there is nothing to drag, and does so before a gesture is opened, so the
// caller then has none to end or cancel.
std::optional<GizmoDrag> begin_gizmo_drag(Document& document, TransformCenter center) {
  TransformSnapshot snapshot = capture_transform_snapshot(document, center);
  if (snapshot.kind == TransformSnapshotKind::none) return std::nullopt;
  GizmoDrag drag;
  // Has to come before the snapshot is moved into the drag on the next line.
  drag.partners = find_symmetry_partners(document.model, snapshot);
  drag.snapshot = std::move(snapshot);
  drag.gesture = begin_gesture(document);
  return drag;
}

// The operation is measured from the start of the drag: moving by 1 and then by 3 ends at 3, not
// at 4.
EditOutcome apply_gizmo_drag(Document& document, const GizmoDrag& drag, const TransformOperation& operation) {
  const TransformSnapshot& snapshot = drag.snapshot;
  // The document may have changed since the drag began, so one missing object or vertex refuses
  // the whole step before anything is computed.
  if (const std::optional<Uuid> missing = first_missing_entry(document, snapshot)) {
    return failed_outcome(CommandFailure(EditError{*missing}));
  }
  std::vector<SceneObject> objects = placement_objects(document, true);

  DocumentEdit edit;
  if (snapshot.kind == TransformSnapshotKind::components) {
    auto entries = collect_dragged_vertex_positions(objects, snapshot.vertices, snapshot.center, operation);
    if (!entries) return failed_outcome(CommandFailure(EditError{entries.error()}));
    if (!entries->empty()) {
      entries->reserve(entries->size() + drag.partners.size());
      // A partner takes the mirror of its source's new position, not a mirrored movement of its
      // own: a source dragged to (1.5, 0, 0) with mask 1 puts it at (-1.5, 0, 0). `partner.source`
      // counts in the snapshot's vertices, so the collected entries must have the same order.
      // Partners go behind them, which leaves those indices valid.
      for (const SymmetryPartner& partner : drag.partners) {
        const VertexPositionEntry& source = (*entries)[partner.source];
        entries->push_back(
            VertexPositionEntry{source.object_id, partner.vertex_id, mirrored(source.position, partner.mirror_mask)});
      }
    }
    edit = edit::SetVertexPositions{std::move(*entries)};
  } else {
    // Start transforms first, so children and parents place from them.
    for (const ObjectTransformEntry& entry : snapshot.objects) {
      for (SceneObject& object : objects) {
        if (object.id == entry.object_id) {
          object.transform = entry.transform;
          break;
        }
      }
    }
    auto entries = collect_dragged_object_transforms(objects, snapshot.objects, snapshot.center, operation);
    if (!entries) return failed_outcome(CommandFailure(EditError{entries.error()}));
    edit = edit::SetObjectTransforms{std::move(*entries)};
  }
  return outcome_of_commit(commit_edit(document, std::move(edit), gesture_step_key(document, drag.gesture)));
}

void end_gizmo_drag(Document& document, const GizmoDrag& drag) { end_gesture(document, drag.gesture); }

// The returned value comes from the gesture alone; overrides are cleared even when it is false.
bool cancel_gizmo_drag(Document& document, const GizmoDrag& drag) {
  clear_transform_overrides(document);
  return cancel_gesture(document, drag.gesture);
}

// The farthest reach of the dragged geometry from the snapshot's center, to either side along the
// axis: points at -2 and +3 give 3, not 5. The axis need not have unit length. One too short to
// normalize becomes the zero vector, which makes the answer 0, as does a snapshot that no longer
// fits the document.
float selection_extent_along_axis(const Document& document, const TransformSnapshot& snapshot, Vector3 axis) {
  const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const Vector3 unit = length <= 1.1920929e-7f ? Vector3{} : axis / length;
  if (first_missing_entry(document, snapshot)) return 0.0f;
  std::vector<SceneObject> objects = placement_objects(document, false);
  // The snapshot's start transforms replace the current ones, so the extent does not change while
  // the drag moves the objects.
  for (const ObjectTransformEntry& entry : snapshot.objects) {
    for (SceneObject& object : objects) {
      if (object.id == entry.object_id) {
        object.transform = entry.transform;
        break;
      }
    }
  }

  float extent = 0.0f;
  const auto measure = [&](Vector3 world) {
    const Vector3 d = world - snapshot.center;
    const float along = std::fabs(d.x * unit.x + d.y * unit.y + d.z * unit.z);
    if (!std::isnan(along)) extent = std::max(extent, along);
  };
  // Each object's parent chain is resolved once. A chain that cannot be resolved is remembered as
  // an empty optional, so it is not tried again for every vertex.
  IdMap<std::optional<ParentChain>> chains;
  const auto chain_of = [&](const Uuid& id) -> const std::optional<ParentChain>& {
    auto [it, inserted] = chains.try_emplace(id);
    if (inserted) {
      auto chain = resolve_parent_chain(objects, id);
      if (chain) it->second = std::move(*chain);
    }
    return it->second;
  };
  if (snapshot.kind == TransformSnapshotKind::components) {
    for (const VertexPositionEntry& entry : snapshot.vertices) {
      if (const auto& chain = chain_of(entry.object_id)) measure(chain_point_to_world(*chain, entry.position));
    }
  } else {
    // An object's children scale with it, so a group (an empty) measures by
    // what it holds instead of answering 0.
    IdSet measured;
    std::vector<Uuid> stack;
    for (const ObjectTransformEntry& entry : snapshot.objects) {
      stack.push_back(entry.object_id);
      while (!stack.empty()) {
        const Uuid id = stack.back();
        stack.pop_back();
        // An object can be reached twice, for example when it is selected along with its parent.
        // Skipping repeats also ends the walk if the child lists form a loop.
        if (!measured.insert(id).second) continue;
        // The mesh has to come from the document, since the placement copies carry none.
        const SceneObject* object = find_object(document.model, id);
        if (object == nullptr) continue;
        // Pushed in reverse so that children are popped in their listed order.
        stack.insert(stack.end(), object->children_ids.rbegin(), object->children_ids.rend());
        const auto& chain = chain_of(id);
        if (!chain) continue;
        for (const Vertex& vertex : object->mesh.vertices) measure(chain_point_to_world(*chain, vertex.position));
      }
    }
  }
  return extent;
}

// Writes to the model directly instead of through a commit, so it must raise the revision itself,
// and does so only when the set really changed. Axes 0, 1 and 2 are accepted; a higher number
// returns false.
bool set_symmetry_axis(Document& document, std::uint8_t axis, bool enabled) {
  if (axis > 2) return false;
  const SymmetryAxis which = static_cast<SymmetryAxis>(axis);
  SymmetryAxisSet& axes = document.model.symmetry.axes;
  const bool changed = enabled ? axes.insert(which) : axes.erase(which);
  if (changed) ++document.revision;
  return changed;
}

// Like set_symmetry_axis, leaves the revision alone when there is nothing to switch off.
bool disable_symmetry(Document& document) {
  SymmetryAxisSet& axes = document.model.symmetry.axes;
  if (axes.empty()) return false;
  axes.clear();
  ++document.revision;
  return true;
}

}  // namespace rulka
