/*
 * Builds the renderer options popup: tone mapping, normals, reflections, environment, occlusion,
 * bloom and path tracing. The controls edit the session's render settings in place through
 * references, so a change is there for the next reader without an apply step; file import and path
 * rendering go out as shell requests instead. The scroll region wraps the whole list and sizes
 * itself from the content height measured in the frame before.
 */
#include "rulka/ui/dialogs/renderer_options.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/dialogs/path_render.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/option_rows.hpp"
#include "rulka/ui/widgets/remembered_height.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// Pairs the identifier stored in the settings with the localisation key of its name; the table's
// order is the order in the menu.
struct BuiltInEnvironment {
  std::string_view identifier;
  std::string_view message;
};
constexpr BuiltInEnvironment kBuiltInEnvironments[] = {
    {"studio_small_01_1k", "renderer-studio-01"},   {"studio_small_02_1k", "renderer-studio-02"},
    {"ferndale_studio_09_1k", "renderer-ferndale"}, {"voortrekker_interior_1k", "renderer-voortrekker"},
    {"farmland_overcast_1k", "renderer-farmland"},  {"museum_of_history_1k", "renderer-museum"},
};

// The position in this table is cast to and from ToneMapper, so its order has to match the enum's
// values.
constexpr std::string_view kToneMappers[] = {"renderer-aces", "renderer-filmic", "renderer-reinhard",
                                             "renderer-linear"};

// The label id also scopes the ImGui id, so many rows can share "##check" without clashing.
bool labelled_checkbox(const Localizer& localizer, std::string_view label_id, bool& value, bool enabled) {
  const std::string label = tr(localizer, label_id);
  ImGui::BeginDisabled(!enabled);
  ImGui::PushID(label_id.data(), label_id.data() + label_id.size());
  const bool changed = add_checkbox("##check", &value);
  ImGui::SameLine();
  ImGui::TextUnformatted(label.c_str());
  ImGui::PopID();
  ImGui::EndDisabled();
  return changed;
}

void show_environment_choice(RenderSettingsWire& settings, const std::vector<std::string>& environments,
                             const Localizer& localizer) {
  ImGui::TextUnformatted(tr(localizer, "renderer-environment-map").c_str());
  ImGui::BeginDisabled(!settings.is_environment_enabled);
  // The closed box must name whichever environment is chosen, so built-in names are looked up
  // here. The entries below need no lookup: built-ins bring their message and the others go by
  // file name.
  const std::string closed = environment_display_name(localizer, settings.environment_map, true);
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##renderer_environment", closed.c_str())) {
    const auto entry = [&](const std::string& text, const std::string& identifier, int index) {
      // The index runs on through both loops, so two entries with the same text still have
      // separate ids.
      ImGui::PushID(index);
      if (ImGui::Selectable(text.c_str(), settings.environment_map == identifier)) {
        settings.environment_map = identifier;
      }
      ImGui::PopID();
    };
    int index = 0;
    for (const BuiltInEnvironment& builtin : kBuiltInEnvironments) {
      entry(tr(localizer, builtin.message), std::string(builtin.identifier), index++);
    }
    for (const std::string& identifier : environments) {
      entry(environment_display_name(localizer, identifier, false), identifier, index++);
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
}

}  // namespace

RendererOptionsAreas renderer_options_areas(UiState& ui) {
  return {ui.session.render_settings, ui.session.environments, ui.path_render, ui.shell, ui.localizer};
}

// The row refers to the label's text through a view, so that text must outlive it. The callers
// here build the row inside the add_slider_row call, where a temporary string lasts until the call
// is done.
SliderRow renderer_option_row(std::string_view label, float minimum, float maximum, float step, bool enabled) {
  return SliderRow{.label = label,
                   .range = FloatOption{minimum, maximum, step},
                   .format = "%.2f",
                   .gesture = SliderGesture::snap_from_minimum,
                   .enabled = enabled,
                   .id_scope = label,
                   .flags = ImGuiSliderFlags_AlwaysClamp};
}

// Without a built-in match, "user:maps/sunset.hdr" loses its prefix, folder and extension and
// becomes "sunset".
std::string environment_display_name(const Localizer& localizer, std::string_view identifier, bool name_builtins) {
  if (name_builtins) {
    for (const BuiltInEnvironment& builtin : kBuiltInEnvironments) {
      if (builtin.identifier == identifier) return tr(localizer, builtin.message);
    }
  }
  std::string_view rest = identifier;
  if (rest.size() >= 5 && rest.starts_with("user:")) rest.remove_prefix(5);
  const std::string whole(rest);
  // The stem of the last component; file names are stored as UTF-8 text.
  const std::filesystem::path path(std::u8string(whole.begin(), whole.end()));
  const std::u8string stem = path.stem().u8string();
  // A path that ends in a separator, such as "maps/", has no stem, so the text is shown whole
  // rather than as a blank entry.
  if (stem.empty()) return whole;
  return std::string(stem.begin(), stem.end());
}

