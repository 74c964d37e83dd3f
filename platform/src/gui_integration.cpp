/*
 * Connects SDL to ImGui: SDL events become GuiEvents, and a frame's burst of them becomes ImGui's
 * input state. handle_event translates and queues, take_events empties the queue, and new_frame
 * writes the burst it is given, with sizes and time, into ImGuiIO. It does not read the queue
 * itself, so the caller carries events from one to the other. The cursor shape and the finished
 * draw data travel the opposite way, through update_cursor and paint. The ImGui context must exist
 * before create and outlive the object, whose destructor still writes to it.
 */
#include "rulka/platform/gui_integration.hpp"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>

#include "sdl_modifiers.hpp"

namespace rulka::platform {
namespace {

// SDL numbers the middle button before the right one, while ImGui's MouseDown has right at 1 and
// middle at 2. A button outside these five gives -1, and gui_events_of then drops the event.
int button_index(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

// ImGui reads the returned pointer and does not free it, so the text lives in a static string
// until the next call. SDL's own copy is freed here, and a failed read becomes empty text.
const char* get_clipboard(void*) {
  static std::string text;
  char* clip = SDL_GetClipboardText();
  text = clip != nullptr ? clip : "";
  SDL_free(clip);
  return text.c_str();
}

void set_clipboard(void*, const char* text) { SDL_SetClipboardText(text); }

}  // namespace

// sx and sy scale pointer positions only, not wheel steps. An event without a native SDL event,
// such as modifiers_changed, yields nothing, and so do SDL types that have no case here.
std::vector<GuiEvent> gui_events_of(const WindowEvent& event, float sx, float sy) {
  std::vector<GuiEvent> events;
  if (event.native == nullptr) return events;
  const SDL_Event& e = *static_cast<const SDL_Event*>(event.native);
  switch (e.type) {
    case SDL_MOUSEMOTION:
      events.push_back({.kind = GuiEventKind::pointer_moved,
                        .x = static_cast<float>(e.motion.x) * sx,
                        .y = static_cast<float>(e.motion.y) * sy});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int button = button_index(e.button.button);
      if (button < 0) break;
      // SDL's mouse button events carry no modifiers, so the current keyboard state is asked for
      // instead.
      events.push_back({.kind = GuiEventKind::pointer_button,
                        .x = static_cast<float>(e.button.x) * sx,
                        .y = static_cast<float>(e.button.y) * sy,
                        .button = button,
                        .pressed = e.type == SDL_MOUSEBUTTONDOWN,
                        .modifiers = modifier_bits(static_cast<Uint16>(SDL_GetModState()))});
      break;
    }
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports reversed signs; multiplying by -1 undoes that, so a preciseY of
      // -1.5 arrives as 1.5.
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      events.push_back({.kind = GuiEventKind::wheel, .x = e.wheel.preciseX * flip, .y = e.wheel.preciseY * flip});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // For keys, button holds the scan code, the physical position that later indexes
      // io.KeysDown, and key holds the symbol the keyboard layout gives it.
      events.push_back({.kind = GuiEventKind::key,
                        .button = static_cast<int>(e.key.keysym.scancode),
                        .key = static_cast<int>(e.key.keysym.sym),
                        .pressed = e.type == SDL_KEYDOWN,
                        .repeat = e.key.repeat != 0,
                        .modifiers = modifier_bits(e.key.keysym.mod)});
      break;
    case SDL_TEXTINPUT: events.push_back({.kind = GuiEventKind::text, .text = e.text.text}); break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) events.push_back({.kind = GuiEventKind::pointer_left});
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        events.push_back({.kind = GuiEventKind::focus, .pressed = true});
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        events.push_back({.kind = GuiEventKind::focus, .pressed = false});
      break;
    default: break;
  }
  // new_frame dates a burst by this stamp, so it must stay SDL's own millisecond tick.
  for (GuiEvent& made : events) made.time_ms = e.common.timestamp;
  return events;
}

// Picks the time a frame stands for: that of its newest input, so a frame that runs late does not
// stretch the gaps between clicks. It never passes now, and it moves at least 0.0001 s beyond the
// previous frame because ImGui needs a positive DeltaTime. With previous 2.0 and now 2.05, a burst
// at 2.01 gives 2.01, and one at 1.99 gives 2.0001.
double gui_input_time(double previous, double now, std::optional<double> burst_time) {
  constexpr double kLeastStep = 1e-4;
  const double time = burst_time ? std::min(now, *burst_time) : now;
  return std::max(previous + kLeastStep, time);
}

