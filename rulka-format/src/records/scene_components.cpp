/*
 * Converts a scene object's optional parts (camera, light, aim, property keys and named
 * extensions) between their structs and JSON. Each reader starts from a default struct and gives
 * read_record a constexpr table of fields; read_record calls back with a field's index in that
 * table, and the reader stores the value in the matching member. The writers spell the same keys
 * by hand, so a key has to agree in the table, the reader and the writer. Errors travel back
 * through std::expected, and a half-filled struct is dropped.
 */
#include "rulka/format/records/scene_components.hpp"

#include <array>
#include <string>

#include "records/read_helpers.hpp"
#include "records/storable.hpp"
#include "rulka/format/records/animation.hpp"
#include "rulka/format/schema/geometry_records.hpp"

namespace rulka::format {
namespace {

using R = FieldRule;

// A name's position pairs it with an enumerator: name_of and read_named get nothing but the enum
// and this array. Swapping the two names would make existing files read as the other projection.
constexpr std::array<std::string_view, 2> kSceneProjectionNames{"perspective", "orthographic"};
constexpr std::array<std::string_view, 4> kLightKindNames{"directional", "point", "spot", "area"};

// The order is a contract with the switch in deserialize_scene_components: index 0 is
// "propertyKeys", 3 is "aim", and 4, "extensions", falls to the default branch. An entry added at
// the end would land in that branch too, unless index 4 first gets a case of its own.
constexpr std::array kComponentsFields{
    FieldSpec{"propertyKeys", R::Defaulted}, FieldSpec{"camera", R::Defaulted},     FieldSpec{"light", R::Defaulted},
    FieldSpec{"aim", R::Defaulted},          FieldSpec{"extensions", R::Defaulted},
};
// The element count in the text is typed by hand and has to be kept equal to the number of entries
// in the table, five here.
constexpr RecordShape kSceneComponentsShape{"struct SceneComponents", "struct SceneComponents with 5 elements",
                                            kComponentsFields};

constexpr std::array kSceneCameraFields{
    FieldSpec{"projection", R::Defaulted},       FieldSpec{"fieldOfView", R::Defaulted},
    FieldSpec{"orthographicSize", R::Defaulted}, FieldSpec{"nearClip", R::Defaulted},
    FieldSpec{"farClip", R::Defaulted},
};
constexpr RecordShape kCamera{"struct SceneCamera", "struct SceneCamera with 5 elements", kSceneCameraFields};

constexpr std::array kLightFields{
    FieldSpec{"kind", R::Defaulted},        FieldSpec{"enabled", R::Defaulted},
    FieldSpec{"color", R::Defaulted},       FieldSpec{"intensity", R::Defaulted},
    FieldSpec{"range", R::Defaulted},       FieldSpec{"innerAngle", R::Defaulted},
    FieldSpec{"outerAngle", R::Defaulted},  FieldSpec{"width", R::Defaulted},
    FieldSpec{"height", R::Defaulted},      FieldSpec{"falloffExponent", R::Defaulted},
    FieldSpec{"castsShadow", R::Defaulted},
};
constexpr RecordShape kLight{"struct SceneLight", "struct SceneLight with 11 elements", kLightFields};

// The target has no Defaulted rule, so an aim object is expected to name one. Having no aim at all
// is expressed one level up, by a null "aim".
constexpr std::array kAimFields{FieldSpec{"targetID"}};
constexpr RecordShape kAim{"struct AimConstraint", "struct AimConstraint with 1 element", kAimFields};

// "version" and "payload" carry no Defaulted rule, while a missing "nodeReferences" just leaves
// the map empty.
constexpr std::array kExtensionFields{FieldSpec{"version"}, FieldSpec{"payload"},
                                      FieldSpec{"nodeReferences", R::Defaulted}};
constexpr RecordShape kExtension{"struct SceneExtension", "struct SceneExtension with 3 elements", kExtensionFields};

// "interpolation" may be left off the end of the array form, but "camera"
// and "light" after it may not.
constexpr std::array kPropertyKeyFields{
    FieldSpec{"clipID"},
    FieldSpec{"frame"},
    FieldSpec{"interpolation", R::Defaulted},
    FieldSpec{"camera", R::KeyOptional},
    FieldSpec{"light", R::KeyOptional},
};
constexpr RecordShape kPropertyKey{"struct ScenePropertyKey", "struct ScenePropertyKey with 5 elements",
                                   kPropertyKeyFields};

constexpr std::string_view kMapExpected = "a map";

// Writes the key even when there is no camera, as "camera": null. The readers wrap
// deserialize_scene_camera in read_optional, so the null comes back as an empty optional.
void serialize_optional_camera_field(JsonEmitter& out, std::string_view key, const std::optional<SceneCamera>& camera) {
  out.key(key);
  if (camera)
    emit_scene_camera(out, *camera);
  else
    out.null_value();
}

void serialize_optional_light_field(JsonEmitter& out, std::string_view key, const std::optional<SceneLight>& light) {
  out.key(key);
  if (light)
    emit_scene_light(out, *light);
  else
    out.null_value();
}

// An object whose members map free names to values, read by `read_member`
// into `map`; a name given twice keeps its later value.
template <class Map, class ReadMember>
std::expected<void, JsonError> read_name_map(JsonReader& reader, Map& map, ReadMember read_member) {
  if (auto r = reader.begin_object(kMapExpected); !r) return r;
  while (true) {
    auto key = reader.next_key();
    if (!key) return std::unexpected(key.error());
    // No key and no error means the object has ended, so {} returns here with the map untouched.
    if (!*key) return {};
    // The name becomes a string of its own before read_member moves the reader on, so it does not
    // depend on text the reader holds.
    std::string name(**key);
    auto value = read_member(reader);
    // Entries read before a failing member stay in the map. That does no harm to the callers here,
    // whose map belongs to a local record that they discard on error.
    if (!value) return std::unexpected(value.error());
    map.insert_or_assign(std::move(name), std::move(*value));
  }
}

}  // namespace

// ---- writers ----------------------------------------------------------------

void emit_scene_camera(JsonEmitter& out, const SceneCamera& camera) {
  // Supplies the fallbacks for non-finite values. In stored form a NaN field_of_view is written as
  // defaults.field_of_view, which is also what deserialize_scene_camera leaves when the member is
  // missing; in the other form the NaN is passed on unchanged.
  const SceneCamera defaults;
  out.begin_object();
  serialize_text_field(out, "projection", name_of(camera.projection, kSceneProjectionNames));
  serialize_storable_f32_field(out, "fieldOfView", camera.field_of_view, defaults.field_of_view);
  serialize_storable_f32_field(out, "orthographicSize", camera.orthographic_size, defaults.orthographic_size);
  serialize_storable_f32_field(out, "nearClip", camera.near_clip, defaults.near_clip);
  serialize_storable_f32_field(out, "farClip", camera.far_clip, defaults.far_clip);
  out.end_object();
}

void emit_scene_light(JsonEmitter& out, const SceneLight& light) {
  // The fallback works per component: in stored form a color of (NaN, 0.5, 1) keeps 0.5 and 1 and
  // takes only x from the default. "kind" and the two flags cannot be non-finite, so they need no
  // fallback.
  const SceneLight defaults;
  out.begin_object();
  serialize_text_field(out, "kind", name_of(light.kind, kLightKindNames));
  serialize_bool_field(out, "enabled", light.enabled);
  serialize_storable_vector3_field(out, "color", light.color, defaults.color);
  serialize_storable_f32_field(out, "intensity", light.intensity, defaults.intensity);
  serialize_storable_f32_field(out, "range", light.range, defaults.range);
  serialize_storable_f32_field(out, "innerAngle", light.inner_angle, defaults.inner_angle);
  serialize_storable_f32_field(out, "outerAngle", light.outer_angle, defaults.outer_angle);
  serialize_storable_f32_field(out, "width", light.width, defaults.width);
  serialize_storable_f32_field(out, "height", light.height, defaults.height);
  serialize_storable_f32_field(out, "falloffExponent", light.falloff_exponent, defaults.falloff_exponent);
  serialize_bool_field(out, "castsShadow", light.casts_shadow);
  out.end_object();
}

namespace {

void emit_aim_constraint(JsonEmitter& out, const AimConstraint& aim) {
  out.begin_object();
  serialize_id_field(out, "targetID", aim.target_id);
  out.end_object();
}

// The payload is passed through as a JSON value without being interpreted. The names in
// node_references become keys as they are, and "nodeReferences" is written even when the map is
// empty, as {}.
void emit_scene_extension(JsonEmitter& out, const SceneExtension& extension) {
  out.begin_object();
  serialize_u32_field(out, "version", extension.version);
  out.key("payload");
  out.json_value(extension.payload);
  out.key("nodeReferences");
  out.begin_object();
  for (const auto& [name, id] : extension.node_references) serialize_id_field(out, name, id);
  out.end_object();
  out.end_object();
}

}  // namespace

void emit_scene_property_key(JsonEmitter& out, const ScenePropertyKey& key) {
  out.begin_object();
  serialize_id_field(out, "clipID", key.clip_id);
  serialize_i32_field(out, "frame", key.frame);
  serialize_keyframe_interpolation_field(out, "interpolation", key.interpolation);
  serialize_optional_camera_field(out, "camera", key.camera);
  serialize_optional_light_field(out, "light", key.light);
  out.end_object();
}

void emit_scene_components(JsonEmitter& out, const SceneComponents& components) {
  out.begin_object();
  // An empty list leaves the key out, and the Defaulted rule turns that back into an empty list.
  // The other members are written either way: null for a missing camera, light or aim, and {} when
  // there are no extensions.
  if (!components.property_keys.empty()) {
    out.key("propertyKeys");
    out.begin_array();
    for (const ScenePropertyKey& key : components.property_keys) emit_scene_property_key(out, key);
    out.end_array();
  }
  serialize_optional_camera_field(out, "camera", components.camera);
  serialize_optional_light_field(out, "light", components.light);
  out.key("aim");
  if (components.aim)
    emit_aim_constraint(out, *components.aim);
  else
    out.null_value();
  out.key("extensions");
  out.begin_object();
  for (const auto& [name, extension] : components.extensions) {
    out.key(name);
    emit_scene_extension(out, extension);
  }
  out.end_object();
  out.end_object();
}

// ---- readers ----------------------------------------------------------------

std::expected<SceneCamera, JsonError> deserialize_scene_camera(JsonReader& reader) {
  SceneCamera camera;
  // The callback fills camera by reference, so result matters only for its error. Case numbers are
  // positions in kSceneCameraFields, and the default branch is index 4, "farClip".
  auto result = read_record(reader, kCamera, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
    switch (field) {
      case 0: return store(camera.projection, read_named<SceneCameraProjection>(r, kSceneProjectionNames));
      case 1: return store(camera.field_of_view, read_f32(r));
      case 2: return store(camera.orthographic_size, read_f32(r));
      case 3: return store(camera.near_clip, read_f32(r));
      default: return store(camera.far_clip, read_f32(r));
    }
  });
  if (!result) return std::unexpected(result.error());
  return camera;
}

