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

// Clears the parent link that closes each parent cycle among `objects`
// (parents looked up among `objects` only), walking from the objects in list
// order: the object reached last on the walk becomes a root. Children lists
// are not touched; rebuild them with repair_object_hierarchy.
void break_parent_cycles(std::span<SceneObject> objects);

}  // namespace rulka
