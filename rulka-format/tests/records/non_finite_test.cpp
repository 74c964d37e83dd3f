// A saved project always opens again: NaN and infinities have no stored
// spelling (null is refused on reading), so the file writer stores each
// such number as its field's fallback. The streamed (hash) text keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/fixtures.hpp"
#include "rulka/format/records/animation.hpp"
#include "rulka/format/records/editor_state.hpp"
#include "rulka/format/records/material.hpp"
#include "rulka/format/records/reference_image.hpp"
#include "rulka/format/records/render_settings.hpp"
#include "rulka/format/records/scene_components.hpp"
#include "rulka/format/records/scene_object.hpp"
#include "rulka/format/records/uv_workspace.hpp"
#include "rulka/format/schema/geometry_records.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// A NaN is unequal even to itself, so a record holding kNan cannot be compared whole with the one
// read back. The tests below compare repaired fields one at a time, or compare both records after
// sanitising.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Counts occurrences in raw text, not parsed values, so a string containing the word would count
// too. That does no harm in through_file, where both texts come from the same record and only
// their difference matters. Stepping one character past each hit cannot count a match twice,
// because "null" does not overlap itself.
std::size_t count_nulls(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("null"); at != std::string_view::npos; at = text.find("null", at + 1)) ++count;
  return count;
}

// Writes the record as a file would, reads it back, and checks that the
// streamed text still shows the value as null.
template <class T, class Emit, class Read>
T through_file(const T& record, Emit emit, Read read) {
  const std::string text = file_text([&](JsonEmitter& out) { emit(out, record); });
  auto back = read_all(text, read);
  EXPECT_TRUE(back) << back.error().message << "\n" << text;
  // Absent optional members may leave nulls in both texts, so the file text cannot simply be
  // required to have none. A larger count in the streamed text shows that at least one number
  // became null there and a fallback in the file. One surplus null is enough to pass, so the
  // callers still have to check each field.
  EXPECT_GT(count_nulls(stream_text([&](JsonEmitter& out) { emit(out, record); })), count_nulls(text));
  // A gtest ASSERT can only be used in a function returning void, so a failed read is reported
  // above and a default record is returned. The caller's comparisons then run on that record
  // instead of dereferencing an error.
  return back ? *back : T{};
}

TEST(NonFiniteNumbers, TransformPivotAndMeshOfAnObject) {
  SceneObject object;
  object.id = nid(1);
  object.name = "o";
  object.mesh = small_mesh(100);
  object.layer_id = nid(2);
  object.parent_id = nid(3);
  // An empty list is written as [] and an absent one as null, so filling this in keeps one
  // unrelated null out of the text.
  object.quick_palette_material_ids = std::vector<Uuid>{};
  object.uv_workspace.active_map_id = nid(4);
  object.uv_workspace.material_atlas = MaterialAtlas{{}, {0xFFFF}, 1, 1};
  // Each of the three vectors mixes bad components with a finite one, to show that the fallback is
  // chosen per component and does not reset the whole vector.
  object.transform = Transform{{kNan, 2, -kInf}, {kInf, 0.5f, kNan}, {kNan, -kInf, 3}};
  object.pivot = {kInf, kNan, 1};
  object.mesh.vertices[1].position = {kNan, kInf, -kInf};
  object.mesh.edges[0].crease = kNan;
  object.mesh.edges[1].crease = kInf;
  object.mesh.faces[0].uvs[2] = {kInf, kNan};

  const SceneObject back =
      through_file(object, emit_scene_object, [](JsonReader& r) { return deserialize_scene_object(r); });
  // Position and rotation fall back to 0 but scale to 1, since a zero scale would flatten the
  // object: the stored scale {NaN, -inf, 3} comes back as {1, 1, 3}.
  EXPECT_EQ(back.transform, (Transform{{0, 2, 0}, {0, 0.5f, 0}, {1, 1, 3}}));
  EXPECT_EQ(back.pivot, (Vector3{0, 0, 1}));
  EXPECT_EQ(back.mesh.vertices[1].position, (Vector3{0, 0, 0}));
  // The untouched neighbours, here vertex 0 and below corner 1 of the same face, must keep their
  // values, so a repair may not spill over to other elements of the list.
  EXPECT_EQ(back.mesh.vertices[0].position, object.mesh.vertices[0].position);
  EXPECT_EQ(back.mesh.edges[0].crease, 0.0f);
  EXPECT_EQ(back.mesh.edges[1].crease, 0.0f);
  EXPECT_EQ(back.mesh.faces[0].uvs[2], (Vector2{0, 0}));
  EXPECT_EQ(back.mesh.faces[0].uvs[1], (Vector2{1, 0}));
}

