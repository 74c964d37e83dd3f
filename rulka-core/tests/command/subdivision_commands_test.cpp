/*
 * Checks the commands that set, cycle and freeze the subdivision level of selected objects, and
 * those that set and average edge creases. Each test builds a Document in memory, runs commands on
 * it and reads back the outcome, the objects, the selection or the undo stack. An outcome of true
 * means something changed and false means there was nothing to do, in which case no undo step may
 * appear. A refusal is separate from both: the outcome then holds an error in place of a value.
 */
#include "rulka/core/command/subdivision_commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "command_fixtures.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::document_with_objects;
using test::edit_test_object;
using test::id_of;
using test::object_of;
using test::outcome_is;
using test::selection_of;

// Objects 1 and 2 carry the given levels, while object 3 has an empty mesh and is selected along
// with them, so the commands also meet an object with nothing to subdivide.
Document two_box_document(std::uint8_t first_level, std::uint8_t second_level) {
  std::vector<SceneObject> objects{edit_test_object(id_of(1), "A"), edit_test_object(id_of(2), "B"),
                                   edit_test_object(id_of(3), "Empty")};
  objects[0].subdivision_level = first_level;
  objects[1].subdivision_level = second_level;
  objects[2].mesh = Mesh{};
  Document document = document_with_objects(std::move(objects));
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2), id_of(3)});
  return document;
}

TEST(SubdivisionLevel, ClampsAndSkipsObjectsAlreadyThereOrWithoutFaces) {
  Document document = two_box_document(0, 3);
  document.active_tool = CommandId::extrude;
  // The request of 7 is held to the top level, 3. Object 2 is already there and object 3 has no
  // faces, so object 1 alone changes, which is enough for a true outcome and one undo step.
  EXPECT_TRUE(outcome_is(set_subdivision_level(document, 7), true));
  EXPECT_EQ(object_of(document, id_of(1)).subdivision_level, 3);
  EXPECT_EQ(object_of(document, id_of(3)).subdivision_level, 0);
  EXPECT_EQ(document.active_tool, CommandId::move);
  EXPECT_EQ(document.undo_stack.size(), 1u);

  // Set again because the call above switched to move: a call that changes nothing must leave the
  // active tool alone too.
  document.active_tool = CommandId::extrude;
  EXPECT_TRUE(outcome_is(set_subdivision_level(document, 3), false));
  EXPECT_EQ(document.active_tool, CommandId::extrude);
  EXPECT_EQ(document.undo_stack.size(), 1u);
}

// Level 3 of a 20,000-face grid once took 6.5 GB and a larger one ended the
// program: a level whose previews together exceed their budget is refused,
// with nothing changed; lowering always goes.
TEST(SubdivisionLevel, ALevelBeyondThePreviewBudgetIsRefused) {
  std::vector<SceneObject> objects{edit_test_object(id_of(1), "A"), edit_test_object(id_of(2), "B")};
  objects[0].mesh = test::quad_torus_mesh(200, 100);  // 20,000 quads
  objects[1].mesh = test::quad_torus_mesh(100, 50);   //  5,000 quads
  Document document = document_with_objects(std::move(objects));
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  // Each level multiplies the quads by four: 20,000 * 4 * 4 = 320,000 fits, and one level more
  // gives 1,280,000, above the limit of 1,048,576.
  ASSERT_TRUE(outcome_is(set_subdivision_level(document, 2), true));  // 320,000 faces
  const std::uint64_t revision = document.revision;
  const EditOutcome refused = set_subdivision_level(document, 3);  // 1,280,000
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, CommandFailureKind::preview_too_large);
  EXPECT_EQ(command_failure_text(refused.error()), "the subdivision preview would hold more than 1048576 faces");
  EXPECT_EQ(object_of(document, id_of(1)).subdivision_level, 2);
  EXPECT_EQ(document.revision, revision);
  EXPECT_FALSE(cycle_subdivision_level(document).has_value());

  // The budget holds for the previews together: each fits, both do not.
  document.selection = selection_of(SelectionMode::object, {id_of(2)});
  ASSERT_TRUE(outcome_is(set_subdivision_level(document, 3), true));  // 320,000 more
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2)});
  EXPECT_FALSE(set_subdivision_level(document, 3).has_value());
  // Lowering both to level 1 needs 80,000 + 20,000 = 100,000 faces, and objects that stood at
  // different levels, 2 and 3, end at the same one.
  EXPECT_TRUE(outcome_is(set_subdivision_level(document, 1), true));
  EXPECT_EQ(object_of(document, id_of(2)).subdivision_level, 1);
}

