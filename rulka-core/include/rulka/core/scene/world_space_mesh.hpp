#pragma once
// Copies of an object's mesh with its own placement baked in.
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

// The mesh with every position put through the object's own transform (not
// its parents': a child's copy is in its parent's space). Ids and everything
// else are copied unchanged.
Mesh world_space_object_mesh(const SceneObject& object);

// world_space_object_mesh when `bake`, else a plain copy.
Mesh mesh_in_world_space_if(const SceneObject& object, bool bake);

}  // namespace rulka
