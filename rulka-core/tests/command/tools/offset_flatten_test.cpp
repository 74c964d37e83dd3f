/*
 * Checks the offset command, which shifts the selection by a distance along a world axis, and the
 * flatten command, which moves points onto one common plane. Both take their targets from the
 * document's selection, whose mode decides whether whole objects or mesh elements are meant.
 * Flatten uses either a plane across a named axis or, in angle mode, the best fitting plane, whose
 * normal is also tested by itself. Results are compared in stored coordinates where transforms
 * play no part, and through world_of where they do.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/core/geometry/affine.hpp"
#include "tool_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using namespace test;

// Applies the object's own transform and pivot but follows no parent, so the result is a world
// position only for an object without one.
Vector3 world_of(const SceneObject& object, const Uuid& vertex) {
  return local_to_parent_point(object.transform, object.pivot, position_of(object.mesh, vertex));
}

TEST(Offset, ObjectModeMovesEachSelectedObjectOnceInOneEntry) {
  Document document = cubes_document(2);
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
  // The second argument is the distance and the third the axis index, where 1 is Y.
  ASSERT_EQ(commit_offset(document, 2.0f, 1), changed_outcome());
  EXPECT_EQ(object_of(document, id_of(1)).transform.position, (Vector3{0, 2, 0}));
  EXPECT_EQ(object_of(document, id_of(2)).transform.position, (Vector3{0, 2, 0}));
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(document.active_tool, CommandId::offset);
}

// A selected child moves with its selected parent: offsetting its stored
// position as well would carry it twice as far.
TEST(Offset, ASelectedChildOfASelectedParentMovesOnce) {
  SceneObject parent = edit_test_object(id_of(1), "Parent");
  SceneObject child = edit_test_object(id_of(2), "Child");
  child.parent_id = parent.id;
  child.transform.position = {0, 1, 0};
  Document document = document_with_objects({parent, child});
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
  ASSERT_EQ(commit_offset(document, 2.0f, 1), changed_outcome());
  EXPECT_EQ(object_of(document, id_of(1)).transform.position, (Vector3{0, 2, 0}));
  // The child's stored position is relative to its parent, so it stays at 1 while its world height
  // goes from 1 to 3 with the parent.
  EXPECT_EQ(object_of(document, id_of(2)).transform.position, (Vector3{0, 1, 0}));
}

TEST(Offset, VertexModeMovesAlongTheWorldAxisThroughTheObjectsRotation) {
  Document document = cubes_document(1);
  SceneObject& cube = document.model.objects[0];
  // A quarter turn about Z lays the cube's local X along world Y, so an offset along world Y has
  // to come out as a change of local X.
  cube.transform.rotation = {0, 0, 1.5707964f};
  const Uuid vertex = vertex_at(cube.mesh, {1, 0, 0});
  const Vector3 before_local = position_of(cube.mesh, vertex);
  // Both positions are taken by value before the commit, since the mesh is edited in place or
  // replaced by it.
  const Vector3 before_world = world_of(cube, vertex);
  document.selection = selection_of(SelectionMode::vertex, {cube.id}, {vertex});
  ASSERT_EQ(commit_offset(document, 2.0f, 1), changed_outcome());
  const SceneObject& moved = object_of(document, id_of(1));
  const Vector3 after_world = world_of(moved, vertex);
  EXPECT_NEAR(after_world.x, before_world.x, 1e-5f);
  EXPECT_NEAR(after_world.y, before_world.y + 2.0f, 1e-5f);
  EXPECT_NEAR(after_world.z, before_world.z, 1e-5f);
  // The vertex starts at local (1, 0, 0), which is world (0, 1, 0). It ends at world (0, 3, 0),
  // which is local (3, 0, 0).
  EXPECT_NEAR(position_of(moved.mesh, vertex).x, before_local.x + 2.0f, 1e-5f);
}

TEST(Offset, TheDistanceGate) {
  for (const auto& [distance, changes] :
       {std::pair{1e-6f, false}, std::pair{2e-6f, true}, std::pair{-2e-6f, true}, std::pair{INFINITY, false}}) {
    // A distance of exactly 1e-6 still counts as nothing and has to be exceeded. The size is what
    // matters, so -2e-6 passes, and an infinite distance is refused.
    Document document = cubes_document(1);
    document.selection = selection_of(SelectionMode::object, {id_of(1)});
    EXPECT_EQ(commit_offset(document, distance, 0), changes ? changed_outcome() : unchanged_outcome()) << distance;
  }
}

// Three vertices of a cube at heights 0, 1 and 5 (one moved up first).
Document three_heights_document(std::vector<Uuid>& vertices) {
  SceneObject strip = edit_test_object(id_of(1), "Strip");
  // The heights 0, 1 and 5 have the mean 2, which no vertex has already, so flattening along Y
  // must move all three.
  strip.mesh = mesh_from_polygons({{0, 0, 0}, {1, 1, 0}, {2, 5, 1}}, {{0, 1, 2}});
  Document document = document_with_objects({strip});
  for (const Vertex& vertex : document.model.objects[0].mesh.vertices) vertices.push_back(vertex.id);
  document.selection = selection_of(SelectionMode::vertex, {id_of(1)}, {vertices.begin(), vertices.end()});
  return document;
}

TEST(Flatten, AxisModePutsEveryPointOnTheCentroidsPlane) {
  std::vector<Uuid> vertices;
  Document document = three_heights_document(vertices);
  ASSERT_EQ(commit_flatten(document, FlattenMode::y), changed_outcome());
  const Mesh& mesh = object_of(document, id_of(1)).mesh;
  // Flattening along Y sets the height to 2 and leaves x and z exactly as they were.
  EXPECT_EQ(position_of(mesh, vertices[0]), (Vector3{0, 2, 0}));
  EXPECT_EQ(position_of(mesh, vertices[1]), (Vector3{1, 2, 0}));
  EXPECT_EQ(position_of(mesh, vertices[2]), (Vector3{2, 2, 1}));
  EXPECT_EQ(document.active_tool, CommandId::flatten);
}

TEST(Flatten, AngleModeFitsASaddleQuadOntoItsMidPlane) {
  SceneObject quad = edit_test_object(id_of(1), "Quad");
  // The corners alternate between 0.2 above and 0.2 below, so they average to 0 and by symmetry
  // the best plane is z = 0 with its normal along Z.
  quad.mesh = mesh_from_polygons({{1, 1, 0.2f}, {-1, 1, -0.2f}, {-1, -1, 0.2f}, {1, -1, -0.2f}}, {{0, 1, 2, 3}});
  quad.transform.position = {0, 0, 3};  // the fit happens in the object's placed space
  Document document = document_with_objects({quad});
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, face_ids_of(document.model.objects[0]));
  ASSERT_EQ(commit_flatten(document, FlattenMode::angle), changed_outcome());
  for (const Vertex& vertex : object_of(document, id_of(1)).mesh.vertices) {
    // The plane lies at z 3 in the placed space, which is local z 0 again once the result is taken
    // back through the transform.
    EXPECT_NEAR(vertex.position.z, 0.0f, 1e-6f);
    EXPECT_EQ(std::fabs(vertex.position.x), 1.0f);
  }
}

TEST(Flatten, BestFitNormalOfATiltedPlane) {
  // Points on the plane through the origin with normal (1, 2, 2) / 3.
  const Vector3 u{2, -1, 0};
  const Vector3 v{2, 2, -3};
  std::vector<Vector3> points;
  for (float a : {-1.0f, 0.5f, 2.0f}) {
    for (float b : {-2.0f, 1.0f}) points.push_back(u * a + v * b);
  }
  Vector3 centroid{};
  for (const Vector3& p : points) centroid += p;
  centroid = centroid / static_cast<float>(points.size());
  const auto normal = best_fit_plane_normal(points, centroid);
  ASSERT_TRUE(normal.has_value());
  // A plane's normal may point to either side, so the sign is dropped before comparing the
  // direction.
  const float alignment = std::fabs(dot(*normal, Vector3{1.0f / 3, 2.0f / 3, 2.0f / 3}));
  EXPECT_NEAR(alignment, 1.0f, 1e-5f);

  // Points on one line still give a plane through that line.
  const std::vector<Vector3> line = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  const auto through_line = best_fit_plane_normal(line, {1.5f, 1.5f, 1.5f});
  ASSERT_TRUE(through_line.has_value());
  // Infinitely many planes contain a line, so no particular normal is expected, just one
  // perpendicular to the line's direction.
  EXPECT_NEAR(dot(*through_line, Vector3{1, 1, 1}), 0.0f, 1e-5f);
}

TEST(Flatten, CoplanarPointsMoveByRoundingAtMost) {
  SceneObject quad = edit_test_object(id_of(1), "Quad");
  // All four corners satisfy x = z, so the quad is flat but slanted, and the fitted plane should
  // be its own.
  quad.mesh = mesh_from_polygons({{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}}, {{0, 1, 2, 3}});
  Document document = document_with_objects({quad});
  const Mesh before = document.model.objects[0].mesh;
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, face_ids_of(document.model.objects[0]));
  // Either outcome is accepted as long as there is one, because rounding can decide whether a flat
  // quad counts as changed.
  ASSERT_TRUE(commit_flatten(document, FlattenMode::angle).has_value());
  const Mesh& after = object_of(document, id_of(1)).mesh;
  for (std::size_t i = 0; i < before.vertices.size(); ++i) {
    EXPECT_NEAR(after.vertices[i].position.x, before.vertices[i].position.x, 1e-5f);
    EXPECT_NEAR(after.vertices[i].position.y, before.vertices[i].position.y, 1e-5f);
    EXPECT_NEAR(after.vertices[i].position.z, before.vertices[i].position.z, 1e-5f);
  }
}

TEST(Flatten, TooFewPointsOrNoVerticesChangeNothing) {
  std::vector<Uuid> vertices;
  Document two = three_heights_document(vertices);
  // Two points remain selected, and they do not determine a plane for angle mode to fit.
  two.selection.vertex_ids.erase(vertices[2]);
  EXPECT_EQ(commit_flatten(two, FlattenMode::angle), unchanged_outcome());

  Document one = three_heights_document(vertices);
  one.selection.vertex_ids = {vertices[0]};
  EXPECT_EQ(commit_flatten(one, FlattenMode::x), unchanged_outcome());  // already on its own plane

  // Vertices stay selected in these modes, so the refusal comes from the mode, and it must leave
  // no undo entry.
  for (SelectionMode mode : {SelectionMode::paint, SelectionMode::camera, SelectionMode::scene}) {
    Document document = three_heights_document(vertices);
    document.selection.mode = mode;
    EXPECT_EQ(commit_flatten(document, FlattenMode::z), unchanged_outcome());
    EXPECT_TRUE(document.undo_stack.empty());
  }
}

TEST(Flatten, ObjectModeUsesOneCommonPlane) {
  Document document = cubes_document(2);
  document.model.objects[1].transform.position = {0, 4, 0};
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
  // Separate planes would put the cubes at heights 0.5 and 4.5, so a shared 2.5 shows that the
  // points of both objects were averaged together.
  ASSERT_EQ(commit_flatten(document, FlattenMode::y), changed_outcome());
  // Cube 1 spans y 0..1 and cube 2 y 4..5 in the world: the common centre is 2.5.
  for (const SceneObject& object : document.model.objects) {
    // The placed height is checked because the stored ones differ: the second cube stands at 4, so
    // its vertices need a local y of -1.5.
    for (const Vertex& vertex : object.mesh.vertices) EXPECT_EQ(world_of(object, vertex.id).y, 2.5f);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
