// The whole interface drawn for real at the narrowest width testers met,
// 720 points: ImGui's OpenGL3 back end into an offscreen target of a
// surfaceless EGL context, compared with a picture looked at once by a
// person. The toolbar has given up its version label and segment counts,
// the rows along the bottom stand in three lines and the info panel below
// the column at the right: nothing lies over anything else.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cstdint>
#include <vector>

#include "rulka/core/primitives/new_document.hpp"
#include "rulka/platform/headless_gl.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "support/render_test_support.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

class NarrowFramePicture : public render::testing::RenderGlTest {};

// ImGui's OpenGL3 back end for the current context, shut down on every path.
struct OpenGl3BackEnd {
  OpenGl3BackEnd() : ready(ImGui_ImplOpenGL3_Init("#version 450")) {}
  ~OpenGl3BackEnd() {
    if (ready) ImGui_ImplOpenGL3_Shutdown();
  }
  OpenGl3BackEnd(const OpenGl3BackEnd&) = delete;
  OpenGl3BackEnd& operator=(const OpenGl3BackEnd&) = delete;
  bool ready;
};

TEST_F(NarrowFramePicture, AtSevenHundredTwentyNothingLiesOverAnythingElse) {
  constexpr int kWidth = 720;
  constexpr int kHeight = 900;
  HeadlessGui gui(ImVec2(kWidth, kHeight));
  apply_ui_theme(*gui.context(), gui.fonts());
  const OpenGl3BackEnd back_end;  // after the GUI: shut down before its context goes
  ASSERT_TRUE(back_end.ready);
  UiState ui = UiState::create(new_document());
  commit_after_each_frame(gui, ui);
  ui.view.preferences.animated_buttons = false;
  ImGui_ImplOpenGL3_NewFrame();
  // The areas measure themselves on their first frames.
  for (int i = 0; i < 4; ++i) gui.frame([&] { (void)show_frame(ui, FrameInputs{}); });
  platform::OffscreenTarget target(kWidth, kHeight);
  glClearColor(0.12f, 0.13f, 0.16f, 1.0f);  // where the viewport's picture would be
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(gui.draw_data()));
  EXPECT_TRUE(render::testing::matches_golden_in(RULKA_UI_GOLDEN_DIR, RULKA_UI_FAILURE_DIR, "narrow_frame_720", kWidth,
                                                 kHeight, target.read_rgba8()));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
