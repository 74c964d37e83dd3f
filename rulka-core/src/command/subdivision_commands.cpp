/*
 * Sets subdivision levels, turns subdivision previews into real meshes, and edits edge creases on
 * the selected objects. Freezing runs in three steps: prepare gathers a FreezeSubdivisionJob from
 * the Document, compute builds one DocumentEdit from the job alone, and commit applies it and
 * restores the selection. Because compute never reads the Document, it can run apart from it and
 * be cancelled between objects; freeze_subdivision runs the three in a row. Size checks come
 * before the costly work, so an oversized request fails with the document unchanged.
 */
#include "rulka/core/command/subdivision_commands.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/base/work_progress.hpp"
#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/object_edit_builders.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"

namespace rulka {
namespace {

// Beyond this many matching edges average_selected_edge_crease gives up and reports no value,
// which bounds the work it does.
constexpr std::size_t kMaxAveragedCreases = 65535;

bool any_selected_object(const Document& document, auto&& predicate) {
  const IdSet& ids = document.selection.object_ids;
  if (ids.empty()) return false;
  return std::ranges::any_of(document.model.objects,
                             [&](const SceneObject& object) { return ids.contains(object.id) && predicate(object); });
}

bool previews_subdivision(const SceneObject& object) { return object.subdivision_level > 0; }
bool has_faces(const SceneObject& object) { return !object.mesh.faces.empty(); }

bool in_object_or_scene_mode(const SelectionState& selection) {
  return selection.mode == SelectionMode::object || selection.mode == SelectionMode::scene;
}

// Whether the previews with `changes` made fit their budget together, or at
// least hold no more faces than before (lowering a level always goes).
bool previews_fit_after(std::span<const SceneObject> objects, std::span<const SubdivisionLevelEntry> changes) {
  // Levels as they would be after the change; if an object is listed twice, the last entry wins.
  IdMap<std::uint8_t> level_of;
  for (const SubdivisionLevelEntry& change : changes) level_of.insert_or_assign(change.object_id, change.level);
  const std::uint64_t before = preview_faces_of(objects);
  std::uint64_t after = 0;
  for (const SceneObject& object : objects) {
    const auto changed = level_of.find(object.id);
    const std::uint8_t level = changed == level_of.end() ? object.subdivision_level : changed->second;
    if (level == 0) continue;
    const std::uint64_t own = subdivision_preview_faces(object.mesh, level);
    // Saturates instead of wrapping. With 10 faces counted and UINT64_MAX - 5 to add, a plain sum
    // would wrap to 4 and slip under the budget.
    after = own > UINT64_MAX - after ? UINT64_MAX : after + own;
  }
  return after <= kSubdivisionPreviewFaceBudget || after <= before;
}

// The tool switches to move only when the edit really changed the document; a failed or empty edit
// keeps the current tool.
EditOutcome commit_closing_tool(Document& document, DocumentEdit edit) {
  EditOutcome outcome = commit_command_edit(document, std::move(edit));
  if (outcome_changed(outcome)) document.active_tool = CommandId::move;
  return outcome;
}

}  // namespace

// Levels above the maximum are clamped, not refused. The budget check covers the whole scene, so
// previews on unselected objects count towards it too.
EditOutcome set_subdivision_level(Document& document, std::uint8_t level) {
  const std::uint8_t clamped = std::min(level, kMaxSubdivisionLevel);
  if (document.selection.mode == SelectionMode::camera) return unchanged_outcome();
  std::vector<SubdivisionLevelEntry> entries =
      collect_subdivision_level_changes(document.model.objects, document.selection.object_ids, clamped);
  if (entries.empty()) return unchanged_outcome();
  if (!previews_fit_after(document.model.objects, entries))
    return failed_outcome(CommandFailureKind::preview_too_large);
  return commit_closing_tool(document, edit::SetSubdivisionLevels{std::move(entries)});
}

EditOutcome cycle_subdivision_level(Document& document) {
  std::optional<std::uint8_t> highest;
  for (const SceneObject& object : document.model.objects) {
    if (!document.selection.object_ids.contains(object.id)) continue;
    highest = std::max(highest.value_or(0), object.subdivision_level);
  }
  // The highest selected level drives the cycle, and the selected objects all get the same next
  // level: levels 0 and 2 both become 3 if the maximum allows it, and once the highest is at the
  // maximum they go back to 0.
  const std::uint8_t next = !highest ? 1 : (*highest < kMaxSubdivisionLevel ? *highest + 1 : 0);
  return set_subdivision_level(document, static_cast<std::uint8_t>(next));
}

// No value means nothing is selected; zero means the selected objects have no subdivision, or that
// no selected id matches an object in the model.
std::optional<std::uint8_t> highest_subdivision_level(const Document& document) {
  if (document.selection.object_ids.empty()) return std::nullopt;
  std::uint8_t highest = 0;
  for (const SceneObject& object : document.model.objects) {
    if (document.selection.object_ids.contains(object.id)) highest = std::max(highest, object.subdivision_level);
  }
  return highest;
}

bool can_freeze_subdivision(const Document& document) {
  return in_object_or_scene_mode(document.selection) && any_selected_object(document, previews_subdivision);
}

bool any_selected_object_has_faces(const Document& document) {
  return document.selection.mode != SelectionMode::camera && any_selected_object(document, has_faces);
}

// Counts faces at preview_subdivision_level, the level prepare_checked_freeze puts in the job, so
// the figure describes the meshes a freeze would make.
std::uint64_t freeze_subdivision_faces(const Document& document) {
  if (!can_freeze_subdivision(document)) return 0;
  std::uint64_t faces = 0;
  for (const SceneObject* object : objects_in_document_order(document.model, document.selection.object_ids)) {
    if (previews_subdivision(*object))
      faces += subdivision_preview_faces(object->mesh, preview_subdivision_level(*object));
  }
  return faces;
}

// No value does not mean a freeze is possible: it is also returned when there is nothing to
// freeze. Callers still need the check in prepare_checked_freeze.
std::optional<CommandFailure> freeze_subdivision_refusal(const Document& document) {
  if (!can_freeze_subdivision(document)) return std::nullopt;
  DocumentSize removed;
  DocumentSize made;
  for (const SceneObject* object : objects_in_document_order(document.model, document.selection.object_ids)) {
    if (!previews_subdivision(*object)) continue;
    const DocumentSize size = object_size(*object);
    removed += size;
    // Scales the object's present size to its frozen face count, so the estimate needs no mesh to
    // be evaluated.
    made += scaled_to_faces(size, subdivision_preview_faces(object->mesh, preview_subdivision_level(*object)));
  }
  return refusal_beyond_limits(document, removed, made);
}

namespace {

// Leaves out the limit check, which lets freeze_subdivision report a refusal itself without
// measuring the objects twice.
std::optional<FreezeSubdivisionJob> prepare_checked_freeze(const Document& document) {
  if (!can_freeze_subdivision(document)) return std::nullopt;
  const SelectionState& selection = document.selection;
  FreezeSubdivisionJob job;
  // Holds the whole object selection, including objects without subdivision, so they are selected
  // again after the commit although no mesh is made for them.
  job.frozen_selection = selection.object_ids;
  job.active = selection.active_object_id;
  // Taking the first id is valid because can_freeze_subdivision has already ruled out an empty
  // selection.
  if (!job.active || !job.frozen_selection.contains(*job.active)) job.active = *job.frozen_selection.begin();
  for (const SceneObject& object : document.model.objects) {
    if (!job.frozen_selection.contains(object.id) || !previews_subdivision(object)) continue;
    job.objects.push_back(FreezeSubdivisionJob::Object{object.id, object.mesh, preview_subdivision_level(object),
                                                       object.hidden_face_ids, object.uv_workspace});
  }
  return job;
}

}  // namespace

// No value covers both a refusal and nothing to freeze; freeze_subdivision_refusal tells the two
// apart.
std::optional<FreezeSubdivisionJob> prepare_freeze_subdivision(const Document& document) {
  if (freeze_subdivision_refusal(document)) return std::nullopt;
  return prepare_checked_freeze(document);
}

DocumentEdit compute_freeze_subdivision(const FreezeSubdivisionJob& job) {
  edit::SetObjectMeshes meshes;
  edit::SetHiddenFaces hidden;
  edit::SetSubdivisionLevels levels;
  for (std::size_t i = 0; i < job.objects.size(); ++i) {
    const FreezeSubdivisionJob::Object& object = job.objects[i];
    check_cancelled();
    // Gives each object an equal share of the progress range: the second of four objects reports
    // within 0.25 to 0.5.
    const ProgressStage stage(static_cast<float>(i) / static_cast<float>(job.objects.size()),
                              static_cast<float>(i + 1) / static_cast<float>(job.objects.size()));
    meshes.entries.push_back(ObjectMeshEntry{evaluate_mesh(object.mesh, object.level, object.hidden_faces), object.id});
    report_progress(1.0f);
    // The hidden faces have already gone into evaluate_mesh, and their ids belong to the old mesh,
    // so the object's hidden set is emptied.
    if (!object.hidden_faces.empty()) hidden.entries.push_back(HiddenFacesEntry{IdSet{}, object.id});
    // Without the reset to level 0 the frozen mesh would be subdivided again in the preview.
    levels.entries.push_back(SubdivisionLevelEntry{object.id, 0});
  }
  // These entries point into the job, which must stay alive until prepared_mesh_edit has read
  // them.
  std::vector<ObjectUvSource> sources;
  for (const FreezeSubdivisionJob::Object& object : job.objects) {
    sources.push_back({object.id, &object.mesh, &object.uv_workspace});
  }
  // Meshes, hidden faces and levels travel in one batch, so a single commit applies them together.
  edit::Batch batch;
  batch.edits.emplace_back(prepared_mesh_edit(sources, std::move(meshes.entries)));
  if (!hidden.entries.empty()) batch.edits.emplace_back(std::move(hidden));
  batch.edits.emplace_back(std::move(levels));
  return DocumentEdit{std::move(batch)};
}

EditOutcome commit_freeze_subdivision(Document& document, const FreezeSubdivisionJob& job, DocumentEdit frozen) {
  EditOutcome outcome = commit_command_edit(document, std::move(frozen));
  if (outcome_changed(outcome)) {
    SelectionState after = fresh_selection(SelectionMode::object, job.frozen_selection);
    after.active_object_id = job.active;
    set_selection(document, std::move(after), CommandId::move);
    document.active_tool = CommandId::move;
  }
  return outcome;
}

EditOutcome freeze_subdivision(Document& document) {
  if (auto refused = freeze_subdivision_refusal(document)) return failed_outcome(*refused);
  const std::optional<FreezeSubdivisionJob> job = prepare_checked_freeze(document);
  if (!job) return unchanged_outcome();
  return commit_freeze_subdivision(document, *job, compute_freeze_subdivision(*job));
}

EditOutcome set_selected_edge_crease(Document& document, float crease) {
  // The finite check comes first because clamp lets a NaN through. A crease of 1.7 becomes 1,
  // while NaN or infinity becomes 0.
  const float value = std::isfinite(crease) ? std::clamp(crease, 0.0f, 1.0f) : 0.0f;
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::edge || selection.edge_ids.empty()) return unchanged_outcome();
  std::vector<ObjectMeshEntry> entries;
  for (const SceneObject& object : document.model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    // Edits a copy, so the document changes only through the commit; copies in which no crease
    // changed are thrown away.
    Mesh mesh = object.mesh;
    bool changed = false;
    for (Edge& edge : mesh.edges) {
      // A stored NaN differs from every value and is replaced.
      if (!selection.edge_ids.contains(edge.id) || std::fabs(edge.crease - value) <= 1e-6f) continue;
      edge.crease = value;
      changed = true;
    }
    if (changed) entries.push_back(ObjectMeshEntry{std::move(mesh), object.id});
  }
  if (entries.empty()) return unchanged_outcome();
  return commit_closing_tool(document, edit::SetObjectMeshes{std::move(entries)});
}

std::optional<float> average_selected_edge_crease(const Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::edge || selection.edge_ids.empty()) return std::nullopt;
  // Negative zero is the neutral start for a float sum: creases that are all -0.0 still average to
  // -0.0, where starting from 0.0 would give +0.0.
  float sum = -0.0f;
  std::size_t count = 0;
  for (const SceneObject& object : document.model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    for (const Edge& edge : object.mesh.edges) {
      if (!selection.edge_ids.contains(edge.id)) continue;
      sum += edge.crease;
      if (++count > kMaxAveragedCreases) return std::nullopt;
    }
  }
  // Edge ids that match nothing in the selected objects end here, which avoids dividing zero by
  // zero.
  if (count == 0) return std::nullopt;
  return sum / static_cast<float>(count);
}

}  // namespace rulka
