/*
 * Drives the transform details area with simulated pointer and keyboard frames and checks what
 * reaches the document. The tests build a UiState, draw show_origin_actions through a PanelView
 * and register commit_after_each_frame, so that edits asked for while drawing are carried out
 * between frames. Fields and buttons are found by moving the pointer until ImGui reports a hover.
 * DocumentMark snapshots and undo depths taken around an action then tell whether it was
 * committed, and in how many steps.
 */
#include "rulka/ui/panels/transform_details.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <limits>

#include "panels/panel_fixture.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::mark;
using testing::PanelView;

// The starter box selected in object mode under Move, Details open.
UiState details_state(const Transform& transform) {
  ProjectModel model = new_document();
  // Written into the plain model before a document is made from it, so the starting transform
  // leaves no undo step.
  model.objects[0].transform = transform;
  UiState ui = UiState::create(std::move(model));
  select_object(writable_document(ui), writable_document(ui).model.objects[0].id);
  ui.view.transform_details_open = true;
  return ui;
}

// The first item ImGui hovers at x below the Details header.
std::optional<ImVec2> first_item_below(PanelView& view, float x, float y_from) {
  // The first sweep goes down x = 12 and takes the first hovered item as the header. The second
  // sweep skips that id, so a header that reaches below y_from is not mistaken for a field.
  ImGuiID header = 0;
  for (float y = 2.0f; y < 400.0f; y += 3.0f) {
    view.harness.gui.input.mouse_pos = ImVec2(8.0f + 4.0f, y);
    view.frame();
    if (GImGui->HoveredId != 0) {
      header = GImGui->HoveredId;
      break;
    }
  }
  for (float y = y_from; y < 400.0f; y += 3.0f) {
    view.harness.gui.input.mouse_pos = ImVec2(x, y);
    view.frame();
    // The sweep moves in 3 px steps, so the hit may lie right on the item's top edge; 2 px more
    // puts a later press inside it.
    if (GImGui->HoveredId != 0 && GImGui->HoveredId != header) return ImVec2(x, y + 2.0f);
  }
  return std::nullopt;
}

TEST(TransformDetails, OpeningCommitsNothing) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Transform cases[] = {
      Transform{{0, 0, 0}, {0.019f, -2.7f, 1.0e-7f}, {1, 1, 1}},  // angles that do not survive degrees
      Transform{{kNaN, 0.1f, 0.3f}, {kNaN, 0, 0}, {0.33f, 1, kNaN}},
  };
  for (const Transform& transform : cases) {
    for (CommandId tool : {CommandId::move, CommandId::resize, CommandId::rotate}) {
      // A fresh state for each of the 2 x 3 pairings, so one tool's frames cannot affect the next.
      UiState ui = details_state(transform);
      writable_document(ui).active_tool = tool;
      // Taken before the first frame is drawn, so a commit made on opening would show as well.
      const DocumentMark before = mark(writable_document(ui));
      PanelView view([&] { show_origin_actions(ui.view, ui.tools, panel_context(ui)); });
      commit_after_each_frame(view.harness.gui, ui);
      view.harness.gui.input.mouse_pos = ImVec2(150.0f, 60.0f);
      view.frames(5);
      EXPECT_EQ(mark(ui.document()), before) << static_cast<int>(tool);
    }
  }
}

TEST(TransformDetails, DragOfYIsOneUndoStepOnTheGrid) {
  UiState ui = details_state(Transform{});
  PanelView view([&] { show_origin_actions(ui.view, ui.tools, panel_context(ui)); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  // Below the header: the position row's middle (Y) field.
  const auto y_field = first_item_below(view, 150.0f, 30.0f);
  ASSERT_TRUE(y_field);
  // Read after the search for the field, so the count covers the drag alone.
  const std::size_t undo = writable_document(ui).undo_stack.size();
  view.drag(*y_field, 3.0f, 30);
  const float y = writable_document(ui).model.objects[0].transform.position.y;
  // A drag that did nothing would pass the grid check below, since fmod(0, 0.25) is 0 too.
  EXPECT_NE(y, 0.0f);
  // Exact comparison works because 0.25 is a power of two: 1.75 leaves 0, while 1.8 would leave
  // about 0.05.
  EXPECT_EQ(std::fmod(y, 0.25f), 0.0f);
  EXPECT_EQ(ui.document().undo_stack.size(), undo + 1);
}

TEST(TransformDetails, TypedValuesKeepTheirDigitsInfinityIsIgnored) {
  UiState ui = details_state(Transform{});
  PanelView view([&] { show_origin_actions(ui.view, ui.tools, panel_context(ui)); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const auto x_field = first_item_below(view, 60.0f, 30.0f);
  ASSERT_TRUE(x_field);
  view.type_into(*x_field, "0.3");
  // 0.3 is no multiple of 0.25, so exact equality shows that typed input skips the grid a drag
  // follows.
  EXPECT_EQ(ui.document().model.objects[0].transform.position.x, 0.3f);
  const DocumentMark before = mark(writable_document(ui));
  // 1e39 is above the largest float, about 3.4e38, so it turns into infinity; the field has to
  // keep 0.3 and add no undo step.
  view.type_into(*x_field, "1e39");
  EXPECT_EQ(ui.document().model.objects[0].transform.position.x, 0.3f);
  EXPECT_EQ(mark(ui.document()), before);
}

TEST(TransformDetails, CenterTwiceReportsCompletedThenUnchanged) {
  ProjectModel model = new_document();
  for (auto& vertex : model.objects[0].mesh.vertices) vertex.position.y += 2.0f;  // bounds off the origin
  UiState ui = UiState::create(std::move(model));
  select_object(writable_document(ui), writable_document(ui).model.objects[0].id);
  ui.view.transform_details_open = true;
  PanelView view([&] { show_origin_actions(ui.view, ui.tools, panel_context(ui)); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const std::string center = tr(ui.localizer, "transform-center");
  // ImGui::GetID hashes against the current window's id stack, so the id is worked out in a
  // callback under the button's scope and not up front.
  const auto button = view.find(
      [&] {
        ImGui::PushID("transform-details");
        const ImGuiID id = ImGui::GetID(center.c_str());
        ImGui::PopID();
        return id;
      },
      30.0f);
  ASSERT_TRUE(button);
  view.click(*button);
  EXPECT_EQ(ui.session.status_line, tr(ui.localizer, "transform-center-origin-completed"));
  // The first click has already centered the bounds, so the same button now finds nothing to move
  // and must say so.
  view.click(*button);
  EXPECT_EQ(ui.session.status_line, tr(ui.localizer, "transform-center-origin-unchanged"));
}

TEST(TransformDetails, NoSelectionShowsTheHintOnly) {
  UiState ui = details_state(Transform{});
  select_object(writable_document(ui), std::nullopt);
  const DocumentMark before = mark(writable_document(ui));
  PanelView view([&] { show_origin_actions(ui.view, ui.tools, panel_context(ui)); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frames(2);
  // The sweep skips the header, so an empty result means that nothing below it can be hovered.
  EXPECT_FALSE(first_item_below(view, 150.0f, 30.0f));
  EXPECT_EQ(mark(ui.document()), before);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
