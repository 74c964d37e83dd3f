/*
 * Checks whether the current selection can be bevelled, bounds the size of the result, runs the
 * bevel and commits it as one edit. The same gates (mode, amount, selection) guard the estimate,
 * the limit check and the preparation, so these steps agree on what counts as a runnable bevel.
 * Preparing gathers what the work needs into a job, computing reads only that job, and committing
 * is the step that changes the meshes and the selection. A limit refusal comes before any builder
 * runs, because it works from upper bounds and not from a finished mesh. Amounts that objects
 * refused are gathered during computing and end up in the status message.
 */
#include "rulka/core/command/bevel_command.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>

#include "rulka/base/work_progress.hpp"
#include "rulka/core/bevel/edge_bevel.hpp"
#include "rulka/core/bevel/face_bevel.hpp"
#include "rulka/core/bevel/object_bevel.hpp"
#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {
namespace {

using Issue = BevelSelectionIssue;

// One object's refusal joined to the others': the amount named must serve
// every object that named one, so the largest of the smallest and the
// smallest of the largest.
void add_refusal(BevelRefusal& all, const BevelRefusal& one) {
  all.smallest_amount = std::max(all.smallest_amount, one.smallest_amount);
  // A largest amount of 0 means that none was named, so it never overwrites a real one. Joining
  // 0.5, then 0.2, then 0.9 onto an empty refusal gives 0.5, then 0.2, and stays at 0.2.
  if (one.largest_amount > 0.0f && !(all.largest_amount > 0.0f && all.largest_amount <= one.largest_amount))
    all.largest_amount = one.largest_amount;
  all.faces_too_small = all.faces_too_small || one.faces_too_small;
}

// Must stay constexpr, since its results serve as case labels in bevel_selection_issue_message_id.
constexpr std::uint8_t issue_byte(Issue issue) { return static_cast<std::uint8_t>(issue); }

// The edge test of one selected object's selected edges: 255 when they form
// complete face loops, the whole boundary of a region of faces, one shared
// corner, or branch nowhere without covering three or more sides of a face
// partially.
std::uint8_t check_object_edges(const Mesh& mesh, std::span<const Edge* const> selected) {
  // Counts how many selected edges meet at each vertex; the shared corner and branching tests
  // below read nothing else.
  IdMap<std::uint32_t> vertex_uses;
  EdgeKeySet selected_keys;
  for (const Edge* edge : selected) {
    for (const Uuid& id : edge->vertex_ids) ++vertex_uses[id];
    if (edge->vertex_ids.size() == 2) selected_keys.insert(make_edge_key(edge->vertex_ids[0], edge->vertex_ids[1]));
  }

  EdgeKeySet loop_keys;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() < 2) continue;
    const std::vector<EdgeKey> sides = next_face_edge_key(face.vertex_ids);
    bool whole = true;
    for (const EdgeKey& key : sides) whole = whole && selected_keys.contains(key);
    // Collects the sides of faces whose every side is selected. Comparing this set with the whole
    // selection later shows whether anything is left over: two neighbouring quads with all 7 edges
    // selected match, and one extra loose edge makes the sets differ.
    if (whole) loop_keys.insert(sides.begin(), sides.end());
  }

  const std::size_t edge_count = selected.size();
  bool shared_corner = false;
  bool branching = false;
  for (const auto& [id, uses] : vertex_uses) {
    // True when every selected edge touches this vertex, as with the three edges at a cube's
    // corner: uses is 3 and so is edge_count. That shape branches by the next test but is accepted
    // all the same.
    if (edge_count > 2 && uses == edge_count) shared_corner = true;
    if (uses >= 3) branching = true;
  }
  const bool well_shaped = (!loop_keys.empty() && loop_keys == selected_keys) || shared_corner;
  // The whole outline of a cap of several faces (and its holes' rims) is a
  // face-boundary loop too; looked for only when the simpler rules refuse.
  const auto bounds_region = [&] { return faces_bounded_by_edges(mesh, selected_keys).has_value(); };
  if (branching && !well_shaped) return bounds_region() ? kBevelSelectionReady : issue_byte(Issue::SupportedEdges);

  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() < 2) continue;
    std::size_t count = 0;
    for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) count += selected_keys.contains(key) ? 1 : 0;
    // Applies to well-shaped selections too. Three selected sides of a quad are refused here,
    // while all four pass, as do the three sides of a triangle, because count then equals the
    // face's size.
    if (count >= 3 && count != face.vertex_ids.size()) {
      return bounds_region() ? kBevelSelectionReady : issue_byte(Issue::PartialLoop);
    }
  }
  return kBevelSelectionReady;
}

