// The stored text of every record in its default state, and the defaults a
// reader fills in for a minimal stored form.
#include <gtest/gtest.h>

#include "records/fixtures.hpp"
#include "rulka/format/records/animation.hpp"
#include "rulka/format/records/editor_state.hpp"
#include "rulka/format/records/layer.hpp"
#include "rulka/format/records/material.hpp"
#include "rulka/format/records/project_unit.hpp"
#include "rulka/format/records/reference_image.hpp"
#include "rulka/format/records/render_settings.hpp"
#include "rulka/format/records/scene_components.hpp"
#include "rulka/format/records/scene_object.hpp"
#include "rulka/format/records/symmetry.hpp"
#include "rulka/format/records/uv_workspace.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Keys are in alphabetical order at every level and there is no white space, so a new member
// belongs at its sorted place. Floats keep a decimal part, as in 0.0, while the integer
// subdivisionLevel is a plain 0. An object with default components writes no components key at
// all.
constexpr const char* kDefaultObject =
    R"({"childrenIDs":[],"hiddenFaceIDs":[],"id":"00000000-0000-4000-8000-000000000001","isQuickPaletteLocked":false,)"
    R"("isVisible":true,"layerID":null,"mesh":{"edges":[],"faces":[],"id":"00000000-0000-4000-8000-000000000002",)"
    R"("vertices":[]},"name":"Box","parentID":null,"pivot":{"x":0.0,"y":0.0,"z":0.0},"quickPaletteMaterialIDs":null,)"
    R"("subdivisionLevel":0,"transform":{"position":{"x":0.0,"y":0.0,"z":0.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},)"
    R"("scale":{"x":1.0,"y":1.0,"z":1.0}},"uvWorkspace":{"activeMapID":null,"maps":[],"materialAtlas":null}})";

// The id ends in 384 because nid(900) puts its number in hexadecimal: 900 is 0x384. Roughness is
// 0.55 held as a float and printed with the digits of a double, which gives 0.550000011920929.
constexpr const char* kDefaultMaterial =
    R"({"color":{"alpha":1.0,"blue":0.0,"green":0.0,"red":0.0},"emissionStrength":0.0,"family":"matte",)"
    R"("id":"00000000-0000-4000-8000-000000000384","metallic":0.0,"name":"Clay","roughness":0.550000011920929,)"
    R"("subsurface":0.0,"transmission":0.0})";

// Fractions show the float's value widened to double, so a default of 1.65 has to appear as
// 1.649999976158142. Integer fields such as pathTraceSamples have no decimal part, and changing a
// field's type between the two would change this text.
constexpr const char* kDefaultRenderSettings =
    R"({"ambientOcclusionRadius":10.5,"ambientOcclusionStrength":1.649999976158142,"areHDRReflectionsEnabled":false,)"
    R"("areReflectionProbesEnabled":true,"areScreenSpaceReflectionsEnabled":false,"areTexturesEnabled":true,)"
    R"("bloomIntensity":0.550000011920929,"bloomRadius":1.350000023841858,"bloomThreshold":1.350000023841858,)"
    R"("environmentIntensity":1.0,"environmentMap":"studio_small_01_1k","environmentRotationDegrees":0.0,)"
    R"("exposure":1.0,"isAmbientOcclusionEnabled":true,"isBloomEnabled":true,"isDiffusePathPreviewEnabled":false,)"
    R"("isEnvironmentEnabled":false,"isStudioRendererEnabled":false,"isTemporalRefinementEnabled":true,)"
    R"("materialPreviewStyle":"material","pathTraceHeight":1080,"pathTraceSamples":128,"pathTraceWidth":1920,)"
    R"("qualityPreset":"realtime","reflectionProbeIntensity":0.6800000071525574,)"
    R"("reflectionProbeRoughnessFloor":0.18000000715255737,"sceneCameraID":null,"smoothNormalAngleDegrees":70.0,)"
    R"("sunTimeOfDay":14.0,"temporalMaxSamples":64,"toneMapper":"aces","usesSceneLights":false,)"
    R"("usesSmoothNormals":false,"vignetteStrength":0.07999999821186066})";

// A perspective camera still writes orthographicSize, so the members do not depend on the
// projection chosen here.
constexpr const char* kDefaultCamera =
    R"({"farClip":1000.0,"fieldOfView":0.9599310755729675,"nearClip":0.009999999776482582,"orthographicSize":4.5,)"
    R"("projection":"perspective"})";