std::expected<SceneLight, JsonError> deserialize_scene_light(JsonReader& reader) {
  SceneLight light;
  // Case numbers follow kLightFields, from 0 for "kind" to 10, "castsShadow", in the default
  // branch. Several neighbours are plain floats, so a table entry moved without its case would
  // still compile and swap, for example, width and height.
  auto result = read_record(reader, kLight, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
    switch (field) {
      case 0: return store(light.kind, read_named<SceneLightKind>(r, kLightKindNames));
      case 1: return store(light.enabled, read_bool(r));
      case 2: return store(light.color, deserialize_vector3(r));
      case 3: return store(light.intensity, read_f32(r));
      case 4: return store(light.range, read_f32(r));
      case 5: return store(light.inner_angle, read_f32(r));
      case 6: return store(light.outer_angle, read_f32(r));
      case 7: return store(light.width, read_f32(r));
      case 8: return store(light.height, read_f32(r));
      case 9: return store(light.falloff_exponent, read_f32(r));
      default: return store(light.casts_shadow, read_bool(r));
    }
  });
  if (!result) return std::unexpected(result.error());
  return light;
}

namespace {

std::expected<AimConstraint, JsonError> deserialize_aim_constraint(JsonReader& reader) {
  AimConstraint aim;
  // The index is ignored because kAimFields has one entry; a second field would need a switch as
  // in the other readers.
  auto result =
      read_record(reader, kAim, [&](std::size_t, JsonReader& r) { return store(aim.target_id, read_uuid(r)); });
  if (!result) return std::unexpected(result.error());
  return aim;
}

}  // namespace

