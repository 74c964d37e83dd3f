/*
 * Commits the results of the modeling tools to the document. The commit functions share one path:
 * check the input, take a snapshot of the selection, build new meshes per object, then hand them
 * to commit_tool_meshes, which commits and installs the follow-up selection and tool. The snapshot
 * matters because the callbacks that choose that selection run after the commit. Unusable input,
 * or a tool that produces nothing, ends as an unchanged outcome with selection and tool left
 * alone.
 */
#include "rulka/core/command/tool_commits.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/csg/cut_ring_faces.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/modeling/arc.hpp"
#include "rulka/core/modeling/circlify.hpp"
#include "rulka/core/modeling/edge_slide.hpp"
#include "rulka/core/modeling/extrude_edges.hpp"
#include "rulka/core/modeling/extrude_faces.hpp"
#include "rulka/core/modeling/inset_faces.hpp"
#include "rulka/core/modeling/knife_cut.hpp"
#include "rulka/core/modeling/loop_cut.hpp"
#include "rulka/core/modeling/mesh_closures.hpp"
#include "rulka/core/modeling/push_pull.hpp"
#include "rulka/core/modeling/solidify.hpp"

namespace rulka {
namespace {

// Extrude and solidify treat amounts up to this size, in either direction, as no change.
constexpr float kMinAmount = 1e-6f;

bool is_edge_or_face(SelectionMode mode) { return mode == SelectionMode::edge || mode == SelectionMode::face; }

// Negative amounts pass, since only the size is compared; NaN and infinity do not.
bool amount_passes(float amount) { return std::isfinite(amount) && std::fabs(amount) > kMinAmount; }

// Commits what the objects produced and installs `selection_after(edit)`,
// sanitised unless told otherwise, with `tool`.
template <class SelectionAfter>
EditOutcome commit_tool_meshes(Document& document, MeshCommandEdit edit, CommandId tool,
                               SelectionAfter&& selection_after, bool sanitize = true) {
  // Nothing is committed when no object produced a mesh, so the selection and the active tool also
  // stay.
  if (edit.empty()) return unchanged_outcome();
  // Only the meshes are moved out. The changed objects and result elements stay in the edit,
  // because selection_after reads them further down.
  std::vector<ObjectMeshEntry> entries = std::move(edit.entries);
  edit.entries.clear();
  EditOutcome outcome = commit_command_edit(document, edit::SetObjectMeshes{std::move(entries)});
  if (!outcome_changed(outcome)) return outcome;
  SelectionState after = selection_after(std::as_const(edit));
  // Has to follow the commit: the new selection may name elements that exist only in the committed
  // meshes, and checking against the old model would drop them.
  if (sanitize) after = sanitize_selection(after, document.model);
  set_selection(document, std::move(after), tool);
  return outcome;
}

// Fresh selection in `mode` of the changed objects with the result elements
// in the mode's set.
SelectionState result_selection(SelectionMode mode, const MeshCommandEdit& done) {
  // Modes other than edge put the result ids in the face set, so a tool whose result elements are
  // vertices must not use this helper.
  SelectionState selection = fresh_selection(mode, done.changed_objects);
  if (mode == SelectionMode::edge) {
    selection.edge_ids = done.result_elements;
  } else {
    selection.face_ids = done.result_elements;
  }
  return selection;
}

// The empty result for modes other than edge and face is what turns such modes away in
// commit_extrude_gizmo, which makes no mode check of its own.
std::optional<MeshEditResult> extrude_object(const Mesh& mesh, const SelectionState& snapshot, float amount,
                                             bool per_face) {
  if (snapshot.mode == SelectionMode::edge) {
    return extrude_edges(mesh, mesh_edge_ids_in(mesh, snapshot.edge_ids), amount);
  }
  if (snapshot.mode == SelectionMode::face) {
    return extrude_faces(mesh, mesh_face_ids_in(mesh, snapshot.face_ids), amount, per_face);
  }
  return std::nullopt;
}

// Solidify keeps the faces it works on, adds their other side and walls
// their open border: measured before the shells are made.
std::optional<CommandFailure> solidify_refusal(const Document& document, const SelectionState& selection) {
  const bool whole = selection.mode == SelectionMode::object;
  DocumentSize removed;
  DocumentSize made;
  for (const SceneObject* object : objects_in_document_order(document.model, selection.object_ids)) {
    const Mesh& mesh = object->mesh;
    std::uint64_t faces = 0;
    // Counts how many chosen faces use each side. Filled only for a partial selection; a whole
    // mesh gets by with its edge and corner totals.
    EdgeKeyMap<std::uint32_t> side_uses;
    std::uint64_t corners = 0;
    for (const Face& face : mesh.faces) {
      if (!whole && !selection.face_ids.contains(face.id)) continue;
      ++faces;
      corners += face.vertex_ids.size();
      if (whole) continue;
      for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) {
        // The modulo pairs the last corner with the first, which adds the closing side of the
        // face.
        ++side_uses[make_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % face.vertex_ids.size()])];
      }
    }
    // A side used by one face is open; a whole mesh uses each edge once or twice.
    std::uint64_t border = 0;
    if (whole) {
      // An inner edge accounts for two face corners and a border edge for one, so twice the edges
      // less the corners is the border. A lone quad gives 8 - 4 = 4, a closed cube 24 - 24 = 0.
      // The comparison keeps the unsigned subtraction from wrapping when edges are shared by more
      // than two faces.
      border = 2 * mesh.edges.size() > corners ? 2 * mesh.edges.size() - corners : 0;
    } else {
      // Two neighbouring quads have seven distinct sides, one of them used twice, which leaves a
      // border of six.
      for (const auto& [key, uses] : side_uses) border += uses == 1 ? 1 : 0;
    }
    const DocumentSize size = object_size(*object);
    removed += size;
    // Existing faces, their other sides and the border walls add up: a lone quad is measured as 1
    // + 1 + 4 = 6 faces.
    made += scaled_to_faces(size, mesh.faces.size() + faces + border);
  }
  return refusal_beyond_limits(document, removed, made);
}

}  // namespace

