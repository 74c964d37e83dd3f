#pragma once
// What the user has picked: a mode and, per element kind, an id set with an
// optional active id. Sets are hash sets with arbitrary iteration order:
// "the first member" of a set is any member, and nothing may depend on which.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/selection_field.hpp"

namespace rulka {

struct ProjectModel;
struct SceneObject;
struct Document;

using SelectionMode = ComponentSelectionMode;

// Every field keeps a stamp of its last change (see selection_field.hpp):
// reads look like plain fields, writes go through members that notice them.
struct SelectionState {
  SelectionState() = default;  // not an aggregate: no state is put together from another's fields
  SelectionModeField mode;     // object mode
  SelectionIdSet object_ids;
  SelectionActiveId active_object_id;
  SelectionIdSet vertex_ids;
  SelectionActiveId active_vertex_id;
  SelectionIdSet edge_ids;
  SelectionActiveId active_edge_id;
  SelectionIdSet face_ids;
  SelectionActiveId active_face_id;
  // Sets compare by content, whatever their order; stamps are not compared.
  friend bool operator==(const SelectionState&, const SelectionState&) = default;
};

// The selection's change stamp: the newest of its fields' stamps. Any change
// gives it a new value, reads never do, and a copy keeps it; two selections
// with one stamp (in any states) are equal, so a cache keyed on the stamp
// never serves a stale result. Unequal stamps may still hold equal
// selections (built apart, or assigned): compare with == where that matters.
std::uint64_t selection_change_stamp(const SelectionState& selection);

// Object mode, nothing selected.
SelectionState new_selection();
inline SelectionState clone_selection(const SelectionState& selection) { return selection; }
inline bool selection_states_equal(const SelectionState& a, const SelectionState& b) { return a == b; }

// Object mode with the model's first object selected and active, if any.
SelectionState default_selection_for(const ProjectModel& model);

// A copy holding only ids that exist somewhere in the model; an active id
// survives only as a member of its (new) set.
SelectionState sanitize_selection(const SelectionState& selection, const ProjectModel& model);

// Empties the vertex, edge and face sets and their actives, in place.
void clear_component_selection(SelectionState& selection);

// The active object when it is selected, else any selected object.
std::optional<Uuid> selection_primary_object_id(const SelectionState& selection);

// The selection after switching to `mode` (always sanitised first).
SelectionState convert_selection_to_mode(const SelectionState& selection, ComponentSelectionMode mode,
                                         const ProjectModel& model);

// False when the object or any ancestor is hidden; a parent chain that loops
// or names a missing object ends the walk. An ancestor is the first object
// with its id. Linear in the objects however deep the chain; callers asking
// it of many objects take visible_objects instead.
bool is_object_visible(const ProjectModel& model, const SceneObject& object);

// is_object_visible of every object at once, entry i (0 or 1) for
// objects[i], in one pass however deep the hierarchy.
std::vector<std::uint8_t> visible_objects(std::span<const SceneObject> objects);
// The same over parents already found: parents[i] is the position of
// objects[i]'s parent, or any value not below the list's size for none (a
// missing parent ends the walk as no parent does).
inline constexpr std::uint32_t kNoParentPosition = 0xFFFFFFFFu;
std::vector<std::uint8_t> visible_through_parents(std::span<const SceneObject> objects,
                                                  std::span<const std::uint32_t> parents);

// Selection queries: each walks its list in order and inserts ids into `out`.
void objects_owning_selected_components(std::span<const SceneObject> objects, ComponentSelectionMode mode,
                                        const IdSet& vertex_ids, const IdSet& edge_ids, const IdSet& face_ids,
                                        IdSet& out);
void edges_touching_vertices(std::span<const Edge> edges, const IdSet& vertex_ids, IdSet& out);
void edges_covered_by_vertices(std::span<const Edge> edges, const IdSet& vertex_ids, IdSet& out);
void faces_selected_or_touching_vertices(std::span<const Face> faces, const IdSet& face_ids, const IdSet& vertex_ids,
                                         IdSet& out);
void faces_covered_by_vertices(std::span<const Face> faces, const IdSet& vertex_ids, IdSet& out);
// Every face with at least one corner in `vertex_ids`.
void collect_faces_touching_vertices(std::span<const Face> faces, const IdSet& vertex_ids, IdSet& out);
void faces_in_set(std::span<const Face> faces, const IdSet& face_ids, IdSet& out);
void selected_faces_of_mesh(std::span<const Face> faces, const Document& document, IdSet& out);
void faces_not_in_set(std::span<const Face> faces, const IdSet& face_ids, IdSet& out);
void collect_selected_vertex_ids(std::span<const Vertex> vertices, const IdSet& vertex_ids, IdSet& out);
void selected_vertices_of_mesh(std::span<const Vertex> vertices, const SelectionState& selection, IdSet& out);
void interior_selected_vertices(std::span<const Vertex> vertices, const IdSet& vertex_ids, std::span<const Edge> edges,
                                IdSet& out);

// Every edge of every selected object (document order, then mesh order) whose
// id is selected; nothing when no object is selected.
std::vector<const Edge*> selected_edges_of_selected_objects(const ProjectModel& model, const SelectionState& selection);

}  // namespace rulka
