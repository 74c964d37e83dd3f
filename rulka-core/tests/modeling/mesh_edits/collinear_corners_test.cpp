/*
 * Checks that corners lying on a straight run are dropped from a vertex loop, and which corners
 * must stay. Each loop is built from points alone, and the test reads the surviving ids or their
 * number.
 */
#include "rulka/core/modeling/collinear_corners.hpp"

#include <gtest/gtest.h>

#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

struct Loop {
  std::vector<Uuid> ids;
  IdMap<Vector3> positions;
};

Loop loop_of(const std::vector<Vector3>& points) {
  Loop loop;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Ids count from 1, so point 0 is id_of(1) and the midpoints of the square below are ids 2, 4,
    // 6 and 8.
    loop.ids.push_back(id_of(i + 1));
    loop.positions[id_of(i + 1)] = points[i];
  }
  return loop;
}

TEST(CollinearCorners, SquareWithMidpointsLosesThem) {
  const Loop loop = loop_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0}, {0, 1, 0}});
  EXPECT_EQ(drop_collinear_loop_corners(loop.ids, loop.positions),
            (std::vector<Uuid>{id_of(1), id_of(3), id_of(5), id_of(7)}));
}

TEST(CollinearCorners, StopsAtThreeAndKeepsTurnsBack) {
  const Loop line = loop_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  // Both inner points are straight, but dropping the two would leave a loop of 2 corners, so one
  // stays.
  EXPECT_EQ(drop_collinear_loop_corners(line.ids, line.positions).size(), 3u);
  // Corner 2 doubles back (d1 . d2 < 0), corner 4 sits on a zero-length side.
  const Loop back = loop_of({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}});
  const auto kept = drop_collinear_loop_corners(back.ids, back.positions);
  EXPECT_EQ(kept, back.ids);
  // With no positions to judge by, the loop comes back unchanged.
  EXPECT_EQ(drop_collinear_loop_corners(line.ids, {}), line.ids);
}

TEST(CollinearCorners, NearlyStraightWithinTheAngle) {
  // A turn of 5e-5 radians is straight; one of 2e-3 is not.
  const Loop slight = loop_of({{0, 0, 0}, {1, 0, 0}, {2, 5e-5f, 0}, {2, 2, 0}, {0, 2, 0}});
  EXPECT_EQ(drop_collinear_loop_corners(slight.ids, slight.positions).size(), 4u);
  const Loop bent = loop_of({{0, 0, 0}, {1, 0, 0}, {2, 2e-3f, 0}, {2, 2, 0}, {0, 2, 0}});
  EXPECT_EQ(drop_collinear_loop_corners(bent.ids, bent.positions).size(), 5u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