TEST(SubdivisionLevel, CyclesFromTheHighestSelectedLevel) {
  struct Case {
    std::uint8_t first, second, expected;
  };
  // The next level is the highest selected one plus one, wrapping from 3 to 0, and it goes to both
  // boxes. With levels 1 and 2 the highest is 2, so both get 3; with 3 and 1 it wraps, so both get
  // 0.
  for (const Case c : {Case{3, 3, 0}, Case{0, 0, 1}, Case{1, 2, 3}, Case{3, 1, 0}}) {
    Document document = two_box_document(c.first, c.second);
    EXPECT_TRUE(outcome_is(cycle_subdivision_level(document), true));
    EXPECT_EQ(object_of(document, id_of(1)).subdivision_level, c.expected);
    EXPECT_EQ(object_of(document, id_of(2)).subdivision_level, c.expected);
  }
  Document camera = two_box_document(1, 1);
  camera.selection.mode = SelectionMode::camera;
  EXPECT_TRUE(outcome_is(cycle_subdivision_level(camera), false));
  EXPECT_TRUE(camera.undo_stack.empty());
}

TEST(SubdivisionLevel, QueriesFollowTheSelection) {
  Document document = two_box_document(1, 2);
  EXPECT_EQ(highest_subdivision_level(document), 2);
  EXPECT_TRUE(can_freeze_subdivision(document));
  EXPECT_TRUE(any_selected_object_has_faces(document));
  document.selection.mode = SelectionMode::face;
  EXPECT_FALSE(can_freeze_subdivision(document));
  document.selection.mode = SelectionMode::camera;
  EXPECT_FALSE(any_selected_object_has_faces(document));
  // An id that matches no object still counts as a selection, so the highest level is 0; the empty
  // selection below gives no value at all.
  document.selection = selection_of(SelectionMode::object, {id_of(99)});
  EXPECT_EQ(highest_subdivision_level(document), 0);
  EXPECT_FALSE(can_freeze_subdivision(document));
  document.selection = selection_of(SelectionMode::object, {});
  EXPECT_EQ(highest_subdivision_level(document), std::nullopt);
}

TEST(FreezeSubdivision, BakesThePreviewAsOneUndoStep) {
  Document document = two_box_document(2, 0);
  SceneObject& box = document.model.objects[0];
  // Hidden faces are left out of the preview, so the frozen mesh must lack them as well and the
  // hidden list must end empty.
  box.hidden_face_ids = {box.mesh.faces[0].id, box.mesh.faces[1].id};
  const SceneObject before = box;
  const SceneObject untouched = document.model.objects[1];
  const Mesh expected = evaluate_mesh(before.mesh, 2, before.hidden_face_ids);
  // Freezing must switch from scene to object mode yet keep the selected ids and object 2 as the
  // active one, and undo must bring scene mode back.
  document.selection.active_object_id = id_of(2);
  document.selection.mode = SelectionMode::scene;

  EXPECT_TRUE(outcome_is(freeze_subdivision(document), true));
  const SceneObject& frozen = object_of(document, id_of(1));
  EXPECT_EQ(frozen.mesh.faces.size(), expected.faces.size());
  EXPECT_EQ(frozen.mesh.faces.size(), 4u * 4u * 4u);  // four of six faces, 16 quads each
  EXPECT_TRUE(frozen.hidden_face_ids.empty());
  EXPECT_EQ(frozen.subdivision_level, 0);
  EXPECT_EQ(object_of(document, id_of(2)), untouched);
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(document.selection.mode, SelectionMode::object);
  EXPECT_EQ(document.selection.object_ids, (IdSet{id_of(1), id_of(2), id_of(3)}));
  EXPECT_EQ(document.selection.active_object_id, id_of(2));

  ASSERT_TRUE(undo(document));
  EXPECT_EQ(object_of(document, id_of(1)), before);
  EXPECT_TRUE(can_freeze_subdivision(document));
  EXPECT_EQ(document.selection.mode, SelectionMode::scene);
}

