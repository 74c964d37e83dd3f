/*
 * Tests the outliner on two levels. The row tests call build_outliner_rows directly and compare
 * the order, depth and marks of the list it makes from a model, including models with broken
 * links. The widget tests draw the outliner through OutlinerView, which works out the screen
 * position of each row, then click and type there and read the document back. Those positions
 * exist only after a frame has been drawn, so each widget test draws one before it aims at a row.
 */
#include "rulka/ui/sidebar/outliner.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/queued_requests.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::link;
using testing::make_object;
using testing::mark;
using testing::object_id;
using testing::SidebarHarness;
using testing::state_with;

// The distance from the top of one row to the top of the next, not the height of a row. It has to
// match what the outliner draws, or clicks drift further off with each row.
constexpr float kRowPitch = 34.0f;

// Draws the outliner and remembers where its rows begin.
struct OutlinerView {
  explicit OutlinerView(UiState& state) : ui(state) { commit_after_each_frame(harness.gui, ui); }
  UiState& ui;
  SidebarHarness harness;
  float rows_top = 0.0f;
  // Keeps the last row reported until a test resets it, because a click may be followed by frames
  // that report nothing.
  std::optional<Uuid> clicked;

  std::function<void()> body() {
    return [this] {
      const auto result = show_scene_outliner({ui.view, ui.library, ui.shell, panel_context(ui)});
      if (result) clicked = result;
      const std::size_t rows = build_outliner_rows(writable_document(ui)).size();
      // Worked out backwards: after drawing, the cursor stands below the last row, so the top of
      // the list is that many pitches higher. With three rows it is 102 pixels above the cursor.
      rows_top = ImGui::GetCursorScreenPos().y - static_cast<float>(rows) * kRowPitch;
    };
  }
  void frame() { harness.frame(body()); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Valid only after a frame, as rows_top is 0 until then. Row 2 gives rows_top + 68 + 15.
  float row_mid(std::size_t row) const { return rows_top + static_cast<float>(row) * kRowPitch + 15.0f; }
  float left() const { return harness.origin.x; }
  float right_edge() const { return harness.origin.x + harness.content_width - 8.0f; }
  // Action buttons from the right: 0 delete, 1 rename, then marker/visibility.
  ImVec2 action(std::size_t row, int slot) const {
    // Slots are 26 pixels apart, counted leftwards from 11 pixels inside the right edge. The
    // rename button in slot 1 is therefore 37 pixels from that edge.
    return ImVec2(right_edge() - 11.0f - 26.0f * static_cast<float>(slot), row_mid(row));
  }
  ImVec2 name(std::size_t row, std::uint16_t depth = 0) const {
    // Each level of depth indents by 14 pixels, and 52 pixels of controls come before the name. A
    // root's name is hit at left + 70, that of a child at left + 84.
    return ImVec2(left() + 8.0f + 14.0f * depth + 52.0f + 10.0f, row_mid(row));
  }
  void click(ImVec2 at) { harness.click(at, body()); }
  // The key is down for one frame and up for the next, so that a second call is seen as a new
  // press.
  void press_key(int key) {
    harness.gui.input.keys_down[static_cast<std::size_t>(key)] = true;
    frame();
    harness.gui.input.keys_down[static_cast<std::size_t>(key)] = false;
    frame();
  }
};

// Joins depth and name, so "1b" is object b one level down and a whole tree can be compared as a
// flat list of strings.
std::vector<std::string> names_with_depth(const std::vector<OutlinerRow>& rows) {
  std::vector<std::string> out;
  for (const OutlinerRow& row : rows) out.push_back(std::to_string(row.depth) + row.name);
  return out;
}

// One model of four objects, a to d, with the links that shape gives it and the rows expected from
// them.
struct TreeCase {
  const char* what;
  std::function<void(ProjectModel&)> shape;
  std::vector<std::string> expected;
};

// However the links are broken, each of the four objects must appear exactly once; an object left
// out could not be selected or deleted in the list.
TEST(OutlinerRows, ListEveryObjectOnceWhateverTheLinks) {
  const TreeCase cases[] = {
      {"plain tree", [](ProjectModel& m) { link(m, 0, 1), link(m, 1, 2); }, {"0a", "1b", "2c", "0d"}},
      {"missing child id",
       [](ProjectModel& m) {
         // No object has this id, so the entry yields no row and the children after it are still
         // listed.
         m.objects[0].children_ids.push_back(object_id(999));
         link(m, 0, 1);
       },
       {"0a", "1b", "0c", "0d"}},
      {"child listed by two parents",
       [](ProjectModel& m) {
         link(m, 0, 2);
         // Object c is now listed by both a and d, but it appears once, below a, where link put
         // it.
         m.objects[3].children_ids.push_back(m.objects[2].id);
       },
       {"0a", "1c", "0b", "0d"}},
      {"parent cycle after the regular trees",
       [](ProjectModel& m) {
         // Objects a and b are each other's parent, so neither is a root. They follow the regular
         // trees c and d, with a opening the cycle at depth 0 and b below it.
         link(m, 0, 1);
         link(m, 1, 0);
       },
       {"0c", "0d", "0a", "1b"}},
      {"parent that does not list the child",
       [](ProjectModel& m) { m.objects[1].parent_id = m.objects[3].id; },
       {"0a", "0c", "0d", "0b"}},
      {"missing parent makes a root",
       [](ProjectModel& m) { m.objects[2].parent_id = object_id(999); },
       {"0a", "0b", "0c", "0d"}},
  };
  for (const TreeCase& c : cases) {
    ProjectModel model;
    for (std::uint16_t i = 0; i < 4; ++i) model.objects.push_back(make_object(i, std::string(1, char('a' + i))));
    c.shape(model);
    const UiState ui = state_with(std::move(model));
    EXPECT_EQ(names_with_depth(build_outliner_rows(ui.document())), c.expected) << c.what;
  }
}

TEST(OutlinerRows, NaturalNameOrderIgnoresCase) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Digits compare as numbers, so 2 comes before 10 and 007 before 8. Names that differ only in
  // case or in leading zeros are equal, which means that neither is less than the other.
  const Case cases[] = {
      {"Box 2", "box 10", true},  {"box 10", "Box 2", false}, {"apple", "Banana", true}, {"Banana", "apple", false},
      {"Box", "box", false},      {"box", "Box", false},      {"Box", "Box 1", true},    {"Box 007", "Box 8", true},
      {"Box 08", "Box 8", false}, {"a2b", "a2a", false},      {"", "a", true},           {"é", "z", false},
  };
  for (const Case& c : cases) EXPECT_EQ(natural_name_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// By name, the roots and each object's children are in natural order; the
// tree stays a tree, and equal names keep their scene order.
TEST(OutlinerRows, ByNameSortsRootsAndChildrenKeepingTheTree) {
  ProjectModel model;
  const char* names[] = {"Wheel 10", "car", "Wheel 2", "axle", "Box", "box"};
  for (std::uint16_t i = 0; i < 6; ++i) model.objects.push_back(make_object(i, names[i]));
  // Object 1, car, becomes the parent of three objects, in the order Wheel 10, Wheel 2, axle. That
  // order returns when the rows are built without sorting.
  link(model, 1, 0);
  link(model, 1, 2);
  link(model, 1, 3);
  const UiState ui = state_with(std::move(model));
  // Box and box compare as equal and keep their scene order, 4 before 5. The children are sorted
  // among themselves and stay below car.
  EXPECT_EQ(names_with_depth(build_outliner_rows(ui.document(), true)),
            (std::vector<std::string>{"0Box", "0box", "0car", "1axle", "1Wheel 2", "1Wheel 10"}));
  EXPECT_EQ(names_with_depth(build_outliner_rows(ui.document())),
            (std::vector<std::string>{"0car", "1Wheel 10", "1Wheel 2", "1axle", "0Box", "0box"}));
}

TEST(OutlinerRows, DeepChainFromAFileIsWalkedWithoutRecursionAndDepthSaturates) {
  ProjectModel model;
  // Just above 65535, the largest depth a row reports, so that the last 65 objects lie past the
  // limit.
  constexpr std::size_t kDepth = 65600;
  for (std::size_t i = 0; i < kDepth; ++i) {
    SceneObject object;
    object.id.bytes[0] = 1;
    // The index goes into the id from byte 8 on, which keeps all 65600 ids distinct. The 1 in the
    // first byte keeps the id of object 0 from being all zeros.
    std::memcpy(object.id.bytes.data() + 8, &i, sizeof i);
    model.objects.push_back(std::move(object));
  }
  for (std::size_t i = 1; i < kDepth; ++i) link(model, i - 1, i);
  Document document;
  document.model = std::move(model);
  // The chain nests one object in the next, so a recursive walk would need a call for every level.
  const auto rows = build_outliner_rows(document);
  ASSERT_EQ(rows.size(), kDepth);
  // The rows around the limit show that the depth stops at 65535 instead of wrapping round to 0.
  EXPECT_EQ(rows[65534].depth, 65534);
  EXPECT_EQ(rows[65535].depth, 65535);
  EXPECT_EQ(rows.back().depth, 65535);
}

// Two different reasons give the folder mark: row 0 has a child, and row 2 has nothing in it. A
// childless mesh does not get it.
TEST(OutlinerRows, FolderMarksEmptyObjectsAndParents) {
  ProjectModel model;
  model.objects.push_back(make_object(0, "parent"));
  model.objects.push_back(make_object(1, "mesh"));
  model.objects.push_back(make_object(2, "empty", false));
  SceneObject camera = make_object(3, "camera");
  camera.components.emplace().camera.emplace();
  model.objects.push_back(camera);
  link(model, 0, 1);
  const UiState ui = state_with(std::move(model));
  const auto rows = build_outliner_rows(ui.document());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].folder);
  EXPECT_FALSE(rows[1].folder);
  EXPECT_TRUE(rows[2].folder);
  EXPECT_EQ(rows[3].components, OutlinerRow::Components::camera);
}

