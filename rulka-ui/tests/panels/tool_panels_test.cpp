/*
 * Works the tool option panels through their drawn controls and checks what reaches ToolOptions:
 * the stored value, the pending-change flags and the preview cache. Drawn tests start from
 * face_state, wrap show_tool_options in a PanelView body and call commit_after_each_frame before
 * frames run. A control is located through an id rebuilt from the command number, the translated
 * caption or label and the names between them, so a change in the panel's id nesting shows up here
 * as a control that is not found. After the input, the tests read the same UiState that the panel
 * wrote to.
 */
#include "rulka/ui/tools/tool_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "panels/panel_fixture.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "tools/inset/inset.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::mark;
using testing::PanelView;

// Command numbers whose tools have an options panel. The drawing test walks this list, and
// OnlyToolsWithOptionsHaveAPanel compares it with tool_has_options_panel for 0 to 255, so a tool
// that gains or loses a panel must be changed here too.
constexpr std::uint8_t kPanelTools[] = {1, 5, 7, 8, 9, 10, 11, 13, 36, 37, 56, 68, 76};

// The starter box with one face selected in face mode; no preview flag set,
// so any flag a panel sets is seen.
UiState face_state() {
  UiState ui = UiState::create(new_document());
  set_selection_mode(writable_document(ui), SelectionMode::face);
  writable_document(ui).selection.object_ids = {writable_document(ui).model.objects[0].id};
  writable_document(ui).selection.face_ids = {writable_document(ui).model.objects[0].mesh.faces[0].id};
  ui.tools.pending_changes.fill(false);
  return ui;
}

// Every tool option field, as bits, with the preview flags.
std::vector<std::uint32_t> tool_values(const UiState& ui) {
  // Bits are compared because NaN is unequal to itself: as floats, an untouched NaN would look
  // like a change, while 0 turning into -0 would not. A new option has to be added to these lists,
  // or the drawing test cannot notice it moving.
  const float floats[] = {ui.tools.offset.amount,     ui.tools.arc.amount,        ui.tools.bevel.amount,
                          ui.tools.inset.amount,      ui.tools.array.angle,       ui.tools.array.offset.x,
                          ui.tools.array.offset.y,    ui.tools.array.offset.z,    ui.tools.extrude.amount,
                          ui.tools.push_pull.amount,  ui.tools.circlify.amount,   ui.tools.loop_cut.position,
                          ui.tools.edge_slide.amount, ui.tools.solidify.thickness};
  std::vector<std::uint32_t> out;
  for (float f : floats) out.push_back(std::bit_cast<std::uint32_t>(f));
  const unsigned bytes[] = {std::to_underlying(ui.tools.offset.axis),
                            ui.tools.arc.segments,
                            std::to_underlying(ui.tools.arc.direction),
                            ui.tools.bevel.segments,
                            ui.tools.array.count,
                            std::to_underlying(ui.tools.array.axis),
                            std::to_underlying(ui.tools.array.center),
                            ui.tools.array.radial,
                            ui.tools.lathe.segments,
                            ui.tools.lathe.profile_subdivisions,
                            ui.tools.lathe.top_cap,
                            ui.tools.lathe.bottom_cap,
                            std::to_underlying(ui.tools.flatten.mode),
                            ui.tools.extrude.per_face,
                            ui.tools.inset.per_face,
                            ui.tools.loop_cut.mirror,
                            ui.tools.solidify.inward,
                            ui.tools.circlify.preserve_surface,
                            ui.tools.circlify.regular_spacing};
  out.insert(out.end(), std::begin(bytes), std::end(bytes));
  for (bool flag : ui.tools.pending_changes) out.push_back(flag);
  out.push_back(ui.tools.tool_preview_cache.has_value());
  return out;
}

