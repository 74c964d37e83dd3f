/*
 * Turns manifest JSON text into a Manifest in one forward pass. The public read_manifest sets up
 * the reader and the budgets. From there the record readers nest (manifest, model, state, scene),
 * each giving read_record a callback that picks the member by field index. A JsonError passed up
 * through std::expected ends the load, while a tolerable departure only leaves a note on the
 * reader. An optional ManifestReading collects what the Manifest itself doesn't hold: the notes,
 * whether the state sat in plain objects, and where the editor-state values lie in the text.
 */
#include <algorithm>
#include <array>

#include "records/read_helpers.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/records/animation.hpp"
#include "rulka/format/records/layer.hpp"
#include "rulka/format/records/material.hpp"
#include "rulka/format/records/project_unit.hpp"
#include "rulka/format/records/reference_image.hpp"
#include "rulka/format/records/render_settings.hpp"
#include "rulka/format/records/scene_object.hpp"
#include "rulka/format/records/symmetry.hpp"

namespace rulka::format {
namespace {

using R = FieldRule;

// A field's position here is the index the callback in deserialize_manifest switches on, so
// reordering this array without the switch would store values in the wrong members.
constexpr std::array kManifestFields{FieldSpec{"format"}, FieldSpec{"version"}, FieldSpec{"model"},
                                     FieldSpec{"meshPathsByObjectID"}};
// The element count in the text is written by hand and has to follow the array.
constexpr RecordShape kManifest{"struct Manifest", "struct Manifest with 4 elements", kManifestFields, false, true};

constexpr std::array kModelFields{FieldSpec{"state"}};
constexpr RecordShape kManifestModel{"struct ManifestModel", "struct ManifestModel with 1 element", kModelFields, false,
                                     true};

// Defaulted fields may be absent and then keep the value ManifestState starts with. Index 4,
// "projectUnit", is also tested by number in read_state.
constexpr std::array kStateFields{
    FieldSpec{"referenceImage", R::Defaulted},
    FieldSpec{"renderSettings", R::Defaulted},
    FieldSpec{"metadata"},
    FieldSpec{"scene"},
    FieldSpec{"projectUnit", R::Defaulted},
    FieldSpec{"symmetry", R::Defaulted},
};
constexpr RecordShape kManifestState{"struct ManifestState", "struct ManifestState with 6 elements", kStateFields,
                                     false, true};

// Index 3 lands in the default branch of read_scene's switch; a fifth field would fall there too
// unless it gets a case of its own.
constexpr std::array kSceneFields{FieldSpec{"layers", R::Defaulted}, FieldSpec{"animation", R::Defaulted},
                                  FieldSpec{"objects"}, FieldSpec{"materials", R::Defaulted}};
constexpr RecordShape kManifestScene{"struct ManifestScene", "struct ManifestScene with 4 elements", kSceneFields,
                                     false, true};

// This program writes every member of the manifest's own records: one that
// is missing takes its default, which a load tells.
void note_missing(JsonReader& reader, const RecordShape& shape, FieldMask given) {
  // Only the key's presence counts, not its value. A scene that holds just "objects" gives three
  // notes: "layers", "animation" and "materials".
  for (std::size_t field = 0; field < shape.fields.size(); ++field) {
    if (!field_given(given, field))
      reader.note(ReadNote::Kind::RepairedValue, shape.type_text, shape.fields[field].key);
  }
}

// Runs only when the "layers" key is present; an absent key leaves the scene's default layers, and
// note_missing reports it, so the two notes don't double up.
std::expected<std::vector<SceneLayer>, JsonError> read_layers(JsonReader& reader) {
  // The result nests an error, an optional and the list, which is why it is tested twice and then
  // unwrapped with two stars.
  auto layers = read_optional(reader, visit_scene_layer_seq);
  if (!layers) return std::unexpected(layers.error());
  if (!*layers) {
    // This program always stores its layers as a list (an empty one too).
    reader.note(ReadNote::Kind::RepairedValue, kManifestScene.type_text, "layers");
    return default_layers();
  }
  return layers_or_default(std::move(**layers));
}

std::expected<ManifestScene, JsonError> read_scene(JsonReader& reader, AtlasTexelBudget& budget) {
  ManifestScene scene;  // default layers, schema-2 animation, no materials
  auto result =
      read_record(reader, kManifestScene, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (field) {
          case 0: return store(scene.layers, read_layers(r));
          case 1: return store(scene.animation, deserialize_animation_library(r));
          case 2: return store(scene.objects, visit_scene_object_seq(r, budget));
          default: return store(scene.materials, visit_material_seq(r));
        }
      });
  if (!result) return std::unexpected(result.error());
  // Runs after success only, since the mask of given fields is the value of a successful read.
  note_missing(reader, kManifestScene, *result);
  return scene;
}

// Values that sanitizing changes are replaced rather than refused. The settings as read are kept
// beside the sanitized ones so that the comparison can tell whether a note is due.
std::expected<RenderSettingsWire, JsonError> read_render_settings(JsonReader& reader) {
  auto settings = deserialize_render_settings(reader);
  if (!settings) return settings;
  RenderSettingsWire sanitized = sanitized_render_settings(*settings);
  if (!(sanitized == *settings)) reader.note(ReadNote::Kind::RepairedValue, kManifestState.type_text, "renderSettings");
  return sanitized;
}

// The editor-state members beside the project's own, which the editor-state
// section reads.
constexpr std::array<std::string_view, 4> kEditorStateKeys{"activeTool", "camera", "grid", "selection"};

std::expected<ManifestState, JsonError> read_state(JsonReader& reader, AtlasTexelBudget& budget,
                                                   ManifestReading* reading) {
  ManifestState state;  // default render settings, untouched when the key is absent
  // Peeked before read_record consumes the value. This is only the state's own answer: read_model
  // and deserialize_manifest reset it to false when a record around it is not an object.
  if (reading != nullptr) reading->state_is_object = reader.peek() == JsonReader::Next::Object;
  auto result = read_record(
      reader, kManifestState,
      [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (field) {
          case 0: return store(state.reference_image, deserialize_optional_reference_image(r));
          case 1: return store(state.render_settings, read_render_settings(r));
          case 2: return store(state.metadata, deserialize_manifest_metadata(r));
          case 3: return store(state.scene, read_scene(r, budget));
          case 4: return store(state.project_unit, deserialize_optional_project_unit(r));
          default: return store(state.symmetry, deserialize_symmetry_state(r));
        }
      },
      [&](std::string_view key, JsonReader& r) -> std::expected<void, JsonError> {
        // The key's view lasts until the next read: the name is taken first.
        const auto editor = std::ranges::find(kEditorStateKeys, key);
        // Editor-state members are expected here and pass without a note; other unknown keys are
        // noted and skipped.
        if (editor == kEditorStateKeys.end()) r.note(ReadNote::Kind::KeptKey, kManifestState.type_text, key);
        // Called for its effect on the position, not its result: the offset taken next should be
        // that of the value's first byte.
        r.peek();
        const std::size_t begin = r.offset();
        // A skipped value still has to parse; an error in it fails the whole load.
        if (auto skipped = r.skip_value(); !skipped) return skipped;
        if (editor != kEditorStateKeys.end() && reading != nullptr) {
          // The name comes from the constant table, because the key's view no longer holds after
          // skip_value. The span runs from the value's first byte to just past its last, as
          // offsets into the text the reader was given.
          reading->editor_state_values.push_back(ManifestReading::Span{std::string(*editor), begin, r.offset()});
        }
        return {};
      });
  if (!result) return std::unexpected(result.error());
  note_missing(reader, kManifestState, *result);
  // Covers a key that is present but yields no unit. An absent key was noted just above, so one
  // load never notes both.
  if (field_given(*result, 4) && !state.project_unit) {
    reader.note(ReadNote::Kind::RepairedValue, kManifestState.type_text, "projectUnit");
  }
  return state;
}

std::expected<ManifestModel, JsonError> read_model(JsonReader& reader, AtlasTexelBudget& budget,
                                                   ManifestReading* reading) {
  ManifestModel model;
  const bool is_object = reader.peek() == JsonReader::Next::Object;
  // The shape has a single field, so the index is not looked at.
  auto result = read_record(reader, kManifestModel, [&](std::size_t, JsonReader& r) {
    return store(model.state, read_state(r, budget, reading));
  });
  if (!result) return std::unexpected(result.error());
  // Success of read_record is not taken as proof of an object, so the kind peeked beforehand
  // decides. After all levels, state_is_object is true only if manifest, model and state were each
  // objects.
  if (reading != nullptr && !is_object) reading->state_is_object = false;
  return model;
}

// Object id text -> path; a key given twice keeps its last value.
std::expected<std::map<std::string, std::string>, JsonError> read_mesh_paths(JsonReader& reader) {
  std::map<std::string, std::string> paths;
  if (auto r = reader.begin_object("a map"); !r) return std::unexpected(r.error());
  while (true) {
    auto key = reader.next_key();
    if (!key) return std::unexpected(key.error());
    // An empty optional marks the end of the object, which is the loop's only successful way out.
    if (!*key) return paths;
    // Copied before the path is read, since the next read ends the key's view.
    std::string id_text(**key);
    auto path = read_text(reader);
    if (!path) return std::unexpected(path.error());
    paths.insert_or_assign(std::move(id_text), std::move(*path));
  }
}

std::expected<Manifest, JsonError> deserialize_manifest(JsonReader& reader, AtlasTexelBudget& budget,
                                                        ManifestReading* reading) {
  Manifest manifest;
  const bool is_object = reader.peek() == JsonReader::Next::Object;
  auto result = read_record(
      reader, kManifest,
      [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (field) {
          case 0: return store(manifest.format, read_text(r));
          case 1: return store(manifest.version, read_u32(r));
          case 2: return store(manifest.model, read_model(r, budget, reading));
          default: return store(manifest.mesh_paths_by_object_id, read_mesh_paths(r));
        }
      },
      [&](std::string_view key, JsonReader& r) -> std::expected<void, JsonError> {
        // Written by every save and never read: not unknown.
        if (key != "thumbnailPath") r.note(ReadNote::Kind::KeptKey, kManifest.type_text, key);
        return r.skip_value();
      });
  if (!result) return std::unexpected(result.error());
  if (reading != nullptr && !is_object) reading->state_is_object = false;
  return manifest;
}

}  // namespace

