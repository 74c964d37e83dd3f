/*
 * Feeds a mesh or an id list into Fnv in a fixed order and returns the hash, so reordering
 * vertices, edges or faces changes the result as much as moving a point does.
 */
#include "support/mesh_fingerprint.hpp"

namespace rulka::test {

std::uint64_t mesh_fingerprint(const Mesh& mesh) {
  Fnv fnv;
  fnv.id(mesh.id);
  for (const Vertex& v : mesh.vertices) {
    fnv.id(v.id);
    fnv.f(v.position.x), fnv.f(v.position.y), fnv.f(v.position.z);
  }
  for (const Edge& e : mesh.edges) {
    fnv.id(e.id);
    fnv.ids(e.vertex_ids);
    fnv.f(e.crease);
  }
  for (const Face& face : mesh.faces) {
    fnv.id(face.id);
    fnv.ids(face.vertex_ids);
    // The presence byte is written even without a material, which keeps the two cases apart in the
    // byte stream.
    fnv.byte(face.material_id ? 1 : 0);
    if (face.material_id) fnv.id(*face.material_id);
    for (const Vector2& uv : face.uvs) fnv.f(uv.x), fnv.f(uv.y);
    fnv.byte(face.paint_grid ? 1 : 0);
  }
  return fnv.h;
}

std::uint64_t ids_fingerprint(std::span<const Uuid> ids) {
  Fnv fnv;
  fnv.ids(ids);
  return fnv.h;
}

}  // namespace rulka::test
