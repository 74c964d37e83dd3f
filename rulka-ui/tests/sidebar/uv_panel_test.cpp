/*
 * Tests drive the UV panel through a headless ImGui window with simulated mouse and keyboard
 * input, then check the UV maps, the undo stack and the panel's own values. cube_state builds the
 * document; UvView draws the panel on it and finds an item by moving the mouse until ImGui's
 * hovered id matches. The view keeps a reference to the state, so the state has to outlive it.
 * Where the exact outcome matters, a test copies the document before the click, runs the expected
 * action on the copy and compares the two workspaces.
 */
#include "rulka/ui/uv/uv_panel.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <limits>
#include <map>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::make_object;
using testing::mark;
using testing::SidebarHarness;
using testing::state_with;

// A unit cube with its default map, selected, in face mode with every face
// selected.
UiState cube_state(SelectionMode mode = SelectionMode::face) {
  ProjectModel model;
  SceneObject cube = make_object(1, "Cube", false);
  cube.mesh = build_box_mesh(1.0f);
  cube.uv_workspace = new_uv_workspace(cube.mesh);
  model.objects.push_back(std::move(cube));
  UiState ui = state_with(std::move(model));
  // The object is read back from the document because `cube` was moved into the model and the
  // model into the state.
  const SceneObject &object = writable_document(ui).model.objects[0];
  writable_document(ui).selection.mode = mode;
  writable_document(ui).selection.object_ids = IdSet{object.id};
  writable_document(ui).selection.active_object_id = object.id;
  if (mode == SelectionMode::face) {
    for (const Face &face : object.mesh.faces) writable_document(ui).selection.face_ids.insert(face.id);
  }
  // Only one edge is selected, unlike face mode where all are; the seam test counts on this when
  // it expects exactly one seam edge.
  if (mode == SelectionMode::edge) writable_document(ui).selection.edge_ids.insert(object.mesh.edges[0].id);
  return ui;
}

// Needs at least one object in the document. The reference points into the document, so tests call
// this again after a click instead of keeping the result.
const UvWorkspace &workspace(const UiState &ui) { return ui.document().model.objects[0].uv_workspace; }

