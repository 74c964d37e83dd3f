/*
 * Builds record values by hand, with numeric ids as the links between them. Smaller builders feed
 * larger ones: small_mesh, rich_components and rich_uv_workspace fill rich_scene_object, and
 * rich_project joins that object with the materials, animation, image and settings.
 * rich_editor_state is built separately but selects ids from the same project. The builders share
 * no state and return a new value per call, so a renumbered id must be changed in each builder
 * that names it.
 */
#pragma once
// Records with every optional part filled in, built from fixed ids so their
// texts are stable.
#include <limits>

#include "records/record_text.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/project_model.hpp"

namespace rulka::format::testing {

// Ids are offsets from base, and the highest is base + 20, so bases need to lie more than 20
// apart. Base 200 gives vertices 201 to 203, edges 210 and 211, and face 220, which
// rich_editor_state selects by number.
inline Mesh small_mesh(unsigned base) {
  Mesh mesh;
  mesh.id = nid(base);
  for (unsigned i = 0; i < 3; ++i) {
    mesh.vertices.push_back(Vertex{nid(base + 1 + i), Vector3{float(i), 0.5f * float(i), -1.0f}});
  }
  mesh.edges.push_back(Edge{nid(base + 10), {nid(base + 1), nid(base + 2)}, 0.25f});
  mesh.edges.push_back(Edge{nid(base + 11), {nid(base + 2), nid(base + 3)}, 0.0f});
  Face face;
  face.id = nid(base + 20);
  face.vertex_ids = {nid(base + 1), nid(base + 2), nid(base + 3)};
  face.material_id = nid(900);
  face.uvs = {{0, 0}, {1, 0}, {0.5f, 1}};
  // One entry holds a material id and the other is empty, so both states of the optional are
  // present.
  face.paint_grid = StoredGrid{2, 2, 1, {nid(900), std::nullopt}};
  mesh.faces.push_back(face);
  return mesh;
}

inline SceneComponents rich_components() {
  SceneComponents components;
  ScenePropertyKey key;
  key.clip_id = nid(700);
  // A negative frame. This key sets only the camera and the next one only the light, so each
  // leaves the other's part unset.
  key.frame = -3;
  key.interpolation = KeyInterpolation::ease_in_out;
  key.camera = SceneCamera{SceneCameraProjection::orthographic, 0.7f, 3.0f, 0.1f, 50.0f};
  components.property_keys.push_back(key);
  ScenePropertyKey light_key;
  light_key.clip_id = nid(700);
  light_key.frame = 12;
  light_key.light = SceneLight{};
  components.property_keys.push_back(light_key);
  components.camera = SceneCamera{};
  SceneLight light;
  light.kind = SceneLightKind::spot;
  light.enabled = false;
  light.color = {0.25f, 0.5f, 1.0f};
  light.casts_shadow = false;
  components.light = light;
  components.aim = AimConstraint{nid(31)};
  SceneExtension extension;
  extension.version = 3;
  // Members are listed as zeta, then alpha, and the values mix an unsigned integer, a bool, null
  // and a negative fraction.
  extension.payload =
      JsonValue(JsonObject{{"zeta", JsonValue(std::uint64_t{1})},
                           {"alpha", JsonValue(JsonArray{JsonValue(true), JsonValue(nullptr), JsonValue(-2.5)})}});
  extension.node_references = {{"target", nid(31)}, {"Anchor", nid(32)}};
  components.extensions["vendor.b"] = extension;
  // The bare counterpart of vendor.b: version 0, a null payload and no node references. It is also
  // added after vendor.b, against alphabetical order.
  components.extensions["vendor.a"] = SceneExtension{0, JsonValue(nullptr), {}};
  return components;
}

inline UvWorkspace rich_uv_workspace() {
  UvWorkspace workspace;
  UvMap map;
  map.id = nid(600);
  map.name = "UVMap";
  // The higher key goes in first, so the order of insertion differs from the order of the ids.
  map.face_coordinates[nid(0xABC)] = {{0, 0}, {1, 0}, {0.5f, 0.1f}};
  map.face_coordinates[nid(0x0AB)] = {{0.25f, 0.75f}};
  // The same two ends in both orders. Whether the set ends up with one entry or two depends on how
  // UvEdgeKey compares them.
  map.seam_edges.insert(UvEdgeKey{nid(5), nid(4)});
  map.seam_edges.insert(UvEdgeKey{nid(4), nid(5)});
  workspace.maps.push_back(map);
  UvMap second;
  second.id = nid(601);
  second.name = "Second";
  workspace.maps.push_back(second);
  // Points at the second map, so taking the first map as the active one would give a different
  // result.
  workspace.active_map_id = nid(601);
  MaterialAtlas atlas;
  atlas.width = 2;
  atlas.height = 3;
  atlas.material_ids = {nid(900), nid(901), nid(900)};
  // Width 2 times height 3 needs six texels. 0x0102 has two different bytes, so swapping them
  // would give 0x0201.
  atlas.texels = {0, 1, 2, 0xFFFF, 0x0102, 7};
  workspace.material_atlas = atlas;
  return workspace;
}

inline SceneObject rich_scene_object() {
  SceneObject object;
  object.id = nid(30);
  // The inner quotes have to be escaped when the name is written as JSON.
  object.name = "Lamp \"one\"";
  object.components = rich_components();
  object.layer_id = nid(101);
  object.transform = Transform{{1, 2, 3}, {0.1f, 0.2f, 0.3f}, {2, 2, 0.5f}};
  object.pivot = {0.5f, 0, -0.5f};
  object.mesh = small_mesh(200);
  object.parent_id = nid(29);
  // Id 33 appears twice and the ids are not ascending, so sorting the list or dropping duplicates
  // would change the value.
  object.children_ids = {nid(33), nid(32), nid(33)};
  object.is_visible = false;
  // Only 220 is a face of small_mesh(200); 221 and 222 match nothing in it.
  object.hidden_face_ids = {nid(220), nid(221), nid(222)};
  object.subdivision_level = 2;
  // An optional list, so unset and empty are different states; the default object writes null
  // here.
  object.quick_palette_material_ids = std::vector<Uuid>{nid(901), nid(900)};
  object.is_quick_palette_locked = true;
  object.uv_workspace = rich_uv_workspace();
  return object;
}

inline Material rich_material() {
  Material material;
  material.id = nid(901);
  material.name = "Glass";
  // Green and blue lie outside 0 to 1, so clamping the color would alter this record.
  material.color = {0.2f, 2.0f, -1.0f, 0.5f};
  material.family = MaterialFamily::glass;
  material.roughness = 0.05f;
  material.metallic = 0.25f;
  material.transmission = 1.0f;
  material.subsurface = 0.125f;
  material.emission_strength = 3.0f;
  return material;
}

inline ReferenceImageOverlay rich_reference_image() {
  ReferenceImageOverlay image;
  image.id = nid(800);
  image.display_name = "front.png";
  // The zero byte before 0xFF would cut the data short if it were handled as a C string.
  image.image_data = SharedBytes({0x89, 'P', 'N', 'G', 0, 0xFF});
  image.is_visible = false;
  image.is_locked = true;
  image.opacity = 5.0f;  // stored as given; loading clamps
  image.center_x = -3.0f;
  image.center_y = 0.25f;
  image.width_fraction = 0.75f;
  return image;
}

inline RenderSettingsWire rich_render_settings() {
  // Fields not assigned below keep their defaults, so changing a default changes this record too.
  RenderSettingsWire settings = default_render_settings();
  settings.scene_camera_id = nid(30);
  settings.uses_scene_lights = true;
  settings.sun_time_of_day = 7.5f;
  settings.is_studio_renderer_enabled = true;
  settings.path_trace_samples = 3;  // out of range: the reader keeps it
  settings.path_trace_width = 20;
  settings.path_trace_height = 4000;
  settings.uses_smooth_normals = true;
  settings.smooth_normal_angle_degrees = 45;
  settings.is_bloom_enabled = false;
  settings.material_preview_style = MaterialPreviewStyle::clay;
  settings.tone_mapper = ToneMapper::reinhard;
  settings.environment_map = "user/hall.hdr";
  settings.exposure = 100;
  settings.vignette_strength = 0.3f;
  settings.temporal_max_samples = 0;
  return settings;
}

inline AnimationLibrary rich_animation() {
  AnimationLibrary library;
  library.schema_version = 7;
  TransformAnimationClip clip;
  clip.id = nid(700);
  clip.name = "Spin";
  // A rate of zero and a negative length: code that divides by the frame rate cannot use this clip
  // as it is.
  clip.frame_rate = 0;
  clip.duration_frames = -4;
  clip.playback_mode = PlaybackMode::ping_pong;
  ObjectTransformTrack track;
  track.id = nid(710);
  track.target_object_id = nid(30);
  // Frame 5 comes before frame -5, so sorting the keys would change the track.
  track.position_keys = {VectorKeyframe{nid(711), 5, {1, 2, 3}, KeyInterpolation::stepped},
                         VectorKeyframe{nid(712), -5, {0, 0, 0}, KeyInterpolation::ease_out}};
  track.scale_keys = {VectorKeyframe{nid(713), 0, {1, 1, 1}, KeyInterpolation::linear}};
  track.rotation_behavior = {ChannelBehaviorMode::oscillate, ChannelBehaviorMode::offset_repeat};
  track.scale_behavior = {ChannelBehaviorMode::repeat, ChannelBehaviorMode::constant};
  clip.tracks.push_back(track);
  library.clips.push_back(clip);
  // Only the id is set; the other fields keep the clip type's initial values.
  TransformAnimationClip empty;
  empty.id = nid(701);
  library.clips.push_back(empty);
  return library;
}

inline EditorState rich_editor_state() {
  EditorState state;
  state.camera = CameraState{CameraProjection::isometric, {1, -2, 3}, 12, -0.5f, 1.25f, 9};
  state.grid = GridState{3, 22.46f, false};  // stored as given; the section reader snaps it
  state.selection.mode = ComponentSelectionMode::paint;
  // Object 30 is the lamp of rich_project; 31 is not among that project's objects.
  state.selection.object_ids = {nid(30), nid(31)};
  state.selection.active_object_id = nid(30);
  state.selection.vertex_ids = {nid(201)};
  state.selection.edge_ids = {nid(210), nid(211)};
  state.selection.active_edge_id = nid(211);
  state.selection.face_ids = {nid(220)};
  state.selection.active_face_id = nid(220);
  // Cast from a number, so renumbering CommandId changes which tool this is.
  state.active_tool = static_cast<CommandId>(61);
  return state;
}

inline ProjectModel rich_project() {
  ProjectModel model;
  model.metadata.author = "Ana";
  model.metadata.summary = "A lamp";
  model.metadata.tags = {"lamp", "desk"};
  // The two times are free JSON values, here a number and a string, so neither can be assumed to
  // have a fixed type.
  model.metadata.created_at = JsonValue(800000000.25);
  model.metadata.modified_at = JsonValue("yesterday");
  model.layers = {SceneLayer{nid(101), "Props", false}, SceneLayer{kDefaultLayerId, "Default", true}};
  model.animation = rich_animation();
  model.reference_image = rich_reference_image();
  model.render_settings = rich_render_settings();
  model.id = nid(1);
  model.title = "Desk lamp";
  SceneObject plain;
  plain.id = nid(29);
  plain.name = "Base";
  plain.mesh = small_mesh(300);
  // The lamp names 29 as its parent, but the plain object lists no children, and the lamp's own
  // children 32 and 33 are absent. Checks that need a consistent hierarchy cannot use this model.
  model.objects = {plain, rich_scene_object()};
  model.materials = {Material{nid(900), "Clay", {0.8f, 0.7f, 0.6f, 1}}, rich_material()};
  model.project_unit = ProjectUnit::inches;
  model.symmetry.axes = {SymmetryAxis::z, SymmetryAxis::x};
  return model;
}

}  // namespace rulka::format::testing