std::expected<SceneExtension, JsonError> deserialize_scene_extension(JsonReader& reader) {
  SceneExtension extension;
  auto result =
      read_record(reader, kExtension, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (field) {
          case 0: return store(extension.version, read_u32(r));
          // Takes the whole JSON value whatever its shape, so nothing inside a payload is checked
          // here.
          case 1: return store(extension.payload, r.read_value());
          default: return read_name_map(r, extension.node_references, read_uuid);
        }
      });
  if (!result) return std::unexpected(result.error());
  return extension;
}

std::expected<ScenePropertyKey, JsonError> deserialize_scene_property_key(JsonReader& reader) {
  ScenePropertyKey key;
  // Set before reading, so a key without "interpolation" is linear whatever the struct itself
  // starts with. Moved after read_record, it would overwrite a value that was given.
  key.interpolation = KeyframeInterpolation::linear;
  auto result =
      read_record(reader, kPropertyKey, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (field) {
          case 0: return store(key.clip_id, read_uuid(r));
          case 1: return store(key.frame, read_i32(r));
          case 2: return store(key.interpolation, deserialize_keyframe_interpolation(r));
          case 3: return store(key.camera, read_optional(r, deserialize_scene_camera));
          default: return store(key.light, read_optional(r, deserialize_scene_light));
        }
      });
  if (!result) return std::unexpected(result.error());
  return key;
}