// The rows come out in the order of the objects, so in the tests below a row number is also the
// index of its object. Child is the only row with an indent.
ProjectModel three_objects() {
  ProjectModel model;
  model.objects.push_back(make_object(0, "Parent"));
  model.objects.push_back(make_object(1, "Child"));
  model.objects.push_back(make_object(2, "Other"));
  link(model, 0, 1);
  return model;
}

TEST(Outliner, ClickingANameSelectsInSceneModeAndClosesTheLibrary) {
  UiState ui = state_with(three_objects());
  ui.library.library_open = true;
  // With the library busy, closing it must also queue a Cancel request; this is what the check of
  // the shell below looks for.
  ui.library.library_busy = true;
  OutlinerView view{ui};
  view.frame();
  view.click(view.name(2));
  EXPECT_EQ(view.clicked, object_id(2));
  EXPECT_EQ(ui.document().selection.object_ids, IdSet{object_id(2)});
  EXPECT_EQ(ui.document().selection.mode, SelectionMode::scene);
  EXPECT_FALSE(ui.library.library_open);
  ASSERT_TRUE(queued<library::LibraryRequest>(ui.shell));
  EXPECT_TRUE(std::holds_alternative<library::request::Cancel>(*queued<library::LibraryRequest>(ui.shell)));
  EXPECT_TRUE(ui.document().undo_stack.empty()) << "selecting is no history step";

  // The row's frame beyond its controls (the kind icon) selects too.
  view.clicked.reset();
  // Lands 59 pixels from the left: margin 8, one indent of 14 for the child row, one control of
  // 26, then 11 into the next.
  view.click(ImVec2(view.left() + 8.0f + 14.0f + 26.0f + 11.0f, view.row_mid(1)));
  EXPECT_EQ(view.clicked, object_id(1));
  EXPECT_EQ(ui.document().selection.object_ids, IdSet{object_id(1)});
}