// The panel in a window tall enough for all of it; buttons are found by
// hovering down a column and matching ImGui's hovered id.
struct UvView {
  // `harness` has its initializer below, so it is already built when this body runs. The hook
  // commits what the panel queued in a frame, which is why the tests can read the document right
  // after a click without committing themselves.
  explicit UvView(UiState &state) : ui(state) { commit_after_each_frame(harness.gui, ui); }
  UiState &ui;
  SidebarHarness harness{300.0f, 1600.0f, ImVec2(1440.0f, 1600.0f)};
  // The returned function holds `this`, so it must not outlive the view. It asks for a new panel
  // context on every call, so each frame draws the state as it is then.
  std::function<void()> body() {
    return [this] { show_uv_panel(ui.uv, panel_context(ui)); };
  }
  void frame() { harness.frame(body()); }
  enum class Column { left, right, end };
  // Positions follow the harness's content width instead of being fixed. With a width of 280, for
  // example, `right` lies 210 and `end` 262 past the origin, while `left` stays at 11.
  float column_x(Column column) const {
    switch (column) {
      case Column::left: return harness.origin.x + 11.0f;
      case Column::right: return harness.origin.x + harness.content_width * 0.75f;
      case Column::end: return harness.origin.x + harness.content_width - 18.0f;  // delete and rename
    }
    // Reached only by a value outside the three enumerators, since each case returns.
    return 0.0f;
  }
  // Scans down the column at `x` for the item `id`.
  std::optional<ImVec2> find_at(const std::string &id, float x) {
    frame();
    ImGuiID wanted = 0;
    // One frame is drawn for each step, up to 318 of them. An item less than 5 pixels high could
    // fall between two steps and be missed.
    for (float y = 2.0f; y < 1590.0f; y += 5.0f) {
      harness.gui.input.mouse_pos = ImVec2(x, y);
      harness.frame([&] {
        show_uv_panel(ui.uv, panel_context(ui));
        // The id is computed inside the frame because ImGui hashes it with the current window's id
        // stack. That finds items drawn at the window's top level; rows drawn under a pushed id
        // need find_map_row.
        wanted = ImGui::GetID(id.c_str());
      });
      // HoveredId still holds this frame's result, as ImGui resets it when the next frame starts.
      // The scan meets an item near its top edge, so the returned point is moved 2 pixels further
      // in for the click.
      if (GImGui->HoveredId == wanted) return ImVec2(x, y + 2.0f);
    }
    return std::nullopt;
  }
  std::optional<ImVec2> find(const std::string &id, Column column = Column::left) {
    // The mouse scan is only as good as `x`, so this frame has to come before column_x reads the
    // origin and width.
    frame();  // the columns come from the window's last layout
    return find_at(id, column_x(column));
  }
  // The same scan as find_at, but for a row whose id is hashed under its map's id. It returns the
  // mouse position as it is, without the 2 pixel shift.
  std::optional<ImVec2> find_map_row(const Uuid &map_id) {
    frame();
    ImGuiID wanted = 0;
    for (float y = 2.0f; y < 1590.0f; y += 5.0f) {
      harness.gui.input.mouse_pos = ImVec2(harness.origin.x + 100.0f, y);
      harness.frame([&] {
        show_uv_panel(ui.uv, panel_context(ui));
        const char *bytes = reinterpret_cast<const char *>(map_id.bytes.data());
        // Both ends of the byte range are passed because an id may contain zero bytes, which would
        // cut it short if it were hashed as a C string.
        ImGui::PushID(bytes, bytes + map_id.bytes.size());
        wanted = ImGui::GetID("uv-map-row");
        ImGui::PopID();
      });
      if (GImGui->HoveredId == wanted) return harness.gui.input.mouse_pos;
    }
    return std::nullopt;
  }
  // Disabled items never take the hover, so they are not found.
  bool enabled(const std::string &id, Column column = Column::left) {
    const std::optional<ImVec2> at = find(id, column);
    if (!at) {
      ADD_FAILURE() << id << " not found";
      return false;
    }
    // The scan stops on the frame that matched, so this flag belongs to the item just found. ImGui
    // records a disabled item as hovered and sets the flag beside it; an item that was not found
    // at all has already failed the test above.
    return !GImGui->HoveredIdDisabled;
  }
  void click(const std::string &id, Column column = Column::left) {
    const std::optional<ImVec2> at = find(id, column);
    // A failed ASSERT leaves only this helper, so the calling test goes on and its later checks
    // run without the click.
    ASSERT_TRUE(at) << id;
    harness.click(*at, body());
  }
};

TEST(UvPanel, DeleteNeedsASecondMapAndRemovesTheActiveOne) {
  const ScopedSeededIds ids(3);
  UiState ui = cube_state();
  UvView view(ui);
  EXPECT_FALSE(view.enabled("uv-delete", UvView::Column::end));

  view.click("uv-add");
  ASSERT_EQ(workspace(ui).maps.size(), 2u);
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  // The new map is appended and becomes active. Its id is kept because the delete below should
  // take the active map, not simply the last or the first.
  const Uuid added = workspace(ui).maps[1].id;
  EXPECT_EQ(workspace(ui).active_map_id, added);

  view.click("uv-delete", UvView::Column::end);
  ASSERT_EQ(workspace(ui).maps.size(), 1u);
  EXPECT_NE(workspace(ui).maps[0].id, added) << "the active map went";
  EXPECT_EQ(ui.document().undo_stack.size(), 2u);
}