// Starts out as stale and turns ready once one selected object holds a selected edge that passes.
// Objects without selected edges are skipped, and the first object refused decides the answer for
// the whole selection. Edge ids that belong to no selected object therefore leave the status
// stale.
std::uint8_t check_edge_selection(const Document& document) {
  const SelectionState& selection = document.selection;
  std::uint8_t status = issue_byte(Issue::StaleEdges);
  if (selection.object_ids.empty()) return status;
  for (const SceneObject& object : document.model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    std::vector<const Edge*> selected;
    for (const Edge& edge : object.mesh.edges) {
      if (selection.edge_ids.contains(edge.id)) selected.push_back(&edge);
    }
    if (selected.empty()) continue;
    const std::uint8_t object_status = check_object_edges(object.mesh, selected);
    if (object_status != kBevelSelectionReady) return object_status;
    status = kBevelSelectionReady;
  }
  return status;
}

// The finite test is needed besides the comparison, because positive infinity is greater than
// zero; NaN fails as well.
bool usable_amount(float amount) { return std::isfinite(amount) && amount > 0.0f; }

bool component_mode(SelectionMode mode) { return mode == SelectionMode::edge || mode == SelectionMode::face; }

// Nothing to commit: in edge and face mode the bevel tool stays the active one.
EditOutcome nothing_bevelled(Document& document, SelectionMode mode) {
  if (component_mode(mode)) document.active_tool = CommandId::bevel;
  return unchanged_outcome();
}

// Only the object builder is handed `why`, so a refusal in edge or face mode leaves it as the
// caller made it and names no amount. The selection's ids span all selected objects, which is why
// they are matched against this mesh first.
std::optional<BevelResult> bevel_one_object(const Mesh& mesh, const SelectionState& snapshot, float amount,
                                            std::uint8_t segments, BevelRefusal* why) {
  switch (snapshot.mode) {
    case SelectionMode::object: return bevel_object(mesh, amount, segments, why);
    case SelectionMode::edge: return bevel_edges(mesh, mesh_edge_ids_in(mesh, snapshot.edge_ids), amount, segments);
    case SelectionMode::face:
      return bevel_faces(mesh, mesh_face_ids_in(mesh, snapshot.face_ids), amount, segments, true);
    default: return std::nullopt;
  }
}

}  // namespace

// A byte without a case here gives an empty id, so callers should look at the readiness before
// using the text.
const char* bevel_selection_issue_message_id(std::uint8_t readiness) {
  switch (readiness) {
    case issue_byte(Issue::NeedsObjects): return "bevel-needs-objects";
    case issue_byte(Issue::NeedsEdges): return "bevel-needs-edges";
    case issue_byte(Issue::SupportedEdges): return "bevel-supported-edges";
    case issue_byte(Issue::PartialLoop): return "bevel-partial-loop";
    case issue_byte(Issue::StaleEdges): return "bevel-stale-edges";
    case issue_byte(Issue::NeedsFaces): return "bevel-needs-faces";
    case issue_byte(Issue::SupportedModes): return "bevel-supported-modes";
    default: return "";
  }
}

