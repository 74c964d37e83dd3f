// The bevel builders check for a cancel and report progress in their outer
// loops, and a bound run gives the unbound run's result.
#include <gtest/gtest.h>

#include "rulka/core/bevel/edge_bevel.hpp"
#include "rulka/core/bevel/face_bevel.hpp"
#include "rulka/core/bevel/object_bevel.hpp"
#include "support/long_work_checks.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

std::uint64_t digest(const std::optional<BevelResult>& result) {
  EXPECT_TRUE(result);
  return result ? test::mesh_fingerprint(result->mesh) : 0;
}

// Edges along the rings of a quad_torus_mesh, every third ring and every
// third place on it: no two share a vertex or a face.
IdSet spread_edges(const Mesh& mesh, int rings, int sides) {
  const auto id = [&](int r, int s) { return mesh.vertices[static_cast<std::size_t>(r * sides + s % sides)].id; };
  IdSet ends;
  for (int r = 0; r < rings; r += 3) {
    for (int s = 0; s + 1 < sides; s += 3) {
      const auto key = make_edge_key(id(r, s), id(r, s + 1));
      ends.insert(key.first);
      ends.insert(key.second);
    }
  }
  IdSet edges;
  for (const Edge& edge : mesh.edges) {
    if (ends.contains(edge.vertex_ids[0]) && ends.contains(edge.vertex_ids[1])) edges.insert(edge.id);
  }
  return edges;
}

TEST(BevelLongWork, BuildersHonourTheBoundProgress) {
  test::expect_honours_work_progress("object bevel",
                                     [] { return digest(bevel_object(test::quad_torus_mesh(40, 40), 0.02f, 3)); });
  test::expect_honours_work_progress("bands along disjoint edges", [] {
    const Mesh torus = test::quad_torus_mesh(48, 48);
    return digest(bevel_edges(torus, spread_edges(torus, 48, 48), 0.02f, 3));
  });
  test::expect_honours_work_progress("face bevel", [] {
    const Mesh torus = test::quad_torus_mesh(48, 48);
    IdSet faces;
    for (std::size_t f = 0; f < torus.faces.size(); f += 3) faces.insert(torus.faces[f].id);
    return digest(bevel_faces(torus, faces, 0.02f, 2, true));
  });
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
