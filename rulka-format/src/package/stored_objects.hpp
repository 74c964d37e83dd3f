#pragma once
// The objects of a model as a package stores them. The blob's corner uvs and
// the stored UV workspace must agree, so each object's workspace is
// synchronised with its mesh and the active map copied into the faces first;
// an object already in that state (the usual case: every edit keeps it) is
// stored as it is, without copying its mesh. The manifest holds an empty mesh
// with a fresh id in place of each object's geometry.
#include <memory>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/project_model.hpp"

namespace rulka::format {

struct StoredObject {
  const SceneObject* object = nullptr;
  const UvWorkspace* workspace = nullptr;  // synchronised
  const Mesh* mesh = nullptr;              // the blob's mesh
  Mesh placeholder;                        // what the manifest holds for the mesh
  std::unique_ptr<UvWorkspace> own_workspace;
  std::unique_ptr<Mesh> own_mesh;
};

// In model order; fresh ids are drawn object by object, as synchronising and
// then replacing each object's mesh would draw them. `mesh_overrides` (moved
// from) stands in for the model's mesh of the objects it names.
// `uv_in_sync` holds uv_workspace_in_sync of each object's workspace and
// mesh, in model order.
std::vector<StoredObject> prepare_stored_objects(const ProjectModel& model, IdMap<Mesh> mesh_overrides,
                                                 std::span<const char> uv_in_sync);

}  // namespace rulka::format
