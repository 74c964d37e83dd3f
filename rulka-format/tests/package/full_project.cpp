/*
 * Builds the sample projects and package variants that the package tests share. full_project puts
 * three box objects together with animation and components from the helpers, all tied by fixed
 * test ids, so a number used in one helper must match the object, clip, layer or material that
 * bears it elsewhere. The package helpers unpack bytes into named entries, read or change one, and
 * pack them again; a container that cannot be read or written becomes a std::runtime_error.
 */
#include "package/full_project.hpp"

#include <stdexcept>

#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/format/package/package_io.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format::testing {
namespace {

Uuid id(std::uint32_t n) { return test_id(n); }

// Both UV maps complete, a seam on the first edge, the second map active
// and copied into the faces, a painted atlas.
UvWorkspace full_uv_workspace(Mesh& mesh) {
  UvWorkspace workspace = new_uv_workspace(mesh);
  UvMap& first = workspace.maps.front();
  first.seam_edges.insert(make_uv_edge_key(mesh.edges[0].vertex_ids[0], mesh.edges[0].vertex_ids[1]));
  // Copied while the reference is still good: push_back below may move the maps in memory, after
  // which first must not be used.
  UvMap second = first;
  second.id = id(5001);
  second.name = "Unwrapped";
  second.seam_edges.clear();
  for (auto& [face_id, coordinates] : second.face_coordinates) {
    // Halves the layout and shifts it right, so the two maps differ: a corner at (1, 1) moves to
    // (0.75, 0.5), one at (0, 0) to (0.25, 0).
    for (Vector2& uv : coordinates) uv = {uv.x * 0.5f + 0.25f, uv.y * 0.5f};
  }
  workspace.maps.push_back(second);
  workspace.active_map_id = second.id;
  MaterialAtlas atlas;
  atlas.width = 4;
  atlas.height = 2;
  atlas.material_ids = {id(901), id(902)};
  // Eight texels for 4 by 2. Each is 0 or 1, within the two material ids above, or
  // kNoAtlasMaterial, so a change of size or ids must change this list too.
  atlas.texels = {0, 1, 1, kNoAtlasMaterial, 0, 0, kNoAtlasMaterial, 1};
  workspace.material_atlas = atlas;
  // Must come after the second map is stored and made active, or the faces would not hold that
  // map's coordinates. This write into the faces is why the mesh is not const.
  apply_active_uv_map_to_faces(workspace, mesh);
  return workspace;
}

SceneObject box_object(std::uint32_t n, std::string name) {
  SceneObject object;
  object.id = id(n);
  object.name = std::move(name);
  object.mesh = build_box_mesh(2.0f);
  object.uv_workspace = full_uv_workspace(object.mesh);
  return object;
}

// The ids point outwards: 100 is the parent object that full_project builds and 700 the clip from
// full_animation. The key's frame 4 lies within that clip's 48 frames.
SceneComponents camera_components() {
  SceneComponents components;
  components.camera = SceneCamera{SceneCameraProjection::orthographic, 0.7f, 3.0f, 0.1f, 50.0f};
  SceneLight light;
  light.kind = SceneLightKind::spot;
  light.color = {0.25f, 0.5f, 1.0f};
  light.intensity = 3.5f;
  light.casts_shadow = false;
  components.light = light;
  components.aim = AimConstraint{id(100)};
  ScenePropertyKey key;
  key.clip_id = id(700);
  key.frame = 4;
  key.interpolation = KeyInterpolation::ease_in_out;
  key.camera = SceneCamera{};
  components.property_keys.push_back(key);
  SceneExtension extension;
  extension.version = 3;
  extension.payload = JsonValue(JsonObject{{"alpha", JsonValue(JsonArray{JsonValue(true), JsonValue(nullptr)})},
                                           {"zeta", JsonValue(std::uint64_t{7})}});
  extension.node_references = {{"target", id(100)}};
  components.extensions["vendor.rig"] = extension;
  return components;
}

// Keys stand in rising frame order, 0 then 24, inside the 48 frame clip, and the track moves
// object 100.
AnimationLibrary full_animation() {
  AnimationLibrary library;
  TransformAnimationClip clip;
  clip.id = id(700);
  clip.name = "Spin";
  clip.frame_rate = 24;
  clip.duration_frames = 48;
  clip.playback_mode = PlaybackMode::ping_pong;
  ObjectTransformTrack track;
  track.id = id(710);
  track.target_object_id = id(100);
  track.position_keys = {VectorKeyframe{id(711), 0, {0, 1, 0}, KeyInterpolation::stepped},
                         VectorKeyframe{id(712), 24, {1, 2, 3}, KeyInterpolation::ease_out}};
  track.rotation_keys = {VectorKeyframe{id(713), 12, {0, 0.5f, 0}, KeyInterpolation::linear}};
  track.scale_behavior = {ChannelBehaviorMode::repeat, ChannelBehaviorMode::oscillate};
  clip.tracks.push_back(track);
  library.clips.push_back(clip);
  return library;
}

}  // namespace

