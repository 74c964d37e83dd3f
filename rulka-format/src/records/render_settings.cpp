/*
 * Converts render settings to and from a JSON record of 34 fields that may all be left out. The
 * Field enum numbers the fields, kFields gives their keys in the same order, and three tables tie
 * the float, bool and 32-bit fields to their members, so one lookup serves many of them. The
 * remaining five fields have their own switch cases in both the writer and the reader. Default
 * settings fill in for absent fields on reading and for unusable floats on writing.
 */
#include "rulka/format/records/render_settings.hpp"

#include <array>

#include "records/read_helpers.hpp"
#include "records/storable.hpp"

namespace rulka::format {
namespace {

// The position is the enum value, so "linear" is tone mapper 3. Reordering the names would change
// the meaning of saved settings.
constexpr std::array<std::string_view, 4> kToneMapperNames{"aces", "filmic", "reinhard", "linear"};
constexpr std::array<std::string_view, 2> kPreviewStyleNames{"material", "clay"};

// Declaration order; the array form follows it.
enum Field : std::size_t {
  kSceneCameraId,
  kUsesSceneLights,
  kQualityPreset,
  kSunTimeOfDay,
  kIsStudioRendererEnabled,
  kIsDiffusePathPreviewEnabled,
  kPathTraceSamples,
  kPathTraceWidth,
  kPathTraceHeight,
  kUsesSmoothNormals,
  kSmoothNormalAngleDegrees,
  kIsAmbientOcclusionEnabled,
  kIsBloomEnabled,
  kAreTexturesEnabled,
  kIsEnvironmentEnabled,
  kAreHdrReflectionsEnabled,
  kAreReflectionProbesEnabled,
  kAreScreenSpaceReflectionsEnabled,
  kMaterialPreviewStyle,
  kToneMapper,
  kIsTemporalRefinementEnabled,
  kEnvironmentMap,
  kEnvironmentIntensity,
  kEnvironmentRotationDegrees,
  kReflectionProbeIntensity,
  kReflectionProbeRoughnessFloor,
  kAmbientOcclusionRadius,
  kAmbientOcclusionStrength,
  kBloomIntensity,
  kBloomRadius,
  kBloomThreshold,
  kExposure,
  kVignetteStrength,
  kTemporalMaxSamples,
  // Not a field but their number, 34. It sizes kFields and ends the loop of the writer, so it has
  // to stay last.
  kFieldCount,
};

// An absent field with this rule is no error in read_record, and the settings keep their default
// for it.
constexpr FieldSpec defaulted(std::string_view key) { return FieldSpec{key, FieldRule::Defaulted}; }

// Has to follow the Field enum entry by entry, because key_of uses the enum value as an index. Two
// swapped lines would still compile but would exchange the keys of two fields.
constexpr std::array<FieldSpec, kFieldCount> kFields{
    defaulted("sceneCameraID"),
    defaulted("usesSceneLights"),
    defaulted("qualityPreset"),
    defaulted("sunTimeOfDay"),
    defaulted("isStudioRendererEnabled"),
    defaulted("isDiffusePathPreviewEnabled"),
    defaulted("pathTraceSamples"),
    defaulted("pathTraceWidth"),
    defaulted("pathTraceHeight"),
    defaulted("usesSmoothNormals"),
    defaulted("smoothNormalAngleDegrees"),
    defaulted("isAmbientOcclusionEnabled"),
    defaulted("isBloomEnabled"),
    defaulted("areTexturesEnabled"),
    defaulted("isEnvironmentEnabled"),
    defaulted("areHDRReflectionsEnabled"),
    defaulted("areReflectionProbesEnabled"),
    defaulted("areScreenSpaceReflectionsEnabled"),
    defaulted("materialPreviewStyle"),
    defaulted("toneMapper"),
    defaulted("isTemporalRefinementEnabled"),
    defaulted("environmentMap"),
    defaulted("environmentIntensity"),
    defaulted("environmentRotationDegrees"),
    defaulted("reflectionProbeIntensity"),
    defaulted("reflectionProbeRoughnessFloor"),
    defaulted("ambientOcclusionRadius"),
    defaulted("ambientOcclusionStrength"),
    defaulted("bloomIntensity"),
    defaulted("bloomRadius"),
    defaulted("bloomThreshold"),
    defaulted("exposure"),
    defaulted("vignetteStrength"),
    defaulted("temporalMaxSamples"),
};
// The 34 in the text is typed by hand and has to be kept equal to kFieldCount.
constexpr RecordShape kRenderSettings{"struct RenderSettingsWire", "struct RenderSettingsWire with 34 elements",
                                      kFields};

// The float fields with their members, in declaration order.
struct FloatField {
  Field field;
  // A pointer to member picks the float in whatever settings object it is applied to, so the
  // writer can use the same row on the given settings and on the defaults.
  float RenderSettingsWire::*member;
};
// Rows are found by their field, so their order does not affect the JSON. A field with neither a
// row in one of the three tables nor a case of its own would be left out on writing and skipped on
// reading.
constexpr std::array<FloatField, 13> kFloatFields{{
    {kSunTimeOfDay, &RenderSettingsWire::sun_time_of_day},
    {kSmoothNormalAngleDegrees, &RenderSettingsWire::smooth_normal_angle_degrees},
    {kEnvironmentIntensity, &RenderSettingsWire::environment_intensity},
    {kEnvironmentRotationDegrees, &RenderSettingsWire::environment_rotation_degrees},
    {kReflectionProbeIntensity, &RenderSettingsWire::reflection_probe_intensity},
    {kReflectionProbeRoughnessFloor, &RenderSettingsWire::reflection_probe_roughness_floor},
    {kAmbientOcclusionRadius, &RenderSettingsWire::ambient_occlusion_radius},
    {kAmbientOcclusionStrength, &RenderSettingsWire::ambient_occlusion_strength},
    {kBloomIntensity, &RenderSettingsWire::bloom_intensity},
    {kBloomRadius, &RenderSettingsWire::bloom_radius},
    {kBloomThreshold, &RenderSettingsWire::bloom_threshold},
    {kExposure, &RenderSettingsWire::exposure},
    {kVignetteStrength, &RenderSettingsWire::vignette_strength},
}};

struct BoolField {
  Field field;
  // The member's type is part of the pointer type, which is why bools and 32-bit numbers need row
  // types of their own.
  bool RenderSettingsWire::*member;
};
constexpr std::array<BoolField, 12> kBoolFields{{
    {kUsesSceneLights, &RenderSettingsWire::uses_scene_lights},
    {kIsStudioRendererEnabled, &RenderSettingsWire::is_studio_renderer_enabled},
    {kIsDiffusePathPreviewEnabled, &RenderSettingsWire::is_diffuse_path_preview_enabled},
    {kUsesSmoothNormals, &RenderSettingsWire::uses_smooth_normals},
    {kIsAmbientOcclusionEnabled, &RenderSettingsWire::is_ambient_occlusion_enabled},
    {kIsBloomEnabled, &RenderSettingsWire::is_bloom_enabled},
    {kAreTexturesEnabled, &RenderSettingsWire::are_textures_enabled},
    {kIsEnvironmentEnabled, &RenderSettingsWire::is_environment_enabled},
    {kAreHdrReflectionsEnabled, &RenderSettingsWire::are_hdr_reflections_enabled},
    {kAreReflectionProbesEnabled, &RenderSettingsWire::are_reflection_probes_enabled},
    {kAreScreenSpaceReflectionsEnabled, &RenderSettingsWire::are_screen_space_reflections_enabled},
    {kIsTemporalRefinementEnabled, &RenderSettingsWire::is_temporal_refinement_enabled},
}};

struct U32Field {
  Field field;
  std::uint32_t RenderSettingsWire::*member;
};
// These 4 rows, the 13 floats and the 12 bools cover 29 fields; the other 5 are handled by name in
// the switches.
constexpr std::array<U32Field, 4> kU32Fields{{
    {kPathTraceSamples, &RenderSettingsWire::path_trace_samples},
    {kPathTraceWidth, &RenderSettingsWire::path_trace_width},
    {kPathTraceHeight, &RenderSettingsWire::path_trace_height},
    {kTemporalMaxSamples, &RenderSettingsWire::temporal_max_samples},
}};

// The field has to be below kFieldCount, since the index is not checked.
std::string_view key_of(Field field) { return kFields[field].key; }

}  // namespace

void emit_render_settings(JsonEmitter& out, const RenderSettingsWire& settings) {
  // Needed only for the floats, as the replacement for a value that cannot be stored.
  const RenderSettingsWire defaults = default_render_settings();
  // Writes nothing when the field has no row in its table. The next two lambdas behave the same
  // way, which lets the writer call all three without knowing the field's type.
  auto f32 = [&](Field field) {
    for (const FloatField& f : kFloatFields) {
      if (f.field == field) serialize_storable_f32_field(out, key_of(field), settings.*f.member, defaults.*f.member);
    }
  };
  auto flag = [&](Field field) {
    for (const BoolField& f : kBoolFields) {
      if (f.field == field) serialize_bool_field(out, key_of(field), settings.*f.member);
    }
  };
  auto u32 = [&](Field field) {
    for (const U32Field& f : kU32Fields) {
      if (f.field == field) serialize_u32_field(out, key_of(field), settings.*f.member);
    }
  };
  out.begin_object();
  // Goes through the enum values from 0 up, so the keys always come out in declaration order.
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    switch (field) {
      case kSceneCameraId: serialize_optional_id_field(out, key_of(field), settings.scene_camera_id); break;
      // Written as fixed text whatever the settings hold, in step with the reader, which ignores
      // the value and sets realtime.
      case kQualityPreset: serialize_text_field(out, key_of(field), "realtime"); break;
      case kMaterialPreviewStyle:
        serialize_text_field(out, key_of(field), name_of(settings.material_preview_style, kPreviewStyleNames));
        break;
      case kToneMapper:
        serialize_text_field(out, key_of(field), name_of(settings.tone_mapper, kToneMapperNames));
        break;
      case kEnvironmentMap: serialize_text_field(out, key_of(field), settings.environment_map); break;
      // One of the three finds the field and writes it. For kExposure the float table has a row,
      // and the other two calls do nothing.
      default:
        f32(field);
        flag(field);
        u32(field);
        break;
    }
  }
  out.end_object();
}

