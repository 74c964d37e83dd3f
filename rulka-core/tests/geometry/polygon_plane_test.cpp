#include <gtest/gtest.h>

#include <vector>

#include "rulka/core/geometry/newell_normal.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/mesh/face_planes.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::near_vector;

TEST(PlaneAxes, FollowTheBasisRule) {
  const PlaneAxes z = plane_axes_for_normal({0, 0, 1});
  EXPECT_EQ(z.u, (Vector3{-1, 0, 0}));
  EXPECT_EQ(z.v, (Vector3{0, -1, 0}));
  const PlaneAxes y = plane_axes_for_normal({0, 1, 0});
  EXPECT_EQ(y.u, (Vector3{0, 0, -1}));
  EXPECT_EQ(y.v, (Vector3{-1, 0, 0}));
}

TEST(WorldAxisMostInPlane, TakesTheLongestProjectionAndTheEarlierOfATie) {
  struct Case {
    Vector3 normal;
    Vector3 expected;
  };
  const Case cases[] = {
      {{0, 0, 1}, {0, 1, 0}},        // Y and X lie in the plane: Y comes first
      {{0, 1, 0}, {1, 0, 0}},        // X and Z: X comes first
      {{1, 0, 0}, {0, 1, 0}},        // Y and Z: Y
      {{0, 0.6f, 0.8f}, {1, 0, 0}},  // X lies in the plane, Y and Z only partly
      {{0.6f, 0.8f, 0}, {0, 0, 1}},  // Z lies in the plane
      // No axis lies in the plane: X, the nearest, projected and left short
      // of unit length.
      {{0.48f, 0.6f, 0.64f}, {1 - 0.48f * 0.48f, -0.48f * 0.6f, -0.48f * 0.64f}},
  };
  for (const Case& c : cases) {
    const Vector3 axis = world_axis_most_in_plane(c.normal);
    EXPECT_NEAR(axis.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(axis.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(axis.z, c.expected.z, 1e-6f);
  }
}

TEST(PlaneBasisFromPoints, NeedsANormal) {
  const std::vector<Vector3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const auto basis = plane_basis_from_points(square);
  ASSERT_TRUE(basis);
  EXPECT_EQ(basis->origin, (Vector3{0, 0, 0}));
  EXPECT_EQ(cross(basis->u, basis->v), (Vector3{0, 0, 1}));
  EXPECT_FALSE(plane_basis_from_points(std::vector<Vector3>{}));
  EXPECT_FALSE(plane_basis_from_points(std::vector<Vector3>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
}

TEST(PlanarCoordsOfPoints, StartAtTheOriginAndKeepTheOrientation) {
  const std::vector<Vector3> square{{2, 2, 5}, {3, 2, 5}, {3, 3, 5}, {2, 3, 5}};
  const auto coords = planar_coords_of_points(square);
  ASSERT_TRUE(coords);
  ASSERT_EQ(coords->size(), 4u);
  EXPECT_EQ((*coords)[0], (Vector2{0, 0}));
  // Counter-clockwise about the normal stays counter-clockwise in the plane.
  float area = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const Vector2 a = (*coords)[i], b = (*coords)[(i + 1) % 4];
    area += a.x * b.y - a.y * b.x;
  }
  EXPECT_GT(area, 0.0f);
}

TEST(OrderVerticesByAngle, OrdersAroundTheNormalOfTheGivenOrder) {
  const std::vector<Vertex> vertices{
      {id_of(1), {0, 0, 0}}, {id_of(2), {1, 1, 0}}, {id_of(3), {1, 0, 0}}, {id_of(4), {0, 1, 0}}};
  const auto order = order_vertices_by_angle(vertices);
  ASSERT_TRUE(order);
  EXPECT_EQ(*order, (std::vector<Uuid>{id_of(4), id_of(2), id_of(3), id_of(1)}));
  EXPECT_FALSE(order_vertices_by_angle(std::vector<Vertex>{}));
}

TEST(OrderVerticesByAngle, EqualAnglesKeepTheirOrder) {
  const std::vector<Vertex> vertices{{id_of(1), {1, 0, 0}},
                                     {id_of(2), {2, 0, 0}},
                                     {id_of(3), {0, 2, 0}},
                                     {id_of(4), {-2, 0, 0}},
                                     {id_of(5), {0, -2, 0}}};
  const auto order = order_vertices_by_angle(vertices);
  ASSERT_TRUE(order);
  const auto first = std::find(order->begin(), order->end(), id_of(1));
  ASSERT_NE(first, order->end());
  ASSERT_NE(first + 1, order->end());
  EXPECT_EQ(*(first + 1), id_of(2));
}

TEST(ComputeNewellNormal, HasNoFanFallback) {
  EXPECT_EQ(compute_newell_normal(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), (Vector3{0, 0, 1}));
  EXPECT_FALSE(compute_newell_normal(std::vector<Vector3>{{0, 0, 0}, {1, 1, 0}}));
  EXPECT_FALSE(compute_newell_normal(std::vector<Vector3>{{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}));
  // The self-crossing quad's Newell sum is zero; only the fan rescues it.
  const std::vector<Vector3> bow{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_FALSE(compute_newell_normal(bow));
  EXPECT_EQ(polygon_unit_normal(bow), (Vector3{0, 0, -1}));
}

// A polygon that is a shape and not a sliver has a normal at every size
// and place: a square turned out of the axes, a thousandth of a unit wide
// and smaller, near the origin and ten units out. A small sliver, a polygon
// within the rounding of its place and a flat one have none.
TEST(PolygonUnitNormal, SmallShapesHaveOneAndSliversNone) {
  const Vector3 u = Vector3{0.6f, 0.8f, 0.0f};
  const Vector3 v = Vector3{-0.48f, 0.36f, 0.8f};
  const Vector3 n = cross(u, v);
  struct Row {
    float side;
    float width;  // of the far side, as a fraction of `side`
    Vector3 place;
    bool has_normal;
  };
  const Row rows[] = {
      {1.0f, 1.0f, {0, 0, 0}, true},     {1e-3f, 1.0f, {0, 0, 0}, true},    {5e-4f, 1.0f, {0.3f, 0, 0}, true},
      {1e-4f, 1.0f, {10, 0, 0}, true},   {1e-3f, 1e-3f, {10, 0, 0}, false}, {1e3f, 0.0f, {0, 0, 0}, false},
      {1e-5f, 1.0f, {10, -3, 2}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "side " << row.side << ", width " << row.width << " at " << row.place.x);
    const float a = row.side;
    const float b = row.side * row.width;
    const std::vector<Vector3> quad{row.place, row.place + u * a, row.place + u * a + v * b, row.place + v * b};
    const auto normal = polygon_unit_normal(quad);
    ASSERT_EQ(normal.has_value(), row.has_normal);
    if (normal) {
      EXPECT_NEAR(dot(*normal, n), 1.0f, 1e-3f);
    }
  }
}

struct SquareFace {
  Face face;
  IdMap<Vector3> positions;
};

SquareFace square_face() {
  SquareFace s;
  const std::vector<Vector3> corners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    s.face.vertex_ids.push_back(id_of(i + 1));
    s.positions[id_of(i + 1)] = corners[i];
  }
  s.face.id = id_of(100);
  return s;
}

TEST(FaceSupportingPlane, ToleratesPointsJustInFront) {
  const SquareFace s = square_face();
  const Vector3 below{0.5f, 0.5f, -1};
  const auto plane =
      face_supporting_plane(s.face, s.positions, below, std::vector<Vector3>{below, {0.5f, 0.5f, 0.0005f}});
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->normal, (Vector3{0, 0, 1}));
  EXPECT_FALSE(face_supporting_plane(s.face, s.positions, below, std::vector<Vector3>{{0.5f, 0.5f, 0.002f}}));
  // A reference above the face turns the normal down, at every size.
  for (const float scale : {1.0f, 1e-4f, 1e3f}) {
    SCOPED_TRACE(scale);
    IdMap<Vector3> scaled = s.positions;
    for (auto& [id, p] : scaled) p = p * scale;
    const auto flipped = face_supporting_plane(s.face, scaled, Vector3{0, 0, 1} * scale, std::vector<Vector3>{});
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->normal, (Vector3{0, 0, -1}));
  }
}

TEST(MovedVerticesBreakFaces, OnlyFacesTouchingMovedVerticesCount) {
  SquareFace s = square_face();
  const std::vector<Face> faces{s.face};
  IdMap<Vector3> moved{{id_of(1), {}}};
  EXPECT_FALSE(moved_vertices_break_faces(faces, moved, s.positions));
  // Collapse the square onto a line.
  s.positions[id_of(3)] = {1, 0, 0};
  s.positions[id_of(4)] = {0, 0, 0};
  EXPECT_TRUE(moved_vertices_break_faces(faces, moved, s.positions));
  EXPECT_FALSE(moved_vertices_break_faces(faces, IdMap<Vector3>{{id_of(99), {}}}, s.positions));
  s.positions.erase(id_of(2));
  s.positions[id_of(3)] = {1, 1, 0};
  EXPECT_TRUE(moved_vertices_break_faces(faces, moved, s.positions));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