// Range, width, height and both angles are written even though the kind is directional; no member
// is dropped as irrelevant to the kind.
constexpr const char* kDefaultLight =
    R"({"castsShadow":true,"color":{"x":1.0,"y":1.0,"z":1.0},"enabled":true,"falloffExponent":2.0,"height":1.0,)"
    R"("innerAngle":0.5235987901687622,"intensity":1.0,"kind":"directional","outerAngle":0.7853981852531433,)"
    R"("range":10.0,"width":1.0})";

// Used twice: as the text of a clip filled in by hand, and as the result of reading a clip that
// holds only its id. The id ends in 2bc, which is 700 in hexadecimal.
constexpr const char* kStoredClip =
    R"({"durationFrames":30,"frameRate":30,"id":"00000000-0000-4000-8000-0000000002bc","name":"",)"
    R"("playbackMode":"once","tracks":[]})";

// Also shared by the writing and the reading test. The ids end in 2c6 and 1e, from 710 and 30.
// Empty key lists are written as [] and each channel keeps its behavior pair.
constexpr const char* kStoredTrack =
    R"({"id":"00000000-0000-4000-8000-0000000002c6","positionBehavior":{"post":"constant","pre":"constant"},)"
    R"("positionKeys":[],"rotationBehavior":{"post":"constant","pre":"constant"},"rotationKeys":[],)"
    R"("scaleBehavior":{"post":"constant","pre":"constant"},"scaleKeys":[],)"
    R"("targetObjectID":"00000000-0000-4000-8000-00000000001e"})";

// An image without bytes writes imageData as an empty string, not as null, and the key is not left
// out.
constexpr const char* kDefaultReferenceImage =
    R"({"centerX":0.5,"centerY":0.5,"displayName":"ref","id":"00000000-0000-4000-8000-000000000320","imageData":"",)"
    R"("isLocked":false,"isVisible":true,"opacity":0.550000011920929,"widthFraction":0.41999998688697815})";

// The selection keys end in Id, as in activeEdgeId, while the scene object's keys end in ID, as in
// layerID. Both spellings are part of the stored text, so making them uniform would change the
// format.
constexpr const char* kDefaultEditorState =
    R"({"activeTool":"move","camera":{"distance":6.0,"orthographicScale":4.5,"pitch":0.44999998807907104,)"
    R"("projection":"perspective","target":{"x":0.0,"y":1.0,"z":0.0},"yaw":0.6499999761581421},)"
    R"("grid":{"isVisible":true,"rotationSnapDegrees":15.0,"subdivisions":4},)"
    R"("selection":{"activeEdgeId":null,"activeFaceId":null,"activeObjectId":null,"activeVertexId":null,)"
    R"("edgeIds":[],"faceIds":[],"mode":"object","objectIds":[],"vertexIds":[]}})";

// Sets only the name and the two ids; everything else is the type's initial value. All three tests
// use it, either as the record to write or as the value expected from reading, so a change here
// also means changing the literals they compare with.
SceneObject default_object() {
  SceneObject object;
  object.id = nid(1);
  object.name = "Box";
  object.mesh.id = nid(2);
  return object;
}

