/*
 * Copies selected objects or faces into new objects, and splits selected faces off into an object
 * of their own. Both commands build their new objects through copy_record, which gives fresh ids
 * and carries UVs and hidden faces over to the new mesh. Everything is prepared from clones of the
 * source objects and then committed as one batch, so early exits leave the document alone.
 * duplicate_selection also checks the size limits first and selects the copies afterwards.
 */
#include "rulka/core/command/duplicate_separate.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/copy_support.hpp"
#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/edit_limits.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/hidden_face_pruning.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/extract_faces.hpp"
#include "rulka/core/modeling/remove_faces.hpp"
#include "rulka/core/scene/component_references.hpp"
#include "rulka/core/topology/mesh_copies.hpp"

namespace rulka {
namespace {

// The record of a copy: the source's fields, with a fresh id, the new name,
// mesh, UVs and hidden faces, no children. `face_filter` chose the copied
// source faces (none: all of them).
SceneObject copy_record(const SceneObject& source, std::string name, Mesh mesh, const IdSet* face_filter,
                        bool keep_components) {
  SceneObject copy;
  copy.id = new_uuid();
  copy.name = std::move(name);
  // Whole-object duplicates keep their components; copies made from some of the faces do not.
  if (keep_components) copy.components = source.components;
  copy.layer_id = source.layer_id;
  copy.transform = source.transform;
  copy.pivot = source.pivot;
  copy.parent_id = source.parent_id;
  copy.is_visible = source.is_visible;
  copy.subdivision_level = source.subdivision_level;
  copy.quick_palette_material_ids = source.quick_palette_material_ids;
  copy.is_quick_palette_locked = source.is_quick_palette_locked;
  // Both this call and the next compare the source mesh with the new one, so they must run before
  // `mesh` is moved into the copy.
  copy.uv_workspace = remap_uv_workspace(source.uv_workspace, source.mesh, mesh, face_filter);
  fold_object_records(source, source.mesh.faces, face_filter, mesh.faces, copy.hidden_face_ids);
  copy.mesh = std::move(mesh);
  return copy;
}

// The library with a retargeted copy of every track of a duplicated object
// appended to its clip; nothing when no clip holds such a track.
std::optional<AnimationLibrary> library_with_copied_tracks(const AnimationLibrary& library, const IdMap<Uuid>& copies) {
  AnimationLibrary changed = library;
  bool appended = false;
  for (TransformAnimationClip& clip : changed.clips) {
    // The count is fixed before the loop, so tracks appended on the way are not visited and copied
    // again.
    const std::size_t original_count = clip.tracks.size();
    for (std::size_t i = 0; i < original_count; ++i) {
      const auto copy = copies.find(clip.tracks[i].target_object_id);
      if (copy == copies.end()) continue;
      // A copy, not a reference: push_back below can reallocate the vector the track lives in.
      ObjectTransformTrack track = clip.tracks[i];
      // Track ids stay unique within the clip.
      track.id = new_uuid();
      track.target_object_id = copy->second;
      clip.tracks.push_back(std::move(track));
      appended = true;
    }
  }
  // Nothing tells the caller to leave the animation edit out of the batch.
  if (!appended) return std::nullopt;
  return changed;
}

// Each copy holds its source's size, or its selected faces' share of it.
std::optional<CommandFailure> duplicate_refusal(const Document& document) {
  const SelectionState& selection = document.selection;
  DocumentSize made;
  for (const SceneObject* source : objects_in_document_order(document.model, selection.object_ids)) {
    const DocumentSize size = object_size(*source);
    if (selection.mode != SelectionMode::face) {
      made += size;
      continue;
    }
    // In face mode a source counts by its share: with 2 of its 8 faces selected it adds about a
    // quarter of its size.
    std::uint64_t selected = 0;
    for (const Face& face : source->mesh.faces) selected += selection.face_ids.contains(face.id) ? 1 : 0;
    made += scaled_to_faces(size, selected);
  }
  // Duplicating removes nothing, hence the empty size.
  return refusal_beyond_limits(document, {}, made);
}

}  // namespace

// Strips a final counter of 2 or more, so that copies are numbered from the bare name: "Box 2" and
// "Box +3" give "Box". "Box 1", "Box 3a" and a number too large for 32 bits stay whole, and so
// does a name whose last space is its first character. Just one counter goes: "Box 2 3" gives "Box
// 2".
std::string name_without_trailing_counter(std::string_view name) {
  const std::size_t space = name.rfind(' ');
  if (space == std::string_view::npos || space == 0) return std::string(name);
  std::string_view counter = name.substr(space + 1);
  // Removed by hand, because from_chars does not accept a plus sign.
  if (!counter.empty() && counter.front() == '+') counter.remove_prefix(1);
  if (counter.empty() || counter.front() < '0' || counter.front() > '9') return std::string(name);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(counter.data(), counter.data() + counter.size(), value);
  // The digits must reach the end of the name; stopping early, as in "3a", means this is no
  // counter.
  if (error != std::errc{} || end != counter.data() + counter.size() || value < 2) return std::string(name);
  return std::string(name.substr(0, space));
}

// In object mode copies each selected object whole; in face mode makes one new object per source
// from its selected faces. Other modes change nothing.
EditOutcome duplicate_selection(Document& document) {
  const SelectionState& selection = document.selection;
  const bool face_mode = selection.mode == SelectionMode::face;
  if (!face_mode && selection.mode != SelectionMode::object) return unchanged_outcome();
  // Checked before the sources are cloned, so an oversized request does not first pay for the
  // copies.
  if (auto refused = duplicate_refusal(document)) return failed_outcome(*refused);
  const std::vector<SceneObject> sources = clone_objects_in_set(document.model.objects, selection.object_ids);
  if (sources.empty()) return unchanged_outcome();

  std::unordered_set<std::string> taken;
  for (const SceneObject& object : document.model.objects) taken.insert(object.name);
  IdMap<Uuid> copy_ids;
  std::vector<ObjectInsertion> records;
  for (const SceneObject& source : sources) {
    std::optional<SceneObject> copy;
    if (face_mode) {
      const IdSet face_ids = mesh_face_ids_in(source.mesh, selection.face_ids);
      std::optional<Mesh> mesh = extract_selected_faces(source.mesh, face_ids);
      // A source that yields no mesh for the selected faces is skipped and does not stop the
      // others.
      if (!mesh) continue;
      copy = copy_record(source, unique_name_in_set(taken, source.name + " Copy"), std::move(*mesh), &face_ids, false);
    } else {
      copy = copy_record(source, unique_name_in_set(taken, name_without_trailing_counter(source.name)),
                         clone_mesh_with_new_ids(source.mesh), nullptr, true);
    }
    copy_ids.insert_or_assign(source.id, copy->id);
    // Counts the records made so far, not the sources, so skipped sources leave no gap: with 5
    // objects the first two copies go to 5 and 6.
    const std::uint64_t index = document.model.objects.size() + records.size();
    records.push_back(ObjectInsertion{std::move(*copy), index});
  }
  if (records.empty()) return unchanged_outcome();
  // Waits until all copies exist, because a component can refer to an object whose copy is made
  // later in the loop above.
  for (ObjectInsertion& record : records) {
    if (record.object.components) remap_component_references(*record.object.components, copy_ids, true);
  }

  // The ids are gathered now because the records are moved into the edit next.
  std::vector<Uuid> new_ids;
  for (const ObjectInsertion& record : records) new_ids.push_back(record.object.id);
  edit::Batch batch;
  batch.edits.emplace_back(edit::CreateObjects{std::move(records)});
  if (!face_mode) {
    if (auto library = library_with_copied_tracks(document.model.animation, copy_ids)) {
      batch.edits.emplace_back(edit::SetAnimation{std::move(*library)});
    }
  }

  EditOutcome outcome = commit_command_edit(document, std::move(batch));
  if (outcome_changed(outcome)) {
    SelectionState after = fresh_selection(SelectionMode::object, IdSet(new_ids.begin(), new_ids.end()));
    // In face mode the first copy becomes active even among several; in object mode a copy becomes
    // active only when it is alone.
    if (face_mode || new_ids.size() == 1) after.active_object_id = new_ids.front();
    set_selection(document, std::move(after), CommandId::move);
  }
  return outcome;
}

// Splits the selected faces of one object into a new object placed last in the document. The
// source keeps the remaining faces, and both changes go into one batch so that the faces are never
// in both objects or in neither.
EditOutcome separate_faces(Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::face || selection.object_ids.size() != 1 || selection.face_ids.empty()) {
    return unchanged_outcome();
  }
  const Uuid source_id = selection.active_object_id && selection.object_ids.contains(*selection.active_object_id)
                             ? *selection.active_object_id
                             : *selection.object_ids.begin();
  const SceneObject* found = find_object(document.model, source_id);
  if (found == nullptr) return failed_outcome(EditError{source_id});
  const SceneObject source = clone_scene_object(*found);

