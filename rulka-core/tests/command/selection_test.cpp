/*
 * Checks how clicks and selection commands rewrite document.selection, and how painting at a click
 * changes materials, on a document with two boxes. A test sets a selection by hand, makes the call
 * and compares the mode, the element sets and the active ids that result. Changing the selection
 * is expected to leave the undo stack empty, while a paint adds one step that also records the
 * selection. Many tests work across both boxes, because the selected elements and the selected
 * objects have to stay in agreement.
 */
#include <gtest/gtest.h>

#include "command_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/selection_commands.hpp"
#include "rulka/core/command/selection_gathering.hpp"
#include "rulka/core/command/selection_operations.hpp"

namespace rulka::test {
namespace RULKA_UNITY_ID {

// Holds ids rather than references, so a test can copy and edit the document freely. mesh() looks
// the object up at each call, and the reference it returns holds only until the list of objects
// changes.
struct TwoBoxes {
  Document document;
  Uuid first = id_of(1);
  Uuid second = id_of(2);
  const Mesh& mesh(const Uuid& id) const { return object_of(document, id).mesh; }
};

TwoBoxes two_boxes() {
  // The seeded source covers only the building of the boxes; it is gone by the time a test goes on
  // to use them.
  ScopedSeededIds ids(19);
  return TwoBoxes{document_with_objects({edit_test_object(id_of(1), "A"), edit_test_object(id_of(2), "B")})};
}

// Stands for a running drag: the tests set it to see whether a call clears the key or leaves it.
constexpr CoalescingKey kSomeKey = CoalescingKey::gizmo_drag();

TEST(SelectPicked, FaceClickInVertexModeSelectsTheFaceAndItsObject) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  const Uuid face = boxes.mesh(boxes.second).faces[2].id;
  // The selection starts on the other box and in another mode, so the replacing click has to
  // change the mode, the elements and the object together.
  document.selection = selection_of(SelectionMode::vertex, {boxes.first}, {boxes.mesh(boxes.first).vertices[0].id});
  document.last_coalescing_key = kSomeKey;
  select_picked_element(document, ViewportPick{ViewportPick::Kind::face, boxes.second, face},
                        SelectionOperation::replace);

  // Comparing the whole state also proves that the old vertex and the first box are gone, which
  // single checks could miss.
  SelectionState expected = selection_of(SelectionMode::face, {boxes.second}, {}, {}, {face});
  expected.active_face_id = face;
  expected.active_object_id = boxes.second;
  EXPECT_EQ(document.selection, expected);
  EXPECT_TRUE(document.last_coalescing_key.is_none());
  EXPECT_TRUE(document.undo_stack.empty());
}

TEST(SelectPicked, EmptyClickClearsOnlyWithReplace) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  const SelectionState selected =
      selection_of(SelectionMode::edge, {boxes.first}, {}, {boxes.mesh(boxes.first).edges[0].id});
  // A click on nothing that adds or removes keeps the selection but still clears the coalescing
  // key, so the next edit cannot merge with the one before the click.
  for (const SelectionOperation operation : {SelectionOperation::add, SelectionOperation::remove}) {
    document.selection = selected;
    document.last_coalescing_key = kSomeKey;
    select_picked_element(document, ViewportPick{}, operation);
    EXPECT_EQ(document.selection, selected);
    EXPECT_TRUE(document.last_coalescing_key.is_none());
  }
  select_picked_element(document, ViewportPick{}, SelectionOperation::replace);
  // Replacing with nothing empties the sets but stays in edge mode.
  EXPECT_EQ(document.selection, selection_of(SelectionMode::edge, {}));
}

TEST(SelectPicked, UnusablePicksChangeNothing) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  const Uuid face = boxes.mesh(boxes.second).faces[0].id;
  // Index 1 is the second box, so its faces exist but cannot be picked.
  document.model.objects[1].is_visible = false;
  document.selection = selection_of(SelectionMode::vertex, {boxes.first});
  const SelectionState before = document.selection;
  select_picked_element(document, ViewportPick{ViewportPick::Kind::face, boxes.second, face},
                        SelectionOperation::replace);
  // Here the object is visible, but the face belongs to the other box.
  select_picked_element(document, ViewportPick{ViewportPick::Kind::face, boxes.first, face},
                        SelectionOperation::replace);
  // A face id offered as an edge is no match either, as the kind decides where the id is looked
  // up.
  select_picked_element(document, ViewportPick{ViewportPick::Kind::edge, boxes.first, face}, SelectionOperation::add);
  EXPECT_EQ(document.selection, before);
}

