/*
 * Subtracts one of two selected objects from the other in world space and replaces both with the
 * result. csg_subtract runs three steps: prepare_csg_subtract copies what the work needs out of
 * the document, compute_csg_subtract turns that job into an edit without reading the document, and
 * commit_csg_subtract applies the edit and selects the target. A step that cannot go on yields a
 * status instead of an edit. The edit is built from the scene as it was at prepare time, so the
 * document should not change between the first step and the last.
 */
#include "rulka/core/command/csg_subtract.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "rulka/base/work_progress.hpp"
#include "rulka/core/animation/track_upkeep.hpp"
#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/csg/exact_subtract.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace {

using Kind = CsgSubtractStatusKind;

// Linear scan that returns a pointer into the span, so the result lasts no longer than the objects
// behind it. Null when no object has the id.
const SceneObject* find_object(std::span<const SceneObject> objects, const Uuid& id) {
  const auto it = std::find_if(objects.begin(), objects.end(), [&](const SceneObject& o) { return o.id == id; });
  return it == objects.end() ? nullptr : &*it;
}

// The object and every ancestor found are visible; a missing parent ends the
// walk as visible, and a parent met twice ends a cycle.
bool visible_with_ancestors(std::span<const SceneObject> objects, const SceneObject& object) {
  if (!object.is_visible) return false;
  IdSet visited;
  std::optional<Uuid> parent = object.parent_id;
  while (parent) {
    if (!visited.insert(*parent).second) return true;
    const SceneObject* found = find_object(objects, *parent);
    if (found == nullptr) return true;
    if (!found->is_visible) return false;
    parent = found->parent_id;
  }
  return true;
}

// The sign of the triple product x · (y × z), the determinant of the linear part. A scale of (-1,
// 1, 1) gives -1 and mirrors; (-1, -1, 1) gives 1 and does not. A flattened matrix gives 0 and
// counts as not mirroring.
bool mirrors(const Affine3& m) {
  const Vector3 c = cross(m.y, m.z);
  return double{m.x.x} * c.x + double{m.x.y} * c.y + double{m.x.z} * c.z < 0;
}

// Corners (and their UVs) in the other order: outward becomes inward.
void turn_faces(Mesh& mesh) {
  for (Face& face : mesh.faces) {
    std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
    // Reversed together with the vertex ids, or each corner would take another corner's UV.
    std::reverse(face.uvs.begin(), face.uvs.end());
  }
}

// The object's mesh in the world, wound outward there: a mirroring chain
// turns every face inside out, so its faces are turned back.
std::optional<Mesh> mesh_in_world(std::span<const SceneObject> objects, const SceneObject& object) {
  const auto chain = resolve_parent_chain_of(objects, object);
  if (!chain) return std::nullopt;
  // Works on a copy, so the object's own mesh keeps its local positions.
  Mesh mesh = object.mesh;
  for (Vertex& v : mesh.vertices) v.position = chain_point_to_world(*chain, v.position);
  if (mirrors(chain_world_matrix(*chain))) turn_faces(mesh);
  return mesh;
}

Kind refusal_kind(SubtractionRefusal refusal) {
  switch (refusal) {
    case SubtractionRefusal::cutter_not_closed: return Kind::cutter_not_closed;
    case SubtractionRefusal::cutter_inside_out: return Kind::cutter_inside_out;
    case SubtractionRefusal::cutter_self_intersecting: return Kind::cutter_self_intersecting;
    case SubtractionRefusal::target_not_closed: return Kind::target_not_closed;
    case SubtractionRefusal::target_inside_out: return Kind::target_inside_out;
    case SubtractionRefusal::target_self_intersecting: return Kind::target_self_intersecting;
    case SubtractionRefusal::cutter_misses_target: return Kind::cutter_misses_target;
    case SubtractionRefusal::result_not_solid: return Kind::result_not_solid;
    case SubtractionRefusal::result_too_fine: return Kind::result_too_fine;
  }
  return Kind::cutter_misses_target;
}

