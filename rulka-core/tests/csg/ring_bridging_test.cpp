/*
 * Checks how two cut rings, A outside and B inside or above it, are joined by a band of faces, and
 * how spans across a ring and faces from plane points are found. Rings get consecutive ids, A from
 * 1 and B from 11, so an expected face can be written as ids and traced back to its corners. Equal
 * corner counts zip together; unequal ones give either a grid fill, which makes new vertices, or a
 * band to B's nearest edges, which uses the rings' own corners. Tests that expect new vertices
 * seed the id source first.
 */
#include <gtest/gtest.h>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/ring_bridging.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// Point i gets id first_id + i, so a second ring must start beyond the first one's last id; 1 and
// 11 leave room for ten points.
std::vector<Vertex> ring(std::uint64_t first_id, const std::vector<Vector3>& points) {
  std::vector<Vertex> out;
  for (std::size_t i = 0; i < points.size(); ++i) out.push_back({id_of(first_id + i), points[i]});
  return out;
}

// Counter-clockwise seen from +z, area 16. The area and winding expected below depend on this
// order.
const std::vector<Vector3> kSquare{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};

// Face i runs along A from corner i to i + 1, then back along B. The last one wraps: A's 4 to 1,
// then B's 11 to 14.
TEST(BridgeCutRings, EqualCountsZipCornerByCorner) {
  const auto a = ring(1, kSquare);
  const auto b = ring(11, {{1, 1, 1}, {3, 1, 1}, {3, 3, 1}, {1, 3, 1}});
  const RingBridge bridge = bridge_cut_rings(a, b);
  ASSERT_EQ(bridge.band_faces.size(), 4u);
  EXPECT_TRUE(bridge.new_vertices.empty());
  EXPECT_EQ(bridge.band_faces[3].vertex_ids, (std::vector<Uuid>{id_of(4), id_of(1), id_of(11), id_of(14)}));
  EXPECT_FALSE(bridge.band_faces[0].material_id);
  EXPECT_TRUE(bridge.band_faces[0].uvs.empty());
  // Two points enclose nothing, so equal counts alone are not enough to get a band.
  const auto two = ring(1, {{0, 0, 0}, {1, 0, 0}});
  EXPECT_TRUE(bridge_cut_rings(two, ring(11, {{0, 1, 0}, {1, 1, 0}})).band_faces.empty());
}

TEST(BridgeCutRings, FourCornerGridFillAroundAnInnerSquare) {
  ScopedSeededIds ids(3);
  const auto a = ring(1, kSquare);
  // A five-point B (a house with a roof) so the counts differ.
  const auto b = ring(11, {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {2, 3.5f, 0}, {1, 3, 0}});
  const RingBridge bridge = bridge_cut_rings(a, b);
  EXPECT_FALSE(bridge.band_faces.empty());
  // The fill covers the square minus B's area.
  double area = 0;
  // Band faces mix corners of A, of B and new ones, so all three sources must be in the map before
  // the lookup by id.
  IdMap<Vector3> positions;
  for (const Vertex& v : a) positions[v.id] = v.position;
  for (const Vertex& v : b) positions[v.id] = v.position;
  for (const Vertex& v : bridge.new_vertices) positions[v.id] = v.position;
  for (const Face& face : bridge.band_faces) {
    for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) {
      const Vector3 p = positions.at(face.vertex_ids[i]);
      const Vector3 q = positions.at(face.vertex_ids[(i + 1) % face.vertex_ids.size()]);
      // Shoelace sum, signed: a face wound the wrong way would subtract its area and miss the
      // total. B takes away its 2 x 2 square and a roof of base 2 and height 0.5, leaving 11.5.
      area += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
    }
  }
  EXPECT_NEAR(area, 16.0 - 4.0 - 0.5, 1e-4);
}

