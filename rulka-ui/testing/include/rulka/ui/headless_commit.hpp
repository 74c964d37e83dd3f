#pragma once
// The shell's step after the GUI pass, for interface tests: after each frame
// of `gui` the commit step applies what the frame asked of `ui`'s document,
// with the control then held as the frame's active gesture.
//
//   HeadlessGui gui;
//   commit_after_each_frame(gui, ui);
//   gui.click(at, [&] { show_outliner(ui); });   // the click's rename is committed
#include <imgui.h>
#include <imgui_internal.h>

#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

inline void commit_after_each_frame(HeadlessGui& gui, UiState& ui) {
  gui.after_frame = [&ui] {
    ui.session.requests.active_gesture = ImGui::GetActiveID();
    commit_requests(ui);
  };
}

}  // namespace rulka::ui
