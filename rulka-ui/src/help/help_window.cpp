#include "rulka/ui/help/help_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/shortcut_keys.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/hud_area.hpp"
#include "rulka/ui/widgets/remembered_height.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

constexpr ImU32 kDefaultText = IM_COL32(255, 255, 255, 255);

ImU32 text_color() { return ImGui::GetColorU32(ImGuiCol_Text); }

// A label at a given pixel size; `wrap` > 0 wraps at that width. `strong`
// draws it twice, a quarter pixel apart, as the interface has no bold face.
void sized_label(ImFont* font, float size, ImU32 color, std::string_view text, float wrap = 0.0f, bool strong = false) {
  if (font == nullptr) font = ImGui::GetFont();
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap, begin, end);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.AddText(font, size, pos, color, begin, end, wrap);
  if (strong) draw.AddText(font, size, ImVec2(pos.x + 0.25f, pos.y), color, begin, end, wrap);
  ImGui::Dummy(ImVec2(std::max(extent.x, 1.0f), std::max(extent.y, size)));
}

std::string join(std::string_view a, std::string_view b, std::string_view c) {
  std::string text(a);
  text += b;
  text += c;
  return text;
}

}  // namespace

const CommandDescriptor* help_topic_command(std::string_view topic) {
  if (!topic.starts_with("action-")) return nullptr;
  topic.remove_prefix(7);
  for (const CommandDescriptor& row : command_table()) {
    if (get_command_identifier(row.id) == topic) return &row;
  }
  return nullptr;
}

namespace {
// The card's bottom sits 14 above the clearance along the viewport's bottom;
// its frame, title and margins take 77 of its height, and its text at least
// a line (it scrolls).
constexpr float kCardFrame = 77.0f;
constexpr float kCardLeastText = 24.0f;
float bottom_clearance(bool timeline_open) { return timeline_open ? 180.0f : 128.0f; }
float card_bottom(const std::array<float, 4>& viewport, float clearance) { return viewport[3] - clearance - 14.0f; }
}  // namespace

float help_card_least_top(const std::array<float, 4>& viewport, bool timeline_open) {
  return card_bottom(viewport, bottom_clearance(timeline_open)) - kCardFrame - kCardLeastText;
}

HelpWindowInputs help_window_inputs(const HelpWindowState& help, const Localizer& localizer, bool timeline_open,
                                    const std::array<float, 4>& viewport) {
  HelpWindowInputs inputs;
  const float width = viewport[2] - viewport[0];
  inputs.width = std::clamp(std::isfinite(width) ? width - 28.0f : 360.0f, 120.0f, 360.0f);
  inputs.topic = help.help_topic.value_or("helpMode");
  inputs.command = help_topic_command(inputs.topic);
  inputs.localizer = &localizer;
  inputs.viewport = viewport;
  inputs.bottom_clearance = bottom_clearance(timeline_open);
  return inputs;
}

std::string help_shortcut_text(const CommandDescriptor& command) {
  return std::string(shortcut_label(command).value_or(""));
}

namespace {
void show_help_shortcut(const CommandDescriptor& command) {
  const std::string text = help_shortcut_text(command);
  sized_label(nullptr, 12.0f, kMutedColor, text);
}

void show_help_title(const Localizer& localizer, std::string_view topic) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2.0f));
  sized_label(nullptr, 11.0f, kMutedColor, tr(localizer, "help-title"));
  sized_label(nullptr, 13.0f, text_color(), tr(localizer, join("help-", topic, "-title")), 0.0f, true);
  ImGui::PopStyleVar();
}

void show_help_header(const CommandDescriptor* command, std::string_view topic, const Localizer& localizer) {
  const std::string_view glyph = command != nullptr ? command_icon_glyph(command->id) : help_topic_icon(topic);
  const IconText icon = icon_text_regular(glyph);
  const ImVec2 box = ImGui::GetCursorScreenPos();
  // The row's right end: the content width is the item width.
  const float right = box.x + ImGui::CalcItemWidth();
  ImGui::Dummy(ImVec2(20.0f, 20.0f));
  draw_glyph(*ImGui::GetWindowDrawList(), icon.font, 17.0f, ImVec2(box.x + 10.0f, box.y + 10.0f), kAccentColor,
             icon.text);
  ImGui::SameLine();
  ImGui::BeginGroup();
  show_help_title(localizer, topic);
  ImGui::EndGroup();
  if (command != nullptr) {
    const std::string text = help_shortcut_text(*command);
    const float width = ImGui::GetFont()->CalcTextSizeA(12.0f, FLT_MAX, 0.0f, text.c_str()).x;
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(std::max(right - width, ImGui::GetCursorScreenPos().x), box.y));
    ImGui::BeginGroup();
    show_help_shortcut(*command);
    ImGui::EndGroup();
  }
}

