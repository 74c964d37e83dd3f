#pragma once
// Merging a project downloaded from the online library into the open
// document: every object, material, layer and clip is copied with fresh ids,
// references among them follow, lengths are converted to the document's
// unit and names are made unique (library_names.hpp). The result is one
// merge-project edit; the document is only read.
//
// The downloaded project is outside input. Before its objects enter the
// document they are repaired as a loaded file is, and more: parent cycles
// are broken, parents, children, layers, materials, UV maps, hidden faces,
// aim targets, tracks and property keys that name nothing are dropped or
// repaired, subdivision levels and atlas sizes are bounded, UV maps follow
// the meshes and the clips are normalised.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/project_model.hpp"

namespace rulka {

// Meters per project unit: 0.001, 0.01, 1 or 0.0254.
float project_unit_meters(ProjectUnit unit);

// Names for merged items whose trimmed name is empty (the English texts are
// "Object", "Material" and "Layer").
struct LibraryFallbackNames {
  std::string object = "Object";
  std::string material = "Material";
  std::string layer = "Layer";
};

// The edit that adds `downloaded` to the document. `active_object` is the
// downloaded project's saved active object; the merged copy of it becomes
// active, else the first merged object. The edit's selection selects the
// merged objects in object mode (none when nothing was merged).
edit::MergeProject merge_library_project(const Document& document, const ProjectModel& downloaded,
                                         const std::optional<Uuid>& active_object, const LibraryFallbackNames& names);

// Maps from every id of the list to a fresh id (a repeated id keeps its
// first mapping). Vertices: fresh_vertex_id_map in topology/element_copies.
IdMap<Uuid> fresh_object_id_map(std::span<const SceneObject> objects);
IdMap<Uuid> fresh_clip_id_map(std::span<const TransformAnimationClip> clips);

// Keeps, in order, the keys whose clip is in `clip_map`, with the mapped id.
void remap_property_key_clips(std::vector<ScenePropertyKey>& keys, const IdMap<Uuid>& clip_map);
// Keeps, in order, the tracks whose target is a key of `object_map`.
void retain_tracks_of_mapped_objects(std::vector<ObjectTransformTrack>& tracks, const IdMap<Uuid>& object_map);
// The map's face entries under their mapped ids (unmapped faces dropped).
void remap_uv_face_coordinates(UvMap& map, const IdMap<Uuid>& face_map);
// The map's seams with both ends mapped, smaller id first (seams with an
// unmapped end dropped).
void remap_uv_seam_edges(UvMap& map, const IdMap<Uuid>& vertex_map);

// Clears the parent link that closes each parent cycle among `objects`
// (parents looked up among `objects` only), walking from the objects in list
// order: the object reached last on the walk becomes a root. Children lists
// are not touched; rebuild them with repair_object_hierarchy.
void break_parent_cycles(std::span<SceneObject> objects);

}  // namespace rulka