// Object and face mode only ask for a non-empty set of ids; edge mode goes on to examine how the
// edges lie in each mesh. A mode other than these three is reported as unsupported.
std::uint8_t check_bevel_selection(const Document& document) {
  const SelectionState& selection = document.selection;
  switch (selection.mode) {
    case SelectionMode::object:
      return selection.object_ids.empty() ? issue_byte(Issue::NeedsObjects) : kBevelSelectionReady;
    case SelectionMode::face: return selection.face_ids.empty() ? issue_byte(Issue::NeedsFaces) : kBevelSelectionReady;
    case SelectionMode::edge:
      return selection.edge_ids.empty() ? issue_byte(Issue::NeedsEdges) : check_edge_selection(document);
    default: return issue_byte(Issue::SupportedModes);
  }
}

namespace {

// The mode and amount tests come first since they cost nothing, whereas the selection check may
// walk every face of the selected objects in edge mode.
bool bevel_gates_pass(const Document& document, float amount) {
  const SelectionMode mode = document.selection.mode;
  const bool supported = mode == SelectionMode::object || component_mode(mode);
  return supported && usable_amount(amount) && check_bevel_selection(document) == kBevelSelectionReady;
}

// Object mode narrows the selection to its top-level objects; the component modes use the selected
// objects as they are. The estimate, the limit check and the job all take their targets from here,
// so they cover the same objects.
IdSet bevel_targets(const Document& document, const SelectionState& snapshot) {
  return snapshot.mode == SelectionMode::object ? top_level_selected_objects(document.model, snapshot)
                                                : snapshot.object_ids;
}

}  // namespace

// A cheap measure of the work ahead, and 0 when the bevel could not run. Two cubes of 6 faces with
// 3 segments give 12 * 3 * 3 = 108; 0 segments count as 1.
std::uint64_t bevel_face_segments_squared(const Document& document, float amount, std::uint8_t segments) {
  if (!bevel_gates_pass(document, amount)) return 0;
  const IdSet targets = bevel_targets(document, document.selection);
  std::uint64_t faces = 0;
  for (const SceneObject* object : objects_in_document_order(document.model, targets)) {
    faces += object->mesh.faces.size();
  }
  const std::uint64_t steps = std::max<std::uint64_t>(segments, 1);
  return faces * steps * steps;
}