// Works on the selected objects together and keeps the mode, so extruded edges leave edges
// selected and extruded faces leave faces selected.
EditOutcome commit_extrude(Document& document, float amount, bool per_face) {
  if (!amount_passes(amount) || !is_edge_or_face(document.selection.mode)) return unchanged_outcome();
  const SelectionState snapshot = clone_selection(document.selection);
  MeshCommandEdit edit = collect_object_meshes(document, snapshot.object_ids, [&](const SceneObject& object) {
    return extrude_object(object.mesh, snapshot, amount, per_face);
  });
  return commit_tool_meshes(document, std::move(edit), CommandId::extrude,
                            [&](const MeshCommandEdit& done) { return result_selection(snapshot.mode, done); });
}

// Extrudes a single object even when several are selected, unlike commit_extrude. The active
// object is used if it is part of the selection, otherwise one of the selected objects.
EditOutcome commit_extrude_gizmo(Document& document, float amount, bool per_face) {
  if (!amount_passes(amount)) return unchanged_outcome();
  const SelectionState snapshot = clone_selection(document.selection);
  std::optional<Uuid> target;
  if (snapshot.active_object_id && snapshot.object_ids.contains(*snapshot.active_object_id)) {
    target = snapshot.active_object_id;
  } else if (!snapshot.object_ids.empty()) {
    target = *snapshot.object_ids.begin();  // any one of them will do
  }
  if (!target) return unchanged_outcome();
  // The id may be selected yet missing from the model; that counts as no change here, not as a
  // failure.
  const SceneObject* object = find_object(document.model, *target);
  if (object == nullptr) return unchanged_outcome();
  std::optional<MeshEditResult> result = extrude_object(object->mesh, snapshot, amount, per_face);
  if (!result) return unchanged_outcome();
  MeshCommandEdit edit;
  edit.add(object->id, std::move(*result));
  return commit_tool_meshes(document, std::move(edit), CommandId::extrude,
                            [&](const MeshCommandEdit& done) { return result_selection(snapshot.mode, done); });
}

// A direction of 1 sets the flag passed to arc_face, and other values leave it off. The height
// must be finite, but zero is passed on to arc_face.
EditOutcome commit_arc(Document& document, std::uint8_t segments, float height, std::uint8_t direction) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::face || !std::isfinite(height) || selection.face_ids.empty()) {
    return unchanged_outcome();
  }
  const SelectionState snapshot = clone_selection(selection);
  MeshCommandEdit edit = collect_object_meshes(
      document, snapshot.object_ids, [&](const SceneObject& object) -> std::optional<MeshEditResult> {
        auto arched =
            arc_face(object.mesh, mesh_face_ids_in(object.mesh, snapshot.face_ids), segments, height, direction == 1);
        if (!arched) return std::nullopt;
        return MeshEditResult{std::move(arched->mesh), std::move(arched->new_face_ids)};
      });
  return commit_tool_meshes(document, std::move(edit), CommandId::move,
                            [](const MeshCommandEdit& done) { return result_selection(SelectionMode::face, done); });
}