TEST(SelectPicked, PaintAndSceneModesSurviveTheirOwnPicks) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  const Uuid face = boxes.mesh(boxes.first).faces[0].id;
  // The same kind of pick moved vertex mode to face mode in the first test; paint mode selects the
  // face and stays.
  document.selection = selection_of(SelectionMode::paint, {});
  select_picked_element(document, ViewportPick{ViewportPick::Kind::face, boxes.first, face}, SelectionOperation::add);
  EXPECT_EQ(document.selection.mode, SelectionMode::paint);
  EXPECT_EQ(document.selection.face_ids, IdSet{face});
  // An object pick leaves scene mode in place in the same way, while the object still becomes
  // active.
  document.selection = selection_of(SelectionMode::scene, {});
  select_picked_element(document, ViewportPick{ViewportPick::Kind::object, boxes.second, {}}, SelectionOperation::add);
  EXPECT_EQ(document.selection.mode, SelectionMode::scene);
  EXPECT_EQ(document.selection.active_object_id, boxes.second);
}

TEST(SelectPicked, RemovingAnObjectsLastFaceDropsTheObject) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  const Uuid a = boxes.mesh(boxes.first).faces[0].id;
  const Uuid b = boxes.mesh(boxes.second).faces[0].id;
  document.selection = selection_of(SelectionMode::face, {boxes.first, boxes.second}, {}, {}, {a, b});
  document.selection.active_face_id = a;
  document.selection.active_object_id = boxes.first;
  // Face a is the only selected face of the first box, so the box has to leave object_ids with it.
  // Both active ids pointed at what was removed and pass to the remaining face b and its box.
  select_picked_element(document, ViewportPick{ViewportPick::Kind::face, boxes.first, a}, SelectionOperation::remove);
  EXPECT_EQ(document.selection.face_ids, IdSet{b});
  EXPECT_EQ(document.selection.active_face_id, b);
  EXPECT_EQ(document.selection.object_ids, IdSet{boxes.second});
  EXPECT_EQ(document.selection.active_object_id, boxes.second);
}

TEST(SelectionOperations, SelectObjectAndActiveOrFirst) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  // An unknown id gives object mode with nothing selected, not an error.
  select_object(document, id_of(99));
  EXPECT_EQ(document.selection, selection_of(SelectionMode::object, {}));
  EXPECT_EQ(active_or_first_selected(document), nullptr);
  select_object(document, boxes.second);
  EXPECT_EQ(active_or_first_selected(document)->id, boxes.second);
  document.selection.active_object_id = boxes.first;  // active but not selected
  // The active id counts only when it is also in object_ids, so the answer falls to the second
  // box, the one that is selected.
  EXPECT_EQ(active_or_first_selected(document)->id, boxes.second);
}

// The batch form answers as has_element does for each reference, in order:
// hidden objects, an id whose first copy is hidden, elements of the wrong
// kind or of another object, unknown objects, repeats and the kinds that
// need no element.
TEST(SelectionOperations, KeepExistingElementsAgreesWithHasElement) {
  TwoBoxes boxes = two_boxes();
  std::vector<SceneObject>& objects = boxes.document.model.objects;
  // Appending an element of the same vector is allowed by the standard even when the vector has to
  // grow.
  objects.push_back(objects[0]);  // a second copy of A, visible
  objects[0].is_visible = false;  // the first copy hidden
  // Index 2 is the visible copy of A. It now has one face less than the hidden first copy, so a
  // reference to that face shows which copy was searched.
  objects[2].mesh.faces.pop_back();
  objects.push_back(edit_test_object(id_of(3), "C"));
  objects.back().is_visible = false;
  using Kind = ViewportPick::Kind;
  std::vector<ViewportPick> references;
  // Pairs each object with the elements of all objects, its own included, which yields both
  // matching references and ones that name another object's element.
  for (const SceneObject& object : objects) {
    for (const SceneObject& owner : objects) {
      for (const Face& face : owner.mesh.faces) references.push_back({Kind::face, object.id, face.id});
      for (const Edge& edge : owner.mesh.edges) references.push_back({Kind::edge, object.id, edge.id});
      for (const Vertex& vertex : owner.mesh.vertices) references.push_back({Kind::vertex, object.id, vertex.id});
      // A face id passed off as a vertex, for the wrong kind.
      references.push_back({Kind::vertex, object.id, owner.mesh.faces[0].id});
    }
    references.push_back({Kind::object, object.id, {}});
    references.push_back({Kind::nothing, object.id, {}});
  }
  // The face exists in B, but no object has id 9.
  references.push_back({Kind::face, id_of(9), objects[1].mesh.faces[0].id});
  references.push_back(references[5]);  // a repeat stays a repeat
  std::vector<ViewportPick> expected;
  for (const ViewportPick& reference : references) {
    if (has_element(objects, reference)) expected.push_back(reference);
  }
  // These bounds keep the comparison meaningful: neither an empty result nor one that keeps nearly
  // everything could meet both of them.
  ASSERT_GT(expected.size(), 40u);
  ASSERT_LT(expected.size(), references.size() / 2);
  EXPECT_EQ(keep_existing_elements(objects, references), expected);
}

