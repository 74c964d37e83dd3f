// The shared command and primitive menu buttons and the transform state row,
// clicked in the headless GUI on a real UiState.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rulka/core/primitives/new_document.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/hud/routing.hpp"
#include "rulka/ui/hud/viewport_rows.hpp"
#include "rulka/ui/shell/toolbar.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/popups.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "widgets/widget_probe.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::ThemedGui;

ImVec2 center_of(ImVec2 min, ImVec2 max) { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }

// The innermost open popup window, or null.
ImGuiWindow* open_popup_window() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
}

// Where the rows of the primitive options menu lie: the create entry, a
// separator, the eight segment presets and, for the torus, a separator, the
// caption and the thickness presets, each a line of the popup's font.
struct MenuRows {
  ImVec2 start;
  float line = 0, spacing = 0;
  float y_after(int lines, int separators) const {
    return start.y + static_cast<float>(lines) * (line + spacing) + static_cast<float>(separators) * (1.0f + spacing);
  }
  ImVec2 create() const { return ImVec2(start.x + 10.0f, start.y + line * 0.5f); }
  ImVec2 segment(int k) const { return ImVec2(start.x + 10.0f, y_after(1 + k, 1) + line * 0.5f); }
  ImVec2 thickness(int k) const { return ImVec2(start.x + 10.0f, y_after(1 + 8 + 1 + k, 2) + line * 0.5f); }
};

MenuRows menu_rows(const ImGuiWindow& popup) {
  return MenuRows{popup.DC.CursorStartPos, ImGui::GetFontSize(), ImGui::GetStyle().ItemSpacing.y};
}

