/*
 * Builds the edit that takes another edit back, by reading from the document the values the
 * forward edit is about to overwrite. It therefore has to run before the forward edit is applied.
 * A single kind goes through InverseBuilder, which leaves the document as it is. A batch goes
 * through simulate_edit, which inverts and applies its members in turn, because a later member may
 * depend on what an earlier one did. build_inverse_edit then rolls that simulation back, while
 * other callers of simulate_edit may keep it applied.
 */
#include "rulka/core/edit/inverse.hpp"

#include <algorithm>

#include "edit/edit_internal.hpp"
#include "rulka/core/edit/snapshots.hpp"

namespace rulka::edit_detail {
namespace {

using InverseResult = std::expected<DocumentEdit, EditError>;

// One inverse entry per forward entry, from the entry's object as it is now.
template <class Entry, class Capture>
auto capture_entries(const Document& document, const std::vector<Entry>& entries, Capture capture)
    -> std::expected<std::vector<decltype(capture(std::declval<const SceneObject&>(), entries.front()))>, EditError> {
  using Out = decltype(capture(std::declval<const SceneObject&>(), entries.front()));
  const auto& objects = document.model.objects;
  // Entry is spelled out because a vector argument does not deduce std::span<const Entry>. An id
  // that names no object fails the whole capture before anything is copied.
  auto positions = locate_objects<Entry>(objects, entries);
  if (!positions) return std::unexpected(positions.error());
  std::vector<Out> out;
  out.reserve(entries.size());
  // The positions are in entry order, so index i pairs an entry with its object. Two entries for
  // one object both capture its present value, so the inverse restores that value whichever of
  // them is applied last.
  for (std::size_t i = 0; i < entries.size(); ++i) out.push_back(capture(objects[(*positions)[i]], entries[i]));
  return out;
}

// Wraps a list of inverse entries in the edit kind `Kind`.
template <class Kind, class Entries>
InverseResult wrap(std::expected<Entries, EditError>&& entries) {
  // The error passes through with its object id, so the callers can hand over a capture's result
  // unchecked.
  if (!entries) return std::unexpected(entries.error());
  return DocumentEdit(Kind{std::move(*entries)});
}

// The counterpart of capture_entries for kinds that name one object; here the capture returns the
// finished inverse edit instead of an entry.
template <class Single, class Capture>
InverseResult capture_single(const Document& document, const Single& forward, Capture capture) {
  const SceneObject* object = find_object(document.model, forward.object_id);
  if (object == nullptr) return std::unexpected(EditError{forward.object_id});
  return DocumentEdit(capture(*object));
}

InverseResult vertex_positions_inverse(const Document& document, const edit::SetVertexPositions& forward) {
  auto resolved = resolve_vertex_entries(document, forward.entries);
  if (!resolved) return std::unexpected(resolved.error());
  return DocumentEdit(capture_vertex_positions(document, forward, *resolved));
}

// Deleting an object can also concern the links of objects that stay, so the inverse holds the
// hierarchy of the whole model besides the deleted objects. The result is a Batch although the
// forward edit is a single kind.
InverseResult delete_objects_inverse(const Document& document, const edit::DeleteObjects& forward) {
  auto insertions = snapshot_deleted_objects(document.model, forward.object_ids);
  if (!insertions) return std::unexpected(insertions.error());
  edit::SetHierarchy links;
  links.entries.reserve(document.model.objects.size());
  // Runs before the deletion, so the objects about to go are listed too. Deleting A from a model
  // of P, A and B gives one insertion and three link entries.
  for (const SceneObject& object : document.model.objects) {
    links.entries.push_back(ObjectHierarchyLinks{object.children_ids, object.id, object.parent_id});
  }
  edit::Batch batch;
  batch.edits.reserve(2);
  // Creation has to come first: the link entries name the deleted objects, which must exist again
  // when the links are set.
  batch.edits.emplace_back(edit::CreateObjects{std::move(*insertions)});
  batch.edits.emplace_back(std::move(links));
  return DocumentEdit(std::move(batch));
}

// One overload per edit kind, picked by std::visit; a new kind without an overload does not
// compile. The edits are filled by position and their member order differs: the id comes first in
// SetObjectTransform but last in RenameObject.
struct InverseBuilder {
  const Document& document;
  const ProjectModel& model() const { return document.model; }

