// Saving the same records twice gives the same bytes, whatever order the id
// hash sets iterate in (the tests run under two hash keys).
#include <gtest/gtest.h>

#include <algorithm>

#include "records/fixtures.hpp"
#include "rulka/format/records/editor_state.hpp"
#include "rulka/format/records/scene_object.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// The same members inserted in another order into a table of another size:
// another iteration order.
IdSet reshuffled(const std::vector<Uuid>& ids) {
  IdSet set;
  // For ten ids this asks for room for at least 73, so the bucket count differs from that of a set
  // built straight from the list.
  set.reserve(ids.size() * 7 + 3);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) set.insert(*it);
  return set;
}

// The id lists stand in ascending order here although the test supplies them shuffled. In
// faceCoordinates the ids and their UV lists alternate in one flat array, and the hex letters of
// those ids are upper case.
constexpr const char* kObjectGolden =
    R"({"childrenIDs":[],"hiddenFaceIDs":["00000000-0000-4000-8000-000000000001","00000000-0000-4000-8000-000000000002",)"
    R"("00000000-0000-4000-8000-000000000003","00000000-0000-4000-8000-000000000004",)"
    R"("00000000-0000-4000-8000-000000000005","00000000-0000-4000-8000-000000000006",)"
    R"("00000000-0000-4000-8000-000000000007","00000000-0000-4000-8000-000000000008",)"
    R"("00000000-0000-4000-8000-000000000009","00000000-0000-4000-8000-000000000100"],)"
    R"("id":"00000000-0000-4000-8000-000000000020","isQuickPaletteLocked":false,"isVisible":true,"layerID":null,)"
    R"("mesh":{"edges":[],"faces":[],"id":"00000000-0000-4000-8000-000000000021","vertices":[]},"name":"Many",)"
    R"("parentID":null,"pivot":{"x":0.0,"y":0.0,"z":0.0},"quickPaletteMaterialIDs":null,"subdivisionLevel":0,)"
    R"("transform":{"position":{"x":0.0,"y":0.0,"z":0.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},)"
    R"("scale":{"x":1.0,"y":1.0,"z":1.0}},"uvWorkspace":{"activeMapID":null,"maps":[{"faceCoordinates":[)"
    R"("00000000-0000-4000-8000-000000000002",[],"00000000-0000-4000-8000-00000000000A",[],)"
    R"("00000000-0000-4000-8000-00000000000C",[]],"id":"00000000-0000-4000-8000-000000000022","name":"UVMap",)"
    R"("seamEdges":[{"firstVertexID":"00000000-0000-4000-8000-000000000001","secondVertexID":)"
    R"("00000000-0000-4000-8000-000000000002"},{"firstVertexID":"00000000-0000-4000-8000-000000000002",)"
    R"("secondVertexID":"00000000-0000-4000-8000-000000000001"},{"firstVertexID":)"
    R"("00000000-0000-4000-8000-000000000003","secondVertexID":"00000000-0000-4000-8000-000000000001"}]}],)"
    R"("materialAtlas":null}})";

TEST(StoredOrder, ObjectWithManyIdsMatchesItsGoldenText) {
  const std::vector<Uuid> faces{nid(7), nid(3), nid(0x100), nid(9), nid(1), nid(5), nid(2), nid(8), nid(4), nid(6)};
  SceneObject object;
  object.id = nid(0x20);
  object.name = "Many";
  object.mesh.id = nid(0x21);
  object.hidden_face_ids = IdSet(faces.begin(), faces.end());
  UvMap map;
  map.id = nid(0x22);
  map.name = "UVMap";
  // Added as C, 2, A and expected as 2, A, C. A face with no coordinates still gets its id and an
  // empty list.
  for (unsigned face : {0xCu, 0x2u, 0xAu}) map.face_coordinates[nid(face)] = {};
  // The direction of a seam edge counts: (2,1) and (1,2) are two keys, and both appear in the
  // golden text, ordered by first vertex.
  for (auto [a, b] : {std::pair{3u, 1u}, {2u, 1u}, {1u, 2u}}) map.seam_edges.insert(UvEdgeKey{nid(a), nid(b)});
  object.uv_workspace.maps.push_back(map);

  const std::string text = file_text([&](JsonEmitter& out) { emit_scene_object(out, object); });
  EXPECT_EQ(text, kObjectGolden);
  // Same members, other iteration order: a writer that walked the set directly could pass the
  // golden comparison by luck, but hardly both.
  object.hidden_face_ids = reshuffled(faces);
  EXPECT_EQ(file_text([&](JsonEmitter& out) { emit_scene_object(out, object); }), text);
  // The hash stream lists the set in the same order.
  const std::string streamed = stream_text([&](JsonEmitter& out) { emit_scene_object(out, object); });
  // Looks just for the lowest id right after the opening bracket, so the rest of the stream need
  // not equal the file text.
  EXPECT_NE(streamed.find(R"("hiddenFaceIDs":["00000000-0000-4000-8000-000000000001",)"), std::string::npos);
}

TEST(StoredOrder, ThousandsOfSelectedIdsAreWrittenSorted) {
  std::vector<Uuid> ids;
  // 65521 is prime and larger than 3000, so the ids are all different, while their order jumps
  // about: 0, 7919, 15838 and so on, wrapping to 5750 at i = 9. A repeated id would vanish in the
  // set but stay in the vector that is sorted below.
  for (unsigned i = 0; i < 3000; ++i) ids.push_back(nid(i * 7919 % 65521));
  EditorState state;
  state.selection.mode = ComponentSelectionMode::vertex;
  state.selection.vertex_ids = IdSet(ids.begin(), ids.end());
  state.selection.object_ids = IdSet(ids.begin(), ids.begin() + 50);
  const std::string text = print_json(serialize_editor_state_value(state));

  state.selection.vertex_ids = reshuffled(ids);
  // The same first fifty ids as above; another choice would change the members and not just their
  // order.
  state.selection.object_ids = reshuffled(std::vector<Uuid>(ids.begin(), ids.begin() + 50));
  EXPECT_EQ(print_json(serialize_editor_state_value(state)), text);

  // Equal texts alone would not show an id lost in both writings; reading back and comparing the
  // sets does.
  auto back = deserialize_editor_state_value(*parse_json(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->selection, state.selection);
  std::vector<Uuid> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  // The two lowest ids must follow the key directly. Without this check, a writer with a stable
  // but unsorted order would pass.
  const std::string needle = "\"vertexIds\":[\"" + to_string(sorted.front()) + "\",\"" + to_string(sorted[1]) + "\"";
  EXPECT_NE(text.find(needle), std::string::npos);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