// Values a snapping slider would move on sight: off the grid, off the
// inset step, beyond ranges, not numbers.
void make_values_awkward(UiState& ui) {
  // Bevel 0.1 and extrude 0.125 lie between multiples of 0.25, and the loop cut's 0.02 is under
  // its minimum of 0.05, so rounding or clamping on sight would alter the recorded bits.
  ui.tools.grid_subdivisions = 4;
  ui.tools.bevel.amount = 0.1f;
  ui.tools.inset.amount = 0.25f;
  ui.tools.extrude.amount = 0.125f;
  ui.tools.loop_cut.position = 0.02f;
  ui.tools.circlify.amount = 0.33f;
  ui.tools.offset.amount = std::numeric_limits<float>::quiet_NaN();
  ui.tools.push_pull.amount = 9.0f;
  ui.tools.arc.segments = 40;
  ui.tools.array.offset = Vector3{0.3f, -20.0f, std::numeric_limits<float>::infinity()};
  ui.tools.array.angle = 45.5f;
  // Even a default-constructed cache makes has_value() true, so tool_values can notice a panel
  // that resets the cache merely by being drawn.
  ui.tools.tool_preview_cache = ToolPreviewCache{};
}

TEST(ToolPanels, DrawingChangesNeitherTheDocumentNorAToolValue) {
  // One view serves the whole loop while the state is rebuilt in each round, so the body reaches
  // it through this pointer. It is null at first and must be set before a frame is drawn.
  UiState* shown = nullptr;
  std::uint8_t tool = 0;
  PanelView view([&] {
    show_tool_options(shown->tools, ToolPanelInputs{shown->document(), shown->localizer}, static_cast<CommandId>(tool));
  });
  for (bool radial : {false, true}) {
    for (std::uint8_t each : kPanelTools) {
      UiState ui = face_state();
      commit_after_each_frame(view.harness.gui, ui);
      make_values_awkward(ui);
      ui.tools.array.radial = radial;
      shown = &ui;
      tool = each;
      const DocumentMark before = mark(writable_document(ui));
      const std::vector<std::uint32_t> values = tool_values(ui);
      view.harness.gui.input.mouse_pos = ImVec2(150.0f, 80.0f);
      view.frames(5);
      EXPECT_EQ(mark(ui.document()), before) << int(tool);
      EXPECT_EQ(tool_values(ui), values) << int(tool);
      EXPECT_EQ(ui.tools.bevel.amount, 0.1f);
    }
  }
}

struct TypedCase {
  std::uint8_t tool;
  const char* caption;  // message id of the row
  const char* typed;
  std::uint32_t subdivisions;
  // A plain function pointer, so the lambdas in the table cannot capture anything; they return a
  // reference into the ToolOptions they are handed, which lets the table be written before the
  // state of a case exists.
  float& (*field)(ToolOptions&);
  float stored;
  std::optional<PendingTool> flag;  // set by the change
};