namespace {

// 4^(s - 1), the faces one quad becomes when a builder subdivides its quads
// s - 1 times over.
std::uint64_t quads_after_subdividing(std::uint64_t s) { return std::uint64_t{1} << (2 * (s - 1)); }

// The face corners at each vertex of `vertices`, over all the mesh's faces.
IdMap<std::uint64_t> corners_at(const Mesh& mesh, const IdSet& vertices) {
  IdMap<std::uint64_t> counts;
  for (const Face& face : mesh.faces) {
    for (const Uuid& id : face.vertex_ids) {
      if (vertices.contains(id)) ++counts[id];
    }
  }
  return counts;
}

// The face bevel of `selected` with up to 8 segments: the faces again, a
// band of s quads along every side of a selected face, and at each of their
// corners' vertices a patch or a fan over the band ends that meet there
// (two per selected corner, s + 1 points each).
BevelBound face_bevel_bound(const Mesh& mesh, const IdSet& selected, std::uint64_t s) {
  const std::uint64_t m = std::max<std::uint64_t>(s, 2);
  // Half the segment count after rounding it up to even: 2 for s = 4 and 3 for s = 5. It sizes the
  // corner patch below as three grids of h by h.
  const std::uint64_t h = (s % 2 == 1 ? s + 1 : s) / 2;
  BevelBound bound;
  IdMap<std::uint64_t> selected_corners;
  std::uint64_t corners = 0;
  for (const Face& face : mesh.faces) {
    // Summed for every face before the selection test, because the totals at the end need the
    // corners of the untouched mesh as well.
    corners += face.vertex_ids.size();
    if (!selected.contains(face.id)) continue;
    for (const Uuid& id : face.vertex_ids) ++selected_corners[id];
    const std::uint64_t n = face.vertex_ids.size();
    bound.faces += 1 + n * s;
    bound.vertices += n * (s + 1);
    bound.corners += n + 4 * n * s;
  }
  for (const auto& [id, c] : selected_corners) {
    const std::uint64_t fan = 2 * c * m + 2;
    // Which filling a corner receives is not worked out here, so the largest of the candidates is
    // taken. With c = 1 and s = 1 the fan gives 2 * 1 * 2 + 2 = 6 against 3 and 1.
    const std::uint64_t faces = std::max({fan, 3 * h * h, s * s});
    bound.faces += faces;
    bound.vertices += 1 + 3 * h * h;
    bound.corners += 4 * faces + 3;
  }
  bound.faces += mesh.faces.size();
  // Has to precede the corner sum below, which reads the complete vertex bound.
  bound.vertices += mesh.vertices.size();
  // Faces beside the region gain a corner per profile point at most.
  bound.corners += corners + bound.vertices;
  // A face has one side per corner, so new edges cannot outnumber new corners. The subtraction
  // cannot wrap, since `corners` was just added to bound.corners. In the cube example this is 12 +
  // 184 - 24 = 172.
  bound.edges = mesh.edges.size() + bound.corners - corners;
  return bound;
}

// The edge bevel with up to 8 segments, whichever of its builders the
// selection's kind may reach: a face bevel of complete face loops, or bands
// of s quads along the edges with fans at their ends; closed loops and a
// shared corner may instead subdivide the band or the corner's faces s - 1
// times over.
BevelBound edge_bevel_bound(const Mesh& mesh, const IdSet& selected_ids, std::uint64_t s) {
  EdgeKeySet keys;
  IdMap<std::uint64_t> uses;
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() != 2 || !selected_ids.contains(edge.id)) continue;
    keys.insert(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
    ++uses[edge.vertex_ids[0]];
    ++uses[edge.vertex_ids[1]];
  }
  IdSet loop_faces;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() <= 2) continue;
    const auto sides = next_face_edge_key(face.vertex_ids);
    if (std::all_of(sides.begin(), sides.end(), [&](const EdgeKey& key) { return keys.contains(key); }))
      loop_faces.insert(face.id);
  }
  // With no complete face loop the set is empty, and this yields little more than the mesh's own
  // counts, a floor for the maxima below.
  BevelBound bound = face_bevel_bound(mesh, loop_faces, s);
  const std::uint64_t k = keys.size();
  const std::uint64_t m = std::max<std::uint64_t>(s, 2);
  IdSet ends;
  for (const auto& [id, count] : uses) ends.insert(id);
  const IdMap<std::uint64_t> at_ends = corners_at(mesh, ends);
  std::uint64_t end_corners = 0;
  for (const auto& [id, c] : at_ends) end_corners += c;
  std::uint64_t band = k * s;
  // Every touched vertex lies on exactly two selected edges, which means the edges form closed
  // loops. For 4 edges and s = 3 the band then grows from 4 * 3 = 12 quads to 4 * 16 = 64.
  const bool loops = k > 2 && std::all_of(uses.begin(), uses.end(), [](const auto& e) { return e.second == 2; });
  if (loops) band = std::max(band, k * quads_after_subdividing(s));
  std::uint64_t corner = 0;
  if (k > 2) {
    for (const auto& [id, count] : uses) {
      // A vertex used by all k edges is the shared corner. At a cube's corner with s = 3, the 3
      // face corners there give (3 + 1) * 16 = 64 faces.
      if (count == k) corner = std::max(corner, (at_ends.at(id) + 1) * quads_after_subdividing(s));
    }
  }
  // One selected edge of a cube with s = 2 gives a band of 2, no shared corner, 6 end corners
  // times 2, and 2 for each of the 2 ends: 2 + 0 + 12 + 4 = 18 new faces, or 24 with the mesh's
  // own.
  const std::uint64_t made = band + corner + end_corners * m + 2 * ends.size();
  std::uint64_t corners = 0;
  for (const Face& face : mesh.faces) corners += face.vertex_ids.size();
  bound.faces = std::max(bound.faces, mesh.faces.size() + made);
  bound.vertices = std::max(bound.vertices, mesh.vertices.size() + 2 * made + 4 * k);
  bound.corners = std::max(bound.corners, corners + 6 * made + 4 * k);
  // Comes last because it reads the corner bound raised on the line before.
  bound.edges = std::max(bound.edges, mesh.edges.size() + bound.corners - corners);
  return bound;
}

