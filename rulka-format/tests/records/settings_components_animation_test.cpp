// Reading rules of the render settings, scene components and animation
// records.
#include <gtest/gtest.h>

#include "records/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/records/animation.hpp"
#include "rulka/format/records/render_settings.hpp"
#include "rulka/format/records/scene_components.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Takes a plain function pointer, so the record type is deduced from both arguments and has to
// agree. A lambda would not match this parameter, so emitters are passed by name.
template <class T>
std::string text_of(void (*emit)(JsonEmitter&, const T&), const T& record) {
  return file_text([&](JsonEmitter& out) { emit(out, record); });
}

TEST(RenderSettingsRecord, ArrayFormAndDefaultsForTheRest) {
  // The elements are matched by position: the null leaves the first member at its default, true
  // goes to uses_scene_lights, and the members after the end of the array keep their defaults.
  auto settings = read_all("[null, true]", deserialize_render_settings);
  ASSERT_TRUE(settings);
  RenderSettingsWire expected = default_render_settings();
  expected.uses_scene_lights = true;
  EXPECT_EQ(*settings, expected);
}

TEST(RenderSettingsRecord, QualityPresetAcceptsAnythingAndIsWrittenAsRealtime) {
  // The values cover each JSON kind: string, number, null, object, array and boolean. The reader
  // must consume each one whole, or the closing brace would no longer be found where it is
  // expected.
  for (const char* preset : {R"("cinematic")", "7", "null", R"({"a":[1]})", "[]", "false"}) {
    SCOPED_TRACE(preset);
    auto settings = read_all(std::string(R"({"qualityPreset":)") + preset + "}", deserialize_render_settings);
    ASSERT_TRUE(settings) << settings.error().message;
    // The preset leaves no trace in the record, so whatever was read, the writer can only give the
    // fixed name checked on the next line.
    EXPECT_EQ(*settings, default_render_settings());
    EXPECT_NE(text_of(emit_render_settings, *settings).find(R"("qualityPreset":"realtime")"), std::string::npos);
  }
  // Also in the array form, as the third element.
  auto array_form = read_all(R"([null,false,{"x":1},9])", deserialize_render_settings);
  ASSERT_TRUE(array_form) << array_form.error().message;
  // The number 9 arrives in the fourth member only if the object before it was skipped as exactly
  // one element.
  EXPECT_EQ(array_form->sun_time_of_day, 9.0f);
}

TEST(RenderSettingsRecord, ValuesAreReadAsTheyStandForTheSanitiserToMend) {
  auto settings = read_all(R"({"pathTraceSamples":3,"pathTraceWidth":20,"exposure":100,"toneMapper":{"filmic":null},)"
                           R"("materialPreviewStyle":"clay","unknown":[{"deep":1}],"sceneCameraID":null})",
                           deserialize_render_settings);
  ASSERT_TRUE(settings) << settings.error().message;
  // Small counts and a large exposure come through unchanged. Code that uses settings read from a
  // file must therefore sanitise them first instead of relying on the reader for valid ranges.
  EXPECT_EQ(settings->path_trace_samples, 3u);
  EXPECT_EQ(settings->path_trace_width, 20u);
  EXPECT_EQ(settings->exposure, 100.0f);
  EXPECT_EQ(settings->tone_mapper, ToneMapper::filmic);
  EXPECT_EQ(settings->material_preview_style, MaterialPreviewStyle::clay);
  EXPECT_FALSE(settings->scene_camera_id);
  // An absent camera id is written as an explicit null, not left out.
  EXPECT_NE(text_of(emit_render_settings, *settings).find(R"("sceneCameraID":null)"), std::string::npos);
}

TEST(SceneComponentsRecord, LightOnlyComponentsWriteNullsAndEmptyExtensions) {
  SceneComponents components;
  components.light = SceneLight{};
  const std::string text = text_of(emit_scene_components, components);
  // With sorted keys the light comes last here. Absent aim and camera are written as null and
  // empty extensions as {}, but an empty list of property keys is not written at all.
  EXPECT_TRUE(text.starts_with(R"({"aim":null,"camera":null,"extensions":{},"light":{)")) << text;
  EXPECT_EQ(text.find("propertyKeys"), std::string::npos);
  auto back = read_all(text, deserialize_scene_components);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, components);
}

