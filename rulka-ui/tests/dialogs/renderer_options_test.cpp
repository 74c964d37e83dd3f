/*
 * Checks the renderer options: the names shown for environments, the slider rows, and the way
 * edits reach the document. The panel never edits the document directly. It draws a session copy
 * of the render settings, and the copy is committed when it differs from a snapshot taken just
 * before drawing. The tests run this cycle by hand, and the order matters: refresh the copy, take
 * the snapshot, draw, then commit.
 */
#include "rulka/ui/dialogs/renderer_options.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <bit>
#include <cmath>
#include <limits>

#include "dialogs/dialog_probe.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/shell/viewport_overlays.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

TEST(EnvironmentDisplayName, ShowsBuiltInsByMessageAndUserFilesByStem) {
  const UiState ui = UiState::create(ProjectModel{});
  struct Case {
    const char* identifier;
    bool name_builtins;
    const char* shown;
  };
  // Built-ins get their message only when asked for; otherwise the identifier is shown. A user
  // file loses the prefix, its folders and its last extension, so plain.name.hdr keeps plain.name.
  // A name that is nothing but .hdr counts as a stem and stays whole.
  const Case cases[] = {
      {"studio_small_01_1k", true, "Studio"},
      {"museum_of_history_1k", true, "Lab"},
      {"studio_small_01_1k", false, "studio_small_01_1k"},
      {"user:Loft Light.hdr", true, "Loft Light"},
      {"user:", true, ""},
      {"user:folder/Night.hdr", false, "Night"},
      {"user:.hdr", false, ".hdr"},
      {"plain.name.hdr", false, "plain.name"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(environment_display_name(ui.localizer, c.identifier, c.name_builtins), c.shown) << c.identifier;
  }
}

// Rebuilds the ID a slider row gets, its label pushed first and ##slider hashed on top. ImGui
// seeds IDs from the current window, so this must be called while the window holding the row is
// being drawn.
ImGuiID slider_id(std::string_view label) {
  ImGui::PushID(label.data(), label.data() + label.size());
  const ImGuiID id = ImGui::GetID("##slider");
  ImGui::PopID();
  return id;
}

TEST(LabelledSlider, KeepsAStoredValueOutsideItsRangeUntilTheUserMovesIt) {
  testing::DialogProbe probe;
  float value = 9.0f;  // stored beyond 0.45 ... 2.4
  bool changed = false;
  const auto body = [&] {
    changed = add_slider_row(value, renderer_option_row("Exposure", 0.45f, 2.4f, 0.01f));
    probe.wanted = slider_id("Exposure");
  };
  const auto at = probe.find_wanted(body, 200.0f);
  ASSERT_TRUE(at.has_value());
  // Drawing has already run several times by now; clamping during a draw would have turned 9 into
  // 2.4.
  EXPECT_EQ(value, 9.0f);
  EXPECT_FALSE(changed);

  // A drag to the far left ends at the minimum, on the step grid.
  const auto layout = probe.in_window(body);
  probe.gui.input.mouse_pos = *at;
  probe.gui.input.mouse_down[0] = true;
  probe.gui.frame(layout);
  // Left of the window altogether. The slider keeps following the pointer while the button is
  // held, and the value stops at the minimum.
  probe.gui.input.mouse_pos = ImVec2(-50.0f, at->y);
  probe.gui.frame(layout);
  probe.gui.frame(layout);
  probe.gui.input.mouse_down[0] = false;
  probe.gui.frame(layout);
  EXPECT_FLOAT_EQ(value, 0.45f);

  // A drag to the middle snaps to a multiple of the step.
  probe.gui.input.mouse_pos = *at;
  probe.gui.input.mouse_down[0] = true;
  probe.gui.frame(layout);
  probe.gui.frame(layout);
  probe.gui.input.mouse_down[0] = false;
  probe.gui.frame(layout);
  // The grid starts at the minimum, not at zero, so it is the distance from 0.45 that must be a
  // whole number of steps. The tolerance absorbs float rounding.
  const float steps = (value - 0.45f) / 0.01f;
  EXPECT_NEAR(steps, std::round(steps), 1e-3f) << value;
  EXPECT_GE(value, 0.45f);
  EXPECT_LE(value, 2.4f);
}

TEST(RendererOptions, DrawingAHostileDocumentCommitsNothing) {
  ProjectModel model;
  model.render_settings.exposure = std::numeric_limits<float>::quiet_NaN();
  model.render_settings.bloom_intensity = 40.0f;
  model.render_settings.path_trace_samples = 7;
  // The percent signs would be read as directives if the name were ever used as a format string.
  model.render_settings.environment_map = "user:%s%n Loft.hdr";
  model.render_settings.uses_smooth_normals = true;
  model.render_settings.smooth_normal_angle_degrees = -90.0f;
  model.render_settings.is_environment_enabled = true;
  UiState ui = UiState::create(std::move(model));
  const testing::DocumentMark before = testing::mark(writable_document(ui));
  testing::DialogProbe probe;
  for (const bool help : {false, true}) {
    for (int frame = 0; frame < 4; ++frame) {
      // Copied afresh in each frame, as the shell does it, so a change made by one draw cannot
      // hide in the next snapshot.
      ui.session.render_settings = clone_render_settings(writable_document(ui).model.render_settings);
      const RenderSettingsWire at_refresh = clone_render_settings(ui.session.render_settings);
      probe.gui.frame(probe.in_window([&] {
        publish_help_state(*ImGui::GetCurrentContext(), help, std::make_shared<const HelpLabelMap>());
        show_renderer_options(renderer_options_areas(ui));
      }));
      // The NaN exposure makes this strict: NaN is not equal to itself, so a plain float
      // comparison would report a change in every frame.
      EXPECT_FALSE(commit_render_settings_copy(ui, at_refresh));
    }
  }
  EXPECT_EQ(testing::mark(ui.document()), before);
}

TEST(RendererOptions, AnExposureDragIsOneUndoStep) {
  UiState ui = UiState::create(ProjectModel{});
  testing::DialogProbe probe;
  RenderSettingsWire at_refresh;
  const auto body = [&] {
    show_renderer_options(renderer_options_areas(ui));
    probe.wanted = slider_id("Exposure");
  };
  const auto at = probe.find_wanted(body, 100.0f);
  ASSERT_TRUE(at.has_value());
  const std::size_t undo_before = ui.document().undo_stack.size();
  const float original = ui.document().model.render_settings.exposure;
  const auto layout = probe.in_window(body);
  // A frame as the shell runs it: refresh, draw, commit.
  const auto frame = [&](ImVec2 pointer, bool down) {
    // Starts from what the previous frame committed, so the slider carries on from the document's
    // current value.
    ui.session.render_settings = clone_render_settings(ui.document().model.render_settings);
    at_refresh = clone_render_settings(ui.session.render_settings);
    probe.gui.input.mouse_pos = pointer;
    probe.gui.input.mouse_down[0] = down;
    probe.gui.frame(layout);
    (void)commit_render_settings_copy(ui, at_refresh);
    // While the slider is held its ID stays active, and commits under the same gesture join into
    // one undo step. On release no item is active, which ends the gesture.
    ui.session.requests.active_gesture = probe.gui.context()->ActiveId;
    commit_requests(ui);
  };
  frame(*at, false);
  frame(*at, true);  // press: the value jumps under the pointer
  const float first = ui.document().model.render_settings.exposure;
  frame(ImVec2(at->x + 40.0f, at->y), true);
  const float second = ui.document().model.render_settings.exposure;
  frame(ImVec2(at->x + 80.0f, at->y), true);
  frame(ImVec2(at->x + 80.0f, at->y), false);
  // The document follows the drag, which is one step in the history.
  EXPECT_NE(first, second);
  EXPECT_NE(ui.document().model.render_settings.exposure, original);
  ASSERT_EQ(ui.document().undo_stack.size(), undo_before + 1);
  ASSERT_TRUE(undo(writable_document(ui)));
  EXPECT_EQ(ui.document().model.render_settings.exposure, original);
  // A second drag is a step of its own.
  frame(*at, false);
  frame(*at, true);
  frame(ImVec2(at->x + 60.0f, at->y), true);
  frame(ImVec2(at->x + 60.0f, at->y), false);
  // The undo took the first drag's step off the stack, so the second drag brings it back to one
  // above the start.
  EXPECT_EQ(ui.document().undo_stack.size(), undo_before + 1);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
