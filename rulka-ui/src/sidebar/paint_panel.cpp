/*
 * Draws the sidebar's paint controls: an editor for one material, a grid of the document's
 * materials, and buttons that run appearance commands on the selection. The document is read but
 * not written here; edits land in the caller's material copy, and changes leave as requests on the
 * panel's queue. When the caller passes no material, a label stands in for the editor while the
 * grid and the command buttons still show. Name, colour, presets and sliders all write to the same
 * copy and share one changed flag, so one pass pushes at most one material request.
 */
#include "rulka/ui/sidebar/paint_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/material_commands.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/record_copies.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "widgets/sidebar_controls.hpp"

namespace rulka::ui {
namespace {

// A preset row is filled by position, so the order of these floats must match the initialisers in
// kPresets; swapping two would still compile and give wrong materials.
struct FamilyPreset {
  MaterialFamily family;
  const char* message_id;
  float roughness, metallic, transmission, subsurface, emission;
};

// Table order is button order in the panel. Each family has one row, which lets the lookup treat
// the family as a key. The emission row's 1.5 lies above 1, which the emission slider allows
// because it runs to 8.
constexpr FamilyPreset kPresets[] = {
    {MaterialFamily::matte, "paint-preset-matte", 0.82f, 0, 0, 0, 0},
    {MaterialFamily::plastic, "paint-preset-plastic", 0.28f, 0, 0, 0, 0},
    {MaterialFamily::metal, "paint-preset-metal", 0.24f, 1, 0, 0, 0},
    {MaterialFamily::glass, "paint-preset-glass", 0.05f, 0, 0.72f, 0, 0},
    {MaterialFamily::wax, "paint-preset-wax", 0.62f, 0, 0, 0.62f, 0},
    {MaterialFamily::emission, "paint-preset-emission", 0.08f, 0, 0, 0, 1.5f},
};

// Turns NaN and both infinities into 0. Clamping alone can't be relied on for a NaN, since every
// ordered comparison with it is false.
float finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0f; }

// An id with no entry in the command table counts as disabled. Otherwise availability is judged
// against the document's current selection, so it can change from frame to frame.
bool command_enabled(const Document& document, CommandId id) {
  const CommandDescriptor* command = find_command(id);
  return command != nullptr && is_command_available(*command, document, document.selection);
}

// A text button, disabled unless `enabled`, that is a help target of `topic`.
bool material_command_button(const Localizer& localizer, const char* message_id, std::string_view topic, bool enabled,
                             ImVec2 size) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  // Text after "##" isn't drawn but is still part of the ImGui id, so two buttons whose
  // translations happen to match stay distinct.
  const std::string label = tr(localizer, message_id) + "##" + message_id;
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::Button(label.c_str(), size);
  ImGui::EndDisabled();
  // The click comes back through the help wrapper, so it is masked with `enabled` again: a
  // disabled button reports no click whatever the wrapper returns.
  return mark_help_target(context, last_item_response(clicked), topic).clicked && enabled;
}

// Index i here, in kSliderMaxima and in the `fields` array of show_paint_panel means the same
// property, so the three must be reordered or extended together.
constexpr std::array<const char*, 5> kSliderLabels{"paint-roughness", "paint-metallic", "paint-transmission",
                                                   "paint-subsurface", "paint-emission"};
// Upper ends of the sliders, whose lower end is 0: the first four properties run to 1, emission to
// 8.
constexpr std::array<float, 5> kSliderMaxima{1.0f, 1.0f, 1.0f, 1.0f, 8.0f};

// Where the sliders start: at 110 points, or after the longest label where a
// language's labels are longer.
float slider_column(const Localizer& localizer) {
  float widest = 0.0f;
  for (const char* id : kSliderLabels) widest = std::max(widest, ImGui::CalcTextSize(tr(localizer, id).c_str()).x);
  // The result is an x position within the window, hence the cursor's x is added. With the cursor
  // at 8, spacing 8 and a widest label of 120 the column is 136; with a widest label of 60 the sum
  // is 76 and 110 wins.
  return std::max(110.0f, ImGui::GetCursorPosX() + widest + ImGui::GetStyle().ItemSpacing.x);
}

}  // namespace

// Returns a copy, so the panel can edit it without touching the document. The result is empty both
// when no material is active and when the active id matches none in the model.
std::optional<Material> active_material_copy(const Document& document) {
  if (!document.active_material_id) return std::nullopt;
  for (const Material& material : document.model.materials) {
    if (material.id == *document.active_material_id) return material;
  }
  return std::nullopt;
}

