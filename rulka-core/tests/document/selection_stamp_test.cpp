// The selection's change stamp: every write that changes the selection gives
// it a new value, reads and copies keep it, and one stamp never stands for
// two different selections.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/selection_commands.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/viewport_pick.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// The start document's box with two faces selected in face mode, the first
// active.
Document two_faces() {
  // Tests call this anew for each step, so each one starts from the same kind of selection, with
  // box ids of its own.
  Document document = create_editor(new_document());
  const SceneObject& box = document.model.objects.at(0);
  SelectionState& s = document.selection;
  s.mode = SelectionMode::face;
  s.object_ids = IdSet{box.id};
  s.active_object_id = box.id;
  // Faces 0 and 1 are selected, which leaves faces 2 to 5 free for steps that must add something
  // new.
  s.face_ids = IdSet{box.mesh.faces.at(0).id, box.mesh.faces.at(1).id};
  s.active_face_id = box.mesh.faces.at(0).id;
  return document;
}

// Returns a reference into the document, so it holds only while the document's objects stay in
// place.
const Mesh& box_mesh(const Document& document) { return document.model.objects.at(0).mesh; }

// A named action on a document, used both for the steps that must change the stamp and for those
// that must keep it.
struct Step {
  std::string name;
  std::function<void(Document&)> apply;
};

// Covers writes to single fields as well as commands that work on the whole document, because a
// stamp that missed one way of writing would make a changed selection look unchanged.
TEST(SelectionStamp, EveryChangeGivesANewStamp) {
  const std::vector<Step> changes = {
      {"mode", [](Document& d) { d.selection.mode = SelectionMode::edge; }},
      {"object inserted", [](Document& d) { d.selection.object_ids.insert(new_uuid()); }},
      {"object erased", [](Document& d) { d.selection.object_ids.erase(d.model.objects.at(0).id); }},
      {"objects cleared", [](Document& d) { d.selection.object_ids.clear(); }},
      {"active object reset", [](Document& d) { d.selection.active_object_id.reset(); }},
      {"active object to none", [](Document& d) { d.selection.active_object_id = std::nullopt; }},
      {"vertex inserted", [](Document& d) { d.selection.vertex_ids.insert(box_mesh(d).vertices.at(0).id); }},
      {"vertices inserted from a range",
       [](Document& d) {
         // The face belongs to the model and the ids go into the selection, so the range being
         // read is not altered by the insertion.
         const Face& face = box_mesh(d).faces.at(0);
         d.selection.vertex_ids.insert(face.vertex_ids.begin(), face.vertex_ids.end());
       }},
      {"active vertex", [](Document& d) { d.selection.active_vertex_id = box_mesh(d).vertices.at(0).id; }},
      {"edge inserted", [](Document& d) { d.selection.edge_ids.insert(box_mesh(d).edges.at(0).id); }},
      {"active edge", [](Document& d) { d.selection.active_edge_id.emplace(box_mesh(d).edges.at(0).id); }},
      {"face erased by iterator", [](Document& d) { d.selection.face_ids.erase(d.selection.face_ids.begin()); }},
      {"faces assigned", [](Document& d) { d.selection.face_ids = IdSet{box_mesh(d).faces.at(2).id}; }},
      {"faces taken", [](Document& d) { (void)d.selection.face_ids.take(); }},
      {"faces edited in place", [](Document& d) { d.selection.face_ids.edit().insert(box_mesh(d).faces.at(3).id); }},
      {"another active face", [](Document& d) { d.selection.active_face_id = box_mesh(d).faces.at(1).id; }},
      {"field copied from another selection",
       [](Document& d) {
         // The source set was built in another selection, and assigning it must still count as a
         // change of this one.
         SelectionState other;
         other.face_ids.insert(box_mesh(d).faces.at(4).id);
         d.selection.face_ids = other.face_ids;
       }},
      {"whole state assigned", [](Document& d) { d.selection = new_selection(); }},
      {"moved away", [](Document& d) { const SelectionState moved = std::move(d.selection); }},
      {"set_selection_mode", [](Document& d) { set_selection_mode(d, SelectionMode::vertex); }},
      {"select_object", [](Document& d) { select_object(d, d.model.objects.at(0).id); }},
      {"clear_selection", [](Document& d) { clear_selection(d); }},
      {"select_picked_element adds",
       [](Document& d) {
         // Face 3 is not yet selected, so adding it does change the set. Picking face 0 or 1 would
         // not add a member.
         const ViewportPick pick{ViewportPick::Kind::face, d.model.objects.at(0).id, box_mesh(d).faces.at(3).id};
         select_picked_element(d, pick, SelectionOperation::add);
       }},
      {"assign_sanitized_selection", [](Document& d) { assign_sanitized_selection(d, new_selection()); }},
      {"grow_selection", [](Document& d) { grow_selection(d); }},
  };
  for (const Step& change : changes) {
    SCOPED_TRACE(change.name);
    Document document = two_faces();
    // A copy for comparing content afterwards. The stamp is read separately because the two are
    // checked against each other.
    const SelectionState before = document.selection;
    const std::uint64_t stamp = selection_change_stamp(document.selection);
    change.apply(document);
    // A step that changed nothing would make the stamp check meaningless, so the test stops here
    // in that case.
    ASSERT_NE(document.selection, before);  // the step does change the selection
    EXPECT_NE(selection_change_stamp(document.selection), stamp);
  }
}