// One state goes through four endings in a row, so the expected name and step count at each stage
// build on the one before.
TEST(Outliner, RenameCommitsOnEnterAndOnFocusLossAndEscapeCancels) {
  UiState ui = state_with(three_objects());
  OutlinerView view{ui};
  view.frame();
  view.click(view.action(2, 1));
  ASSERT_TRUE(ui.view.outliner_rename);
  EXPECT_EQ(ui.view.outliner_rename->text, "Other");
  ui.view.outliner_rename->text = "  Renamed  ";
  // Two frames let the text field take the focus, which the cleared focus flag confirms. ImGui
  // text fields react to keys only while active.
  view.frames(2);
  EXPECT_FALSE(ui.view.outliner_rename_focus);
  view.press_key(ImGuiKey_Enter);
  EXPECT_FALSE(ui.view.outliner_rename);
  // The spaces around the typed text are trimmed before the name is stored.
  EXPECT_EQ(ui.document().model.objects[2].name, "Renamed");
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);

  // Escape leaves the name.
  view.click(view.action(2, 1));
  ui.view.outliner_rename->text = "Nope";
  view.frames(2);
  view.press_key(ImGuiKey_Escape);
  EXPECT_FALSE(ui.view.outliner_rename);
  EXPECT_EQ(ui.document().model.objects[2].name, "Renamed");
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);

  // A click on another row takes the focus away and commits.
  view.click(view.action(2, 1));
  ui.view.outliner_rename->text = "Third";
  view.frames(2);
  // This single click does two things: it ends the rename, which records a step, and selects
  // object 0, which does not.
  view.click(view.name(0));
  EXPECT_FALSE(ui.view.outliner_rename);
  EXPECT_EQ(ui.document().model.objects[2].name, "Third");
  EXPECT_EQ(ui.document().undo_stack.size(), 2u);
  EXPECT_EQ(ui.document().selection.object_ids, IdSet{object_id(0)});

  // Blank text changes nothing.
  view.click(view.action(2, 1));
  ui.view.outliner_rename->text = "   ";
  view.frames(2);
  view.press_key(ImGuiKey_Enter);
  EXPECT_EQ(ui.document().model.objects[2].name, "Third");
  EXPECT_EQ(ui.document().undo_stack.size(), 2u);
}

