/*
 * Checks how a group of faces is inset as one region, from the smallest helpers up to the limits
 * computed for whole selections. The region tests build a mesh, index its vertex positions by id,
 * call the inset and look up each moved vertex under its old id. Flat regions are expected to
 * shrink within their outline, and folded ones to shift their boundary by the offsets of its
 * sides. Expected limits on flat shapes are 0.95 of the distance from the centre to the nearest
 * side.
 */
#include "rulka/core/modeling/region_inset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modeling/modeling_fixtures.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/inset_limits.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

constexpr float kInf = std::numeric_limits<float>::infinity();

void expect_near(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// The centre is 1 away from each side, so the limit is 0.95. An amount of 0.5 stays below it and
// brings each corner halfway to the origin, which is why the expected position is simply half the
// old one.
TEST(InsetRegion, SingleSquare) {
  Mesh mesh = test::mesh_from_polygons({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2, 3}});
  mesh.faces[0].material_id = test::id_of(3);
  const auto positions = index_vertex_positions(mesh.vertices);
  const auto inset = inset_region(mesh.faces, 0.5f, positions);
  ASSERT_TRUE(inset);
  EXPECT_EQ(inset->boundary_loop, mesh.faces[0].vertex_ids);
  EXPECT_NEAR(inset->limit, 0.95f, 1e-6f);
  ASSERT_EQ(inset->boundary_edges.size(), 4u);
  // Boundary edges carry the material of the face they came from, so it has to be set before the
  // call.
  for (const RegionBoundaryEdge& edge : inset->boundary_edges) EXPECT_EQ(edge.material_id, test::id_of(3));
  for (const Vertex& v : mesh.vertices) {
    const Vertex& moved = inset->moved_vertices.at(v.id);
    // The map is keyed by the old id, but the vertex stored there has an id of its own, so both
    // can exist in one mesh.
    EXPECT_NE(moved.id, v.id);
    expect_near(moved.position, v.position * 0.5f);
  }
}

TEST(InsetRegion, FlatGridFollowsItsBoundary) {
  // A 2 x 2 grid of unit quads, centred on (1, 1).
  const Mesh grid = test::grid_mesh(2, 2);
  const auto positions = index_vertex_positions(grid.vertices);
  // The second pair asks for 3.0, which is cut to the limit: the low corner lands on 0.95 and the
  // opposite one on 2 - 0.95 = 1.05.
  for (const auto& [amount, expected] : {std::pair{0.5f, 0.5f}, std::pair{3.0f, 0.95f}}) {
    const auto inset = inset_region(grid.faces, amount, positions);
    ASSERT_TRUE(inset);
    EXPECT_EQ(inset->boundary_loop.size(), 8u);
    EXPECT_NEAR(inset->limit, 0.95f, 1e-6f);
    const float low = expected, high = 2 - expected;
    expect_near(inset->moved_vertices.at(grid.vertices[0].id).position, {low, low, 0});
    expect_near(inset->moved_vertices.at(grid.vertices[8].id).position, {high, high, 0});
    expect_near(inset->moved_vertices.at(grid.vertices[1].id).position, {1, low, 0});  // middle of a side
    expect_near(inset->moved_vertices.at(grid.vertices[4].id).position, {1, 1, 0});    // centre
  }
}

TEST(InsetRegion, RegionsThatCannotBeInset) {
  const Mesh grid = test::grid_mesh(3, 3);
  const auto positions = index_vertex_positions(grid.vertices);
  const auto faces_at = [&](std::initializer_list<int> indices) {
    std::vector<Face> faces;
    for (const int i : indices) faces.push_back(grid.faces[static_cast<std::size_t>(i)]);
    return faces;
  };
  EXPECT_FALSE(inset_region(faces_at({0, 1, 3}), 0.2f, positions));                 // L: not convex
  // Leaving out face 4, the middle of the 3 x 3 grid, gives the region an inner and an outer
  // boundary, so no single loop describes it.
  EXPECT_FALSE(inset_region(faces_at({0, 1, 2, 3, 5, 6, 7, 8}), 0.2f, positions));  // ring around a hole
  EXPECT_FALSE(inset_region(faces_at({0}), 0.0f, positions));                       // no amount
  EXPECT_FALSE(inset_region(faces_at({0}), std::nanf(""), positions));
  const Mesh box = test::box_mesh();
  // Each edge of the box is shared by two faces, so there is no boundary to move.
  EXPECT_FALSE(inset_region(box.faces, 0.2f, index_vertex_positions(box.vertices)));  // closed
}