std::expected<RenderSettingsWire, JsonError> deserialize_render_settings(JsonReader& reader) {
  // Starting from the defaults is what gives absent fields their value, so both {} and [] read as
  // the default settings.
  RenderSettingsWire settings = default_render_settings();
  auto result =
      read_record(reader, kRenderSettings, [&](std::size_t index, JsonReader& r) -> std::expected<void, JsonError> {
        const auto field = static_cast<Field>(index);
        switch (field) {
          case kSceneCameraId: return store(settings.scene_camera_id, deserialize_optional_uuid(r));
          case kQualityPreset: return r.skip_value();  // carries nothing; any value is accepted
          case kMaterialPreviewStyle:
            return store(settings.material_preview_style, read_named<MaterialPreviewStyle>(r, kPreviewStyleNames));
          case kToneMapper: return store(settings.tone_mapper, read_named<ToneMapper>(r, kToneMapperNames));
          case kEnvironmentMap: return store(settings.environment_map, read_text(r));
          default: break;
        }
        // The matching row returns from the lambda at once, so the value is consumed exactly once.
        // The three tables share no field, so the order of the loops does not matter.
        for (const FloatField& f : kFloatFields) {
          if (f.field == field) return store(settings.*f.member, read_f32(r));
        }
        for (const BoolField& f : kBoolFields) {
          if (f.field == field) return store(settings.*f.member, read_bool(r));
        }
        for (const U32Field& f : kU32Fields) {
          if (f.field == field) return store(settings.*f.member, read_u32(r));
        }
        // Every field is matched above as the tables stand. For one without a row this still
        // consumes the value, which read_record needs in order to go on.
        return r.skip_value();
      });
  if (!result) return std::unexpected(result.error());
  // Set after the read because the value in the JSON was skipped, so the result does not depend on
  // it.
  settings.quality_preset = QualityPreset::realtime;
  return settings;
}

}  // namespace rulka::format
