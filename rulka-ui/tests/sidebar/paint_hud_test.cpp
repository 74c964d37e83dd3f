/*
 * Tests the paint HUD from its geometry up to its behaviour on screen. Pure functions for the
 * rectangle, the palette slots and the brush size are checked with tables of values. HudView draws
 * only the HUD's body and finds its buttons and swatches by hovering a grid of points, which the
 * tests then click. The tests of the sliding overlay draw it in a larger window instead and read
 * its position from ImGui's window list.
 */
#include "rulka/ui/sidebar/paint_hud.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <limits>

#include "rulka/base/id_source.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/state/frame_records.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::make_object;
using testing::mark;
using testing::object_id;
using testing::SidebarHarness;
using testing::state_with;

// Material ids count up from 500, clear of the Box object's id 1. The first material becomes
// active; with a count of 0 the active material is left as state_with made it.
UiState with_materials(std::size_t count) {
  ProjectModel model;
  model.objects.push_back(make_object(1, "Box"));
  for (std::size_t i = 0; i < count; ++i) {
    Material material;
    material.id = object_id(static_cast<std::uint16_t>(500 + i));
    material.name = "M" + std::to_string(i);
    material.color = ColorRgba{0.5f, 0.2f, 0.1f, 1.0f};
    model.materials.push_back(material);
  }
  UiState ui = state_with(std::move(model));
  if (count > 0) writable_document(ui).active_material_id = writable_document(ui).model.materials[0].id;
  return ui;
}

// The HUD body in a 150-wide window; items are found by hover.
struct HudView {
  explicit HudView(UiState &state) : ui(state) { commit_after_each_frame(harness.gui, ui); }
  UiState &ui;
  SidebarHarness harness{150.0f, 600.0f};
  std::function<void()> body() {
    return [this] { show_paint_hud_body(ui.view, ui.tools, panel_context(ui)); };
  }
  // Unlike a label, an item may need several ids pushed, so the caller supplies the code that
  // computes the id. It runs inside the frame, right after the body, where the window's id stack
  // is the one the items were drawn with.
  std::optional<ImVec2> find(const std::function<ImGuiID()> &make_id) {
    for (float y = 2.0f; y < 590.0f; y += 4.0f) {
      for (float x = 10.0f; x < 150.0f; x += 12.0f) {
        harness.gui.input.mouse_pos = ImVec2(x, y);
        ImGuiID wanted = 0;
        harness.frame([&] {
          body()();
          wanted = make_id();
        });
        // Returns the first grid point that hits and leaves the pointer there. Points are 12
        // pixels apart across and 4 down.
        if (GImGui->HoveredId == wanted) return harness.gui.input.mouse_pos;
      }
    }
    return std::nullopt;
  }
  std::optional<ImVec2> find_button(const std::string &message_id) {
    return find([&] { return ImGui::GetID(("##" + message_id).c_str()); });
  }
  std::optional<ImVec2> find_slot(const std::optional<Uuid> &material) {
    return find([&] {
      ImGui::PushID("paint_quick_palette");
      if (material) {
        const char *bytes = reinterpret_cast<const char *>(material->bytes.data());
        // A material's id is pushed as a range of raw bytes, because it may contain zeros at which
        // a C string would end.
        ImGui::PushID(bytes, bytes + material->bytes.size());
      } else {
        ImGui::PushID("empty-slot");
      }
      const ImGuiID id = ImGui::GetID("slot");
      // Two pushes need two pops; ImGui requires the id stack to be balanced at the end of the
      // window.
      ImGui::PopID();
      ImGui::PopID();
      return id;
    });
  }
};

