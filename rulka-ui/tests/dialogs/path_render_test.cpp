/*
 * Checks the path render from the sample count to the finished picture: how counts are normalised,
 * how flags and progress become one status, and how the controls and the window turn clicks into
 * queued actions. No render runs here. The tests write progress, totals and flags into the state
 * by hand, as a job would, then draw and click in a headless window. Actions are read back from
 * the shell's queue, which has to be emptied between clicks, or an earlier action would be
 * mistaken for a new one.
 */
#include "rulka/ui/dialogs/path_render.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "dialogs/dialog_probe.hpp"
#include "rulka/ui/queued_requests.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

TEST(PathTraceSamples, AreEvenAndWithinTwoToTenTwentyFour) {
  // Odd counts go up to the next even one (3 gives 4) and the result is held between 2 and 1024.
  // So 0 becomes 2, and 1025 becomes 1024 rather than 1026.
  const std::uint32_t cases[][2] = {{0, 2},     {1, 2},       {2, 2},       {3, 4},       {4, 4},
                                    {127, 128}, {1023, 1024}, {1024, 1024}, {1025, 1024}, {4000000000u, 1024}};
  for (const auto& c : cases) EXPECT_EQ(normalize_path_trace_samples(c[0]), c[1]) << c[0];
}

// The cancelled flag comes last with a default, so rows without a cancel can leave it out.
struct StateCase {
  std::uint64_t completed, total;
  bool finished, failed;
  PathRenderStatus status;
  bool cancelled = false;
};

TEST(PathRenderStatus, FollowsTheRenderStates) {
  // An unfinished render is in progress even after a cancel was asked for. Once finished, a cancel
  // outranks a failure, and a failure outranks the counts; after that, full progress means ready
  // and anything less means stopped. The cancel has to be looked at before the counts, since 0 of
  // 0 would otherwise pass for complete.
  const StateCase cases[] = {
      {0, 1, false, false, PathRenderStatus::progress},         // just requested
      {5, 40, false, false, PathRenderStatus::progress},        // rendering
      {0, 0, true, true, PathRenderStatus::error},              // start failed
      {40, 40, true, false, PathRenderStatus::ready},           // finished
      {12, 40, true, false, PathRenderStatus::stopped},         // stopped
      {12, 40, true, true, PathRenderStatus::error},            // failed while rendering
      {0, 0, true, false, PathRenderStatus::stopped, true},     // cancelled before the scene was built
      {0, 0, true, true, PathRenderStatus::stopped, true},      // the same, without a picture
      {5, 40, false, false, PathRenderStatus::progress, true},  // cancel asked, not yet stopped
  };
  for (const StateCase& c : cases) {
    UiState ui = UiState::create(ProjectModel{});
    ui.path_render.path_render_progress = c.completed;
    ui.path_render.path_render_total = c.total;
    ui.path_render.path_render_finished = c.finished;
    ui.path_render.path_render_no_image = c.failed;
    ui.path_render.path_render_cancelled = c.cancelled;
    EXPECT_EQ(path_render_status(ui.path_render), c.status) << c.completed << "/" << c.total;
  }
}

TEST(PathRenderResult, AByteCountThatIsNotTheSizeFailsAndReadsNothing) {
  testing::DialogProbe probe;
  UiState ui = UiState::create(ProjectModel{});
  // With 4 of 4 done and finished set, the status would be ready; the refused bytes alone turn it
  // into an error.
  ui.path_render.path_render_total = 4;
  ui.path_render.path_render_progress = 4;
  ui.path_render.path_render_finished = true;
  // A 4 by 4 picture at four bytes a pixel needs 64 bytes; this holds 63, so reading it in full
  // would run one byte past the end.
  const std::vector<std::uint8_t> short_bytes(4 * 4 * 4 - 1, 0);
  set_path_render_result(ui.path_render, *probe.gui.context(), 4, 4, short_bytes);
  EXPECT_FALSE(ui.path_render.path_render_image.has_value());
  EXPECT_TRUE(ui.path_render.path_render_no_image);
  EXPECT_EQ(path_render_status(ui.path_render), PathRenderStatus::error);
  // A width that would overflow into the right count is refused as well.
  UiState other = UiState::create(ProjectModel{});
  // In 32 bits 0x40000001 * 4 * 4 wraps to 16, exactly the number of bytes passed. The size check
  // therefore has to be made in wider arithmetic or guarded before multiplying.
  set_path_render_result(other.path_render, *probe.gui.context(), 0x40000001u, 4, std::vector<std::uint8_t>(16, 0));
  EXPECT_TRUE(other.path_render.path_render_no_image);
}

