/*
 * Checks the pieces a GLB is built from, one at a time: the buffer builder with its views and
 * accessors, the container, the preparation and sampling of clips, the animations appended to a
 * builder, and the JSON of a material. The builder collects BIN bytes, views and accessors
 * together, so a test calls a push function and then reads all three. Clips are first filtered and
 * merged, then sampled frame by frame into the builder. Much of the JSON is compared as printed
 * text, which makes key order and number format part of what is tested.
 */
#include "rulka/format/export/gltf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "export/glb_container.hpp"
#include "export_fixtures.hpp"
#include "glb_checker.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/json/json.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using testing::object_with;
using testing::unit_cube_mesh;

// Comparing text tells an integer from a floating value: a count prints as 2 and a bound as 4.0, a
// difference that comparing numbers would miss.
std::string text(const JsonValue& value) { return print_json(value); }

// Follows one builder through several pushes, so each expected index and offset depends on the
// pushes before it. Views and accessors are numbered apart: the first push makes a view alone, and
// so accessor 0 refers to view 1.
TEST(GltfBufferBuilder, ViewsAlignAndAccessorsCount) {
  GltfBufferBuilder builder;
  const std::vector<std::uint8_t> nine(9, 0xAB);
  EXPECT_EQ(push_buffer_view(builder, nine, std::nullopt), 0u);
  EXPECT_EQ(text(builder.buffer_views[0]), R"({"buffer":0,"byteLength":9,"byteOffset":0})");
  // Seven floats in groups of three make 7 / 3 = 2 whole elements, (1, NaN, 3) and (4, 5, 6). In y
  // only 5 counts, so it is both minimum and maximum. The view still covers all 28 bytes, and it
  // starts at 12 because the nine bytes before it are padded to a multiple of 4.
  const std::vector<float> seven{1, NAN, 3, 4, 5, 6, 7};
  EXPECT_EQ(push_float_accessor(builder, seven, 3, true, true), 0u);
  EXPECT_EQ(text(builder.buffer_views[1]), R"({"buffer":0,"byteLength":28,"byteOffset":12,"target":34962})");
  for (std::size_t i = 9; i < 12; ++i) EXPECT_EQ(builder.bin[i], 0);
  // Two whole elements; the NaN never replaces a bound; the seventh value is
  // stored but out of the bounds.
  EXPECT_EQ(text(builder.accessors[0]),
            R"({"bufferView":1,"byteOffset":0,"componentType":5126,"count":2,"max":[4.0,5.0,6.0],)"
            R"("min":[1.0,5.0,3.0],"type":"VEC3"})");
  // With no number to take a bound from, minimum and maximum come out as null, though the count
  // still includes both values.
  const std::vector<float> all_nan{NAN, NAN};
  push_float_accessor(builder, all_nan, 1, false, true);
  EXPECT_EQ(
      text(builder.accessors[1]),
      R"({"bufferView":2,"byteOffset":0,"componentType":5126,"count":2,"max":[null],"min":[null],"type":"SCALAR"})");
  const std::vector<float> four{0, 0, 0, 1};
  // With the last argument false, the accessor is written without min and max.
  push_float_accessor(builder, four, 4, false, false);
  EXPECT_EQ(text(builder.accessors[2]),
            R"({"bufferView":3,"byteOffset":0,"componentType":5126,"count":1,"type":"VEC4"})");
  // The largest 32-bit index must print in full, which a signed 32-bit value or a float on the way
  // would spoil.
  const std::vector<std::uint32_t> indices{7, 2, 4294967295u};
  push_index_accessor(builder, indices);
  EXPECT_EQ(
      text(builder.accessors[3]),
      R"({"bufferView":4,"byteOffset":0,"componentType":5125,"count":3,"max":[4294967295],"min":[2],"type":"SCALAR"})");
  EXPECT_EQ(text(builder.buffer_views[4]).find("\"target\":34963") != std::string::npos, true);
  // An empty list has no smallest or largest index; the bounds must be 0 and not whatever values a
  // search would start from.
  push_index_accessor(builder, {});
  EXPECT_EQ(text(testing::member(builder.accessors[4], "min")), "[0]");
  EXPECT_EQ(text(testing::member(builder.accessors[4], "max")), "[0]");
}