// One primitive menu button in a window, as the toolbar draws it.
struct PrimitiveButtonProbe {
  ThemedGui probe;
  Localizer localizer = Localizer::create();
  std::uint16_t segments = 16;
  std::uint16_t other_segments = 16;  // another kind's count, never shown
  float thickness = 0.28f;
  bool torus = false;
  int creates = 0;
  ImVec2 button{};
  std::function<void()> layout = probe.in_window([this] {
    creates += add_primitive_menu_button(localizer, torus ? 6 : 4, torus ? "toolbar-torus" : "toolbar-sphere", "Create",
                                         segments, torus ? &thickness : nullptr)
                   ? 1
                   : 0;
    button = center_of(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  });

  MenuRows open_menu() {
    probe.gui.frame(layout);
    probe.gui.click(button, layout);
    ImGuiWindow* popup = open_popup_window();
    EXPECT_NE(popup, nullptr) << "the click opens the options";
    return popup != nullptr ? menu_rows(*popup) : MenuRows{};
  }
};

TEST(PrimitiveMenuButton, EachPresetSetsOnlyThisCountAndCreatesNothing) {
  // One open menu, every preset in turn: the menu stays open between them.
  PrimitiveButtonProbe p;
  const MenuRows rows = p.open_menu();
  for (int k : {7, 0, 3, 6, 1, 5, 2, 4}) {
    p.probe.gui.click(rows.segment(k), p.layout);
    EXPECT_EQ(p.segments, kSegmentPresets[k]) << "preset " << k;
    EXPECT_NE(open_popup_window(), nullptr) << "the menu stays open after preset " << k;
  }
  EXPECT_EQ(p.other_segments, 16);
  EXPECT_EQ(p.creates, 0) << "choosing a preset creates nothing";
}

TEST(PrimitiveMenuButton, TheCreateEntryReportsOnceAndCloses) {
  PrimitiveButtonProbe p;
  p.segments = 64;
  const MenuRows rows = p.open_menu();
  p.probe.gui.click(rows.create(), p.layout);
  EXPECT_EQ(p.creates, 1);
  EXPECT_EQ(p.segments, 64);
  p.probe.gui.frame(p.layout);
  EXPECT_EQ(open_popup_window(), nullptr);
  EXPECT_EQ(p.creates, 1);
}

TEST(PrimitiveMenuButton, OnlyTheTorusOffersThicknessPresets) {
  PrimitiveButtonProbe torus;
  torus.torus = true;
  const MenuRows rows = torus.open_menu();
  torus.probe.gui.click(rows.thickness(4), torus.layout);
  EXPECT_FLOAT_EQ(torus.thickness, 0.44f);
  torus.probe.gui.click(rows.thickness(0), torus.layout);
  EXPECT_FLOAT_EQ(torus.thickness, 0.12f);
  EXPECT_EQ(torus.segments, 16);

  // The sphere's menu ends after the segment presets: where the torus has
  // its thickness rows there is nothing.
  PrimitiveButtonProbe sphere;
  const MenuRows sphere_rows = sphere.open_menu();
  const ImGuiWindow* popup = open_popup_window();
  ASSERT_NE(popup, nullptr);
  EXPECT_LT(popup->Rect().Max.y, sphere_rows.thickness(0).y);
}

TEST(PrimitiveMenuButton, InHelpModeNothingOpens) {
  PrimitiveButtonProbe p;
  const auto labels = std::make_shared<const HelpLabelMap>(HelpLabelMap{{"Create", "primitives"}});
  publish_help_state(*p.probe.gui.context(), true, labels);
  p.probe.gui.frame(p.layout);
  p.probe.gui.click(p.button, p.layout);
  EXPECT_EQ(open_popup_window(), nullptr);
  EXPECT_EQ(take_help_request(*p.probe.gui.context()), "primitives");
}

// Inside a menu the button is a submenu entry whose menu is the same options.
TEST(PrimitiveMenuButton, InsideAMenuItIsASubmenu) {
  ThemedGui probe;
  const Localizer localizer = Localizer::create();
  std::uint16_t segments = 16;
  int creates = 0;
  ImVec2 opener{}, entry{};
  const auto layout = probe.in_window([&] {
    if (ImGui::Button("Add", ImVec2(100.0f, 30.0f))) ImGui::OpenPopup("add_menu");
    opener = center_of(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (ImGui::BeginPopup("add_menu")) {
      creates += add_primitive_menu_button(localizer, 3, "toolbar-cylinder", "Create", segments, nullptr) ? 1 : 0;
      entry = center_of(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      ImGui::EndPopup();
    }
  });
  probe.gui.frame(layout);
  probe.gui.click(opener, layout);
  probe.gui.input.mouse_pos = entry;
  for (int i = 0; i < 3; ++i) probe.gui.frame(layout);  // a submenu opens on hover
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_EQ(g.OpenPopupStack.Size, 2) << "the options open as a child menu";
  const MenuRows rows = menu_rows(*g.OpenPopupStack.back().Window);
  probe.gui.input.mouse_pos = ImVec2(rows.segment(6).x, entry.y);  // along the entry's row into the menu
  probe.gui.frame(layout);
  probe.gui.click(rows.segment(6), layout);
  EXPECT_EQ(segments, 64);
  EXPECT_EQ(creates, 0);
}

UiState state_with_selected_box() {
  UiState ui = UiState::create(new_document());
  EXPECT_FALSE(ui.document().model.objects.empty());
  writable_document(ui).selection.mode = SelectionMode::object;
  writable_document(ui).selection.object_ids.insert(writable_document(ui).model.objects.front().id);
  return ui;
}

// A command button inside the symmetry popup, which it closes when it runs.
TEST(CommandButton, RunsWhenAvailableAndClosesTheSymmetryPopup) {
  struct Case {
    const char* name;
    bool selected;
    std::size_t objects_after;
    bool popup_open_after;
  };
  const Case cases[] = {
      {"available: runs, closes", true, 2, false},
      {"unavailable: disabled, stays", false, 1, true},
  };
  for (const Case& c : cases) {
    ThemedGui probe;
    UiState ui = state_with_selected_box();
    commit_after_each_frame(probe.gui, ui);
    if (!c.selected) writable_document(ui).selection.object_ids.clear();
    ImVec2 opener{}, command{};
    const auto layout = probe.in_window([&] {
      const bool clicked = ImGui::Button("Symmetry", ImVec2(100.0f, 30.0f));
      const ItemResponse button = last_item_response(clicked);
      opener = center_of(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      (void)show_symmetry_popup(button, [&] {
        add_command_button(panel_context(ui), CommandId::duplicate);  // duplicate
        command = center_of(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      });
    });
    probe.gui.frame(layout);
    probe.gui.click(opener, layout);
    ASSERT_NE(open_popup_window(), nullptr) << c.name;
    probe.gui.click(command, layout);
    probe.gui.frame(layout);
    EXPECT_EQ(ui.document().model.objects.size(), c.objects_after) << c.name;
    EXPECT_EQ(open_popup_window() != nullptr, c.popup_open_after) << c.name;
  }
}

TEST(CommandButton, AnIdWithoutARowDrawsNothing) {
  ThemedGui probe;
  UiState ui = state_with_selected_box();
  commit_after_each_frame(probe.gui, ui);
  ImVec2 cursor_before{}, cursor_after{};
  probe.gui.frame(probe.in_window([&] {
    cursor_before = ImGui::GetCursorScreenPos();
    add_command_button(panel_context(ui), CommandId::smart_poly);
    add_command_button(panel_context(ui), static_cast<CommandId>(200));
    cursor_after = ImGui::GetCursorScreenPos();
  }));
  EXPECT_EQ(cursor_before.y, cursor_after.y);
}

// Reset Transform runs after the rows: its status and the centre it leaves.
TEST(ResetTransform, TheCentreFollowsTheModeAndTheStatusTellsTheOutcome) {
  struct Case {
    const char* name;
    SelectionMode mode;
    bool selected;
    TransformCenter center_after;
    const char* status_id;
  };
  const Case cases[] = {
      {"object mode", SelectionMode::object, true, TransformCenter::origin, "transform-reset-origin-completed"},
      {"object mode, nothing selected", SelectionMode::object, false, TransformCenter::origin,
       "transform-reset-origin-unchanged"},
      {"face mode", SelectionMode::face, true, TransformCenter::selection, nullptr},
      {"vertex mode", SelectionMode::vertex, true, TransformCenter::selection, nullptr},
      {"scene mode", SelectionMode::scene, true, TransformCenter::origin, nullptr},
  };
  for (const Case& c : cases) {
    UiState ui = state_with_selected_box();
    if (!c.selected) writable_document(ui).selection.object_ids.clear();
    writable_document(ui).selection.mode = c.mode;
    ui.view.transform_center = TransformCenter::active;
    run_reset_transform(ui);
    EXPECT_EQ(ui.view.transform_center, c.center_after) << c.name;
    ASSERT_TRUE(ui.session.status_line.has_value()) << c.name;
    if (c.status_id != nullptr) {
      EXPECT_EQ(*ui.session.status_line, tr(ui.localizer, c.status_id)) << c.name;
    }
  }
}

// Centres of the controls along one line of a row window, left to right,
// found by hovering across it (disabled controls are not found).
std::vector<ImVec2> controls_along(HeadlessGui& gui, const std::function<void()>& layout, const char* window_name,
                                   float y_offset) {
  std::vector<ImVec2> centers;
  const ImGuiWindow* window = ImGui::FindWindowByName(window_name);
  if (window == nullptr) return centers;
  const ImVec2 pos = window->Pos;
  const float width = window->Size.x;
  ImGuiID last = 0;
  float first_x = 0;
  for (float x = pos.x + 1.0f; x <= pos.x + width; x += 3.0f) {
    gui.input.mouse_pos = ImVec2(x, pos.y + y_offset);
    gui.frame(layout);
    gui.frame(layout);  // hover settles a frame after the move
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID hovered = g.HoveredIdDisabled ? 0 : ImGui::GetHoveredID();
    if (hovered != last) {
      if (last != 0) centers.emplace_back((first_x + x - 3.0f) * 0.5f, pos.y + y_offset);
      last = hovered;
      first_x = x;
    }
  }
  return centers;
}

// Whether the control under `pos` is drawn disabled.
bool disabled_under(HeadlessGui& gui, const std::function<void()>& layout, ImVec2 pos) {
  gui.input.mouse_pos = pos;
  gui.frame(layout);
  gui.frame(layout);
  return ImGui::GetCurrentContext()->HoveredIdDisabled;
}

// The quick commands and Reset Transform have no help-mode exception:
// without a selection they stay disabled in help mode.
TEST(ViewportRows, DisabledRowControlsStayDisabledInHelpMode) {
  ThemedGui probe;
  UiState ui = state_with_selected_box();
  commit_after_each_frame(probe.gui, ui);
  // Face mode with one object and one face: all three quick commands apply.
  writable_document(ui).selection.mode = SelectionMode::face;
  writable_document(ui).selection.face_ids.insert(writable_document(ui).model.objects.front().mesh.faces.front().id);
  const std::array<float, 4> viewport{0.0f, 0.0f, 1440.0f, 900.0f};
  const auto layout = [&] {
    show_top_toolbar({ui.view, ui.tools, ui.library, panel_context(ui), ui.help.help_mode}, viewport, -1e9f);
  };
  probe.gui.frame(layout);
  const ImGuiWindow* state = ImGui::FindWindowByName("rulka_primary_state");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->Pos.x, 1440.0f - 510.0f);
  EXPECT_EQ(state->Pos.y, 900.0f - 54.0f);
  std::vector<ImVec2> controls = controls_along(probe.gui, layout, "rulka_quick_commands", 12.0f);
  ASSERT_EQ(controls.size(), 3u) << "duplicate, separate, delete";
  const std::vector<ImVec2> row = controls_along(probe.gui, layout, "rulka_primary_state", 12.0f);
  ASSERT_GE(row.size(), 3u);
  controls.push_back(row[2]);  // Reset Transform
  for (const ImVec2 control : controls) EXPECT_FALSE(disabled_under(probe.gui, layout, control));

  writable_document(ui).selection.object_ids.clear();
  writable_document(ui).selection.face_ids.clear();
  writable_document(ui).selection.mode = SelectionMode::object;
  const auto labels = std::make_shared<const HelpLabelMap>(HelpLabelMap{
      {tr(ui.localizer, "command-delete"), "delete"}, {tr(ui.localizer, "viewport-reset-transform"), "reset"}});
  publish_help_state(*probe.gui.context(), true, labels);
  ui.help.help_mode = true;
  for (const ImVec2 control : controls) EXPECT_TRUE(disabled_under(probe.gui, layout, control));
}

// However narrow the view, no row of the lower edge covers another, each
// stays inside the view and below the ceiling, and the pointer there goes
// to the rows, not to the view; a wide view keeps the fixed places, and
// what is left out goes in the stated order.
TEST(ViewportRows, RowsNeverCoverEachOther) {
  for (const float ceiling : {-1e9f, 600.0f}) {
    int shown_before = 6;
    for (float width = 1600.0f; width >= 0.0f; width -= 1.0f) {
      SCOPED_TRACE(std::to_string(width) + ", ceiling " + std::to_string(ceiling));
      const std::array<float, 4> viewport{100.0f, 40.0f, 100.0f + width, 840.0f};
      const BottomRowPlaces places = bottom_row_places(viewport, ceiling);
      const std::array<const RowPlace*, 5> rows{&places.modes, &places.pages, &places.quick, &places.primary,
                                                &places.controls};
      HudRegions regions;
      regions.viewport = HudRect{ImVec2(viewport[0], viewport[1]), ImVec2(viewport[2], viewport[3])};
      regions.strip_top = places.top - 12.0f;
      int shown = 0;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const RowPlace& a = *rows[i];
        if (!a.shown) continue;
        ++shown;
        EXPECT_GE(a.corner[0], viewport[0] + 14.0f) << i;
        EXPECT_LE(a.corner[0] + a.width, viewport[2] - 14.0f) << i;
        EXPECT_GE(a.corner[1], places.top) << i;
        EXPECT_GE(a.corner[1], ceiling) << i;
        EXPECT_LE(a.corner[1] + a.height, viewport[3] - 10.0f) << i;
        EXPECT_TRUE(regions.covers(ImVec2(a.corner[0] + 1.0f, a.corner[1] + 1.0f))) << i;
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
          const RowPlace& b = *rows[j];
          if (!b.shown) continue;
          const bool apart = a.corner[0] + a.width <= b.corner[0] || b.corner[0] + b.width <= a.corner[0] ||
                             a.corner[1] + a.height <= b.corner[1] || b.corner[1] + b.height <= a.corner[1];
          EXPECT_TRUE(apart) << i << " and " << j;
        }
      }
      // Every mode button shows while anything does; the page buttons go
      // to a row of their own only where the modes' row is too wide.
      if (shown > 0) {
        EXPECT_TRUE(places.modes.shown);
      }
      if (places.pages.shown) {
        EXPECT_GT(BottomRowWidths{}.modes, width - 28.0f);
      }
      // A narrower view never shows more (two page rows count as one).
      const int counted = shown - (places.pages.shown ? 1 : 0);
      EXPECT_LE(counted, shown_before);
      shown_before = counted;
      if (width >= 1112.0f && ceiling < 0.0f) {
        EXPECT_EQ(places.quick.corner, (std::array<float, 2>{viewport[0] + 376.0f, 786.0f}));
        EXPECT_EQ(places.primary.corner, (std::array<float, 2>{viewport[2] - 510.0f, 786.0f}));
        EXPECT_EQ(places.controls.corner, (std::array<float, 2>{viewport[2] - 208.0f, 740.0f}));
      }
      // The tester's window, 720 wide beside the full sidebar: every row.
      if (width == 420.0f && ceiling < 0.0f) {
        EXPECT_TRUE(places.quick.shown && places.primary.shown && places.controls.shown);
      }
    }
  }
}

// The toolbar at every width: the groups from the left never reach the
// tools from the right, what it gives up goes in the stated order (a wider
// toolbar never shows less), and a wide one shows everything.
TEST(ToolbarFit, GroupsAndToolsNeverMeet) {
  ToolbarWidths widths;
  widths.primitives = 222;
  widths.primitives_without_counts = 150;
  widths.scene = 74;
  widths.grid = 80;
  widths.grid_without_summary = 36;
  widths.subdivision = 124;
  widths.subdivision_without_word = 92;
  widths.version = 36;
  widths.tool_pitch = 38;
  widths.gap = 6;
  // How much shows, as a rank: each thing given up in the stated order
  // lowers it.
  const auto rank = [](const ToolbarFit& fit) {
    return fit.tools * 100 + fit.groups * 10 + (fit.grid_summary ? 4 : 0) + (fit.subdivision_word ? 3 : 0) +
           (fit.primitive_counts ? 2 : 0) + (fit.version ? 1 : 0);
  };
  int last = -1;
  for (float room = 0.0f; room <= 2000.0f; room += 0.5f) {
    SCOPED_TRACE(room);
    const ToolbarFit fit = fit_toolbar(room, widths);
    const ToolbarExtent extent = toolbar_extent(room, widths, fit);
    if (fit.groups > 0) {
      EXPECT_LE(extent.groups_end + widths.gap, extent.tools_start);
    }
    EXPECT_GE(extent.tools_start, 0.0f);
    // Each step gives up the earlier ones' things first.
    if (!fit.primitive_counts) {
      EXPECT_FALSE(fit.version);
    }
    if (!fit.subdivision_word) {
      EXPECT_FALSE(fit.primitive_counts);
    }
    if (!fit.grid_summary) {
      EXPECT_FALSE(fit.subdivision_word);
    }
    if (fit.groups < 4) {
      EXPECT_FALSE(fit.grid_summary);
    }
    if (fit.tools < 5) {
      EXPECT_EQ(fit.groups, 0);
    }
    EXPECT_GE(rank(fit), last);
    last = rank(fit);
  }
  const ToolbarFit wide = fit_toolbar(1420.0f, widths);
  EXPECT_TRUE(wide.version && wide.primitive_counts && wide.subdivision_word && wide.grid_summary);
  EXPECT_EQ(wide.groups, 4);
  EXPECT_EQ(wide.tools, 5);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
