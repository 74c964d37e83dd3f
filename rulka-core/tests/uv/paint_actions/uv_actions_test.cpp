/*
 * Drives run_uv_action over small documents and checks the reported result, the edited maps or
 * selection, and the length of the undo stack. An action reads its targets from
 * document.selection, so a test sets the selection first and then runs the action. Map and seam
 * edits that change something add an undo entry, while picking an island or filling the UV
 * clipboard reports a change without one. The paint tests need a finished brush stroke first,
 * because the stroke creates the atlas that later UV edits must carry along.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/uv_actions.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/uv_stroke.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/topology/edge_loops.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/core/uv/paint_stroke.hpp"
#include "rulka/core/uv/uv_map_list.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// The seeded id source is declared before the document, so it is already in force when the meshes
// draw their ids. The two boxes become the objects with ids 1 and 2, which is why first() and
// id_of(1) can be used for the same object.
struct UvActionFixture : ::testing::Test {
  ScopedSeededIds ids{126};
  Document document = test::document_with_meshes({test::centred_box(), test::centred_box(0.5f)});
  SceneObject& first() { return test::object_at(document, 0); }
  SceneObject& second() { return test::object_at(document, 1); }
  // Replaces the whole selection, so component ids have to be added after this call or they are
  // lost. The first listed object becomes the active one. The list must not be empty, since its
  // first element is dereferenced.
  void select_objects(std::initializer_list<Uuid> objects, ComponentSelectionMode mode) {
    document.selection = new_selection();
    document.selection.mode = mode;
    document.selection.object_ids = IdSet(objects);
    document.selection.active_object_id = *objects.begin();
  }
  UvActionResult run(UvAction action) { return run_uv_action(document, std::move(action)); }
  // Dereferences the lookup directly, so the object must have a map that can be active.
  const UvMap& active_map(const SceneObject& object) { return *active_uv_map(object.uv_workspace); }
};

// Both constants are successful results: the flag only tells whether anything changed. A failed
// action instead returns an unexpected EditError, which equals neither of them.
const UvActionResult kChanged = UvActionApplied{true};
const UvActionResult kUnchanged = UvActionApplied{false};

// The box starts with one map called "UVMap". Asking for that name again yields "UVMap 2", and a
// name of only whitespace falls back to the same base and yields "UVMap 3".
TEST_F(UvActionFixture, BlankMapNameBecomesTheNextFreeCounter) {
  select_objects({id_of(1)}, ComponentSelectionMode::object);
  EXPECT_EQ(run(uv_action::AddMap{"UVMap", false}), kChanged);
  EXPECT_EQ(run(uv_action::AddMap{" \t ", false}), kChanged);
  const UvWorkspace& workspace = first().uv_workspace;
  ASSERT_EQ(workspace.maps.size(), 3u);
  EXPECT_EQ(workspace.maps[1].name, "UVMap 2");
  EXPECT_EQ(workspace.maps[2].name, "UVMap 3");
  EXPECT_EQ(workspace.active_map_id, workspace.maps[2].id);
  EXPECT_EQ(document.undo_stack.size(), 2u) << "UV edits never merge";
  // The name is trimmed before it is compared. "UVMap 2" is taken, and the counter is appended to
  // the whole name instead of raising the number already there, hence "UVMap 2 2".
  EXPECT_EQ(unique_uv_map_name(workspace, "  UVMap 2 "), "UVMap 2 2");
}

TEST_F(UvActionFixture, DuplicateCopiesTheActiveMap) {
  select_objects({id_of(1)}, ComponentSelectionMode::object);
  UvMap& map = first().uv_workspace.maps[0];
  // A fresh map has no seams, so one is put in by hand; otherwise the seam comparison below would
  // pass for a copy that dropped them.
  map.seam_edges.insert(make_uv_edge_key(first().mesh.vertices[0].id, first().mesh.vertices[1].id));
  // A copy by value, since the check at the end compares the mesh before and after the action.
  const Mesh mesh = first().mesh;
  EXPECT_EQ(run(uv_action::AddMap{"Copy", true}), kChanged);
  const UvWorkspace& workspace = first().uv_workspace;
  ASSERT_EQ(workspace.maps.size(), 2u);
  EXPECT_EQ(workspace.maps[1].name, "Copy");
  EXPECT_NE(workspace.maps[1].id, workspace.maps[0].id);
  EXPECT_EQ(workspace.active_map_id, workspace.maps[1].id);
  EXPECT_EQ(workspace.maps[1].face_coordinates, workspace.maps[0].face_coordinates);
  EXPECT_EQ(workspace.maps[1].seam_edges, workspace.maps[0].seam_edges);
  EXPECT_EQ(first().mesh, mesh) << "the faces' own uvs stay";
}

TEST(UvMapList, DeletionMovesTheActiveMapAndKeepsTheLast) {
  const ScopedSeededIds ids(5);
  const Mesh box = test::centred_box();
  UvWorkspace workspace = new_uv_workspace(box);
  add_uv_map(workspace, "", box, std::nullopt);
  add_uv_map(workspace, "", box, std::nullopt);
  // The ids are copied out because every deletion shifts the maps behind it, which would make the
  // indices name other maps.
  const Uuid a = workspace.maps[0].id, b = workspace.maps[1].id, c = workspace.maps[2].id;
  workspace.active_map_id = b;
  EXPECT_TRUE(delete_uv_map(workspace, b));
  // The map that followed b takes over. When c is then deleted there is no map after it, so the
  // choice falls back to the previous one, a.
  EXPECT_EQ(workspace.active_map_id, c);
  EXPECT_TRUE(delete_uv_map(workspace, c));
  EXPECT_EQ(workspace.active_map_id, a);
  EXPECT_FALSE(delete_uv_map(workspace, a)) << "the only map stays";
  EXPECT_FALSE(delete_uv_map(workspace, id_of(3)));
  EXPECT_EQ(workspace.maps.size(), 1u);
}

TEST_F(UvActionFixture, RenamingToTheSameOrBlankNameCommitsNothing) {
  select_objects({id_of(1)}, ComponentSelectionMode::object);
  const Uuid map_id = first().uv_workspace.maps[0].id;
  // Trimming turns " UVMap " into the current name, a blank name is refused, and id 404 names no
  // map. The one undo check after these three calls covers them all, so it has to come before the
  // real rename.
  EXPECT_EQ(run(uv_action::RenameMap{" UVMap ", map_id}), kUnchanged);
  EXPECT_EQ(run(uv_action::RenameMap{"   ", map_id}), kUnchanged);
  EXPECT_EQ(run(uv_action::RenameMap{"Paint", id_of(404)}), kUnchanged);
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_EQ(run(uv_action::RenameMap{"Paint", map_id}), kChanged);
  EXPECT_EQ(first().uv_workspace.maps[0].name, "Paint");
}

// Each action here is legal but finds nothing to do, because there is no seam, the map is already
// active, or the selection mode gives it no target. An undo entry from any of them would leave the
// user with a step that visibly does nothing.
TEST_F(UvActionFixture, ActionsThatChangeNothingCommitNothing) {
  select_objects({id_of(1)}, ComponentSelectionMode::object);
  EXPECT_EQ(run(uv_action::ClearAllSeams{}), kUnchanged);
  EXPECT_EQ(run(uv_action::SetActiveMap{*first().uv_workspace.active_map_id}), kUnchanged);
  EXPECT_EQ(run(uv_action::Unwrap{UvPackOptions{}, false, true}), kUnchanged) << "object mode reaches no face";
  EXPECT_EQ(run(uv_action::MarkSeam{false}), kUnchanged) << "seams need edge mode";
  EXPECT_TRUE(document.undo_stack.empty());
  // An empty selection counts as nothing to do. This differs from a selected id that the document
  // lacks, which is an error.
  document.selection = new_selection();
  EXPECT_EQ(run(uv_action::AddMap{"", false}), kUnchanged) << "no reference object";
}

// The error carries the id that could not be found, so the caller can tell which object was at
// fault.
TEST_F(UvActionFixture, MissingReferenceObjectFails) {
  select_objects({id_of(99)}, ComponentSelectionMode::object);
  EXPECT_EQ(run(uv_action::AddMap{"", false}), std::unexpected(EditError{id_of(99)}));
  EXPECT_TRUE(document.undo_stack.empty());
}

// One edge is picked from each box. Each object's map must receive just its own edge, yet both
// edits share one undo entry, so a single undo reverts the whole action.
TEST_F(UvActionFixture, MarkSeamMarksEverySelectedObjectInOneEntry) {
  select_objects({id_of(1), id_of(2)}, ComponentSelectionMode::edge);
  const Edge& one = first().mesh.edges[0];
  const Edge& two = second().mesh.edges[3];
  document.selection.edge_ids = {one.id, two.id};
  EXPECT_EQ(run(uv_action::MarkSeam{false}), kChanged);
  EXPECT_EQ(active_map(first()).seam_edges,
            std::set<UvEdgeKey>{make_uv_edge_key(one.vertex_ids[0], one.vertex_ids[1])});
  EXPECT_EQ(active_map(second()).seam_edges,
            std::set<UvEdgeKey>{make_uv_edge_key(two.vertex_ids[0], two.vertex_ids[1])});
  EXPECT_EQ(document.undo_stack.size(), 1u);
}

// With the flag set, MarkSeam grows the selected edge to its loop, marks that, and makes the loop
// the new selection. The second object starts out selected but owns no edge of the loop, so it
// drops out.
TEST_F(UvActionFixture, MarkLoopSelectsTheLoopAndRedoRestoresIt) {
  select_objects({id_of(1), id_of(2)}, ComponentSelectionMode::edge);
  document.selection.edge_ids = {first().mesh.edges[0].id};
  const IdSet loop = find_edge_loop(first().mesh, document.selection.edge_ids);
  // If the loop were just the starting edge, the checks below could not tell loop marking from
  // plain marking.
  ASSERT_GT(loop.size(), 1u);
  EXPECT_EQ(run(uv_action::MarkSeam{true}), kChanged);
  EXPECT_EQ(active_map(first()).seam_edges.size(), loop.size());
  EXPECT_EQ(document.selection.edge_ids, loop);
  EXPECT_EQ(document.selection.object_ids, IdSet{id_of(1)}) << "only objects with loop edges";
  ASSERT_TRUE(document.selection.active_edge_id);
  EXPECT_TRUE(loop.contains(*document.selection.active_edge_id));
  // Saved before the undo, because redo must bring back the selection the action made and not only
  // the seams.
  const SelectionState after = document.selection;
  ASSERT_TRUE(undo(document));
  EXPECT_TRUE(active_map(first()).seam_edges.empty());
  ASSERT_TRUE(redo(document));
  EXPECT_EQ(document.selection, after);
}

// Faces 0 and 1 share the edge between vertices 1 and 4, while face 2 stands apart. Vertex 0
// touches face 0 alone, so face 1 can only be picked by way of the island.
TEST(UvSelectIsland, VertexPicksEveryFaceOfTouchedIslands) {
  const ScopedSeededIds ids(12);
  Document document = test::document_with_meshes({test::mesh_from_polygons(
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}},
      {{0, 1, 4, 3}, {1, 2, 5, 4}, {6, 7, 8, 9}})});
  SceneObject& object = document.model.objects[0];
  UvMap& map = object.uv_workspace.maps[0];
  const auto& faces = object.mesh.faces;
  // Both faces give the shared edge the same coordinates, (0.5, 0) and (0.5, 1), which joins them
  // into one island in this map.
  map.face_coordinates[faces[0].id] = {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}};
  map.face_coordinates[faces[1].id] = {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}};
  document.selection = new_selection();
  document.selection.mode = ComponentSelectionMode::vertex;
  document.selection.object_ids = {id_of(1)};
  document.selection.vertex_ids = {object.mesh.vertices[0].id};
  // Picking an island alters the selection only, so the stack has to keep this length even though
  // the action reports a change.
  const auto undo_entries = document.undo_stack.size();
  EXPECT_EQ(run_uv_action(document, uv_action::SelectIsland{}), (UvActionResult{UvActionApplied{true}}));
  EXPECT_EQ(document.selection.mode, ComponentSelectionMode::face);
  EXPECT_EQ(document.selection.face_ids, (IdSet{faces[0].id, faces[1].id}));
  EXPECT_TRUE(document.selection.vertex_ids.empty());
  EXPECT_EQ(document.selection.active_face_id, faces[0].id);
  EXPECT_EQ(document.selection.active_object_id, id_of(1));
  EXPECT_EQ(document.undo_stack.size(), undo_entries);

  // Object mode offers no component to start from, so the action must leave the selection exactly
  // as it was, including the faces picked above.
  document.selection.mode = ComponentSelectionMode::object;
  const SelectionState before = document.selection;
  EXPECT_EQ(run_uv_action(document, uv_action::SelectIsland{}), (UvActionResult{UvActionApplied{false}}));
  EXPECT_EQ(document.selection, before);
}

// Faces 1, 3 and 4 are selected. Face 1 has lost its uvs and is passed over, so face 3 supplies
// the clipboard and face 4 is not reached.
TEST_F(UvActionFixture, CopyTakesTheFirstReachedFaceAndCommitsNothing) {
  select_objects({id_of(1)}, ComponentSelectionMode::face);
  auto& faces = first().mesh.faces;
  for (std::size_t i : {1u, 3u, 4u}) document.selection.face_ids.insert(faces[i].id);
  faces[1].uvs.clear();  // incomplete: skipped
  faces[3].uvs = {{0.1f, 0.1f}, {0.2f, 0.1f}, {0.2f, 0.2f}, {0.1f, 0.2f}};
  EXPECT_EQ(run(uv_action::TransformFaceUvs{66}), kChanged);
  EXPECT_EQ(document.uv_clipboard, faces[3].uvs);
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_TRUE(has_selected_uv_faces(document));
}

TEST_F(UvActionFixture, PaintFollowsFacesWhenTheirCoordinatesMove) {
  // Taken by value, so the id stays usable after the stroke and the flip have altered the mesh.
  const Face top = first().mesh.faces[1];
  ASSERT_TRUE(apply_paint_stroke(document, id_of(1), top.id, {0.5f, 0.5f, 1}, 16).value().changed);
  finish_pending_uv_stroke(document);
  const Uuid paint = *document.active_material_id;
  // Looks the mesh up on each call, so the same point in space gives the old coordinates before
  // the flip and the new ones after it.
  const auto uv_of_point = [&] {
    const Mesh& mesh = first().mesh;
    return *face_uv_at_point(mesh, mesh.faces[1], {0.5f, 0.5f, 1});
  };
  const Vector2 before = uv_of_point();
  ASSERT_EQ(sample_atlas_material_id(*first().uv_workspace.material_atlas, before.x, before.y), paint);

  select_objects({id_of(1)}, ComponentSelectionMode::face);
  document.selection.face_ids = {top.id};
  EXPECT_EQ(run(uv_action::TransformFaceUvs{62}), kChanged);  // flip U
  const Vector2 after = uv_of_point();
  // Were the point on the axis of the flip, its coordinates would not move, and the two checks
  // below would ask for opposite answers at the same place.
  ASSERT_GT(std::abs(after.x - before.x), 0.01f);
  const MaterialAtlas& atlas = *first().uv_workspace.material_atlas;
  EXPECT_EQ(sample_atlas_material_id(atlas, after.x, after.y), paint);
  // The old place must be empty as well: the paint is moved with the face, not duplicated.
  EXPECT_FALSE(sample_atlas_material_id(atlas, before.x, before.y));
}

// NaN never equals itself under ==: a map holding one (as a file may) must
// still be recognised as unchanged by an action that leaves it alone, or
// every such action records an empty undo step and remaps the atlas.
TEST_F(UvActionFixture, MapHoldingNanIsUnchangedByActionsThatChangeNothing) {
  // The first object gets an atlas (and a seam on every edge) from a brush sample.
  ASSERT_TRUE(apply_paint_stroke(document, id_of(1), first().mesh.faces[1].id, {0.5f, 0.5f, 1}, 16).value().changed);
  finish_pending_uv_stroke(document);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (SceneObject* object : {&first(), &second()}) {
    UvMap& map = object->uv_workspace.maps[0];
    // One coordinate in each object is enough to make a plain == report the map as different from
    // itself.
    map.face_coordinates.at(object->mesh.faces[0].id)[0].x = nan;
    // The faces mirror the map, as the actions leave them.
    for (Face& face : object->mesh.faces) face.uvs = map.face_coordinates.at(face.id);
  }
  // The stroke has already been recorded, so later checks compare against this length instead of
  // zero.
  const std::size_t steps = document.undo_stack.size();
  // The first copy keeps the atlas for comparison, and the second supplies the id of the face
  // holding the NaN.
  const SceneObject painted = first();
  const SceneObject plain = second();

  select_objects({id_of(2)}, ComponentSelectionMode::object);
  EXPECT_EQ(run(uv_action::ClearAllSeams{}), kUnchanged) << "no seams to clear";
  select_objects({id_of(1)}, ComponentSelectionMode::edge);
  document.selection.edge_ids = {first().mesh.edges[0].id};
  EXPECT_EQ(run(uv_action::MarkSeam{false}), kUnchanged) << "already a seam";
  EXPECT_EQ(document.undo_stack.size(), steps);
  EXPECT_EQ(first().uv_workspace.material_atlas, painted.uv_workspace.material_atlas);

  // A real change still commits, and undo brings the NaN back.
  select_objects({id_of(2)}, ComponentSelectionMode::edge);
  document.selection.edge_ids = {second().mesh.edges[0].id};
  EXPECT_EQ(run(uv_action::MarkSeam{false}), kChanged);
  EXPECT_EQ(document.undo_stack.size(), steps + 1);
  ASSERT_TRUE(undo(document));
  EXPECT_TRUE(second().uv_workspace.maps[0].seam_edges.empty());
  // Tested with isnan, since comparing the restored coordinate with the saved one would fail even
  // when undo works.
  EXPECT_TRUE(std::isnan(second().uv_workspace.maps[0].face_coordinates.at(plain.mesh.faces[0].id)[0].x));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