void show_renderer_options_scroll(const RendererOptionsAreas& areas, const ScreenRect& available) {
  // Leaves 150 points of the available height free: 1000 gives a limit of 850. For 200 the result
  // would be 50, which is raised to 120, so the limit also stays above the 64 that the clamp below
  // needs as its lower bound.
  float limit = available.max.y - available.min.y - 150.0f;
  if (!(limit >= 120.0f)) limit = 120.0f;
  // The child cannot size itself to its contents inside an auto-sized
  // popup: it takes last frame's content height, up to the limit.
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID height_key = ImGui::GetID("rulka_renderer_options_scroll_height");
  // The storage and key are taken before BeginChild because the child window has a storage of its
  // own. The first frame finds no entry and starts from 120.
  const float content = storage.GetFloat(height_key, 120.0f);
  const float height = std::clamp(content, 64.0f, limit);
  if (ImGui::BeginChild("rulka_renderer_options_scroll", ImVec2(300.0f, height), false,
                        ImGuiWindowFlags_AlwaysUseWindowPadding)) {
    show_renderer_options(areas);
    // The cursor position counts from the top of the content, scrolled or not, so with the bottom
    // padding added it is the full height to use next frame.
    set_remembered_height(storage, height_key, ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y);
  }
  ImGui::EndChild();
}

void show_renderer_options(const RendererOptionsAreas& areas) {
  RenderSettingsWire& s = areas.settings;
  const Localizer& localizer = areas.localizer;
  ImGui::TextUnformatted(tr(localizer, "renderer-title").c_str());

  ImGui::TextUnformatted(tr(localizer, "renderer-tone-map").c_str());
  for (std::uint8_t mapper = 0; mapper < 4; ++mapper) {
    if (mapper > 0) ImGui::SameLine();
    const std::string label = tr(localizer, kToneMappers[mapper]);
    ImGui::PushID(mapper);
    const bool selected = static_cast<std::uint8_t>(s.tone_mapper) == mapper;
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    // Given the text's own size, the selectable does not stretch across the popup, which leaves
    // room for the next one on the same line.
    if (ImGui::Selectable(label.c_str(), selected, 0, size)) s.tone_mapper = static_cast<ToneMapper>(mapper);
    ImGui::PopID();
  }

  (void)labelled_checkbox(localizer, "renderer-idle-refinement", s.is_temporal_refinement_enabled, true);
  (void)labelled_checkbox(localizer, "renderer-smooth-normals", s.uses_smooth_normals, true);
  // Hiding the row leaves the stored angle alone, so it is back when smoothing is switched on
  // again.
  if (s.uses_smooth_normals) {
    (void)add_slider_row(s.smooth_normal_angle_degrees,
                         renderer_option_row(tr(localizer, "renderer-smooth-angle"), 0.0f, 180.0f, 1.0f, true));
  }
  (void)add_slider_row(s.exposure, renderer_option_row(tr(localizer, "renderer-exposure"), 0.45f, 2.4f, 0.01f, true));
  (void)labelled_checkbox(localizer, "renderer-reflection-probes", s.are_reflection_probes_enabled, true);
  if (s.are_reflection_probes_enabled) {
    (void)add_slider_row(s.reflection_probe_intensity,
                         renderer_option_row(tr(localizer, "renderer-probe-intensity"), 0.0f, 2.0f, 0.05f, true));
    (void)add_slider_row(s.reflection_probe_roughness_floor,
                         renderer_option_row(tr(localizer, "renderer-probe-floor"), 0.0f, 0.75f, 0.01f, true));
  }
  (void)labelled_checkbox(localizer, "renderer-hdr-reflections", s.are_hdr_reflections_enabled,
                          s.is_environment_enabled);
  show_environment_choice(s, areas.environments, localizer);
  // The button only sends a request with its translated texts; it stays usable while the
  // environment is off, and the chosen map does not change here.
  if (ImGui::Button(tr(localizer, "renderer-import-hdr").c_str())) {
    areas.shell.push(HdrImportRequest{tr(localizer, "renderer-import-hdr"), tr(localizer, "renderer-hdr-file"),
                                      tr(localizer, "renderer-import-error")});
  }
  (void)add_slider_row(s.environment_intensity, renderer_option_row(tr(localizer, "renderer-environment-intensity"),
                                                                    0.0f, 4.0f, 0.05f, s.is_environment_enabled));
  // The rotation row disappears with the environment off, while the intensity row above is only
  // greyed out.
  if (s.is_environment_enabled) {
    (void)add_slider_row(s.environment_rotation_degrees,
                         renderer_option_row(tr(localizer, "renderer-environment-rotation"), 0.0f, 360.0f, 1.0f, true));
  }
  (void)add_slider_row(s.ambient_occlusion_strength, renderer_option_row(tr(localizer, "renderer-ao-strength"), 0.2f,
                                                                         4.0f, 0.05f, s.is_ambient_occlusion_enabled));
  (void)add_slider_row(s.bloom_intensity, renderer_option_row(tr(localizer, "renderer-bloom-intensity"), 0.0f, 2.5f,
                                                              0.05f, s.is_bloom_enabled));
  ImGui::Separator();

  (void)show_with_help("diffusePathPreview", [&] {
    // The preview can be toggled only while the studio renderer is on; its stored value is kept
    // when the box is disabled.
    ImGui::BeginDisabled(!s.is_studio_renderer_enabled);
    const bool changed = add_checkbox("##trace_preview", &s.is_diffuse_path_preview_enabled);
    (void)attach_hover_help(last_item_response(changed, changed), tr(localizer, "trace-preview-help"));
    ImGui::SameLine();
    ImGui::TextUnformatted(tr(localizer, "trace-preview-title").c_str());
    ImGui::EndDisabled();
    return changed;
  });
  // The render controls share the preview's help id, so both lead to the same help topic.
  section_with_help("diffusePathPreview",
                    [&] { show_path_render_controls(areas.path_render, s, areas.shell, localizer); });
}

}  // namespace rulka::ui
