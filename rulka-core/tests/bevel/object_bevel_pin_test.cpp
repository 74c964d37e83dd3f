// Pins the exact output of the object bevel (ids, float bits, order) on small
// meshes with three- and four-face corners, n-gon caps and a torus, at one to four
// segments, so that reworking it for speed cannot change a single bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/object_bevel.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Cubes with the faults a document can hold: a face wound against its
// neighbours, a fin triangle making an edge of three faces, a vertex id
// listed twice (the later entry wins), a face naming a vertex the mesh lacks.
Mesh cube_with_flipped_face() {
  Mesh mesh = test::cube_mesh();
  std::reverse(mesh.faces[2].vertex_ids.begin(), mesh.faces[2].vertex_ids.end());
  return mesh;
}

Mesh cube_with_fin() {
  Mesh mesh = test::cube_mesh();
  const Face& side = mesh.faces[0];
  const Vertex tip{test::id_of(900), {0.5f, -1.0f, 0.5f}};
  mesh.vertices.push_back(tip);
  mesh.faces.push_back(new_face({side.vertex_ids[0], side.vertex_ids[1], tip.id}));
  return mesh;
}

Mesh cube_with_repeated_vertex() {
  Mesh mesh = test::cube_mesh();
  Vertex moved = mesh.vertices[3];
  moved.position = moved.position * 1.25f;
  mesh.vertices.push_back(moved);
  return mesh;
}

Mesh cube_with_missing_vertex() {
  Mesh mesh = test::cube_mesh();
  mesh.faces[4].vertex_ids[1] = test::id_of(901);
  return mesh;
}

// The left-out face's own corners become rim vertices; one of them is
// listed twice, every entry of it is kept, and the result, holding one id
// twice, is refused.
Mesh open_cube_with_repeated_rim_vertex() {
  Mesh mesh = cube_with_missing_vertex();
  for (const Vertex& vertex : std::vector<Vertex>(mesh.vertices)) {
    if (vertex.id == mesh.faces[4].vertex_ids[0]) mesh.vertices.push_back({vertex.id, vertex.position * 1.5f});
  }
  return mesh;
}

// A pyramid over a 12-gon: its apex lies on twelve faces, a fan ring of
// 36 points at three segments.
Mesh pyramid_12() {
  std::vector<Vector3> positions{{0, 0, 1}};
  std::vector<std::vector<int>> faces;
  std::vector<int> base;
  for (int i = 0; i < 12; ++i) {
    const float angle = static_cast<float>(i) * 0.5235988f;
    positions.push_back({std::cos(angle), std::sin(angle), 0});
    faces.push_back({0, 1 + i, 1 + (i + 1) % 12});
    base.push_back(12 - i);
  }
  faces.push_back(base);
  return test::mesh_from_polygons(positions, faces);
}

struct PinCase {
  const char* name;
  std::function<Mesh()> make;
  float amount;
  std::uint8_t segments;
  std::uint64_t expected;
};

TEST(ObjectBevelPin, MeshesGiveTheSameBitsAsBefore) {
  const auto cube = [] { return test::cube_mesh(); };
  const auto grid_cube = [] { return test::grid_cube_mesh(3); };
  const auto prism = [] { return test::prism_mesh(5, 1.0f, {0.5f, -0.25f}, 0.0f, 1.5f); };
  const auto torus = [] { return test::quad_torus_mesh(8, 6); };
  const auto cubes = [] { return test::cube_row_mesh(3); };
  const PinCase cases[] = {
      {"torus, 1 segment", torus, 0.05f, 1, 0x0746577a32d2c2d9},
      {"torus, 3 segments", torus, 0.02f, 3, 0x4af8665095f7b71b},
      {"torus, 2 segments", torus, 0.02f, 2, 0x1c8badf1824fe527},
      {"cube, 1 segment", cube, 0.1f, 1, 0xa5ce87d8b2cbdc1c},
      {"cube, 2 segments", cube, 0.1f, 2, 0xdf9f0b482b16a055},
      {"cube, 3 segments", cube, 0.1f, 3, 0x586beb667199ae5e},
      {"cube, 4 segments", cube, 0.1f, 4, 0x195fcf263da2da62},
      {"grid cube, 1 segment", grid_cube, 0.05f, 1, 0x71e782503a7713d9},
      {"grid cube, 3 segments", grid_cube, 0.05f, 3, 0x75e532785205de34},
      {"grid cube, 2 segments", grid_cube, 0.05f, 2, 0xb0ae8693f80a2f89},
      {"prism, 2 segments", prism, 0.1f, 2, 0x7e081d58874af7e7},
      {"prism, 3 segments", prism, 0.1f, 3, 0x260c4d0089cd24bc},
      {"cube row, 1 segment", cubes, 0.1f, 1, 0xca91ba3e8c0cfd7f},
      {"cube row, 3 segments", cubes, 0.1f, 3, 0x46e071df6506c35e},
      {"cube row, 5 segments", cubes, 0.15f, 5, 0x8131f982a82405ec},
      {"flipped face, 1 segment", cube_with_flipped_face, 0.1f, 1, 0x879485351975307c},
      {"flipped face, 3 segments", cube_with_flipped_face, 0.1f, 3, 0x5535ef946a675a2a},
      {"fin, 2 segments", cube_with_fin, 0.1f, 2, 0x1ab9ca045ff272d2},
      {"fin, 3 segments", cube_with_fin, 0.1f, 3, 0x3bda3ae160171827},
      {"repeated vertex, 3 segments", cube_with_repeated_vertex, 0.1f, 3, 0xe9b09b976bbd9cae},
      {"missing vertex, 1 segment", cube_with_missing_vertex, 0.1f, 1, 0xd3a3e7edaa702c83},
      {"missing vertex, 3 segments", cube_with_missing_vertex, 0.1f, 3, 0x6146d28d1825fd3b},
      {"repeated rim vertex, 3 segments", open_cube_with_repeated_rim_vertex, 0.1f, 3, 0},
      {"pyramid, 3 segments", pyramid_12, 0.05f, 3, 0x29a930e3b82517cd},
  };
  for (const PinCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSeededIds seeded(9);
    const Mesh mesh = c.make();
    const auto result = bevel_object(mesh, c.amount, c.segments);
    // A refused bevel pins as 0.
    std::uint64_t bits = 0;
    if (result) {
      std::vector<Uuid> faces(result->result_faces.begin(), result->result_faces.end());
      std::sort(faces.begin(), faces.end());
      bits = test::mesh_fingerprint(result->mesh) ^ test::ids_fingerprint(faces);
    }
    EXPECT_EQ(bits, c.expected) << std::hex << bits;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
