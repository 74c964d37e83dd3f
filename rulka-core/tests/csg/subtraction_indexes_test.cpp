// The indexes that keep the subtraction from visiting every pair: each must
// answer exactly as the walk over everything, including at the tolerance
// boundaries and for sliver triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "csg/point_box_tree.hpp"
#include "csg/ray_crossing_index.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/face_planes.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

constexpr Vector3 kRayDirection{0.87674385f, 0.23462076f, 0.41984919f};

Vector3 random_point(std::mt19937& rng, float spread) {
  std::uniform_real_distribution<float> u(-spread, spread);
  return {u(rng), u(rng), u(rng)};
}

TEST(PointBoxTree, FindsAPointInFrontExactlyWhenTheWalkOverAllDoes) {
  std::mt19937 rng(3);
  for (const std::size_t count : {0u, 1u, 9u, 200u, 3000u}) {
    std::vector<Vector3> points;
    for (std::size_t i = 0; i < count; ++i) points.push_back(random_point(rng, 2.0f));
    const auto tree = csg_detail::build_point_box_tree(points);
    for (int q = 0; q < 300; ++q) {
      const Vector3 normal = unit_or_zero(random_point(rng, 1.0f));
      // Planes through a point, then moved so the farthest point lies just
      // inside or just outside the limit.
      Vector3 origin = count == 0 ? Vector3{} : points[static_cast<std::size_t>(q) % count];
      if (q % 3 != 0 && count > 0) {
        float farthest = -INFINITY;
        for (const Vector3& p : points) farthest = std::fmax(farthest, fused_dot(normal, p - origin));
        const float shift = q % 3 == 1 ? 0.0009995f : 0.0010005f;
        origin = origin + normal * (farthest - shift);
      }
      bool expected = false;
      for (const Vector3& p : points) expected = expected || fused_dot(normal, p - origin) > 0.001f;
      EXPECT_EQ(csg_detail::any_point_in_front(tree, origin, normal, 0.001f), expected) << count << " " << q;
    }
  }
}

TEST(RayCrossingIndex, EveryCrossedTriangleIsACandidateInListOrder) {
  std::mt19937 rng(5);
  std::vector<Triangle> triangles;
  for (int i = 0; i < 400; ++i) {
    const Vector3 a = random_point(rng, 1.0f);
    triangles.push_back({a, a + random_point(rng, 0.2f), a + random_point(rng, 0.2f)});
  }
  // Slivers: nearly along the ray, and nearly collinear.
  for (int i = 0; i < 50; ++i) {
    const Vector3 a = random_point(rng, 1.0f);
    const Vector3 side = random_point(rng, 0.3f);
    triangles.push_back({a, a + side, a + side * 0.5f + kRayDirection * 0.0004f});
    triangles.push_back({a, a + side, a + side * 0.5f + random_point(rng, 1e-4f)});
  }
  const auto index = csg_detail::build_ray_crossing_index(triangles, kRayDirection, 1.5);
  std::vector<std::uint32_t> candidates;
  std::size_t crossed = 0;
  for (int q = 0; q < 3000; ++q) {
    // Points near triangle corners and sides as well as anywhere.
    const Triangle& near = triangles[static_cast<std::size_t>(q) % triangles.size()];
    const Vector3 p = q % 2 == 0 ? random_point(rng, 1.2f)
                                 : near.a + (near.b - near.a) * 0.5f - kRayDirection * 0.3f + random_point(rng, 1e-5f);
    csg_detail::ray_candidates(index, triangles.size(), p, candidates);
    EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      if (!point_inside_by_ray_parity(p, std::span(&triangles[i], 1))) continue;
      ++crossed;
      EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), static_cast<std::uint32_t>(i)))
          << "query " << q << " misses triangle " << i;
    }
  }
  EXPECT_GT(crossed, 500u);  // the queries do meet triangles
  // A start point beyond the covered reach gets every triangle.
  csg_detail::ray_candidates(index, triangles.size(), {5, 0, 0}, candidates);
  EXPECT_EQ(candidates.size(), triangles.size());
}

// Supporting planes by the definition: every vertex tested against every face.
std::vector<SupportingPlane> planes_by_every_vertex(const Mesh& mesh) {
  Vector3 centre{};
  std::vector<Vector3> points;
  IdMap<Vector3> positions;
  for (const Vertex& vertex : mesh.vertices) {
    centre += vertex.position;
    points.push_back(vertex.position);
    positions.emplace(vertex.id, vertex.position);
  }
  centre = centre / static_cast<float>(points.size());
  std::vector<SupportingPlane> planes;
  for (const Face& face : mesh.faces) {
    if (const auto plane = face_supporting_plane(face, positions, centre, points)) {
      planes.push_back({plane->point, plane->normal});
    }
  }
  return planes;
}

TEST(CollectSupportingPlanes, MatchesTheTestOfEveryVertex) {
  // A torus (some faces support it, most do not), a cube with one vertex
  // pushed out just under and just over the tolerance, and a jittered box.
  std::vector<Vector3> torus_points;
  std::vector<std::vector<int>> torus_faces;
  const int rows = 24, columns = 12;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const float a = static_cast<float>(r) / rows * 6.2831855f, b = static_cast<float>(c) / columns * 6.2831855f;
      const float l = 1.0f + 0.4f * std::cos(b);
      torus_points.push_back({l * std::cos(a), 0.4f * std::sin(b), l * std::sin(a)});
      const auto at = [&](int i, int j) { return (i % rows) * columns + j % columns; };
      torus_faces.push_back({at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)});
    }
  }
  const std::vector<std::vector<int>> cube_faces{{0, 3, 2, 1}, {4, 5, 6, 7}, {4, 7, 3, 0},
                                                 {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}};
  const auto cube_with_top_corner_at = [&](float z) {
    return test::mesh_from_polygons(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, z}, {0, 1, 1}}, cube_faces);
  };
  std::mt19937 rng(9);
  std::vector<Vector3> jittered;
  for (const Vector3 p :
       std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}) {
    jittered.push_back(p + random_point(rng, 0.002f));
  }
  const Mesh meshes[] = {test::mesh_from_polygons(torus_points, torus_faces), cube_with_top_corner_at(1.0009f),
                         cube_with_top_corner_at(1.0011f), test::mesh_from_polygons(jittered, cube_faces)};
  for (const Mesh& mesh : meshes) {
    const auto planes = collect_supporting_planes(mesh);
    EXPECT_EQ(planes, planes_by_every_vertex(mesh));
    EXPECT_FALSE(planes.empty());
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