TEST(NonFiniteNumbers, RenderSettingsFallBackToWhatSanitisingGives) {
  RenderSettingsWire settings = rich_render_settings();
  settings.scene_camera_id = nid(9);
  settings.sun_time_of_day = kNan;
  settings.exposure = kInf;
  settings.bloom_radius = -kInf;
  settings.vignette_strength = kNan;
  const RenderSettingsWire back = through_file(settings, emit_render_settings, deserialize_render_settings);
  // The expected fallbacks are taken from the default settings and not written out as zeros, so
  // this test follows the defaults when they change.
  const RenderSettingsWire defaults = default_render_settings();
  EXPECT_EQ(back.sun_time_of_day, defaults.sun_time_of_day);
  EXPECT_EQ(back.exposure, defaults.exposure);
  EXPECT_EQ(back.bloom_radius, defaults.bloom_radius);
  EXPECT_EQ(back.vignette_strength, defaults.vignette_strength);
  EXPECT_EQ(back.smooth_normal_angle_degrees, settings.smooth_normal_angle_degrees);
  // Sanitising the record with its NaN and infinities must give the same settings as sanitising
  // what the file returned. If a stored fallback differed from the sanitiser's choice, saving and
  // reopening would change the effective settings.
  EXPECT_EQ(sanitize_render_settings(back), sanitize_render_settings(settings));
}

TEST(NonFiniteNumbers, EditorCameraAndGrid) {
  EditorState state = rich_editor_state();
  state.camera.target = {kNan, 2, kInf};
  state.camera.distance = kInf;
  state.camera.yaw = kNan;
  state.camera.pitch = -kInf;
  state.camera.orthographic_scale = kNan;
  state.grid.rotation_snap_degrees = kNan;
  // Editor state is written here as a value tree, so this test prints and parses the tree itself
  // and does not go through through_file.
  const JsonValue value = serialize_editor_state_value(state);
  const std::string text = print_json(value);
  // Adding the length of the quoted key and its colon, 17 characters, to the place where the key
  // starts gives the place of its null. If the pair starts at 40, the first "null," in the text
  // must be at 57; an earlier one would mean that some other member was written as null.
  EXPECT_EQ(text.find("null,"), text.find("\"activeVertexId\":null") + std::string("\"activeVertexId\":").size())
      << "only the absent active ids may be null: " << text;
  auto back = deserialize_editor_state_value(*parse_json(text));
  ASSERT_TRUE(back) << back.error().message;
  const CameraState defaults;
  // Only x and z were spoilt, so they take the default target's values while the finite y stays 2.
  EXPECT_EQ(back->camera.target, (Vector3{defaults.target.x, 2, defaults.target.z}));
  EXPECT_EQ(back->camera.distance, defaults.distance);
  EXPECT_EQ(back->camera.yaw, defaults.yaw);
  EXPECT_EQ(back->camera.pitch, defaults.pitch);
  EXPECT_EQ(back->camera.orthographic_scale, defaults.orthographic_scale);
  EXPECT_EQ(back->grid.rotation_snap_degrees, 15.0f);
  // A member outside the camera and grid is compared as well, to show that the repairs leave the
  // rest of the state alone.
  EXPECT_EQ(back->selection, state.selection);
}