  std::optional<Mesh> moved = extract_selected_faces(source.mesh, selection.face_ids);
  std::optional<Mesh> kept = remove_faces(source.mesh, selection.face_ids);
  // Both halves are needed; if either cannot be made, the object stays in one piece.
  if (!moved || !kept) return unchanged_outcome();
  // Narrows the selection to faces this mesh really has, for the UV and hidden-face transfer.
  const IdSet face_filter = mesh_face_ids_in(source.mesh, selection.face_ids);
  SceneObject part = copy_record(source, unique_object_name(document.model.objects, source.name + " Part"),
                                 std::move(*moved), &face_filter, false);

  std::vector<ObjectMeshEntry> meshes{ObjectMeshEntry{std::move(*kept), source.id}};
  // The moved faces' hidden state went with them into the part.
  std::vector<HiddenFacesEntry> pruned = collect_stale_hidden_face_prunes(document.model, meshes);
  edit::Batch batch;
  batch.edits.emplace_back(edit::SetObjectMeshes{std::move(meshes)});
  batch.edits.emplace_back(edit::CreateObjects{{ObjectInsertion{std::move(part), document.model.objects.size()}}});
  if (!pruned.empty()) batch.edits.emplace_back(edit::SetHiddenFaces{std::move(pruned)});
  return commit_command_edit(document, std::move(batch));
}

}  // namespace rulka
