// A cut face is handed on as pieces that each fan from their first corner
// without a triangle of no area, covering the face, in as few pieces as the
// shape needs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "csg/fan_ready.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

struct FanCase {
  const char* name;
  std::vector<Vector3> points;  // counter-clockwise seen from +z
  std::size_t most_pieces;
};

float fan_area_checked(const std::vector<std::uint32_t>& piece, const std::vector<Vector3>& p) {
  float area = 0;
  for (std::size_t k = 1; k + 1 < piece.size(); ++k) {
    const Vector3 n = cross(p[piece[k]] - p[piece[0]], p[piece[k + 1]] - p[piece[0]]);
    EXPECT_GT(n.z, 1e-4f) << "fan triangle " << k << " has no area or faces back";
    area += n.z / 2;
  }
  return area;
}

float shoelace(const std::vector<Vector3>& p) {
  float twice = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vector3& a = p[i];
    const Vector3& b = p[(i + 1) % p.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

TEST(FanReadyPolygons, PiecesFanCleanlyAndCoverTheFace) {
  const std::vector<FanCase> cases = {
      // A box side with vertices threaded into its top and bottom sides.
      {"threaded top and bottom",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {4, 2, 0}, {3, 2, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0}},
       2},
      // Threaded into all four sides.
      {"threaded all round",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0}, {0, 1, 0}},
       4},
      {"threaded one side", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}}, 1},
      // A side with a bite taken out of it.
      {"notched", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {3, 3, 0}, {2, 1, 0}, {1, 3, 0}, {0, 3, 0}}, 3},
  };
  for (const FanCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> polygon(c.points.size());
    for (std::uint32_t i = 0; i < polygon.size(); ++i) polygon[i] = i;
    const auto pieces = csg_detail::fan_ready_polygons(polygon, c.points);
    EXPECT_LE(pieces.size(), c.most_pieces);
    float area = 0;
    for (const auto& piece : pieces) area += fan_area_checked(piece, c.points);
    EXPECT_NEAR(area, shoelace(c.points), 1e-4f);
  }
}

// A face of a fine mesh cut by a cutter, notched from below and from above
// so that no corner sees all of it: the whole has a normal, but its convex
// pieces at this size are too small to, and a mesh may hold no face without
// one. It stays whole.
// Pieces too small to have a normal, and polygons that have one only from
// some starting corners (Newell's sum rounds in corner order): a sliver a
// dent's cut left on a sphere, from each start.
TEST(FanReadyPolygons, NoPieceIsTooSmallToHaveANormal) {
  const float s = 2.2e-4f;
  std::vector<std::vector<Vector3>> polygons(1);
  for (const Vector3& p : std::vector<Vector3>{{0, 0, 0},
                                               {1, 0, 0},
                                               {1.5f, 2, 0},
                                               {2, 0, 0},
                                               {6, 0, 0},
                                               {6, 3, 0},
                                               {5, 3, 0},
                                               {4.5f, 1, 0},
                                               {4, 3, 0},
                                               {0, 3, 0}}) {
    polygons[0].push_back(p * s);
  }
  // Halved about its first corner: at its own size the sliver is narrow
  // enough for its normal to hang on the start.
  std::vector<Vector3> sliver = {{0.42176345f, 0.84485358f, 0.329147428f},
                                 {0.421911389f, 0.84473151f, 0.329262882f},
                                 {0.422405213f, 0.844851494f, 0.328309268f},
                                 {0.42974323f, 0.844829977f, 0.318719298f},
                                 {0.429714113f, 0.84485358f, 0.318697721f}};
  for (Vector3& p : sliver) p = sliver.front() + (p - sliver.front()) * 0.5f;
  std::size_t with_normal = 0;
  for (std::size_t start = 0; start < sliver.size(); ++start) {
    std::vector<Vector3> turned(sliver.begin() + static_cast<std::ptrdiff_t>(start), sliver.end());
    turned.insert(turned.end(), sliver.begin(), sliver.begin() + static_cast<std::ptrdiff_t>(start));
    if (!polygon_unit_normal(turned)) continue;
    ++with_normal;
    polygons.push_back(std::move(turned));
  }
  // Some starts have a normal and some do not.
  EXPECT_GT(with_normal, 0u);
  EXPECT_LT(with_normal, sliver.size());
  for (const std::vector<Vector3>& points : polygons) {
    ASSERT_TRUE(polygon_unit_normal(points).has_value());
    std::vector<std::uint32_t> polygon(points.size());
    for (std::uint32_t i = 0; i < polygon.size(); ++i) polygon[i] = i;
    const auto pieces = csg_detail::fan_ready_polygons(polygon, points);
    std::size_t corners = 0;
    for (const auto& piece : pieces) {
      std::vector<Vector3> q;
      for (const std::uint32_t v : piece) q.push_back(points[v]);
      EXPECT_TRUE(polygon_unit_normal(q).has_value()) << points.size();
      corners += piece.size();
    }
    EXPECT_GE(corners, points.size());
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
