/*
 * Checks the commands that delete, join, mirror and turn whole objects, and the builders that work
 * out origin, subdivision level and drag edits. The commands change a document in place, so their
 * cases compare the model, the selection and the undo stack before and after. The builders take a
 * list of objects and return entries, which a case applies to a copy or inspects directly. The
 * rule behind much of it is that geometry keeps its place in the world while transforms, pivots
 * and parents change, so world positions are recorded first and compared afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../support/mesh_checks.hpp"
#include "../support/mesh_comparisons.hpp"
#include "command_fixtures.hpp"
#include "rulka/core/command/object_commands.hpp"
#include "rulka/core/command/object_edit_builders.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/scene/world_placement.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using namespace test;

// Compares by component with an absolute tolerance. Cases that go through inverse transforms or a
// chain of parents pass the looser 1e-4f, as rounding errors add up there.
void expect_near(Vector3 a, Vector3 b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(DeleteSelection, ParentTakesItsDescendantsInOneStep) {
  SceneObject parent = edit_test_object(id_of(1), "Parent");
  SceneObject child = edit_test_object(id_of(2), "Child");
  child.parent_id = id_of(1);
  SceneObject grandchild = edit_test_object(id_of(3), "Grandchild");
  grandchild.parent_id = id_of(2);
  // Only the parent is selected below, so the child and the grandchild must be found by following
  // the parent links down two levels.
  Document document = document_with_objects({parent, child, grandchild, edit_test_object(id_of(4), "Other")});
  // A stale id beside the real one must not make the delete fail.
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(99)});
  ASSERT_EQ(delete_selection(document), changed_outcome());
  EXPECT_EQ(object_order(document), (std::vector<Uuid>{id_of(4)}));
  EXPECT_EQ(document.undo_stack.size(), 1u);
  // The selection moves to an object that is left, so the user is not left with ids of deleted
  // objects.
  EXPECT_EQ(document.selection.object_ids, (IdSet{id_of(4)}));
  EXPECT_EQ(document.selection.active_object_id, id_of(4));

  document.selection = selection_of(SelectionMode::object, {id_of(4)});
  ASSERT_EQ(delete_selection(document), changed_outcome());
  EXPECT_TRUE(document.model.objects.empty());
  // With no object left to move to, the selection falls back to its initial state.
  EXPECT_EQ(document.selection, new_selection());
  ASSERT_TRUE(undo(document));
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.model.objects.size(), 4u);
}

// A box has six faces and loses one, leaving five. Both meshes change under one undo step, so a
// single undo brings both faces back.
TEST(DeleteSelection, FacesOnTwoObjectsAreOneStep) {
  Document document = document_with_objects({edit_test_object(id_of(1), "A"), edit_test_object(id_of(2), "B")});
  const Uuid a = document.model.objects[0].mesh.faces[0].id;
  const Uuid b = document.model.objects[1].mesh.faces[2].id;
  document.selection = selection_of(SelectionMode::face, {id_of(1), id_of(2)}, {}, {}, {a, b});
  document.selection.active_face_id = a;
  ASSERT_EQ(delete_selection(document), changed_outcome());
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(document.model.objects[0].mesh.faces.size(), 5u);
  EXPECT_EQ(document.model.objects[1].mesh.faces.size(), 5u);
  // The objects stay selected, but the deleted face ids and the active face must go, since they no
  // longer name anything.
  EXPECT_EQ(document.selection, selection_of(SelectionMode::face, {id_of(1), id_of(2)}));

  // No vertex ids are selected, so switching the mode leaves nothing to delete, although two
  // objects are still selected.
  document.selection.mode = SelectionMode::vertex;
  EXPECT_EQ(delete_selection(document), unchanged_outcome());
}

TEST(JoinObjects, FirstSourceTakesEverythingInPlace) {
  SceneObject a = edit_test_object(id_of(1), "A");
  a.transform.position = {1, 2, 3};
  a.transform.rotation = {0.3f, -0.2f, 0.9f};
  a.transform.scale = {2, 1, 0.5f};
  a.pivot = {0.5f, 0.5f, 0.5f};
  SceneObject b = edit_test_object(id_of(2), "B");
  b.transform.position = {-4, 0, 0};
  b.mesh.edges[0].crease = 0.75f;
  Document document = document_with_objects({edit_test_object(id_of(5), "Before"), a, b});
  // World positions are taken before the join, because afterwards B is gone and A's transform has
  // been reset. They are gathered in scene order, A and then B, which is the order the joined mesh
  // must keep for the comparison by index.
  std::vector<Vector3> world;
  for (const SceneObject* source : {&document.model.objects[1], &document.model.objects[2]}) {
    for (const Vertex& vertex : source->mesh.vertices) {
      world.push_back(*world_position_of_object_point(document.model.objects, source->id, vertex.position));
    }
  }
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
  ASSERT_EQ(join_objects(document), changed_outcome());
  ASSERT_EQ(object_order(document), (std::vector<Uuid>{id_of(5), id_of(1)}));
  const SceneObject& joined = document.model.objects[1];
  EXPECT_EQ(joined.name, "A");
  // The target ends with an identity transform and a zero pivot and has no parent, so its local
  // vertex positions are world positions and can be compared directly.
  EXPECT_EQ(joined.transform, Transform{});
  EXPECT_EQ(joined.pivot, Vector3{});
  ASSERT_EQ(joined.mesh.vertices.size(), world.size());
  for (std::size_t i = 0; i < world.size(); ++i) expect_near(joined.mesh.vertices[i].position, world[i]);
  EXPECT_TRUE(edges_match_faces(joined.mesh));
  // The crease was set on an edge of B, so finding 0.75 here shows that edge data travels with the
  // mesh that is merged in.
  float largest_crease = 0;
  for (const Edge& edge : joined.mesh.edges) largest_crease = std::max(largest_crease, edge.crease);
  EXPECT_EQ(largest_crease, 0.75f);
  EXPECT_EQ(document.selection.object_ids, (IdSet{id_of(1)}));
  EXPECT_EQ(document.selection.active_object_id, id_of(1));
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.model.objects.size(), 3u);
}

TEST(JoinObjects, CollidingIdsStayApart) {
  SceneObject a = edit_test_object(id_of(1), "A");
  // Merging these meshes unchanged would give two vertices the same id, and faces of one cube
  // could then refer to corners of the other. The join has to give clashing elements new ids.
  SceneObject b = a;  // the same element ids
  b.id = id_of(2);
  b.transform.position = {3, 0, 0};
  Document document = document_with_objects({a, b});
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
  // The active object is the target even when it comes second in the scene, so object 2 survives
  // and object 1 is removed.
  document.selection.active_object_id = id_of(2);
  ASSERT_EQ(join_objects(document), changed_outcome());
  ASSERT_EQ(object_order(document), (std::vector<Uuid>{id_of(2)}));
  const Mesh& mesh = document.model.objects[0].mesh;
  EXPECT_EQ(mesh.vertices.size(), 16u);
  EXPECT_EQ(mesh.faces.size(), 12u);
  EXPECT_TRUE(has_unique_ids(mesh));
  // Vertices minus edges plus faces is 16 - 24 + 12 = 4, or 2 for each closed cube. Cubes that
  // shared elements would give another number.
  EXPECT_EQ(euler_characteristic(mesh), 4);  // two separate closed cubes
}

TEST(JoinObjects, ChildrenOfSourcesMoveUnderTheJoinedObjectInPlace) {
  SceneObject a = edit_test_object(id_of(1), "A");
  SceneObject b = edit_test_object(id_of(2), "B");
  b.transform.position = {5, 1, 0};
  b.transform.rotation.z = 0.5f;
  SceneObject child = edit_test_object(id_of(3), "Child");
  child.parent_id = id_of(2);
  child.transform.position = {0, 2, 0};
  Document document = document_with_objects({a, b, child});
  // The same local corner is used before and after, so the child's own transform has to take up
  // what it used to inherit from B: a shift of (5, 1, 0) and a turn of 0.5 about z.
  const Vector3 corner = child.mesh.vertices[6].position;
  const Vector3 before = *world_position_of_object_point(document.model.objects, id_of(3), corner);
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
  ASSERT_EQ(join_objects(document), changed_outcome());
  const SceneObject& moved = object_of(document, id_of(3));
  EXPECT_EQ(moved.parent_id, id_of(1));
  EXPECT_EQ(object_of(document, id_of(1)).children_ids, (std::vector<Uuid>{id_of(3)}));
  expect_near(*world_position_of_object_point(document.model.objects, id_of(3), corner), before, 1e-4f);

  // Joining works on whole objects, so in vertex mode the same two ids change nothing.
  Document vertex_mode = document_with_objects({a, b});
  vertex_mode.selection = selection_of(SelectionMode::vertex, {id_of(1), id_of(2)});
  EXPECT_EQ(join_objects(vertex_mode), unchanged_outcome());
}

TEST(JoinObjects, NoLoopWhenTheTargetSitsBelowAChildOfASource) {
  // S (joined) -> C (not joined) -> T (joined, active): C must not become
  // T's child, and nothing may point at S afterwards.
  SceneObject s = edit_test_object(id_of(1), "S");
  SceneObject c = edit_test_object(id_of(2), "C");
  // Children of a removed source normally move under the target. Here T sits below C, so that
  // would make each an ancestor of the other. C takes the top level instead, where S was, and T
  // stays under C.
  c.parent_id = id_of(1);
  SceneObject t = edit_test_object(id_of(3), "T");
  t.parent_id = id_of(2);
  Document document = document_with_objects({s, c, t});
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(3)});
  document.selection.active_object_id = id_of(3);
  ASSERT_EQ(join_objects(document), changed_outcome());
  ASSERT_EQ(object_order(document), (std::vector<Uuid>{id_of(2), id_of(3)}));
  EXPECT_EQ(object_of(document, id_of(2)).parent_id, std::nullopt);
  EXPECT_EQ(object_of(document, id_of(3)).parent_id, id_of(2));
  EXPECT_EQ(object_of(document, id_of(2)).children_ids, (std::vector<Uuid>{id_of(3)}));
  EXPECT_TRUE(object_of(document, id_of(3)).children_ids.empty());
}

// Sources under different parents: every vertex keeps its place in the
// world, whichever source is the target and wherever it ends up. A source's
// own transform alone left out its parents' and moved it.
TEST(JoinObjects, SourcesUnderOtherParentsStayInPlace) {
  SceneObject group = edit_test_object(id_of(1), "Group");
  // The group is shifted, turned and scaled unevenly, so leaving out any part of its transform on
  // the way into or out of its space would move vertices beyond the tolerance.
  group.transform = Transform{{0.5f, 1, -2}, {0.2f, 0.7f, 0}, {1, 2, 1}};
  SceneObject a = edit_test_object(id_of(2), "A");
  a.parent_id = id_of(1);
  a.transform.position = {1, 0, 0};
  SceneObject b = edit_test_object(id_of(3), "B");
  b.transform = Transform{{-3, 0, 1}, {0, 0, 0.4f}, {1, 1, 1}};
  const struct {
    std::vector<std::uint32_t> joined;
    std::uint32_t active;
    std::optional<Uuid> parent;
  } cases[] = {
      {{2, 3}, 2, id_of(1)},         // the target under the group: B goes into the group's space
      {{2, 3}, 3, std::nullopt},     // the target at the top: A leaves the group's space
      {{1, 2, 3}, 2, std::nullopt},  // the target's parent is joined too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.active);
    Document document = document_with_objects({group, a, b});
    std::vector<Uuid> ids;
    std::vector<Vector3> world;
    // Only the joined sources are recorded. Scene order matters, because the joined vertices are
    // compared with this list by index.
    for (const SceneObject& object : document.model.objects) {
      if (std::none_of(c.joined.begin(), c.joined.end(), [&](std::uint32_t k) { return object.id == id_of(k); })) {
        continue;
      }
      ids.push_back(object.id);
      for (const Vertex& vertex : object.mesh.vertices) {
        world.push_back(*world_position_of_object_point(document.model.objects, object.id, vertex.position));
      }
    }
    document.selection = selection_of(SelectionMode::object, IdSet(ids.begin(), ids.end()));
    document.selection.active_object_id = id_of(c.active);
    ASSERT_EQ(join_objects(document), changed_outcome());
    const SceneObject& joined = object_of(document, id_of(c.active));
    EXPECT_EQ(joined.parent_id, c.parent);
    ASSERT_EQ(joined.mesh.vertices.size(), world.size());
    for (std::size_t i = 0; i < world.size(); ++i) {
      // The target may still sit under the group, so its vertices are taken to world space through
      // its parents instead of being compared as local positions.
      expect_near(*world_position_of_object_point(document.model.objects, joined.id, joined.mesh.vertices[i].position),
                  world[i], 1e-4f);
    }
  }
}

TEST(MirrorObjects, ParentOnlyAndActiveKept) {
  SceneObject parent = edit_test_object(id_of(1), "Parent");
  SceneObject child = edit_test_object(id_of(2), "Child");
  child.parent_id = id_of(1);
  Document document = document_with_objects({parent, child});
  // The child is selected along with its parent, and mirroring both would apply the edit twice
  // down the hierarchy. Only the topmost selected object is mirrored, so the child's mesh stays
  // equal to the original.
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
  document.selection.active_object_id = id_of(2);
  ASSERT_EQ(mirror_objects(document, 0, false), changed_outcome());
  // The mirrored half is added to the mesh and does not replace it: 6 faces become 12.
  EXPECT_EQ(document.model.objects[0].mesh.faces.size(), 12u);
  EXPECT_EQ(document.model.objects[1].mesh, child.mesh);
  EXPECT_EQ(document.selection.object_ids, (IdSet{id_of(1)}));
  // The active object stays as it was although the child has dropped out of the selected set.
  EXPECT_EQ(document.selection.active_object_id, id_of(2));
}

TEST(MirrorObjects, WorldSpaceMirrorsThroughTheParentOrigin) {
  SceneObject box = edit_test_object(id_of(1), "Box");
  box.transform.position = {3, 0, 0};  // world x from 3 to 4
  Document document = document_with_objects({box});
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  ASSERT_EQ(mirror_objects(document, 0, true), changed_outcome());
  float low = 1e9f;
  for (const Vertex& vertex : document.model.objects[0].mesh.vertices) low = std::min(low, vertex.position.x);
  // The reflection of world 3 to 4 through x = 0 is -4 to -3. The object itself stays at x = 3, so
  // its mesh must reach from -7 to -6 in local space.
  EXPECT_NEAR(low, -7.0f, 1e-5);  // world -4, local -7

  SceneObject flat = box;
  // A zero scale has no inverse, so a world-space mirror cannot be brought back into local space
  // and the command reports no change.
  flat.transform.scale.x = 0;
  Document degenerate = document_with_objects({flat});
  degenerate.selection = selection_of(SelectionMode::object, {id_of(1)});
  EXPECT_EQ(mirror_objects(degenerate, 0, true), unchanged_outcome());
}

TEST(RotateObjects90, QuarterTurnsWrapExactly) {
  // The function adds a quarter turn and removes a full turn once the sum reaches one: 4.712389 +
  // 1.5707964 gives 0, and 4.8 gives about 0.0876. A sum below zero stays negative, as -3 +
  // 1.5707964 = -1.4292036 shows.
  EXPECT_EQ(quarter_turn_angle(-3.0f), -1.4292036f);
  EXPECT_EQ(quarter_turn_angle(4.712389f), 0.0f);
  EXPECT_FLOAT_EQ(quarter_turn_angle(4.8f), 0.0876112f);
  EXPECT_EQ(quarter_turn_angle(-1.0f), 0.5707964f);

  Document document = document_with_objects({edit_test_object(id_of(1), "Box")});
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  const SelectionState selection = document.selection;
  for (int turn = 0; turn < 4; ++turn) ASSERT_EQ(rotate_objects_90(document, 1), changed_outcome());
  // Four turns must end at exactly zero, so the comparison allows no tolerance; a leftover would
  // build up with repeated use. Each turn is still an undo step of its own.
  EXPECT_EQ(document.model.objects[0].transform.rotation.y, 0.0f);
  EXPECT_EQ(document.undo_stack.size(), 4u);
  EXPECT_EQ(document.selection, selection);
}

TEST(ObjectEditBuilders, RecentringKeepsTheObjectInPlace) {
  SceneObject box = edit_test_object(id_of(1), "Box");
  box.transform.position = {1, -2, 0.5f};
  box.transform.rotation = {0.4f, 1.1f, -0.3f};
  box.transform.scale = {2, 0.5f, 3};
  box.pivot = {0.2f, 0.7f, -0.4f};
  const std::vector<SceneObject> objects{box};
  for (bool base : {false, true}) {
    // The flag chooses between the centre and the base of the mesh as the new origin. Both must
    // hold the same rule: the pivot becomes zero, and the mesh and transform change together so
    // that no vertex moves in the world.
    const std::vector<ObjectMeshPlacement> entries = collect_recentred_objects(objects, {id_of(1)}, base);
    ASSERT_EQ(entries.size(), 1u);
    SceneObject moved = box;
    moved.mesh = entries[0].mesh;
    moved.transform = entries[0].transform;
    moved.pivot = entries[0].pivot;
    EXPECT_EQ(moved.pivot, Vector3{});
    const std::vector<SceneObject> after{moved};
    for (std::size_t v = 0; v < box.mesh.vertices.size(); ++v) {
      expect_near(*world_position_of_object_point(after, id_of(1), moved.mesh.vertices[v].position),
                  *world_position_of_object_point(objects, id_of(1), box.mesh.vertices[v].position), 1e-4f);
    }
  }
}

TEST(ObjectEditBuilders, BaseOriginOfACentredBoxAndTinyOffsets) {
  SceneObject box = edit_test_object(id_of(1), "Box", 2.0f);
  // A box of size 2 shifted by -1 runs from -1 to 1 on each axis, so its centre already lies on
  // its origin. The base origin is then (0, -1, 0), and the vertices rise by 1 to make up for it.
  for (Vertex& vertex : box.mesh.vertices) vertex.position = vertex.position - Vector3{1, 1, 1};
  const std::vector<ObjectMeshPlacement> base = collect_recentred_objects({&box, 1}, {id_of(1)}, true);
  ASSERT_EQ(base.size(), 1u);
  EXPECT_EQ(base[0].transform.position, (Vector3{0, -1, 0}));
  EXPECT_EQ(base[0].mesh.vertices[0].position.y, box.mesh.vertices[0].position.y + 1);
  // Moving the origin to the centre would shift it by nothing, so no entry is returned. An entry
  // here would turn into an empty undo step.
  EXPECT_TRUE(collect_recentred_objects({&box, 1}, {id_of(1)}, false).empty());
  EXPECT_TRUE(collect_recentred_objects({&box, 1}, {}, false).empty());
}

TEST(ObjectEditBuilders, ResetOriginAndSubdivisionLevels) {
  SceneObject box = edit_test_object(id_of(1), "Box");
  box.transform.position = {2, 0, 0};
  const std::vector<SceneObject> objects{box};
  const std::vector<ObjectMeshPlacement> reset = collect_reset_origin_objects(objects, {id_of(1)}, {});
  ASSERT_EQ(reset.size(), 1u);
  // The origin goes to zero and the vertices take over the offset of 2 in x, so the box stays
  // where it was.
  EXPECT_EQ(reset[0].transform.position, Vector3{});
  EXPECT_EQ(reset[0].mesh.vertices[0].position.x, box.mesh.vertices[0].position.x + 2);

  SceneObject centred = edit_test_object(id_of(1), "Box", 2.0f);
  for (Vertex& vertex : centred.mesh.vertices) vertex.position = vertex.position - Vector3{1, 1, 1};
  IdMap<IdSet> affected;
  // Even with all its vertices listed as affected, a box that is already centred on a zero origin
  // gives no entry.
  affected[id_of(1)] = vertex_ids_of(centred);
  EXPECT_TRUE(collect_reset_origin_objects({&centred, 1}, {id_of(1)}, affected).empty());

  SceneObject empty = edit_test_object(id_of(2), "Empty");
  empty.mesh = Mesh{};
  const std::vector<SceneObject> two{box, empty};
  // The object without a mesh is left out although its id is asked for, since it has nothing to
  // subdivide. Asking for the level a box already has also gives no entry.
  EXPECT_EQ(collect_subdivision_level_changes(two, {id_of(1), id_of(2)}, 2),
            (std::vector<SubdivisionLevelEntry>{{id_of(1), 2}}));
  EXPECT_TRUE(collect_subdivision_level_changes(two, {id_of(1)}, 0).empty());
}

TEST(ObjectEditBuilders, DragOfADeletedObjectFails) {
  const std::vector<SceneObject> objects{edit_test_object(id_of(1), "Box")};
  const TransformOperation operation{TransformOperation::Translate{{1, 0, 0}}};
  // The first record names an object that exists and the second one that does not. The whole drag
  // fails with the missing object's id, so a caller cannot commit half of it.
  const std::vector<VertexPositionEntry> records{{id_of(1), id_of(10), {0, 0, 0}}, {id_of(7), id_of(11), {0, 0, 0}}};
  const auto vertices = collect_dragged_vertex_positions(objects, records, Vector3{}, operation);
  ASSERT_FALSE(vertices.has_value());
  EXPECT_EQ(vertices.error(), id_of(7));
  const std::vector<ObjectTransformEntry> transforms{{id_of(7), Transform{}}};
  const auto placed = collect_dragged_object_transforms(objects, transforms, Vector3{}, operation);
  ASSERT_FALSE(placed.has_value());
  EXPECT_EQ(placed.error(), id_of(7));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
