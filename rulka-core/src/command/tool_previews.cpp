/*
 * Computes what a modelling tool would produce while leaving the document as it is. Most previews
 * pass the tool's own commit function to run_preview, which runs it on a scratch editor and moves
 * the resulting model out, so a preview and a real commit share one code path. preview_solidify
 * instead applies the mesh operations to a cloned model itself. An empty result means there is
 * nothing to show.
 */
#include "rulka/core/command/tool_previews.hpp"

#include <cmath>
#include <utility>

#include "rulka/core/command/bevel_command.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/core/modeling/solidify.hpp"

namespace rulka {
namespace {

// Tells run_preview whether the selection left by the commit belongs in the result; with
// model_only the preview's selection stays empty.
enum class PreviewShows : bool { model_only = false, model_and_selection = true };

// A fresh editor around copies of the model and the selection: the history,
// however long, is not copied, and nothing the commit records there matters.
template <class Commit>
std::optional<ToolPreview> run_preview(const Document& document, PreviewShows shows, Commit&& commit) {
  Document scratch = create_editor(clone_document_model(document.model));
  scratch.selection = clone_selection(document.selection);
  // A commit that changed nothing gives no preview, rather than a copy of the current model.
  if (!outcome_changed(commit(scratch))) return std::nullopt;
  ToolPreview preview{std::move(scratch.model), std::nullopt};
  if (shows == PreviewShows::model_and_selection) preview.selection = std::move(scratch.selection);
  return preview;
}

}  // namespace

std::optional<ToolPreview> preview_arc(const Document& document, std::uint8_t segments, float height,
                                       std::uint8_t direction) {
  return run_preview(document, PreviewShows::model_and_selection,
                     [&](Document& scratch) { return commit_arc(scratch, segments, height, direction); });
}

std::optional<ToolPreview> preview_array(const Document& document, std::uint32_t count, const ArrayOptions& options) {
  return run_preview(document, PreviewShows::model_and_selection,
                     [&](Document& scratch) { return commit_array_copies(scratch, count, options); });
}

std::optional<ToolPreview> preview_bevel(const Document& document, float amount, std::uint8_t option) {
  return run_preview(document, PreviewShows::model_and_selection,
                     [&](Document& scratch) { return commit_bevel(scratch, amount, option); });
}

std::optional<ToolPreview> preview_inset(const Document& document, float amount, bool region) {
  return run_preview(document, PreviewShows::model_and_selection,
                     [&](Document& scratch) { return commit_inset(scratch, amount, region); });
}

std::optional<ToolPreview> preview_extrude(const Document& document, float amount, bool per_face) {
  return run_preview(document, PreviewShows::model_and_selection,
                     [&](Document& scratch) { return commit_extrude(scratch, amount, per_face); });
}

std::optional<ToolPreview> preview_loop_cut(const Document& document, float position, bool mirror) {
  return run_preview(document, PreviewShows::model_and_selection,
                     [&](Document& scratch) { return commit_loop_cut(scratch, position, mirror); });
}

std::optional<ToolPreview> preview_offset(const Document& document, float distance, std::uint8_t axis) {
  // The scratch selection is dropped here, so the caller gets new geometry and no selection to go
  // with it.
  return run_preview(document, PreviewShows::model_only,
                     [&](Document& scratch) { return commit_offset(scratch, distance, axis); });
}

std::optional<ToolPreview> preview_flatten(const Document& document, FlattenMode mode) {
  return run_preview(document, PreviewShows::model_only,
                     [&](Document& scratch) { return commit_flatten(scratch, mode); });
}

std::optional<ToolPreview> preview_edge_slide(const Document& document, float amount) {
  return run_preview(document, PreviewShows::model_and_selection,
                     [&](Document& scratch) { return commit_edge_slide(scratch, amount); });
}

std::optional<ToolPreview> preview_push_pull(const Document& document, float amount) {
  return run_preview(document, PreviewShows::model_only,
                     [&](Document& scratch) { return commit_push_pull(scratch, amount); });
}

std::optional<ToolPreview> preview_circlify(const Document& document, float influence, bool preserve_surface,
                                            bool regular_spacing) {
  return run_preview(document, PreviewShows::model_only, [&](Document& scratch) {
    return commit_circlify(scratch, influence, preserve_surface, regular_spacing);
  });
}

// Works in object and face mode only. Each selected object is solidified on its own, and the
// preview exists if at least one of them yields result elements.
std::optional<ToolPreview> preview_solidify(const Document& document, float thickness) {
  const SelectionState& selection = document.selection;
  const bool object_mode = selection.mode == SelectionMode::object;
  // The test uses the absolute value, so -0.1 passes as 0.1 does, while 0.0000005 counts as no
  // thickness. NaN and infinity are refused before that.
  if ((!object_mode && selection.mode != SelectionMode::face) || !std::isfinite(thickness) ||
      !(std::fabs(thickness) > 1e-6f)) {
    return std::nullopt;
  }
  ProjectModel model = clone_document_model(document.model);
  IdSet changed;
  IdSet result_faces;
  for (SceneObject& object : model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    std::optional<MeshEditResult> result;
    if (object_mode) {
      result = solidify_entire_mesh(object.mesh, thickness);
    } else {
      IdSet faces = mesh_face_ids_in(object.mesh, selection.face_ids);
      // Narrows the selection to faces this mesh has. A selected object with none of its faces
      // selected is solidified whole, so with faces picked on one of two selected objects, the
      // second still changes in full.
      if (faces.empty()) faces = all_face_ids(object.mesh);
      result = solidify_faces(object.mesh, faces, thickness, false);
    }
    // An object that cannot be solidified keeps its cloned mesh, and the loop goes on to the
    // others.
    if (!result) continue;
    object.mesh = std::move(result->mesh);
    // Collected over all objects, so the final selection covers every changed mesh at once.
    result_faces.insert(result->element_ids.begin(), result->element_ids.end());
    changed.insert(object.id);
  }
  if (result_faces.empty()) return std::nullopt;
  // The preview selects faces even when the tool ran in object mode, and is built from the changed
  // objects alone, not from all selected ones.
  SelectionState after = fresh_selection(SelectionMode::face, std::move(changed));
  after.face_ids = std::move(result_faces);
  return ToolPreview{std::move(model), std::move(after)};
}

}  // namespace rulka