// A typed number is kept as typed, only brought into the field's range
// (dragging snaps to the grid).
TEST(ToolPanels, TypedValuesAreKeptAndClampedAfterTheChange) {
  // The stored number equals the typed one unless that leaves the range: -9 becomes -4, 4.2
  // becomes 4, and 0.02 becomes 0.05 for the loop cut yet stays 0.02 for the bevel, whose range
  // starts lower. The last two cases expect 0.1 and 0.25, the amounts the fresh state already
  // holds, and no flag.
  const TypedCase cases[] = {
      {9, "extrude-amount", "1.13", 4, [](ToolOptions& t) -> float& { return t.extrude.amount; }, 1.13f,
       PendingTool::extrude},
      {9, "extrude-amount", "-9", 4, [](ToolOptions& t) -> float& { return t.extrude.amount; }, -4.0f,
       PendingTool::extrude},
      {36, "loop-cut-position", "0.02", 4, [](ToolOptions& t) -> float& { return t.loop_cut.position; }, 0.05f,
       PendingTool::loop_cut},
      {7, "circlify-influence", "0.63", 4, [](ToolOptions& t) -> float& { return t.circlify.amount; }, 0.63f,
       PendingTool::circlify},
      {1, "offset-distance", "-0.7", 2, [](ToolOptions& t) -> float& { return t.offset.amount; }, -0.7f,
       PendingTool::offset},
      {11, "arc-height", "4.2", 8, [](ToolOptions& t) -> float& { return t.arc.amount; }, 4.0f, PendingTool::arc},
      {56, "solidify-thickness", "-1", 4, [](ToolOptions& t) -> float& { return t.solidify.thickness; }, 0.0f,
       PendingTool::solidify},
      {68, "bevel-amount", "0.02", 4, [](ToolOptions& t) -> float& { return t.bevel.amount; }, 0.02f,
       PendingTool::bevel},
      {68, "bevel-amount", "0.3", 4, [](ToolOptions& t) -> float& { return t.bevel.amount; }, 0.3f, PendingTool::bevel},
      {37, "edge-slide-amount", "0.33", 4, [](ToolOptions& t) -> float& { return t.edge_slide.amount; }, 0.33f,
       PendingTool::edge_slide},
      // No finite step in these orders: infinity leaves the field alone.
      {68, "bevel-amount", "1e39", 4, [](ToolOptions& t) -> float& { return t.bevel.amount; }, 0.1f, std::nullopt},
      {10, "inset-amount", "1e39", 4, [](ToolOptions& t) -> float& { return t.inset.amount; }, 0.25f, std::nullopt},
  };
  for (const TypedCase& c : cases) {
    // State and view are new for each case; a flag raised by one entry would otherwise be counted
    // against the next.
    UiState ui = face_state();
    ui.tools.grid_subdivisions = c.subdivisions;
    PanelView view([&] {
      show_tool_options(ui.tools, ToolPanelInputs{ui.document(), ui.localizer}, static_cast<CommandId>(c.tool));
    });
    commit_after_each_frame(view.harness.gui, ui);
    view.frame();
    const std::string caption = tr(ui.localizer, c.caption);
    const auto box = view.find([&] { return testing::row_item_id(c.tool, caption, "##box"); });
    ASSERT_TRUE(box) << c.caption;
    view.type_into(*box, c.typed);
    EXPECT_NEAR(c.field(ui.tools), c.stored, 1e-6f) << c.caption << " " << c.typed;
    for (std::size_t i = 0; i < kPendingToolCount; ++i) {
      const bool expected = c.flag && static_cast<std::size_t>(*c.flag) == i;
      EXPECT_EQ(ui.tools.pending_changes[i], expected) << c.caption << " " << c.typed << " flag " << i;
    }
  }
}