TEST(NonFiniteNumbers, ReferenceImageMaterialLightsCamerasKeysAndUvs) {
  ReferenceImageOverlay image = rich_reference_image();
  image.opacity = kNan;
  image.center_x = kInf;
  image.center_y = -kInf;
  image.width_fraction = kNan;
  const ReferenceImageOverlay placed = through_file(image, emit_reference_image, deserialize_reference_image);
  // A default-constructed overlay supplies the expected fallbacks, so the writer's fallbacks and
  // the type's initial values have to agree.
  const ReferenceImageOverlay fresh;
  EXPECT_EQ(placed.opacity, fresh.opacity);
  EXPECT_EQ(placed.center_x, fresh.center_x);
  EXPECT_EQ(placed.center_y, fresh.center_y);
  EXPECT_EQ(placed.width_fraction, fresh.width_fraction);

  Material material = rich_material();
  material.color = {kNan, 0.5f, kInf, -kInf};
  material.roughness = kNan;
  material.emission_strength = kInf;
  const Material painted = through_file(material, emit_material, deserialize_material);
  // Colour channels fall back to 1, alpha included, and the sign of an infinity makes no
  // difference: {NaN, 0.5, inf, -inf} becomes {1, 0.5, 1, 1}.
  EXPECT_EQ(painted.color, (ColorRgba{1, 0.5f, 1, 1}));
  EXPECT_EQ(painted.roughness, 0.55f);
  EXPECT_EQ(painted.emission_strength, 0.0f);

  SceneComponents components = rich_components();
  components.light->color = {kNan, 0.5f, kInf};
  components.light->intensity = kInf;
  components.camera->field_of_view = kNan;
  // A property key carries a camera of its own, so the fallback has to work in this nested record
  // as well as in the object's main camera.
  components.property_keys[0].camera->far_clip = kInf;
  const SceneComponents lit = through_file(components, emit_scene_components, deserialize_scene_components);
  EXPECT_EQ(lit.light->color, (Vector3{1, 0.5f, 1}));
  EXPECT_EQ(lit.light->intensity, 1.0f);
  EXPECT_EQ(lit.camera->field_of_view, SceneCamera{}.field_of_view);
  EXPECT_EQ(lit.property_keys[0].camera->far_clip, 1000.0f);

  AnimationLibrary library = rich_animation();
  ObjectTransformTrack& track = library.clips[0].tracks[0];
  track.position_keys[0].value = {kNan, 1, 2};
  track.scale_keys[0].value = {kInf, 2, kNan};
  const AnimationLibrary keyed = through_file(library, emit_animation_library, deserialize_animation_library);
  EXPECT_EQ(keyed.clips[0].tracks[0].position_keys[0].value, (Vector3{0, 1, 2}));
  // Keyframes use the fallback of the channel they belong to: a spoilt scale component becomes 1,
  // while a spoilt position component above becomes 0.
  EXPECT_EQ(keyed.clips[0].tracks[0].scale_keys[0].value, (Vector3{1, 2, 1}));

  UvWorkspace workspace = rich_uv_workspace();
  // The fixture has to contain this face with at least two coordinates: at() throws for a missing
  // face, but the index after it is not checked.
  workspace.maps[0].face_coordinates.at(nid(0xABC))[1] = {kNan, -kInf};
  const UvWorkspace mapped =
      through_file(workspace, emit_uv_workspace, [](JsonReader& r) { return deserialize_uv_workspace(r); });
  EXPECT_EQ(mapped.maps[0].face_coordinates.at(nid(0xABC))[1], (Vector2{0, 0}));
}

// 1e39 once read as an infinity, which a save stored as the field's
// fallback (a colour of 5.8e94 came back as 1): a value beyond the float
// range is refused, where it stands, as one beyond the double's is.
TEST(NonFiniteNumbers, AValueBeyondTheFloatRangeIsRefused) {
  // 1e39 fits a double but exceeds the largest float, about 3.4e38, so a check made only on the
  // parsed double would let it through and the narrowing would lose it.
  const auto object = read_all(R"({"id":"00000000-0000-4000-8000-000000000001","name":"far",)"
                               R"("transform":{"position":[1e39,0,0],"rotation":[0,0,0],"scale":[1,1,1]}})",
                               [](JsonReader& r) { return deserialize_scene_object(r); });
  ASSERT_FALSE(object);
  // The message has to quote the number as it was spelt in the text and name the expected type, so
  // changing the reader's wording breaks this test.
  EXPECT_NE(object.error().message.find("invalid value: floating point `1e39`, expected f32"), std::string::npos)
      << object.error().message;
  const auto colour = read_all(R"({"red":5.8e94,"green":0,"blue":0,"alpha":1})",
                               [](JsonReader& r) { return deserialize_color_rgba(r); });
  EXPECT_FALSE(colour);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
