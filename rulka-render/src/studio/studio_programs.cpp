// Which program each studio pass draws with, in one place: the programs made
// at creation (one row each below), and the variants of the material and
// grade programs that leave out what a frame cannot use, made when first
// needed. A software rasteriser runs both sides of every branch, so a part a
// frame switches off is compiled out rather than skipped.
//
//   pass                      program
//   light-shadow tiles        scene_shadow
//   key shadow                key_shadow
//   planar reflection         depth_only, then material_program(mirrored)
//   HDR materials             depth_only, then material_program per paint pass
//   glass                     transparent, then transparent_depth
//   bloom, occlusion          effects[0..5]
//   grade                     grade_program(whole / keeping / finishing), temporal
//   direct grade              grade_program(direct)
//   studio off                plain[paint pass][face orientation]
#include <string>

#include "gl/gl_support.hpp"
#include "studio_bindings.hpp"
#include "studio_passes.hpp"

namespace rulka::render::studio_detail {
namespace {

GlObject studio_program(std::string_view file, std::string_view vertex, std::string_view fragment,
                        std::string_view label, std::string_view variant = {}) {
  return detail::build_program(file, vertex, fragment, label, detail::studio_binding_defines() + std::string(variant));
}

std::string variant_flag(std::string_view name, bool on) {
  return "#define " + std::string(name) + (on ? " 1\n" : " 0\n");
}

// A program made at creation.
struct ProgramRow {
  GlObject StudioPrograms::*program;
  std::string_view file;
  std::string_view vertex;
  std::string_view fragment;  // none for a depth pass
  std::string_view label;
  std::string_view defines;
};

constexpr std::array<ProgramRow, 9> kPrograms{{
    // Every part of the lit path, for tests that read the blocks.
    {&StudioPrograms::material, "studio.glsl", "vs", "fs", "vs", ""},
    // The depth of what the base pass keeps, before the shading.
    {&StudioPrograms::depth_only, "studio.glsl", "vs", "fs", "Rulka surface depth", "#define STUDIO_DEPTH_ONLY\n"},
    {&StudioPrograms::transparent, "studio.glsl", "vs", "transparent_fs", "Rulka transparent material shader", ""},
    {&StudioPrograms::transparent_depth, "studio.glsl", "vs", "transparent_depth_fs",
     "Rulka transparent material shader", ""},
    {&StudioPrograms::key_shadow, "studio.glsl", "shadow_vs", "", "shadow_vs", ""},
    {&StudioPrograms::scene_shadow, "studio.glsl", "scene_shadow_vs", "", "Rulka scene shadow shader", ""},
    // Grade and direct grade with every effect; the temporal stage.
    {&StudioPrograms::grade, "studio_post.glsl", "vs", "fs", "vs", ""},
    {&StudioPrograms::direct, "studio_post.glsl", "vs", "direct_fs", "vs", ""},
    {&StudioPrograms::temporal, "studio_post.glsl", "vs", "temporal_fs", "vs", ""},
}};

// The effect passes in the order studio_effects.cpp draws them.
constexpr std::array<std::string_view, 6> kEffects{"threshold_fs", "blur_h", "blur_v", "wide_h", "wide_v", "ao_fs"};

// A variant's parts, each a define of the program's source and a bit of the
// key it is kept under.
struct VariantPart {
  std::string_view define;
  bool on;
};

template <std::size_t N>
std::uint32_t key_of(const std::array<VariantPart, N>& parts) {
  std::uint32_t key = 0;
  for (std::size_t i = 0; i < N; ++i) key |= (parts[i].on ? 1u : 0u) << i;
  return key;
}

template <std::size_t N>
std::string defines_of(const std::array<VariantPart, N>& parts) {
  std::string out;
  for (const VariantPart& part : parts) out += variant_flag(part.define, part.on);
  return out;
}

}  // namespace

StudioPrograms create_studio_programs() {
  StudioPrograms p;
  for (const ProgramRow& row : kPrograms) {
    p.*row.program = studio_program(row.file, row.vertex, row.fragment, row.label, row.defines);
  }
  for (std::size_t pass = 0; pass < 2; ++pass) {
    for (std::size_t orientation = 0; orientation < 2; ++orientation) {
      p.plain[pass][orientation] =
          studio_program("studio.glsl", "vs", "fs", "Rulka plain surfaces",
                         "#define STUDIO_PLAIN\n#define STUDIO_PASS " + std::to_string(pass) +
                             "\n#define STUDIO_ORIENTATION " + std::to_string(orientation) + "\n");
    }
  }
  for (std::size_t i = 0; i < kEffects.size(); ++i) {
    p.effects[i] = studio_program("studio_post.glsl", "effect_vs", kEffects[i], kEffects[i]);
  }
  return p;
}

const GlObject& material_program(StudioRenderer& studio, bool mirrored, int pass) {
  const StudioSettingsUniform& u = studio.packed;
  const bool clay = u.renderer[0] > 0.5f;
  // The mirrored pass's settings turn the floor reflection off.
  const bool planar = !mirrored && u.planar[0] > 0.5f && reflection_shows(studio);
  const std::array<VariantPart, 6> parts{{
      {"MATERIAL_LIGHTS", u.scene_lighting[0] != 0},
      {"MATERIAL_ENVIRONMENT", u.options[3] > 0.0001f},
      {"MATERIAL_SPECULAR", (!clay && u.reflection[0] > 0.5f) || u.options[2] > 0.5f},
      {"MATERIAL_PLANAR", planar},
      {"MATERIAL_SUBSURFACE", !clay && studio.has_subsurface},
      {"MATERIAL_CLAY", clay},
  }};
  const bool orientation = u.camera[3] > 0.5f;
  const std::uint32_t key = key_of(parts) | (pass != 0 ? 64u : 0u) | (orientation ? 128u : 0u) | (mirrored ? 256u : 0u);
  const auto [it, made] = studio.programs.material_variants.try_emplace(key);
  if (made) {
    const std::string variant = defines_of(parts) + "#define STUDIO_PASS " + std::to_string(pass) +
                                "\n#define STUDIO_ORIENTATION " + (orientation ? "1\n" : "0\n") +
                                (mirrored ? "#define STUDIO_MIRRORED\n" : "");
    it->second = studio_program("studio.glsl", "vs", "fs", "vs", variant);
  }
  return it->second;
}

const GlObject& grade_program(StudioRenderer& studio, bool direct, GradeRole role, bool bloom) {
  const RenderSettingsWire& s = studio.settings;
  const bool clay = !s.are_textures_enabled || s.material_preview_style == MaterialPreviewStyle::clay;
  const std::array<VariantPart, 4> parts{{
      {"GRADE_BLOOM", bloom},
      {"GRADE_OCCLUSION", s.is_ambient_occlusion_enabled},
      {"GRADE_GLASS", !clay && studio.has_transmission},
      {"GRADE_SUBSURFACE", !clay && studio.has_subsurface},
  }};
  StudioPrograms& p = studio.programs;
  const std::uint32_t parts_key = key_of(parts);
  if (parts_key == 15u && role == GradeRole::whole) return direct ? p.direct : p.grade;
  const std::uint32_t key = (direct ? 1u : 0u) | (parts_key << 1) | (static_cast<std::uint32_t>(role) << 5);
  const auto [it, made] = p.grade_variants.try_emplace(key);
  if (made) {
    std::string variant = defines_of(parts);
    if (role == GradeRole::keeping) variant += "#define GRADE_KEEP\n";
    if (role == GradeRole::finishing) variant += "#define GRADE_FINISH\n";
    it->second = studio_program("studio_post.glsl", "vs", direct ? "direct_fs" : "fs", "vs", variant);
  }
  return it->second;
}

}  // namespace rulka::render::studio_detail