TEST(BridgeCutRings, GridFillMatchesTheWorkedExample) {
  ScopedSeededIds ids(4);
  const auto a = ring(1, kSquare);
  // The inner square with an extra point on its bottom side, so the counts
  // differ; cuts at x = 0, 1, 2, 3, 4.
  const auto b = ring(11, {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
  const RingBridge bridge = bridge_cut_rings(a, b);
  // (1,0) (1,4), then (2,0) (2,3) (2,4): x = 2 meets B's top side where B
  // has no corner, so a vertex is made there (a T-junction), then (3,0) (3,4).
  ASSERT_EQ(bridge.new_vertices.size(), 7u);
  // Vertices are made cut by cut with rising x, and with rising y within a cut, so index 3 is the
  // middle one of x = 2.
  EXPECT_EQ(bridge.new_vertices[3].position, (Vector3{2, 3, 0}));
  EXPECT_EQ(bridge.new_vertices[0].position, (Vector3{1, 0, 0}));
  EXPECT_EQ(bridge.new_vertices[1].position, (Vector3{1, 4, 0}));
  ASSERT_GE(bridge.band_faces.size(), 2u);
  // Left of B nothing interrupts the strip from x = 0 to 1, so one quad spans the full height. The
  // next strip is split by B, and its first face is the cell below, closed by B's own corners 12
  // and 11.
  EXPECT_EQ(bridge.band_faces[0].vertex_ids,
            (std::vector<Uuid>{id_of(1), bridge.new_vertices[0].id, bridge.new_vertices[1].id, id_of(4)}));
  EXPECT_EQ(bridge.band_faces[1].vertex_ids,
            (std::vector<Uuid>{bridge.new_vertices[0].id, bridge.new_vertices[2].id, id_of(12), id_of(11)}));
}

// B's first corner is only 0.00005 from A's side x = 0, so no grid is laid although the counts
// differ. The band then has one face for each of A's four sides.
TEST(BridgeCutRings, NearestEdgeBandWhenBLeavesTheShrunkenBox) {
  const auto a = ring(1, kSquare);
  const auto b = ring(11, {{0.00005f, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}, {0.5f, 2, 0}});
  const RingBridge bridge = bridge_cut_rings(a, b);
  EXPECT_TRUE(bridge.new_vertices.empty());
  EXPECT_EQ(bridge.band_faces.size(), 4u);
}

// Each side of A takes the hexagon edge facing it: the side from (6, 0) to (0, 6) has its middle
// at (3, 3), straight below the middle of edge 13-14. The three hexagon edges between those get no
// face.
TEST(BridgeCutRings, NearestEdgeBandOfATriangleAndAHexagon) {
  const auto a = ring(1, {{0, 0, 0}, {6, 0, 0}, {0, 6, 0}});
  const auto b = ring(11, {{2, 0, 1}, {4, 0, 1}, {4, 2, 1}, {2, 4, 1}, {0, 4, 1}, {0, 2, 1}});
  const RingBridge bridge = bridge_cut_rings(a, b);
  ASSERT_EQ(bridge.band_faces.size(), 3u);
  EXPECT_EQ(bridge.band_faces[0].vertex_ids, (std::vector<Uuid>{id_of(1), id_of(2), id_of(12), id_of(11)}));
  EXPECT_EQ(bridge.band_faces[1].vertex_ids, (std::vector<Uuid>{id_of(2), id_of(3), id_of(14), id_of(13)}));
  EXPECT_EQ(bridge.band_faces[2].vertex_ids, (std::vector<Uuid>{id_of(3), id_of(1), id_of(16), id_of(15)}));
}

TEST(RingSpansAtX, PairsMergedCrossingsOrFallsBack) {
  const std::vector<Vector2> square{{1, 1}, {3, 1}, {3, 3}, {1, 3}};
  // x = 1 runs along the square's left side, whose ends are also ends of the bottom and top sides;
  // the repeated values merge into one span.
  EXPECT_EQ(ring_spans_at_x(square, 1, {}), (std::vector<RingSpan>{{1, 3}}));
  EXPECT_EQ(ring_spans_at_x(square, 2, {}), (std::vector<RingSpan>{{1, 3}}));
  EXPECT_TRUE(ring_spans_at_x(square, 5, {}).empty());
  const std::vector<Vector2> triangle{{0, 0}, {2, 1}, {0, 2}};
  const std::vector<RingSpan> fallback{{7, 8}};
  // x = 2 only touches the triangle's tip at y = 1, and one value cannot make a span, so the
  // caller's fallback comes back.
  EXPECT_EQ(ring_spans_at_x(triangle, 2, fallback), fallback);  // one distinct value
}

TEST(FaceFromPlanePoints, WindsDedupsAndRefuses) {
  ScopedSeededIds ids(5);
  PlaneFaceContext context;
  // Origin and axes match the world's x and y, so a plane point (x, y) should become the vertex
  // (x, y, 0).
  context.frame = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const auto clockwise = face_from_plane_points(context, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  ASSERT_TRUE(clockwise);
  ASSERT_EQ(context.new_vertices.size(), 4u);
  // Reversed, so (1, 0) is resolved first.
  EXPECT_EQ(clockwise->vertex_ids[0], context.new_vertices[0].id);
  EXPECT_EQ(context.new_vertices[0].position, (Vector3{1, 0, 0}));
  // Points on one line enclose no area, so there is no face.
  EXPECT_FALSE(face_from_plane_points(context, {{0, 0}, {1, 1}, {2, 2}}));
  // The last point is 0.00001 from the first and is dropped as a repeated closing point, leaving a
  // triangle.
  const auto closed = face_from_plane_points(context, {{0, 0}, {1, 0}, {1, 1}, {0.00001f, 0}});
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->vertex_ids.size(), 3u);
  // Two points more than 1e-4 apart on one grid point resolve to one vertex.
  EXPECT_FALSE(face_from_plane_points(context, {{0, 0}, {1, 0}, {1, 1}, {1.00004f, 0.00004f}}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
