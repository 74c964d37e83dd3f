/*
 * Runs Dear ImGui frames from a plain input struct, with no window or renderer behind them. The
 * constructor sets up the context and builds the font atlas, then frame() copies the input into
 * ImGuiIO, lays out, renders and calls the hook. click() is three such frames.
 */
#include "rulka/ui/headless_gui.hpp"

#include <stdexcept>

namespace rulka::ui {

HeadlessGui::HeadlessGui(ImVec2 display_size) {
  IMGUI_CHECKVERSION();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // tests write no files
  io.LogFilename = nullptr;
  io.DisplaySize = display_size;
  io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
  io.DeltaTime = kFrameSeconds;
  for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
  fonts_ = add_ui_fonts(*io.Fonts);
  // No renderer back end builds the atlas here; a failed build (a font that
  // does not parse) is a broken program, not a test outcome.
  if (!io.Fonts->Build()) {
    // The destructor does not run when a constructor throws, so the context has to be destroyed
    // here.
    ImGui::DestroyContext(context_);
    throw std::runtime_error("the ImGui font atlas could not be built from the embedded fonts");
  }
}

HeadlessGui::~HeadlessGui() { ImGui::DestroyContext(context_); }

void HeadlessGui::frame(const std::function<void()>& layout) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = frame_seconds;
  io.MousePos = input.mouse_pos;
  for (std::size_t b = 0; b < input.mouse_down.size(); ++b) io.MouseDown[b] = input.mouse_down[b];
  for (std::size_t k = 0; k < input.keys_down.size(); ++k) io.KeysDown[k] = input.keys_down[k];
  io.KeyCtrl = input.ctrl;
  io.KeyShift = input.shift;
  io.KeyAlt = input.alt;
  io.KeySuper = input.super;
  io.MouseWheel = input.mouse_wheel;
  io.MouseWheelH = input.mouse_wheel_h;
  for (char32_t c : input.text) io.AddInputCharacter(static_cast<unsigned int>(c));
  // Wheel and text are cleared before the layout runs, so whatever the layout or the hook puts
  // there is kept for the next frame.
  input.mouse_wheel = 0.0f;
  input.mouse_wheel_h = 0.0f;
  input.text.clear();

  ImGui::NewFrame();
  if (layout) layout();
  ImGui::Render();
  if (after_frame) after_frame();
  // Counted after the hook, which therefore reads 0 during the first frame.
  ++frame_count_;
}

void HeadlessGui::click(ImVec2 pos, const std::function<void()>& layout, ImGuiMouseButton button) {
  input.mouse_pos = pos;
  // Starting with the button up guarantees that the second frame sees a new press, even if the
  // test had left the button held.
  input.mouse_down[static_cast<std::size_t>(button)] = false;
  frame(layout);
  input.mouse_down[static_cast<std::size_t>(button)] = true;
  frame(layout);
  input.mouse_down[static_cast<std::size_t>(button)] = false;
  frame(layout);
}

// Makes this harness's context current as a side effect; ImGui returns null until a frame has been
// rendered.
const ImDrawData* HeadlessGui::draw_data() const {
  ImGui::SetCurrentContext(context_);
  return ImGui::GetDrawData();
}

}  // namespace rulka::ui
