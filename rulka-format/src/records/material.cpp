/*
 * Writes materials as JSON and reads them back, singly or as lists, and gives out the names of the
 * material families. Writer, reader and the public name functions share one name table, so a
 * family is spelled the same everywhere. Numbers that are not finite are replaced on writing, and
 * missing optional members keep the values of a new Material on reading.
 */
#include "rulka/format/records/material.hpp"

#include <array>

#include "records/read_helpers.hpp"
#include "records/storable.hpp"
#include "rulka/format/schema/geometry_records.hpp"

namespace rulka::format {
namespace {

using R = FieldRule;

// Paired with MaterialFamily by position, so the order must follow the enumerators; moving a name
// would give stored materials another family.
constexpr std::array<std::string_view, 6> kFamilyNames{"matte", "plastic", "metal", "glass", "wax", "emission"};

// id, name and color carry no Defaulted mark; the surface values after them do. The positions are
// the case numbers in deserialize_material.
constexpr std::array kMaterialFields{
    FieldSpec{"id"},
    FieldSpec{"name"},
    FieldSpec{"color"},
    FieldSpec{"family", R::Defaulted},
    FieldSpec{"roughness", R::Defaulted},
    FieldSpec{"metallic", R::Defaulted},
    FieldSpec{"transmission", R::Defaulted},
    FieldSpec{"subsurface", R::Defaulted},
    FieldSpec{"emissionStrength", R::Defaulted},
};
constexpr RecordShape kMaterial{"struct Material", "struct Material with 9 elements", kMaterialFields};

}  // namespace

// Views of the static table above, which callers can keep without copying.
std::span<const std::string_view> material_family_names() { return kFamilyNames; }
std::string_view material_family_name(MaterialFamily family) { return name_of(family, kFamilyNames); }

namespace {

void serialize_material_family_field(JsonEmitter& out, std::string_view key, MaterialFamily family) {
  serialize_text_field(out, key, material_family_name(family));
}

}  // namespace

void emit_material(JsonEmitter& out, const Material& material) {
  const Material defaults;
  // A colour channel that is not finite is stored as 1 (opaque white).
  const ColorRgba& c = material.color;
  out.begin_object();
  serialize_id_field(out, "id", material.id);
  serialize_text_field(out, "name", material.name);
  // Each channel is replaced on its own: a red of NaN with 0.2, 0.2 and alpha 1 is stored as 1,
  // 0.2, 0.2, 1.
  serialize_color_field(
      out, "color",
      ColorRgba{storable(out, c.r, 1), storable(out, c.g, 1), storable(out, c.b, 1), storable(out, c.a, 1)});
  serialize_material_family_field(out, "family", material.family);
  serialize_storable_f32_field(out, "roughness", material.roughness, defaults.roughness);
  serialize_storable_f32_field(out, "metallic", material.metallic, defaults.metallic);
  serialize_storable_f32_field(out, "transmission", material.transmission, defaults.transmission);
  serialize_storable_f32_field(out, "subsurface", material.subsurface, defaults.subsurface);
  serialize_storable_f32_field(out, "emissionStrength", material.emission_strength, defaults.emission_strength);
  out.end_object();
}

// An empty span still writes the key with an empty array, and the order of the materials is kept.
void serialize_material_list_field(JsonEmitter& out, std::string_view key, std::span<const Material> materials) {
  out.key(key);
  out.begin_array();
  for (const Material& material : materials) emit_material(out, material);
  out.end_array();
}

namespace {

std::expected<MaterialFamily, JsonError> deserialize_material_family(JsonReader& reader) {
  return read_named<MaterialFamily>(reader, kFamilyNames);
}

}  // namespace

std::expected<Material, JsonError> deserialize_material(JsonReader& reader) {
  Material material;  // defaults: matte, roughness 0.55, the rest 0
  auto result = read_record(reader, kMaterial, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
    switch (field) {
      case 0: return store(material.id, read_uuid(r));
      case 1: return store(material.name, read_text(r));
      case 2: return store(material.color, deserialize_color_rgba(r));
      case 3: return store(material.family, deserialize_material_family(r));
      // The surface numbers are stored as read; no range such as 0 to 1 is enforced here.
      case 4: return store(material.roughness, read_f32(r));
      case 5: return store(material.metallic, read_f32(r));
      case 6: return store(material.transmission, read_f32(r));
      case 7: return store(material.subsurface, read_f32(r));
      default: return store(material.emission_strength, read_f32(r));
    }
  });
  if (!result) return std::unexpected(result.error());
  return material;
}

std::expected<std::vector<Material>, JsonError> visit_material_seq(JsonReader& reader) {
  return read_list<Material>(reader, deserialize_material);
}

}  // namespace rulka::format