// The result is ordered x, y, z, w, as glTF wants it, from angles in radians. A quarter turn about
// x gives sin 45° in x and cos 45° in w, both about 0.7071, and the unused axes stay exactly 0.
TEST(GltfBufferBuilder, RotationQuaternion) {
  EXPECT_EQ(gltf_rotation_quaternion({0, 0, 0}), (std::array<float, 4>{0, 0, 0, 1}));
  const auto q = gltf_rotation_quaternion({1.5707964f, 0, 0});
  EXPECT_NEAR(q[0], 0.70710677f, 1e-6);
  EXPECT_EQ(q[1], 0.0f);
  EXPECT_EQ(q[2], 0.0f);
  EXPECT_NEAR(q[3], 0.70710677f, 1e-6);
}

TEST(GlbContainer, JsonFilledWithSpacesBinWithZeros) {
  // Both chunks are padded to a multiple of 4: 1001 JSON bytes become 1004 and 5 BIN bytes become
  // 8. The 28 is the 12-byte file header plus two chunk headers of 8 bytes.
  const auto bytes = detail::assemble_glb(std::string(1001, ' '), std::vector<std::uint8_t>(5, 1));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), 28u + 1004 + 8);
  // Byte 12 starts the JSON chunk's length, lowest byte first. The length includes the padding.
  EXPECT_EQ((*bytes)[12], 0xEC);  // 1004 = 0x3EC
  EXPECT_EQ((*bytes)[13], 0x03);
  EXPECT_EQ((*bytes)[20 + 1003], ' ');
  // BIN data begins at 28 + 1004, so five bytes further on is the first byte of padding after the
  // 1s.
  EXPECT_EQ((*bytes)[28 + 1004 + 5], 0);
  // Made in place in front of the BIN bytes, or copied when the room is too
  // small: the same file.
  const std::string json = R"({"asset":{"version":"2.0"}})";
  const std::vector<std::uint8_t> bin{1, 2, 3, 4, 5, 6, 7, 8};
  const auto copied = detail::assemble_glb(json, bin);
  // The JSON is 27 bytes, padded to 28, so the bytes in front of BIN need 12 + 8 + 28 + 8 = 56.
  // Room 56 fits exactly, 0 and 16 are too small, and 200 leaves space to spare that must not
  // reach the file.
  for (const std::size_t room : {std::size_t{0}, std::size_t{16}, std::size_t{56}, std::size_t{200}}) {
    // The filler is neither a space nor a zero, so any of it left in the output would make the
    // comparison fail.
    std::vector<std::uint8_t> buffer(room, 0xEE);
    buffer.insert(buffer.end(), bin.begin(), bin.end());
    EXPECT_EQ(detail::assemble_glb_in_place(json, buffer, room), copied) << room;
  }
}

// --- clips ----------------------------------------------------------------

ObjectTransformTrack track_of(const Uuid& target, std::vector<VectorKeyframe> rotation = {{new_uuid(), 0, {}, {}}}) {
  // Without a second argument the track gets a single rotation key at frame 0, enough for it to
  // count as having keys; passing {} makes a track with none, which callers then fill or leave
  // empty.
  ObjectTransformTrack track;
  track.id = new_uuid();
  track.target_object_id = target;
  track.rotation_keys = std::move(rotation);
  return track;
}

// Rate, duration and mode together decide which clips may be merged, so clips made with the
// defaults share one timing group.
TransformAnimationClip clip_of(std::string name, std::vector<ObjectTransformTrack> tracks, std::int32_t rate = 30,
                               std::int32_t duration = 90, PlaybackMode mode = PlaybackMode::loop) {
  return TransformAnimationClip{new_uuid(), std::move(name), rate, duration, mode, std::move(tracks)};
}

// Writes each clip as its name and its number of tracks, so that order, names and merging show in
// one comparison.
std::vector<std::string> names(const std::vector<PreparedClip>& clips) {
  std::vector<std::string> out;
  for (const auto& c : clips) out.push_back(c.name + ":" + std::to_string(c.tracks.size()));
  return out;
}