// Most records are written through an emitter callback by file_text; the editor state is first
// turned into a JSON value and then printed. Both routes must give compact text with sorted keys.
TEST(RecordGolden, DefaultRecordsWriteTheseTexts) {
  TransformAnimationClip clip;
  clip.id = nid(700);
  // Rate, length and playback mode are set by hand to the values the reader supplies for a clip
  // stored with only its id, which lets both tests share one golden text.
  clip.frame_rate = 30;
  clip.duration_frames = 30;
  clip.playback_mode = PlaybackMode::once;
  ObjectTransformTrack track;
  track.id = nid(710);
  track.target_object_id = nid(30);
  ReferenceImageOverlay image;
  image.id = nid(800);
  image.display_name = "ref";

  // Text and golden are std::string so that the comparison looks at the characters; two const char
  // pointers would be compared by address.
  struct Case {
    const char* name;
    std::string text;
    std::string golden;
  };
  // Every text is produced while this array is initialized, before the first comparison. In the
  // components entry, the empty extensions appear as {}, whereas the empty property keys leave no
  // key behind.
  const Case cases[] = {
      {"object", file_text([&](JsonEmitter& o) { emit_scene_object(o, default_object()); }), kDefaultObject},
      {"material", file_text([](JsonEmitter& o) {
         // The remaining members keep their initial values, such as the matte family and an alpha
         // of 1. The same two-value form is used in the streaming and reading tests.
         emit_material(o, Material{nid(900), "Clay"});
       }),
       kDefaultMaterial},
      {"layer", file_text([](JsonEmitter& o) { emit_scene_layer(o, default_layers()[0]); }),
       R"({"id":"00000000-0000-0000-0000-000000000101","isVisible":true,"name":"Default"})"},
      {"render settings", file_text([](JsonEmitter& o) { emit_render_settings(o, default_render_settings()); }),
       kDefaultRenderSettings},
      {"components", file_text([](JsonEmitter& o) { emit_scene_components(o, SceneComponents{}); }),
       R"({"aim":null,"camera":null,"extensions":{},"light":null})"},
      {"camera", file_text([](JsonEmitter& o) { emit_scene_camera(o, SceneCamera{}); }), kDefaultCamera},
      {"light", file_text([](JsonEmitter& o) { emit_scene_light(o, SceneLight{}); }), kDefaultLight},
      {"animation", file_text([](JsonEmitter& o) { emit_animation_library(o, AnimationLibrary{}); }),
       R"({"clips":[],"schemaVersion":2})"},
      {"clip", file_text([&](JsonEmitter& o) { emit_animation_clip(o, clip); }), kStoredClip},
      {"track", file_text([&](JsonEmitter& o) { emit_object_track(o, track); }), kStoredTrack},
      {"uv workspace", file_text([](JsonEmitter& o) { emit_uv_workspace(o, UvWorkspace{}); }),
       R"({"activeMapID":null,"maps":[],"materialAtlas":null})"},
      {"symmetry", file_text([](JsonEmitter& o) { emit_symmetry(o, SymmetryState{}); }), R"({"axes":[]})"},
      {"project unit", file_text([](JsonEmitter& o) { emit_project_unit(o, ProjectUnit::meters); }), R"("meters")"},
      {"reference image", file_text([&](JsonEmitter& o) { emit_reference_image(o, image); }), kDefaultReferenceImage},
      {"editor state", print_json(serialize_editor_state_value(default_editor_state())), kDefaultEditorState},
  };
  for (const Case& c : cases) {
    // All cases share one EXPECT line, so the trace is what tells which record failed. The loop
    // carries on after a mismatch and reports the others too.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.golden);
  }
}

// The object has the same members and values as in kDefaultObject, but layerID now leads and
// childrenIDs follows parentID. The streamed text therefore cannot be compared directly with the
// sorted goldens.
TEST(RecordGolden, StreamedFormKeepsDeclarationOrderAndShortFloats) {
  EXPECT_EQ(stream_text([](JsonEmitter& o) { emit_scene_object(o, default_object()); }),
            R"({"layerID":null,"id":"00000000-0000-4000-8000-000000000001","name":"Box","transform":{"position":)"
            R"({"x":0.0,"y":0.0,"z":0.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},"scale":{"x":1.0,"y":1.0,"z":1.0}},)"
            R"("pivot":{"x":0.0,"y":0.0,"z":0.0},"mesh":{"id":"00000000-0000-4000-8000-000000000002","vertices":[],)"
            R"("edges":[],"faces":[]},"parentID":null,"childrenIDs":[],"isVisible":true,"hiddenFaceIDs":[],)"
            R"("subdivisionLevel":0,"quickPaletteMaterialIDs":null,"isQuickPaletteLocked":false,)"
            R"("uvWorkspace":{"maps":[],"activeMapID":null,"materialAtlas":null}})");
  // Roughness is the short 0.55 here, against 0.550000011920929 in the sorted form. The color runs
  // red, green, blue, alpha instead of starting with alpha.
  EXPECT_EQ(stream_text([](JsonEmitter& o) {
              emit_material(o, Material{nid(900), "Clay"});
            }),
            R"({"id":"00000000-0000-4000-8000-000000000384","name":"Clay","color":{"red":0.0,"green":0.0,"blue":0.0,)"
            R"("alpha":1.0},"family":"matte","roughness":0.55,"metallic":0.0,"transmission":0.0,"subsurface":0.0,)"
            R"("emissionStrength":0.0})");
  // The checks cover the first four members and the last two, so a setting added at either end
  // changes these literals. The full text is attached to each check because a failed EXPECT_TRUE
  // would otherwise show only false.
  const std::string settings = stream_text([](JsonEmitter& o) { emit_render_settings(o, default_render_settings()); });
  EXPECT_TRUE(settings.starts_with(R"({"sceneCameraID":null,"usesSceneLights":false,"qualityPreset":"realtime",)"
                                   R"("sunTimeOfDay":14.0,)"))
      << settings;
  EXPECT_TRUE(settings.ends_with(R"("vignetteStrength":0.08,"temporalMaxSamples":64})")) << settings;
}

