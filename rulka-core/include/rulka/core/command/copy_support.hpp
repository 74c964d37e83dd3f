#pragma once
// Read-only helpers for the commands that make new objects from existing
// ones (array copies, Duplicate, Separate). The commands renew the copies'
// ids and names themselves; these only gather what the copies start from.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

// Deep copies (ids included) of the objects whose id is in `object_ids`, in
// document order.
std::vector<SceneObject> clone_objects_in_set(std::span<const SceneObject> objects, const IdSet& object_ids);

// Pairs the source faces (only those in `face_ids` when given) in order with
// the copy's faces in order, stopping when the copy runs out, and adds to
// `out` the copy face of every pair whose source face is hidden on `source`.
void fold_object_records(const SceneObject& source, std::span<const Face> source_faces, const IdSet* face_ids,
                         std::span<const Face> copy_faces, IdSet& out);

// The same walk, with `face_ids` applied only when `filter_faces` is set.
void collect_copied_hidden_faces(const SceneObject& source, std::span<const Face> source_faces, bool filter_faces,
                                 const IdSet& face_ids, std::span<const Face> copy_faces, IdSet& out);

// Points in each object's parent space whose mean centres an array: every
// vertex without `face_ids`, else one point per corner of each face in the
// set (shared vertices count once per corner).
std::vector<Vector3> collect_array_centre_points(std::span<const SceneObject> objects, const IdSet* face_ids);

// The single-precision mean of `points` in list order; the origin when empty.
Vector3 mean_of_points(std::span<const Vector3> points);

// `base` when no layer bears it, else "base 2", "base 3", ...
std::string unique_layer_name(const ProjectModel& model, const std::string& base);

}  // namespace rulka
