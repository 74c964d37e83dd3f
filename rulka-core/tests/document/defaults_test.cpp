/*
 * Checks the starting values of the editor state, render settings and material presets, together
 * with the sanitisers that bring stored values back into range. The sanitiser tests are tables
 * that pair one input with the exact result expected for it. Finite values beyond a limit move to
 * that limit, while NaN and infinity are replaced by a fixed ordinary value. Floats are compared
 * exactly, so changing a default or a limit in the library means changing it here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/document/render_settings.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Constants at namespace scope can be used inside the captureless lambdas of the settings table
// below.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(EditorStateDefaults, Values) {
  const EditorState state = default_editor_state();
  EXPECT_EQ(state.camera.projection, CameraProjection::perspective);
  EXPECT_EQ(state.camera.target, (Vector3{0, 1, 0}));
  EXPECT_EQ(state.camera.distance, 6.0f);
  EXPECT_EQ(state.camera.yaw, 0.65f);
  EXPECT_EQ(state.camera.pitch, 0.45f);
  EXPECT_EQ(state.camera.orthographic_scale, 4.5f);
  EXPECT_EQ(state.grid, (GridState{4, 15.0f, true}));
  EXPECT_EQ(state.selection, SelectionState{});
  EXPECT_EQ(state.active_tool, CommandId::move);
}

// A count halfway between two powers goes up: 3 gives 4, 6 gives 8 and 48 gives 64, while 5 is
// nearer to 4 and drops to it. Results stay within 1 to 64, so 0 becomes 1 and 1000 becomes 64.
TEST(SanitizeGridState, SubdivisionsSnapToPowersOfTwo) {
  // The last input is the largest 32-bit value. The next power of two, 4294967296, does not fit in
  // 32 bits, yet the result must still be 64.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases{
      {0, 1}, {1, 1}, {3, 4}, {5, 4}, {6, 8}, {12, 16}, {24, 32}, {48, 64}, {64, 64}, {1000, 64}, {4294967295u, 64}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(sanitize_grid_state({in, 15, true}).subdivisions, out) << in;
  }
}

// Finite angles are rounded to one decimal and held to 1 to 180. 7.25 is exact in binary, so it is
// a true tie and has to go up to 7.3. Negative infinity gives 15 and not the lower limit 1, so it
// must not be treated as a merely small number.
TEST(SanitizeGridState, RotationSnap) {
  const std::vector<std::pair<float, float>> cases{{0.04f, 1.0f}, {7.25f, 7.3f}, {500, 180},
                                                   {kNaN, 15},    {-kInf, 15},   {15, 15}};
  for (const auto& [in, out] : cases) {
    const GridState grid = sanitize_grid_state({4, in, false});
    EXPECT_EQ(grid.rotation_snap_degrees, out) << in;
    // Visibility goes in as false, the opposite of the default, so a sanitiser that rebuilt the
    // grid from defaults would fail here.
    EXPECT_FALSE(grid.is_visible);
  }
}

TEST(RenderSettings, SanitiseTable) {
  // One row: set spoils a single field of otherwise default settings, and check looks at that
  // field after sanitising.
  struct Case {
    const char* name;
    std::function<void(RenderSettingsWire&)> set;
    std::function<bool(const RenderSettingsWire&)> check;
  };
  // Sample counts go up to the next even number within 2 to 1024, so 3 gives 4 and 1023 gives
  // 1024. Rotation is clamped, not wrapped: 720 gives 360 and -30 gives 0. An infinite sun time
  // gives 14 rather than the upper limit 18. An empty environment name is a legal value and is
  // kept.
  const std::vector<Case> cases{
      {"samples 0", [](auto& s) { s.path_trace_samples = 0; }, [](auto& s) { return s.path_trace_samples == 2; }},
      {"samples 1", [](auto& s) { s.path_trace_samples = 1; }, [](auto& s) { return s.path_trace_samples == 2; }},
      {"samples 3", [](auto& s) { s.path_trace_samples = 3; }, [](auto& s) { return s.path_trace_samples == 4; }},
      {"samples 5", [](auto& s) { s.path_trace_samples = 5; }, [](auto& s) { return s.path_trace_samples == 6; }},
      {"samples 1023", [](auto& s) { s.path_trace_samples = 1023; },
       [](auto& s) { return s.path_trace_samples == 1024; }},
      {"samples 5000", [](auto& s) { s.path_trace_samples = 5000; },
       [](auto& s) { return s.path_trace_samples == 1024; }},
      {"width 10", [](auto& s) { s.path_trace_width = 10; }, [](auto& s) { return s.path_trace_width == 64; }},
      {"width 10000", [](auto& s) { s.path_trace_width = 10000; }, [](auto& s) { return s.path_trace_width == 8192; }},
      {"height 1", [](auto& s) { s.path_trace_height = 1; }, [](auto& s) { return s.path_trace_height == 64; }},
      {"temporal 0", [](auto& s) { s.temporal_max_samples = 0; }, [](auto& s) { return s.temporal_max_samples == 1; }},
      {"temporal 999", [](auto& s) { s.temporal_max_samples = 999; },
       [](auto& s) { return s.temporal_max_samples == 256; }},
      {"sun inf", [](auto& s) { s.sun_time_of_day = kInf; }, [](auto& s) { return s.sun_time_of_day == 14; }},
      {"sun 3", [](auto& s) { s.sun_time_of_day = 3; }, [](auto& s) { return s.sun_time_of_day == 6; }},
      {"sun 20", [](auto& s) { s.sun_time_of_day = 20; }, [](auto& s) { return s.sun_time_of_day == 18; }},
      {"exposure 0", [](auto& s) { s.exposure = 0; }, [](auto& s) { return s.exposure == 0.1f; }},
      {"bloom radius NaN", [](auto& s) { s.bloom_radius = kNaN; }, [](auto& s) { return s.bloom_radius == 1.35f; }},
      {"env rotation 720", [](auto& s) { s.environment_rotation_degrees = 720; },
       [](auto& s) { return s.environment_rotation_degrees == 360; }},
      {"env rotation -30", [](auto& s) { s.environment_rotation_degrees = -30; },
       [](auto& s) { return s.environment_rotation_degrees == 0; }},
      {"empty environment", [](auto& s) { s.environment_map.clear(); },
       [](auto& s) { return s.environment_map.empty(); }},
      {"smooth angle 200", [](auto& s) { s.smooth_normal_angle_degrees = 200; },
       [](auto& s) { return s.smooth_normal_angle_degrees == 180; }},
      {"vignette NaN", [](auto& s) { s.vignette_strength = kNaN; },
       [](auto& s) { return s.vignette_strength == 0.08f; }},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    // Every row starts from fresh defaults, so one row's bad value cannot leak into the next.
    RenderSettingsWire settings = default_render_settings();
    test_case.set(settings);
    const RenderSettingsWire once = sanitize_render_settings(settings);
    EXPECT_TRUE(test_case.check(once));
    EXPECT_EQ(sanitized_render_settings(once), once);  // idempotent
  }
}

TEST(RenderSettings, DefaultsAreSane) {
  const RenderSettingsWire d = default_render_settings();
  EXPECT_EQ(d.environment_map, "studio_small_01_1k");
  EXPECT_EQ(d.path_trace_samples, 128u);
  EXPECT_FALSE(d.scene_camera_id);
  // The defaults must already satisfy the sanitiser, or untouched settings would change when
  // sanitised. For example, 128 samples is even and lies within 2 to 1024.
  EXPECT_EQ(sanitize_render_settings(d), d);
}

TEST(MaterialPresets, Table) {
  const auto first = material_presets();
  const auto second = material_presets();
  // Stops the test on a wrong count, since the code below indexes up to entry 31.
  ASSERT_EQ(first.size(), 32u);
  std::set<Uuid> ids;
  for (std::size_t i = 0; i < first.size(); ++i) {
    Material a = first[i];
    // Ids differ between calls, so the id is borrowed from the second table to let == compare all
    // the other fields.
    a.id = second[i].id;
    EXPECT_EQ(a, second[i]);
    ids.insert(first[i].id);
    ids.insert(second[i].id);
    const Material& m = first[i];
    // The four checks from here tie a property to one family: it has its fixed strength there and
    // is exactly zero in the others.
    EXPECT_EQ(m.metallic, m.family == MaterialFamily::metal ? 1.0f : 0.0f) << m.name;
    EXPECT_EQ(m.transmission, m.family == MaterialFamily::glass ? 0.72f : 0.0f) << m.name;
    EXPECT_EQ(m.subsurface, m.family == MaterialFamily::wax ? 0.62f : 0.0f) << m.name;
    EXPECT_EQ(m.emission_strength, m.family == MaterialFamily::emission ? 1.5f : 0.0f) << m.name;
    // Compares two booleans, so it fails for an opaque glass as well as for a see-through preset
    // of another family.
    EXPECT_EQ(m.color.a < 1.0f, m.family == MaterialFamily::glass) << m.name;
  }
  // Two calls with 32 presets each must give 64 distinct ids: none repeats within a table or
  // between the two.
  EXPECT_EQ(ids.size(), 64u);
  // Looking presets up by index fixes their order as well as their values.
  EXPECT_EQ(first[0].name, "Stone");
  EXPECT_EQ(first[0].color, (ColorRgba{0.72f, 0.76f, 0.81f, 1}));
  EXPECT_EQ(first[0].roughness, 0.86f);
  EXPECT_EQ(first[5].name, "Wax");
  EXPECT_EQ(first[10].name, "Glass");
  EXPECT_EQ(first[10].color.a, 0.42f);
  EXPECT_EQ(first[28].color.a, 0.52f);
  EXPECT_EQ(first[29].name, "Amber Glass");
  EXPECT_EQ(first[29].color.a, 0.46f);
  EXPECT_EQ(first[31].name, "Cool Light");
  EXPECT_EQ(first[31].color, (ColorRgba{0.52f, 0.78f, 1, 1}));

  // Presets are not trusted to be in range: a roughness of 1.7 is cut to 1 when the material is
  // made.
  const MaterialPreset rough{"Too rough", {1, 1, 1, 1}, MaterialFamily::matte, 1.7f};
  EXPECT_EQ(material_from_preset(rough).roughness, 1.0f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
