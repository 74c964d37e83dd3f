#pragma once
// Materials and the built-in palette every new document starts with.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"

namespace rulka {

enum class MaterialFamily : std::uint8_t { matte = 0, plastic = 1, metal = 2, glass = 3, wax = 4, emission = 5 };

struct Material {
  Uuid id;
  std::string name;
  ColorRgba color{};  // sRGB
  MaterialFamily family = MaterialFamily::matte;
  float roughness = 0.55f;
  float metallic = 0;
  float transmission = 0;
  float subsurface = 0;
  float emission_strength = 0;
  friend bool operator==(const Material&, const Material&) = default;
};

// One row of the built-in palette.
struct MaterialPreset {
  std::string_view name;
  ColorRgba color;
  MaterialFamily family;
  float roughness;
};

// The 32 presets, in palette order.
std::span<const MaterialPreset> material_preset_table();

// A material with a fresh id; the family sets metallic, transmission,
// subsurface and emission strength.
Material material_from_preset(const MaterialPreset& preset);

// One material per preset, in table order, each with a fresh id.
std::vector<Material> material_presets();

}  // namespace rulka