TEST(PaintHud, BrushScopeMakesTheHudTaller) {
  // The rectangle is 150 wide and starts at x = 976, which leaves 14 pixels to the view's right
  // edge at 1140. Its top is 258 below the view's top at 82. The brush scope adds 44 to the
  // height, 426 against 382, and moves neither corner coordinate of the top left.
  const std::array<float, 4> viewport{0.0f, 82.0f, 1140.0f, 900.0f};
  struct Case {
    PaintScope scope;
    float height;
  };
  for (const Case c :
       {Case{PaintScope::brush, 426.0f}, Case{PaintScope::face, 382.0f}, Case{PaintScope::object, 382.0f}}) {
    const ScreenRect rect = paint_hud_rect(viewport, c.scope);
    EXPECT_FLOAT_EQ(rect.min.x, 976.0f);
    EXPECT_FLOAT_EQ(rect.min.y, 340.0f);
    EXPECT_FLOAT_EQ(rect.max.x - rect.min.x, 150.0f);
    EXPECT_FLOAT_EQ(rect.max.y - rect.min.y, c.height);
  }
}

// Choosing Brush adds the size row without moving the palette: a swatch
// under the pointer stays under it.
// Below the column at the right and above the rows along the bottom; where
// the rows come closer it is shorter (its content then scrolls), and with
// no room for a row of the palette, or in a view too narrow, left out.
TEST(PaintHud, KeepsBetweenTheColumnAndTheRows) {
  const std::array<float, 4> viewport{0.0f, 82.0f, 1140.0f, 900.0f};
  struct Case {
    const char *name;
    std::array<float, 4> view;
    float floor;
    std::optional<float> height;
  };
  // From the top at 340, a floor of 788 leaves 448, enough for the full 426. A floor of 600 leaves
  // 260, so the HUD is cut to that. A floor of 400 leaves only 60, and a view 170 wide is too
  // narrow, so both give no place at all.
  const Case cases[] = {
      {"room for all", viewport, 788.0f, 426.0f},
      {"rows come closer", viewport, 600.0f, 260.0f},
      {"no room for a row", viewport, 400.0f, std::nullopt},
      {"too narrow", {0.0f, 82.0f, 170.0f, 900.0f}, 788.0f, std::nullopt},
  };
  for (const Case &c : cases) {
    const std::optional<ScreenRect> place = paint_hud_place(c.view, PaintScope::brush, 340.0f, c.floor);
    ASSERT_EQ(place.has_value(), c.height.has_value()) << c.name;
    if (!place) continue;
    EXPECT_FLOAT_EQ(place->min.y, 340.0f) << c.name;
    EXPECT_FLOAT_EQ(place->max.y - place->min.y, *c.height) << c.name;
  }
}

TEST(PaintHud, TheBrushSizeRowLeavesThePaletteInPlace) {
  UiState ui = with_materials(3);
  HudView view(ui);
  std::optional<ImVec2> at[3];
  // Brush stands between the other two, so the size row both appears and disappears during the
  // test.
  const PaintScope scopes[] = {PaintScope::object, PaintScope::brush, PaintScope::face};
  for (std::size_t i = 0; i < 3; ++i) {
    ui.view.paint_scope = scopes[i];
    at[i] = view.find_slot(writable_document(ui).model.materials[2].id);
    ASSERT_TRUE(at[i]) << i;
  }
  // Each point is the first on the same grid to hit the third swatch, so the points agree when the
  // palette has not moved.
  EXPECT_EQ(at[1]->y, at[0]->y);
  EXPECT_EQ(at[2]->y, at[0]->y);
  EXPECT_EQ(at[1]->x, at[0]->x);
}

// The empty slot counts towards the limit of 32: with 31 materials it takes the last place, and
// with 32 there is none. Of 40 materials only the first 32 are shown, in document order.
TEST(PaintHud, PaletteHoldsMaterialsThenOneEmptySlotUpToThirtyTwo) {
  struct Case {
    std::size_t materials;
    std::size_t slots;
    bool empty_last;
  };
  for (const Case c :
       {Case{0, 1, true}, Case{5, 6, true}, Case{31, 32, true}, Case{32, 32, false}, Case{40, 32, false}}) {
    SCOPED_TRACE(c.materials);
    const UiState ui = with_materials(c.materials);
    const auto slots = paint_palette_slots(ui.document());
    ASSERT_EQ(slots.size(), c.slots);
    EXPECT_EQ(!slots.back().has_value(), c.empty_last);
    // Stops at the shorter of the two lists, as the slots may end with an empty one or the
    // materials may run past the limit.
    for (std::size_t i = 0; i < std::min(c.materials, c.slots); ++i)
      EXPECT_EQ(slots[i], ui.document().model.materials[i].id);
  }
}

