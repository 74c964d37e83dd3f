/*
 * Draws the floating paint panel over the viewport: scope buttons, toggles, a small material
 * palette and, in brush scope, the brush size. paint_hud_place turns a viewport into a rectangle,
 * or into nothing when there is no room. show_paint_hud_overlay takes such a place, advances the
 * transition and passes opacity and an enabled flag through show_paint_hud_slot to show_paint_hud,
 * which opens the child window and draws the body. Scope, toggles and brush size are written
 * straight into ViewState and ToolOptions, while material changes go out as requests.
 */
#include "rulka/ui/sidebar/paint_hud.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "rulka/core/command/material_commands.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/widgets/messages.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "widgets/sidebar_controls.hpp"

namespace rulka::ui {
namespace {

// Declared here because functions above their definitions call them; the unnamed namespace is
// reopened further down to define them.
IdMap<PaletteSwatch> build_material_lookup(const Document &document);
void show_paint_hud(ViewState &view, ToolOptions &tools, const PanelContext &panel, const ScreenRect &rect);

constexpr float kHudButton = 34.0f;
// Equal to the distance from the panel's left edge to the viewport's right edge in paint_hud_rect,
// so a full slide moves the panel just outside the view.
constexpr float kPaintHudSlide = 164.0f;
constexpr float kSlot = 31.0f;
constexpr float kSlotSpacing = 4.0f;
// Four slots of 31 and three gaps of 4 make 136, which fits the 138 left of the panel's 150 after
// 6 of padding on each side. A fifth column would not fit.
constexpr int kPaletteColumns = 4;
constexpr ImU32 kSlotOutline = IM_COL32(92, 92, 92, 255);
constexpr ImU32 kEmptySlotFill = IM_COL32(55, 55, 55, 255);

struct HudButton {
  const char *message_id;
  std::uint8_t icon_id;
  const char *topic;
};

// A button's position is the PaintScope value it sets, so the order has to follow the enum.
constexpr HudButton kScopeButtons[] = {
    {"paint-scope-brush", 19, "paintScope-brush"},
    {"paint-scope-face", 17, "paintScope-face"},
    {"paint-scope-object", 18, "paintScope-object"},
};

// A 34 x 34 glyph button, selected when `on`; its click unless help mode
// swallowed it.
bool hud_button(const Localizer &localizer, const HudButton &button, bool on) {
  // The push and the pop further down test the same flag, which keeps the style stack balanced.
  if (on) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
  // The "##" prefix gives the button an ID without visible text; the glyph is drawn over it
  // afterwards.
  const std::string id = std::string("##") + button.message_id;
  const bool clicked = ImGui::Button(id.c_str(), ImVec2(kHudButton, kHudButton));
  if (on) ImGui::PopStyleColor();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  draw_glyph(*ImGui::GetWindowDrawList(), current_ui_fonts().phosphor_regular, 15.0f,
             ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f),
             ImGui::GetColorU32(on ? kAccentColor : sidebar::normal_text_color()), icon_glyph(button.icon_id));
  const ItemResponse response =
      mark_help_target(*ImGui::GetCurrentContext(), last_item_response(clicked), button.topic);
  // No tooltip in help mode, where the button serves as a help target instead.
  if (ImGui::IsItemHovered() && !is_help_mode_on(*ImGui::GetCurrentContext())) {
    show_tooltip_text(tr(localizer, button.message_id));
  }
  return response.clicked;
}

void show_paint_scope_buttons(ViewState &view, const Localizer &localizer) {
  for (std::uint8_t index = 0; index < 3; ++index) {
    const auto scope = static_cast<PaintScope>(index);
    if (index > 0) ImGui::SameLine();
    if (hud_button(localizer, kScopeButtons[index], view.paint_scope == scope)) {
      // Choosing a scope also disarms the eyedropper, even when that scope was already chosen.
      view.paint_scope = scope;
      view.eyedropper_armed = false;
    }
  }
}

// The details take the sidebar from the UV and scene pages, which would
// otherwise cover them.
void show_paint_details(ViewState &view) {
  view.paint_panel_shown = true;
  view.uv_tools_open = false;
  view.scene_panel_open = false;
}

void show_paint_toggle_buttons(ViewState &view, const Localizer &localizer) {
  struct Toggle {
    HudButton button;
    bool *value;
  };
  // Each entry points at its flag in the view, so one loop can read and flip all three; the
  // details entry is recognised by its address.
  const Toggle toggles[] = {
      {{"paint-eyedropper", 67, "paintPicker"}, &view.eyedropper_armed},
      {{"paint-show-details", 68, "paintDetails"}, &view.paint_panel_shown},
      {{"paint-ignore-back-faces", 39, "paintBackFaceMode"}, &view.paint_ignore_back_faces},
  };
  bool first = true;
  for (const Toggle &toggle : toggles) {
    if (!first) ImGui::SameLine();
    first = false;
    const bool details = toggle.value == &view.paint_panel_shown;
    // The details share the sidebar with the UV and scene pages: lit only
    // when they are what it shows, and turned on they are shown.
    const bool covered = details && (view.uv_tools_open || view.scene_panel_open);
    const bool on = *toggle.value && !covered;
    if (!hud_button(localizer, toggle.button, on)) continue;
    *toggle.value = !on;
    if (details && *toggle.value) show_paint_details(view);
  }
}

// Snaps the size itself because it runs before the slider does. Casting NaN or infinity to an
// integer would be undefined, and snapping rules both out.
void show_brush_size_caption(const ToolOptions &tools, const Localizer &localizer) {
  muted_label(tr(localizer, "paint-brush-size"));
  const std::string pixels =
      format_message_args1(localizer, "paint-brush-size-pixels",
                           {"size", std::to_string(static_cast<long long>(snapped_brush_size(tools.brush_size)))});
  const float width = ImGui::CalcTextSize(pixels.data(), pixels.data() + pixels.size()).x;
  // Right-aligned: the number starts its own width short of the content's right edge, but no
  // further left than the start of the line.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
  ImGui::PushStyleColor(ImGuiCol_Text, kMutedColor);
  ImGui::TextUnformatted(pixels.data(), pixels.data() + pixels.size());
  ImGui::PopStyleColor();
}

void show_brush_size_slider(ToolOptions &tools) {
  // The size is an interface value: clamping and rounding it on draw writes
  // the tool options only, never the document.
  tools.brush_size = snapped_brush_size(tools.brush_size);
  (void)show_with_help("paintScope-brush", [&] {
    float size = tools.brush_size;
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    const bool changed =
        ImGui::SliderFloat("##paint-brush-size", &size, 1.0f, 128.0f, "", ImGuiSliderFlags_AlwaysClamp);
    if (changed) tools.brush_size = snapped_brush_size(size);
    return changed;
  });
}

// Works on the rectangle of the last item, so it has to follow the slot's button directly. Colours
// go through GetColorU32 because the draw list does not apply the style alpha by itself; without
// it the slots would stay opaque while the panel fades.
void draw_slot(const std::optional<Uuid> &slot, const IdMap<PaletteSwatch> &lookup, bool active) {
  ImDrawList &draw = *ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  if (!slot) {
    draw.AddRectFilled(min, max, ImGui::GetColorU32(kEmptySlotFill), 4.0f);
    draw.AddRect(min, max, ImGui::GetColorU32(kSlotOutline), 4.0f, 0, 1.0f);
    draw_glyph(draw, current_ui_fonts().phosphor_regular, 10.0f, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f),
               ImGui::GetColorU32(kMutedColor), "\uE3D4");
    return;
  }
  const auto found = lookup.find(*slot);
  // An id without a material is drawn in the default colour rather than skipped, so the grid keeps
  // its shape.
  const Rgba8 color = found != lookup.end() ? found->second.color : Rgba8{};
  draw.AddRectFilled(min, max, ImGui::GetColorU32(to_im_color(color)), 4.0f);
  if (active) {
    draw.AddRect(min, max, ImGui::GetColorU32(kAccentColor), 4.0f, 0, 2.5f);
  } else {
    draw.AddRect(min, max, ImGui::GetColorU32(kSlotOutline), 4.0f, 0, 1.0f);
  }
}

