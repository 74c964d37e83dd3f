#pragma once
// The one table of binding numbers of the studio programs. The programs'
// (group, binding) pairs map onto GL's separate numbering of uniform
// blocks, storage blocks and texture units; the GLSL sources read the same
// numbers as #defines made from this table (studio_binding_defines), so C++
// and GLSL cannot disagree.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rulka::render::detail {

struct StudioBinding {
  std::string_view name;
  std::uint32_t value;
};

// Uniform blocks.
inline constexpr std::uint32_t kSettingsBlock = 0;          // group 0 binding 0 (both programs)
inline constexpr std::uint32_t kShadowProjectionBlock = 1;  // scene shadow program, group 0 binding 0
// Storage blocks.
inline constexpr std::uint32_t kSceneLightsBuffer = 0;     // group 0 binding 6
inline constexpr std::uint32_t kShadowMatricesBuffer = 1;  // group 0 binding 8
inline constexpr std::uint32_t kPaletteBuffer = 2;         // group 1 binding 1
// Texture units of studio.glsl.
inline constexpr std::uint32_t kEnvironmentUnit = 1;   // group 0 binding 1
inline constexpr std::uint32_t kBrdfUnit = 2;          // group 0 binding 2
inline constexpr std::uint32_t kShadowsUnit = 4;       // group 0 binding 4
inline constexpr std::uint32_t kPlanarUnit = 5;        // group 0 binding 5
inline constexpr std::uint32_t kSceneShadowsUnit = 7;  // group 0 binding 7
inline constexpr std::uint32_t kAtlasUnit = 8;         // group 1 binding 0
inline constexpr std::uint32_t kOpaqueUnit = 9;        // group 2 binding 0 (group 1 in the glass program)
// Texture units of studio_post.glsl (group 0 bindings 1-4 and 6-9).
inline constexpr std::uint32_t kPostSourceUnit = 10;
inline constexpr std::uint32_t kPostNormalsUnit = 11;
inline constexpr std::uint32_t kPostMaterialsUnit = 12;
inline constexpr std::uint32_t kPostDepthUnit = 13;
inline constexpr std::uint32_t kPostPreviousUnit = 14;
inline constexpr std::uint32_t kPostCurrentUnit = 15;
inline constexpr std::uint32_t kPostBloomUnit = 16;
inline constexpr std::uint32_t kPostOcclusionUnit = 17;
inline constexpr std::uint32_t kPostKeptUnit = 18;  // the grade up to the occlusion, kept for the next frames

inline constexpr std::array<StudioBinding, 21> kStudioBindings{{
    {"STUDIO_SETTINGS_BLOCK", kSettingsBlock},
    {"STUDIO_SHADOW_PROJECTION_BLOCK", kShadowProjectionBlock},
    {"STUDIO_SCENE_LIGHTS_BUFFER", kSceneLightsBuffer},
    {"STUDIO_SHADOW_MATRICES_BUFFER", kShadowMatricesBuffer},
    {"STUDIO_PALETTE_BUFFER", kPaletteBuffer},
    {"STUDIO_ENVIRONMENT_UNIT", kEnvironmentUnit},
    {"STUDIO_BRDF_UNIT", kBrdfUnit},
    {"STUDIO_SHADOWS_UNIT", kShadowsUnit},
    {"STUDIO_PLANAR_UNIT", kPlanarUnit},
    {"STUDIO_SCENE_SHADOWS_UNIT", kSceneShadowsUnit},
    {"STUDIO_ATLAS_UNIT", kAtlasUnit},
    {"STUDIO_OPAQUE_UNIT", kOpaqueUnit},
    {"STUDIO_POST_SOURCE_UNIT", kPostSourceUnit},
    {"STUDIO_POST_NORMALS_UNIT", kPostNormalsUnit},
    {"STUDIO_POST_MATERIALS_UNIT", kPostMaterialsUnit},
    {"STUDIO_POST_DEPTH_UNIT", kPostDepthUnit},
    {"STUDIO_POST_PREVIOUS_UNIT", kPostPreviousUnit},
    {"STUDIO_POST_CURRENT_UNIT", kPostCurrentUnit},
    {"STUDIO_POST_BLOOM_UNIT", kPostBloomUnit},
    {"STUDIO_POST_OCCLUSION_UNIT", kPostOcclusionUnit},
    {"STUDIO_POST_KEPT_UNIT", kPostKeptUnit},
}};

inline std::string studio_binding_defines() {
  std::string out;
  for (const StudioBinding& b : kStudioBindings) {
    out += "#define ";
    out += b.name;
    out += ' ';
    out += std::to_string(b.value);
    out += '\n';
  }
  return out;
}

}  // namespace rulka::render::detail