TEST(UvPanel, RenameFieldFollowsTheActiveMapAndCommitsOnEnterOrButton) {
  const ScopedSeededIds ids(4);
  UiState ui = cube_state();
  // The second map is added directly on the document, before the view exists, so the first frame
  // already has "Second" as its active map.
  ASSERT_TRUE(run_uv_action(writable_document(ui), uv_action::AddMap{"Second", false}));
  const Uuid first = workspace(ui).maps[0].id;
  UvView view(ui);
  view.frame();
  EXPECT_EQ(ui.uv.uv_rename_text, "Second");

  // Typed text survives while the map stays, and goes when another map row
  // is clicked.
  ui.uv.uv_rename_text = "typed";
  view.frame();
  EXPECT_EQ(ui.uv.uv_rename_text, "typed");
  const auto row = view.find_map_row(first);
  ASSERT_TRUE(row);
  view.harness.click(*row, view.body());
  EXPECT_EQ(workspace(ui).active_map_id, first);
  view.frame();
  EXPECT_EQ(ui.uv.uv_rename_text, "UVMap");

  // Enter in the field sends the text as typed.
  const auto field = view.find("##uv-rename");
  ASSERT_TRUE(field);
  view.harness.click(*field, view.body());
  // The click has put the focus in the field, so this character reaches it on the next frame.
  view.harness.gui.input.text = U"X";
  view.frame();
  // The key is held for one frame and released for the next, so ImGui sees a single press.
  view.harness.gui.input.keys_down[ImGuiKey_Enter] = true;
  view.frame();
  view.harness.gui.input.keys_down[ImGuiKey_Enter] = false;
  view.frame();
  EXPECT_EQ(workspace(ui).maps[0].name, "XUVMap") << "the caret starts where the click put it";

  // Blank text: the button is inert.
  const std::size_t steps = writable_document(ui).undo_stack.size();
  ui.uv.uv_rename_text = "   ";
  EXPECT_FALSE(view.enabled("uv-rename-button", UvView::Column::end));
  ui.uv.uv_rename_text = "Base";
  view.click("uv-rename-button", UvView::Column::end);
  EXPECT_EQ(workspace(ui).maps[0].name, "Base");
  EXPECT_EQ(ui.document().undo_stack.size(), steps + 1);
}