TEST(SceneComponentsRecord, SpotLightFromItsKindAlone) {
  // Giving only the kind is enough, because the other members of the light keep the values of a
  // default-constructed one.
  auto components = read_all(R"({"light":{"kind":"spot"},"propertyKeys":[]})", deserialize_scene_components);
  ASSERT_TRUE(components);
  SceneLight expected;
  expected.kind = SceneLightKind::spot;
  EXPECT_EQ(components->light, expected);
  // The input had an empty propertyKeys list and the output has none, so empty and absent lists
  // are the same thing for this record.
  EXPECT_EQ(text_of(emit_scene_components, *components).find("propertyKeys"), std::string::npos);
}

TEST(SceneComponentsRecord, ExtensionsKeepPayloadsAndSortMembers) {
  // The text repeats the extension "b" and, inside "a", the reference "n", and gives its keys out
  // of order, so one read covers both duplicates and sorting.
  auto components = read_all(
      R"({"extensions":{"b":{"version":1,"payload":null},)"
      R"("a":{"version":2,"payload":{"zz":1,"aa":[2.5,"x",{"y":null,"b":true}]},)"
      R"("nodeReferences":{"n":"00000000-0000-4000-8000-000000000001","n":"00000000-0000-4000-8000-000000000002"}},)"
      R"("b":{"version":3,"payload":-4}}})",
      deserialize_scene_components);
  ASSERT_TRUE(components) << components.error().message;
  // Three extensions are listed but two remain, since the second "b" replaces the first one whole,
  // payload included.
  ASSERT_EQ(components->extensions.size(), 2u);
  // A repeated name keeps its later value, in both maps.
  EXPECT_EQ(components->extensions.at("b").version, 3u);
  EXPECT_EQ(components->extensions.at("a").node_references.at("n"), nid(2));
  // Sorting reaches into the payloads, where aa comes before zz and b before y, but array elements
  // keep their order. The extension "b" had no references in the input and is written with an
  // empty object for them.
  EXPECT_EQ(
      text_of(emit_scene_components, *components),
      R"({"aim":null,"camera":null,"extensions":{"a":{"nodeReferences":{"n":"00000000-0000-4000-8000-000000000002"},)"
      R"("payload":{"aa":[2.5,"x",{"b":true,"y":null}],"zz":1},"version":2},)"
      R"("b":{"nodeReferences":{},"payload":-4,"version":3}},"light":null})");

  auto null_payload = read_all(R"({"version":1,"payload":null})", deserialize_scene_extension);
  ASSERT_TRUE(null_payload);
  // A null payload counts as a value of its own and is kept as JSON null; it is not treated as
  // missing.
  EXPECT_TRUE(null_payload->payload.is_null());
  EXPECT_TRUE(null_payload->node_references.empty());
}

TEST(SceneComponentsRecord, PropertyKeyDefaultsAndArrayForm) {
  auto key =
      read_all(R"({"clipID":"00000000-0000-4000-8000-000000000001","frame":-3})", deserialize_scene_property_key);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->frame, -3);
  EXPECT_EQ(key->interpolation, KeyInterpolation::linear);
  EXPECT_FALSE(key->camera);
  EXPECT_FALSE(key->light);
  // The five positions are clip id, frame, interpolation, camera and light. An empty array is a
  // camera with default values, while null is no light, so the two must not be confused.
  auto array_form =
      read_all(R"(["00000000-0000-4000-8000-000000000001",4,"stepped",[],null])", deserialize_scene_property_key);
  ASSERT_TRUE(array_form) << array_form.error().message;
  EXPECT_EQ(array_form->camera, SceneCamera{});
  EXPECT_FALSE(array_form->light);
  const std::string text = text_of(emit_scene_property_key, *array_form);
  EXPECT_NE(text.find(R"("light":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("interpolation":"stepped")"), std::string::npos);
}

TEST(AnimationRecord, EmptyClipReadsWithStoredDefaultsAndAFreshId) {
  // An empty object is a complete clip: the reader supplies a new id, 30 frames at rate 30 and a
  // single playback. The id is drawn anew for each read, so the second read below gets a different
  // one.
  auto clip = read_all("{}", deserialize_animation_clip);
  ASSERT_TRUE(clip);
  EXPECT_FALSE(clip->id.is_nil());
  EXPECT_EQ(clip->name, "");
  EXPECT_EQ(clip->frame_rate, 30);
  EXPECT_EQ(clip->duration_frames, 30);
  EXPECT_EQ(clip->playback_mode, PlaybackMode::once);
  EXPECT_TRUE(clip->tracks.empty());
  auto again = read_all("{}", deserialize_animation_clip);
  EXPECT_NE(again->id, clip->id);

  // With only two elements, the array fills the id and the name by position, and the duration
  // keeps its default of 30.
  auto pair = read_all(R"(["00000000-0000-4000-8000-000000000001","Walk"])", deserialize_animation_clip);
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->id, nid(1));
  EXPECT_EQ(pair->name, "Walk");
  EXPECT_EQ(pair->duration_frames, 30);
}

