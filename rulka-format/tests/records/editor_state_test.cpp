// Reading rules of the editor state (value tree).
#include "rulka/format/records/editor_state.hpp"

#include <gtest/gtest.h>

#include "records/fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// A refused state is recorded as a failure and a default one is returned, so the calling test runs
// on. The streamed message is evaluated only when the expectation fails, so error() is not asked
// of a good result.
EditorState read_state(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value) << value.error().message;
  auto state = deserialize_editor_state_value(*value);
  EXPECT_TRUE(state) << state.error().message;
  return state ? *state : EditorState{};
}

TEST(EditorStateRecord, SelectionWithOnlyAModeAndTheOtherSpelling) {
  const EditorState face = read_state(R"({"selection":{"mode":"face"}})");
  EXPECT_EQ(face.selection.mode, ComponentSelectionMode::face);
  EXPECT_TRUE(face.selection.object_ids.empty());
  EXPECT_FALSE(face.selection.active_face_id);

  // Both spellings, objectIDs and edgeIds, are accepted side by side in one selection. The edge id
  // listed twice ends up once in the set, and a null active id reads as none.
  const EditorState stored = read_state(
      R"({"selection":{"mode":"edge","objectIDs":["00000000-0000-4000-8000-000000000001"],)"
      R"("activeObjectID":"00000000-0000-4000-8000-000000000001","edgeIds":["00000000-0000-4000-8000-000000000002",)"
      R"("00000000-0000-4000-8000-000000000002"],"activeEdgeId":null}})");
  EXPECT_EQ(stored.selection.object_ids, (IdSet{nid(1)}));
  EXPECT_EQ(stored.selection.active_object_id, nid(1));
  EXPECT_EQ(stored.selection.edge_ids, (IdSet{nid(2)}));
  EXPECT_FALSE(stored.selection.active_edge_id);

  // In the array form the position decides, not the mode: the second element is the object ids
  // even though the mode is vertex. Elements left off the end take their defaults.
  const auto selection =
      deserialize_selection_state_value(*parse_json(R"(["vertex",["00000000-0000-4000-8000-000000000003"]])"));
  ASSERT_TRUE(selection) << selection.error().message;
  EXPECT_EQ(selection->vertex_ids.size(), 0u);
  EXPECT_EQ(selection->object_ids, (IdSet{nid(3)}));
}

TEST(EditorStateRecord, ToolsByTheirStoredNames) {
  // The numbers pin the order of the tools. A tool may also be written as a map with its name as
  // the one key and null as the value, as bevel is here.
  EXPECT_EQ(static_cast<int>(read_state(R"({"activeTool":"rotateUv90"})").active_tool), 61);
  EXPECT_EQ(static_cast<int>(read_state(R"({"activeTool":{"bevel":null}})").active_tool), 68);
  EXPECT_EQ(static_cast<int>(read_state(R"({"activeTool":"rotateZ90"})").active_tool), 80);
  const auto names = rulka_tool_names();
  // Names are looked up by tool number: 61 is rotateUv90, as read above.
  for (std::size_t uv : {61u, 64u, 65u, 66u, 67u}) EXPECT_NE(names[uv].find("Uv"), std::string_view::npos);
}

TEST(EditorStateRecord, NumbersAreReadAsStoredAndOtherMembersIgnored) {
  // 200 degrees comes back unchanged, so the reader does not limit the range. The string under
  // "scene" and the null under "renderSettings" would be wrong types if they were read.
  const EditorState state = read_state(
      R"({"grid":{"subdivisions":3,"rotationSnapDegrees":200},"camera":{"distance":6,"projection":"isometric"},)"
      R"("scene":{"objects":"not read here"},"renderSettings":null})");
  EXPECT_EQ(state.grid.subdivisions, 3u);
  EXPECT_EQ(state.grid.rotation_snap_degrees, 200.0f);
  EXPECT_EQ(state.camera.distance, 6.0f);
  EXPECT_EQ(state.camera.projection, CameraProjection::isometric);
  // Yaw is absent from the text and takes its default.
  EXPECT_EQ(state.camera.yaw, 0.65f);
  EXPECT_EQ(read_state(R"({"camera":[]})").camera, default_editor_state().camera);
  // Nested arrays go by position: the camera is the first element of the state and the projection
  // the first of the camera.
  EXPECT_EQ(read_state(R"([["isometric"]])").camera.projection, CameraProjection::isometric);
}

TEST(EditorStateRecord, WriterUsesTheSecondSpellingAndSortedSets) {
  const std::string text = print_json(serialize_editor_state_value(rich_editor_state()));
  // The set is sorted on writing, so 1e stands before 1f.
  EXPECT_NE(text.find(R"("objectIds":["00000000-0000-4000-8000-00000000001e","00000000-0000-4000-8000-00000000001f"])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("activeVertexId":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("activeTool":"rotateUv90")"), std::string::npos);
  // No key may use the capital spelling, which the reader accepts but the writer must not produce.
  EXPECT_EQ(text.find("IDs"), std::string::npos);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
