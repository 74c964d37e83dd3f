// Every record, filled in completely, survives write -> read -> write: the
// record read back equals the original and writes the same text again.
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

// Both the stored text and the streamed text read back as the record.
template <class T, class Emit, class Read>
void expect_round_trip(const T& record, Emit emit, Read read) {
  // The emitter callback is run afresh for each text, so emit must not change the record or keep
  // state between calls.
  const std::string text = file_text([&](JsonEmitter& out) { emit(out, record); });
  // The stored text is attached to each failure reported below, including those of the second
  // read.
  SCOPED_TRACE(text);
  auto back = read_all(text, read);
  ASSERT_TRUE(back) << back.error().message;
  // Comparing texts alone would miss a member that is neither written nor read. Comparing the
  // records catches it, provided the fixture gives that member a value other than its default.
  EXPECT_TRUE(*back == record);
  // The second write catches a change that the record's equality operator does not see but the
  // stored text shows.
  EXPECT_EQ(file_text([&](JsonEmitter& out) { emit(out, *back); }), text);

  // The streamed text has its members in declaration order and not sorted, so reading it back
  // shows that the reader does not depend on the order of keys.
  const std::string streamed = stream_text([&](JsonEmitter& out) { emit(out, record); });
  auto from_stream = read_all(streamed, read);
  // A failed ASSERT leaves only this helper, not the test that called it, so a test with several
  // records still tries the remaining ones.
  ASSERT_TRUE(from_stream) << from_stream.error().message << "\n" << streamed;
  EXPECT_TRUE(*from_stream == record);
}

TEST(RecordRoundTrip, SceneObjectWithEveryPart) {
  expect_round_trip(rich_scene_object(), emit_scene_object, [](JsonReader& r) { return deserialize_scene_object(r); });
}

TEST(RecordRoundTrip, SceneObjectWithoutOptionalParts) {
  SceneObject object;
  object.id = nid(1);
  object.name = "Empty";
  object.mesh.id = nid(2);
  object.quick_palette_material_ids = std::vector<Uuid>{};  // empty, not absent
  expect_round_trip(object, emit_scene_object, [](JsonReader& r) { return deserialize_scene_object(r); });
}

TEST(RecordRoundTrip, Materials) {
  expect_round_trip(rich_material(), emit_material, deserialize_material);
  // The cast relies on the enum values running from 0 in step with the name table. A family added
  // to both is covered here without touching the test.
  for (std::size_t family = 0; family < material_family_names().size(); ++family) {
    Material material = rich_material();
    material.family = static_cast<MaterialFamily>(family);
    expect_round_trip(material, emit_material, deserialize_material);
  }
}

TEST(RecordRoundTrip, LayerReferenceImageSymmetryAndUnit) {
  // The backslash must be escaped in JSON and the accented letter lies outside ASCII, so the name
  // exercises both escaping and multi-byte text.
  expect_round_trip(SceneLayer{nid(3), "Layer \\ \u00e9", false}, emit_scene_layer, deserialize_scene_layer);
  expect_round_trip(rich_reference_image(), emit_reference_image, deserialize_reference_image);
  ReferenceImageOverlay empty_picture = rich_reference_image();
  // Empty image bytes are a value of their own: they are stored as an empty string and must come
  // back as an empty picture, not as an error.
  empty_picture.image_data = SharedBytes{};
  expect_round_trip(empty_picture, emit_reference_image, deserialize_reference_image);
  // The axes are listed as y, x, z on purpose. They form a set that is written in axis order, so
  // the order given here must not affect equality.
  expect_round_trip(SymmetryState{{SymmetryAxis::y, SymmetryAxis::x, SymmetryAxis::z}}, emit_symmetry,
                    deserialize_symmetry_state);
  expect_round_trip(SymmetryState{}, emit_symmetry, deserialize_symmetry_state);
  for (std::size_t unit = 0; unit < project_unit_names().size(); ++unit) {
    expect_round_trip(static_cast<ProjectUnit>(unit), emit_project_unit, deserialize_project_unit);
  }
}

TEST(RecordRoundTrip, RenderSettingsBitForBit) {
  expect_round_trip(rich_render_settings(), emit_render_settings, deserialize_render_settings);
  RenderSettingsWire odd = default_render_settings();
  // 0.1 has no exact binary form, so it returns as the same float only if enough digits are
  // written. The tiny 1e-30 below does the same for an exponent far from zero.
  odd.bloom_radius = 0.1f;
  odd.reflection_probe_intensity = 1e-30f;
  // Floats just below 360 are about 0.00003 apart, so this is the float next to -360. Dropping its
  // last digit would round it to -360 and fail the comparison.
  odd.environment_rotation_degrees = -359.99997f;
  odd.tone_mapper = ToneMapper::linear;
  expect_round_trip(odd, emit_render_settings, deserialize_render_settings);
}

TEST(RecordRoundTrip, SceneComponents) {
  expect_round_trip(rich_components(), emit_scene_components, deserialize_scene_components);
  // A default record covers the other extreme, where the optional parts are absent and the reader
  // has to restore that absence.
  expect_round_trip(SceneComponents{}, emit_scene_components, deserialize_scene_components);
}

TEST(RecordRoundTrip, Animation) {
  expect_round_trip(rich_animation(), emit_animation_library, deserialize_animation_library);
  expect_round_trip(AnimationLibrary{}, emit_animation_library, deserialize_animation_library);
}

TEST(RecordRoundTrip, UvWorkspace) {
  expect_round_trip(rich_uv_workspace(), emit_uv_workspace, [](JsonReader& r) { return deserialize_uv_workspace(r); });
  expect_round_trip(UvWorkspace{}, emit_uv_workspace, [](JsonReader& r) { return deserialize_uv_workspace(r); });
}

TEST(RecordRoundTrip, EditorStateThroughTheValueTree) {
  for (const EditorState& state : {rich_editor_state(), default_editor_state()}) {
    const JsonValue value = serialize_editor_state_value(state);
    auto back = deserialize_editor_state_value(value);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, state);
    // Trees are compared through their printed text, which also covers how each value is spelt.
    EXPECT_EQ(print_json(serialize_editor_state_value(*back)), print_json(value));
    // And through text.
    auto parsed = parse_json(print_json(value));
    ASSERT_TRUE(parsed);
    // This tree was built by the parser and not by the serialiser, so the reader must accept
    // numbers and names as they look after printing and parsing.
    auto again = deserialize_editor_state_value(*parsed);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, state);
  }
}

TEST(RecordRoundTrip, EveryToolName) {
  // The fixed count makes adding or removing a tool name fail here, so that a change to the list
  // is noticed.
  ASSERT_EQ(rulka_tool_names().size(), 81u);
  for (std::size_t tool = 0; tool < rulka_tool_names().size(); ++tool) {
    EditorState state;
    // Tool names are looked up by position, so the CommandId values 0 to 80 must be the tools, in
    // the order of the name table. Inserting a value in the middle of only one of them would shift
    // the names after it.
    state.active_tool = static_cast<CommandId>(tool);
    auto back = deserialize_editor_state_value(serialize_editor_state_value(state));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(static_cast<std::size_t>(back->active_tool), tool);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
