#include "rulka/core/command/subdivision_commands.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/object_edit_builders.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"

namespace rulka {
namespace {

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
  IdMap<std::uint8_t> level_of;
  for (const SubdivisionLevelEntry& change : changes) level_of.insert_or_assign(change.object_id, change.level);
  const std::uint64_t before = preview_faces_of(objects);
  std::uint64_t after = 0;
  for (const SceneObject& object : objects) {
    const auto changed = level_of.find(object.id);
    const std::uint8_t level = changed == level_of.end() ? object.subdivision_level : changed->second;
    if (level == 0) continue;
    const std::uint64_t own = subdivision_preview_faces(object.mesh, level);
    after = own > UINT64_MAX - after ? UINT64_MAX : after + own;
  }
  return after <= kSubdivisionPreviewFaceBudget || after <= before;
}

EditOutcome commit_closing_tool(Document& document, DocumentEdit edit) {
  EditOutcome outcome = commit_command_edit(document, std::move(edit));
  if (outcome_changed(outcome)) document.active_tool = CommandId::move;
  return outcome;
}

}  // namespace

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
  const std::uint8_t next = !highest ? 1 : (*highest < kMaxSubdivisionLevel ? *highest + 1 : 0);
  return set_subdivision_level(document, static_cast<std::uint8_t>(next));
}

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

EditOutcome freeze_subdivision(Document& document) {
  if (!can_freeze_subdivision(document)) return unchanged_outcome();
  const SelectionState& selection = document.selection;
  const IdSet frozen_selection = selection.object_ids;
  std::optional<Uuid> active = selection.active_object_id;
  if (!active || !frozen_selection.contains(*active)) active = *frozen_selection.begin();

  edit::SetObjectMeshes meshes;
  edit::SetHiddenFaces hidden;
  edit::SetSubdivisionLevels levels;
  for (const SceneObject& object : document.model.objects) {
    if (!frozen_selection.contains(object.id) || !previews_subdivision(object)) continue;
    meshes.entries.push_back(ObjectMeshEntry{
        evaluate_mesh(object.mesh, preview_subdivision_level(object), object.hidden_face_ids), object.id});
    if (!object.hidden_face_ids.empty()) hidden.entries.push_back(HiddenFacesEntry{IdSet{}, object.id});
    levels.entries.push_back(SubdivisionLevelEntry{object.id, 0});
  }
  edit::Batch batch;
  batch.edits.emplace_back(std::move(meshes));
  if (!hidden.entries.empty()) batch.edits.emplace_back(std::move(hidden));
  batch.edits.emplace_back(std::move(levels));

  EditOutcome outcome = commit_command_edit(document, std::move(batch));
  if (outcome_changed(outcome)) {
    SelectionState after = fresh_selection(SelectionMode::object, frozen_selection);
    after.active_object_id = active;
    set_selection(document, std::move(after), CommandId::move);
    document.active_tool = CommandId::move;
  }
  return outcome;
}

EditOutcome set_selected_edge_crease(Document& document, float crease) {
  const float value = std::isfinite(crease) ? std::clamp(crease, 0.0f, 1.0f) : 0.0f;
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::edge || selection.edge_ids.empty()) return unchanged_outcome();
  std::vector<ObjectMeshEntry> entries;
  for (const SceneObject& object : document.model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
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
  if (count == 0) return std::nullopt;
  return sum / static_cast<float>(count);
}

}  // namespace rulka