namespace {
// Sets the family and its five values; colour and name stay.
void apply_family_preset(Material& material, MaterialFamily family) {
  // A family without a row leaves the material as it was, family included.
  for (const FamilyPreset& preset : kPresets) {
    if (preset.family != family) continue;
    material.family = family;
    material.roughness = preset.roughness;
    material.metallic = preset.metallic;
    material.transmission = preset.transmission;
    material.subsurface = preset.subsurface;
    material.emission_strength = preset.emission;
  }
}

// Sets `changed` on a click but doesn't clear it, so an earlier edit in the same frame is kept.
// Clicking the family already selected applies its preset again, which discards values moved by
// the sliders.
void show_material_presets(Material& material, bool& changed, const Localizer& localizer) {
  ImGui::PushID("paint_material_presets");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
  for (std::size_t i = 0; i < std::size(kPresets); ++i) {
    const FamilyPreset& preset = kPresets[i];
    // Odd indices stay on the line of the one before, so six presets make three rows: 0 and 1, 2
    // and 3, 4 and 5.
    if (i % 2 == 1) ImGui::SameLine();
    // Read once before the button, because a click changes material.family; testing the family
    // again for the pop could unbalance the style colour stack.
    const bool selected = material.family == preset.family;
    if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
    const std::string label = tr(localizer, preset.message_id) + "##" + preset.message_id;
    if (ImGui::Button(label.c_str(), ImVec2(118.0f, 28.0f))) {
      apply_family_preset(material, preset.family);
      changed = true;
    }
    if (selected) ImGui::PopStyleColor();
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
}

void show_material_library_header(const PanelContext& panel) {
  muted_label(tr(panel.localizer, "paint-material-library"));
  // Puts the button 32 points in from the right edge of the content. In a narrower window the
  // offset becomes 0, which ImGui takes as directly after the label.
  ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - 32.0f, 0.0f));
  if (add_icon_button(71, tr(panel.localizer, "paint-add-material")).clicked)
    panel.requests.push(request::AddPaintMaterial{});
}

// Builds the swatch list afresh on each call and draws each swatch by hand over an invisible
// button. The choice goes out as a request, so the outline moves once the document's active
// material changes.
void show_material_library_grid(ViewState& view, const PanelContext& panel, int columns, float swatch_size,
                                float spacing) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  const std::vector<MaterialSwatch> swatches = collect_material_swatches(panel.document.model.materials);
  const std::optional<Uuid> active = panel.document.active_material_id;
  ImGui::PushID("paint_material_library");
  // Column count and swatch size join the id path, so grids with different layouts in one window
  // don't share item ids.
  ImGui::PushID(columns);
  ImGui::PushID(static_cast<int>(swatch_size));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing, spacing));
  // Holds the click until the loop ends, so the request is pushed after the style and id stacks
  // are restored.
  std::optional<Uuid> picked;
  for (std::size_t i = 0; i < swatches.size(); ++i) {
    const MaterialSwatch& swatch = swatches[i];
    // With 7 columns, swatches 0, 7 and 14 start new rows. A column count of 0 or less skips the
    // modulo and gives each swatch its own line.
    if (columns > 0 && i % static_cast<std::size_t>(columns) != 0) ImGui::SameLine();
    sidebar::push_object_id(swatch.material_id);
    ImGui::PushID(static_cast<int>(i));  // duplicate ids stay distinct
    const bool clicked = ImGui::InvisibleButton("swatch", ImVec2(swatch_size, swatch_size));
    ImGui::PopID();
    ImGui::PopID();
    // The item rectangle and the response below both refer to the last item, so no other widget
    // may come between the invisible button and them. Drawing into the draw list adds no item.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList& draw_list = *ImGui::GetWindowDrawList();
    draw_list.AddRectFilled(min, max, to_im_color(swatch.color), 5.0f);
    // An empty optional compares unequal to any id, so with no active material no swatch gets the
    // accent outline.
    const bool is_active = active == swatch.material_id;
    draw_list.AddRect(min, max, is_active ? kAccentColor : IM_COL32(92, 92, 92, 255), 5.0f, 0, is_active ? 2.5f : 1.0f);
    ItemResponse response = mark_help_target(context, last_item_response(clicked), "paintPalette");
    response = attach_hover_help_text(response, swatch.name);
    if (response.clicked) picked = swatch.material_id;
  }
  ImGui::PopStyleVar();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  if (picked) {
    panel.requests.push(request::SetActiveMaterial{*picked});
    view.eyedropper_armed = false;
  }
}