TEST(PaintHud, BrushSizeIsAWholeNumberInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Rounds to the nearest whole number and keeps it within 1 to 128, so 12.6 becomes 13, 0.2
  // becomes 1 and 500 becomes 128. NaN and infinity become 16 instead of the nearer limit.
  const std::pair<float, float> cases[] = {{16.0f, 16.0f}, {12.6f, 13.0f}, {0.2f, 1.0f},     {500.0f, 128.0f},
                                           {-3.0f, 1.0f},  {nan, 16.0f},   {INFINITY, 16.0f}};
  for (const auto &[stored, shown] : cases) EXPECT_FLOAT_EQ(snapped_brush_size(stored), shown) << stored;
}

// The eyedropper is armed beforehand, since picking a scope must also end it. The same view then
// shows that one click on the details button opens the panel.
TEST(PaintHud, ScopeButtonSetsTheScopeAndDisarmsTheEyedropper) {
  UiState ui = with_materials(2);
  ui.view.eyedropper_armed = true;
  HudView view(ui);
  const auto face = view.find_button("paint-scope-face");
  ASSERT_TRUE(face);
  view.harness.click(*face, view.body());
  EXPECT_EQ(ui.view.paint_scope, PaintScope::face);
  EXPECT_FALSE(ui.view.eyedropper_armed);
  const auto details = view.find_button("paint-show-details");
  ASSERT_TRUE(details);
  view.harness.click(*details, view.body());
  EXPECT_TRUE(ui.view.paint_panel_shown);
}

// With the UV page open the details button is not lit, and a click shows
// the details in the sidebar instead of lighting up over nothing.
TEST(PaintHud, DetailsOverTheUvPageShowTheDetails) {
  UiState ui = with_materials(2);
  writable_document(ui).selection.mode = SelectionMode::paint;
  ui.view.uv_tools_open = true;
  // The panel counts as shown although the UV page covers it. A plain toggle would switch it off
  // here; the click must keep it on and close the UV page.
  ui.view.paint_panel_shown = true;
  HudView view(ui);
  const auto details = view.find_button("paint-show-details");
  ASSERT_TRUE(details);
  view.harness.click(*details, view.body());
  EXPECT_TRUE(ui.view.paint_panel_shown);
  EXPECT_FALSE(ui.view.uv_tools_open);
  // The flags alone do not tell what is visible, so the page the sidebar would pick is checked as
  // well.
  EXPECT_EQ(pick_sidebar_page(ui).page, SidebarKey{SidebarPage::paint});
}

// Both buttons of the mouse make the swatch's material active; they differ in whether the details
// panel opens.
TEST(PaintHud, SwatchClicksActivateAndTheSecondaryOneOpensTheDetails) {
  UiState ui = with_materials(3);
  ui.view.eyedropper_armed = true;
  HudView view(ui);
  const Uuid second = writable_document(ui).model.materials[1].id;
  const auto slot = view.find_slot(second);
  ASSERT_TRUE(slot);
  view.harness.click(*slot, view.body());
  EXPECT_EQ(ui.document().active_material_id, second);
  // Checked before the second click, because the secondary button opens the panel and it would
  // then no longer show what the primary one did.
  EXPECT_FALSE(ui.view.paint_panel_shown);
  EXPECT_FALSE(ui.view.eyedropper_armed);

  const Uuid third = writable_document(ui).model.materials[2].id;
  const auto third_slot = view.find_slot(third);
  ASSERT_TRUE(third_slot);
  view.harness.click(*third_slot, view.body(), ImGuiMouseButton_Right);
  EXPECT_EQ(ui.document().active_material_id, third);
  EXPECT_TRUE(ui.view.paint_panel_shown);
  EXPECT_EQ(ui.document().undo_stack.size(), 0u) << "choosing a material records no step";
}

