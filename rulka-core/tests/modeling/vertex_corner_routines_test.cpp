/*
 * Checks the small vertex helpers on inputs whose results can be worked out by hand: spacing UVs
 * along an edge, bevel offsets, transforms, and lists and lookups of positions. The helpers are
 * called directly, without a document. Exact comparison is used where the arithmetic has no
 * rounding, and a tolerance of 1e-6 where sines, cosines or angles come in.
 */
#include "rulka/core/modeling/vertex_corner_routines.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(EdgeSpliceUvs, EvenStepsBetweenTheEnds) {
  EXPECT_EQ(edge_splice_uvs(1, 0, 1, {0, 0}, {2, 4}), (std::vector<Vector2>{{1, 2}}));
  // Three inner points divide the edge into four steps, giving 1/4, 2/4 and 3/4. The end values
  // themselves are not returned.
  EXPECT_EQ(edge_splice_uvs(3, 0, 3, {0, 0}, {1, 0}), (std::vector<Vector2>{{0.25f, 0}, {0.5f, 0}, {0.75f, 0}}));
}

TEST(OffsetBevelVertices, InterpolatesThenPushesOntoTheSphere) {
  IdMap<Vertex> table;
  std::vector<Vertex> list;
  const std::vector<Vertex> input{{test::id_of(1), {2, 0, 0}}};
  // Halfway between (2, 0, 0) and the origin is (1, 0, 0). The zero after the factor leaves that
  // point where it is.
  const auto plain = offset_bevel_vertices(input, {0, 0, 0}, 0.5f, 0.0f, {}, table, list);
  EXPECT_EQ(plain[0].position, (Vector3{1, 0, 0}));
  // The halfway point (1, 0, 0) is then moved away from the centre (0, 0, 0) until its distance is
  // 2.
  const auto pushed = offset_bevel_vertices(input, {0, 0, 0}, 0.5f, 2.0f, {0, 0, 0}, table, list);
  EXPECT_EQ(pushed[0].position, (Vector3{2, 0, 0}));
  // Both calls add to the same list and table, so one vertex from each makes two entries.
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_NE(pushed[0].id, input[0].id);
}

TEST(TransformPositions, RotationAboutZ) {
  Transform transform;
  transform.rotation = {0, 0, kPi / 2};
  const std::vector<Vertex> vertices{{test::id_of(1), {1, 0, 0}}};
  const auto placed = transform_positions(vertices, transform, {});
  // A quarter turn about z takes +X to +Y. The float cosine of kPi / 2 is not exactly 0, hence the
  // tolerance.
  EXPECT_NEAR(placed[0].x, 0.0f, 1e-6f);
  EXPECT_NEAR(placed[0].y, 1.0f, 1e-6f);
  EXPECT_EQ(transform_vertices(vertices, transform, {})[0].id, test::id_of(1));
}

TEST(VertexRoutines, ListsAndLookups) {
  const std::vector<Vector3> points{{1, 1, 1}, {1, 1, 1}};
  const auto made = vertices_at_positions(points);
  // Equal positions are not merged: two points give two vertices with their own ids.
  EXPECT_NE(made[0].id, made[1].id);
  const std::vector<std::pair<Vertex, Vertex>> pairs{{made[0], made[1]}};
  EXPECT_EQ(first_vertices_of_pairs(pairs), (std::vector<Vertex>{made[0]}));
  EXPECT_EQ(second_vertices_of_pairs(pairs), (std::vector<Vertex>{made[1]}));
  EXPECT_NEAR(point_angles(std::vector<Vector2>{{0, 1}})[0], kPi / 2, 1e-6f);

  const IdMap<Vector3> table{{made[0].id, {1, 1, 1}}};
  EXPECT_TRUE(collect_vertex_positions(std::vector<Uuid>{made[0].id}, table));
  // One id without a position makes the whole lookup fail instead of returning a shorter list.
  EXPECT_FALSE(collect_vertex_positions(std::vector<Uuid>{made[0].id, made[1].id}, table));
  const IdMap<Vector3> vertex_table{{made[1].id, made[1].position}};
  EXPECT_FALSE(collect_vertex_positions(std::vector<Uuid>{made[0].id}, vertex_table));

  SceneObject object = new_scene_object("Cube");
  object.transform.position = {10, 0, 0};
  const std::vector<SceneObject> objects{object};
  // The table holds local positions, so the object's offset is added: (1, 1, 1) + (10, 0, 0) =
  // (11, 1, 1).
  const auto world = world_positions_of_vertex_ids(std::vector<Uuid>{made[0].id}, table, objects, object.id);
  ASSERT_TRUE(world);
  EXPECT_EQ((*world)[0], (Vector3{11, 1, 1}));
  EXPECT_FALSE(world_positions_of_vertex_ids(std::vector<Uuid>{made[0].id}, table, objects, test::id_of(77)));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
