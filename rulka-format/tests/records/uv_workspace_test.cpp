// Reading rules of UV workspaces, face coordinates, seams and the material
// atlas.
#include "rulka/format/records/uv_workspace.hpp"

#include <gtest/gtest.h>

#include "records/fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Both ids are in lower case, so an upper-case id in written text can only come from the writer.
const std::string kA = "00000000-0000-4000-8000-00000000000a";
const std::string kB = "00000000-0000-4000-8000-00000000000b";

// Wraps the coordinates in a map with id kA and name m. The rest goes straight after them, so it
// must begin with a comma. A failed read is recorded with its message and gives an empty map, so
// the calling test runs on.
UvMap read_map(const std::string& coordinates, const std::string& rest = "") {
  auto map =
      read_all(R"({"id":")" + kA + R"(","name":"m","faceCoordinates":)" + coordinates + rest + "}", deserialize_uv_map);
  EXPECT_TRUE(map) << map.error().message;
  return map ? *map : UvMap{};
}

std::string map_text(const UvMap& map) {
  return file_text([&](JsonEmitter& out) { emit_uv_map(out, map); });
}

TEST(UvMapRecord, EmptyCoordinatesInEitherFormWriteAsAnEmptyArray) {
  for (const char* empty : {"{}", "[]"}) {
    const UvMap map = read_map(empty);
    EXPECT_TRUE(map.face_coordinates.empty());
    EXPECT_NE(map_text(map).find(R"("faceCoordinates":[])"), std::string::npos);
  }
}

TEST(UvMapRecord, KeyedFormIsWrittenFlatInIdOrderWithUpperCaseIds) {
  // The text holds B, A, B. The second B list replaces the first instead of adding to it, and a
  // pair may be given as an array or as an object.
  const UvMap map = read_map("{\"" + kB + "\":[[1,2]],\"" + kA + "\":[{\"x\":0.5,\"y\":0}],\"" + kB + "\":[[3,4]]}");
  ASSERT_EQ(map.face_coordinates.size(), 2u);
  EXPECT_EQ(map.face_coordinates.at(nid(0xB)), (std::vector<Vector2>{{3, 4}}));  // the last one given
  // Only the face keys turn to upper case; the map's own id stays as it was read. The seam list is
  // written although the input had none.
  EXPECT_EQ(map_text(map), R"({"faceCoordinates":["00000000-0000-4000-8000-00000000000A",[{"x":0.5,"y":0.0}],)"
                           R"("00000000-0000-4000-8000-00000000000B",[{"x":3.0,"y":4.0}]],)"
                           R"("id":"00000000-0000-4000-8000-00000000000a","name":"m","seamEdges":[]})");
}

TEST(UvMapRecord, FlatFormInAnyCaseAndOrder) {
  // Both spellings of B are one key, so three lists give two faces and [[2,2]] wins. The empty
  // list of A still makes an entry.
  const UvMap map =
      read_map("[\"00000000-0000-4000-8000-00000000000B\",[[1,1]],\"" + kA + "\",[],\"" + kB + "\",[[2,2]]]");
  ASSERT_EQ(map.face_coordinates.size(), 2u);
  EXPECT_EQ(map.face_coordinates.begin()->first, nid(0xA));
  EXPECT_EQ(map.face_coordinates.at(nid(0xB)), (std::vector<Vector2>{{2, 2}}));
}

