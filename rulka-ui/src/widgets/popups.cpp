#include "rulka/ui/widgets/popups.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "rulka/ui/base/repaint.hpp"

namespace rulka::ui {
namespace {

constexpr float kMargin = 12.0f;
constexpr float kGap = 6.0f;  // between the button and the popup
constexpr float kRounding = 14.0f;
constexpr ImU32 kFill = IM_COL32(27, 29, 33, 255);
constexpr ImU32 kStroke = IM_COL32(67, 69, 76, 255);

// Keys of one popup in the window's storage.
struct PopupKeys {
  ImGuiID popup;
  ImGuiID linear;         // float: opening progress
  ImGuiID last_time;      // float: input time of the last step
  ImGuiID stepped;        // bool
  ImGuiID open_at_press;  // bool: the popup was open when the button went down
};

PopupKeys popup_keys(std::string_view popup_id) {
  const ImGuiID popup = ImGui::GetID(popup_id.data(), popup_id.data() + popup_id.size());
  const ImGuiID animation = ImHashStr("opening_animation", 0, popup);
  return PopupKeys{popup, animation, ImHashStr("time", 0, animation), ImHashStr("stepped", 0, animation),
                   ImHashStr("open_at_press", 0, popup)};
}

bool popup_is_open(ImGuiID id) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiPopupData& data : g.OpenPopupStack) {
    if (data.PopupId == id) return true;
  }
  return false;
}

void close_popup(ImGuiID id) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
    if (g.OpenPopupStack[level].PopupId == id) {
      ImGui::ClosePopupToLevel(level, true);
      return;
    }
  }
}

// A soft shadow: rounded rectangles growing outwards, fading with distance.
void paint_shadow(ImDrawList& draw_list, ImVec2 min, ImVec2 max, float alpha_scale) {
  const ImVec2 offset(0.0f, 8.0f);
  constexpr float kBlur = 22.0f;
  constexpr float kSpread = 2.0f;
  constexpr int kLayers = 8;
  constexpr float kAlpha = 130.0f;
  for (int i = kLayers; i >= 1; --i) {
    const float grow = kSpread + kBlur * static_cast<float>(i) / kLayers * 0.5f;
    const float weight = 1.0f - static_cast<float>(i - 1) / kLayers;
    const float alpha = kAlpha / kLayers * weight * 1.6f * alpha_scale;
    const auto a = static_cast<int>(std::clamp(alpha, 0.0f, 255.0f));
    draw_list.AddRectFilled(ImVec2(min.x + offset.x - grow, min.y + offset.y - grow),
                            ImVec2(max.x + offset.x + grow, max.y + offset.y + grow), IM_COL32(0, 0, 0, a),
                            kRounding + grow);
  }
}

}  // namespace

float step_popup_fade(PopupFade& fade, double now, bool open, bool animations) {
  const float target = open ? 1.0f : 0.0f;
  if (!animations || !fade.stepped) {
    // The first step starts closed so that a popup opened on its first frame
    // still fades in.
    fade.linear = animations ? 0.0f : target;
  }
  if (animations && fade.stepped) {
    const double dt = std::max(0.0, now - fade.last_time);
    const auto step = static_cast<float>(dt / kPopupOpeningSeconds);
    fade.linear = open ? std::min(1.0f, fade.linear + step) : std::max(0.0f, fade.linear - step);
  }
  fade.stepped = true;
  fade.last_time = now;
  return ease_out_quad(std::clamp(fade.linear, 0.0f, 1.0f));
}

float popup_top(float button_top, float button_bottom, float height, float gap, float screen_height) {
  const float below = button_bottom + gap;
  if (below + height <= screen_height) return below;
  const float above = button_top - gap - height;
  if (above >= 0.0f) return above;
  // Fits neither way: as low as it can go with its top on the screen.
  return std::max(0.0f, screen_height - height);
}

namespace detail {

bool begin_animated_popup(std::string_view popup_id, float width, const ItemResponse& button, float& opacity) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (is_help_mode_on(g)) return false;
  const PopupKeys keys = popup_keys(popup_id);
  ImGuiStorage& storage = *ImGui::GetStateStorage();