// Each button tests the availability of the same command id it pushes; keep the two in step when
// changing either.
void show_material_clear_buttons(const PanelContext& panel) {
  if (material_command_button(panel.localizer, "paint-clear-material", "action-clearMaterial",
                              command_enabled(panel.document, CommandId::clear_material), ImVec2(120.0f, 28.0f))) {
    panel.requests.push(request::AppearanceCommand{CommandId::clear_material});
  }
  ImGui::SameLine();
  if (material_command_button(panel.localizer, "paint-clear-paint", "action-clearPaint",
                              command_enabled(panel.document, CommandId::clear_paint), ImVec2(120.0f, 28.0f))) {
    panel.requests.push(request::AppearanceCommand{CommandId::clear_paint});
  }
}
}  // namespace

// `material` is edited in place, and a change is also sent as a full copy together with the held
// control.
void show_paint_panel(std::optional<Material>& material, ViewState& view, const PanelContext& panel) {
  const Localizer& localizer = panel.localizer;
  if (!material) {
    muted_label(tr(localizer, "paint-no-materials"));
  } else {
    bool changed = false;
    muted_label(tr(localizer, "paint-material"));
    ImGui::SetNextItemWidth(-1.0f);
    // The drawing call must run on each pass, so its result is joined with `|=`; a
    // short-circuiting `||` would hide the widget once `changed` was true.
    changed |= sidebar::input_string("##paint-material-name", material->name);
    ImGui::Dummy(ImVec2(1.0f, 6.0f));
    // Shown sanitised; written back only when the user edits it.
    float color[4] = {finite_or_zero(material->color.r), finite_or_zero(material->color.g),
                      finite_or_zero(material->color.b), finite_or_zero(material->color.a)};
    if (ImGui::ColorEdit4("##paint-material-color", color, ImGuiColorEditFlags_AlphaBar)) {
      // Editing one channel writes all four, so a non-finite value in another channel is replaced
      // by the 0 shown for it.
      material->color = ColorRgba{std::clamp(color[0], 0.0f, 1.0f), std::clamp(color[1], 0.0f, 1.0f),
                                  std::clamp(color[2], 0.0f, 1.0f), std::clamp(color[3], 0.0f, 1.0f)};
      changed = true;
    }
    ImGui::Dummy(ImVec2(1.0f, 8.0f));
    muted_label(tr(localizer, "paint-presets"));
    show_material_presets(*material, changed, localizer);
    ImGui::Dummy(ImVec2(1.0f, 8.0f));
    const float column = slider_column(localizer);
    // These point into the caller's material, which a preset clicked above has already changed, so
    // the sliders show the preset's values in the same frame.
    const std::array<float*, 5> fields{&material->roughness, &material->metallic, &material->transmission,
                                       &material->subsurface, &material->emission_strength};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Each property's label, then its slider from the shared column.
      const std::string label = tr(localizer, kSliderLabels[i]);
      const std::string id = std::string("##") + kSliderLabels[i];
      changed |= add_slider_row(*fields[i], SliderRow{.label = label,
                                                      .range = FloatOption{0.0f, kSliderMaxima[i]},
                                                      .format = "%.2f",
                                                      .width = -1.0f,
                                                      .layout = SliderLayout::label_beside,
                                                      .column = column,
                                                      .slider_id = id});
    }
    // A colour pick, a slider drag or typing the name is one undo step.
    if (changed) panel.requests.push(request::ApplyMaterialPreset{*material, held_control()});
  }
  ImGui::Dummy(ImVec2(1.0f, 10.0f));
  ImGui::Separator();
  show_material_library_header(panel);
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  show_material_library_grid(view, panel, 7, 30.0f, 6.0f);
  ImGui::Dummy(ImVec2(1.0f, 10.0f));
  ImGui::Separator();
  muted_label(tr(localizer, "paint-selection"));
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  const float width = ImGui::GetContentRegionAvail().x;
  if (material_command_button(localizer, "paint-apply-material", "action-applyMaterial",
                              command_enabled(panel.document, CommandId::apply_material), ImVec2(width, 30.0f))) {
    panel.requests.push(request::AppearanceCommand{CommandId::apply_material});
  }
  show_material_clear_buttons(panel);
  if (material_command_button(localizer, "paint-clear-all", "action-clearAppearance",
                              command_enabled(panel.document, CommandId::clear_appearance), ImVec2(width, 28.0f))) {
    panel.requests.push(request::AppearanceCommand{CommandId::clear_appearance});
  }
}

}  // namespace rulka::ui