TEST(UvMapRecord, SeamsMergeRepeatsButKeepReversedPairs) {
  const std::string ab = R"({"firstVertexID":")" + kA + R"(","secondVertexID":")" + kB + R"("})";
  const std::string ba = "[\"" + kB + "\",\"" + kA + "\"]";
  // The second ab is dropped, while ba, the same two ids the other way round, stays a seam of its
  // own: three in, two kept.
  const UvMap map = read_map("[]", ",\"seamEdges\":[" + ab + "," + ba + "," + ab + "]");
  EXPECT_EQ(map.seam_edges.size(), 2u);
  const std::string text = map_text(map);
  EXPECT_NE(text.find(R"("seamEdges":[{"firstVertexID":")" + kA), std::string::npos) << text;
}

MaterialAtlas read_atlas(const std::string& body) {
  auto workspace =
      read_all(R"({"materialAtlas":)" + body + "}", [](JsonReader& r) { return deserialize_uv_workspace(r); });
  EXPECT_TRUE(workspace) << workspace.error().message;
  if (!workspace || !workspace->material_atlas) return {};
  return *workspace->material_atlas;
}

TEST(MaterialAtlasRecord, SizesAreClampedIntoRange) {
  struct Case {
    const char* width;
    std::uint32_t expected;
  };
  // Widths below 1 rise to 1 and 10000 falls to 8192. With a height of 1 the texel count equals
  // the clamped width, which shows that the texels are made after the clamp.
  for (const Case& c : {Case{"0", 1}, Case{"-3", 1}, Case{"10000", 8192}, Case{"8192", 8192}, Case{"5", 5},
                        Case{"-9223372036854775808", 1}}) {
    SCOPED_TRACE(c.width);
    const MaterialAtlas atlas = read_atlas(std::string(R"({"width":)") + c.width + R"(,"height":1})");
    EXPECT_EQ(atlas.width, c.expected);
    EXPECT_EQ(atlas.height, 1u);
    EXPECT_EQ(atlas.texels.size(), c.expected);
  }
}

TEST(MaterialAtlasRecord, TexelBytesOfTheWrongCountLeaveTheAtlasUnpainted) {
  // A 2 by 1 atlas needs 4 bytes. Four base64 characters with one pad give 2, and eight without a
  // pad give 6, so neither fits.
  for (const char* data : {R"(,"texelData":"AQA=")", R"(,"texelData":"")", "", R"(,"texelData":"AQD//wAA")"}) {
    SCOPED_TRACE(data);
    const MaterialAtlas atlas =
        read_atlas(std::string(R"({"width":2,"height":1,"materialIDs":[")") + kA + R"(",")" + kA + "\"]" + data + "}");
    // A wrong count neither fails the read nor keeps the bytes that did arrive: both texels are
    // 0xFFFF. The material ids are kept all the same, repeats included.
    EXPECT_EQ(atlas.texels, (std::vector<std::uint16_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(atlas.material_ids, (std::vector<Uuid>{nid(0xA), nid(0xA)}));
  }
}

TEST(MaterialAtlasRecord, TexelsAreTwoBytesLowFirst) {
  const MaterialAtlas atlas = read_atlas(R"({"width":2,"height":1,"texelData":"AQD//w=="})");
  EXPECT_EQ(atlas.texels, (std::vector<std::uint16_t>{1, 0xFFFF}));
  EXPECT_EQ(file_text([&](JsonEmitter& out) { emit_material_atlas(out, atlas); }),
            R"({"height":1,"materialIDs":[],"texelData":"AQD//w==","width":2})");
  // 0x0102 gives 0x02, then 0x01, whatever the byte order of the machine.
  EXPECT_EQ(collect_texel_bytes(std::vector<std::uint16_t>{0x0102, 0xFF00}),
            (std::vector<std::uint8_t>{0x02, 0x01, 0x00, 0xFF}));
  EXPECT_TRUE(collect_texel_bytes({}).empty());
}

TEST(MaterialAtlasRecord, AtlasesWithoutTheirTexelsShareOneAllowancePerDocument) {
  EXPECT_EQ(kMaxUnbackedAtlasTexels, 8192u * 8192u);
  const std::string unbacked = R"({"width":3,"height":3})";
  const std::string backed = R"({"width":2,"height":1,"texelData":"AQD//w=="})";
  // The calls below share this budget, so their order matters: the first takes 9 and leaves 1.
  AtlasTexelBudget budget{10};
  auto read = [&](const std::string& body) {
    JsonReader reader(body);
    return deserialize_material_atlas(reader, budget);
  };
  ASSERT_TRUE(read(unbacked));  // 9 of 10
  ASSERT_TRUE(read(backed));    // stored texels cost nothing
  ASSERT_TRUE(read(backed));
  // Two texels against the 1 left are refused, and the refusal spends nothing, or the last read
  // would fail too.
  auto over = read(R"({"width":2,"height":1})");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, kAtlasTooLarge);
  EXPECT_TRUE(read(R"({"width":1,"height":1})"));  // exactly the rest
}

TEST(UvWorkspaceRecord, ActiveMapIdIsNotChecked) {
  // The only map is kA while the active id names kB. The id is kept as given, so code that looks
  // up the active map must allow for finding none.
  auto workspace = read_all(R"({"activeMapID":")" + kB + R"(","maps":[{"id":")" + kA + R"(","name":"m"}]})",
                            [](JsonReader& r) { return deserialize_uv_workspace(r); });
  ASSERT_TRUE(workspace);
  EXPECT_EQ(workspace->active_map_id, nid(0xB));
  EXPECT_FALSE(workspace->material_atlas);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