// The placement records of the scene as it stands after the command: the
// cutter gone (its children become roots, as deleting does), the target at
// the identity. Meshes and everything else are left out.
std::vector<SceneObject> placements_after(std::span<const SceneObject> objects, const Uuid& target_id,
                                          const Uuid& cutter_id) {
  std::vector<SceneObject> out;
  out.reserve(objects.size());
  IdSet present;
  for (const SceneObject& o : objects) {
    if (o.id == cutter_id) continue;
    SceneObject light;
    light.id = o.id;
    light.transform = o.transform;
    light.pivot = o.pivot;
    light.parent_id = o.parent_id;
    out.push_back(std::move(light));
    present.insert(o.id);
  }
  // A second pass, because a parent can stand later in the list than its child; `present` has to
  // be complete before any parent is judged missing.
  for (SceneObject& o : out) {
    if (o.parent_id && (*o.parent_id == o.id || !present.contains(*o.parent_id))) o.parent_id.reset();
    // The target keeps its parent and loses just its own transform and pivot. compute_csg_subtract
    // writes the same identity values in its edit, and the two must agree or the result would land
    // in the wrong place.
    if (o.id == target_id) {
      o.transform = Transform{};
      o.pivot = Vector3{};
    }
  }
  return out;
}

bool finite_point(Vector3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The mesh in the target's new local space, and the transforms to write for its children. A child
// whose transform stays the same has no entry.
struct Placed {
  Mesh mesh;
  std::vector<ObjectTransformEntry> child_transforms;
};

// The world-space result carried into the target's space after the command,
// and new transforms for the target's children so they stay where they are.
std::optional<Placed> place_result(std::span<const SceneObject> objects, const SceneObject& target,
                                   const Uuid& cutter_id, Mesh world_mesh) {
  const std::vector<SceneObject> after = placements_after(objects, target.id, cutter_id);
  const SceneObject* target_after = find_object(after, target.id);
  if (target_after == nullptr) return std::nullopt;
  const auto chain_after = resolve_parent_chain_of(after, *target_after);
  // The chain before reads the scene with the cutter still in it. If the cutter was the target's
  // parent, the two chains differ even when the target's own transform was already the identity.
  const auto chain_before = resolve_parent_chain_of(objects, target);
  if (!chain_after || !chain_before) return std::nullopt;
  Placed placed;
  for (Vertex& v : world_mesh.vertices) {
    const std::optional<Vector3> local = chain_world_to_local(*chain_after, v.position);
    // One vertex that cannot be carried back gives up the whole placement, so no half-converted
    // mesh gets out.
    if (!local) return std::nullopt;
    v.position = *local;
  }
  placed.mesh = std::move(world_mesh);
  // Stored outward in its own space, which a mirroring parent turns.
  if (mirrors(chain_world_matrix(*chain_after))) turn_faces(placed.mesh);
  // With the target's world matrix unchanged, for instance when its transform was already the
  // identity, the children stay put by themselves. The comparison is exact, so the smallest
  // difference leads to the loop below.
  if (chain_world_matrix(*chain_after) == chain_world_matrix(*chain_before)) return placed;
  for (const SceneObject& child : objects) {
    // Direct children are enough, since deeper descendants follow their parent. The first test
    // also covers a target that names itself as parent.
    if (child.id == target.id || child.id == cutter_id || child.parent_id != target.id) continue;
    // The world matrix comes from the scene before the command; below it is expressed under the
    // parents as they stand after it. That pairing is what keeps the child in place.
    const std::optional<Affine3> world = object_world_matrix(objects, child.id);
    if (!world) return std::nullopt;
    const std::optional<Transform> local =
        world_transform_to_parent_local(after, child, *world, child.transform.rotation);
    if (!local || !finite_point(local->position) || !finite_point(local->scale)) return std::nullopt;
    if (*local != child.transform) placed.child_transforms.push_back({child.id, *local});
  }
  return placed;
}

}  // namespace

const char* csg_subtract_message_id(CsgSubtractStatusKind kind) {
  switch (kind) {
    case Kind::needs_two_objects: return "csg-needs-two-objects";
    case Kind::missing_objects: return "csg-missing-objects";
    case Kind::needs_visible_objects: return "csg-needs-visible-objects";
    case Kind::subtraction_rejected: return "csg-subtraction-rejected";
    case Kind::committed: return "csg-subtraction-committed";
    case Kind::cutter_not_closed: return "csg-cutter-not-closed";
    case Kind::cutter_inside_out: return "csg-cutter-inside-out";
    case Kind::cutter_self_intersecting: return "csg-cutter-self-intersecting";
    case Kind::target_not_closed: return "csg-target-not-closed";
    case Kind::target_inside_out: return "csg-target-inside-out";
    case Kind::target_self_intersecting: return "csg-target-self-intersecting";
    case Kind::cutter_misses_target: return "csg-cutter-misses-target";
    case Kind::result_not_solid: return "csg-result-not-solid";
    case Kind::result_too_fine: return "csg-result-too-fine";
  }
  return "csg-subtraction-rejected";
}