std::expected<SceneComponents, JsonError> deserialize_scene_components(JsonReader& reader) {
  SceneComponents components;
  auto result = read_record(
      reader, kSceneComponentsShape, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (field) {
          case 0:
            return store(components.property_keys, read_list<ScenePropertyKey>(r, deserialize_scene_property_key));
          case 1: return store(components.camera, read_optional(r, deserialize_scene_camera));
          case 2: return store(components.light, read_optional(r, deserialize_scene_light));
          case 3: return store(components.aim, read_optional(r, deserialize_aim_constraint));
          // Maps nest here: {"a":{"version":1,"payload":{},"nodeReferences":{"b":id}}} ends up as
          // extensions["a"].node_references["b"]. The outer names are extensions, the inner ones
          // nodes, and both levels go through read_name_map.
          default: return read_name_map(r, components.extensions, deserialize_scene_extension);
        }
      });
  if (!result) return std::unexpected(result.error());
  return components;
}

// Null gives an empty optional, while {} gives a present SceneComponents with its defaults, since
// each of its fields is Defaulted. The two cases stay distinct for the caller.
std::expected<std::optional<SceneComponents>, JsonError> deserialize_optional_scene_components(JsonReader& reader) {
  return read_optional(reader, deserialize_scene_components);
}

}  // namespace rulka::format