std::expected<Manifest, JsonError> read_manifest(std::string_view text, PaintCellBudget& paint, AtlasTexelBudget& atlas,
                                                 ManifestReading* reading) {
  JsonReader reader(text);
  // The paint budget lives inside the reader during the pass, so it is copied in here and back out
  // below; the atlas budget goes down by reference and needs no copying.
  reader.paint_cell_budget() = paint;
  auto manifest = deserialize_manifest(reader, atlas, reading);
  paint = reader.paint_cell_budget();
  // Filled in before the result is checked, so a caller also gets the notes of a load that failed.
  if (reading != nullptr) {
    reading->notes = reader.notes();
    reading->notes_dropped = reader.notes_dropped();
  }
  if (!manifest) return manifest;
  // Anything but the end of the text after the manifest value makes the load fail.
  if (auto end = reader.finish(); !end) return std::unexpected(end.error());
  return manifest;
}

std::expected<Manifest, JsonError> read_manifest(std::string_view text) {
  // Fresh budgets for one manifest alone; a caller that spreads a budget over several reads uses
  // the other overload.
  PaintCellBudget paint;
  AtlasTexelBudget atlas;
  return read_manifest(text, paint, atlas);
}

// A separate step the caller has to take, as read_manifest accepts whatever format text and
// version number it finds. The constant itself is already refused, and the error carries both
// values as read.
std::expected<void, PackageError> check_manifest_format(const Manifest& manifest) {
  if (manifest.format == kPackageFormat && manifest.version < kFirstUnsupportedPackageVersion) return {};
  return std::unexpected(PackageError{PackageError::UnsupportedFormat{manifest.format, manifest.version}});
}

}  // namespace rulka::format