TEST(UvPanel, UnwrapAllPacksWithTheFixedMarginAndPackAllWithThePanels) {
  // What the panel's click leaves must equal the action sent by hand.
  struct Case {
    const char *button;
    UvView::Column column;
    UvAction expected;
  };
  // 12 stands for a margin chosen in the panel; it must differ from the default for the two kinds
  // of packing to be told apart.
  UvPackOptions twelve;
  twelve.margin_pixels = 12;
  // Both cases run with the panel's margin at 12, but only the pack row expects it. The unwrap row
  // expects default options, so it checks that the panel's margin is not passed on.
  const std::vector<Case> cases = {
      {"##uv-unwrap-all", UvView::Column::right, uv_action::Unwrap{UvPackOptions{}, true, false}},
      {"##uv-pack-all", UvView::Column::right, uv_action::Pack{twelve, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    // The seed scope is opened anew in every pass, so one case does not affect the ids of the
    // next.
    const ScopedSeededIds ids(9);
    UiState ui = cube_state();
    ui.uv.uv_pack_options.margin_pixels = 12;
    // The copy has to be taken before the click, so that the button and the hand-run action start
    // from the same document.
    Document by_hand = writable_document(ui);
    UvView view(ui);
    view.click(c.button, c.column);
    ASSERT_TRUE(run_uv_action(by_hand, c.expected));
    EXPECT_EQ(ui.document().undo_stack.size(), 1u);
    EXPECT_EQ(workspace(ui), by_hand.model.objects[0].uv_workspace);
  }
  // The margin changes the result, so the comparison above can tell them
  // apart.
  const ScopedSeededIds ids(9);
  UiState four = cube_state();
  // Copied before either pack runs, so the margin is the only difference between the two results.
  Document wide = writable_document(four);
  ASSERT_TRUE(run_uv_action(writable_document(four), uv_action::Pack{UvPackOptions{}, false}));
  ASSERT_TRUE(run_uv_action(wide, uv_action::Pack{twelve, false}));
  EXPECT_NE(workspace(four), wide.model.objects[0].uv_workspace);
}

TEST(UvPanel, SeamButtonsActOnlyInEdgeMode) {
  for (const SelectionMode mode : {SelectionMode::face, SelectionMode::edge}) {
    const ScopedSeededIds ids(5);
    UiState ui = cube_state(mode);
    UvView view(ui);
    // In face mode the cube has faces but no edge selected, so there is nothing to mark and the
    // click is left out.
    if (mode != SelectionMode::edge) {
      EXPECT_FALSE(view.enabled("##uv-mark"));
      continue;
    }
    view.click("##uv-mark");
    EXPECT_EQ(active_uv_map(workspace(ui))->seam_edges.size(), 1u);
    EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  }
}

TEST(UvPanel, PasteWaitsForCopiedUvsAndSelectedFaces) {
  const ScopedSeededIds ids(6);
  UiState ui = cube_state();
  UvView view(ui);
  EXPECT_FALSE(view.enabled("##uv-paste")) << "nothing copied yet";
  view.click("##uv-copy", UvView::Column::right);
  ASSERT_TRUE(ui.document().uv_clipboard);
  EXPECT_EQ(ui.document().undo_stack.size(), 0u) << "copying commits nothing";
  // Turn one face so that pasting changes something.
  view.click("##uv-rotate");
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  view.click("##uv-paste");
  EXPECT_EQ(ui.document().undo_stack.size(), 2u);
  // This writes to the selection directly, and the clipboard stays filled, so the missing faces
  // are the only reason left for the button to be disabled.
  writable_document(ui).selection.face_ids.clear();
  EXPECT_FALSE(view.enabled("##uv-paste")) << "no faces selected";
}

TEST(UvPanel, ProjectionAxisRowSetsTheAxisAndPlanarSendsIt) {
  const ScopedSeededIds ids(7);
  UiState ui = cube_state();
  UvView view(ui);
  // ImGui hashes the whole label, the visible text before "##" included, so the id has to be built
  // from the same translated text that the panel draws.
  const std::string x_label = tr(ui.localizer, "axis-x") + "##axis-x";
  const std::string z_label = tr(ui.localizer, "axis-z") + "##axis-z";
  const auto row = view.find(x_label, UvView::Column::left);
  ASSERT_TRUE(row);
  // Z is the third label on the row.
  std::optional<ImVec2> z;
  // The row's height is known from the X label, so only x moves now, in steps of 3 pixels, and the
  // loop ends at the first hit on Z.
  for (float x = view.harness.origin.x + 2.0f; x < 150.0f && !z; x += 3.0f) {
    view.harness.gui.input.mouse_pos = ImVec2(x, row->y);
    ImGuiID wanted = 0;
    view.harness.frame([&] {
      show_uv_panel(ui.uv, panel_context(ui));
      wanted = ImGui::GetID(z_label.c_str());
    });
    if (GImGui->HoveredId == wanted) z = view.harness.gui.input.mouse_pos;
  }
  ASSERT_TRUE(z);
  view.harness.click(*z, view.body());
  EXPECT_EQ(ui.uv.uv_projection_axis, ToolAxis::z);
  EXPECT_EQ(ui.document().undo_stack.size(), 0u) << "the axis is a panel value";

  // Copied after the axis click and before the planar click, so both sides project the same
  // document.
  Document by_hand = writable_document(ui);
  view.click("##uv-planar");
  ASSERT_TRUE(run_uv_action(by_hand, uv_action::Project{UvProjection{0, 2, 0.0f}, UvPackOptions{}, true}));
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  EXPECT_EQ(workspace(ui), by_hand.model.objects[0].uv_workspace);
}

TEST(UvPanel, DrawingAloneChangesNothing) {
  const ScopedSeededIds ids(8);
  UiState fresh = cube_state();
  UiState hostile = cube_state(SelectionMode::edge);
  SceneObject &object = writable_document(hostile).model.objects[0];
  // "%s" and "%n" would be read as conversions if the name were used as a format string, and "##"
  // would hide the rest of a label and change its id.
  object.uv_workspace.maps[0].name = "%s%n ##x";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One face gets coordinates that are not a number or are far outside any view, so drawing has to
  // cope with values it cannot place.
  object.uv_workspace.maps[0].face_coordinates.begin()->second = {{nan, 2.0f}, {1e30f, -1e30f}, {0, 0}};
  hostile.uv.uv_smart_angle = nan;
  // This fits in 32 unsigned bits but is above the signed limit of 2147483647, so a plain
  // conversion to int for the widget would not keep it.
  hostile.uv.uv_pack_options.margin_pixels = 4000000000u;
  // A project without objects, so the panel has no mesh and no workspace to show.
  UiState empty = state_with(ProjectModel{});
  for (UiState *ui : {&fresh, &hostile, &empty}) {
    UvView view(*ui);
    const DocumentMark before = mark(writable_document(*ui));
    // The mouse hovers at three places for five frames each and never presses, so the 15 frames
    // may not change the document's mark.
    for (const ImVec2 at : {ImVec2(150.0f, 150.0f), ImVec2(20.0f, 420.0f), ImVec2(250.0f, 700.0f)}) {
      view.harness.gui.input.mouse_pos = at;
      for (int i = 0; i < 5; ++i) view.frame();
    }
    EXPECT_EQ(mark(ui->document()), before);
  }
  EXPECT_EQ(hostile.uv.uv_pack_options.margin_pixels, 4000000000u) << "drawing leaves the stored margin";
}

TEST(UvPanel, HelpModeTurnsTheWholePanelIntoOneTopic) {
  const ScopedSeededIds ids(10);
  UiState ui = cube_state();
  UvView view(ui);
  // The button is located while help mode is off; the click in help mode then goes to the same
  // spot.
  const auto add = view.find("uv-add");
  ASSERT_TRUE(add);
  publish_help_state(*view.harness.gui.context(), true, nullptr);
  auto body = [&] {
    publish_help_state(*view.harness.gui.context(), true, nullptr);
    section_with_help("paintUVTools", [&] { show_uv_panel(ui.uv, panel_context(ui)); });
  };
  std::optional<std::string> topic;
  view.harness.click(*add, [&] {
    body();
    // The request is taken inside the frame, after the body has drawn. The topic is written only
    // when there is one, so a later frame of the same click cannot clear it.
    if (auto taken = take_help_request(*view.harness.gui.context())) topic = taken;
  });
  EXPECT_EQ(workspace(ui).maps.size(), 1u) << "no action in help mode";
  EXPECT_EQ(topic, "paintUVTools");
}

TEST(UvPanel, LabelsShrinkToFitDownToSeventyTwoPercent) {
  struct Case {
    float width, text_width, expected;
  };
  // The rows agree with a full size of 12 and 12 units of the width kept free. A width of 86
  // leaves 74, and 74 / 92.5 = 0.8. A width of 40 leaves 28, and 28 / 200 = 0.14 is below the
  // floor, so the result is 12 * 0.72 = 8.64. Empty text must not lead to a division by zero.
  const Case cases[] = {
      {200.0f, 80.0f, 12.0f},        // room to spare
      {86.0f, 74.0f, 12.0f},         // exactly fits
      {86.0f, 92.5f, 12.0f * 0.8f},  // shrinks
      {40.0f, 200.0f, 8.64f},        // floor
      {86.0f, 0.0f, 12.0f},          // empty text
  };
  for (const Case &c : cases) EXPECT_FLOAT_EQ(uv_button_text_size(c.width, c.text_width), c.expected);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
