/*
 * Finds the objects whose hidden face ids would go stale once new meshes replace their old ones,
 * and lists the ids that remain for each. The model itself is not touched; objects without hidden
 * faces or without a new mesh get no entry.
 */
#include "rulka/core/command/hidden_face_pruning.hpp"

namespace rulka {

namespace {

IdSet hidden_faces_kept_in(const IdSet& hidden, const Mesh& mesh) {
  IdSet kept;
  if (hidden.empty()) return kept;
  for (const Face& face : mesh.faces) {
    if (hidden.contains(face.id)) kept.insert(face.id);
  }
  return kept;
}

}  // namespace

std::vector<HiddenFacesEntry> collect_stale_hidden_face_prunes(const ProjectModel& model,
                                                               std::span<const ObjectMeshEntry> meshes) {
  std::vector<HiddenFacesEntry> entries;
  if (meshes.empty()) return entries;
  IdMap<const Mesh*> new_meshes;
  // If an object is listed twice, its last mesh counts.
  for (const ObjectMeshEntry& entry : meshes) new_meshes.insert_or_assign(entry.object_id, &entry.mesh);
  for (const SceneObject& object : model.objects) {
    if (object.hidden_face_ids.empty()) continue;
    const auto found = new_meshes.find(object.id);
    if (found == new_meshes.end()) continue;
    IdSet kept = hidden_faces_kept_in(object.hidden_face_ids, *found->second);
    // `kept` is a subset of the hidden set: equal sizes mean nothing went.
    if (kept.size() == object.hidden_face_ids.size()) continue;
    // With faces 1, 2 and 3 hidden and a new mesh holding 2, 3 and 4, the entry keeps 2 and 3.
    entries.push_back(HiddenFacesEntry{std::move(kept), object.id});
  }
  return entries;
}

}  // namespace rulka
