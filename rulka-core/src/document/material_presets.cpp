/*
 * Holds the built-in materials as a constant table and turns its rows into full materials. A row
 * stores only name, colour, family and roughness; the remaining surface values set here are
 * derived from the family when a material is made.
 */
#include <algorithm>
#include <array>

#include "rulka/base/id_source.hpp"
#include "rulka/core/document/material.hpp"

namespace rulka {

namespace {

using F = MaterialFamily;

// Each row is name, RGBA colour, family and roughness. The array's size is written out, so adding
// a row means raising 32. Only the glass rows have an alpha below 1.
constexpr std::array<MaterialPreset, 32> kPresets{{
    {"Stone", {0.72f, 0.76f, 0.81f, 1}, F::matte, 0.86f},
    {"Charcoal", {0.13f, 0.15f, 0.17f, 1}, F::matte, 0.92f},
    {"Clay", {0.74f, 0.32f, 0.23f, 1}, F::matte, 0.78f},
    {"Moss", {0.26f, 0.52f, 0.30f, 1}, F::matte, 0.82f},
    {"Sand", {0.84f, 0.70f, 0.44f, 1}, F::matte, 0.90f},
    {"Wax", {0.96f, 0.74f, 0.56f, 1}, F::wax, 0.62f},
    {"Plastic", {0.17f, 0.45f, 0.86f, 1}, F::plastic, 0.24f},
    {"Ruby", {0.86f, 0.08f, 0.15f, 1}, F::plastic, 0.18f},
    {"Gold", {1, 0.72f, 0.24f, 1}, F::metal, 0.18f},
    {"Steel", {0.64f, 0.68f, 0.72f, 1}, F::metal, 0.34f},
    {"Glass", {0.62f, 0.86f, 1, 0.42f}, F::glass, 0.03f},
    {"Glow", {1, 0.82f, 0.24f, 1}, F::emission, 0.05f},
    {"Warm White", {0.92f, 0.90f, 0.84f, 1}, F::matte, 0.80f},
    {"Bone", {0.78f, 0.70f, 0.58f, 1}, F::matte, 0.86f},
    {"Slate", {0.30f, 0.36f, 0.42f, 1}, F::matte, 0.88f},
    {"Graphite", {0.20f, 0.21f, 0.22f, 1}, F::metal, 0.42f},
    {"Copper", {0.88f, 0.45f, 0.22f, 1}, F::metal, 0.28f},
    {"Brass", {0.86f, 0.63f, 0.25f, 1}, F::metal, 0.24f},
    {"Ceramic", {0.82f, 0.86f, 0.89f, 1}, F::plastic, 0.38f},
    {"Ink", {0.05f, 0.07f, 0.10f, 1}, F::plastic, 0.20f},
    {"Ultramarine", {0.10f, 0.22f, 0.68f, 1}, F::plastic, 0.32f},
    {"Teal", {0.05f, 0.52f, 0.55f, 1}, F::plastic, 0.36f},
    {"Verdigris", {0.38f, 0.68f, 0.58f, 1}, F::matte, 0.82f},
    {"Olive", {0.42f, 0.46f, 0.20f, 1}, F::matte, 0.84f},
    {"Ochre", {0.78f, 0.50f, 0.18f, 1}, F::matte, 0.86f},
    {"Terracotta", {0.68f, 0.25f, 0.16f, 1}, F::matte, 0.82f},
    {"Rose", {0.78f, 0.32f, 0.44f, 1}, F::plastic, 0.34f},
    {"Violet", {0.42f, 0.24f, 0.68f, 1}, F::plastic, 0.30f},
    {"Frosted Glass", {0.74f, 0.92f, 0.94f, 0.52f}, F::glass, 0.18f},
    {"Amber Glass", {1, 0.58f, 0.18f, 0.46f}, F::glass, 0.08f},
    {"Soft Light", {1, 0.66f, 0.38f, 1}, F::emission, 0.08f},
    {"Cool Light", {0.52f, 0.78f, 1, 1}, F::emission, 0.08f},
}};

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const MaterialPreset> material_preset_table() { return kPresets; }

Material material_from_preset(const MaterialPreset& preset) {
  Material material;
  // A fresh id on each call lets one preset be used many times without two materials sharing an
  // id.
  material.id = new_uuid();
  material.name = std::string(preset.name);
  material.color = preset.color;
  material.family = preset.family;
  // The table's own values already lie in 0 to 1; the clamp matters for a preset built elsewhere.
  material.roughness = std::min(1.0f, std::max(0.0f, preset.roughness));
  // At most one of these four is non-zero, as a preset has one family: Gold gets metallic 1 and
  // the rest 0, while a matte preset such as Clay gets 0 for all.
  material.metallic = preset.family == F::metal ? 1.0f : 0.0f;
  material.transmission = preset.family == F::glass ? 0.72f : 0.0f;
  material.subsurface = preset.family == F::wax ? 0.62f : 0.0f;
  material.emission_strength = preset.family == F::emission ? 1.5f : 0.0f;
  return material;
}

// Table order is kept, but the ids differ from one call to the next, so materials from two calls
// cannot be matched by id.
std::vector<Material> material_presets() {
  std::vector<Material> materials;
  materials.reserve(kPresets.size());
  for (const auto& preset : kPresets) materials.push_back(material_from_preset(preset));
  return materials;
}

}  // namespace rulka