TEST(PathRenderControls, RenderImageStartsOnceAndOnlyReopensWhileRendering) {
  testing::DialogProbe probe;
  UiState ui = UiState::create(ProjectModel{});
  const auto body = [&] {
    show_path_render_controls(ui.path_render, ui.session.render_settings, ui.shell, ui.localizer);
  };
  const auto at = probe.find(body, "Render Image");
  ASSERT_TRUE(at.has_value());
  probe.gui.click(*at, probe.in_window(body));
  EXPECT_TRUE(ui.path_render.path_render_window_open);
  EXPECT_EQ(queued<PathRenderAction>(ui.shell), PathRenderAction::start);
  // The click itself resets the counts to 0 of 1, which reads as in progress before the job has
  // reported anything. A total of 0 would leave nothing to measure against.
  EXPECT_EQ(ui.path_render.path_render_progress, 0u);
  EXPECT_EQ(ui.path_render.path_render_total, 1u);

  // The shell took the request and the job runs; the user closed the window.
  ui.shell.items.clear();
  // Unfinished at 3 of 50 is what marks the render as running. The next click may reopen the
  // window but must leave this progress alone.
  ui.path_render.path_render_progress = 3;
  ui.path_render.path_render_total = 50;
  ui.path_render.path_render_window_open = false;
  probe.gui.click(*at, probe.in_window(body));
  EXPECT_TRUE(ui.path_render.path_render_window_open);
  EXPECT_EQ(queued<PathRenderAction>(ui.shell), std::nullopt) << "a running render is not started again";
  EXPECT_EQ(ui.path_render.path_render_progress, 3u);

  // After the job ended a click starts a new render and clears the error.
  ui.path_render.path_render_finished = true;
  ui.path_render.path_render_no_image = true;
  probe.gui.click(*at, probe.in_window(body));
  EXPECT_EQ(queued<PathRenderAction>(ui.shell), PathRenderAction::start);
  EXPECT_FALSE(ui.path_render.path_render_finished);
  EXPECT_FALSE(ui.path_render.path_render_no_image);
  EXPECT_EQ(ui.path_render.path_render_total, 1u);
}

TEST(PathRenderControls, SamplesAreNormalisedOnTheUsersChangeNotOnDraw) {
  testing::DialogProbe probe;
  UiState ui = UiState::create(ProjectModel{});
  // 3 would be normalised to 4, so a draw that wrote the value back would show up here.
  ui.session.render_settings.path_trace_samples = 3;  // as a document may hold it
  const auto layout = probe.in_window(
      [&] { show_path_render_controls(ui.path_render, ui.session.render_settings, ui.shell, ui.localizer); });
  for (int i = 0; i < 3; ++i) probe.gui.frame(layout);
  EXPECT_EQ(ui.session.render_settings.path_trace_samples, 3u) << "drawing never edits the copy";
}

TEST(PathRenderWindow, CancelWhileRenderingAndSaveOnlyWithAnImage) {
  testing::DialogProbe probe;
  UiState ui = UiState::create(ProjectModel{});
  // 2 of 10 and not finished, the state in which the window offers Cancel.
  ui.path_render.path_render_total = 10;
  ui.path_render.path_render_progress = 2;
  const auto body = [&] { show_path_render_window(ui.path_render, ui.shell, ui.localizer); };
  const auto cancel = probe.find(body, "Cancel", 12.0f);
  ASSERT_TRUE(cancel.has_value());
  probe.gui.click(*cancel, probe.in_window(body));
  EXPECT_EQ(queued<PathRenderAction>(ui.shell), PathRenderAction::cancel);

  // Stopped, but the image never arrived: Save stays disabled.
  ui.shell.items.clear();
  // The counts stay at 2 of 10, so the status is stopped, and no picture was ever set. The button
  // is still drawn and can be found, but a click on it must queue nothing.
  ui.path_render.path_render_finished = true;
  const auto save = probe.find(body, "Save PNG…", 12.0f);
  ASSERT_TRUE(save.has_value());
  probe.gui.click(*save, probe.in_window(body));
  EXPECT_EQ(queued<PathRenderAction>(ui.shell), std::nullopt);
}

