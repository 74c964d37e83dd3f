/*
 * Supplies the default render settings and brings a given set into range. Sanitising works on a
 * copy: each float that is clamped falls back to its own default when it is not finite, and the
 * integer counts and sizes are limited separately. Fields not named here pass through unchanged.
 */
#include "rulka/core/document/render_settings.hpp"

#include <algorithm>
#include <cmath>

namespace rulka {

namespace {

// A non-finite value takes the default; then the lower bound, then the upper.
float finite_clamp(float value, float fallback, float lower, float upper) {
  // Infinity also takes the default, not the nearest bound. The default is then clamped like any
  // other value.
  if (!std::isfinite(value)) value = fallback;
  return std::min(upper, std::max(lower, value));
}

}  // namespace

RenderSettingsWire default_render_settings() { return RenderSettingsWire{}; }

RenderSettingsWire sanitize_render_settings(const RenderSettingsWire& settings) {
  const RenderSettingsWire d{};
  RenderSettingsWire s = settings;
  s.sun_time_of_day = finite_clamp(s.sun_time_of_day, d.sun_time_of_day, 6, 18);

  std::uint32_t samples = s.path_trace_samples < 3 ? 2 : s.path_trace_samples;
  // The cap comes before the rounding: the largest 32-bit value would otherwise round up to 2^32
  // and wrap to 0.
  samples = std::min<std::uint32_t>(samples, 1024);
  // For 7 this is 2 * (7 - 3) = 8. As 1024 is even, 1023 rounds up to the cap and never past it.
  s.path_trace_samples = 2 * (samples - samples / 2);  // rounded up to even
  s.path_trace_width = std::clamp<std::uint32_t>(s.path_trace_width, 64, 8192);
  s.path_trace_height = std::clamp<std::uint32_t>(s.path_trace_height, 64, 8192);

  s.smooth_normal_angle_degrees = finite_clamp(s.smooth_normal_angle_degrees, d.smooth_normal_angle_degrees, 0, 180);
  s.environment_intensity = finite_clamp(s.environment_intensity, d.environment_intensity, 0, 4);
  s.environment_rotation_degrees = finite_clamp(s.environment_rotation_degrees, d.environment_rotation_degrees, 0, 360);
  s.reflection_probe_intensity = finite_clamp(s.reflection_probe_intensity, d.reflection_probe_intensity, 0, 2);
  s.reflection_probe_roughness_floor =
      finite_clamp(s.reflection_probe_roughness_floor, d.reflection_probe_roughness_floor, 0, 1);
  s.ambient_occlusion_radius = finite_clamp(s.ambient_occlusion_radius, d.ambient_occlusion_radius, 0, 32);
  s.ambient_occlusion_strength = finite_clamp(s.ambient_occlusion_strength, d.ambient_occlusion_strength, 0, 4);
  s.bloom_intensity = finite_clamp(s.bloom_intensity, d.bloom_intensity, 0, 3);
  s.bloom_radius = finite_clamp(s.bloom_radius, d.bloom_radius, 0.25f, 6);
  s.bloom_threshold = finite_clamp(s.bloom_threshold, d.bloom_threshold, 0, 8);
  s.exposure = finite_clamp(s.exposure, d.exposure, 0.1f, 4);
  s.vignette_strength = finite_clamp(s.vignette_strength, d.vignette_strength, 0, 1);
  // Zero becomes 1, so at least one sample remains.
  s.temporal_max_samples = s.temporal_max_samples == 0 ? 1 : std::min<std::uint32_t>(s.temporal_max_samples, 256);
  return s;
}

}  // namespace rulka
