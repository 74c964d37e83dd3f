#pragma once
// Dear ImGui on a platform Window. Window events become the program's own
// GUI events (gui_input.hpp), collected until the frame takes them; the
// frame hands ImGui one burst of them at a time (so a press and its release
// never meet in one frame) together with the display size, scale and time.
// The OpenGL3 back end paints the GUI's triangles into the window's default
// framebuffer. Both belong to the ImGui context that was current when the
// integration was created; keep it current while using it.
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rulka/platform/gui_input.hpp"
#include "rulka/platform/window.hpp"

struct ImDrawData;
struct ImGuiContext;

namespace rulka::platform {

// The GUI events a native window event stands for (none for most).
std::vector<GuiEvent> gui_events_of(const WindowEvent& event, float points_per_pixel_x, float points_per_pixel_y);

class GuiIntegration {
 public:
  // Needs the ImGui context, with its fonts added, and the window's GL
  // context current. The font atlas is uploaded on the first new_frame.
  static std::expected<std::unique_ptr<GuiIntegration>, std::string> create(Window& window);
  ~GuiIntegration();
  GuiIntegration(const GuiIntegration&) = delete;
  GuiIntegration& operator=(const GuiIntegration&) = delete;

  // Collects the GUI events of one window event; true when there were any.
  bool handle_event(const WindowEvent& event);
  // The events collected since the last call.
  std::vector<GuiEvent> take_events();
  // Whether a text field holds the keyboard in the coming frame: ImGui's
  // answer for it, as the last frame's widgets left it (call before
  // ImGui::NewFrame).
  bool wants_text_input() const;
  // Before ImGui::NewFrame: display size and scale, time, and this frame's
  // burst of input.
  void new_frame(std::span<const GuiEvent> burst);
  // After ImGui::Render: paints into the bound framebuffer.
  void paint(ImDrawData* draw_data);
  // Shows the cursor shape ImGui asks for.
  void update_cursor();

 private:
  GuiIntegration() = default;
  Window* window_ = nullptr;
  ImGuiContext* context_ = nullptr;
  bool renderer_ready_ = false;
  std::vector<GuiEvent> collected_;
  unsigned long long first_counter_ = 0;  // SDL's performance counter at creation
  double last_time_ = 0.0;                // the GUI's input time of the last frame, seconds since creation
  int shown_cursor_ = -2;
  std::vector<void*> cursors_;  // SDL_Cursor*, by ImGuiMouseCursor
};

}  // namespace rulka::platform