  InverseResult operator()(const edit::SetObjectComponents& f) const {
    return capture_single(document, f, [&](const SceneObject& o) {
      return edit::SetObjectComponents{o.components, f.object_id};
    });
  }
  InverseResult operator()(const edit::SetProjectIdentity&) const {
    return DocumentEdit(edit::SetProjectIdentity{model().id});
  }
  InverseResult operator()(const edit::SetProjectMetadata&) const {
    return DocumentEdit(edit::SetProjectMetadata{model().title, model().metadata});
  }
  InverseResult operator()(const edit::MergeProject&) const {
    // Copies the whole scene content instead of working out what the merge will touch. Undoing a
    // RestoreSceneContent needs the same copy.
    return DocumentEdit(edit::RestoreSceneContent{clone_scene_content(model())});
  }
  InverseResult operator()(const edit::RestoreSceneContent&) const {
    return DocumentEdit(edit::RestoreSceneContent{clone_scene_content(model())});
  }
  InverseResult operator()(const edit::SetSceneLayers&) const {
    return DocumentEdit(edit::SetSceneLayers{model().layers});
  }
  InverseResult operator()(const edit::SetObjectLayers& f) const {
    return wrap<edit::SetObjectLayers>(capture_entries(document, f.entries, [](const SceneObject& o, const auto& e) {
      return ObjectLayerAssignment{o.layer_id, e.object_id};
    }));
  }
  InverseResult operator()(const edit::SetHierarchy& f) const {
    return wrap<edit::SetHierarchy>(capture_entries(document, f.entries, [](const SceneObject& o, const auto& e) {
      return ObjectHierarchyLinks{o.children_ids, e.object_id, o.parent_id};
    }));
  }
  InverseResult operator()(const edit::ImportSvg& f) const {
    // The imported objects are not in the document yet, so their ids come from the forward edit.
    // The materials are captured as a whole list, which sets back whatever the import does to
    // them.
    edit::DeleteObjects deletion;
    deletion.object_ids.reserve(f.objects.size());
    for (const ObjectInsertion& insertion : f.objects) deletion.object_ids.push_back(insertion.object.id);
    edit::Batch batch;
    batch.edits.reserve(2);
    batch.edits.emplace_back(std::move(deletion));
    batch.edits.emplace_back(edit::SetMaterials{model().materials});
    return DocumentEdit(std::move(batch));
  }
  InverseResult operator()(const edit::SetAnimation&) const {
    return DocumentEdit(edit::SetAnimation{model().animation});
  }
  InverseResult operator()(const edit::SetProjectUnit&) const {
    return DocumentEdit(edit::SetProjectUnit{model().project_unit});
  }
  InverseResult operator()(const edit::SetReferenceImage&) const {
    return DocumentEdit(edit::SetReferenceImage{model().reference_image});
  }
  InverseResult operator()(const edit::SetRenderSettings&) const {
    return DocumentEdit(edit::SetRenderSettings{model().render_settings});
  }
  InverseResult operator()(const edit::SetObjectUv& f) const {
    return wrap<edit::SetObjectUv>(snapshot_object_uv(model(), f.entries));
  }
  InverseResult operator()(const edit::SetMaterials&) const {
    return DocumentEdit(edit::SetMaterials{model().materials});
  }
  InverseResult operator()(const edit::SetObjectTransform& f) const {
    return capture_single(document, f, [&](const SceneObject& o) {
      return edit::SetObjectTransform{f.object_id, o.transform};
    });
  }
  InverseResult operator()(const edit::SetObjectTransforms& f) const {
    return wrap<edit::SetObjectTransforms>(
        capture_entries(document, f.entries, [](const SceneObject& o, const auto& e) {
          return ObjectTransformEntry{e.object_id, o.transform};
        }));
  }
  InverseResult operator()(const edit::SetVertexPositions& f) const { return vertex_positions_inverse(document, f); }
  InverseResult operator()(const edit::SetObjectMeshes& f) const {
    return wrap<edit::SetObjectMeshes>(snapshot_object_meshes(model(), f.entries));
  }
  InverseResult operator()(const edit::SetMeshesAndTransforms& f) const {
    return wrap<edit::SetMeshesAndTransforms>(snapshot_meshes_and_transforms(model(), f.entries));
  }
  InverseResult operator()(const edit::SetSubdivisionLevels& f) const {
    return wrap<edit::SetSubdivisionLevels>(
        capture_entries(document, f.entries, [](const SceneObject& o, const auto& e) {
          return SubdivisionLevelEntry{e.object_id, o.subdivision_level};
        }));
  }
  InverseResult operator()(const edit::SetObjectVisibilities& f) const {
    return wrap<edit::SetObjectVisibilities>(
        capture_entries(document, f.entries, [](const SceneObject& o, const auto& e) {
          return ObjectVisibilityEntry{o.is_visible, e.object_id};
        }));
  }
  InverseResult operator()(const edit::SetHiddenFaces& f) const {
    return wrap<edit::SetHiddenFaces>(snapshot_hidden_faces(model(), f.entries));
  }
  InverseResult operator()(const edit::CreateObjects& f) const {
    // Needs nothing from the document: the ids to delete are those the forward edit brings. An
    // empty creation gives an empty deletion.
    edit::DeleteObjects deletion;
    deletion.object_ids.reserve(f.objects.size());
    for (const ObjectInsertion& insertion : f.objects) deletion.object_ids.push_back(insertion.object.id);
    return DocumentEdit(std::move(deletion));
  }
  InverseResult operator()(const edit::DeleteObjects& f) const { return delete_objects_inverse(document, f); }
  // simulate_edit and build_inverse_edit both branch off batches before they get here; the
  // overload is needed for std::visit to cover the kind.
  InverseResult operator()(const edit::Batch&) const {
    // Batches need the simulation, which changes the document.
    return std::unexpected(EditError{});
  }
  InverseResult operator()(const edit::RenameObject& f) const {
    return capture_single(document, f, [&](const SceneObject& o) { return edit::RenameObject{o.name, f.object_id}; });
  }
  InverseResult operator()(const edit::SetObjectVisibility& f) const {
    return capture_single(document, f, [&](const SceneObject& o) {
      return edit::SetObjectVisibility{o.is_visible, f.object_id};
    });
  }
};

}  // namespace

std::expected<DocumentEdit, EditError> inverse_of_single(const Document& document, const DocumentEdit& forward) {
  return std::visit(InverseBuilder{document}, forward.value);
}

// Leaves the document changed on success. Take a batch that moves A from 0 to 1 and then to 2: the
// first inverse holds 0, the second 1, and reversed they run 1, then 0. Inverting both members
// against the untouched document would lose the step in between, and would fail for a member that
// names an object created earlier in the batch.
std::expected<DocumentEdit, EditError> simulate_edit(Document& document, const DocumentEdit& forward, Journal& journal,
                                                     MadeObjects* made) {
  if (const auto* batch = forward.get_if<edit::Batch>()) {
    edit::Batch inverse;
    inverse.edits.reserve(batch->edits.size());
    for (const DocumentEdit& member : batch->edits) {
      auto member_inverse = simulate_edit(document, member, journal, made);
      // The members before this one stay applied; their changes are in the journal for the caller
      // to roll back.
      if (!member_inverse) return member_inverse;
      inverse.edits.push_back(std::move(*member_inverse));
    }
    // Undoing runs the last member's inverse first.
    std::reverse(inverse.edits.begin(), inverse.edits.end());
    // Only this level's list was reversed. A member's own inverse batch, such as creation then
    // links for a deletion, keeps its inner order.
    return DocumentEdit(std::move(inverse));
  }
  // The inverse is read before the edit is applied, since afterwards the old values are no longer
  // in the document.
  auto inverse = inverse_of_single(document, forward);
  if (!inverse) return inverse;
  const Status applied = apply_journaled(document, forward, journal, made);
  if (!applied) return std::unexpected(applied.error());
  return inverse;
}

}  // namespace rulka::edit_detail

namespace rulka {

// Takes the document by non-const reference because a batch is really applied for a while; on
// return its changes have been rolled back. Other kinds only read it.
std::expected<DocumentEdit, EditError> build_inverse_edit(Document& document, const DocumentEdit& forward) {
  if (!forward.is<edit::Batch>()) return edit_detail::inverse_of_single(document, forward);
  edit_detail::Journal journal;
  try {
    auto inverse = edit_detail::simulate_edit(document, forward, journal);
    // The journal began empty, so rolling back to 0 undoes every recorded step. This runs for a
    // failed simulation as well, whose error is then returned.
    journal.roll_back(document, 0);
    return inverse;
  } catch (...) {
    // Running out of memory part way through would otherwise leave the earlier members applied.
    journal.roll_back(document, 0);
    throw;
  }
}

}  // namespace rulka