void show_help_section(const Localizer& localizer, std::string_view section, std::string_view topic, float wrap_width) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
  sized_label(nullptr, 11.0f, kMutedColor, tr(localizer, join("help-", section, "-heading")), 0.0f, true);
  sized_label(nullptr, 11.0f, text_color(), tr(localizer, join(join("help-", topic, "-"), section, "")), wrap_width);
  ImGui::PopStyleVar();
}

void show_help_sections(const Localizer& localizer, std::string_view topic, float wrap_width) {
  for (const std::string_view section : {"summary", "workflow", "notes"}) {
    ImGui::BeginGroup();
    show_help_section(localizer, section, topic, wrap_width);
    ImGui::EndGroup();
  }
}

void show_help_text_window(const HelpWindowInputs& inputs) {
  const float content = std::max(inputs.width - 30.0f, 92.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 10.0f));
  ImGui::BeginGroup();
  ImGui::PushItemWidth(content);
  ImGui::Dummy(ImVec2(content, 0.0f));
  show_help_header(inputs.command, inputs.topic, *inputs.localizer);
  const float bottom = card_bottom(inputs.viewport, inputs.bottom_clearance);
  const float top = inputs.top_bound.value_or(inputs.viewport[1] + 14.0f);
  float limit = bottom - top - kCardFrame;
  if (!(limit >= kCardLeastText)) limit = kCardLeastText;
  // The scroll area takes last frame's text height, up to the limit.
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID height_key = ImGui::GetID("rulka_help_text_height");
  const float height = std::clamp(storage.GetFloat(height_key, 60.0f), 1.0f, limit);
  if (ImGui::BeginChild("rulka_help_text", ImVec2(content, height), false)) {
    show_help_sections(*inputs.localizer, inputs.topic, content - ImGui::GetStyle().ScrollbarSize);
    set_remembered_height(storage, height_key, ImGui::GetCursorPosY());
  }
  ImGui::EndChild();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

ScreenRect show_help_overlay_frame(const HelpWindowInputs& inputs) {
  const std::array<float, 4>& v = inputs.viewport;
  HudArea area;
  area.id = "rulka_help_overlay";
  area.position = ImVec2(v[0] + 14.0f, v[3] - inputs.bottom_clearance - 14.0f);
  area.pivot = ImVec2(0.0f, 1.0f);
  area.constraint = ScreenRect{ImVec2(v[0], v[1]), ImVec2(v[2], v[3])};
  begin_hud_area(area, HudFrameStyle::help_overlay);
  show_help_text_window(inputs);
  return end_hud_area();
}
}  // namespace

void show_help_overlay(HelpWindowState& help, const Localizer& localizer, bool timeline_open,
                       const std::array<float, 4>& viewport) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  if (std::optional<std::string> topic = take_help_request(context)) help.help_topic = std::move(*topic);
  if (!help.help_mode) {
    help.help_window_rect.reset();
    return;
  }
  HelpWindowInputs inputs = help_window_inputs(help, localizer, timeline_open, viewport);
  // The info box, laid out earlier in this frame, stays uncovered.
  const ImGuiWindow* info = ImGui::FindWindowByName("rulka_viewport_info");
  const float card_right = viewport[0] + 14.0f + inputs.width;
  if (info != nullptr && info->Active && !info->Hidden && info->Pos.x < card_right) {
    inputs.top_bound = std::max(viewport[1] + 14.0f, info->Pos.y + info->Size.y + 8.0f);
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(std::max(viewport[2] - viewport[0] - 28.0f, 1.0f),
                                                                 std::max(viewport[3] - viewport[1] - 28.0f, 1.0f)));
  help.help_window_rect = show_help_overlay_frame(inputs);
}

}  // namespace rulka::ui