TEST(InsetRegion, LongFlatStripIsInsetAlongItsWholeLength) {
  // Its sides' vertices lie on the outline, where rounding of a side a
  // hundred units long keeps the exact on-side test from seeing them.
  const Mesh strip = test::grid_mesh(100, 1);
  // The strip is 1 high, so 0.25 is below its limit of 0.475, and the inset outline is 99.5 long.
  // Vertex 37 therefore goes to x = 0.25 + 0.37 * 99.5 = 37.065.
  const auto inset = inset_region(strip.faces, 0.25f, index_vertex_positions(strip.vertices));
  ASSERT_TRUE(inset);
  // The side's points keep their fractions along the shortened side.
  const auto moved_x = [&](std::size_t v) { return inset->moved_vertices.at(strip.vertices[v].id).position; };
  EXPECT_NEAR(moved_x(37).x, 0.25f + 0.37f * 99.5f, 1e-4f);
  EXPECT_NEAR(moved_x(37).y, 0.25f, 1e-5f);
  // Each row has 101 vertices, so 101 + 63 is the point (63, 1) on the upper side, which moves
  // down to y = 0.75.
  EXPECT_NEAR(moved_x(101 + 63).x, 0.25f + 0.63f * 99.5f, 1e-4f);
  EXPECT_NEAR(moved_x(101 + 63).y, 0.75f, 1e-5f);
}

TEST(InsetRegion, InfiniteAmountMovesByTheLimit) {
  const Mesh grid = test::grid_mesh(1, 1);
  const auto inset = inset_region(grid.faces, kInf, index_vertex_positions(grid.vertices));
  ASSERT_TRUE(inset);
  EXPECT_NEAR(inset->limit, 0.475f, 1e-6f);
  expect_near(inset->moved_vertices.at(grid.vertices[0].id).position, {0.475f, 0.475f, 0});
}

// Both boundary sides that meet at (0, 0, 0) have +y as their inward direction, one in each quad,
// so that corner moves by 0.2 along y alone. At (1, 0, 0) the directions are +y and -x, which
// gives (0.8, 0.2, 0).
TEST(InsetRegion, FoldedRegionMovesBoundaryByEdgeOffsets) {
  // Two unit quads folded at a right angle along x = 0.
  const Mesh fold = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}},
                                             {{0, 1, 2, 3}, {4, 0, 3, 5}});
  const auto positions = index_vertex_positions(fold.vertices);
  const auto inset = inset_region(fold.faces, 0.2f, positions);
  ASSERT_TRUE(inset);
  EXPECT_NEAR(inset->limit, 0.45f, 1e-6f);
  // (1, 0, 0) sits between two sides of the flat quad; (0, 0, 0), the end of
  // the fold, between sides of the two different faces.
  expect_near(inset->moved_vertices.at(fold.vertices[1].id).position, {0.8f, 0.2f, 0});
  expect_near(inset->moved_vertices.at(fold.vertices[0].id).position, {0, 0.2f, 0});
}

// The offset should reach the given distance along each direction: for x and y at distance 2 that
// is (2, 2, 0). Opposite directions cannot both be met, and the expected result follows the first.
// No directions, or no distance, gives a zero offset.
TEST(InsetCornerOffset, DirectionCases) {
  const Vector3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  EXPECT_EQ(inset_corner_offset(std::vector<Vector3>{x, -x}, 2.0f), (Vector3{2, 0, 0}));
  EXPECT_EQ(inset_corner_offset(std::vector<Vector3>{x, y}, 2.0f), (Vector3{2, 2, 0}));
  EXPECT_EQ(inset_corner_offset(std::vector<Vector3>{x}, 0.0f), (Vector3{}));
  EXPECT_EQ(inset_corner_offset(std::vector<Vector3>{}, 1.0f), (Vector3{}));
  const Vector3 three = inset_corner_offset(std::vector<Vector3>{x, y, z}, 1.0f);
  EXPECT_NEAR(three.x, 1.0f, 1e-3f);
  EXPECT_NEAR(three.y, 1.0f, 1e-3f);
  EXPECT_NEAR(three.z, 1.0f, 1e-3f);
}