// Starting the rename afresh would load the stored name, Other, over the typed text.
TEST(Outliner, PencilOfTheRowBeingRenamedOnlyRefocuses) {
  UiState ui = state_with(three_objects());
  OutlinerView view{ui};
  view.frame();
  view.click(view.action(2, 1));
  ui.view.outliner_rename->text = "Typed";
  ui.view.outliner_rename_focus = false;
  // The pencil of the same row: the typed text stays.
  view.click(view.action(2, 1));
  ASSERT_TRUE(ui.view.outliner_rename);
  EXPECT_EQ(ui.view.outliner_rename->text, "Typed");
}

TEST(Outliner, DeleteRemovesTheSubtreeInOneStepAndDropsItsRename) {
  UiState ui = state_with(three_objects());
  OutlinerView view{ui};
  view.frame();
  // The rename is set directly on the row that is about to be deleted. It has to end with its
  // object, as its id then matches nothing.
  ui.view.outliner_rename = OutlinerRename{object_id(0), "Parent"};
  view.frame();
  view.click(view.action(0, 0));
  EXPECT_FALSE(ui.view.outliner_rename);
  // Parent takes Child with it, so one object of three remains, and one undo brings both back.
  ASSERT_EQ(ui.document().model.objects.size(), 1u);
  EXPECT_EQ(ui.document().model.objects[0].name, "Other");
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
}

TEST(Outliner, HidingAParentLeavesItsChildrensFlags) {
  UiState ui = state_with(three_objects());
  OutlinerView view{ui};
  view.frame();
  // Object 0 is selected and active in a fresh document: marker in slot 2.
  ASSERT_EQ(ui.document().selection.active_object_id, object_id(0));
  // The marker moves the visibility button one place to the left on the active row, to slot 3,
  // which is 89 pixels from the right edge.
  view.click(view.action(0, 3));
  EXPECT_FALSE(ui.document().model.objects[0].is_visible);
  EXPECT_TRUE(ui.document().model.objects[1].is_visible);
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  view.click(view.action(0, 3));
  EXPECT_TRUE(ui.document().model.objects[0].is_visible);
  EXPECT_EQ(ui.document().undo_stack.size(), 2u) << "each click is its own step";
}

// Adds names that would break a format string or an ImGui label, two rows with the same name, a
// parent cycle between objects 3 and 4, and a child id that no object has.
ProjectModel hostile_outliner_model() {
  ProjectModel model = three_objects();
  model.objects[0].name = "%s%n ##x";
  model.objects[1].name = "%s%n ##x";  // a duplicate name, ids differ
  model.objects.push_back(make_object(3, "a"));
  model.objects.push_back(make_object(4, "b"));
  link(model, 3, 4);
  link(model, 4, 3);
  model.objects[2].children_ids.push_back(object_id(900));
  return model;
}

TEST(Outliner, DrawingAloneChangesNothing) {
  for (ProjectModel model : {three_objects(), hostile_outliner_model()}) {
    UiState ui = state_with(std::move(model));
    OutlinerView view{ui};
    // Taken before the first frame, so the mark also covers what drawing these models for the
    // first time might change.
    const DocumentMark before = mark(writable_document(ui));
    view.frame();
    view.harness.gui.input.mouse_pos = view.name(0);
    view.frames(5);
    // Hovers a name and then a rename button without pressing, so neither a selection nor a rename
    // may start.
    view.harness.gui.input.mouse_pos = view.action(1, 1);
    view.frames(5);
    EXPECT_EQ(mark(ui.document()), before);
    EXPECT_FALSE(view.clicked);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