// The new material goes to the end of the list, index 2, and takes the place of the empty slot. A
// fresh empty slot follows it, so the palette grows from three slots to four.
TEST(PaintHud, EmptySlotAddsAMaterialAndMakesItActive) {
  const ScopedSeededIds ids(12);
  UiState ui = with_materials(2);
  HudView view(ui);
  const auto empty = view.find_slot(std::nullopt);
  ASSERT_TRUE(empty);
  view.harness.click(*empty, view.body());
  ASSERT_EQ(ui.document().model.materials.size(), 3u);
  EXPECT_EQ(ui.document().active_material_id, ui.document().model.materials[2].id);
  const auto slots = paint_palette_slots(writable_document(ui));
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(slots[2], ui.document().model.materials[2].id);
  EXPECT_FALSE(slots[3]);
}

// The HUD's child window as drawn in the last frame, if it was.
std::optional<ImVec2> drawn_hud_position() {
  for (const ImGuiWindow *window : GImGui->Windows) {
    // ImGui keeps windows in its list after they stop being drawn, so Active has to be tested too.
    // The name is searched for a part because a child window's full name also contains that of its
    // parent.
    if (window->Active && std::string_view(window->Name).find("rulka_paint_hud") != std::string_view::npos) {
      return window->Pos;
    }
  }
  return std::nullopt;
}

TEST(PaintHud, SlidesInOverAFifthOfASecondAndOutInert) {
  UiState ui = with_materials(3);
  const std::array<float, 4> viewport{0.0f, 0.0f, 1000.0f, 900.0f};
  SidebarHarness harness(1440.0f, 900.0f);
  commit_after_each_frame(harness.gui, ui);
  // The place is worked out anew on each frame from the current scope, as the real overlay's
  // caller would have to do when the scope changes.
  auto overlay = [&] {
    show_paint_hud_overlay(ui.view, ui.tools, panel_context(ui), paint_hud_place(viewport, ui.view.paint_scope));
  };
  // One frame outside paint mode comes first, so that the switch below is seen as a change and
  // starts the slide.
  harness.frame(overlay);
  EXPECT_FALSE(drawn_hud_position()) << "not drawn outside paint mode";

  writable_document(ui).selection.mode = SelectionMode::paint;
  std::vector<float> xs;
  for (int i = 0; i < 16; ++i) {
    harness.frame(overlay);
    const std::optional<ImVec2> at = drawn_hud_position();
    ASSERT_TRUE(at);
    xs.push_back(at->x);
  }
  // The HUD travels 164 pixels, from the view's edge at 1000 to its place at 836.
  EXPECT_FLOAT_EQ(xs.front(), 1000.0f) << "starts just beyond the right edge";
  EXPECT_FLOAT_EQ(xs.back(), 836.0f);
  for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_LE(xs[i], xs[i - 1]);
  // 0.18 s at 60 frames a second: in place by the 12th frame, not before the 10th.
  EXPECT_GT(xs[9], 836.0f);
  EXPECT_FLOAT_EQ(xs[11], 836.0f);

  writable_document(ui).selection.mode = SelectionMode::object;
  bool inert_while_leaving = true;
  int frames_drawn = 0;
  for (int i = 0; i < 16; ++i) {
    harness.frame(overlay);
    if (drawn_hud_position()) ++frames_drawn;
    // Rebuilt from the transition's current and previous keys only, with its leading numbers at
    // zero, since just the enabled flag of the slide is read.
    const TransitionFrame<OverlayKey> now{0.0f, 0.0f, ui.view.paint_transition.key,
                                          ui.view.paint_transition.previous_key};
    if (const auto slide = paint_hud_slide(now)) inert_while_leaving &= !slide->enabled;
  }
  EXPECT_TRUE(inert_while_leaving);
  // The HUD has to stay visible for most of the way out, yet be gone before the 16 frames are
  // over.
  EXPECT_GE(frames_drawn, 9);
  EXPECT_LE(frames_drawn, 12);
  EXPECT_FALSE(drawn_hud_position()) << "gone once faded out";
}