  // ImGui closes an open popup when the pointer goes down outside it, which
  // is before the button reports its click on release: remember whether the
  // popup was open at the press, so that the click closes it rather than
  // opening it again.
  const bool open_now = popup_is_open(keys.popup);
  if (button.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) storage.SetBool(keys.open_at_press, open_now);
  const bool clicked = button.clicked || button.activated_by_keyboard;
  bool open = open_now;
  if (clicked) {
    const bool was_open = open_now || storage.GetBool(keys.open_at_press, false);
    storage.SetBool(keys.open_at_press, false);
    if (was_open) {
      close_popup(keys.popup);
      open = false;
    } else {
      ImGui::OpenPopupEx(keys.popup, ImGuiPopupFlags_None);
      open = true;
    }
  }

  const std::optional<bool> animations = read_animations_enabled(g);
  PopupFade fade{storage.GetFloat(keys.linear, 0.0f), static_cast<double>(storage.GetFloat(keys.last_time, 0.0f)),
                 storage.GetBool(keys.stepped, false)};
  const float progress = step_popup_fade(fade, g.Time, open, animations.value_or(true));
  storage.SetFloat(keys.linear, fade.linear);
  storage.SetFloat(keys.last_time, static_cast<float>(fade.last_time));
  storage.SetBool(keys.stepped, fade.stepped);
  if (fade.linear > 0.0f && fade.linear < 1.0f) request_repaint(g);
  if (!open) return false;

  ImDrawList* parent_draw_list = ImGui::GetWindowDrawList();
  const float outer = width + 2.0f * kMargin;
  // Below the button, moved left as far as needed to stay on the screen, and
  // above it when its height (as last drawn) does not fit below.
  const float x = std::max(0.0f, std::min(button.min_x, ImGui::GetIO().DisplaySize.x - outer));
  const ImGuiID height_key = ImHashStr("height", 0, keys.popup);
  const float y =
      popup_top(button.min_y, button.max_y, storage.GetFloat(height_key, 0.0f), kGap, ImGui::GetIO().DisplaySize.y);
  ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always);
  ImGui::SetNextWindowSizeConstraints(ImVec2(outer, 0.0f), ImVec2(outer, FLT_MAX));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kMargin, kMargin));
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, kRounding);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, kFill);
  ImGui::PushStyleColor(ImGuiCol_Border, kStroke);
  const bool shown = ImGui::BeginPopupEx(
      keys.popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  if (!shown) return false;
  storage.SetFloat(height_key, ImGui::GetWindowHeight());
  // ImGui draws no shadow: paint it under the frame, on the window below.
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 max(min.x + ImGui::GetWindowWidth(), min.y + ImGui::GetWindowHeight());
  parent_draw_list->PushClipRectFullScreen();
  paint_shadow(*parent_draw_list, min, max, ImGui::GetStyle().Alpha);
  parent_draw_list->PopClipRect();
  opacity = progress;
  return true;
}

void end_animated_popup() {
  // The popup takes its size from what its contents needed last frame. When
  // they changed this frame (an area that follows its body a frame late, as
  // the preferences do), the size is only right in the next one: ask for it.
  // On a slow machine the fade can end before that frame would come.
  const ImGuiWindow& window = *ImGui::GetCurrentWindow();
  const auto extent = [](float max, float ideal, float start) {
    return static_cast<float>(static_cast<int>(std::max(max, ideal) - start));
  };
  const float width = extent(window.DC.CursorMaxPos.x, window.DC.IdealMaxPos.x, window.DC.CursorStartPos.x);
  const float height = extent(window.DC.CursorMaxPos.y, window.DC.IdealMaxPos.y, window.DC.CursorStartPos.y);
  if (std::abs(width - window.ContentSizeIdeal.x) >= 1.0f || std::abs(height - window.ContentSizeIdeal.y) >= 1.0f) {
    request_repaint(*ImGui::GetCurrentContext());
  }
  ImGui::EndPopup();
}

void push_contents_opacity(float opacity) {
  if (std::isfinite(opacity)) {
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * std::clamp(opacity, 0.0f, 1.0f));
  }
}

void pop_contents_opacity(float opacity) {
  if (std::isfinite(opacity)) ImGui::PopStyleVar();
}

}  // namespace detail

void apply_menu_style(ImGuiStyle& style) {
  style.FramePadding = ImVec2(2.0f, 0.0f);
  style.FrameBorderSize = 0.0f;
  style.Colors[ImGuiCol_Button] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
  style.ItemSpacing.y = 5.0f;
}

}  // namespace rulka::ui
