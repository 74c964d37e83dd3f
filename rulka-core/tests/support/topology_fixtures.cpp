
/*
 * Builds regular meshes, placed objects and random values whose layout a test can work out by
 * hand. The two mesh builders list positions row by row, then name faces by index into that list,
 * and `edge_between` turns such indices back into an edge of the finished mesh. The random helpers
 * draw from the caller's generator, so its state decides their values and each call moves it on.
 */
#include "support/topology_fixtures.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/id_source.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

Mesh quad_grid_mesh(int columns, int rows) {
  std::vector<Vector3> positions;
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= columns; ++i) positions.push_back({float(i), float(j), 0});
  }
  std::vector<std::vector<int>> faces;
  const int stride = columns + 1;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      // With 4 columns the stride is 5, so cell i = 1, j = 2 starts at a = 11 and gets the corners
      // 11, 12, 17, 16.
      const int a = j * stride + i;
      faces.push_back({a, a + 1, a + 1 + stride, a + stride});
    }
  }
  return mesh_from_polygons(positions, faces);
}

Mesh quad_tube_mesh(int segments, int rings) {
  std::vector<Vector3> positions;
  for (int r = 0; r <= rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const float a = 6.2831853f * float(s) / float(segments);
      // The minus sign goes with the corner order below: with +sin the same faces would be wound
      // inward.
      positions.push_back({std::cos(a), float(r), -std::sin(a)});
    }
  }
  std::vector<std::vector<int>> faces;
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      // The last quad wraps to column 0 instead of using duplicate vertices, so the tube has no
      // seam. With 10 segments, r = 2 and s = 9 give 29, 20, 30, 39.
      const int t = (s + 1) % segments;
      faces.push_back({r * segments + s, r * segments + t, (r + 1) * segments + t, (r + 1) * segments + s});
    }
  }
  return mesh_from_polygons(positions, faces);
}

// The result refers into `mesh.edges`, so the mesh must outlive it and its edge list must not
// change meanwhile. An index past the vertex list throws.
const Edge& edge_between(const Mesh& mesh, std::size_t vertex_a, std::size_t vertex_b) {
  const EdgeKey key = make_edge_key(mesh.vertices.at(vertex_a).id, mesh.vertices.at(vertex_b).id);
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() == 2 && make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) == key) return edge;
  }
  ADD_FAILURE() << "no edge between vertices " << vertex_a << " and " << vertex_b;
  // ADD_FAILURE does not leave the function, so a reference must still be returned; a static edge
  // stays valid after the return.
  static const Edge none;
  return none;
}

SceneObject placed_object(std::uint64_t id, const Transform& transform, Vector3 pivot,
                          std::optional<std::uint64_t> parent) {
  SceneObject object;
  object.id = id_of(id);
  object.name = "Object " + std::to_string(id);
  object.transform = transform;
  object.pivot = pivot;
  if (parent) object.parent_id = id_of(*parent);
  return object;
}

Transform random_transform(std::mt19937& rng, bool allow_negative) {
  std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
  std::uniform_real_distribution<float> position(-5.0f, 5.0f);
  std::uniform_real_distribution<float> magnitude(0.25f, 4.0f);
  std::bernoulli_distribution negative(0.3);
  // Without `allow_negative` the sign draw is skipped, so one seed gives different later values in
  // the two modes. Magnitudes start at 0.25, which keeps the scale away from zero.
  const auto scale = [&] { return (allow_negative && negative(rng) ? -1.0f : 1.0f) * magnitude(rng); };
  Transform t;
  t.position = {position(rng), position(rng), position(rng)};
  t.rotation = {angle(rng), angle(rng), angle(rng)};
  t.scale = {scale(), scale(), scale()};
  return t;
}

Vector3 random_point(std::mt19937& rng, float extent) {
  std::uniform_real_distribution<float> coordinate(-extent, extent);
  return {coordinate(rng), coordinate(rng), coordinate(rng)};
}

::testing::AssertionResult near_vector(Vector3 actual, Vector3 expected, float tolerance) {
  // One bound serves all three components: expecting (100, 0, 0) at 1e-5 allows 0.001 on y and z
  // too. A NaN component fails its comparison and so the check.
  const float bound = tolerance * std::max({1.0f, std::fabs(expected.x), std::fabs(expected.y), std::fabs(expected.z)});
  if (std::fabs(actual.x - expected.x) <= bound && std::fabs(actual.y - expected.y) <= bound &&
      std::fabs(actual.z - expected.z) <= bound) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not near ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

}  // namespace rulka::test