// The slot is drawn halfway through the slide, at 0.5, once inert and once live; the overlay is
// then checked with animations switched off.
TEST(PaintHud, SlotReactsOnlyWhenEnabledAndAnimationsOffJumpInPlace) {
  const std::array<float, 4> viewport{0.0f, 0.0f, 1000.0f, 900.0f};
  for (const bool enabled : {false, true}) {
    UiState ui = with_materials(3);
    writable_document(ui).selection.mode = SelectionMode::paint;
    // Starts from the object scope, so that a click on the brush button that gets through is
    // visible as a change.
    ui.view.paint_scope = PaintScope::object;
    SidebarHarness harness(1440.0f, 900.0f);
    commit_after_each_frame(harness.gui, ui);
    auto slot = [&] {
      show_paint_hud_slot(0.5f, enabled, ui.view, ui.tools, panel_context(ui),
                          paint_hud_rect(viewport, ui.view.paint_scope));
    };
    // One frame has to be drawn before the window's position can be read.
    harness.frame(slot);
    const std::optional<ImVec2> at = drawn_hud_position();
    ASSERT_TRUE(at);
    // Half of the 164 pixels remain, so the window stands 82 to the right of its final 836.
    EXPECT_FLOAT_EQ(at->x, 836.0f + 82.0f);
    harness.click(ImVec2(at->x + 23.0f, at->y + 23.0f), slot);  // the brush scope button
    EXPECT_EQ(ui.view.paint_scope, enabled ? PaintScope::brush : PaintScope::object) << enabled;
  }

  UiState ui = with_materials(1);
  ui.view.preferences.animated_buttons = false;
  SidebarHarness harness(1440.0f, 900.0f);
  auto overlay = [&] {
    show_paint_hud_overlay(ui.view, ui.tools, panel_context(ui),
                           paint_hud_place(std::array<float, 4>{0.0f, 0.0f, 1000.0f, 900.0f}, ui.view.paint_scope));
  };
  harness.frame(overlay);
  writable_document(ui).selection.mode = SelectionMode::paint;
  // The first frame in paint mode already has the HUD at its final place, where the animated slide
  // would still show it at the edge.
  harness.frame(overlay);
  ASSERT_TRUE(drawn_hud_position());
  EXPECT_FLOAT_EQ(drawn_hud_position()->x, 836.0f);
}

// Combines two checks: hostile materials may be drawn without altering the document, and a click
// in help mode asks for a topic instead of carrying out the button's action.
TEST(PaintHud, DrawingChangesNoDocumentAndHelpModeNoSetting) {
  UiState ui = with_materials(40);
  writable_document(ui).model.materials[3].name = "%s%n ##x";
  writable_document(ui).model.materials[4].color =
      ColorRgba{std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f, 0.5f};
  ui.view.paint_scope = PaintScope::brush;
  // The size belongs to the tools and not to the document, so rounding it to 13 while drawing does
  // not disturb the mark.
  ui.tools.brush_size = 12.6f;
  HudView view(ui);
  const DocumentMark before = mark(writable_document(ui));
  view.harness.gui.input.mouse_pos = ImVec2(40.0f, 200.0f);
  for (int i = 0; i < 5; ++i) view.harness.frame(view.body());
  EXPECT_EQ(mark(ui.document()), before);
  EXPECT_FLOAT_EQ(ui.tools.brush_size, 13.0f) << "the slider keeps whole numbers";

  const auto object = view.find_button("paint-scope-object");
  ASSERT_TRUE(object);
  std::optional<std::string> topic;
  view.harness.click(*object, [&] {
    // The help state is published before the body so that the buttons see it in the same frame,
    // and the request is taken after the body has had the chance to make one.
    publish_help_state(*view.harness.gui.context(), true, nullptr);
    view.body()();
    // Assigned only when there is a request, so a topic found in one frame is not wiped out by a
    // later frame without one.
    if (auto taken = take_help_request(*view.harness.gui.context())) topic = taken;
  });
  // The scope was brush before the click on the object button and must still be brush.
  EXPECT_EQ(ui.view.paint_scope, PaintScope::brush);
  EXPECT_EQ(topic, "paintScope-object");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