// Results are mostly compared as values with ==; the clip and the track are written again and
// compared as text. Each ASSERT comes before the result is dereferenced, since a failed read holds
// an error instead of a record.
TEST(RecordGolden, MinimalStoredFormsReadAsTheDefaults) {
  // Each minimal form, read and written again, gives the default text.
  const std::string object_text = R"({"id":"00000000-0000-4000-8000-000000000001","name":"Box","transform":)"
                                  R"({"position":[0,0,0],"rotation":[0,0,0],"scale":[1,1,1]},)"
                                  R"("mesh":{"id":"00000000-0000-4000-8000-000000000002"}})";
  // Vectors are given as arrays of three numbers, unlike the x, y, z objects that are written.
  // Pivot, visibility, children and the mesh's three lists are absent, so the reader has to supply
  // them.
  auto object = read_all(object_text, [](JsonReader& r) { return deserialize_scene_object(r); });
  ASSERT_TRUE(object) << object.error().message;
  EXPECT_EQ(*object, default_object());

  // A record may also be an array whose elements are matched by position, in the streamed order:
  // id, name, then color as red, green, blue, alpha. The array stops there, so family, roughness
  // and the rest fall back to their defaults.
  auto material = read_all(R"(["00000000-0000-4000-8000-000000000384","Clay",[0,0,0,1]])", deserialize_material);
  ASSERT_TRUE(material) << material.error().message;
  EXPECT_EQ(*material, (Material{nid(900), "Clay"}));

  // The third text gives qualityPreset an object where a string is written. The read still
  // succeeds, which requires the whole nested value to be consumed, and the preset stays at its
  // default.
  for (const char* text : {"{}", "[]", R"({"qualityPreset":{"anything":[1,2]}})"}) {
    auto settings = read_all(text, deserialize_render_settings);
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_EQ(*settings, default_render_settings()) << text;
  }
  // An object without members and an array without elements must both read as the default, for the
  // named and the positional form. Records whose ids have to be given are tested separately.
  for (const char* text : {"{}", "[]"}) {
    auto components = read_all(text, deserialize_scene_components);
    ASSERT_TRUE(components) << components.error().message;
    EXPECT_EQ(*components, SceneComponents{});
    auto camera = read_all(text, deserialize_scene_camera);
    ASSERT_TRUE(camera);
    EXPECT_EQ(*camera, SceneCamera{});
    auto light = read_all(text, deserialize_scene_light);
    ASSERT_TRUE(light);
    EXPECT_EQ(*light, SceneLight{});
    auto library = read_all(text, deserialize_animation_library);
    ASSERT_TRUE(library);
    // A library stored without a version equals a default one, which writes schemaVersion 2.
    EXPECT_EQ(*library, AnimationLibrary{});
    auto workspace = read_all(text, [](JsonReader& r) { return deserialize_uv_workspace(r); });
    ASSERT_TRUE(workspace);
    EXPECT_EQ(*workspace, UvWorkspace{});
    auto symmetry = read_all(text, deserialize_symmetry_state);
    ASSERT_TRUE(symmetry);
    EXPECT_EQ(*symmetry, SymmetryState{});
    // This function takes a parsed value, not a reader, so the text goes through parse_json first.
    // Dereferencing that result directly relies on both literals being well-formed JSON.
    auto editor = deserialize_editor_state_value(*parse_json(text));
    ASSERT_TRUE(editor);
    EXPECT_EQ(*editor, default_editor_state());
  }
  // With only the id stored, the reader fills in an empty name, 30 frames at a rate of 30,
  // playback once and no tracks.
  auto clip = read_all(R"({"id":"00000000-0000-4000-8000-0000000002bc"})", deserialize_animation_clip);
  ASSERT_TRUE(clip);
  EXPECT_EQ(file_text([&](JsonEmitter& o) { emit_animation_clip(o, *clip); }), kStoredClip);
  // Positional form: the first id is the track's own and the second its target, so swapping them
  // would exchange 2c6 and 1e in the text. The key lists and behaviors are left to the reader.
  auto track = read_all(R"(["00000000-0000-4000-8000-0000000002c6","00000000-0000-4000-8000-00000000001e"])",
                        deserialize_object_track);
  ASSERT_TRUE(track) << track.error().message;
  EXPECT_EQ(file_text([&](JsonEmitter& o) { emit_object_track(o, *track); }), kStoredTrack);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
