#pragma once
// Hidden-face sets kept to the faces that still exist. A command that gives
// an object a new mesh can take faces away (separate, subdivide, symmetrize,
// delete, merge); their ids would otherwise stay in the object's hidden set,
// be saved with it, and keep Unhide Faces and Reveal All offered with
// nothing left to show. Reading only.
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/document/project_model.hpp"

namespace rulka {

// For every object of the model, in document order, that `meshes` gives a
// new mesh lacking one of its hidden faces: its hidden set kept to that
// mesh's faces. When one object has several entries, the last one counts,
// as it is the one applied last. Empty when nothing goes stale.
std::vector<HiddenFacesEntry> collect_stale_hidden_face_prunes(const ProjectModel& model,
                                                               std::span<const ObjectMeshEntry> meshes);

}  // namespace rulka