TEST(SelectionCommands, BoundaryTurnsAFaceIntoItsRimEdges) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  const Face& face = boxes.mesh(boxes.first).faces[0];
  document.selection = selection_of(SelectionMode::face, {boxes.first}, {}, {}, {face.id});
  ASSERT_TRUE(run_selection_command(document, static_cast<std::uint8_t>(CommandId::select_boundary)));
  EXPECT_EQ(document.selection.mode, SelectionMode::edge);
  // The rim is the four sides of the one face, each shared with a face that is not selected.
  EXPECT_EQ(document.selection.edge_ids.size(), 4u);
  EXPECT_TRUE(document.selection.face_ids.empty());
  EXPECT_EQ(document.selection.active_object_id, boxes.first);
  EXPECT_TRUE(document.undo_stack.empty());

  // A closed mesh wholly selected has no rim: nothing changes.
  document.selection = selection_of(SelectionMode::face, {boxes.first}, {}, {}, all_faces_of(boxes.mesh(boxes.first)));
  const SelectionState all = document.selection;
  EXPECT_FALSE(run_selection_command(document, static_cast<std::uint8_t>(CommandId::select_boundary)));
  EXPECT_EQ(document.selection, all);
}

TEST(SelectionCommands, GrowAddsCornerNeighboursAndShrinkNeverEmpties) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  const Mesh& mesh = boxes.mesh(boxes.first);
  const Uuid bottom = face_on_plane(mesh, 2, 0.0f);
  document.selection = selection_of(SelectionMode::face, {boxes.first}, {}, {}, {bottom});
  ASSERT_TRUE(run_selection_command(document, static_cast<std::uint8_t>(CommandId::grow_selection)));
  // Faces that share a corner count as neighbours: the bottom and its four sides make five, and
  // the opposite face shares no corner with the bottom.
  EXPECT_EQ(document.selection.face_ids.size(), 5u);  // all but the opposite face
  EXPECT_FALSE(document.selection.face_ids.contains(face_on_plane(mesh, 2, 1.0f)));

  document.selection = selection_of(SelectionMode::face, {boxes.first}, {}, {}, {bottom});
  const SelectionState one = document.selection;
  // The single face borders unselected faces on all sides, so shrinking would remove it. The
  // command returns false and keeps the selection instead of emptying it.
  EXPECT_FALSE(run_selection_command(document, static_cast<std::uint8_t>(CommandId::shrink_selection)));
  EXPECT_EQ(document.selection, one);
}

TEST(SelectionCommands, SelectionSpanningTwoObjectsKeepsOnlyWhereTheWalkFound) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  // Vertex mode: a vertex of the first box keeps its neighbours on grow; the
  // second box has only an edge selected, which vertex grow does not see.
  const Uuid v = boxes.mesh(boxes.first).vertices[0].id;
  document.selection = selection_of(SelectionMode::vertex, {boxes.first, boxes.second}, {v});
  ASSERT_TRUE(run_selection_command(document, static_cast<std::uint8_t>(CommandId::grow_selection)));
  EXPECT_EQ(document.selection.object_ids, IdSet{boxes.first});
  // Three edges meet at a corner of a box, so the vertex and its three neighbours make four. The
  // second box gave nothing and is dropped from the objects.
  EXPECT_EQ(document.selection.vertex_ids.size(), 4u);
  EXPECT_EQ(document.selection.active_object_id, boxes.first);
}

TEST(SelectionCommands, HardEdgesWithoutSelectionScanVisibleObjects) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  document.model.objects[1].is_visible = false;
  document.selection = selection_of(SelectionMode::edge, {});
  // With no object selected the scan falls back to the visible ones, which leaves the first box.
  // Its faces meet at right angles, so all its edges count as hard.
  ASSERT_TRUE(run_selection_command(document, static_cast<std::uint8_t>(CommandId::select_hard_edges)));
  EXPECT_EQ(document.selection.object_ids, IdSet{boxes.first});
  EXPECT_EQ(document.selection.edge_ids, all_edge_ids(boxes.mesh(boxes.first)));
}