// Accepts the selection in whatever mode it is and passes on all three component sets, limited to
// the ids found in the object's mesh.
EditOutcome commit_circlify(Document& document, float influence, bool preserve_surface, bool regular_spacing) {
  const SelectionState snapshot = clone_selection(document.selection);
  MeshCommandEdit edit = collect_object_meshes(
      document, snapshot.object_ids, [&](const SceneObject& object) -> std::optional<MeshEditResult> {
        const Mesh& mesh = object.mesh;
        auto circled =
            circlify_selection(mesh, snapshot.mode, mesh_vertex_ids_in(mesh, snapshot.vertex_ids),
                               mesh_edge_ids_in(mesh, snapshot.edge_ids), mesh_face_ids_in(mesh, snapshot.face_ids),
                               influence, preserve_surface, regular_spacing);
        // An object in which no vertex moved is left out, so it gets no new mesh and a call that
        // moves nothing commits nothing.
        if (!circled || circled->moved_vertex_ids.empty()) return std::nullopt;
        return MeshEditResult{std::move(circled->mesh), std::move(circled->moved_vertex_ids)};
      });
  // The result elements are moved vertices whatever the mode, so they cannot serve as an edge or
  // face selection; the snapshot is restored instead.
  return commit_tool_meshes(document, std::move(edit), CommandId::move,
                            [&](const MeshCommandEdit&) { return snapshot; });
}

// Takes strictly positive amounts without the minimum that extrude applies, so even a tiny inset
// reaches inset_faces.
EditOutcome commit_inset(Document& document, float amount, bool region) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::face || !std::isfinite(amount) || !(amount > 0.0f) ||
      selection.face_ids.empty()) {
    return unchanged_outcome();
  }
  const SelectionState snapshot = clone_selection(selection);
  MeshCommandEdit edit = collect_object_meshes(document, snapshot.object_ids, [&](const SceneObject& object) {
    return inset_faces(object.mesh, mesh_face_ids_in(object.mesh, snapshot.face_ids), amount, region);
  });
  return commit_tool_meshes(document, std::move(edit), CommandId::inset,
                            [](const MeshCommandEdit& done) { return result_selection(SelectionMode::face, done); });
}

EditOutcome commit_edge_slide(Document& document, float amount) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::edge || !std::isfinite(amount) || selection.edge_ids.empty()) {
    return unchanged_outcome();
  }
  const SelectionState snapshot = clone_selection(selection);
  // The slide follows the symmetry axes set on the model, not an argument, so the same amount can
  // move different edges when symmetry is switched on.
  const SymmetryAxisSet axes = document.model.symmetry.axes;
  MeshCommandEdit edit = collect_object_meshes(
      document, snapshot.object_ids, [&](const SceneObject& object) -> std::optional<MeshEditResult> {
        auto slid = slide_edges(object.mesh, mesh_edge_ids_in(object.mesh, snapshot.edge_ids), amount, axes);
        if (!slid) return std::nullopt;
        // Selects the edges that slide_edges reports instead of reusing the ids from the snapshot.
        return MeshEditResult{std::move(slid->mesh), std::move(slid->edge_ids)};
      });
  return commit_tool_meshes(document, std::move(edit), CommandId::edge_slide,
                            [](const MeshCommandEdit& done) { return result_selection(SelectionMode::edge, done); });
}

// Starts from edges or faces but always ends with faces selected, so a cut begun in edge mode also
// changes the selection mode.
EditOutcome commit_loop_cut(Document& document, float position, bool mirror) {
  if (!std::isfinite(position) || !is_edge_or_face(document.selection.mode)) return unchanged_outcome();
  const SelectionState snapshot = clone_selection(document.selection);
  MeshCommandEdit edit = collect_object_meshes(document, snapshot.object_ids, [&](const SceneObject& object) {
    const Mesh& mesh = object.mesh;
    // Face selections are first turned into seed edges, so loop_cut has one kind of input.
    // loop_cut_selection_issue derives its seeds the same way and must stay in step with this.
    const IdSet edges = snapshot.mode == SelectionMode::edge
                            ? mesh_edge_ids_in(mesh, snapshot.edge_ids)
                            : faces_to_loop_cut_edges(mesh, mesh_face_ids_in(mesh, snapshot.face_ids));
    return loop_cut(mesh, edges, position, mirror);
  });
  return commit_tool_meshes(document, std::move(edit), CommandId::move,
                            [](const MeshCommandEdit& done) { return result_selection(SelectionMode::face, done); });
}