// Left click on a material makes it active, and on the free slot asks for a new one. Right click
// on a material makes it active and opens the details; on the free slot it does nothing.
void show_quick_palette(ViewState &view, const PanelContext &panel) {
  const std::vector<std::optional<Uuid>> slots = paint_palette_slots(panel.document);
  const IdMap<PaletteSwatch> lookup = build_material_lookup(panel.document);
  ImGuiContext &context = *ImGui::GetCurrentContext();
  // Clicks act after the grid is drawn, so every slot draws from one state.
  std::optional<std::size_t> primary;
  std::optional<std::size_t> secondary;
  ImGui::PushID("paint_quick_palette");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kSlotSpacing, kSlotSpacing));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (i % kPaletteColumns != 0) ImGui::SameLine();
    // A fixed ID is enough for the free slot, as paint_palette_slots adds at most one.
    if (slots[i]) {
      sidebar::push_object_id(*slots[i]);
    } else {
      ImGui::PushID("empty-slot");
    }
    const bool pressed = ImGui::InvisibleButton("slot", ImVec2(kSlot, kSlot),
                                                ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    // The button reports a press for either mouse button, on release, so the one released in this
    // frame tells them apart.
    const bool right = pressed && ImGui::GetIO().MouseReleased[ImGuiMouseButton_Right];
    draw_slot(slots[i], lookup, slots[i] && slots[i] == panel.document.active_material_id);
    std::string hover;
    if (slots[i]) {
      const auto found = lookup.find(*slots[i]);
      if (found != lookup.end()) hover = found->second.name;
    } else {
      hover = tr(panel.localizer, "paint-add-material");
    }
    ItemResponse response = mark_help_target(context, last_item_response(pressed), "paintPalette");
    response = attach_hover_help_text(response, hover);
    // Tests the response rather than the raw press, so a click taken by help mode does nothing.
    if (response.clicked) (right ? secondary : primary) = i;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::PopID();

  if (primary) {
    if (const std::optional<Uuid> &slot = slots[*primary]) {
      panel.requests.push(request::SetActiveMaterial{*slot});
    } else {
      panel.requests.push(request::AddPaintMaterial{});
    }
    // A left click disarms the eyedropper on a material and on the free slot alike; a right click
    // leaves it armed.
    view.eyedropper_armed = false;
  }
  if (secondary && slots[*secondary]) {
    panel.requests.push(request::SetActiveMaterial{*slots[*secondary]});
    show_paint_details(view);
  }
}

}  // namespace

