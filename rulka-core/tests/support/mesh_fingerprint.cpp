#include "support/mesh_fingerprint.hpp"

#include <bit>

namespace rulka::test {
namespace {

struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void byte(std::uint8_t b) { h = (h ^ b) * 1099511628211ull; }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void f(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void id(const Uuid& u) {
    for (std::uint8_t b : u.bytes) byte(b);
  }
  void ids(std::span<const Uuid> list) {
    u32(static_cast<std::uint32_t>(list.size()));
    for (const Uuid& u : list) id(u);
  }
};

}  // namespace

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
