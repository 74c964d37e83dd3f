#pragma once
// The project's render settings. Member defaults are the defaults of a new
// project; `sanitize_render_settings` brings stored or edited values back
// into range.
#include <cstdint>
#include <optional>
#include <string>

#include "rulka/base/uuid.hpp"

namespace rulka {

// A single value, kept so the stored record round-trips.
enum class QualityPreset : std::uint8_t { realtime = 0 };
enum class MaterialPreviewStyle : std::uint8_t { material = 0, clay = 1 };
enum class ToneMapper : std::uint8_t { aces = 0, filmic = 1, reinhard = 2, linear = 3 };

struct RenderSettingsWire {
  std::optional<Uuid> scene_camera_id;
  bool uses_scene_lights = false;
  QualityPreset quality_preset = QualityPreset::realtime;
  float sun_time_of_day = 14.0f;  // hour of the day, 6..18
  bool is_studio_renderer_enabled = false;
  bool is_diffuse_path_preview_enabled = false;
  std::uint32_t path_trace_samples = 128;  // even, 2..1024
  std::uint32_t path_trace_width = 1920;   // 64..8192
  std::uint32_t path_trace_height = 1080;  // 64..8192
  bool uses_smooth_normals = false;
  float smooth_normal_angle_degrees = 70.0f;
  bool is_ambient_occlusion_enabled = true;
  bool is_bloom_enabled = true;
  bool are_textures_enabled = true;
  bool is_environment_enabled = false;
  bool are_hdr_reflections_enabled = false;
  bool are_reflection_probes_enabled = true;
  bool are_screen_space_reflections_enabled = false;
  MaterialPreviewStyle material_preview_style = MaterialPreviewStyle::material;
  ToneMapper tone_mapper = ToneMapper::aces;
  bool is_temporal_refinement_enabled = true;
  std::string environment_map = "studio_small_01_1k";
  float environment_intensity = 1.0f;
  float environment_rotation_degrees = 0.0f;
  float reflection_probe_intensity = 0.68f;
  float reflection_probe_roughness_floor = 0.18f;
  float ambient_occlusion_radius = 10.5f;
  float ambient_occlusion_strength = 1.65f;
  float bloom_intensity = 0.55f;
  float bloom_radius = 1.35f;
  float bloom_threshold = 1.35f;
  float exposure = 1.0f;
  float vignette_strength = 0.08f;
  std::uint32_t temporal_max_samples = 64;  // 1..256
  friend bool operator==(const RenderSettingsWire&, const RenderSettingsWire&) = default;
};

RenderSettingsWire default_render_settings();

// Every numeric field made finite (else its default) and clamped into range.
RenderSettingsWire sanitize_render_settings(const RenderSettingsWire& settings);
inline RenderSettingsWire sanitized_render_settings(RenderSettingsWire settings) {
  return sanitize_render_settings(settings);
}

}  // namespace rulka
