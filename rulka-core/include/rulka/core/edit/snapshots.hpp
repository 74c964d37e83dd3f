#pragma once
// Per-entry snapshots of the objects a list edit names, taken from the
// document: the inverse of an edit holds what the edit will overwrite. Each
// fold walks its input in order and returns the full list or the first
// object id that names no object. Objects are found by id (first match in
// document order); the document is never changed.
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/project_model.hpp"

namespace rulka {

// Copies of each named object's current mesh.
std::expected<std::vector<ObjectMeshEntry>, EditError> snapshot_object_meshes(const ProjectModel& model,
                                                                              std::span<const ObjectMeshEntry> entries);

// Copies of each named object's current mesh, transform and pivot.
std::expected<std::vector<ObjectMeshPlacement>, EditError> snapshot_meshes_and_transforms(
    const ProjectModel& model, std::span<const ObjectMeshPlacement> entries);

// Copies of each named object's hidden-face set.
std::expected<std::vector<HiddenFacesEntry>, EditError> snapshot_hidden_faces(
    const ProjectModel& model, std::span<const HiddenFacesEntry> entries);

// Copies of each named object's mesh and UV workspace.
std::expected<std::vector<ObjectUvState>, EditError> snapshot_object_uv(const ProjectModel& model,
                                                                        std::span<const ObjectUvState> entries);

// A complete copy of each named object with its position in the object list.
// An id listed again is skipped: the object is captured once.
std::expected<std::vector<ObjectInsertion>, EditError> snapshot_deleted_objects(const ProjectModel& model,
                                                                                std::span<const Uuid> object_ids);

// Each entry's position carried through its object's own local placement
// (pivot, scale, rotation, position) into the parent's space; the parent
// chain is not applied.
std::expected<std::vector<Vector3>, EditError> vertex_entry_world_positions(
    const ProjectModel& model, std::span<const VertexPositionEntry> entries);

// The hierarchy links of every object after moving object `moved` under
// `new_parent` (none: to the top level): `moved` leaves every children list,
// is appended to the new parent's, and takes the new parent. Cycles and the
// parent's existence are the caller's business.
std::vector<ObjectHierarchyLinks> reparent_hierarchy_entries(const ProjectModel& model, const Uuid& moved,
                                                             const std::optional<Uuid>& new_parent);

}  // namespace rulka
