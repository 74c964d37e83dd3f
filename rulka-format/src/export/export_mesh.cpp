#include "export/export_mesh.hpp"

#include "rulka/core/document/selection.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"

namespace rulka::format::detail {

ExportMeshView ExportMeshView::stored(const SceneObject& object) {
  ExportMeshView view;
  view.mesh_ = &object.mesh;
  if (!object.hidden_face_ids.empty()) view.skipped_ = &object.hidden_face_ids;
  return view;
}

ExportMeshView ExportMeshView::evaluated(const SceneObject& object) {
  if (object.subdivision_level == 0) return stored(object);
  ExportMeshView view;
  view.owned_ = evaluated_object_mesh(object);
  return view;
}

}  // namespace rulka::format::detail