// Clips with equal timing are merged in order, and a clip is passed over if its object is already
// taken: B moves the same object as A, so the merge holds A and C. Merged clips come first,
// followed by the single ones in their old order. H is alone in its timing group and so has no
// merge.
TEST(GltfClips, MergedClipsAndReduction) {
  ScopedSeededIds ids(1);
  const Uuid a = new_uuid(), b = new_uuid(), c = new_uuid(), hidden = new_uuid();
  const IdSet exported{a, b, c};
  // A, B share an object; C moves another: "All Items" holds A and C.
  const std::vector<TransformAnimationClip> clips{clip_of("A", {track_of(a)}), clip_of("B", {track_of(a)}),
                                                  clip_of("C", {track_of(b)}),
                                                  // A second timing group, mergeable: "All Items 2".
                                                  clip_of("D", {track_of(a)}, 24), clip_of("E", {track_of(c)}, 24),
                                                  // Dropped: hidden targets, or tracks without keys.
                                                  clip_of("F", {track_of(hidden)}), clip_of("G", {track_of(b, {})}),
                                                  // Rate 0 and a negative duration.
                                                  clip_of("H", {track_of(c)}, 0, -4, PlaybackMode::once)};
  const auto prepared = prepare_gltf_clips(clips, exported, "All Items");
  EXPECT_EQ(names(prepared),
            (std::vector<std::string>{"All Items:2", "All Items 2:2", "A:1", "B:1", "C:1", "D:1", "E:1", "H:1"}));
  EXPECT_EQ(prepared[0].source_clip_ids, (std::vector<Uuid>{clips[0].id, clips[2].id}));
  // A rate of 0 is raised to 1, which keeps the division of frames by rate defined, and a duration
  // of -4 becomes 0.
  EXPECT_EQ(prepared.back().frame_rate, 1);
  EXPECT_EQ(prepared.back().duration_frames, 0);
  // Two clips of one object make no merge.
  const auto pair = prepare_gltf_clips(std::vector{clips[0], clips[1]}, exported, "All Items");
  EXPECT_EQ(names(pair), (std::vector<std::string>{"A:1", "B:1"}));
  EXPECT_TRUE(prepare_gltf_clips(clips, IdSet{}, "All Items").empty());
}

TEST(GltfClips, FramesTimesAndIds) {
  // Both end frames are included, so 0 to 3 gives four times; a first frame after the last gives
  // none.
  EXPECT_EQ(frame_times(0, 3, 30), (std::vector<float>{0.0f, 1.0f / 30.0f, 2.0f / 30.0f, 3.0f / 30.0f}));
  EXPECT_TRUE(frame_times(5, 4, 30).empty());
  ScopedSeededIds ids(2);
  SceneObject object = object_with("Box", unit_cube_mesh());
  object.transform.scale = {2, 2, 2};
  ObjectTransformTrack track;
  track.target_object_id = object.id;
  // Only position is keyed, so each sample must take its scale from the object. Moving 30 units in
  // 30 frames gives whole numbers, which permits exact comparison.
  track.position_keys = {{new_uuid(), 0, {0, 0, 0}, KeyInterpolation::linear},
                         {new_uuid(), 30, {30, 0, 0}, KeyInterpolation::linear}};
  const auto frames = sample_track_frames(track, object, 0, 60, 30);
  ASSERT_EQ(frames.size(), 61u);
  for (std::size_t i = 0; i <= 60; ++i) {
    // Past frame 30 the motion runs backwards: frame 45 reads like frame 15 and gives x = 15, and
    // frame 60 is back at 0.
    EXPECT_EQ(frames[i].position.x, static_cast<float>(i <= 30 ? i : 60 - i)) << i;
    EXPECT_EQ(frames[i].scale, (Vector3{2, 2, 2}));
  }
  const Uuid id = *parse_uuid("0123abcd-0000-4000-8000-00000000ffff");
  EXPECT_EQ(text(ids_to_json_strings(std::vector{id})), R"(["0123abcd-0000-4000-8000-00000000ffff"])");
}

// Runs the animation writer for a scene of one object, which stands at node 0 and is the only id
// counted as exported. The builder is the caller's, so the test can read the accessors and bytes
// left in it.
std::expected<JsonArray, ExportError> animate(GltfBufferBuilder& builder, const SceneObject& object,
                                              std::vector<TransformAnimationClip> clips) {
  const std::vector<const SceneObject*> exported{&object};
  return append_glb_animations(builder, clips, exported, IdMap<std::uint64_t>{{object.id, 0}}, IdSet{object.id}, 1.0f,
                               "All Items");
}