// Hangs the panel from the top right: a viewport with top 0 and right edge 1000 gives x from 836
// to 986, a margin of 14, and y from 258 to 684 in brush scope. The other scopes are 44 shorter,
// as they lack the size row.
ScreenRect paint_hud_rect(const std::array<float, 4> &viewport, PaintScope paint_scope) {
  const float height = paint_scope == PaintScope::brush ? 426.0f : 382.0f;
  const ImVec2 min(viewport[2] - 164.0f, viewport[1] + 258.0f);
  return {min, ImVec2(min.x + 150.0f, min.y + height)};
}

// Gives no place when the viewport is narrower than 176, which is 164 for the panel and its margin
// plus 12 on the left. A given top moves the panel at full height, then floor cuts the bottom. In
// brush scope with top 100 and floor 300, the span 100 to 526 becomes 200 high and is kept; with
// floor 210 just 110 remain and the result is empty.
std::optional<ScreenRect> paint_hud_place(const std::array<float, 4> &viewport, PaintScope paint_scope,
                                          std::optional<float> top, float floor) {
  ScreenRect rect = paint_hud_rect(viewport, paint_scope);
  if (rect.min.x < viewport[0] + 12.0f) return std::nullopt;
  if (top) {
    const float height = rect.max.y - rect.min.y;
    rect.min.y = *top;
    rect.max.y = *top + height;
  }
  rect.max.y = std::min(rect.max.y, floor);
  // The scope row, the toggles and a row of swatches.
  constexpr float kLeast = 120.0f;
  if (rect.max.y - rect.min.y < kLeast) return std::nullopt;
  return rect;
}

// Lists palette materials up to the limit, then one empty slot if there is room. A full palette
// has no empty slot and so offers no way to add a material.
std::vector<std::optional<Uuid>> paint_palette_slots(const Document &document) {
  std::vector<std::optional<Uuid>> slots;
  for (const Uuid &id : collect_palette_materials(document)) {
    if (slots.size() == kPaletteMaterialCount) break;
    slots.emplace_back(id);
  }
  if (slots.size() < kPaletteMaterialCount) slots.emplace_back(std::nullopt);
  return slots;
}

namespace {
// Every material's name and swatch colour; a later duplicate id wins.
IdMap<PaletteSwatch> build_material_lookup(const Document &document) {
  IdMap<PaletteSwatch> lookup;
  for (const Material &material : document.model.materials) {
    lookup.insert_or_assign(material.id, PaletteSwatch{material.name, material_display_color(material)});
  }
  return lookup;
}
}  // namespace

