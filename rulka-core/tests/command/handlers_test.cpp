/*
 * Runs mesh-editing commands on small in-memory documents and checks what each one does to the
 * mesh, the selection and, in some cases, the undo stack. A test builds a document from fixture
 * objects, reads the ids it needs, sets a selection mode with id sets, and passes the document to
 * a command that edits it in place. The outcome is changed, unchanged, or failed with the id of
 * the object that could not be found. Ids and meshes needed afterwards are read or copied before
 * the call, because the command may replace the elements they came from.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "command_fixtures.hpp"
#include "rulka/core/command/connect_fill_bridge.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/merge_command.hpp"
#include "rulka/core/command/mesh_handlers.hpp"
#include "rulka/core/command/symmetrize_command.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using namespace test;

// Selects all the cube's vertices, edges and faces whatever the mode. A command that does nothing
// in some mode is therefore reacting to the mode, not to an empty id set.
Document cube_document(SelectionMode mode) {
  Document document = document_with_objects({edit_test_object(id_of(1), "Cube", 2.0f)});
  const SceneObject& cube = document.model.objects[0];
  document.selection = selection_of(mode, {cube.id}, vertex_ids_of(cube), edge_ids_of(cube), face_ids_of(cube));
  return document;
}

// Having no selected object counts as success without change, not as a failure. The loops give
// each of the 13 handlers a fresh document in each of 7 modes, 91 runs in all, so no run sees what
// an earlier one left behind.
TEST(MeshHandlers, NoSelectedObjectChangesNothing) {
  using Handler = EditOutcome (*)(Document&);
  for (Handler handler : {&relax_vertices, &subdivide_selection, &split_selected_edges, &triangulate_selection,
                          &flip_normals, &recalculate_normals, &weld_vertices, &remove_degenerate_faces_command,
                          &fill_holes, &cleanup_mesh, &merge_selection, &smart_fill, &bridge_edge_loops}) {
    // Modes are walked by their underlying number, so a mode numbered above 6 would need this
    // bound raised to be covered.
    for (int mode = 0; mode <= 6; ++mode) {
      Document document = cube_document(static_cast<SelectionMode>(mode));
      // The vertex, edge and face ids stay selected. Handlers must take their targets from the
      // object ids and not go looking for the owner of a leftover element.
      document.selection.object_ids.clear();
      const SelectionState before = document.selection;
      const EditOutcome outcome = handler(document);
      // Stops here on an error, since the next line reads through the outcome and needs it to hold
      // a value.
      ASSERT_TRUE(outcome.has_value());
      EXPECT_FALSE(outcome->changed);
      EXPECT_TRUE(document.undo_stack.empty());
      EXPECT_EQ(document.selection, before);
    }
  }
}

// Faces of two objects are split in one command, while a third object is selected without any face
// of its own. It must stay selected and keep its mesh, and the active object must not move.
TEST(MeshHandlers, SubdivideFaceModeSelectsNewFacesOfEveryObject) {
  SceneObject untouched = edit_test_object(id_of(3), "Untouched");
  Document document =
      document_with_objects({edit_test_object(id_of(1), "A"), edit_test_object(id_of(2), "B"), untouched});
  // Splitting replaces a face with new ones under new ids, so the old ids have to be read now;
  // later they show that the original has left the selection.
  const Uuid face_a = document.model.objects[0].mesh.faces[0].id;
  const Uuid face_b = document.model.objects[1].mesh.faces[0].id;
  document.selection = selection_of(SelectionMode::face, {id_of(1), id_of(2), id_of(3)}, {}, {}, {face_a, face_b});
  document.selection.active_object_id = id_of(2);
  ASSERT_EQ(subdivide_selection(document), changed_outcome());
  const SelectionState& after = document.selection;
  EXPECT_EQ(after.mode, SelectionMode::face);
  EXPECT_EQ(after.object_ids, (IdSet{id_of(1), id_of(2), id_of(3)}));
  EXPECT_EQ(after.active_object_id, id_of(2));
  EXPECT_EQ(after.face_ids.size(), 8u);  // four quads per split face
  EXPECT_FALSE(after.face_ids.contains(face_a));
  // The history may carry the meshes with their UV workspaces.
  const DocumentEdit& forward = document.undo_stack.back().forward;
  if (const auto* meshes = forward.get_if<edit::SetObjectMeshes>()) {
    // Whichever form the edit takes, it lists just A and B. An entry for the third object would
    // mean that an untouched mesh was written to the history.
    EXPECT_EQ(meshes->entries.size(), 2u);
  } else {
    ASSERT_TRUE(forward.is<edit::SetObjectUv>());
    EXPECT_EQ(forward.get_if<edit::SetObjectUv>()->entries.size(), 2u);
  }
  EXPECT_EQ(document.model.objects[2].mesh, untouched.mesh);

  // The cube's face ids are selected here too, yet vertex mode subdivides nothing: the mode
  // decides which id set counts.
  Document vertex_mode = cube_document(SelectionMode::vertex);
  EXPECT_EQ(subdivide_selection(vertex_mode), unchanged_outcome());
}

TEST(MeshHandlers, SplitEdgeSelectsOnlyTheMidpoints) {
  Document document = cube_document(SelectionMode::edge);
  const SceneObject& cube = document.model.objects[0];
  const Uuid edge = cube.mesh.edges[0].id;
  // Narrows the selection from all edges to one, so that exactly one midpoint can result.
  document.selection = selection_of(SelectionMode::edge, {cube.id}, {}, {edge});
  ASSERT_EQ(split_selected_edges(document), changed_outcome());
  EXPECT_EQ(document.selection.mode, SelectionMode::vertex);
  ASSERT_EQ(document.selection.vertex_ids.size(), 1u);
  EXPECT_TRUE(document.selection.edge_ids.empty());
  // Eight corners plus one midpoint make 9. The two faces beside the edge share the new vertex;
  // one for each face would give 10 and open a seam.
  EXPECT_EQ(document.model.objects[0].mesh.vertices.size(), 9u);
}

// A selected child is skipped when its parent is selected too, and it also leaves the object
// selection. The parent goes from 8 vertices to 6, and the 2 vertices left by the weld become the
// new vertex selection.
TEST(MeshHandlers, WeldInObjectModeTakesTheParentOnlyAndSwitchesToVertexMode) {
  SceneObject parent = split_sheet_object(id_of(1), "Parent");
  SceneObject child = split_sheet_object(id_of(2), "Child");
  child.parent_id = id_of(1);
  Document document = document_with_objects({parent, child});
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
  ASSERT_EQ(weld_vertices(document), changed_outcome());
  EXPECT_EQ(document.model.objects[0].mesh.vertices.size(), 6u);
  EXPECT_EQ(document.model.objects[1].mesh.vertices.size(), 8u);
  EXPECT_EQ(document.selection.mode, SelectionMode::vertex);
  EXPECT_EQ(document.selection.object_ids, (IdSet{id_of(1)}));
  EXPECT_EQ(document.selection.vertex_ids.size(), 2u);
}

TEST(MeshHandlers, WeldInVertexModeWithNothingSelectedOnTheMeshWeldsNothing) {
  Document document = document_with_objects({split_sheet_object(id_of(1), "Sheet")});
  // The vertex set is not empty, but its one id belongs to no vertex of the sheet. Weld must not
  // fall back to the whole mesh, as it does in object mode, where the same sheet would lose two
  // vertices.
  document.selection = selection_of(SelectionMode::vertex, {id_of(1)}, {id_of(999)});
  EXPECT_EQ(weld_vertices(document), unchanged_outcome());
  EXPECT_EQ(document.model.objects[0].mesh.vertices.size(), 8u);
}

// The same open box is filled in three modes, each with its own follow-up. Object mode switches to
// face mode with the new face selected, edge mode leaves the selection and its active edge alone,
// and face mode fills nothing.
TEST(MeshHandlers, FillHolesFollowUps) {
  Document object_mode = document_with_objects({open_box_object(id_of(1), "Box")});
  object_mode.selection = selection_of(SelectionMode::object, {id_of(1)});
  ASSERT_EQ(fill_holes(object_mode), changed_outcome());
  EXPECT_EQ(object_mode.selection.mode, SelectionMode::face);
  EXPECT_EQ(object_mode.selection.face_ids.size(), 1u);
  EXPECT_TRUE(is_closed(object_mode.model.objects[0].mesh));

  Document edge_mode = document_with_objects({open_box_object(id_of(1), "Box")});
  const IdSet edges = edge_ids_of(edge_mode.model.objects[0]);
  // All the box's edges are selected, not just the rim, and the hole is still found. The set is a
  // copy taken before the command, so it can be compared with the selection afterwards.
  edge_mode.selection = selection_of(SelectionMode::edge, {id_of(1)}, {}, edges);
  edge_mode.selection.active_edge_id = *edges.begin();
  ASSERT_EQ(fill_holes(edge_mode), changed_outcome());
  EXPECT_EQ(edge_mode.selection.mode, SelectionMode::edge);
  EXPECT_EQ(edge_mode.selection.edge_ids, edges);
  EXPECT_EQ(edge_mode.selection.active_edge_id, *edges.begin());

  Document face_mode = document_with_objects({open_box_object(id_of(1), "Box")});
  face_mode.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, face_ids_of(face_mode.model.objects[0]));
  EXPECT_EQ(fill_holes(face_mode), unchanged_outcome());
}

TEST(MeshHandlers, RecalculateNormalsInFaceModeSelectsOnlyFlippedFaces) {
  SceneObject cube = edit_test_object(id_of(1), "Cube");
  // Reversing the corner order, from 0,1,2,3 to 3,2,1,0 for instance, turns the face's normal
  // inward without moving a vertex.
  std::reverse(cube.mesh.faces[0].vertex_ids.begin(), cube.mesh.faces[0].vertex_ids.end());
  const Uuid flipped = cube.mesh.faces[0].id;
  Document document = document_with_objects({cube});
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, face_ids_of(cube));
  ASSERT_EQ(recalculate_normals(document), changed_outcome());
  // Six faces went in selected and one comes out: the selection now shows which faces were turned.
  EXPECT_EQ(document.selection.face_ids, (IdSet{flipped}));
  EXPECT_TRUE(is_closed_outward_mesh(document.model.objects[0].mesh));
  // The mesh already points outward, so the second run changes nothing. It must also leave the
  // selection as it is, not replace it with the empty set of faces it turned.
  EXPECT_EQ(recalculate_normals(document), unchanged_outcome());
  EXPECT_EQ(document.selection.face_ids, (IdSet{flipped}));
}

TEST(MeshHandlers, RemoveDegeneratesEndsInObjectMode) {
  SceneObject cube = edit_test_object(id_of(1), "Cube");
  // Starts from a copy of a real face so that the other fields are filled in, then gives it an id
  // of its own and a new corner list. The copied UVs belonged to the old corners, so they are
  // cleared.
  Face sliver = cube.mesh.faces[0];
  sliver.id = id_of(500);
  // The corners a, a, b name only two different vertices, so the face encloses no area.
  sliver.vertex_ids = {cube.mesh.vertices[0].id, cube.mesh.vertices[0].id, cube.mesh.vertices[1].id};
  sliver.uvs.clear();
  cube.mesh.faces.push_back(sliver);
  Document document = document_with_objects({cube});
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, {id_of(500)});
  ASSERT_EQ(remove_degenerate_faces_command(document), changed_outcome());
  EXPECT_EQ(document.selection.mode, SelectionMode::object);
  EXPECT_EQ(document.selection.object_ids, (IdSet{id_of(1)}));
  // Seven faces minus the sliver leaves the cube's own six.
  EXPECT_EQ(document.model.objects[0].mesh.faces.size(), 6u);
}

TEST(MeshHandlers, RelaxNeedsVertexOrFaceModeAndKeepsTheSelection) {
  // Vertex and face ids are selected as well, but edge mode is enough to make relax do nothing.
  Document edge_mode = cube_document(SelectionMode::edge);
  EXPECT_EQ(relax_vertices(edge_mode), unchanged_outcome());

  Document document = cube_document(SelectionMode::face);
  const auto [a, b] = adjacent_face_pair(document.model.objects[0]);
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, {a, b});
  const SelectionState before = document.selection;
  // A copy, not a reference: the command changes the document's mesh, and a reference would
  // compare the new mesh with itself.
  const Mesh mesh_before = document.model.objects[0].mesh;
  ASSERT_EQ(relax_vertices(document), changed_outcome());
  EXPECT_NE(document.model.objects[0].mesh, mesh_before);
  EXPECT_EQ(document.selection, before);
  // The same command twice in a row on the same selection gives two undo steps, so each relax can
  // be undone alone.
  ASSERT_EQ(relax_vertices(document), changed_outcome());
  EXPECT_EQ(document.undo_stack.size(), 2u);  // never merged
}

// Three vertices become one, so the cube goes from 8 to 6. The active vertex keeps its id in both
// variants; the flag decides only where it ends up.
TEST(MergeCommand, ActiveVertexSurvivesAtItsPlaceOrAtTheCentre) {
  for (bool at_center : {false, true}) {
    Document document = document_with_objects({edit_test_object(id_of(1), "Cube", 2.0f)});
    const Mesh& mesh = document.model.objects[0].mesh;
    // Copied by value, because the merge removes two of these vertices and may move the third,
    // while the expected position needs the old coordinates.
    const Vertex a = mesh.vertices[0], b = mesh.vertices[1], c = mesh.vertices[2];
    document.selection = selection_of(SelectionMode::vertex, {id_of(1)}, {a.id, b.id, c.id});
    // Deliberately not the first of the three in mesh order, so that the survivor is seen to
    // follow from being active.
    document.selection.active_vertex_id = b.id;
    ASSERT_EQ(merge_selected_vertices(document, at_center), changed_outcome());
    const Mesh& merged = document.model.objects[0].mesh;
    EXPECT_EQ(merged.vertices.size(), 6u);
    EXPECT_EQ(document.selection.vertex_ids, (IdSet{b.id}));
    EXPECT_EQ(document.selection.active_vertex_id, b.id);
    const auto kept =
        std::find_if(merged.vertices.begin(), merged.vertices.end(), [&](const Vertex& v) { return v.id == b.id; });
    ASSERT_NE(kept, merged.vertices.end());
    // The centre is the mean of the three positions: corners (0,0,0), (2,0,0) and (2,2,0) would
    // give (4/3, 2/3, 0).
    const Vector3 expected = at_center ? Vector3{(a.position.x + b.position.x + c.position.x) / 3,
                                                 (a.position.y + b.position.y + c.position.y) / 3,
                                                 (a.position.z + b.position.z + c.position.z) / 3}
                                       : b.position;
    EXPECT_NEAR(kept->position.x, expected.x, 1e-6);
    EXPECT_NEAR(kept->position.y, expected.y, 1e-6);
    EXPECT_NEAR(kept->position.z, expected.z, 1e-6);
  }
}

TEST(MergeCommand, WithoutAnAnchorTheFirstVertexInMeshOrderSurvivesAndIsActive) {
  Document document = document_with_objects({edit_test_object(id_of(1), "Cube")});
  const Mesh& mesh = document.model.objects[0].mesh;
  const Uuid first = mesh.vertices[2].id;
  // The vertex at index 5 is listed before the one at index 2, yet index 2 survives: position in
  // the mesh decides, not the order in which ids were selected.
  document.selection = selection_of(SelectionMode::vertex, {id_of(1)}, {mesh.vertices[5].id, first});
  document.selection.active_vertex_id = id_of(400);  // not selected: no anchor
  ASSERT_EQ(merge_selection(document), changed_outcome());
  EXPECT_EQ(document.selection.vertex_ids, (IdSet{first}));
  EXPECT_EQ(document.selection.active_vertex_id, first);
}

// One selected vertex has nothing to merge with, so A keeps its 8 vertices and leaves the object
// selection. B's two vertices become one, which is the whole vertex selection afterwards.
TEST(MergeCommand, AnObjectWithOneSelectedVertexDropsOut) {
  Document document = document_with_objects({edit_test_object(id_of(1), "A"), edit_test_object(id_of(2), "B")});
  const Mesh& a = document.model.objects[0].mesh;
  const Mesh& b = document.model.objects[1].mesh;
  document.selection =
      selection_of(SelectionMode::vertex, {id_of(1), id_of(2)}, {a.vertices[0].id, b.vertices[0].id, b.vertices[1].id});
  ASSERT_EQ(merge_selection(document), changed_outcome());
  EXPECT_EQ(document.selection.object_ids, (IdSet{id_of(2)}));
  EXPECT_EQ(document.selection.vertex_ids.size(), 1u);
  EXPECT_EQ(document.model.objects[0].mesh.vertices.size(), 8u);
}

TEST(ConnectFillBridge, BridgeTwoEdgesSelectsTheNewFace) {
  SceneObject sheet = edit_test_object(id_of(1), "Sheets");
  // Two separate unit quads, at z = 0 and z = 2, wound in opposite directions so that they face
  // each other. The picked sides run 0 to 1 and 5 to 4, so a quad 1, 0, 4, 5 can join them with
  // consistent winding.
  sheet.mesh =
      mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}},
                         {{0, 1, 2, 3}, {7, 6, 5, 4}});
  Document document = document_with_objects({sheet});
  const Mesh& mesh = document.model.objects[0].mesh;
  // The side (0,1) of the first quad and the side (4,5) of the second.
  IdSet picked;
  for (const Edge& edge : mesh.edges) {
    // Compares the ends as a set, so the match does not depend on the order in which an edge
    // stores its two vertices.
    IdSet ends(edge.vertex_ids.begin(), edge.vertex_ids.end());
    if (ends == IdSet{mesh.vertices[0].id, mesh.vertices[1].id} ||
        ends == IdSet{mesh.vertices[4].id, mesh.vertices[5].id}) {
      picked.insert(edge.id);
    }
  }
  ASSERT_EQ(picked.size(), 2u);
  // One edge has no partner to be bridged to, so the command leaves the document alone. The next
  // step swaps in both edges and keeps the rest of the selection.
  document.selection = selection_of(SelectionMode::edge, {id_of(1)}, {}, {*picked.begin()});
  EXPECT_EQ(bridge_edge_loops(document), unchanged_outcome());
  document.selection.edge_ids = picked;
  ASSERT_EQ(bridge_edge_loops(document), changed_outcome());
  EXPECT_EQ(document.selection.mode, SelectionMode::face);
  EXPECT_EQ(document.selection.face_ids.size(), 1u);
  EXPECT_EQ(document.model.objects[0].mesh.faces.size(), 3u);
}

TEST(ConnectFillBridge, FillInVertexModeKeepsTheVertices) {
  Document document = document_with_objects({open_box_object(id_of(1), "Box")});
  const Mesh& mesh = document.model.objects[0].mesh;
  IdSet rim;
  // The rim is worked out from how many faces use each edge, and the edge keys are then mapped
  // back to ids.
  collect_open_edge_ids(count_edge_face_uses(mesh.faces), edge_ids_by_key(mesh.edges), rim);
  IdSet corners;
  for (const Edge& edge : mesh.edges) {
    // Each rim corner is reached from two rim edges, and the set drops the repeats: 4 edges with 2
    // ends each leave 4 corners.
    if (rim.contains(edge.id)) corners.insert(edge.vertex_ids.begin(), edge.vertex_ids.end());
  }
  ASSERT_EQ(corners.size(), 4u);
  document.selection = selection_of(SelectionMode::vertex, {id_of(1)}, corners);
  ASSERT_EQ(smart_fill(document), changed_outcome());
  EXPECT_EQ(document.selection.vertex_ids, corners);
  EXPECT_EQ(document.model.objects[0].mesh.faces.size(), 6u);

  Document face_mode = document_with_objects({open_box_object(id_of(1), "Box")});
  face_mode.selection = selection_of(SelectionMode::face, {id_of(1)}, corners);
  EXPECT_EQ(smart_fill(face_mode), unchanged_outcome());
}

TEST(ConnectFillBridge, ConnectKeepsBothVerticesAndTheActiveOne) {
  Document document = document_with_objects({edit_test_object(id_of(1), "Cube")});
  const Face& face = document.model.objects[0].mesh.faces[0];
  // Indices 0 and 2 are opposite corners of a quad, so connecting them cuts the face along its
  // diagonal and 6 faces become 7. Both ids are copied because the face itself is about to be
  // replaced.
  const Uuid a = face.vertex_ids[0];
  const Uuid c = face.vertex_ids[2];
  document.selection = selection_of(SelectionMode::vertex, {id_of(1)}, {a, c});
  document.selection.active_object_id = id_of(1);
  document.selection.active_vertex_id = c;
  ASSERT_EQ(connect_selected_vertices(document), changed_outcome());
  EXPECT_EQ(document.model.objects[0].mesh.faces.size(), 7u);
  EXPECT_EQ(document.selection.vertex_ids, (IdSet{a, c}));
  EXPECT_EQ(document.selection.active_vertex_id, c);
  // It was set before the command, so an empty value here means that connect cleared it while
  // keeping the active vertex.
  EXPECT_EQ(document.selection.active_object_id, std::nullopt);

  // One of the two ids no longer in the mesh: nothing happens.
  document.selection.vertex_ids = {a, id_of(77)};
  EXPECT_EQ(connect_selected_vertices(document), unchanged_outcome());
}

// A selected object id that is not in the model is a failure and carries that id. This differs
// from an empty object selection or a missing vertex id, which both end as unchanged.
TEST(ConnectFillBridge, MissingTargetFailsWithItsId) {
  Document document = document_with_objects({edit_test_object(id_of(1), "Cube")});
  // Two edge ids are given so that the command gets past the case of too few edges, which would
  // end as unchanged, and reaches the object lookup.
  document.selection = selection_of(SelectionMode::edge, {id_of(9)}, {}, {id_of(20), id_of(21)});
  EXPECT_EQ(bridge_edge_loops(document), failed_outcome(EditError{id_of(9)}));
  EXPECT_EQ(smart_fill(document), failed_outcome(EditError{id_of(9)}));
  document.selection.mode = SelectionMode::vertex;
  document.selection.vertex_ids = {id_of(20), id_of(21)};
  EXPECT_EQ(connect_selected_vertices(document), failed_outcome(EditError{id_of(9)}));
}

TEST(ConnectFillBridge, StaleFaceIdsLeftBySymmetrizeAreNotCounted) {
  // Two cubes far apart in one mesh, one on each side of x = 0: symmetrize
  // keeps the +X one and replaces the other, leaving its face ids stale.
  SceneObject pair = edit_test_object(id_of(1), "Pair");
  Mesh right = cube_mesh(1.0f);
  for (Vertex& vertex : right.vertices) vertex.position.x += 3;
  Mesh left = cube_mesh(1.0f);
  for (Vertex& vertex : left.vertices) vertex.position.x -= 4;
  pair.mesh = right;
  pair.mesh.vertices.insert(pair.mesh.vertices.end(), left.vertices.begin(), left.vertices.end());
  pair.mesh.faces.insert(pair.mesh.faces.end(), left.faces.begin(), left.faces.end());
  // Only vertices and faces were appended above, so until this call the edge list still describes
  // the right cube alone.
  sync_mesh_edges(pair.mesh);
  Document document = document_with_objects({pair});
  const Uuid stale = left.faces[0].id;
  const Uuid kept_a = right.faces[0].id;
  const Uuid kept_b = right.faces[1].id;
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, {stale, kept_a, kept_b});
  ASSERT_EQ(symmetrize_objects(document, 0, true, false), changed_outcome());
  EXPECT_EQ(document.selection.face_ids, (IdSet{stale, kept_a, kept_b}));  // put back as it was
  // Bridge counts the two faces the mesh still has; they share a side, so
  // the bridge itself refuses, but it is not refused for counting three.
  const IdSet live = mesh_face_ids_in(document.model.objects[0].mesh, document.selection.face_ids);
  EXPECT_EQ(live.size(), 2u);
}

TEST(Symmetrize, ChildOfASelectedParentIsLeftAlone) {
  SceneObject parent = edit_test_object(id_of(1), "Parent");
  // Moves the mesh across the plane x = 0, so symmetrize has something to change. The child copies
  // this same mesh and would change as well if it were not skipped.
  for (Vertex& vertex : parent.mesh.vertices) vertex.position.x -= 0.25f;
  SceneObject child = parent;
  child.id = id_of(2);
  child.parent_id = id_of(1);
  Document document = document_with_objects({parent, child});
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
  ASSERT_EQ(symmetrize_objects(document, 0, true, false), changed_outcome());
  EXPECT_NE(document.model.objects[0].mesh, parent.mesh);
  EXPECT_EQ(document.model.objects[1].mesh, child.mesh);
}

TEST(Symmetrize, WorldSpaceKeepsTheWorldHalfAndTheTransform) {
  SceneObject box = edit_test_object(id_of(1), "Box");
  for (Vertex& vertex : box.mesh.vertices) vertex.position.x -= 0.25f;  // x from -0.25 to 0.75
  box.transform.rotation.y = 1.5707964f;                                // local +X points to world -Z
  Document local_doc = document_with_objects({box});
  local_doc.selection = selection_of(SelectionMode::object, {id_of(1)});
  // Local space cuts at x = 0 and keeps 0 to 0.75; its mirror image reaches down to -0.75. An
  // untouched box would still end at -0.25.
  ASSERT_EQ(symmetrize_objects(local_doc, 0, true, false), changed_outcome());
  float low = 1e9f;
  for (const Vertex& vertex : local_doc.model.objects[0].mesh.vertices) low = std::min(low, vertex.position.x);
  EXPECT_NEAR(low, -0.75f, 1e-5);  // the local +X half mirrored

  Document world_doc = document_with_objects({box});
  world_doc.selection = selection_of(SelectionMode::object, {id_of(1)});
  // In world space the box spans z from -0.75 to 0.25 and x from 0 to 1:
  // symmetrize about world X keeps everything at x >= 0, which is all of it
  // apart from the plane, so the mirrored half lands at world x in [-1, 0].
  ASSERT_EQ(symmetrize_objects(world_doc, 0, true, true), changed_outcome());
  // The world-space result is written back as local vertex positions, so the object's rotation
  // must come through unchanged.
  EXPECT_EQ(world_doc.model.objects[0].transform, box.transform);
  float low_z = 1e9f;
  // World x equals local z under this rotation, so the mirrored half shows up along local z: the
  // box spanned 0 to 1 there and now starts at -1.
  for (const Vertex& vertex : world_doc.model.objects[0].mesh.vertices) low_z = std::min(low_z, vertex.position.z);
  EXPECT_NEAR(low_z, -1.0f, 1e-5);  // world -X is local -Z after the quarter turn about Y
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