// Object mode passes the caller's segment count on unclamped, while the other modes use the
// clamped one.
BevelBound bevel_bound(const Mesh& mesh, const SelectionState& selection, std::uint8_t segments) {
  // The edge and face builders take 1 to 8 segments.
  const std::uint64_t s = std::clamp<std::uint64_t>(segments, 1, 8);
  switch (selection.mode) {
    case SelectionMode::object: return object_bevel_bound(mesh, segments);
    case SelectionMode::edge: return edge_bevel_bound(mesh, selection.edge_ids, s);
    default: return face_bevel_bound(mesh, mesh_face_ids_in(mesh, selection.face_ids), s);
  }
}

}  // namespace

// Starts from the object's present size, so a measure that is not overwritten below keeps its
// current value. The new bounds then replace the old mesh's counts instead of adding to them.
DocumentSize bevel_result_bound(const Document& document, const SceneObject& object, std::uint8_t segments) {
  const BevelBound bound = bevel_bound(object.mesh, document.selection, segments);
  const DocumentSize size = object_size(object);
  using M = DocumentMeasure;
  // An object without UV maps is counted as having one, which keeps the products below from
  // dropping to zero.
  const std::uint64_t maps = std::max<std::uint64_t>(object.uv_workspace.maps.size(), 1);
  DocumentSize made = size;
  made[M::faces] = bound.faces;
  made[M::vertices] = bound.vertices;
  made[M::edges] = bound.edges;
  // Each face corner refers to one vertex and each edge to two: 184 corners and 172 edges make 184
  // + 344 = 528.
  made[M::vertex_references] = bound.corners + 2 * bound.edges;
  made[M::uv_entries] = maps * bound.faces;
  made[M::uv_corners] = (maps + 1) * bound.corners;
  // Seams as the maps hold them: the commit's exact check has the rest.
  made[M::manifest_bytes] = manifest_text_bound({.faces = bound.faces,
                                                 .vertices = bound.vertices,
                                                 .edges = bound.edges,
                                                 .uv_entries = maps * bound.faces,
                                                 .uv_coordinates = maps * bound.corners},
                                                object.uv_workspace);
  return made;
}

// An empty result means only that no limit stands in the way. It is also empty when the gates
// fail, so a caller still has to learn from the preparation whether there is anything to bevel.
std::optional<CommandFailure> bevel_refusal(const Document& document, float amount, std::uint8_t segments) {
  if (!bevel_gates_pass(document, amount)) return std::nullopt;
  DocumentSize removed;
  DocumentSize made;
  for (const SceneObject* object :
       objects_in_document_order(document.model, bevel_targets(document, document.selection))) {
    // All targets are summed before the limits are consulted, because the edit replaces them
    // together: several objects may each fit and yet be too much as a whole.
    removed += object_size(*object);
    made += bevel_result_bound(document, *object, segments);
  }
  return refusal_beyond_limits(document, removed, made);
}

namespace {

// Leaves out the limit check, so that commit_bevel, which has already made it and wants the
// failure itself, need not repeat it.
std::optional<BevelJob> prepare_checked_bevel(const Document& document, float amount, std::uint8_t segments) {
  if (!bevel_gates_pass(document, amount)) return std::nullopt;
  BevelJob job{.selection = clone_selection(document.selection),
               .targets = {},
               .amount = amount,
               .segments = segments,
               .objects = {}};
  job.targets = bevel_targets(document, job.selection);
  for (const SceneObject* object : objects_in_document_order(document.model, job.targets)) {
    job.objects.push_back(BevelJob::Object{object->id, object->mesh, object->uv_workspace});
  }
  return job;
}

}  // namespace

// Returns nothing both when the result could exceed the limits and when the gates fail;
// bevel_refusal tells the two apart.
std::optional<BevelJob> prepare_bevel(const Document& document, float amount, std::uint8_t segments) {
  if (bevel_refusal(document, amount, segments)) return std::nullopt;
  return prepare_checked_bevel(document, amount, segments);
}