namespace {

// The selected target and cutter: the active object of the two, else the
// first in document order, is the target. A status when the selection does
// not name two distinct objects.
struct PickedPair {
  // Both point into the document's object list and become invalid once that list changes, so they
  // must not be kept past the commit.
  const SceneObject* target = nullptr;
  const SceneObject* cutter = nullptr;
};
std::expected<PickedPair, CsgSubtractStatus> pick_pair(const Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::object || selection.object_ids.size() != 2) {
    return std::unexpected(CsgSubtractStatus{Kind::needs_two_objects});
  }
  std::vector<const SceneObject*> picked;
  for (const SceneObject& o : document.model.objects) {
    if (selection.object_ids.contains(o.id)) picked.push_back(&o);
  }
  // Fewer than two means a selected id has no object in the model; more than two means an id
  // occurs more than once.
  if (picked.size() != 2) return std::unexpected(CsgSubtractStatus{Kind::missing_objects});
  // An active id outside the selection is ignored, and the first picked object becomes the target.
  const Uuid target_id = selection.active_object_id && selection.object_ids.contains(*selection.active_object_id)
                             ? *selection.active_object_id
                             : picked[0]->id;
  const bool first = picked[0]->id == target_id;
  const bool second = picked[1]->id == target_id;
  // Exactly one of the two must be the target. If the model holds A twice and the selection names
  // A and B, two objects are picked, yet both match A or, with B active, neither does.
  if (first == second) return std::unexpected(CsgSubtractStatus{Kind::missing_objects});
  return PickedPair{first ? picked[0] : picked[1], first ? picked[1] : picked[0]};
}

// An object's placement alone: what the parent chains read.
SceneObject placement_of(const SceneObject& object) {
  SceneObject light;
  light.id = object.id;
  light.transform = object.transform;
  light.pivot = object.pivot;
  light.parent_id = object.parent_id;
  return light;
}

}  // namespace

// The combined face count of target and cutter, or 0 when the selection gives no usable pair.
std::uint64_t csg_subtract_faces(const Document& document) {
  const auto pair = pick_pair(document);
  if (!pair) return 0;
  return pair->target->mesh.faces.size() + pair->cutter->mesh.faces.size();
}

// Gives either the reason the subtraction cannot start or a job that owns copies of its data, so
// the work can go on without the document. Tests run from cheap to costly: the meshes are copied
// into world space last.
std::variant<CsgSubtractStatus, CsgSubtractJob> prepare_csg_subtract(const Document& document) {
  const auto pair = pick_pair(document);
  if (!pair) return pair.error();
  const std::vector<SceneObject>& objects = document.model.objects;
  const SceneObject& target = *pair->target;
  const SceneObject& cutter = *pair->cutter;
  // Told by the command itself (csg_subtract), which checks it first.
  if (subtraction_refusal(document, target, cutter)) return CsgSubtractStatus{Kind::subtraction_rejected};
  if (!visible_with_ancestors(objects, target) || !visible_with_ancestors(objects, cutter)) {
    return CsgSubtractStatus{Kind::needs_visible_objects};
  }
  std::optional<Mesh> target_world = mesh_in_world(objects, target);
  std::optional<Mesh> cutter_world = mesh_in_world(objects, cutter);
  // A parent chain that cannot be resolved leaves no world position to work with.
  if (!target_world || !cutter_world) return CsgSubtractStatus{Kind::subtraction_rejected};
  CsgSubtractJob job{.target_id = target.id,
                     .cutter_id = cutter.id,
                     .target_world = std::move(*target_world),
                     .cutter_world = std::move(*cutter_world),
                     .placements = {},
                     .target_workspace = target.uv_workspace,
                     .animation = document.model.animation};
  // The cutter stays in this list, because place_result needs the scene as it was and leaves the
  // cutter out by itself.
  job.placements.reserve(objects.size());
  for (const SceneObject& o : objects) job.placements.push_back(placement_of(o));
  return job;
}