// Null means either that some selected object has a usable seed or that the mode is neither edge
// nor face. One usable object is enough, even if the others have none.
const char* loop_cut_selection_issue(const Document& document) {
  const SelectionState& selection = document.selection;
  if (!is_edge_or_face(selection.mode)) return nullptr;
  const bool edges = selection.mode == SelectionMode::edge;
  for (const SceneObject& object : document.model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    const Mesh& mesh = object.mesh;
    const IdSet seeds = edges ? mesh_edge_ids_in(mesh, selection.edge_ids)
                              : faces_to_loop_cut_edges(mesh, mesh_face_ids_in(mesh, selection.face_ids));
    if (loop_cut_has_seed(mesh, seeds)) return nullptr;
  }
  // Also reached when no selected object is found in the model. The result is a string literal, so
  // the caller must not free it.
  return edges ? "loop-cut-needs-quad-edges" : "loop-cut-needs-adjacent-faces";
}

// Thickness may be negative, but its size must exceed kMinAmount.
EditOutcome commit_solidify(Document& document, float thickness) {
  const SelectionMode mode = document.selection.mode;
  if ((mode != SelectionMode::object && mode != SelectionMode::face) || !amount_passes(thickness)) {
    return unchanged_outcome();
  }
  const SelectionState snapshot = clone_selection(document.selection);
  // Measured up front, so a request beyond the limits fails before any shell is built.
  if (auto refused = solidify_refusal(document, snapshot)) return failed_outcome(*refused);
  MeshCommandEdit edit = collect_object_meshes(document, snapshot.object_ids, [&](const SceneObject& object) {
    if (mode == SelectionMode::object) return solidify_entire_mesh(object.mesh, thickness);
    return solidify_faces(object.mesh, mesh_face_ids_in(object.mesh, snapshot.face_ids), thickness, false);
  });
  if (mode == SelectionMode::object) {
    // Whole objects keep their ids when their meshes are replaced, so the snapshot goes back as it
    // was, without sanitizing.
    return commit_tool_meshes(
        document, std::move(edit), CommandId::move, [&](const MeshCommandEdit&) { return snapshot; }, false);
  }
  return commit_tool_meshes(document, std::move(edit), CommandId::move,
                            [](const MeshCommandEdit& done) { return result_selection(SelectionMode::face, done); });
}

// Refuses only an exact zero, so an amount of 1e-7 that extrude would ignore is still applied
// here.
EditOutcome commit_push_pull(Document& document, float amount) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::face || !std::isfinite(amount) || amount == 0.0f || selection.face_ids.empty()) {
    return unchanged_outcome();
  }
  const SelectionState snapshot = clone_selection(selection);
  MeshCommandEdit edit = collect_object_meshes(document, snapshot.object_ids, [&](const SceneObject& object) {
    return push_pull_faces(object.mesh, mesh_face_ids_in(object.mesh, snapshot.face_ids), amount);
  });
  return commit_tool_meshes(document, std::move(edit), CommandId::push_pull, [&](const MeshCommandEdit& done) {
    SelectionState after = result_selection(SelectionMode::face, done);
    // With one object selected it is also made active; with several, the active object stays as
    // result_selection left it.
    if (snapshot.object_ids.size() == 1) after.active_object_id = *snapshot.object_ids.begin();
    return after;
  });
}

// Cuts one face along the given points. Both the object and the face must be selected, so a stale
// request aimed at something no longer selected changes nothing.
EditOutcome commit_tool_mesh_change(Document& document, const Uuid& object_id, const Uuid& face_id,
                                    std::span<const Vector3> points) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::face || !selection.object_ids.contains(object_id) ||
      !selection.face_ids.contains(face_id) || points.size() < 2) {
    return unchanged_outcome();
  }
  const SceneObject* object = find_object(document.model, object_id);
  // Selected but absent from the model is reported as a failure that names the object, where
  // commit_extrude_gizmo returns an unchanged outcome.
  if (object == nullptr) return failed_outcome(CommandFailure(CommandFailureKind::missing_object, object_id));
  std::optional<MeshEditResult> result;
  // Two points make a segment for the knife; three or more are treated as a ring, after which its
  // cap face is the one selected.
  if (points.size() == 2) {
    result = knife_cut_segment(object->mesh, face_id, points[0], points[1]);
  } else if (auto cut = build_cut_ring_faces(object->mesh, face_id, points, CutRingBand::paired)) {
    result = wrap_single_selected_id(std::move(cut->mesh), cut->cap_face_id);
  }
  // Both kinds of cut end here when they produce nothing, leaving the document untouched.
  if (!result) return unchanged_outcome();
  MeshCommandEdit edit;
  edit.add(object_id, std::move(*result));
  return commit_tool_meshes(document, std::move(edit), CommandId::cut,
                            [](const MeshCommandEdit& done) { return result_selection(SelectionMode::face, done); });
}

}  // namespace rulka
