#pragma once
// The mesh an export reads for one object, without copying when it can.
#include <optional>

#include "rulka/core/document/scene_object.hpp"

namespace rulka::format::detail {

// A mesh and the faces of it an export leaves out.
class ExportMeshView {
 public:
  const Mesh& mesh() const { return owned_ ? *owned_ : *mesh_; }
  bool skips(const Face& face) const { return skipped_ != nullptr && skipped_->contains(face.id); }

  // Every face of `mesh`.
  static ExportMeshView whole(const Mesh& mesh) {
    ExportMeshView view;
    view.mesh_ = &mesh;
    return view;
  }
  // The stored mesh without its hidden faces.
  static ExportMeshView stored(const SceneObject& object);
  // evaluated_object_mesh: hidden faces removed, subdivision preview applied.
  // Without subdivision that is the stored mesh's other faces, unchanged, so
  // the stored mesh is read in place.
  static ExportMeshView evaluated(const SceneObject& object);

 private:
  const Mesh* mesh_ = nullptr;
  std::optional<Mesh> owned_;
  const IdSet* skipped_ = nullptr;
};

}  // namespace rulka::format::detail