// Weights come in the order of the polygon's corners. A point on a corner puts all its weight
// there, and a point on a side shares it between that side's two ends, so nothing leaks to the
// other corners.
TEST(MeanValueWeights, CornersSidesAndInside) {
  const std::vector<Vector2> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  EXPECT_EQ(*mean_value_weights({2, 2}, square), (std::vector<float>{0, 0, 1, 0}));
  EXPECT_EQ(*mean_value_weights({1, 0}, square), (std::vector<float>{0.5f, 0.5f, 0, 0}));
  const auto centre = mean_value_weights({1, 1}, square);
  ASSERT_TRUE(centre);
  for (const float w : *centre) EXPECT_NEAR(w, 0.25f, 1e-6f);
  EXPECT_FALSE(mean_value_weights({1, 1}, std::vector<Vector2>{{0, 0}, {1, 0}}));
  // Every point of a long side is linear along it.
  const std::vector<Vector2> wide{{0, 0}, {100, 0}, {100, 50}, {0, 50}};
  for (int x = 1; x < 100; ++x) {
    const auto w = mean_value_weights({static_cast<float>(x), 0}, wide);
    ASSERT_TRUE(w) << x;
    // At x = 25, corner 1 weighs 0.25 and corner 0 the remaining 0.75.
    EXPECT_NEAR((*w)[1], x / 100.0f, 1e-5f);
    EXPECT_EQ((*w)[2] + (*w)[3], 0.0f);
  }

  EXPECT_EQ(*polygon_area_centroid(square), (Vector2{1, 1}));
  EXPECT_FALSE(polygon_area_centroid(std::vector<Vector2>{{0, 0}, {1, 0}, {2, 0}}));
  const IdMap<Vector3> positions{{test::id_of(1), {1, 0, 0}}, {test::id_of(2), {0, 4, 0}}};
  const std::vector<Uuid> ids{test::id_of(1), test::id_of(2), test::id_of(3)};
  // The sum is 0.5 * (1, 0, 0) + 0.25 * (0, 4, 0) = (0.5, 1, 0). The third id has no position,
  // which does no harm while it has no weight; given one, as in the next check, the sum fails.
  EXPECT_EQ(*weighted_position_sum(ids, std::vector<float>{0.5f, 0.25f}, positions), (Vector3{0.5f, 1, 0}));
  EXPECT_FALSE(weighted_position_sum(ids, std::vector<float>{1, 1, 1}, positions));
}

TEST(InsetLimits, FacesAndRegions) {
  const Mesh grid = test::grid_mesh(2, 1);
  const IdSet both = test::all_face_ids(grid);
  // Per face: a unit quad allows 0.475; the 2 x 1 region 0.475 too.
  EXPECT_NEAR(*max_inset_for_faces(grid, both, false), 0.475f, 1e-6f);
  EXPECT_NEAR(*max_inset_for_faces(grid, both, true), 0.475f, 1e-6f);
  const Mesh big = test::grid_mesh(2, 2);
  EXPECT_NEAR(*max_inset_for_faces(big, test::all_face_ids(big), false), 0.475f, 1e-6f);
  // As a region the 2 x 2 grid has its centre 1 away from the sides, so it allows twice the inset
  // of a single unit quad.
  EXPECT_NEAR(*max_inset_for_faces(big, test::all_face_ids(big), true), 0.95f, 1e-6f);
  // A region flag with one face measures the face.
  EXPECT_NEAR(*max_inset_for_faces(big, test::face_ids_at(big, {0}), true), 0.475f, 1e-6f);
  // An L-shaped region cannot be inset: no limit at all.
  EXPECT_FALSE(max_inset_for_faces(big, test::face_ids_at(big, {0, 1, 2}), true));
  EXPECT_FALSE(max_inset_for_faces(big, {test::id_of(9)}, false));

  const auto positions = index_vertex_positions(big.vertices);
  std::vector<const Face*> faces;
  for (const Face& face : big.faces) faces.push_back(&face);
  // The last argument is an upper bound that the faces can only lower: without faces 3.0 comes
  // back, and 0.1 is already under the 0.475 of each quad.
  EXPECT_EQ(min_face_inset_limit({}, positions, 3.0f), 3.0f);
  EXPECT_EQ(min_face_inset_limit(faces, positions, 0.1f), 0.1f);
  EXPECT_NEAR(min_face_inset_limit(faces, positions, 3.0f), 0.475f, 1e-6f);
  const std::vector<IdSet> regions{test::face_ids_at(big, {0, 1, 2}), test::all_face_ids(big)};
  // The L-shaped region has no limit and is passed over, so the whole grid decides with 0.95. When
  // the L is the only region, the bound of 3.0 comes back unchanged.
  EXPECT_NEAR(min_region_inset_limit(regions, faces, positions, 3.0f), 0.95f, 1e-6f);
  EXPECT_EQ(min_region_inset_limit(std::vector<IdSet>{regions[0]}, faces, positions, 3.0f), 3.0f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
