// Pins the exact output of the subdivision preview (ids, float bits, list
// order) on small meshes, so that reworking it for speed cannot change a bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "rulka/base/id_source.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "support/mesh_fingerprint.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// A closed rows x columns quad torus; every `crease_every`-th edge creased
// half way (0: none). The first face carries corner coordinates.
Mesh pinned_torus(std::size_t rows, std::size_t columns, std::size_t crease_every) {
  std::vector<Vertex> vertices;
  for (std::size_t r = 0; r < rows; ++r) {
    // Rows turn about the Y axis and columns about a tube of radius 0.3, so l runs between 0.7 and
    // 1.3. Dividing by the count, not the count less one, keeps the last ring from landing on the
    // first.
    const float a = static_cast<float>(r) / static_cast<float>(rows) * 6.2831855f;
    for (std::size_t c = 0; c < columns; ++c) {
      const float b = static_cast<float>(c) / static_cast<float>(columns) * 6.2831855f;
      const float l = 1.0f + 0.3f * std::cos(b);
      vertices.push_back({new_uuid(), {l * std::cos(a), 0.3f * std::sin(b), l * std::sin(a)}});
    }
  }
  std::vector<Face> faces;
  // The modulo joins the last row and column to the first: with 4 x 6, at(3, 6) is vertex 18 and
  // at(4, 0) is vertex 0. The lambda reads vertices by reference, so the faces must be built
  // before the list is moved away below.
  const auto at = [&](std::size_t r, std::size_t c) { return vertices[(r % rows) * columns + c % columns].id; };
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      faces.push_back(new_face({at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)}));
    }
  }
  faces[0].uvs = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
  Mesh mesh = rebuild_mesh_edges(std::move(vertices), std::move(faces));
  if (crease_every > 0) {
    // The 4 x 6 torus has 48 edges, so a step of 3 creases 16 of them, at indices 0 to 45.
    for (std::size_t i = 0; i < mesh.edges.size(); i += crease_every) mesh.edges[i].crease = 0.5f;
  }
  return mesh;
}

// An open sheet of two quads and a triangle without corner coordinates, with
// a vertex record repeated, a face naming a missing vertex and a two-corner
// face.
Mesh pinned_odd_sheet() {
  Mesh mesh;
  mesh.id = new_uuid();
  const Vector3 points[] = {{0, 0, 0}, {1, 0, 0.1f}, {2, 0.2f, 0}, {2, 1, 0}, {1, 1.5f, 0.2f}, {0, 1, 0}, {3, 0, 0}};
  for (const Vector3& p : points) mesh.vertices.push_back({new_uuid(), p});
  // Index 7 repeats the id of index 3 at another position, so the digest depends on which record
  // supplies the position for that id.
  mesh.vertices.push_back({mesh.vertices[3].id, {2.1f, 1.1f, 0.3f}});
  const auto v = [&](std::size_t i) { return mesh.vertices[i].id; };
  mesh.faces.push_back(new_face({v(0), v(1), v(4), v(5)}));
  mesh.faces.push_back(new_face({v(1), v(2), v(3), v(4)}));
  mesh.faces.push_back(new_face_without_uvs({v(2), v(6), v(3)}));
  mesh.faces.push_back(new_face({v(0), v(5), new_uuid()}));
  mesh.faces.push_back(new_face({v(0), v(1)}));
  mesh.faces[1].material_id = new_uuid();
  // The edge list is empty until this call derives it from the faces, so the creases have to be
  // set afterwards.
  sync_mesh_edges(mesh);
  mesh.edges[1].crease = 1.0f;
  mesh.edges[2].crease = 0.25f;
  return mesh;
}

enum class PinnedShape { plain_torus, creased_torus, cylinder, odd_sheet };

Mesh pinned_shape(PinnedShape shape) {
  switch (shape) {
    case PinnedShape::plain_torus: return pinned_torus(4, 6, 0);
    case PinnedShape::creased_torus: return pinned_torus(4, 6, 3);
    case PinnedShape::cylinder: return build_cylinder_mesh(7);
    case PinnedShape::odd_sheet: return pinned_odd_sheet();
  }
  // Reached only for a value outside the enumerators; it keeps control from running off the end of
  // the function.
  return {};
}

struct EvaluatePin {
  const char* name;
  PinnedShape shape;
  std::uint8_t level;
  bool hide_first_face;
  std::uint64_t expected;
};

TEST(EvaluateOutputPin, SmallMeshesGiveTheSameBitsAsBefore) {
  const EvaluatePin cases[] = {
      {"plain torus 1", PinnedShape::plain_torus, 1, false, 0x3629651459051b1d},
      {"plain torus 2", PinnedShape::plain_torus, 2, false, 0x944f7a99dbaefbe1},
      {"plain torus 3", PinnedShape::plain_torus, 3, false, 0xa41bc6b6a112a197},
      {"creased torus 1", PinnedShape::creased_torus, 1, false, 0x1442e36ba58ddcf2},
      {"creased torus 3", PinnedShape::creased_torus, 3, false, 0x6e342b5cf4c996c7},
      {"creased torus 2, hidden", PinnedShape::creased_torus, 2, true, 0x592ecdb2f74cb679},
      {"cylinder 2", PinnedShape::cylinder, 2, false, 0xdb0eb8e033ab5cd7},
      {"odd sheet 1", PinnedShape::odd_sheet, 1, false, 0xc84e297c988ced41},
      {"odd sheet 3", PinnedShape::odd_sheet, 3, false, 0x18a0b8e2609fde19},
      {"odd sheet 2, hidden", PinnedShape::odd_sheet, 2, true, 0xf4cc0fb3f2ec099a},
  };
  for (const EvaluatePin& c : cases) {
    SCOPED_TRACE(c.name);
    // Ids are part of the digest, so the source is seeded before the mesh is built, and afresh for
    // each case. Cases can therefore be added or reordered freely, but one more id drawn while
    // building a shape shifts those drawn after it.
    ScopedSeededIds seeded(31);
    const Mesh mesh = pinned_shape(c.shape);
    IdSet hidden;
    // front() needs at least one face, which both hiding shapes have: the quad with its own
    // coordinates on the torus, the quad of points 0, 1, 4 and 5 on the sheet.
    if (c.hide_first_face) hidden.insert(mesh.faces.front().id);
    // On the torus each level turns a quad into four, so its 24 faces become 96, 384 and then 1536
    // at level 3.
    const std::uint64_t digest = test::mesh_fingerprint(evaluate_mesh(mesh, c.level, hidden));
    EXPECT_EQ(digest, c.expected) << std::hex << "0x" << digest;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