TEST(GlbAnimations, LoopPingPongAndSettings) {
  ScopedSeededIds ids(3);
  SceneObject object = object_with("Box", unit_cube_mesh());
  object.pivot = {1, 0, 0};
  // The empty rotation list leaves position as the only keyed property, which the reads from the
  // end of the BIN bytes below depend on.
  ObjectTransformTrack track = track_of(object.id, {});
  track.position_keys = {{new_uuid(), 0, {0, 0, 0}, KeyInterpolation::linear},
                         {new_uuid(), 90, {9, 0, 0}, KeyInterpolation::linear}};
  GltfBufferBuilder builder;
  const auto loop = animate(builder, object, {clip_of("Walk", {track})});
  ASSERT_TRUE(loop.has_value());
  ASSERT_EQ(loop->size(), 1u);
  const JsonValue& animation = (*loop)[0];
  const JsonValue& settings = testing::member(testing::member(animation, "extras"), "astevaRulka");
  EXPECT_EQ(testing::number_of(testing::member(settings, "durationFrames")), 90);
  EXPECT_EQ(testing::number_of(testing::member(settings, "frameRate")), 30);
  EXPECT_EQ(text(testing::member(settings, "playbackMode")), "\"loop\"");
  EXPECT_EQ(testing::array_of(testing::member(settings, "sourceClipIDs")).size(), 1u);
  EXPECT_FALSE(testing::member(settings, "clipID").is_null());
  // 91 samples from 0.0 to 3.0; translations include the pivot.
  EXPECT_EQ(
      text(builder.accessors[0]),
      R"({"bufferView":0,"byteOffset":0,"componentType":5126,"count":91,"max":[3.0],"min":[0.0],"type":"SCALAR"})");
  float first = 0;
  // The translations were written last: 91 samples of three 4-byte floats, so their start is 91 x
  // 12 bytes before the end. The first x is key value 0 plus pivot 1.
  std::memcpy(&first, builder.bin.data() + builder.bin.size() - 91 * 12, 4);
  EXPECT_EQ(first, 1.0f);

  GltfBufferBuilder ping;
  // Ping-pong is written out as one pass there and back: frames 0 to 180, so 181 samples ending at
  // 180 / 30 = 6 seconds. The settings in extras keep the 90 frames of the source clip.
  const auto pong = animate(ping, object, {clip_of("Walk", {track}, 30, 90, PlaybackMode::ping_pong)});
  ASSERT_TRUE(pong.has_value());
  EXPECT_EQ(testing::number_of(testing::member(ping.accessors[0], "count")), 181);
  EXPECT_EQ(text(testing::member(ping.accessors[0], "max")), "[6.0]");
  EXPECT_EQ(testing::number_of(testing::member(testing::member(testing::member((*pong)[0], "extras"), "astevaRulka"),
                                               "durationFrames")),
            90);
}

TEST(GlbAnimations, RotationsNeverTurnTheLongWay) {
  ScopedSeededIds ids(4);
  SceneObject object = object_with("Box", unit_cube_mesh());
  const float deg = 3.14159265f / 180.0f;
  // Half of 350° is 175°, with a cosine near -0.996; half of 10° is 5°, with one near +0.996. The
  // dot product of the two quaternions is then negative, and a viewer blending them would turn the
  // long way round. Negating the second keeps its rotation and makes the dot product positive.
  ObjectTransformTrack track = track_of(object.id, {{new_uuid(), 0, {0, 0, 350 * deg}, KeyInterpolation::stepped},
                                                    {new_uuid(), 1, {0, 0, 10 * deg}, KeyInterpolation::linear}});
  GltfBufferBuilder builder;
  const auto animations = animate(builder, object, {clip_of("Turn", {track}, 30, 1)});
  ASSERT_TRUE(animations.has_value());
  // A duration of one frame gives two samples of four floats, the last 32 bytes written.
  float q[8];
  std::memcpy(q, builder.bin.data() + builder.bin.size() - 32, 32);
  EXPECT_GT(q[0] * q[4] + q[1] * q[5] + q[2] * q[6] + q[3] * q[7], 0.0f);
  // Negated: w of 10 degrees stored negative.
  EXPECT_LT(q[7], 0.0f);
}

TEST(GlbAnimations, Limits) {
  ScopedSeededIds ids(5);
  SceneObject object = object_with("Box", unit_cube_mesh());
  GltfBufferBuilder builder;
  const ObjectTransformTrack track = track_of(object.id);
  // 2 tracks x 1,000,001 samples; a loop of 2^31 - 1 frames (2^31 samples in
  // 64 bits); a pingPong clip of 2^30 frames.
  for (const auto& clip : {clip_of("Two", {track, track}, 30, 1'000'000), clip_of("Long", {track}, 30, INT32_MAX),
                           clip_of("Pong", {track}, 30, 1 << 30, PlaybackMode::ping_pong)}) {
    const auto result = animate(builder, object, {clip});
    ASSERT_FALSE(result.has_value()) << clip.name;
    EXPECT_EQ(result.error().kind, ExportErrorKind::too_large);
  }
  // (Exactly 2,000,000 samples pass: the benchmark BM_AppendGlbAnimations/2000000 exports them.)
  // A key that is not a number fails the export rather than writing null.
  ObjectTransformTrack broken = track_of(object.id, {});
  // The clip is only two frames long, so the size limit cannot be what stops it.
  broken.scale_keys = {{new_uuid(), 0, {NAN, 1, 1}, KeyInterpolation::linear}};
  const auto nan = animate(builder, object, {clip_of("Broken", {broken}, 30, 2)});
  ASSERT_FALSE(nan.has_value());
  EXPECT_EQ(nan.error().kind, ExportErrorKind::invalid_geometry);
}

