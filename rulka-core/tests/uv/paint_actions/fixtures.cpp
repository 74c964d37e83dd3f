/*
 * Builds the meshes, UV maps and documents the paint tests start from, and counts texels for their
 * checks. Meshes are turned into one object each, and each object's workspace is derived from the
 * mesh it holds.
 */
#include "fixtures.hpp"

#include <algorithm>
#include <utility>

#include "rulka/core/mesh/uv_maps.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

Mesh unit_quad() { return mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}); }

UvMap quad_map(const Mesh& quad, float u0, float v0, float u1, float v1) {
  UvMap map;
  map.id = id_of(900);
  map.name = "UVMap";
  map.face_coordinates[quad.faces[0].id] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  return map;
}

Mesh centred_box(float h) {
  // The tests pick faces by this order: 0 is -z, 1 is +z, 2 is -y, 3 is +y, 4 is +x and 5 is -x.
  return mesh_from_polygons(
      {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
      {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}});
}

Document document_with_meshes(std::vector<Mesh> meshes) {
  std::vector<SceneObject> objects;
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    SceneObject object = edit_test_object(id_of(i + 1), "Object " + std::to_string(i + 1));
    object.mesh = std::move(meshes[i]);
    // Built from object.mesh, since meshes[i] has been moved from by now.
    object.uv_workspace = new_uv_workspace(object.mesh);
    objects.push_back(std::move(object));
  }
  return document_with_objects(std::move(objects));
}

SceneObject& object_at(Document& document, std::size_t index) { return document.model.objects.at(index); }

std::size_t count_texels(const MaterialAtlas& atlas, std::uint16_t index) {
  return static_cast<std::size_t>(std::count(atlas.texels.begin(), atlas.texels.end(), index));
}

}  // namespace rulka::test
