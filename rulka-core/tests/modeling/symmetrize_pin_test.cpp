// Pins the exact output of symmetrize (ids, float bits, list order) on small
// tori cut off centre, so that reworking it for speed cannot change a bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/mirror.hpp"
#include "rulka/core/modeling/symmetrize.hpp"
#include "support/mesh_comparisons.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// A closed rows x columns quad torus shifted along x; every
// `crease_every`-th edge creased (0: none), every fourth face a material.
Mesh symmetrize_torus(std::size_t rows, std::size_t columns, std::size_t crease_every) {
  // Vertices are stored row by row, so the corner at row r and column c has index r * columns + c.
  // The face loop below relies on this order.
  std::vector<Vertex> vertices;
  for (std::size_t r = 0; r < rows; ++r) {
    const float a = static_cast<float>(r) / static_cast<float>(rows) * 6.2831855f;
    for (std::size_t c = 0; c < columns; ++c) {
      const float b = static_cast<float>(c) / static_cast<float>(columns) * 6.2831855f;
      // The tube has radius 0.3 around a ring of radius 1, so the distance from the y axis runs
      // from 0.7 to 1.3.
      const float l = 1.0f + 0.3f * std::cos(b);
      // The shift puts the planes x = 0 and z = 0 off the torus centre, so the two sides of a cut
      // differ. y is not shifted: with 10 columns, c = 0 and c = 5 lie on y = 0 up to rounding, so
      // a cut across y meets vertices on the plane itself.
      vertices.push_back({new_uuid(), {l * std::cos(a) + 0.2f, 0.3f * std::sin(b), l * std::sin(a) - 0.1f}});
    }
  }
  std::vector<Face> faces;
  const Uuid material = new_uuid();
  // The modulo wraps the last row and column back to the first, which closes the surface: with 8
  // rows, at(8, c) is at(0, c).
  const auto at = [&](std::size_t r, std::size_t c) { return vertices[(r % rows) * columns + c % columns].id; };
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      Face face = new_face({at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)});
      // The size is read before the push, so it is the index of the new face: 0, 4, 8 and so on
      // get the material.
      if (faces.size() % 4 == 0) face.material_id = material;
      faces.push_back(std::move(face));
    }
  }
  Mesh mesh = rebuild_mesh_edges(std::move(vertices), std::move(faces));
  // A step of 0 would keep the loop below at i = 0 for good, so 0 has to be kept out of it.
  if (crease_every > 0) {
    for (std::size_t i = 0; i < mesh.edges.size(); i += crease_every) mesh.edges[i].crease = 0.5f;
  }
  return mesh;
}

TEST(SymmetrizePin, CutToriGiveTheSameBitsAsBefore) {
  struct Case {
    const char* name;
    std::size_t crease_every;
    std::uint8_t axis;
    bool keep_positive;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"x, positive", 0, 0, true, 0xbfafc1446ad517fb},
      {"x, negative, creased", 3, 0, false, 0xe4963a792beac30f},
      {"z, positive, creased", 1, 2, true, 0xf608b4320316c745},
      {"y, negative", 0, 1, false, 0x795d71bf684dfbab},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeding inside the loop starts every case from the same id sequence. The ids are part of the
    // digest, so without it a case would depend on how many ids the earlier ones drew.
    ScopedSeededIds seeded(51);
    const Mesh mesh = symmetrize_torus(8, 10, c.crease_every);
    const auto result = symmetrize_mesh(mesh, c.axis, c.keep_positive, 1e-4f);
    ASSERT_TRUE(result);
    const std::uint64_t digest = test::mesh_fingerprint(*result);
    // On a mismatch the new digest is printed in hex, in the form used by the table above.
    EXPECT_EQ(digest, c.expected) << std::hex << "0x" << digest;
  }
}

// The result's first half (its first faces, the vertices they use and their
// sides' edges) is the kept half; mirror_mesh of it must give the same mesh
// (fresh ids aside), at every scale, turned, on every axis and side.
TEST(SymmetrizePin, TheResultIsTheMirrorOfItsKeptHalf) {
  for (const float scale : {1e-3f, 1.0f, 1e3f}) {
    for (const bool turn : {false, true}) {
      for (const std::size_t crease_every : {0, 3}) {
        ScopedSeededIds seeded(52);
        Mesh mesh = symmetrize_torus(9, 14, crease_every);
        // Turning comes before scaling, and the mesh is then shared by all six cuts, which only
        // read it.
        for (Vertex& vertex : mesh.vertices)
          vertex.position = (turn ? test::turned(vertex.position) : vertex.position) * scale;
        for (std::uint8_t axis = 0; axis < 3; ++axis) {
          for (const bool keep_positive : {true, false}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " turned " << turn << " creases " << crease_every
                                            << " axis " << int(axis) << " positive " << keep_positive);
            // The tolerance grows with the mesh, so the same vertices should count as lying on the
            // plane at each scale.
            const auto result = symmetrize_mesh(mesh, axis, keep_positive, 1e-4f * scale);
            ASSERT_TRUE(result);
            ASSERT_EQ(result->faces.size() % 2, 0u);
            Mesh half;
            half.id = result->id;
            half.faces.assign(result->faces.begin(), result->faces.begin() + result->faces.size() / 2);
            // One past the highest index of a vertex used by the kept faces. Taking that many from
            // the front works because the kept half's vertices lead the list.
            std::size_t used = 0;
            // As a set it counts a side shared by two kept faces once, so its size is the number
            // of leading edges that belong to the half.
            EdgeKeySet sides;
            for (const Face& face : half.faces) {
              for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) {
                for (std::size_t v = 0; v < result->vertices.size(); ++v) {
                  if (result->vertices[v].id == face.vertex_ids[i]) used = std::max(used, v + 1);
                }
                sides.insert(make_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % face.vertex_ids.size()]));
              }
            }
            half.vertices.assign(result->vertices.begin(), result->vertices.begin() + used);
            half.edges.assign(result->edges.begin(), result->edges.begin() + sides.size());
            // The same axis and tolerance as in the cut are needed, so that the seam vertices are
            // recognised on the same plane.
            const auto mirrored = mirror_mesh(half, axis, 1e-4f * scale);
            ASSERT_TRUE(mirrored);
            EXPECT_TRUE(test::same_shape(*mirrored, *result));
          }
        }
      }
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
