/*
 * Checks the SVG import dialog alone, inside its modal, and together with the render window in the
 * viewport. The options live in two places: the pending source, which the fields edit, and the
 * remembered options in the session. Drawing the modal copies the first into the second, and
 * setting a new source starts from the second. That path lets changed options outlive a cancelled
 * import.
 */
#include "rulka/ui/dialogs/svg_import_dialog.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "dialogs/dialog_probe.hpp"
#include "rulka/ui/dialogs/overlay_dialogs.hpp"
#include "rulka/ui/queued_requests.hpp"
#include "rulka/ui/shell/menus.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

struct SvgDialog {
  testing::DialogProbe probe;
  UiState ui = UiState::create(ProjectModel{});
  // The same four numbers and flag a new session starts with.
  SvgImportSource pending{"logo.svg", "logo", {}, 12, 4.0f, 0.25f, true};
  SvgDialogOutcome outcome;
  // The function returned holds a pointer to this struct and edits its pending source in place, so
  // the struct must outlive it.
  std::function<void()> body() {
    return [this] {
      show_svg_import_dialog(ui.localizer, pending, pending.width, pending.depth, pending.curve_quality,
                             pending.combine_paths, outcome);
    };
  }
};

TEST(SvgImportDialog, StartsFromTheRememberedDefaults) {
  const UiState ui = UiState::create(ProjectModel{});
  EXPECT_EQ(ui.session.svg_import_options, (SvgImportOptions{12, 4.0f, 0.25f, true}));
}

TEST(SvgImportDialog, ButtonsSetTheirOutcome) {
  SvgDialog dialog;
  const auto import = dialog.probe.find(dialog.body(), "Import Solid", 20.0f);
  ASSERT_TRUE(import.has_value());
  dialog.probe.gui.click(*import, dialog.probe.in_window(dialog.body()));
  EXPECT_TRUE(dialog.outcome.import);
  EXPECT_FALSE(dialog.outcome.cancel);
}

TEST(SvgImportDialog, WidthBoxStopsAtItsRange) {
  SvgDialog dialog;
  const auto body = [&] {
    ImGui::PushID("Width");
    dialog.probe.wanted = ImGui::GetID("##box");
    ImGui::PopID();
  };
  // The ID is computed right after the dialog in the same window, since the same labels hashed
  // elsewhere would give another ID.
  const auto full = [&] {
    dialog.body()();
    body();
  };
  const auto at = dialog.probe.find_wanted(full, 300.0f);
  ASSERT_TRUE(at.has_value());
  const auto layout = dialog.probe.in_window(full);
  auto& input = dialog.probe.gui.input;
  input.mouse_pos = *at;
  input.mouse_down[0] = true;
  dialog.probe.gui.frame(layout);
  for (int i = 0; i < 10; ++i) {
    input.mouse_pos.x -= 30.0f;  // 300 points: 30 units below
    dialog.probe.gui.frame(layout);
  }
  input.mouse_down[0] = false;
  dialog.probe.gui.frame(layout);
  // Thirty units below a start of at most 12 is negative, so the box has to stop at its lower
  // limit.
  EXPECT_FLOAT_EQ(dialog.pending.width, 0.1f);
}

TEST(SvgImportModal, CancellingKeepsTheChangedOptionsForTheNextImport) {
  testing::DialogProbe probe;
  UiState ui = UiState::create(ProjectModel{});
  set_svg_import_source(ui, "logo.svg", "logo", {1, 2, 3});
  const auto layout = [&] {
    show_svg_import_modal(ui.session.svg_import_source, ui.session.svg_import_options, ui.shell, ui.localizer);
  };
  // Opens the modal; the edit below needs a dialog that is already showing.
  probe.gui.frame(layout);
  ASSERT_TRUE(ui.session.svg_import_source.has_value());
  ui.session.svg_import_source->depth = 1.5f;  // as the depth field leaves it
  // This draw is what carries the changed depth into the remembered options, before anything is
  // confirmed.
  probe.gui.frame(layout);
  EXPECT_EQ(ui.session.svg_import_options.depth, 1.5f);
  // Escape dismisses: the import is dropped, the options stay.
  probe.gui.input.keys_down[ImGuiKey_Escape] = true;
  probe.gui.frame(layout);
  probe.gui.input.keys_down[ImGuiKey_Escape] = false;
  // Lets the modal finish closing with the key up again.
  probe.gui.frame(layout);
  EXPECT_FALSE(ui.session.svg_import_source.has_value());
  // Dismissing must not leave a request behind that the shell would carry out later.
  EXPECT_FALSE(queued<SvgImportRequest>(ui.shell).has_value());
  EXPECT_EQ(ui.session.svg_import_options.depth, 1.5f);
  set_svg_import_source(ui, "next.svg", "next", {});
  // Read from the remembered options, not from the built-in defaults.
  EXPECT_EQ(ui.session.svg_import_source->depth, 1.5f);
}

// The viewport area that shows the dialogs has no padding of its own; the
// SVG dialog's and the render window's content used to touch their frames.
TEST(OverlayDialogs, KeepTheirContentOffTheirFramesInsideTheUnpaddedViewport) {
  testing::DialogProbe probe;
  UiState ui = UiState::create(ProjectModel{});
  set_svg_import_source(ui, "logo.svg", "logo", {});
  ui.path_render.path_render_window_open = true;
  const auto layout = [&] {
    // ImGui windows begun while this is pushed inherit the zero padding, so the dialogs have to
    // set their own.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("viewport");
    show_overlay_dialogs(ui, {0.0f, 0.0f, 1200.0f, 800.0f});
    ImGui::End();
    ImGui::PopStyleVar();
  };
  for (int i = 0; i < 3; ++i) probe.gui.frame(layout);
  for (const char* name : {"rulka_svg_import_options", "###path-render-image"}) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    ASSERT_NE(window, nullptr) << name;
    // The distance from the window's corner to its first content. A title bar adds to the top one,
    // hence at least and not equal.
    EXPECT_GE(window->DC.CursorStartPos.x - window->Pos.x, kOverlayWindowPadding) << name;
    EXPECT_GE(window->DC.CursorStartPos.y - window->Pos.y, kOverlayWindowPadding) << name;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