// The other half of the rule: reading, copying or writing a value that is already there must not
// give a new stamp, or users of the stamp would see changes where there are none.
TEST(SelectionStamp, ReadsCopiesAndNoOpWritesKeepIt) {
  // No step here alters the content. Face 0 is already selected and active, the edge set is empty,
  // and reserving room changes the storage but not the members.
  const std::vector<Step> keeps = {
      {"queries",
       [](Document& d) {
         // Reading through a const reference makes sure that none of these queries can write to
         // the selection.
         const SelectionState& s = d.selection;
         (void)selection_primary_object_id(s);
         (void)sanitize_selection(s, d.model);
         (void)convert_selection_to_mode(s, SelectionMode::vertex, d.model);
         (void)sorted_ids(s.face_ids);
         (void)(s.face_ids.contains(box_mesh(d).faces.at(0).id) && s.active_face_id.has_value());
       }},
      {"copies", [](Document& d) { const SelectionState copy = clone_selection(d.selection); }},
      {"member inserted again", [](Document& d) { d.selection.face_ids.insert(box_mesh(d).faces.at(0).id); }},
      {"stranger erased", [](Document& d) { d.selection.face_ids.erase(new_uuid()); }},
      {"empty set cleared", [](Document& d) { d.selection.edge_ids.clear(); }},
      {"same mode", [](Document& d) { d.selection.mode = SelectionMode::face; }},
      {"same active face", [](Document& d) { d.selection.active_face_id = box_mesh(d).faces.at(0).id; }},
      {"none reset", [](Document& d) { d.selection.active_edge_id.reset(); }},
      {"room reserved", [](Document& d) { d.selection.face_ids.reserve(1000); }},
  };
  for (const Step& step : keeps) {
    SCOPED_TRACE(step.name);
    Document document = two_faces();
    const std::uint64_t stamp = selection_change_stamp(document.selection);
    step.apply(document);
    // Equality is required, not just equal content, so even a harmless rewrite that took a new
    // stamp would fail.
    EXPECT_EQ(selection_change_stamp(document.selection), stamp);
  }
}

TEST(SelectionStamp, CopiesKeepItAndOneStampIsOneSelection) {
  const Document document = two_faces();
  const SelectionState copy = document.selection;
  EXPECT_EQ(selection_change_stamp(copy), selection_change_stamp(document.selection));
  // Two selections changed apart from one copy never meet on a stamp.
  SelectionState a = copy;
  SelectionState b = copy;
  // Each copy gets one change from the same starting stamp. A counter kept per selection would
  // fail here: from 7, both would reach 8 with different faces selected.
  a.face_ids.insert(box_mesh(document).faces.at(3).id);
  b.face_ids.insert(box_mesh(document).faces.at(4).id);
  EXPECT_NE(selection_change_stamp(a), selection_change_stamp(b));
  // The changed copy must also move away from the stamp it started with.
  EXPECT_NE(selection_change_stamp(a), selection_change_stamp(copy));
  // Built apart with equal content: unequal stamps, but equal by ==.
  SelectionState c;
  // The same write is made to two separate default selections, and each write takes a stamp of its
  // own.
  c.mode = SelectionMode::face;
  SelectionState d;
  d.mode = SelectionMode::face;
  // Unequal stamps therefore do not prove that the content differs. Only equal stamps tell
  // something certain, namely that the selections are the same.
  EXPECT_NE(selection_change_stamp(c), selection_change_stamp(d));
  EXPECT_EQ(c, d);
  // Putting an earlier copy back is a write: a new stamp, though the
  // selection is the one it was.
  Document restored = two_faces();
  // This copy holds the old stamp as well as the old content, which is what makes the assignment
  // below worth testing.
  const SelectionState earlier = restored.selection;
  const std::uint64_t stamp = selection_change_stamp(restored.selection);
  restored.selection.face_ids.insert(box_mesh(restored).faces.at(5).id);
  // Assigning must not bring the old stamp back with the content, or someone who last looked
  // before the insertion would miss both writes.
  restored.selection = earlier;
  EXPECT_EQ(restored.selection, earlier);
  EXPECT_NE(selection_change_stamp(restored.selection), stamp);
  // Default selections share the stamp of the default.
  EXPECT_EQ(selection_change_stamp(SelectionState{}), selection_change_stamp(new_selection()));
}

// Undo and redo replace the selection without going through the field writes tested above, so they
// need a check of their own.
TEST(SelectionStamp, UndoAndRedoThatRestoreASelectionChangeIt) {
  Document document = two_faces();
  const SelectionState selected = document.selection;
  // Deleting the box empties the selection; undo brings it back, redo empties it again.
  ASSERT_TRUE(commit_standalone_edit(document, DocumentEdit{edit::DeleteObjects{{document.model.objects.at(0).id}}}));
  // Kept to compare with the state after redo.
  const SelectionState emptied = document.selection;
  // Makes sure the deletion really altered the selection, as otherwise undo would have nothing to
  // restore.
  ASSERT_NE(emptied, selected);
  // Taken after the deletion, so the check after undo compares with the emptied selection.
  std::uint64_t stamp = selection_change_stamp(document.selection);
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.selection, selected);
  EXPECT_NE(selection_change_stamp(document.selection), stamp);
  // Read again after undo, so redo is measured against the restored selection and not against the
  // emptied one.
  stamp = selection_change_stamp(document.selection);
  ASSERT_TRUE(redo(document));
  // Redo must give the same content as the first deletion did, though under a different stamp from
  // the one just before it.
  EXPECT_EQ(document.selection, emptied);
  EXPECT_NE(selection_change_stamp(document.selection), stamp);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