TEST(SelectionCommands, UnavailableOrForeignIdsChangeNothing) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  document.selection = selection_of(SelectionMode::vertex, {boxes.first}, {boxes.mesh(boxes.first).vertices[0].id});
  document.last_coalescing_key = kSomeKey;
  const SelectionState before = document.selection;
  for (const std::uint8_t id : {std::uint8_t{22}, std::uint8_t{24}, std::uint8_t{19}, std::uint8_t{29}}) {
    // Printed as an int, since a std::uint8_t would be streamed as a character.
    EXPECT_FALSE(run_selection_command(document, id)) << int{id};
  }
  EXPECT_EQ(document.selection, before);
  // A command that is turned down leaves even the coalescing key alone, unlike a click on nothing,
  // which clears it.
  EXPECT_EQ(document.last_coalescing_key, kSomeKey);
}

TEST(SelectionGathering, ToolRecordsListSharedVerticesOnceAndPicksCheckTheMode) {
  TwoBoxes boxes = two_boxes();
  Document& document = boxes.document;
  const Mesh& mesh = boxes.mesh(boxes.first);
  // Two edges meeting at a vertex: three records.
  IdSet edges;
  const Uuid shared = mesh.edges[0].vertex_ids[1];
  for (const Edge& edge : mesh.edges) {
    // Three edges of the box meet at this vertex; the size check stops at two of them.
    if (edges.size() < 2 && (edge.vertex_ids[0] == shared || edge.vertex_ids[1] == shared)) edges.insert(edge.id);
  }
  document.selection = selection_of(SelectionMode::edge, {boxes.first}, {}, edges);
  // Two edges have four ends, and the shared vertex is listed once, which leaves three.
  EXPECT_EQ(collect_tool_records(document).size(), 3u);

  const ViewportPick face{ViewportPick::Kind::face, boxes.first, mesh.faces[0].id};
  // The same face pick is valid in paint mode only among the three modes tried here; camera and
  // vertex modes answer with an empty list and no error.
  EXPECT_EQ(collect_valid_picks(document, face, SelectionMode::paint).size(), 1u);
  EXPECT_TRUE(collect_valid_picks(document, face, SelectionMode::camera).empty());
  EXPECT_TRUE(collect_valid_picks(document, face, SelectionMode::vertex).empty());
  document.selection.mode = SelectionMode::paint;
  document.selection.face_ids.clear();
  // In paint mode with no face selected, the selected object stands for all its faces, so the one
  // target lists the six faces of the box.
  const auto targets = collect_material_assignments(document);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].face_ids.size(), 6u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::test

#include "rulka/core/command/paint_at_pick.hpp"

namespace rulka::test {
namespace RULKA_UNITY_ID {

// Face scope paints the clicked face and selects it; object scope paints all six faces and leaves
// the clicked face unselected. Both end in paint mode with one undo step.
TEST(PaintAtPick, FaceAndObjectScopesPaintAndSelect) {
  struct Case {
    PaintScope scope;
    std::size_t painted;
    bool face_selected;
  };
  for (const Case c : {Case{PaintScope::face, 1, true}, Case{PaintScope::object, 6, false}}) {
    TwoBoxes boxes = two_boxes();
    Document& document = boxes.document;
    // Checked first because the next line reads the optional without a test of its own.
    ASSERT_TRUE(document.active_material_id);
    const Uuid material = *document.active_material_id;
    const Uuid face = boxes.mesh(boxes.first).faces[3].id;
    const ViewportPick pick{ViewportPick::Kind::face, boxes.first, face};
    // Brush scope changes nothing here. It runs before the real paint, so the later count of one
    // undo step also shows that it added none.
    EXPECT_TRUE(unchanged(apply_material_at_pick(document, pick, PaintScope::brush)));
    ASSERT_TRUE(changed(apply_material_at_pick(document, pick, c.scope)));
    std::size_t painted = 0;
    // Counts the faces that carry the material after the paint, which gives 1 or 6 only if no
    // other face of the box had it before.
    for (const Face& f : boxes.mesh(boxes.first).faces) painted += f.material_id == material ? 1 : 0;
    EXPECT_EQ(painted, c.painted);
    EXPECT_EQ(document.selection.mode, SelectionMode::paint);
    EXPECT_EQ(document.selection.face_ids.contains(face), c.face_selected);
    EXPECT_EQ(document.undo_stack.size(), 1u);
    // The step has to hold the selection as the paint left it, with the new mode, not the one from
    // before the click.
    EXPECT_EQ(document.undo_stack.back().selection_after, document.selection);
    // An object id that is not in the document is an error that names the id, where brush scope
    // above was a success without change.
    const EditOutcome missing =
        apply_material_at_pick(document, ViewportPick{ViewportPick::Kind::face, id_of(9), face}, c.scope);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().object_id, id_of(9));
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::test