CsgSubtractComputed compute_csg_subtract(const CsgSubtractJob& job) {
  // A status with no edit; commit_csg_subtract hands such a result back without touching the
  // document.
  const auto rejected = [] { return CsgSubtractComputed{CsgSubtractStatus{Kind::subtraction_rejected}, {}, {}}; };
  // Placing, checking and copying the result for the edit take about a
  // tenth of the time the subtraction takes.
  SubtractionResult evaluation;
  {
    const ProgressStage stage(0.0f, 0.9f);
    evaluation = subtract_mesh(job.target_world, job.cutter_world);
  }
  if (!evaluation.changed) {
    // The reason is worked out from both input meshes only after the subtraction has refused, so a
    // successful run does not pay for it.
    return {CsgSubtractStatus{
                refusal_kind(explain_subtraction_refusal(job.target_world, job.cutter_world, evaluation.refusal))},
            {},
            {}};
  }
  // Cancellation is checked between the long steps, while nothing has been written to the document
  // yet.
  check_cancelled();
  const std::span<const SceneObject> objects = job.placements;
  // This record has no mesh. place_result reads just its id and its place in the parent chain, and
  // takes the result mesh separately.
  const SceneObject* target = find_object(objects, job.target_id);
  if (target == nullptr) return rejected();
  std::optional<Placed> placed = place_result(objects, *target, job.cutter_id, std::move(evaluation.mesh));
  // Tests the mesh in local space, since that is the form that gets stored. Infinite or NaN
  // coordinates are looked for separately, and `placed` has to be tested first because the other
  // tests dereference it.
  if (!placed || !validate_mesh(placed->mesh) ||
      !std::all_of(placed->mesh.vertices.begin(), placed->mesh.vertices.end(),
                   [](const Vertex& v) { return finite_point(v.position); })) {
    return rejected();
  }

  check_cancelled();
  report_progress(0.95f);
  UvWorkspace workspace = job.target_workspace;
  // The workspace comes from the target but the faces are new, so the active map's UVs are reset
  // against the new mesh. This has to happen before the mesh is moved into the edit.
  reset_active_map_face_uvs(workspace, placed->mesh);
  AnimationLibrary animation = job.animation;
  IdSet survivors;
  for (const SceneObject& o : objects) {
    // Everything but the cutter survives, so the clips keep the target's tracks and drop those of
    // the object about to be deleted.
    if (o.id != job.cutter_id) survivors.insert(o.id);
  }
  for (TransformAnimationClip& clip : animation.clips) retain_tracks_of_objects(clip, survivors);

  edit::Batch batch;
  batch.edits.emplace_back(edit::SetAnimation{std::move(animation)});
  // Copies the mesh, while the next edit moves it. In the opposite order this entry would be built
  // from a moved-from mesh.
  batch.edits.emplace_back(edit::SetObjectUv{{ObjectUvState{placed->mesh, std::move(workspace), job.target_id}}});
  // The identity transform and zero pivot match what placements_after assumed when the vertices
  // were made local.
  batch.edits.emplace_back(edit::SetMeshesAndTransforms{
      {ObjectMeshPlacement{std::move(placed->mesh), job.target_id, Transform{}, Vector3{}}}});
  if (!placed->child_transforms.empty()) {
    batch.edits.emplace_back(edit::SetObjectTransforms{std::move(placed->child_transforms)});
  }
  batch.edits.emplace_back(edit::DeleteObjects{{job.cutter_id}});
  // Just the mesh was moved out of `evaluation`, so its added and removed lists still give the
  // right counts.
  return CsgSubtractComputed{CsgSubtractStatus{Kind::committed, evaluation.added.size(), evaluation.removed.size()},
                             DocumentEdit{std::move(batch)}, job.target_id};
}

// Applies a computed subtraction. Without an edit the status passes straight through; a failed
// commit returns its error, and an edit that changed nothing is reported as rejected. In all three
// cases the selection stays as this function found it.
std::expected<CsgSubtractStatus, CommandFailure> commit_csg_subtract(Document& document, CsgSubtractComputed computed) {
  if (!computed.edit) return computed.status;
  const EditOutcome outcome = commit_command_edit(document, std::move(*computed.edit));
  if (!outcome) return std::unexpected(outcome.error());
  if (!outcome->changed) return CsgSubtractStatus{Kind::subtraction_rejected};
  // The old selection still names the deleted cutter, so a new one is built around the target.
  SelectionState after = new_selection();
  after.object_ids = {computed.target_id};
  after.active_object_id = computed.target_id;
  set_selection(document, std::move(after), CommandId::move);
  return computed.status;
}

// Checks the size limits itself before preparing, so that the caller gets the failure with its
// cause; prepare_csg_subtract would report the same refusal as a plain rejected status. A
// selection without a usable pair falls through, and prepare_csg_subtract picks again and returns
// the reason.
std::expected<CsgSubtractStatus, CommandFailure> csg_subtract(Document& document) {
  if (const auto pair = pick_pair(document)) {
    if (auto refused = subtraction_refusal(document, *pair->target, *pair->cutter)) return std::unexpected(*refused);
  }
  auto prepared = prepare_csg_subtract(document);
  if (const auto* status = std::get_if<CsgSubtractStatus>(&prepared)) return *status;
  return commit_csg_subtract(document, compute_csg_subtract(std::get<CsgSubtractJob>(prepared)));
}

}  // namespace rulka
