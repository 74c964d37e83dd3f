/*
 * Checks two predicates on polygon corners: whether the outline turns at a point, and whether the
 * side leaving a corner is in an edge set. The first runs through a helper that collects each
 * accepted index, so one comparison shows false hits as well as misses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rulka/core/modeling/polygon_corner_filters.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

std::vector<std::size_t> corners_of(const std::vector<Vector2>& polygon) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    if (is_polygon_corner(polygon, i)) out.push_back(i);
  }
  return out;
}

// In the doubling back row, (2, 0) sits between (0, 0) and (1, 0), so its cross product is zero
// and it is left out although the path reverses there. The NaN at index 2 also rules out its
// neighbours 1 and 3.
TEST(PolygonCornerPredicates, TurningPoints) {
  const struct {
    const char* name;
    std::vector<Vector2> polygon;
    std::vector<std::size_t> corners;
  } rows[]{
      {"square with a point mid-side", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, {0, 2, 3, 4}},
      {"repeated point", {{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}}, {0, 3, 4}},
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2}},
      {"doubling back", {{0, 0}, {2, 0}, {1, 0}, {1, 1}}, {0, 2, 3}},
      {"NaN point", {{0, 0}, {1, 0}, {NAN, 0}, {0, 1}}, {0}},
  };
  for (const auto& row : rows) EXPECT_EQ(corners_of(row.polygon), row.corners) << row.name;
}

TEST(PolygonCornerPredicates, OutgoingEdgeInSet) {
  // Either id order of C and A: only the side leaving corner 2 is in the set.
  for (const auto& [a, c] : {std::pair{id_of(1), id_of(9)}, std::pair{id_of(9), id_of(1)}}) {
    const std::vector<Uuid> face{a, id_of(5), c};
    // The side leaving the last corner wraps round to the first, hence the key of c and a.
    const EdgeKeySet keys{make_edge_key(c, a)};
    EXPECT_FALSE(face_corner_edge_in_set(face, 0, keys));
    EXPECT_FALSE(face_corner_edge_in_set(face, 1, keys));
    EXPECT_TRUE(face_corner_edge_in_set(face, 2, keys));
    EXPECT_FALSE(face_corner_edge_in_set(face, 2, {}));
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
