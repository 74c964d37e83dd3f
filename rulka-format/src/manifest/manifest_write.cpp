/*
 * Writes a Manifest as JSON text and converts between Manifest and ProjectModel. For writing, an
 * emitter callback builds a JsonValue tree, which print_json then turns into text. The keys
 * written have to agree with the field tables in manifest_read.cpp. The conversions copy from a
 * model on the way out and move into one on the way back; neither touches the mesh paths, which
 * the package code fills in.
 */
#include <algorithm>

#include "rulka/format/json/json.hpp"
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

void emit_empty_array_field(JsonEmitter& out, std::string_view key) {
  out.key(key);
  out.begin_array();
  out.end_array();
}

// Writes each key that the state and scene tables of the reader name, even for empty or default
// values, because a load notes the ones that are missing.
void emit_state(JsonEmitter& out, const ManifestState& state) {
  out.begin_object();
  serialize_optional_reference_image_field(out, "referenceImage", state.reference_image);
  out.key("renderSettings");
  emit_render_settings(out, state.render_settings);
  out.key("metadata");
  emit_manifest_metadata(out, state.metadata);
  out.key("scene");
  out.begin_object();
  serialize_scene_layer_list_field(out, "layers", state.scene.layers);
  out.key("animation");
  emit_animation_library(out, state.scene.animation);
  serialize_scene_object_list_field(out, "objects", state.scene.objects);
  serialize_material_list_field(out, "materials", state.scene.materials);
  out.end_object();
  out.key("projectUnit");
  // Null keeps the key in place when no unit is set. A manifest made from a ProjectModel has a
  // unit, so this branch serves manifests obtained in other ways.
  if (state.project_unit)
    emit_project_unit(out, *state.project_unit);
  else
    out.null_value();
  out.key("symmetry");
  emit_symmetry(out, state.symmetry);
  // ManifestState has no members for the editor state, so a manifest written here carries the
  // defaults, whatever an earlier text held.
  emit_default_editor_state_members(out);
  out.end_object();
}

}  // namespace

// Expects an object already open in the emitter and adds members to it without closing it. The
// four top-level names are the ones read_state passes over without a note.
void emit_default_editor_state_members(JsonEmitter& out) {
  // The literal form a fresh package carries: whole numbers as integers,
  // the angles as the decimal doubles.
  out.key("selection");
  out.begin_object();
  serialize_text_field(out, "mode", "object");
  for (std::string_view key : {"objectIDs", "vertexIDs", "edgeIDs", "faceIDs"}) emit_empty_array_field(out, key);
  out.end_object();
  serialize_text_field(out, "activeTool", "move");
  out.key("camera");
  out.begin_object();
  serialize_text_field(out, "projection", "perspective");
  out.key("target");
  out.begin_object();
  serialize_u64_field(out, "x", 0);
  serialize_u64_field(out, "y", 1);
  serialize_u64_field(out, "z", 0);
  out.end_object();
  serialize_u64_field(out, "distance", 6);
  out.key("yaw");
  out.f64_value(0.65);
  out.key("pitch");
  out.f64_value(0.45);
  out.key("orthographicScale");
  out.f64_value(4.5);
  out.end_object();
  out.key("grid");
  out.begin_object();
  serialize_u64_field(out, "subdivisions", 4);
  serialize_u64_field(out, "rotationSnapDegrees", 15);
  serialize_bool_field(out, "isVisible", true);
  out.end_object();
}

namespace {

JsonValue serialize_manifest_value(const Manifest& manifest) {
  return build_json_value([&](JsonEmitter& out) {
    out.begin_object();
    serialize_text_field(out, "format", manifest.format);
    serialize_u32_field(out, "version", manifest.version);
    out.key("model");
    out.begin_object();
    out.key("state");
    emit_state(out, manifest.model.state);
    out.end_object();
    out.key("meshPathsByObjectID");
    out.begin_object();
    // An object without a path simply has no entry here; nothing compares this map with the
    // scene's objects.
    for (const auto& [id_text, path] : manifest.mesh_paths_by_object_id) serialize_text_field(out, id_text, path);
    out.end_object();
    // Comes from a constant, not from the Manifest, and the reader skips it without a note.
    serialize_text_field(out, "thumbnailPath", kThumbnailPath);
    out.end_object();
  });
}

}  // namespace

std::string write_manifest_text(const Manifest& manifest) { return print_json(serialize_manifest_value(manifest)); }

// The version follows from the content and not from what was loaded: one object with components
// among many gives 2, while none, or an empty list, gives 1. Components that are set but empty
// still count, as only has_value is asked.
std::uint32_t manifest_version_for(std::span<const SceneObject> objects) {
  const bool has_components = std::any_of(objects.begin(), objects.end(),
                                          [](const SceneObject& object) { return object.components.has_value(); });
  return has_components ? 2 : 1;
}

Manifest manifest_for_model(const ProjectModel& model) {
  // The format text keeps the default a new Manifest has, and the mesh path map stays empty.
  Manifest manifest;
  manifest.version = manifest_version_for(model.objects);
  ManifestState& state = manifest.model.state;
  state.reference_image = model.reference_image;
  state.render_settings = model.render_settings;
  state.metadata = ManifestMetadata{model.id, model.title, model.metadata};
  // Filled by position, so the order here has to follow the declaration of ManifestScene.
  state.scene = ManifestScene{model.layers, model.animation, model.objects, model.materials};
  state.project_unit = model.project_unit;
  state.symmetry = model.symmetry;
  return manifest;
}

// Takes the manifest by value so that its members can be moved out; a caller that is done with its
// manifest can move it in and spare the copy. Format, version and mesh paths are dropped.
ProjectModel project_model_from_manifest(Manifest manifest) {
  ManifestState& state = manifest.model.state;
  ProjectModel model;
  model.metadata = std::move(state.metadata.project);
  model.id = state.metadata.id;
  model.title = std::move(state.metadata.title);
  model.layers = std::move(state.scene.layers);
  model.animation = std::move(state.scene.animation);
  model.objects = std::move(state.scene.objects);
  model.materials = std::move(state.scene.materials);
  model.reference_image = std::move(state.reference_image);
  model.symmetry = state.symmetry;
  model.render_settings = std::move(state.render_settings);
  // The model has no state for a missing unit, so a manifest without one becomes meters, and the
  // next save writes that out.
  model.project_unit = state.project_unit.value_or(ProjectUnit::meters);
  return model;
}

}  // namespace rulka::format
