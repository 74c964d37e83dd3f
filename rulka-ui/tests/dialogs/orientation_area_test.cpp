/*
 * Draws the orientation area in a headless GUI and checks its layout, its clicks and the extent of
 * the drawn cube. AreaProbe joins a themed GUI to a fresh UI state, and its layout closure calls
 * show_orientation_area, which reports through the view state, a view command and a drag. A test
 * draws a frame, clicks a fixed point with the same closure, then reads those results. The cube
 * test instead passes its own angles and inspects the vertices left in the draw data.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialog_probe.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/dialogs/orientation_controls.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// The area of a 900 x 700 viewport at (720, 70): the view-lock column of
// 36 x 30 buttons 4 apart on the left, the framed 104 px cube (margin 6)
// 8 to its right.
constexpr std::array<float, 4> kViewport{0.0f, 0.0f, 900.0f, 700.0f};
const ScreenRect kPlace{ImVec2(720.0f, 70.0f), ImVec2(888.0f, 186.0f)};
// Button centres: x is 720 + 36 / 2 = 738, the first y is 70 + 30 / 2 = 85, and each next one is
// 30 + 4 = 34 lower.
const ImVec2 kLock{738.0f, 85.0f};
const ImVec2 kLookSelected{738.0f, 119.0f};
const ImVec2 kLookCenter{738.0f, 153.0f};
// The frame starts at 720 + 36 + 8 = 764 and is 104 + 2 * 6 = 116 wide, so its centre is at 764 +
// 58 = 822 across and 70 + 58 = 128 down.
const ImVec2 kCubeCentre{822.0f, 128.0f};

struct AreaProbe {
  testing::DialogProbe probe;
  UiState ui = UiState::create(new_document());
  ViewCommand view_request = ViewCommand::none;
  std::array<float, 2> drag{};
  std::function<void()> layout() {
    return [this] {
      // Cleared on each pass so that a command from an earlier frame or click can't be taken for a
      // new one.
      view_request = ViewCommand::none;
      drag = {0.0f, 0.0f};
      show_orientation_area(ui.view, panel_context(ui), kViewport, kPlace, 0.0f, 0.0f, view_request, drag);
    };
  }
};

TEST(OrientationArea, HoldsTheViewLockColumnBesideTheCube) {
  struct Case {
    std::string name;
    ImVec2 at;
    bool select;
    ViewCommand request;
    bool locked;
    bool isometric;
  };
  const std::vector<Case> cases{
      {"lock", kLock, false, ViewCommand::none, true, false},
      {"look at selected, nothing selected", kLookSelected, false, ViewCommand::none, false, false},
      {"look at selected", kLookSelected, true, ViewCommand::look_at_selected, false, false},
      {"look at centre", kLookCenter, false, ViewCommand::look_at_center, false, false},
      {"cube front", kCubeCentre, false, ViewCommand::front, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new probe for each case keeps a lock or projection set by one click out of the next.
    AreaProbe area;
    writable_document(area.ui).selection.object_ids.clear();
    if (c.select) writable_document(area.ui).selection.object_ids = {writable_document(area.ui).model.objects[0].id};
    // The window must have been drawn once before it can be looked up by name.
    area.probe.gui.frame(area.layout());
    const ImGuiWindow* window = ImGui::FindWindowByName("rulka_orientation_controls");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Pos.x, 720.0f);
    EXPECT_EQ(window->Pos.y, 70.0f);
    EXPECT_EQ(window->Size.x, 168.0f);
    EXPECT_EQ(window->Size.y, 116.0f);
    area.probe.gui.click(c.at, area.layout());
    EXPECT_EQ(area.view_request, c.request);
    EXPECT_EQ(area.ui.view.view_locked, c.locked);
    EXPECT_EQ(area.ui.view.isometric_projection, c.isometric);
  }
}

// Seen from any side, every corner and edge of the cube lies inside its
// frame, and the frame inside the area: nothing of it is cut off.
TEST(OrientationArea, TheCubeStaysInsideItsFrameFromEverySide) {
  AreaProbe area;
  constexpr ImU32 kEdge = IM_COL32(178, 187, 204, 255);
  // The pair 0.7853982 and 0.6154797 is 45 and about 35.26 degrees, which looks along a cube's
  // body diagonal.
  for (const float yaw : {0.0f, 0.7853982f, 1.2f, 2.5f, -0.7f}) {
    for (const float pitch : {0.0f, 0.6154797f, -0.9f, 1.2f, 0.45f}) {
      SCOPED_TRACE(std::to_string(yaw) + " " + std::to_string(pitch));
      const auto layout = [&] {
        show_orientation_area(area.ui.view, panel_context(area.ui), kViewport, kPlace, yaw, pitch, area.view_request,
                              area.drag);
      };
      area.probe.gui.frame(layout);
      // ImGui sets WasActive from the frame before, so a window drawn for the first time passes
      // the search below only after a second frame.
      area.probe.gui.frame(layout);
      const ImGuiWindow* outer = ImGui::FindWindowByName("rulka_orientation_controls");
      ASSERT_NE(outer, nullptr);
      const ImGuiWindow* frame = nullptr;
      for (const ImGuiWindow* window : GImGui->Windows) {
        // A child window's name also holds its parent's name and an id, hence the substring match.
        if (window->WasActive && std::string(window->Name).find("rulka_view_cube_frame") != std::string::npos) {
          frame = window;
        }
      }
      ASSERT_NE(frame, nullptr);
      EXPECT_GE(frame->Pos.x, outer->Pos.x);
      EXPECT_GE(frame->Pos.y, outer->Pos.y);
      EXPECT_LE(frame->Pos.x + frame->Size.x, outer->Pos.x + outer->Size.x);
      EXPECT_LE(frame->Pos.y + frame->Size.y, outer->Pos.y + outer->Size.y);
      // The square inside the frame's 6 point margin.
      const ImVec2 lo(frame->Pos.x + 6.0f, frame->Pos.y + 6.0f);
      const ImVec2 hi(frame->Pos.x + frame->Size.x - 6.0f, frame->Pos.y + frame->Size.y - 6.0f);
      int edges = 0;
      const ImDrawData* data = area.probe.gui.draw_data();
      for (int l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
          // Draw data covers the whole GUI, so the exact colour is what picks out the cube's
          // lines.
          if (v.col != kEdge) continue;
          ++edges;
          // An anti-aliased line reaches 1.5 points past its ends.
          EXPECT_GE(v.pos.x, lo.x - 2.0f);
          EXPECT_GE(v.pos.y, lo.y - 2.0f);
          EXPECT_LE(v.pos.x, hi.x + 2.0f);
          EXPECT_LE(v.pos.y, hi.y + 2.0f);
        }
      }
      // Counts vertices, not lines; without it, a colour that matched nothing would let the bounds
      // checks pass unrun.
      EXPECT_GT(edges, 12);
    }
  }
}

// Locked, the cube neither turns nor orbits, but the column still looks.
TEST(OrientationArea, ALockedViewKeepsTheLookButtons) {
  AreaProbe area;
  area.ui.view.view_locked = true;
  area.probe.gui.frame(area.layout());
  area.probe.gui.click(kCubeCentre, area.layout());
  // Unlocked, this same click requests the front view and turns isometric on, so both must stay
  // unset.
  EXPECT_EQ(area.view_request, ViewCommand::none);
  EXPECT_FALSE(area.ui.view.isometric_projection);
  area.probe.gui.click(kLookCenter, area.layout());
  EXPECT_EQ(area.view_request, ViewCommand::look_at_center);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