// --- materials --------------------------------------------------------------

TEST(GlbMaterialJson, Cases) {
  Material opaque = testing::material_with({0.2f, 0.4f, 0.6f, 1.0f}, 0.65f);
  opaque.name = "Clay";
  // The metallic and roughness factors are 1 because the shared textures hold the values; the
  // material's own numbers are kept in extras. The float 0.65f prints as 0.6499999761581421 once
  // widened to double.
  EXPECT_EQ(text(glb_material_json(opaque, false)),
            R"({"doubleSided":true,"extras":{"astevaRulka":{"emissionStrength":0.0,"family":"matte",)"
            R"("metallic":0.0,"roughness":0.6499999761581421,"subsurface":0.0,"transmission":0.0}},"name":"Clay",)"
            R"("pbrMetallicRoughness":{"baseColorTexture":{"index":0},"metallicFactor":1,)"
            R"("metallicRoughnessTexture":{"index":1},"roughnessFactor":1}})");
  // Transmission alone switches on blending, even with an alpha of 1. The translucent material
  // below reaches the same mode through alpha alone.
  Material glass = opaque;
  glass.transmission = 0.9f;
  const std::string glass_text = text(glb_material_json(glass, false));
  EXPECT_NE(glass_text.find(R"("alphaMode":"BLEND")"), std::string::npos);
  EXPECT_NE(glass_text.find(R"("KHR_materials_transmission":{"transmissionFactor":0.8999999761581421})"),
            std::string::npos);
  Material translucent = opaque;
  translucent.color.a = 0.5f;
  const std::string translucent_text = text(glb_material_json(translucent, false));
  EXPECT_NE(translucent_text.find(R"("alphaMode":"BLEND")"), std::string::npos);
  // The texels carry the alpha already: no factor multiplies it in again.
  EXPECT_EQ(translucent_text.find("baseColorFactor"), std::string::npos);
  Material glow = opaque;
  glow.emission_strength = 2;
  // The second argument says whether the document has an emissive image. Without one the material
  // must not refer to texture 2, however strong its emission is.
  EXPECT_EQ(text(glb_material_json(glow, false)).find("emissiveTexture"), std::string::npos);
  EXPECT_NE(text(glb_material_json(glow, true))
                .find(R"("emissiveFactor":[1,1,1],"emissiveTexture":{"index":2},)"
                      R"("extensions":{"KHR_materials_emissive_strength":{"emissiveStrength":2.0}},)"),
            std::string::npos);
  // Extensions are gathered in one object, sorted by key, so emission and transmission can appear
  // together.
  glow.transmission = 0.5f;
  EXPECT_NE(text(glb_material_json(glow, true))
                .find(R"("extensions":{"KHR_materials_emissive_strength":{"emissiveStrength":2.0},)"
                      R"("KHR_materials_transmission":{"transmissionFactor":0.5}})"),
            std::string::npos);
  glow.transmission = 0;
  // A strength of up to 1 goes into the factor itself and needs no extension.
  glow.emission_strength = 0.5f;
  const std::string dim = text(glb_material_json(glow, true));
  EXPECT_NE(dim.find(R"("emissiveFactor":[0.5,0.5,0.5],"emissiveTexture":{"index":2})"), std::string::npos);
  EXPECT_EQ(dim.find("extensions"), std::string::npos);
  // At strength 0 the emissive texture is left out even though the document has one.
  glow.emission_strength = 0;
  EXPECT_EQ(text(glb_material_json(glow, true)).find("emissiveTexture"), std::string::npos);
  Material odd = opaque;
  // Here a NaN becomes null in extras and the material is still written, unlike a NaN in an
  // animation key, which fails the export.
  odd.roughness = NAN;
  EXPECT_NE(text(glb_material_json(odd, false)).find(R"("roughness":null)"), std::string::npos);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
