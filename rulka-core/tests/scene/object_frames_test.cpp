/*
 * Checks the helpers that derive world-space directions and frames from scene objects: object
 * axes, vertex positions, face frames, an averaged extrude direction and the directions to
 * neighbouring vertices. Where no answer exists they return an empty optional, except the
 * longest-neighbour search, which falls back to a start vector given by the caller. The neighbour
 * tests share a small graph of edges around one anchor vertex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/scene/neighbour_directions.hpp"
#include "rulka/core/scene/object_frames.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::near_vector;
using test::placed_object;

TEST(ObjectWorldAxes, FollowTheRotationAndRefuseAFlatAxis) {
  Transform turned;
  // A quarter turn about Z carries X to Y and Y to -X, the values expected below.
  turned.rotation = {0, 0, kPi / 2};
  Transform flat;
  // A zero scale shrinks the X axis to a zero vector, which has no direction. The whole result is
  // then refused, although Y and Z would still be usable.
  flat.scale = {0, 1, 1};
  const std::vector<SceneObject> objects{placed_object(1, turned), placed_object(2, flat)};
  const auto axes = object_world_axes(objects, id_of(1));
  ASSERT_TRUE(axes);
  EXPECT_TRUE(near_vector(axes->x, {0, 1, 0}));
  EXPECT_TRUE(near_vector(axes->y, {-1, 0, 0}));
  EXPECT_TRUE(near_vector(axes->z, {0, 0, 1}));
  EXPECT_FALSE(object_world_axes(objects, id_of(2)));
}

TEST(WorldPositionsOfVertices, NeedsEveryListedVertex) {
  Transform moved;
  moved.position = {0, 0, 10};
  std::vector<SceneObject> objects{placed_object(1, moved)};
  objects[0].mesh = test::quad_mesh();
  const Mesh& mesh = objects[0].mesh;
  const auto world = world_positions_of_vertices(objects, objects[0], std::vector<Uuid>{mesh.vertices[2].id});
  ASSERT_TRUE(world);
  EXPECT_EQ(*world, (std::vector<Vector3>{{1, 1, 10}}));
  // One unknown id voids the whole result; the helper does not return a shorter list.
  EXPECT_FALSE(world_positions_of_vertices(objects, objects[0], std::vector<Uuid>{mesh.vertices[2].id, id_of(77)}));
}

TEST(FaceWorldFrame, SquareTakesItsAxisFromTheClosingSide) {
  std::vector<SceneObject> objects{placed_object(1)};
  objects[0].mesh = test::cube_mesh(2);
  // Face 1 of the cube fixture is the top (z = 2) with corners 4, 5, 6, 7.
  const Face& top = objects[0].mesh.faces[1];
  const auto frame = face_world_frame(objects, id_of(1), top.id);
  ASSERT_TRUE(frame);
  // The mean of the four corners of a square with side 2 at height 2.
  EXPECT_TRUE(near_vector(frame->centroid, {1, 1, 2}));
  EXPECT_TRUE(near_vector(frame->normal, {0, 0, 1}));
  // Closing side: corner 7 (0, 2, 2) back to corner 4 (0, 0, 2).
  EXPECT_TRUE(near_vector(frame->axis, {0, -1, 0}));
}

TEST(FaceWorldFrame, InwardFaceStillGetsAnOutwardNormal) {
  std::vector<SceneObject> objects{placed_object(1)};
  objects[0].mesh = test::cube_mesh(2, true);
  for (const Face& face : objects[0].mesh.faces) {
    const auto frame = face_world_frame(objects, id_of(1), face.id);
    ASSERT_TRUE(frame);
    // The cube's centre is (1, 1, 1), so the difference points out of the solid. For the top face
    // it is (0, 0, 1), and a normal that followed an inward winding would give a negative product.
    EXPECT_GT(fused_dot(frame->normal, frame->centroid - Vector3{1, 1, 1}), 0.0f);
  }
  EXPECT_FALSE(face_world_frame(objects, id_of(1), id_of(404)));
}

TEST(AverageExtrudeDirection, NothingWhenTheDirectionsCancel) {
  // Opposite unit vectors add up to zero, which cannot be normalized.
  EXPECT_FALSE(average_extrude_direction(IdMap<Vector3>{{id_of(1), {1, 0, 0}}, {id_of(2), {-1, 0, 0}}}));
  // The result has length 1 whatever the lengths of the inputs.
  EXPECT_EQ(average_extrude_direction(IdMap<Vector3>{{id_of(1), {0, 2, 0}}, {id_of(2), {0, 1, 0}}}),
            (Vector3{0, 1, 0}));
}

// Everything a neighbour query refers to, kept together so that it lives as long as the query.
struct Star {
  std::vector<SceneObject> objects;
  std::vector<Edge> edges;
  IdMap<Vector3> positions;
};

// An anchor at the origin with neighbours at the given positions, edges in
// that order.
Star star(const std::vector<Vector3>& neighbours) {
  Star s;
  s.objects.push_back(placed_object(1));
  s.positions[id_of(100)] = {0, 0, 0};
  // Neighbour i gets vertex id 101 + i and edge id 200 + i. The anchor is always vertex 100.
  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    s.positions[id_of(101 + i)] = neighbours[i];
    s.edges.push_back(Edge{id_of(200 + i), {id_of(100), id_of(101 + i)}, 0});
  }
  return s;
}

// The query holds the address of the star's positions, so the star must outlive it. The axis is Z,
// which means that only the x and y parts of a neighbour count.
NeighbourDirectionQuery query_of(const Star& s) {
  return {s.edges, id_of(100), id_of(100), &s.positions, s.objects, id_of(1), {0, 0, 0}, {0, 0, 1}};
}

TEST(NeighbourDirections, IgnoreNeighboursAlongTheAxis) {
  // The first neighbour lies on the axis and the second is only 0.0009 off it, too little to give
  // a direction. The third loses its z part and becomes (0, 3, 0). The fourth has the same length
  // of 3, and both beat the start vector of 0.5.
  const Star s = star({{0, 0, 2}, {0.0009f, 0, 5}, {0, 3, 1}, {-3, 0, 0}});
  EXPECT_EQ(first_perpendicular_neighbour_direction(query_of(s)), (Vector3{0, 3, 0}));
  // Equal lengths: the later edge wins.
  EXPECT_EQ(longest_perpendicular_neighbour_direction(query_of(s), {0.5f, 0, 0}), (Vector3{-3, 0, 0}));
}

TEST(NeighbourDirections, NoUsableNeighbourGivesTheStart) {
  Star s = star({{0, 0, 2}});
  s.edges.push_back(Edge{id_of(300), {id_of(100), id_of(999)}, 0});  // no position
  EXPECT_FALSE(first_perpendicular_neighbour_direction(query_of(s)));
  // With no usable neighbour the start comes back unchanged, neither normalized nor cleared.
  EXPECT_EQ(longest_perpendicular_neighbour_direction(query_of(s), {7, 0, 0}), (Vector3{7, 0, 0}));
  const Star lonely = star({});
  EXPECT_FALSE(first_perpendicular_neighbour_direction(query_of(lonely)));
}

TEST(NeighbourDirections, PlaceNeighboursThroughTheObject) {
  Star s = star({{1, 0, 0}});
  // The stored positions are in the object's space, so the neighbour at (1, 0, 0) must appear at
  // (0, 1, 0) after this quarter turn.
  s.objects[0].transform.rotation = {0, 0, kPi / 2};
  const auto direction = first_perpendicular_neighbour_direction(query_of(s));
  ASSERT_TRUE(direction);
  EXPECT_TRUE(near_vector(*direction, {0, 1, 0}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
