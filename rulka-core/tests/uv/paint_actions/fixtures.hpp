#pragma once
// Meshes, maps and documents for the paint atlas, brush and UV action tests.
#include <cstddef>
#include <vector>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka::test {

// The unit square as one quad in z = 0; its map entry covers [u0, u1] x [v0, v1].
Mesh unit_quad();
UvMap quad_map(const Mesh& quad, float u0, float v0, float u1, float v1);

// A closed box from -h to h on every axis, wound outward (mirror-symmetric).
Mesh centred_box(float h = 1.0f);

// A document holding one object per mesh (ids id_of(1), id_of(2), ...) with
// default workspaces, three materials, the first one active.
Document document_with_meshes(std::vector<Mesh> meshes);

SceneObject& object_at(Document& document, std::size_t index);

// Texels holding `index`.
std::size_t count_texels(const MaterialAtlas& atlas, std::uint16_t index);

}  // namespace rulka::test
