/*
 * Runs the tool commits on small documents and looks at the mesh, the selection, the active tool
 * and the undo stack they leave behind. A commit answers with one of three outcomes: changed,
 * unchanged for a refused gate or an edit without effect, or an error, as for a missing object.
 * Where the exact mesh matters, the test calls the modeling function itself and compares the
 * results, seeding the ids equally when new elements arise. Some tools stay active after a commit
 * while others hand back to move, and the tests pin this down per tool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/core/modeling/edge_slide.hpp"
#include "rulka/core/modeling/extrude_faces.hpp"
#include "support/topology_fixtures.hpp"
#include "tool_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using namespace test;

// Cube 1 (two units) with its top face selected in face mode.
Document top_face_document(std::size_t cubes = 1) {
  // With edge length 2 the top of a cube is at y = 2, and the same lookup works in each cube's own
  // mesh.
  Document document = cubes_document(cubes, 2.0f);
  IdSet objects;
  IdSet faces;
  for (const SceneObject& object : document.model.objects) {
    objects.insert(object.id);
    faces.insert(face_at(object.mesh, 1, 2.0f));
  }
  document.selection = selection_of(SelectionMode::face, objects, {}, {}, faces);
  return document;
}

// Amounts that are zero, tiny, negative, NaN or infinite, and modes a tool does not work in, must
// give an unchanged outcome and leave the document as it was.
TEST(ToolCommits, RejectedGatesTouchNothing) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string name;
    SelectionMode mode;
    std::function<EditOutcome(Document&)> run;
  };
  // Each row has one thing wrong with it, either the amount or the mode, so a failure points to a
  // single gate. The lambdas that capture by reference stay valid because the table is used within
  // this function.
  const std::vector<Case> cases = {
      {"extrude 0", SelectionMode::face, [](Document& d) { return commit_extrude(d, 0.0f, false); }},
      {"extrude 1e-7", SelectionMode::face, [](Document& d) { return commit_extrude(d, 1e-7f, false); }},
      {"extrude NaN", SelectionMode::face, [&](Document& d) { return commit_extrude(d, nan, false); }},
      {"extrude vertex mode", SelectionMode::vertex, [](Document& d) { return commit_extrude(d, 0.5f, false); }},
      {"extrude object mode", SelectionMode::object, [](Document& d) { return commit_extrude(d, 0.5f, false); }},
      {"extrude handle 1e-7", SelectionMode::face, [](Document& d) { return commit_extrude_gizmo(d, 1e-7f, false); }},
      {"inset 0", SelectionMode::face, [](Document& d) { return commit_inset(d, 0.0f, false); }},
      {"inset negative", SelectionMode::face, [](Document& d) { return commit_inset(d, -0.1f, false); }},
      {"inset edge mode", SelectionMode::edge, [](Document& d) { return commit_inset(d, 0.1f, false); }},
      {"arc infinite", SelectionMode::face, [&](Document& d) { return commit_arc(d, 8, inf, 0); }},
      {"arc edge mode", SelectionMode::edge, [](Document& d) { return commit_arc(d, 8, 0.5f, 0); }},
      {"push/pull 0", SelectionMode::face, [](Document& d) { return commit_push_pull(d, 0.0f); }},
      {"solidify 1e-7", SelectionMode::face, [](Document& d) { return commit_solidify(d, 1e-7f); }},
      {"solidify edge mode", SelectionMode::edge, [](Document& d) { return commit_solidify(d, 0.1f); }},
      {"loop cut NaN", SelectionMode::face, [&](Document& d) { return commit_loop_cut(d, nan, false); }},
      {"loop cut vertex mode", SelectionMode::vertex, [](Document& d) { return commit_loop_cut(d, 0.5f, false); }},
      {"edge slide face mode", SelectionMode::face, [](Document& d) { return commit_edge_slide(d, 0.2f); }},
  };
  for (const Case& c : cases) {
    Document document = top_face_document();
    const SceneObject& cube = document.model.objects[0];
    // Everything on the cube is selected whatever the mode, so an empty selection can't be the
    // reason for the refusal.
    document.selection = selection_of(c.mode, {cube.id}, vertex_ids_of(cube), edge_ids_of(cube), face_ids_of(cube));
    // A refused command must not end a running merge either, so the key starts out as something
    // other than none.
    document.last_coalescing_key = CoalescingKey::gizmo_drag();
    const DocumentState before = state_of(document);
    EXPECT_EQ(c.run(document), unchanged_outcome()) << c.name;
    EXPECT_EQ(state_of(document), before) << c.name;
  }
}

// The expected mesh comes from extrude_faces with the same faces and the same negative amount. A
// commit that dropped the sign would produce a different mesh.
TEST(ToolCommits, ExtrudePassesTheSignedAmountAndKeepsTheToolOpen) {
  Document document = top_face_document();
  // A copy, because the commit below replaces the mesh in the document.
  const SceneObject cube = document.model.objects[0];
  const IdSet faces = document.selection.face_ids;
  Mesh expected;
  {
    // Closed before the commit's own source opens with seed 5, so both extrusions draw the same id
    // sequence.
    ScopedSeededIds ids(5);
    expected = extrude_faces(cube.mesh, faces, -0.5f, false)->mesh;
  }
  ScopedSeededIds ids(5);
  ASSERT_EQ(commit_extrude(document, -0.5f, false), changed_outcome());
  EXPECT_EQ(object_of(document, cube.id).mesh, expected);
  // Nothing above sets the active tool, so the commit itself makes it extrude.
  EXPECT_EQ(document.active_tool, CommandId::extrude);
  EXPECT_EQ(document.selection.mode, SelectionMode::face);
  EXPECT_FALSE(document.selection.face_ids.empty());
  // Another application is another undo step.
  ASSERT_EQ(commit_extrude(document, 0.25f, false), changed_outcome());
  // Two commits of the same tool in a row do not merge, unlike the steps of a drag.
  EXPECT_EQ(document.undo_stack.size(), 2u);
}

// One undo step has to take back the inset on both cubes, so both meshes must sit in a single
// entry.
TEST(ToolCommits, InsetOnTwoObjectsIsOneEntryHoldingBothMeshes) {
  Document document = top_face_document(2);
  ASSERT_EQ(commit_inset(document, 0.25f, false), changed_outcome());
  ASSERT_EQ(document.undo_stack.size(), 1u);
  // The history carries the meshes, possibly with their UV workspaces.
  const DocumentEdit& forward = document.undo_stack.back().forward;
  // Collected in entry order and compared as a vector, so the order, cube 1 before cube 2, is part
  // of the expectation, and so is the absence of duplicates.
  std::vector<Uuid> changed;
  if (const auto* meshes = forward.get_if<edit::SetObjectMeshes>()) {
    for (const ObjectMeshEntry& entry : meshes->entries) changed.push_back(entry.object_id);
  } else if (const auto* uvs = forward.get_if<edit::SetObjectUv>()) {
    for (const ObjectUvState& entry : uvs->entries) changed.push_back(entry.object_id);
  }
  EXPECT_EQ(changed, (std::vector<Uuid>{id_of(1), id_of(2)}));
  const SelectionState& after = document.selection;
  EXPECT_EQ(after.mode, SelectionMode::face);
  EXPECT_EQ(after.object_ids, (IdSet{id_of(1), id_of(2)}));
  for (const SceneObject& object : document.model.objects) {
    std::size_t selected = 0;
    // Counts the selected faces that belong to this object. A total over both cubes could hide one
    // that ended up without selected faces.
    for (const Face& face : object.mesh.faces) selected += after.face_ids.contains(face.id) ? 1 : 0;
    EXPECT_GT(selected, 0u);
  }
  EXPECT_EQ(document.active_tool, CommandId::inset);
  // The entry records the same selection the document ended with, not the one from before the
  // inset.
  EXPECT_EQ(document.undo_stack.back().selection_after, after);
}

TEST(ToolCommits, LoopCutInFaceModeSelectsTheNewFacesAndEndsTheTool) {
  // Two quads side by side; the cut runs through both, across their shared side.
  SceneObject sheet = edit_test_object(id_of(1), "Sheet");
  sheet.mesh = mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}},
                                  {{0, 1, 4, 5}, {1, 2, 3, 4}});
  // Both quads are selected, which is what the cut needs in face mode; one alone is refused, as
  // the next test shows.
  Document document = document_with_objects({sheet});
  document.active_tool = CommandId::loop_cut;
  document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, face_ids_of(document.model.objects[0]));
  ASSERT_EQ(commit_loop_cut(document, 0.5f, false), changed_outcome());
  const Mesh& mesh = object_of(document, id_of(1)).mesh;
  // The cut halves both quads, 2 faces to 4, and all four halves end up selected.
  EXPECT_EQ(mesh.faces.size(), 4u);
  EXPECT_EQ(document.selection.mode, SelectionMode::face);
  EXPECT_EQ(document.selection.face_ids.size(), 4u);
  EXPECT_EQ(document.active_tool, CommandId::move);
}

// loop_cut_selection_issue and commit_loop_cut have to agree: a reported issue goes with an
// unchanged commit, and null goes with a cut.
TEST(ToolCommits, LoopCutSaysWhyItFindsNothingToCut) {
  // Two quads side by side and a loose triangle.
  SceneObject sheet = edit_test_object(id_of(1), "Sheet");
  sheet.mesh = mesh_from_polygons(
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}},
      {{0, 1, 4, 5}, {1, 2, 3, 4}, {6, 7, 8}});
  const Mesh& mesh = sheet.mesh;
  // The side between corners 1 and 4 is shared by both quads, while the side between 6 and 7
  // belongs to the loose triangle alone.
  const Uuid rung = edge_between(mesh, 1, 4).id;
  const Uuid triangle_side = edge_between(mesh, 6, 7).id;
  struct Case {
    const char* name;
    SelectionMode mode;
    IdSet edges;
    IdSet faces;
    // Null means the selection can be cut.
    const char* issue;
  };
  const Case cases[] = {
      {"one quad", SelectionMode::face, {}, {mesh.faces[0].id}, "loop-cut-needs-adjacent-faces"},
      {"a quad and the triangle",
       SelectionMode::face,
       {},
       {mesh.faces[0].id, mesh.faces[2].id},
       "loop-cut-needs-adjacent-faces"},
      {"two neighbouring quads", SelectionMode::face, {}, {mesh.faces[0].id, mesh.faces[1].id}, nullptr},
      {"no edge", SelectionMode::edge, {}, {}, "loop-cut-needs-quad-edges"},
      {"a triangle's side", SelectionMode::edge, {triangle_side}, {}, "loop-cut-needs-quad-edges"},
      {"a quad's side", SelectionMode::edge, {rung, triangle_side}, {}, nullptr},
  };
  // The rows cover faces that share no side, and an edge selection where one usable edge is
  // enough: the rung makes the cut possible although the triangle's side is selected as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = document_with_objects({sheet});
    document.active_tool = CommandId::loop_cut;
    document.selection = selection_of(c.mode, {id_of(1)}, {}, c.edges, c.faces);
    const char* issue = loop_cut_selection_issue(document);
    // Null becomes an empty string on both sides, since a std::string must not be built from a
    // null pointer and comparing the raw pointers would compare addresses.
    EXPECT_EQ(std::string(issue ? issue : ""), std::string(c.issue ? c.issue : ""));
    // The issue is there exactly when the cut changes nothing.
    EXPECT_EQ(commit_loop_cut(document, 0.5f, false), c.issue ? unchanged_outcome() : changed_outcome());
  }
}

TEST(ToolCommits, SolidifyInObjectModeKeepsTheSelectionAsItWas) {
  Document document = cubes_document(1);
  // Ids 77 and 78 name nothing in this document. A commit that tidied the selection would drop
  // them and the comparison below would fail.
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(77)}, {id_of(78)});
  document.selection.active_object_id = id_of(77);
  const SelectionState before = document.selection;
  document.active_tool = CommandId::solidify;
  ASSERT_EQ(commit_solidify(document, 0.1f), changed_outcome());
  EXPECT_EQ(document.selection, before);  // not even sanitised
  EXPECT_EQ(document.active_tool, CommandId::move);
}

// With a single selected object the commit sets it active; with two there is no obvious choice and
// the active object stays empty. The second half also uses a negative distance, which is accepted
// like a positive one.
TEST(ToolCommits, PushPullMakesTheOneSelectedObjectActive) {
  Document one = top_face_document(1);
  ASSERT_EQ(commit_push_pull(one, 0.3f), changed_outcome());
  EXPECT_EQ(one.selection.active_object_id, id_of(1));
  EXPECT_EQ(one.active_tool, CommandId::push_pull);

  Document two = top_face_document(2);
  ASSERT_EQ(commit_push_pull(two, -0.3f), changed_outcome());
  EXPECT_FALSE(two.selection.active_object_id.has_value());
}

// Calls slide_edges directly with the document's symmetry axes and expects the commit to give the
// same mesh, which ties the commit to the axes stored in the model.
TEST(ToolCommits, EdgeSlidePassesTheSymmetryAxes) {
  Document document = cubes_document(1, 2.0f);
  document.model.symmetry.axes = SymmetryAxisSet{SymmetryAxis::x};
  // Copied so that it still holds the mesh from before the slide when the outcome is judged.
  const SceneObject cube = document.model.objects[0];
  // The four vertical edges of the cube.
  IdSet edges;
  for (const Edge& edge : cube.mesh.edges) {
    const Vector3 a = position_of(cube.mesh, edge.vertex_ids[0]);
    const Vector3 b = position_of(cube.mesh, edge.vertex_ids[1]);
    // Equal x and z at both ends leaves y as the only difference, so the edge is vertical.
    if (a.x == b.x && a.z == b.z) edges.insert(edge.id);
  }
  document.selection = selection_of(SelectionMode::edge, {cube.id}, {}, edges);
  const auto expected = slide_edges(cube.mesh, edges, 0.3f, document.model.symmetry.axes);
  const EditOutcome outcome = commit_edge_slide(document, 0.3f);
  ASSERT_TRUE(outcome.has_value());
  // The expectation follows the direct call: changed if slide_edges gave a result whose mesh
  // differs from the original, and unchanged if it gave nothing or the same mesh.
  EXPECT_EQ(outcome->changed, expected.has_value() && expected->mesh != cube.mesh);
  if (outcome->changed) {
    EXPECT_EQ(object_of(document, cube.id).mesh, expected->mesh);
  }
}

// The cut needs a face that is in the selection and at least two points. Either one missing gives
// an unchanged outcome and no undo entry.
TEST(ToolCommits, KnifeCutsOnlyASelectedFaceWithEnoughPoints) {
  Document document = top_face_document();
  const Uuid cube = id_of(1);
  const Uuid top = *document.selection.face_ids.begin();
  // The face at x = 0, which exists on the cube but is not selected.
  const Uuid side = face_at(document.model.objects[0].mesh, 0, 0.0f);
  const std::vector<Vector3> one = {{1, 2, 0}};
  // Runs across the top at x = 1, from its border at z = 0 to the one at z = 2, so it splits the
  // face completely.
  const std::vector<Vector3> two = {{1, 2, 0}, {1, 2, 2}};
  EXPECT_EQ(commit_tool_mesh_change(document, cube, top, one), unchanged_outcome());
  EXPECT_EQ(commit_tool_mesh_change(document, cube, side, two), unchanged_outcome());
  EXPECT_TRUE(document.undo_stack.empty());

  ASSERT_EQ(commit_tool_mesh_change(document, cube, top, two), changed_outcome());
  // The top becomes two faces, so the cube goes from 6 to 7, and both halves are selected.
  EXPECT_EQ(object_of(document, cube).mesh.faces.size(), 7u);
  EXPECT_EQ(document.selection.face_ids.size(), 2u);
  EXPECT_EQ(document.active_tool, CommandId::cut);
}

TEST(ToolCommits, KnifeRegionSelectsTheOneNewFace) {
  Document document = top_face_document();
  const Uuid top = *document.selection.face_ids.begin();
  // An outline within the top face that touches none of its borders, with the first point not
  // repeated at the end. It cuts out a region instead of splitting the face from side to side.
  const std::vector<Vector3> pentagon = {
      {1.5f, 2, 1}, {1.15f, 2, 1.45f}, {0.6f, 2, 1.3f}, {0.6f, 2, 0.7f}, {1.15f, 2, 0.55f}};
  ASSERT_EQ(commit_tool_mesh_change(document, id_of(1), top, pentagon), changed_outcome());
  ASSERT_EQ(document.selection.face_ids.size(), 1u);
  const Uuid cap = *document.selection.face_ids.begin();
  for (const Face& face : object_of(document, id_of(1)).mesh.faces) {
    // The selected face must be the region itself, known by its five corners, and not what is left
    // of the top around it.
    if (face.id == cap) {
      EXPECT_EQ(face.vertex_ids.size(), 5u);
    }
  }
}

TEST(ToolCommits, KnifeOnAMissingObjectFails) {
  Document document = top_face_document();
  const Uuid top = *document.selection.face_ids.begin();
  // The missing id is put into the selection so that being unselected can't be the reason for the
  // result.
  document.selection.object_ids.insert(id_of(9));
  const std::vector<Vector3> two = {{1, 2, 0}, {1, 2, 2}};
  const EditOutcome outcome = commit_tool_mesh_change(document, id_of(9), top, two);
  // A missing object is an error that names the object, not the unchanged outcome a refused face
  // or too few points give. The assert is fatal because error() may only be read from an outcome
  // without a value.
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().object_id, id_of(9));
}

TEST(ToolCommits, ExtrudeHandleExtrudesTheActiveObjectOnly) {
  Document document = top_face_document(2);
  document.selection.active_object_id = id_of(2);
  // Copied before the commit, and used below both as the mesh cube 1 must keep and as the face
  // count cube 2 started with, since the cubes are built alike.
  const Mesh untouched = document.model.objects[0].mesh;
  ASSERT_EQ(commit_extrude_gizmo(document, 0.5f, false), changed_outcome());
  EXPECT_EQ(object_of(document, id_of(1)).mesh, untouched);
  EXPECT_NE(object_of(document, id_of(2)).mesh.faces.size(), untouched.faces.size());
  // Both cubes were selected; afterwards the selection holds just the one that was extruded.
  EXPECT_EQ(document.selection.object_ids, IdSet{id_of(2)});
  EXPECT_EQ(document.active_tool, CommandId::extrude);

  // Without an active object, one of the selected objects.
  const Document untouched_document = top_face_document(2);
  Document other = untouched_document;
  ASSERT_EQ(commit_extrude_gizmo(other, 0.5f, false), changed_outcome());
  std::size_t changed_objects = 0;
  // Counts changed meshes rather than naming one, so the test leaves open which of the two
  // selected objects is taken.
  for (std::size_t i = 0; i < 2; ++i) {
    changed_objects += other.model.objects[i].mesh != untouched_document.model.objects[i].mesh ? 1 : 0;
  }
  EXPECT_EQ(changed_objects, 1u);
}

// Zero is a valid height here, while the gate test above refuses an infinite one. The arc tool is
// over after one commit, so the active tool goes back to move.
TEST(ToolCommits, ArcSelectsTheArchAndEndsTheTool) {
  Document document = top_face_document();
  document.active_tool = CommandId::arc;
  ASSERT_EQ(commit_arc(document, 4, 0.0f, 0), changed_outcome());  // a zero height still arches
  EXPECT_EQ(document.selection.mode, SelectionMode::face);
  EXPECT_FALSE(document.selection.face_ids.empty());
  EXPECT_EQ(document.active_tool, CommandId::move);
}

TEST(ToolCommits, CirclifyKeepsTheSelectionAndCommitsOnlyWhatMoved) {
  // A single quad of 2 by 1, built anew for each half so that the second starts with an empty undo
  // stack.
  const auto rectangle_document = [] {
    SceneObject sheet = edit_test_object(id_of(1), "Sheet");
    sheet.mesh = mesh_from_polygons({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    Document document = document_with_objects({sheet});
    document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, face_ids_of(document.model.objects[0]));
    return document;
  };
  Document document = rectangle_document();
  const SelectionState before = document.selection;
  document.active_tool = CommandId::circlify;
  ASSERT_EQ(commit_circlify(document, 1.0f, false, true), changed_outcome());
  // The corners move but the elements keep their ids, so the old selection still fits and is kept
  // as it is.
  EXPECT_EQ(document.selection, before);
  EXPECT_EQ(document.active_tool, CommandId::move);
  // Zero influence moves nothing.
  Document still = rectangle_document();
  // Without movement there is nothing to undo, so the commit reports unchanged instead of adding
  // an empty step.
  EXPECT_EQ(commit_circlify(still, 0.0f, false, true), unchanged_outcome());
  EXPECT_TRUE(still.undo_stack.empty());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
