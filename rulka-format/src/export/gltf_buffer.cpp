/*
 * Gathers binary data for a glTF export in one growing byte buffer and records a buffer view, and
 * mostly an accessor, for each piece; it also builds primitive and material JSON and turns Euler
 * angles into quaternions. Opening a view pads the buffer and notes its end as the offset, so
 * exactly the announced bytes must follow before the next view is opened. The reserve functions
 * append zeros instead and return an offset for the caller to fill later. The builder is the
 * shared state: positions in its view and accessor arrays are the indices that the JSON refers to,
 * so entries must not be reordered or removed.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "export/gltf_json.hpp"
#include "rulka/format/export/gltf.hpp"
#include "rulka/format/records/material.hpp"

namespace rulka::format {
namespace {

// Only 1 to 4 components make sense here, since any other count is also named VEC4.
const char* element_type(std::uint32_t components) {
  switch (components) {
    case 1: return "SCALAR";
    case 2: return "VEC2";
    case 3: return "VEC3";
    default: return "VEC4";
  }
}

using detail::json_f32;
using detail::json_u64;

// 4-byte values (floats or unsigned integers) in little-endian order.
template <class Word>
void append_little_endian(std::vector<std::uint8_t>& bin, std::span<const Word> words) {
  static_assert(sizeof(Word) == 4);
  if constexpr (std::endian::native == std::endian::little) {
    // One pass: no zero fill before the copy.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
    bin.insert(bin.end(), bytes, bytes + words.size() * 4);
  } else {
    // Other byte orders store the low byte first by shifting: 0x01020304 becomes 04 03 02 01.
    const std::size_t at = bin.size();
    bin.resize(at + words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
      const auto bits = std::bit_cast<std::uint32_t>(words[i]);
      for (std::size_t b = 0; b < 4; ++b) bin[at + i * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
  }
}

// Pads to 4 and notes the new view; the caller appends the bytes.
std::uint64_t open_view(GltfBufferBuilder& builder, std::size_t length, std::optional<std::uint32_t> target) {
  while (builder.bin_length() % 4 != 0) builder.bin.push_back(0);
  // The padding comes before the offset is read: at a length of 10, two zeros are added and the
  // view starts at 12. The byteLength is the caller's own length and leaves out any padding that a
  // later view adds.
  JsonObject view{
      {"buffer", json_u64(0)}, {"byteLength", json_u64(length)}, {"byteOffset", json_u64(builder.bin_length())}};
  if (target) view.emplace("target", json_u64(*target));
  builder.buffer_views.emplace_back(std::move(view));
  return builder.buffer_views.size() - 1;
}

// The byteOffset is 0 because each accessor gets a view of its own. The count is in elements, not
// in floats or bytes.
JsonObject accessor_object(std::uint64_t view, std::uint32_t component_type, std::size_t count, const char* type) {
  return JsonObject{{"bufferView", json_u64(view)},
                    {"byteOffset", json_u64(0)},
                    {"componentType", json_u64(component_type)},
                    {"count", json_u64(count)},
                    {"type", JsonValue(type)}};
}

}  // namespace

// Makes a view without an accessor. The bytes must not lie inside builder.bin, because the padding
// and the insert can move its storage.
std::uint64_t push_buffer_view(GltfBufferBuilder& builder, std::span<const std::uint8_t> bytes,
                               std::optional<std::uint32_t> target) {
  const std::uint64_t view = open_view(builder, bytes.size(), target);
  builder.bin.insert(builder.bin.end(), bytes.begin(), bytes.end());
  return view;
}

// Lets the caller write vertex data in place instead of building it elsewhere first: 10 elements
// of 3 components reserve 120 bytes. Keep the returned offset rather than a pointer, since later
// growth of the buffer can move its storage. No bounds are set here; set_float_bounds adds them
// once the values are known.
GltfReservedAccessor reserve_float_accessor(GltfBufferBuilder& builder, std::size_t count, std::uint32_t components,
                                            bool target) {
  const std::uint64_t view = open_view(builder, count * components * 4,
                                       target ? std::optional<std::uint32_t>(kGltfArrayBuffer) : std::nullopt);
  // This offset is a position in bin for writing, while the view's byteOffset comes from
  // bin_length(). Use each only for its own purpose.
  const std::size_t offset = builder.bin.size();
  builder.bin.resize(offset + count * components * 4);
  builder.accessors.emplace_back(accessor_object(view, kGltfFloat, count, element_type(components)));
  return {builder.accessors.size() - 1, offset};
}

GltfReservedAccessor reserve_index_accessor(GltfBufferBuilder& builder, std::size_t count) {
  const std::uint64_t view = open_view(builder, count * 4, kGltfElementArrayBuffer);
  const std::size_t offset = builder.bin.size();
  builder.bin.resize(offset + count * 4);
  builder.accessors.emplace_back(accessor_object(view, kGltfUnsignedInt, count, "SCALAR"));
  return {builder.accessors.size() - 1, offset};
}

// Takes an accessor index returned by an earlier push or reserve, and one low and one high value
// per component. Existing bounds are replaced, and a bound that is not finite is written as null
// by json_f32.
void set_float_bounds(GltfBufferBuilder& builder, std::uint64_t accessor, std::span<const float> low,
                      std::span<const float> high) {
  JsonArray min, max;
  for (const float v : low) min.push_back(json_f32(v));
  for (const float v : high) max.push_back(json_f32(v));
  auto& object = std::get<JsonObject>(builder.accessors[accessor].value);
  object.insert_or_assign("min", std::move(min));
  object.insert_or_assign("max", std::move(max));
}

void set_index_bounds(GltfBufferBuilder& builder, std::uint64_t accessor, std::uint32_t low, std::uint32_t high) {
  auto& object = std::get<JsonObject>(builder.accessors[accessor].value);
  object.insert_or_assign("min", JsonArray{json_u64(low)});
  object.insert_or_assign("max", JsonArray{json_u64(high)});
}

// Writes the four bytes with memcpy, so the address needs no alignment. A float has to be passed
// as its bit pattern.
void put_gltf_word(std::uint8_t* at, std::uint32_t bits) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &bits, 4);
  } else {
    for (std::size_t b = 0; b < 4; ++b) at[b] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
}

std::uint64_t push_float_accessor(GltfBufferBuilder& builder, std::span<const float> values, std::uint32_t components,
                                  bool target, bool bounds) {
  // Integer division drops a partial element from the count: 10 values of 3 components give a
  // count of 3 in a view of 40 bytes. The number of components must not be 0.
  const std::size_t count = values.size() / components;
  // Every float is stored, also those of a last, partial element.
  const std::uint64_t view =
      open_view(builder, values.size() * 4, target ? std::optional<std::uint32_t>(kGltfArrayBuffer) : std::nullopt);
  append_little_endian(builder.bin, values);
  builder.accessors.emplace_back(accessor_object(view, kGltfFloat, count, element_type(components)));
  const std::uint64_t accessor = builder.accessors.size() - 1;
  if (bounds) {
    // Starting from the opposite infinities lets the first number replace both bounds. A component
    // without any number, as with empty input, keeps its infinities.
    std::vector<float> low(components, INFINITY), high(components, -INFINITY);
    for (std::size_t e = 0; e < count; ++e) {
      for (std::size_t c = 0; c < components; ++c) {
        const float v = values[e * components + c];
        // fmin / fmax keep the bound when v is NaN.
        low[c] = std::fmin(low[c], v);
        high[c] = std::fmax(high[c], v);
      }
    }
    set_float_bounds(builder, accessor, low, high);
  }
  return accessor;
}

std::uint64_t push_index_accessor(GltfBufferBuilder& builder, std::span<const std::uint32_t> indices) {
  const GltfReservedAccessor reserved = reserve_index_accessor(builder, indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i)
    put_gltf_word(builder.bin.data() + reserved.offset + 4 * i, indices[i]);
  // Empty input keeps 0 for both bounds, as minmax_element would then return end iterators that
  // must not be read.
  std::uint32_t low = 0, high = 0;
  if (!indices.empty()) {
    const auto [lo, hi] = std::minmax_element(indices.begin(), indices.end());
    low = *lo;
    high = *hi;
  }
  set_index_bounds(builder, reserved.accessor, low, high);
  return reserved.accessor;
}

// Combines the half-angle quaternions so that X turns first, then Y, then Z, with the angles in
// radians and the result in glTF's order x, y, z, w. A quarter turn about Z alone gives about (0,
// 0, 0.707, 0.707).
std::array<float, 4> gltf_rotation_quaternion(EulerRotation rotation) {
  const float cx = std::cos(rotation.x / 2), sx = std::sin(rotation.x / 2);
  const float cy = std::cos(rotation.y / 2), sy = std::sin(rotation.y / 2);
  const float cz = std::cos(rotation.z / 2), sz = std::sin(rotation.z / 2);
  const float qx = sx * cy * cz - cx * sy * sz;
  const float qy = cx * sy * cz + sx * cy * sz;
  const float qz = cx * cy * sz - sx * sy * cz;
  const float qw = cx * cy * cz + sx * sy * sz;
  // The product has length 1 apart from rounding, which the division removes. An angle that is not
  // finite yields NaN, which append_glb_animations rejects through all_finite.
  const float length = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  return {qx / length, qy / length, qz / length, qw / length};
}

JsonValue gltf_primitive(std::uint64_t position_accessor, std::uint64_t normal_accessor,
                         std::uint64_t texcoord_accessor, std::uint64_t index_accessor, std::uint64_t material) {
  return JsonObject{{"attributes", JsonObject{{"NORMAL", json_u64(normal_accessor)},
                                              {"POSITION", json_u64(position_accessor)},
                                              {"TEXCOORD_0", json_u64(texcoord_accessor)}}},
                    {"indices", json_u64(index_accessor)},
                    {"material", json_u64(material)}};
}

// All groups share the same three vertex accessors, so their indices count into the same vertices.
// Each group appends its own index view and accessor to the builder, in group order.
JsonArray gltf_primitive_values(std::span<const GltfMaterialGroup> groups, std::uint64_t position_accessor,
                                std::uint64_t normal_accessor, std::uint64_t texcoord_accessor,
                                GltfBufferBuilder& builder) {
  JsonArray primitives;
  for (const GltfMaterialGroup& group : groups) {
    primitives.push_back(gltf_primitive(position_accessor, normal_accessor, texcoord_accessor,
                                        push_index_accessor(builder, group.indices), group.material));
  }
  return primitives;
}

// Picks the alpha mode from the colour: an alpha of 0.99 blends, while 0.9995 counts as opaque.
JsonValue glb_material_json(const Material& material, bool has_emissive_texture) {
  return glb_material_json(material, has_emissive_texture,
                           material.color.a < 0.999f ? GltfAlphaMode::blend : GltfAlphaMode::opaque);
}

JsonValue glb_material_json(const Material& material, bool has_emissive_texture, GltfAlphaMode alpha) {
  JsonObject object;
  // Transmission wins over the requested mode, so a masked material that transmits light is still
  // blended. For an opaque one the key is left out, which glTF reads as OPAQUE.
  if (alpha == GltfAlphaMode::blend || material.transmission > 0) {
    object.emplace("alphaMode", "BLEND");
  } else if (alpha == GltfAlphaMode::mask) {
    object.emplace("alphaCutoff", JsonValue(0.5));
    object.emplace("alphaMode", "MASK");
  }
  object.emplace("doubleSided", true);
  // The emissive texels hold the colour itself; the strength scales it
  // here, beyond 1 through KHR_materials_emissive_strength, so that a bright
  // orange stays orange instead of clipping towards white in the texture.
  JsonObject extensions;
  if (has_emissive_texture && material.emission_strength > 0) {
    const float strength = material.emission_strength;
    // A strength of 0.4 becomes a factor of 0.4 per channel; a strength of 3 becomes a factor of 1
    // with an emissiveStrength of 3. An infinite strength keeps the factor of 1 without the
    // extension, and NaN already fails the test above.
    if (strength > 1) {
      object.emplace("emissiveFactor", JsonArray{json_u64(1), json_u64(1), json_u64(1)});
      if (std::isfinite(strength)) {
        extensions.emplace("KHR_materials_emissive_strength", JsonObject{{"emissiveStrength", json_f32(strength)}});
      }
    } else {
      object.emplace("emissiveFactor", JsonArray{json_f32(strength), json_f32(strength), json_f32(strength)});
    }
    // The texture indices are fixed: 0 for base colour, 1 for metallic and roughness, 2 for
    // emission. The document's texture array has to follow this order.
    object.emplace("emissiveTexture", JsonObject{{"index", json_u64(2)}});
  }
  if (material.transmission > 0) {
    extensions.emplace("KHR_materials_transmission",
                       JsonObject{{"transmissionFactor", json_f32(std::clamp(material.transmission, 0.0f, 1.0f))}});
  }
  if (!extensions.empty()) object.emplace("extensions", std::move(extensions));
  // Holds the material's own numbers, such as the transmission before clamping and the emission
  // strength even when no emissive texture is written.
  object.emplace(
      "extras",
      JsonObject{{"astevaRulka", JsonObject{{"emissionStrength", json_f32(material.emission_strength)},
                                            {"family", JsonValue(std::string(material_family_name(material.family)))},
                                            {"metallic", json_f32(material.metallic)},
                                            {"roughness", json_f32(material.roughness)},
                                            {"subsurface", json_f32(material.subsurface)},
                                            {"transmission", json_f32(material.transmission)}}}});
  object.emplace("name", JsonValue(material.name));
  // glTF multiplies these factors with the texels, so 1 passes the texture values through
  // unchanged.
  object.emplace("pbrMetallicRoughness", JsonObject{{"baseColorTexture", JsonObject{{"index", json_u64(0)}}},
                                                    {"metallicFactor", json_u64(1)},
                                                    {"metallicRoughnessTexture", JsonObject{{"index", json_u64(1)}}},
                                                    {"roughnessFactor", json_u64(1)}});
  return object;
}

}  // namespace rulka::format