TEST(AnimationRecord, KeysTracksAndBehaviours) {
  // Vectors are read from an object with x, y and z here and from a plain array in the next key.
  auto key = read_all(R"({"frame":-5,"value":{"x":1,"y":2,"z":3},"unknown":1})", deserialize_vector_keyframe);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->frame, -5);
  EXPECT_EQ(key->interpolation, KeyInterpolation::linear);
  EXPECT_NE(text_of(emit_vector_keyframe, *key).find(R"("interpolation":"linear")"), std::string::npos);

  // The interpolation is spelt as an object with one key, but it is written back as the plain
  // name.
  auto eased = read_all(R"({"frame":1,"value":[0,0,0],"interpolation":{"easeIn":null}})", deserialize_vector_keyframe);
  ASSERT_TRUE(eased);
  EXPECT_EQ(eased->interpolation, KeyInterpolation::ease_in);
  EXPECT_NE(text_of(emit_vector_keyframe, *eased).find(R"("interpolation":"easeIn")"), std::string::npos);

  // The target is given and the rest is not: the track gets a fresh id, empty key lists and
  // default behaviours.
  auto track = read_all(R"({"targetObjectID":"00000000-0000-4000-8000-000000000001"})", deserialize_object_track);
  ASSERT_TRUE(track);
  EXPECT_FALSE(track->id.is_nil());
  EXPECT_TRUE(track->position_keys.empty() && track->rotation_keys.empty() && track->scale_keys.empty());
  EXPECT_EQ(track->scale_behavior, AnimationChannelBehavior{});

  auto post = read_all(R"({"post":"repeat"})", deserialize_channel_behavior);
  ASSERT_TRUE(post);
  // The first member is what happens before the keys and the second what happens after them.
  // Naming only post leaves the first one constant.
  EXPECT_EQ(*post, (AnimationChannelBehavior{ChannelBehaviorMode::constant, ChannelBehaviorMode::repeat}));
  // An array of one element fills the first member by position, so here it is the second one that
  // stays constant.
  auto pre = read_all(R"(["oscillate"])", deserialize_channel_behavior);
  ASSERT_TRUE(pre);
  EXPECT_EQ(*pre, (AnimationChannelBehavior{ChannelBehaviorMode::oscillate, ChannelBehaviorMode::constant}));

  auto ping = read_all(R"({"playbackMode":"pingPong","frameRate":0,"durationFrames":-4,"extra":[]})",
                       deserialize_animation_clip);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->playback_mode, PlaybackMode::ping_pong);
  // A frame rate of 0 and a negative duration are kept as stored, so code that divides by the rate
  // or loops over the frames has to check them itself.
  EXPECT_EQ(ping->frame_rate, 0);
  EXPECT_EQ(ping->duration_frames, -4);
  // Unknown members are skipped on reading and are not kept, so a save drops them.
  EXPECT_EQ(text_of(emit_animation_clip, *ping).find("extra"), std::string::npos);
}

TEST(AnimationRecord, FreshIdsComeFromTheIdSource) {
  // The clip and its track have no ids in this text, so the reader has to draw them.
  const std::string text = R"({"clips":[{"tracks":[{"targetObjectID":"00000000-0000-4000-8000-000000000001",)"
                           R"("positionKeys":[{"frame":0,"value":[0,0,0]}]}]}]})";
  ScopedSeededIds seeded(42);
  auto first = read_all(text, deserialize_animation_library);
  // The second scope restarts the sequence while the first is still alive, so the next read draws
  // the same ids in the same order.
  ScopedSeededIds reseeded(42);
  auto second = read_all(text, deserialize_animation_library);
  ASSERT_TRUE(first && second);
  // Whole libraries are compared, generated ids included, so the reader must draw its ids in a
  // fixed order from this source alone.
  EXPECT_EQ(*first, *second);
  // The third read goes on with the sequence and does not restart it, so its clip gets another id:
  // equal text gives equal ids only from an equal seed.
  auto third = read_all(text, deserialize_animation_library);
  EXPECT_NE(third->clips[0].id, first->clips[0].id);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