BevelComputed compute_bevel(const BevelJob& job) {
  // The builders are pure; a defect that escapes one of them is reported as
  // a failure of the command, before anything in the document has changed.
  // A cancel is no defect and goes on to the caller, and neither is running
  // out of memory, which the caller reports as such.
  BevelComputed computed;
  try {
    for (std::size_t i = 0; i < job.objects.size(); ++i) {
      const BevelJob::Object& object = job.objects[i];
      check_cancelled();
      // Gives each object an equal share of the progress range whatever its size: the second of
      // four objects runs from 0.25 to 0.5.
      const ProgressStage stage(static_cast<float>(i) / static_cast<float>(job.objects.size()),
                                static_cast<float>(i + 1) / static_cast<float>(job.objects.size()));
      BevelRefusal why;
      if (auto bevelled = bevel_one_object(object.mesh, job.selection, job.amount, job.segments, &why)) {
        computed.edit.add(object.id, MeshEditResult{std::move(bevelled->mesh), std::move(bevelled->result_faces)});
      } else {
        // A refused object does not stop the others. It gets no entry in the edit, and the edit is
        // empty only if no object was bevelled.
        add_refusal(computed.refusal, why);
      }
      // Fills this object's share even when its builder was refused early.
      report_progress(1.0f);
    }
  } catch (const WorkCancelled&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    computed.failed = true;
  }
  // Runs only on a complete edit. The sources point into the job's objects, which hold the meshes
  // and maps from before the bevel, so the job has to outlive this call.
  if (!computed.failed) {
    std::vector<ObjectUvSource> sources;
    for (const BevelJob::Object& object : job.objects)
      sources.push_back({object.id, &object.mesh, &object.uv_workspace});
    bring_uv_maps_along(computed.edit, sources);
  }
  // In object mode the commit selects the objects, not the new faces: their
  // ids go here, not in the commit that holds the window.
  if (job.selection.mode == SelectionMode::object) IdSet{}.swap(computed.edit.result_elements);
  return computed;
}

// Takes the computed result by value and moves its parts into the edit. The order of the tests
// matters: a failure must be reported as one before an empty edit is read as nothing to do.
EditOutcome commit_bevel_result(Document& document, const BevelJob& job, BevelComputed computed) {
  const SelectionMode mode = job.selection.mode;
  if (computed.failed) return failed_outcome(CommandFailureKind::internal_error);
  MeshCommandEdit& edit = computed.edit;
  if (edit.empty()) return nothing_bevelled(document, mode);

  // Taken out ahead of the commit, as the selection made from them may be set only once the meshes
  // are in the document.
  IdSet changed = std::move(edit.changed_objects);
  IdSet result_faces = std::move(edit.result_elements);
  EditOutcome outcome =
      commit_command_edit(document, mesh_replacement_edit(std::move(edit.entries), std::move(edit.uv_workspaces)));
  // When the commit fails or changes nothing, the selection and the active tool stay as they were.
  if (!outcome_changed(outcome)) return outcome;

  // Object mode keeps its targets and primary object selected with the bevel tool active. Edge and
  // face mode both end in face mode, with the new faces selected and the move tool active.
  SelectionState after = new_selection();
  CommandId tool = CommandId::bevel;
  if (mode == SelectionMode::object) {
    after.object_ids = job.targets;
    after.active_object_id = selection_primary_object_id(job.selection);
  } else {
    after.mode = SelectionMode::face;
    after.object_ids = std::move(changed);
    after.face_ids = std::move(result_faces);
    tool = CommandId::move;
  }
  // Sanitized against the model as it is after the commit, since the ids must exist there and not
  // in the old meshes.
  set_selection(document, sanitize_selection(after, document.model), tool);
  return outcome;
}

