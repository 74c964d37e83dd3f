/*
 * Covers the toolbar's popups and settings rows at three depths: plain calls to the functions
 * behind them, clicks and typing through a PanelView, and drawing alone. The input tests rebuild a
 * control's id with the same PushID nesting as the popup and pass find a column that crosses the
 * control where the default one would miss it. Results are read from the UiState the popup was
 * given, often next to an undo count or document mark taken beforehand. Those earlier readings
 * have to follow the setup, because the setup itself edits the document.
 */
#include "rulka/ui/panels/toolbar_popups.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "panels/panel_fixture.hpp"
#include "rulka/core/command/gizmo_drag.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::PanelView;

TEST(SymmetryPopup, LiveTogglesSwitchTheAxisWithoutUndoEntries) {
  UiState ui = UiState::create(new_document());
  PanelView view([&] { show_symmetry_popup(1.0f, ui.tools, panel_context(ui), ui.help.help_mode); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const auto x_toggle = [&] {
    return view.find(
        [] {
          ImGui::PushID("symmetry");
          const ImGuiID id = ImGui::GetID("X");
          ImGui::PopID();
          return id;
        },
        30.0f);
  };
  const auto first = x_toggle();
  ASSERT_TRUE(first);
  // Taken before the first click, so the final comparison covers switching on as well as off: an
  // undo entry pushed by either click would leave the stack longer.
  const std::size_t undo = writable_document(ui).undo_stack.size();
  view.click(*first);
  EXPECT_TRUE(ui.document().model.symmetry.axes.contains(SymmetryAxis::x));
  // The header grows a disable button, which moves the toggles.
  const auto second = x_toggle();
  ASSERT_TRUE(second);
  view.click(*second);
  EXPECT_FALSE(ui.document().model.symmetry.axes.contains(SymmetryAxis::x));
  EXPECT_EQ(ui.document().undo_stack.size(), undo);
}

TEST(TransformCenterPopup, AChoiceMidDragLeavesNoOpenDrag) {
  UiState ui = UiState::create(new_document());
  select_object(writable_document(ui), writable_document(ui).model.objects[0].id);
  std::optional<GizmoDrag> drag = begin_gizmo_drag(writable_document(ui), TransformCenter::selection);
  ASSERT_TRUE(drag);
  // The record is filled in by hand, as if a handle were being held. It takes its own copy of the
  // drag, so the step below has to be applied through ui.tools.gizmo_drag, the one the popup is
  // given, and not through the local.
  ui.tools.gizmo_drag = GizmoDragRecord{*drag, GizmoHandle{}, {}, 0.0f};
  const TransformOperation step{TransformOperation::Translate{Vector3{1.0f, 0.0f, 0.0f}}};
  ASSERT_TRUE(outcome_changed(apply_gizmo_drag(writable_document(ui), ui.tools.gizmo_drag->drag, step)));
  // Counted after the move, so it already includes the drag's own step; an equal count at the end
  // means that closing the drag neither removed that step nor added a second.
  const std::size_t undo = writable_document(ui).undo_stack.size();
  PanelView view([&] {
    show_transform_center_popup(1.0f, ui.view.transform_center, ui.tools.gizmo_drag, ui.session.requests, ui.localizer);
  });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  // ImGui hashes the whole label into the id, so the glyph, the two spaces and the translated text
  // must match the button's label exactly.
  const std::string active = "\uE47C  " + tr(ui.localizer, "transform-center-active");
  const auto button = view.find([&] {
    ImGui::PushID("transform-center");
    ImGui::PushID(2);
    const ImGuiID id = ImGui::GetID(active.c_str());
    ImGui::PopID();
    ImGui::PopID();
    return id;
  });
  ASSERT_TRUE(button);
  view.click(*button);
  EXPECT_EQ(ui.view.transform_center, TransformCenter::active);
  EXPECT_FALSE(ui.tools.gizmo_drag);
  // What the drag did stays, as its one undo step; nothing merges into it.
  EXPECT_EQ(ui.document().undo_stack.size(), undo);
  EXPECT_EQ(ui.document().model.objects[0].transform.position.x, 1.0f);
  EXPECT_TRUE(ui.document().last_coalescing_key.is_none());
}

TEST(GridSettings, RotationSnapSanitising) {
  // Finite input is rounded to tenths and kept within 1 to 180, while infinity and NaN become 15.
  // For example 12.34 is 123.4 tenths, rounded to 123 and stored as 12.3; 0.04 rounds to 0 and is
  // then raised to 1, the same result as typing 0.
  const std::pair<float, float> cases[] = {{200.0f, 180.0f},
                                           {0.04f, 1.0f},
                                           {12.34f, 12.3f},
                                           {22.5f, 22.5f},
                                           {std::numeric_limits<float>::infinity(), 15.0f},
                                           {std::numeric_limits<float>::quiet_NaN(), 15.0f},
                                           {0.0f, 1.0f}};
  for (const auto& [typed, stored] : cases) EXPECT_FLOAT_EQ(sanitize_rotation_snap(typed), stored) << typed;
}

TEST(GridSettings, TypedRotationIsSanitised) {
  UiState ui = UiState::create(new_document());
  PanelView view([&] { show_grid_settings(ui.tools, ui.localizer); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const auto box = view.find(
      [] {
        ImGui::PushID("grid-settings");
        const ImGuiID id = ImGui::GetID("##rotation");
        ImGui::PopID();
        return id;
      },
      40.0f);
  ASSERT_TRUE(box);
  const std::pair<const char*, float> cases[] = {{"200", 180.0f}, {"0.04", 1.0f}, {"12.34", 12.3f}};
  for (const auto& [typed, stored] : cases) {
    // Unlike the lengths in the tool panels, which keep a number as typed, this box rounds what is
    // entered. The box stays in place between cases, so one search serves all three.
    view.type_into(*box, typed);
    EXPECT_FLOAT_EQ(ui.tools.rotation_snap, stored) << typed;
  }
}

// Two boxes; in edge mode with edges of creases 0.2 and 0.4 selected.
UiState crease_state() {
  ProjectModel model = new_document();
  UiState ui = UiState::create(std::move(model));
  set_selection_mode(writable_document(ui), SelectionMode::edge);
  SceneObject& box = writable_document(ui).model.objects[0];
  // The two selected edges average (0.2 + 0.4) / 2 = 0.3, a value that neither edge has, so a
  // readout of 0.3 cannot come from a single edge.
  box.mesh.edges[0].crease = 0.2f;
  box.mesh.edges[1].crease = 0.4f;
  writable_document(ui).selection.object_ids = {box.id};
  writable_document(ui).selection.edge_ids = {box.mesh.edges[0].id, box.mesh.edges[1].id};
  return ui;
}

TEST(SubdivisionSettings, LevelClicksRefreshTheCreaseOnlyWhenTheAverageMoved) {
  UiState ui = crease_state();
  ASSERT_TRUE(average_selected_edge_crease(ui.document()).has_value());
  // The level itself is of no interest here: choosing 0 serves as the click that makes the crease
  // readout refresh.
  apply_subdivision_level(ui, 0);
  EXPECT_NEAR(ui.tools.crease_readout, 0.3f, 1e-6f);
  ui.tools.crease_readout = 0.5f;  // the user's slider
  // The average is still 0.3, as at the previous call, so the readout must keep 0.5. Refreshing on
  // each level click would throw away what the user had set on the slider.
  apply_subdivision_level(ui, 0);
  EXPECT_EQ(ui.tools.crease_readout, 0.5f);
  set_selection_mode(writable_document(ui), SelectionMode::face);  // no average any more
  apply_subdivision_level(ui, 0);
  EXPECT_EQ(ui.tools.crease_readout, 0.0f);
  EXPECT_FALSE(ui.tools.edge_crease_cache.has_value());
}

// A level beyond the previews' budget is refused with a word, by the chips
// and by the cycling shortcut alike.
TEST(SubdivisionSettings, ALevelBeyondThePreviewBudgetSaysSo) {
  ProjectModel model = new_document();
  model.objects[0].mesh = build_torus_mesh(200, 0.25f);  // 20,000 quads
  UiState ui = UiState::create(std::move(model));
  select_object(writable_document(ui), writable_document(ui).model.objects[0].id);
  // A level splits each quad into four, so level 2 means 320,000 quads and level 3 would mean
  // 1,280,000; the budget lies between them. Level 2 has to be accepted first, so that the refusal
  // of 3 can be seen to leave the level where it was.
  apply_subdivision_level(ui, 2);
  ASSERT_EQ(ui.document().model.objects[0].subdivision_level, 2);
  apply_subdivision_level(ui, 3);
  EXPECT_EQ(ui.document().model.objects[0].subdivision_level, 2);
  EXPECT_EQ(ui.session.status_line, tr(ui.localizer, "subdivision-preview-too-large"));
  // Cleared so that the message checked next must come from the cycling call and not from the
  // refused chip level.
  ui.session.status_line.reset();
  cycle_subdivision_preview(ui);
  EXPECT_EQ(ui.session.status_line, tr(ui.localizer, "subdivision-preview-too-large"));
}

TEST(SubdivisionSettings, ChipsSetTheLevelAndRememberTheLast) {
  UiState ui = UiState::create(new_document());
  select_object(writable_document(ui), writable_document(ui).model.objects[0].id);
  PanelView view([&] { show_subdivision_settings(ui.tools, panel_context(ui)); });
  commit_after_each_frame(view.harness.gui, ui);
  view.frame();
  const auto chip = [&](std::uint8_t level) {
    const std::string caption = level == 0 ? tr(ui.localizer, "subdivision-off")
                                           : tr_with_number(ui.localizer, "subdivision-level", "level", level);
    // The search column is the centre of the wanted chip: 8 for the left margin, 23 for half of a
    // 46 wide chip, then one chip width plus spacing per level. With a spacing of 8, level 3 is
    // looked for at 31 + 3 * 54 = 193.
    return view.find(
        [&, caption, level] {
          ImGui::PushID("subdivision-settings");
          ImGui::PushID(level);
          const ImGuiID id = ImGui::GetID(caption.c_str());
          ImGui::PopID();
          ImGui::PopID();
          return id;
        },
        8.0f + 23.0f + static_cast<float>(level) * (46.0f + ImGui::GetStyle().ItemSpacing.x));
  };
  const auto l3 = chip(3);
  ASSERT_TRUE(l3);
  view.click(*l3);
  EXPECT_EQ(ui.document().model.objects[0].subdivision_level, 3);
  EXPECT_EQ(ui.tools.subdivision_readout, 3);
  EXPECT_EQ(ui.tools.last_subdivision_level, 3);
  const auto off = chip(0);
  ASSERT_TRUE(off);
  view.click(*off);
  EXPECT_EQ(ui.tools.subdivision_readout, 0);
  // Off changes the readout but does not count as a last level, so the 3 chosen before it is still
  // remembered.
  EXPECT_EQ(ui.tools.last_subdivision_level, 3);
}

TEST(SubdivisionSettings, DrawingLeavesAnUnsnappedCreaseAlone) {
  UiState ui = crease_state();
  // 0.33 also differs from 0.3, the average of the selected creases, so a refresh from the
  // document during drawing would be noticed as well as a snap.
  ui.tools.crease_readout = 0.33f;
  const std::uint64_t revision = writable_document(ui).revision;
  PanelView view([&] { show_subdivision_settings(ui.tools, panel_context(ui)); });
  commit_after_each_frame(view.harness.gui, ui);
  view.harness.gui.input.mouse_pos = ImVec2(100.0f, 100.0f);
  view.frames(5);
  EXPECT_EQ(ui.tools.crease_readout, 0.33f);
  EXPECT_EQ(ui.document().revision, revision);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Every popup body and row drawn for five frames, the pointer resting on
// it, on a document with hidden faces, live symmetry and a drag record:
// nothing changes.
TEST(ToolbarPopups, DrawingChangesNothing) {
  UiState ui = crease_state();
  writable_document(ui).model.objects[0].hidden_face_ids.insert(
      writable_document(ui).model.objects[0].mesh.faces[0].id);
  (void)set_symmetry_axis(writable_document(ui), 1, true);
  ui.tools.rotation_snap = std::numeric_limits<float>::quiet_NaN();
  ui.tools.crease_readout = 0.33f;
  ViewCommand view_request = ViewCommand::none;
  const std::function<void()> bodies[] = {
      [&] { show_symmetry_popup(0.3f, ui.tools, panel_context(ui), ui.help.help_mode); },
      [&] { show_face_visibility_popup(1.0f, ui.document(), ui.session.requests, ui.localizer); },
      [&] {
        show_transform_center_popup(1.0f, ui.view.transform_center, ui.tools.gizmo_drag, ui.session.requests,
                                    ui.localizer);
      },
      [&] {
        show_transform_axis_popup(1.0f, ui.view.transform_axis, ui.tools.gizmo_drag, ui.session.requests, ui.localizer);
      },
      [&] {
        show_selection_controls(ui.document(), ui.session.requests, ui.view.selection_tool, ui.view.selection_operation,
                                ui.localizer);
      },
      [&] { show_view_lock_row(writable_document(ui), ui.view.view_locked, ui.localizer, view_request); },
      [&] { show_grid_settings(ui.tools, ui.localizer); },
      [&] { show_subdivision_settings(ui.tools, panel_context(ui)); },
  };
  const testing::DocumentMark before = testing::mark(writable_document(ui));
  // One view draws the bodies in turn through this pointer, which is null until the loop sets it;
  // no frame may run before that.
  const std::function<void()>* shown = nullptr;
  PanelView view([&] { (*shown)(); });
  commit_after_each_frame(view.harness.gui, ui);
  view.harness.gui.input.mouse_pos = ImVec2(60.0f, 60.0f);
  for (const auto& body : bodies) {
    shown = &body;
    view.frames(5);
    // The mark is compared after each body, so a failure appears in the round of the popup that
    // caused it. The tool and view values below are tested once, after the last body.
    EXPECT_EQ(testing::mark(ui.document()), before);
  }
  EXPECT_EQ(view_request, ViewCommand::none);
  // NaN is unequal to itself, so an untouched value has to be recognised with isnan instead of
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(ui.tools.rotation_snap));
  EXPECT_EQ(ui.tools.crease_readout, 0.33f);
  EXPECT_EQ(ui.view.transform_center, TransformCenter::selection);
}

TEST(SubdivisionSettings, MixedLevelsShowOffUntilOneIsChosen) {
  ProjectModel model = new_document();
  model.objects.push_back(model.objects[0]);
  // The pushed copy carries the same id as its source. Flipping the bits of one byte is certain to
  // make the ids differ, so that the selection below names two separate objects.
  model.objects[1].id.bytes[0] ^= 0xFF;
  model.objects[0].subdivision_level = 1;
  model.objects[1].subdivision_level = 2;
  UiState ui = UiState::create(std::move(model));
  writable_document(ui).selection.object_ids = {writable_document(ui).model.objects[0].id,
                                                writable_document(ui).model.objects[1].id};
  refresh_subdivision_readouts(ui.tools, ui.document());
  // Levels 1 and 2 have no common value, and the readout shows 0 instead of picking one of them;
  // choosing 2 then raises the first object and leaves the second as it was.
  EXPECT_EQ(ui.tools.subdivision_readout, 0);
  apply_subdivision_level(ui, 2);
  EXPECT_EQ(ui.document().model.objects[0].subdivision_level, 2);
  EXPECT_EQ(ui.document().model.objects[1].subdivision_level, 2);
  EXPECT_EQ(ui.tools.subdivision_readout, 2);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