// A finished image fits the window with the Save button below it, without
// scrolling: at the window's first size a tall image pushed it out of view.
TEST(PathRenderWindow, SaveStaysInViewBelowTheImage) {
  testing::DialogProbe probe;
  UiState ui = UiState::create(ProjectModel{});
  ui.path_render.path_render_window_open = true;
  ui.path_render.path_render_total = 8;
  ui.path_render.path_render_progress = 8;
  ui.path_render.path_render_finished = true;
  // Far larger than the 640 by 440 window set below, so the picture has to be scaled down to leave
  // room for the button.
  ui.path_render.path_render_image = PathRenderImage{GuiImage{{}, 1600, 1200}};
  const auto layout = [&] {
    ImGui::SetNextWindowPos(ImVec2(100.0f, 100.0f));
    ImGui::SetNextWindowSize(ImVec2(640.0f, 440.0f));
    show_path_render_overlay(ui.path_render, ui.shell, ui.localizer);
  };
  // ImGui sizes windows from the content measured in earlier frames, so the layout needs a few
  // frames to settle.
  for (int i = 0; i < 3; ++i) probe.gui.frame(layout);
  // ImGui takes the ID from the part starting at ###, so the title in front of it may change
  // without losing the window.
  ImGuiWindow* window = ImGui::FindWindowByName("Render Image###path-render-image");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ScrollMax.y, 0.0f);
  // Hashed from the window's own ID, so this matches only while the button is drawn with no
  // further ID pushed around it.
  const ImGuiID save = window->GetID("Save PNG…");
  bool seen = false;
  // Moves the pointer down the window's full height, from 100 to 540, in steps smaller than a
  // button. An item pushed out of view cannot be hovered, so a hit proves the button can be
  // reached.
  for (float y = 100.0f; y < 540.0f && !seen; y += 3.0f) {
    probe.gui.input.mouse_pos = ImVec2(140.0f, y);
    probe.gui.frame(layout);
    seen = probe.gui.context()->HoveredId == save;
  }
  EXPECT_TRUE(seen);
}

TEST(PathRenderWindow, ClosingDuringARenderAsksToCancel) {
  testing::DialogProbe probe;
  UiState ui = UiState::create(ProjectModel{});
  ui.path_render.path_render_window_open = true;
  ui.path_render.path_render_total = 10;
  // The window's close button sits at the right end of its title bar.
  const auto layout = [&] {
    ImGui::SetNextWindowPos(ImVec2(100.0f, 100.0f));
    ImGui::SetNextWindowSize(ImVec2(400.0f, 200.0f));
    show_path_render_overlay(ui.path_render, ui.shell, ui.localizer);
  };
  // Needed before the click, since the window and its title bar exist only after they have been
  // drawn once.
  probe.gui.frame(layout);
  ImGuiWindow* window = ImGui::FindWindowByName("Render Image###path-render-image");
  ASSERT_NE(window, nullptr);
  const ImRect title = window->TitleBarRect();
  // The close button is one font size wide and set in by the frame padding, so this lands on its
  // centre.
  probe.gui.click(ImVec2(title.Max.x - ImGui::GetFontSize() * 0.5f - ImGui::GetStyle().FramePadding.x,
                         (title.Min.y + title.Max.y) * 0.5f),
                  layout);
  EXPECT_FALSE(ui.path_render.path_render_window_open);
  EXPECT_EQ(queued<PathRenderAction>(ui.shell), PathRenderAction::cancel);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