// Runs every step in one call, in the order check, prepare, compute, commit. `refusal` may be null
// and is written only when the bevel ran without failing and changed nothing; otherwise the
// caller's value is left alone.
EditOutcome commit_bevel(Document& document, float amount, std::uint8_t segments, BevelRefusal* refusal) {
  if (auto refused = bevel_refusal(document, amount, segments)) return failed_outcome(*refused);
  const std::optional<BevelJob> job = prepare_checked_bevel(document, amount, segments);
  if (!job) return nothing_bevelled(document, document.selection.mode);
  BevelComputed computed = compute_bevel(*job);
  // Copied out now because `computed` is moved from on the next line.
  const BevelRefusal why = computed.refusal;
  EditOutcome outcome = commit_bevel_result(document, *job, std::move(computed));
  if (refusal && outcome.has_value() && !outcome->changed) *refusal = why;
  return outcome;
}

// To be taken before the commit: bevel_status_message compares these first face ids with those of
// the document afterwards to count the objects that changed. An object without faces is recorded
// with no id.
std::vector<BevelObjectSnapshot> snapshot_bevel_objects(const Document& document) {
  std::vector<BevelObjectSnapshot> snapshot;
  snapshot.reserve(document.model.objects.size());
  for (const SceneObject& object : document.model.objects) {
    std::optional<Uuid> first_face;
    if (!object.mesh.faces.empty()) first_face = object.mesh.faces.front().id;
    snapshot.push_back({object.id, first_face});
  }
  return snapshot;
}

// The first matching reason wins: an unready selection, then a change, then an amount or face size
// that was refused, and last a general failure for the mode.
BevelStatusMessage bevel_status_message(const Document& document_after, std::uint8_t readiness,
                                        SelectionMode mode_before, const EditOutcome& outcome,
                                        const std::vector<BevelObjectSnapshot>& before, const BevelRefusal& refusal) {
  const auto saturated = [](std::size_t count) {
    // Caps the count at 4294967295 instead of letting the narrower type wrap.
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
  };
  if (readiness != kBevelSelectionReady) return {bevel_selection_issue_message_id(readiness), false, 0, std::nullopt};
  if (outcome_changed(outcome)) {
    if (component_mode(mode_before)) {
      // Counts the faces selected after the commit, which are the ones the bevel made.
      return {"bevel-committed-faces", true, saturated(document_after.selection.face_ids.size()), std::nullopt};
    }
    if (mode_before == SelectionMode::object) {
      IdMap<std::optional<Uuid>> first_faces;
      for (const BevelObjectSnapshot& entry : before) first_faces.emplace(entry.object_id, entry.first_face_id);
      std::size_t updated = 0;
      for (const SceneObject& object : document_after.model.objects) {
        const auto found = first_faces.find(object.id);
        // An object that was not in the earlier snapshot is not counted as updated.
        if (found == first_faces.end()) continue;
        std::optional<Uuid> first_face;
        if (!object.mesh.faces.empty()) first_face = object.mesh.faces.front().id;
        // Compares optionals, so an object without faces both before and after counts as
        // unchanged.
        if (first_face != found->second) ++updated;
      }
      return {"bevel-committed-objects", true, saturated(updated), std::nullopt};
    }
  }
  // Reached with a value when nothing changed but nothing failed either. A failed outcome has none
  // and goes straight to the general messages below.
  if (outcome.has_value()) {
    // The amounts were rounded to two significant digits: the message shows
    // that decimal, not the float's longer expansion.
    const auto with_amount = [](const char* id, float amount) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2g", static_cast<double>(amount));
      return BevelStatusMessage{id, false, 0, std::strtod(text, nullptr)};
    };
    // Too small is reported before too large when both were named, so one message carries one
    // amount.
    if (refusal.smallest_amount > 0.0f) return with_amount("bevel-amount-too-small", refusal.smallest_amount);
    if (refusal.largest_amount > 0.0f) return with_amount("bevel-amount-too-large", refusal.largest_amount);
    if (refusal.faces_too_small) return {"bevel-faces-too-small", false, 0, std::nullopt};
  }
  switch (mode_before) {
    case SelectionMode::object: return {"bevel-failed-objects", false, 0, std::nullopt};
    case SelectionMode::edge: return {"bevel-failed-edges", false, 0, std::nullopt};
    default: return {"bevel-failed-faces", false, 0, std::nullopt};
  }
}

}  // namespace rulka