TEST(FreezeSubdivision, NothingWithoutAPreview) {
  Document document = two_box_document(0, 0);
  EXPECT_TRUE(outcome_is(freeze_subdivision(document), false));
  EXPECT_TRUE(document.undo_stack.empty());
}

TEST(EdgeCrease, NormalisesTheValueAndSkipsEdgesWithinTolerance) {
  struct Case {
    float input;
    float stored;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Values are clamped to 0..1, but those that are not finite become 0, so infinity gives 0 and
  // not 1.
  for (const Case c : {Case{1.5f, 1.0f}, Case{nan, 0.0f}, Case{-0.2f, 0.0f}, Case{inf, 0.0f}, Case{0.25f, 0.25f}}) {
    Document document = two_box_document(0, 0);
    const SceneObject& box = document.model.objects[0];
    // The starting 0.75 differs from every stored value in the table, so each case is a real
    // change. Edge 1 is not selected and must keep it.
    for (Edge& edge : document.model.objects[0].mesh.edges) edge.crease = 0.75f;
    document.selection =
        selection_of(SelectionMode::edge, {id_of(1)}, {}, {box.mesh.edges[0].id, box.mesh.edges[2].id});
    EXPECT_TRUE(outcome_is(set_selected_edge_crease(document, c.input), true)) << c.input;
    const Mesh& mesh = object_of(document, id_of(1)).mesh;
    EXPECT_EQ(mesh.edges[0].crease, c.stored);
    EXPECT_EQ(mesh.edges[1].crease, 0.75f);
    EXPECT_EQ(mesh.edges[2].crease, c.stored);
  }
}

TEST(EdgeCrease, UnchangedWithinToleranceOrOutsideEdgeMode) {
  Document document = two_box_document(0, 0);
  // This float is distinct from 0.5 but only about 0.0000005 away, close enough for the command to
  // treat as equal; the stored value must then stay and not snap to 0.5.
  document.model.objects[0].mesh.edges[0].crease = 0.5000005f;
  const IdSet edge{document.model.objects[0].mesh.edges[0].id};
  document.selection = selection_of(SelectionMode::edge, {id_of(1)}, {}, edge);
  EXPECT_TRUE(outcome_is(set_selected_edge_crease(document, 0.5f), false));
  document.selection.mode = SelectionMode::face;
  EXPECT_TRUE(outcome_is(set_selected_edge_crease(document, 1.0f), false));
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_EQ(document.model.objects[0].mesh.edges[0].crease, 0.5000005f);
}

TEST(EdgeCrease, AverageOverSelectedEdgesUpToTheCountLimit) {
  Document document = two_box_document(0, 0);
  Mesh& mesh = document.model.objects[0].mesh;
  mesh.edges[0].crease = 1.0f;
  mesh.edges[1].crease = 0.5f;
  // The id 77 matches no edge and is left out of the divisor: (1.0 + 0.5) / 2 = 0.75, where
  // dividing by 3 would give 0.5.
  document.selection =
      selection_of(SelectionMode::edge, {id_of(1)}, {}, {mesh.edges[0].id, mesh.edges[1].id, id_of(77)});
  EXPECT_EQ(average_selected_edge_crease(document), 0.75f);
  document.selection.mode = SelectionMode::vertex;
  EXPECT_EQ(average_selected_edge_crease(document), std::nullopt);
  document.selection = selection_of(SelectionMode::edge, {id_of(1)}, {}, {id_of(77)});
  EXPECT_EQ(average_selected_edge_crease(document), std::nullopt);

  // 70,000 selected edges are too many to average.
  Mesh many;
  IdSet ids;
  // Every crease is 0.5, so a computed average could not be mistaken for the empty result
  // expected.
  for (std::uint64_t i = 0; i < 70000; ++i) {
    many.edges.push_back(Edge{id_of(1000 + i), {id_of(1), id_of(2)}, 0.5f});
    ids.insert(id_of(1000 + i));
  }
  document.model.objects[0].mesh = std::move(many);
  document.selection = selection_of(SelectionMode::edge, {id_of(1)}, {}, std::move(ids));
  EXPECT_EQ(average_selected_edge_crease(document), std::nullopt);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