// Needs a current ImGui context and a current OpenGL context. The window is only pointed to, so it
// must outlive this object. An early return destroys the half-built object, whose destructor copes
// with a missing context or painter.
std::expected<std::unique_ptr<GuiIntegration>, std::string> GuiIntegration::create(Window& window) {
  std::unique_ptr<GuiIntegration> gui(new GuiIntegration());
  gui->window_ = &window;
  gui->context_ = ImGui::GetCurrentContext();
  if (gui->context_ == nullptr) return std::unexpected("no GUI context");
  ImGuiIO& io = ImGui::GetIO();
  io.BackendPlatformName = "rulka_sdl";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  // Keys are SDL scan codes in io.KeysDown[], as ImGui's own SDL back end has them.
  const std::pair<ImGuiKey_, SDL_Scancode> keys[] = {
      {ImGuiKey_Tab, SDL_SCANCODE_TAB},
      {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
      {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT},
      {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
      {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},
      {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
      {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN},
      {ImGuiKey_Home, SDL_SCANCODE_HOME},
      {ImGuiKey_End, SDL_SCANCODE_END},
      {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
      {ImGuiKey_Delete, SDL_SCANCODE_DELETE},
      {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
      {ImGuiKey_Space, SDL_SCANCODE_SPACE},
      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},
      {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
      {ImGuiKey_A, SDL_SCANCODE_A},
      {ImGuiKey_C, SDL_SCANCODE_C},
      {ImGuiKey_V, SDL_SCANCODE_V},
      {ImGuiKey_X, SDL_SCANCODE_X},
      {ImGuiKey_Y, SDL_SCANCODE_Y},
      {ImGuiKey_Z, SDL_SCANCODE_Z},
  };
  for (const auto& [key, scancode] : keys) io.KeyMap[key] = scancode;
  io.SetClipboardTextFn = set_clipboard;
  io.GetClipboardTextFn = get_clipboard;
  // The order is that of ImGui's cursor numbers, since update_cursor uses them as indexes: 0 is
  // the arrow, 1 the text beam, 7 the hand. A cursor SDL cannot create stays in the list as null
  // to keep the later ones in place.
  const SDL_SystemCursor shapes[] = {SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZEALL,
                                     SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENESW,
                                     SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_NO};
  for (SDL_SystemCursor shape : shapes) gui->cursors_.push_back(SDL_CreateSystemCursor(shape));
  gui->renderer_ready_ = ImGui_ImplOpenGL3_Init("#version 450 core");
  if (!gui->renderer_ready_) return std::unexpected("the GUI painter cannot be created on OpenGL");
  gui->first_counter_ = SDL_GetPerformanceCounter();
  return gui;
}

GuiIntegration::~GuiIntegration() {
  // Another ImGui context may be current, and the shutdown calls act on the current one, so this
  // object's context is switched in for the clean-up and the former one restored afterwards.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  if (renderer_ready_) ImGui_ImplOpenGL3_Shutdown();
  if (context_ != nullptr) {
    ImGui::GetIO().SetClipboardTextFn = nullptr;
    ImGui::GetIO().GetClipboardTextFn = nullptr;
  }
  for (void* cursor : cursors_) {
    if (cursor != nullptr) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
  }
  ImGui::SetCurrentContext(previous);
}

// Returns whether the event meant anything to the GUI, not whether the GUI claimed it.
bool GuiIntegration::handle_event(const WindowEvent& event) {
  const PixelSize logical = window_->logical_size();
  (void)logical;
  // SDL reports pointer positions in window coordinates, which are points.
  std::vector<GuiEvent> events = gui_events_of(event, 1.0f, 1.0f);
  const bool any = !events.empty();
  for (GuiEvent& e : events) collected_.push_back(std::move(e));
  return any;
}

std::vector<GuiEvent> GuiIntegration::take_events() { return std::exchange(collected_, {}); }

// An active text field asks for text input for the next frame; NewFrame
// turns that into io.WantTextInput.
bool GuiIntegration::wants_text_input() const { return context_ != nullptr && context_->WantTextInputNextFrame > 0; }

// Prepares ImGuiIO for the ImGui::NewFrame that must follow. An empty burst still updates the
// sizes and the time.
void GuiIntegration::new_frame(std::span<const GuiEvent> burst) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  const PixelSize logical = window_->logical_size();
  const PixelSize drawable = window_->drawable_size();
  io.DisplaySize = ImVec2(static_cast<float>(logical.width), static_cast<float>(logical.height));
  // A window without area keeps the last scale, which avoids a division by zero. A logical width
  // of 800 with 1600 drawable pixels gives a scale of 2.
  if (logical.width > 0 && logical.height > 0) {
    io.DisplayFramebufferScale = ImVec2(static_cast<float>(drawable.width) / static_cast<float>(logical.width),
                                        static_cast<float>(drawable.height) / static_cast<float>(logical.height));
  }
  const double now = static_cast<double>(SDL_GetPerformanceCounter() - first_counter_) /
                     static_cast<double>(SDL_GetPerformanceFrequency());
  std::optional<double> burst_time;
  // The last event is the newest; a stamp of 0 counts as no stamp, and the frame then uses the
  // current time.
  if (!burst.empty() && burst.back().time_ms != 0) {
    // SDL stamps events with its millisecond tick; the difference is right
    // across the tick's wrap-around.
    const Uint32 age_ms = SDL_GetTicks() - burst.back().time_ms;
    // With now at 3.0 and an age of 25 ms, the burst dates from 2.975.
    burst_time = now - static_cast<double>(age_ms) / 1000.0;
  }
  const double time = gui_input_time(last_time_, now, burst_time);
  io.DeltaTime = static_cast<float>(time - last_time_);
  last_time_ = time;

  for (const GuiEvent& e : burst) {
    switch (e.kind) {
      case GuiEventKind::pointer_moved: io.MousePos = ImVec2(e.x, e.y); break;
      case GuiEventKind::pointer_button:
        io.MousePos = ImVec2(e.x, e.y);
        // MouseDown and KeysDown hold states, not transitions: a press and its release in the same
        // burst leave only the release, so a click needs them in separate bursts.
        if (e.button >= 0 && e.button < 5) io.MouseDown[e.button] = e.pressed;
        break;
      // This position is ImGui's mark for no mouse, so nothing stays hovered.
      case GuiEventKind::pointer_left: io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX); break;
      case GuiEventKind::wheel:
        // Wheel steps add up within a burst; ImGui clears the sums when the frame ends.
        io.MouseWheel += e.y;
        io.MouseWheelH += e.x;
        break;
      case GuiEventKind::key:
        if (e.button >= 0 && e.button < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[e.button] = e.pressed;
        io.KeyShift = (e.modifiers & kModShift) != 0;
        io.KeyCtrl = (e.modifiers & kModCtrl) != 0;
        io.KeyAlt = (e.modifiers & kModAlt) != 0;
        io.KeySuper = (e.modifiers & kModSuper) != 0;
        break;
      case GuiEventKind::text: io.AddInputCharactersUTF8(e.text.c_str()); break;
      case GuiEventKind::focus:
        if (!e.pressed) {
          // Keys and buttons released while another window had the focus.
          std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
          std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
          io.KeyShift = io.KeyCtrl = io.KeyAlt = io.KeySuper = false;
        }
        break;
    }
  }
}

void GuiIntegration::update_cursor() {
  const ImGuiMouseCursor wanted = ImGui::GetMouseCursor();
  if (wanted == shown_cursor_) return;
  shown_cursor_ = wanted;
  // ImGui either wants no cursor or draws its own, and the system's would then show as a second
  // one.
  if (wanted == ImGuiMouseCursor_None || ImGui::GetIO().MouseDrawCursor) {
    SDL_ShowCursor(SDL_FALSE);
    return;
  }
  // The clamp keeps a cursor number beyond the list inside it; ImGuiMouseCursor_None, which is -1,
  // has already returned above.
  const auto index = static_cast<std::size_t>(std::clamp(wanted, 0, static_cast<int>(cursors_.size()) - 1));
  if (cursors_[index] != nullptr) SDL_SetCursor(static_cast<SDL_Cursor*>(cursors_[index]));
  SDL_ShowCursor(SDL_TRUE);
}

// The OpenGL context must be current, and the draw data comes from ImGui::Render.
void GuiIntegration::paint(ImDrawData* draw_data) { ImGui_ImplOpenGL3_RenderDrawData(draw_data); }

}  // namespace rulka::platform