ProjectModel full_project() {
  ProjectModel model;
  model.id = id(1);
  model.title = "Desk \"lamp\"";
  model.metadata.author = "Ana";
  model.metadata.summary = "Every feature";
  model.metadata.tags = {"lamp", "desk"};
  model.metadata.created_at = JsonValue(800000000.25);
  model.metadata.modified_at = JsonValue(JsonObject{{"by", JsonValue("hand")}});
  model.layers = {SceneLayer{id(50), "Props", false}, SceneLayer{kDefaultLayerId, "Default", true}};
  model.animation = full_animation();
  model.materials = {Material{id(901), "Clay", {0.8f, 0.7f, 0.6f, 1}},
                     Material{id(902), "Glass", {0.2f, 0.4f, 0.9f, 0.5f}, MaterialFamily::glass, 0.05f, 0, 1, 0, 0}};

  SceneObject parent = box_object(100, "Base");
  parent.layer_id = id(50);
  parent.transform = Transform{{1, 2, 3}, {0.1f, 0.2f, 0.3f}, {2, 2, 0.5f}};
  parent.pivot = {0.5f, 0, -0.5f};
  // The link is stored on both sides: 200 is listed here, and the child names 100 as its
  // parent_id.
  parent.children_ids = {id(200)};
  parent.hidden_face_ids = {parent.mesh.faces[0].id, parent.mesh.faces[3].id};
  parent.subdivision_level = 2;
  parent.quick_palette_material_ids = std::vector<Uuid>{id(902), id(901)};
  parent.is_quick_palette_locked = true;
  parent.mesh.faces[1].material_id = id(901);
  parent.mesh.faces[2].paint_grid = StoredGrid{2, 2, 2, {id(901), std::nullopt, id(902), std::nullopt}};
  parent.mesh.edges[2].crease = 0.75f;

  SceneObject child = box_object(200, "Camera rig");
  child.parent_id = id(100);
  child.components = camera_components();
  child.is_visible = false;

  SceneObject plain = box_object(300, "Plain");
  plain.quick_palette_material_ids = std::vector<Uuid>{};
  // Tests reach into this list by position: 0 is the parent, 1 the child with components, 2 the
  // plain box. A new object belongs at the end.
  model.objects = {parent, child, plain};

  ReferenceImageOverlay image;
  image.id = id(800);
  image.display_name = "front.png";
  image.image_data = SharedBytes({0x89, 'P', 'N', 'G', 0, 0xFF, 0x10});
  image.is_locked = true;
  image.opacity = 0.8f;
  image.center_x = 0.25f;
  image.width_fraction = 0.5f;
  model.reference_image = image;

  RenderSettingsWire settings = default_render_settings();
  settings.scene_camera_id = id(200);
  settings.uses_scene_lights = true;
  settings.sun_time_of_day = 7.5f;
  settings.path_trace_samples = 256;
  settings.material_preview_style = MaterialPreviewStyle::clay;
  settings.tone_mapper = ToneMapper::reinhard;
  settings.environment_map = "user/hall.hdr";
  model.render_settings = settings;
  model.project_unit = ProjectUnit::inches;
  model.symmetry.axes = {SymmetryAxis::z, SymmetryAxis::x};
  return model;
}

// One mesh is built and copied into each object, so the objects share vertex, edge and face ids
// and only the mesh id is replaced. Object ids start at 50'000'000 and mesh ids at 60'000'000,
// which keeps the two ranges apart for up to ten million objects.
ProjectModel grid_project(std::size_t objects, std::size_t faces_per_object) {
  ProjectModel model;
  model.id = id(2);
  model.title = "Grids";
  model.layers = default_layers();
  model.render_settings = default_render_settings();
  model.project_unit = ProjectUnit::meters;
  const Mesh grid = large_mesh(faces_per_object);
  for (std::size_t i = 0; i < objects; ++i) {
    SceneObject object;
    object.id = id(static_cast<std::uint32_t>(50'000'000 + i));
    object.name = "Grid " + std::to_string(i);
    object.mesh = grid;
    object.mesh.id = id(static_cast<std::uint32_t>(60'000'000 + i));
    object.uv_workspace = new_uv_workspace(object.mesh);
    model.objects.push_back(std::move(object));
  }
  return model;
}

PackageEntries entries_of(std::span<const std::uint8_t> bytes) {
  auto entries = parse_container(bytes);
  if (!entries) throw std::runtime_error(container_error_text(entries.error()));
  return std::move(*entries);
}

Bytes without_checksums(std::span<const std::uint8_t> bytes) {
  PackageEntries entries = entries_of(bytes);
  entries.erase(std::string(kChecksumsEntry));
  return package_of(entries);
}

Bytes package_of(const PackageEntries& entries) {
  auto bytes = write_container(entries);
  if (!bytes) throw std::runtime_error(container_error_text(bytes.error()));
  return std::move(*bytes);
}

std::string manifest_text(std::span<const std::uint8_t> bytes) {
  const PackageEntries entries = entries_of(bytes);
  const Bytes& manifest = entries.at("manifest.json");
  return std::string(manifest.begin(), manifest.end());
}

// Replaces the manifest, or adds one, and passes the other entries on as they were read; a
// checksums entry is not recomputed here. The text is not parsed either, which lets tests store
// broken JSON.
Bytes with_manifest(std::span<const std::uint8_t> bytes, std::string_view manifest) {
  PackageEntries entries = entries_of(bytes);
  entries["manifest.json"] = Bytes(manifest.begin(), manifest.end());
  return package_of(entries);
}

}  // namespace rulka::format::testing