TEST(ToolPanels, ArrayCountKeepsTheCacheOtherChangesEmptyIt) {
  UiState ui = face_state();
  ui.tools.tool_preview_cache = ToolPreviewCache{};
  PanelView view([&] { show_tool_options(ui.tools, ToolPanelInputs{ui.document(), ui.localizer}, CommandId::array); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const std::string count = tr(ui.localizer, "array-count");
  const auto box = view.find([&] { return testing::row_item_id(76, count, "##box"); });
  ASSERT_TRUE(box);
  view.type_into(*box, "100");
  EXPECT_EQ(ui.tools.array.count, 64);
  EXPECT_TRUE(ui.tools.tool_preview_cache.has_value());
  const std::string radial = tr(ui.localizer, "array-radial");
  const auto chip = view.find([&] {
    // These pushes repeat the panel's nesting in order: tool number, row, chip index, then the
    // label. The pops must equal the pushes, since the rest of the frame uses the same id stack.
    ImGui::PushID(76);
    ImGui::PushID("array-mode");
    ImGui::PushID(1);
    const ImGuiID id = ImGui::GetID(radial.c_str());
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopID();
    return id;
  });
  ASSERT_TRUE(chip);
  view.click(*chip);
  EXPECT_TRUE(ui.tools.array.radial);
  EXPECT_FALSE(ui.tools.tool_preview_cache.has_value());
  // The radial rows follow in the same frame; the angle rounds to 1 degree.
  ui.tools.tool_preview_cache = ToolPreviewCache{};
  const std::string angle = tr(ui.localizer, "array-angle");
  const auto angle_box = view.find([&] { return testing::row_item_id(76, angle, "##box"); });
  ASSERT_TRUE(angle_box);
  view.type_into(*angle_box, "45.6");
  EXPECT_EQ(ui.tools.array.angle, 46.0f);
  // This says something about the angle because the cache was filled again after the chip click
  // had emptied it; without that refill the check would hold whatever the angle box did.
  EXPECT_FALSE(ui.tools.tool_preview_cache.has_value());
}

TEST(ToolPanels, FlattenChipSetsTheModeAndNoFlag) {
  UiState ui = face_state();
  PanelView view([&] {
    show_tool_options(ui.tools, ToolPanelInputs{ui.document(), ui.localizer}, CommandId::flatten);
  });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const std::string z = tr(ui.localizer, "axis-z");
  // The chip sits in the right quarter of the row.
  const auto chip = view.find(
      [&] {
        ImGui::PushID(5);
        ImGui::PushID("flatten-mode");
        ImGui::PushID(3);
        const ImGuiID id = ImGui::GetID(z.c_str());
        ImGui::PopID();
        ImGui::PopID();
        ImGui::PopID();
        return id;
      },
      260.0f);
  ASSERT_TRUE(chip);
  view.click(*chip);
  EXPECT_EQ(ui.tools.flatten.mode, FlattenMode::z);
  // face_state cleared the flags beforehand, so a true one here could come from nothing but
  // drawing or clicking the panel.
  for (bool flag : ui.tools.pending_changes) EXPECT_FALSE(flag);
}

TEST(ToolPanels, OnlyToolsWithOptionsHaveAPanel) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int tool = 0; tool < 256; ++tool) {
    const bool listed = std::find(std::begin(kPanelTools), std::end(kPanelTools), tool) != std::end(kPanelTools);
    EXPECT_EQ(tool_has_options_panel(static_cast<CommandId>(tool)), listed) << tool;
  }
}

// A stored Inset amount beyond the selection's limit is applied clamped, and
// the field shows that clamped amount, not the stored one.
TEST(ToolPanels, TheInsetFieldShowsTheAmountThatApplies) {
  UiState ui = face_state();
  ui.tools.inset.amount = 50.0f;
  const float applied = clamp_inset_amount(ui.tools.inset, ui.document()).amount;
  // If the selection allowed 50, the stored and applied amounts would be equal and the rest of the
  // test could not tell which one is shown.
  ASSERT_LT(applied, 50.0f);
  PanelView view([&] { show_tool_options(ui.tools, ToolPanelInputs{ui.document(), ui.localizer}, CommandId::inset); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const std::string caption = tr(ui.localizer, "inset-amount");
  const auto box = view.find([&] { return testing::row_item_id(10, caption, "##box"); });
  ASSERT_TRUE(box);
  // A double click opens text entry on the value the field shows.
  auto& input = view.harness.gui.input;
  // type_into would overwrite the text and press Return, so the double click is made by hand here
  // and stops while the entry is still open to be read.
  input.mouse_pos = *box;
  view.frame();
  for (int i = 0; i < 2; ++i) {
    input.mouse_down[0] = true;
    view.frame();
    input.mouse_down[0] = false;
    view.frame();
  }
  const ImGuiInputTextState* entry = ImGui::GetInputTextState(ImGui::GetActiveID());
  // GetInputTextState returns null when the given id is not the one being edited, so this also
  // catches a double click that opened no text entry.
  ASSERT_NE(entry, nullptr);
  const std::string text(entry->TextA.Data);
  // The field shows a rounded number, hence the loose tolerance; stof reads the leading number and
  // stops at any text after it.
  EXPECT_NEAR(std::stof(text), applied, 1e-3f) << text;
  // Escape leaves the entry without applying it, whereas Return could store the clamped amount
  // over the 50.
  input.keys_down[ImGuiKey_Escape] = true;
  view.frame();
  input.keys_down[ImGuiKey_Escape] = false;
  view.frames(2);
  EXPECT_EQ(ui.tools.inset.amount, 50.0f);  // looking changes nothing
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
