/*
 * Cuts through an object starting from its one selected face, then selects the faces lining the
 * tunnel. cut_through checks the selection, has a new mesh computed from the current one, and
 * commits it only if that worked, so a failed cut leaves the document as it was. The outcome it
 * returns is turned into a message id, and for a tunnel also a face count, by cut_through_message.
 */
#include "rulka/core/command/cut_through.hpp"

#include <algorithm>

#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/edit/commit.hpp"

namespace rulka {

namespace {

const char* cut_through_status_message_id(CutThroughStatus status) {
  switch (status) {
    case CutThroughStatus::invalid_source: return "cut-through-invalid-source";
    case CutThroughStatus::missing_vertices: return "cut-through-missing-vertices";
    case CutThroughStatus::unresolved: return "cut-through-unresolved";
    case CutThroughStatus::opposite_cut: return "cut-through-opposite-cut";
    case CutThroughStatus::missing_endpoints: return "cut-through-missing-endpoints";
    case CutThroughStatus::vertex_count: return "cut-through-vertex-count";
    case CutThroughStatus::full_face_validation: return "cut-through-full-face-validation";
    case CutThroughStatus::validation: return "cut-through-validation";
  }
  return "cut-through-unresolved";
}

}  // namespace

CutThroughMessage cut_through_message(const CutThroughOutcome& outcome) {
  switch (outcome.kind) {
    case CutThroughOutcome::Kind::needs_one_face: return {"cut-through-needs-one-face"};
    case CutThroughOutcome::Kind::missing_object: return {"cut-through-missing-object"};
    case CutThroughOutcome::Kind::failed: return {cut_through_status_message_id(outcome.status)};
    case CutThroughOutcome::Kind::committed:
      // A cut can succeed without leaving tunnel faces; that case has its own message and carries
      // no count.
      if (outcome.tunnel_faces == 0) return {"cut-through-opened"};
      return {"cut-through-created", true, outcome.tunnel_faces};
  }
  return {"cut-through-unresolved"};
}

std::expected<CutThroughOutcome, CommandFailure> cut_through(Document& document) {
  using Kind = CutThroughOutcome::Kind;
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::face || selection.object_ids.size() != 1 || selection.face_ids.size() != 1) {
    return CutThroughOutcome{Kind::needs_one_face};
  }
  // With exactly one object selected, both branches give the same id. It is copied because
  // `selection` refers into the document, whose selection is replaced below.
  const Uuid object_id = selection.active_object_id && selection.object_ids.contains(*selection.active_object_id)
                             ? *selection.active_object_id
                             : *selection.object_ids.begin();
  const Uuid face_id = *selection.face_ids.begin();
  const auto& objects = document.model.objects;
  const auto object_it =
      std::find_if(objects.begin(), objects.end(), [&](const SceneObject& o) { return o.id == object_id; });
  if (object_it == objects.end()) return CutThroughOutcome{Kind::missing_object};

  CutThroughResult result = cut_face_through(object_it->mesh, face_id);
  if (result.status != kCutThroughSucceeded) {
    // The cast passes the failure value on unchanged, so the failure values of cut_face_through
    // must line up with those of CutThroughStatus.
    return CutThroughOutcome{Kind::failed, static_cast<CutThroughStatus>(result.status)};
  }
  // Counted before the ids are moved, because the count is still needed for the outcome at the
  // end.
  const std::uint64_t count = result.tunnel_face_ids.size();
  IdSet tunnel_faces = std::move(result.tunnel_face_ids);
  const EditOutcome outcome =
      commit_command_edit(document, edit::SetObjectMeshes{{ObjectMeshEntry{std::move(result.mesh), object_id}}});
  if (!outcome) return std::unexpected(outcome.error());
  // An edit that changed nothing keeps the old selection, since the tunnel faces would not be in
  // the document.
  if (outcome->changed) {
    SelectionState after = new_selection();
    after.mode = SelectionMode::face;
    after.object_ids = {object_id};
    after.face_ids = std::move(tunnel_faces);
    set_selection(document, std::move(after), CommandId::move);
  }
  // The status is a filler here: cut_through_message reads it for failed outcomes and ignores it
  // for committed ones.
  return CutThroughOutcome{Kind::committed, CutThroughStatus::invalid_source, count};
}

}  // namespace rulka