// Whole sizes from 1 to 128: 0.2 rounds to 0 and becomes 1, and 500 becomes 128. NaN and infinity
// give 16 and are tested first, because clamping does not remove NaN.
float snapped_brush_size(float size) {
  if (!std::isfinite(size)) return 16.0f;
  return std::clamp(std::round(size), 1.0f, 128.0f);
}

void show_paint_hud_body(ViewState &view, ToolOptions &tools, const PanelContext &panel) {
  show_paint_scope_buttons(view, panel.localizer);
  show_paint_toggle_buttons(view, panel.localizer);
  ImGui::Separator();
  // The palette keeps its place in every scope, so that choosing Brush does
  // not move a swatch under the pointer: the brush size row comes after it.
  show_quick_palette(view, panel);
  if (view.paint_scope == PaintScope::brush) {
    ImGui::Separator();
    show_brush_size_caption(tools, panel.localizer);
    show_brush_size_slider(tools);
  }
}

// A current key means the panel is coming in, with opacity equal to progress; a previous key alone
// means it is leaving, so at progress 0.25 it has opacity 0.75 and is disabled. With neither there
// is nothing to draw. Progress that is not finite counts as finished.
std::optional<PaintHudSlide> paint_hud_slide(const TransitionFrame<OverlayKey> &frame) {
  const float progress = std::isfinite(frame.progress) ? std::clamp(frame.progress, 0.0f, 1.0f) : 1.0f;
  if (frame.key) return PaintHudSlide{progress, true};
  if (frame.previous_key) return PaintHudSlide{1.0f - progress, false};
  return std::nullopt;
}

void show_paint_hud_slot(float t, bool enabled, ViewState &view, ToolOptions &tools, const PanelContext &panel,
                         const ScreenRect &place) {
  const float opacity = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 1.0f;
  // Fade and slide follow one value: at opacity 0.75 the panel sits 0.25 * 164 = 41 to the right
  // of its place.
  const float shift = (1.0f - opacity) * kPaintHudSlide;
  const ScreenRect moved{ImVec2(place.min.x + shift, place.min.y), ImVec2(place.max.x + shift, place.max.y)};
  // Multiplied into the current alpha rather than replacing it, so a fade set further out still
  // counts.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * opacity);
  ImGui::BeginDisabled(!enabled);
  show_paint_hud(view, tools, panel, moved);
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
}

void show_paint_hud_overlay(ViewState &view, ToolOptions &tools, const PanelContext &panel,
                            const std::optional<ScreenRect> &place) {
  const bool paint = panel.document.selection.mode == SelectionMode::paint;
  // Runs even when there is no place for the panel, so the transition keeps advancing while
  // nothing is drawn.
  const TransitionFrame<OverlayKey> frame = ease_overlay_transition(view.paint_transition, *ImGui::GetCurrentContext(),
                                                                    paint, 0.0f, view.preferences.animated_buttons);
  if (const std::optional<PaintHudSlide> slide = paint_hud_slide(frame); slide && place) {
    show_paint_hud_slot(slide->opacity, slide->enabled, view, tools, panel, *place);
  }
}

namespace {
// Draws the HUD over the viewport rectangle handed in by the overlays.
void show_paint_hud(ViewState &view, ToolOptions &tools, const PanelContext &panel, const ScreenRect &rect) {
  // The panel is placed by moving the cursor, so the old position is put back at the end and the
  // caller's layout goes on from there.
  const ImVec2 restore = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(rect.min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6.0f, 6.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(41, 46, 51, 199));
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(255, 255, 255, 31));
  const ImVec2 size(rect.max.x - rect.min.x, rect.max.y - rect.min.y);
  // Shorter than its content where the view is low: the wheel scrolls it.
  const ScreenRect full = paint_hud_rect({0.0f, 0.0f, 0.0f, 0.0f}, view.paint_scope);
  const bool whole = size.y >= full.max.y - full.min.y;
  if (ImGui::BeginChild("rulka_paint_hud", size, true,
                        ImGuiWindowFlags_NoScrollbar | (whole ? ImGuiWindowFlags_NoScrollWithMouse : 0))) {
    show_paint_hud_body(view, tools, panel);
  }
  // EndChild is due whether or not BeginChild returned true. The pops below have to match the two
  // colours and three style variables pushed above.
  ImGui::EndChild();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  ImGui::SetCursorScreenPos(restore);
}
}  // namespace

}  // namespace rulka::ui
