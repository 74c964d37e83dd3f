/*
 * Checks how mesh parts, transforms, colours and paint grids pass between structs, JSON value
 * trees and text, down to the wording of the errors. Where a text is one record, read_text puts a
 * reader on it, runs one deserialize function and asks the reader to finish. Writing has two
 * paths: the serialize functions build a tree for print_json, while emit_mesh streams into a
 * JsonEmitter, and the two differ in key order and float digits. Paint grids also share an
 * allowance that belongs to the reader, so several grids read through one reader affect each
 * other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rulka/format/schema/geometry_records.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using testing::test_id;

// The quotes are part of both constants, so they drop into JSON text as finished strings.
const std::string kId = "\"" + to_string(test_id(5)) + "\"";
const std::string kIdB = "\"" + to_string(test_id(6)) + "\"";

// Hands back the reader function's own result, so a caller can look at the value or the error. The
// end of the text is checked only after a success, since a failed read stops partway through.
template <class Read>
auto read_text(Read read, const std::string& text) {
  JsonReader reader(text);
  auto value = read(reader);
  if (value) {
    auto end = reader.finish();
    EXPECT_TRUE(end) << text;
  }
  return value;
}

// Keys come in the object's own iteration order. A value that is not an object makes std::get
// throw, which fails the test.
std::vector<std::string> keys_of(const JsonValue& value) {
  std::vector<std::string> keys;
  for (const auto& [key, member] : std::get<JsonObject>(value.value)) keys.push_back(key);
  return keys;
}

TEST(GeometryRecords, FaceWritesItsKeysInByteOrder) {
  const Face bare{test_id(1), {test_id(2)}, std::nullopt, {}, std::nullopt};
  // A missing material or grid leaves its key out, but an empty uv list is still written.
  EXPECT_EQ(keys_of(serialize_face_value(bare)), (std::vector<std::string>{"id", "uvs", "vertexIDs"}));
  // An unpainted cell is written as null, so the list keeps one entry for each cell.
  const Face full{test_id(1), {test_id(2)}, test_id(3), {{0.5f, 0.25f}}, StoredGrid{1, 1, 1, {std::nullopt}}};
  const std::string text = print_json(serialize_face_value(full));
  EXPECT_EQ(text, "{\"id\":\"" + to_string(test_id(1)) + "\",\"materialID\":\"" + to_string(test_id(3)) +
                      "\",\"paintGrid\":{\"cells\":[null],\"columns\":1,\"rows\":1,\"subdivisions\":1},"
                      "\"uvs\":[{\"x\":0.5,\"y\":0.25}],\"vertexIDs\":[\"" +
                      to_string(test_id(2)) + "\"]}");
}

TEST(GeometryRecords, EdgeCreaseIsWrittenOnlyAboveZero) {
  struct Case {
    float crease;
    const char* written;  // null: the key is left out
    float read_back;
  };
  // The tree holds floats widened to double, so 0.1f prints as 0.10000000149011612, while 0.25 is
  // exact in binary and stays short. NaN is not above zero, yet its key is written, as null: the
  // writer has to leave out what is at or below zero, not keep what is above it.
  const std::vector<Case> cases = {
      {0.0f, nullptr, 0.0f},
      {-0.5f, nullptr, 0.0f},
      {0.25f, "0.25", 0.25f},
      {0.1f, "0.10000000149011612", 0.1f},
      {std::numeric_limits<float>::quiet_NaN(), "null", 0.0f},
  };
  for (const auto& c : cases) {
    const Edge edge{test_id(1), {test_id(2), test_id(3)}, c.crease};
    const JsonValue value = serialize_edge_value(edge);
    const auto& object = std::get<JsonObject>(value.value);
    if (c.written == nullptr) {
      EXPECT_FALSE(object.contains("crease"));
    } else {
      ASSERT_TRUE(object.contains("crease"));
      EXPECT_EQ(print_json(object.at("crease")), c.written);
    }
    if (std::isnan(c.crease)) continue;  // null is refused by the float reader
    auto back = read_text(deserialize_edge, print_json(value));
    ASSERT_TRUE(back) << back.error().message;
    // A key left out reads as 0, so a crease of -0.5 comes back as 0.
    EXPECT_EQ(back->crease, c.read_back);
  }
}

TEST(GeometryRecords, StoredCreasesAreClamped) {
  // Creases are held between 0 and 1, and an integer is taken as well. 3e38 still fits a float,
  // whose largest value is about 3.4e38, so it gets as far as the clamp and becomes 1.
  for (const auto& [text, crease] : std::vector<std::pair<std::string, float>>{
           {"1.5", 1.0f}, {"-0.5", 0.0f}, {"1", 1.0f}, {"3e38", 1.0f}, {"0.5", 0.5f}}) {
    auto edge = read_text(deserialize_edge, "{\"id\":" + kId + ",\"vertexIDs\":[],\"crease\":" + text + "}");
    ASSERT_TRUE(edge) << text;
    EXPECT_EQ(edge->crease, crease) << text;
  }
}

TEST(GeometryRecords, LenientListsAndOptionalMembers) {
  // Three ids, the first one repeated, are all kept. Code that uses an edge read from a file
  // cannot count on exactly two different ends.
  auto edge = read_text(deserialize_edge, "{\"id\":" + kId + ",\"vertexIDs\":[" + kId + "," + kIdB + "," + kId + "]}");
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->vertex_ids.size(), 3u);

  // One vertex is enough for a face. The array form may stop after its two required members, and
  // null means the same as a missing key, so all three texts give the same face.
  for (const std::string& text :
       {"{\"id\":" + kId + ",\"vertexIDs\":[" + kIdB + "]}", "[" + kId + ",[" + kIdB + "]]",
        "{\"id\":" + kId + ",\"vertexIDs\":[" + kIdB + "],\"materialID\":null,\"paintGrid\":null}"}) {
    auto face = read_text(deserialize_face, text);
    ASSERT_TRUE(face) << text;
    EXPECT_EQ(face->material_id, std::nullopt);
    EXPECT_TRUE(face->uvs.empty());
    EXPECT_EQ(face->paint_grid, std::nullopt);
  }
  // One uv for two vertices is neither padded nor refused, so the two lists can differ in length.
  auto short_uvs = read_text(
      deserialize_face, "{\"id\":" + kId + ",\"vertexIDs\":[" + kIdB + "," + kIdB + "],\"uvs\":[{\"x\":1,\"y\":2}]}");
  ASSERT_TRUE(short_uvs);
  EXPECT_EQ(short_uvs->uvs.size(), 1u);

  // Only the id is required; each missing list reads as empty.
  auto mesh = read_text(deserialize_mesh, "{\"id\":" + kId + "}");
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(mesh->vertices.empty() && mesh->edges.empty() && mesh->faces.empty());

  // Colour channels are not clamped as creases are: 2 and -1 come through unchanged.
  auto color = read_text(deserialize_color_rgba, R"({"red":2,"green":-1,"blue":0.5,"alpha":1})");
  ASSERT_TRUE(color);
  EXPECT_EQ(*color, (ColorRgba{2, -1, 0.5f, 1}));
}

TEST(GeometryRecords, ReadErrorsUseTheRecordTexts) {
  struct Case {
    std::string text;
    std::string message;
  };
  using ReadFn = std::function<std::optional<std::string>(const std::string&)>;
  // Gives each deserialize function the same signature, so that readers of different record types
  // fit in one table. An empty result means that the read succeeded, which fails the case.
  auto error_of = [](auto read) -> ReadFn {
    return [read](const std::string& text) -> std::optional<std::string> {
      JsonReader reader(text);
      auto value = read(reader);
      if (value) return std::nullopt;
      return value.error().message;
    };
  };
  // The object form names the field that is missing, while the array form counts: elements found
  // against all those of the struct, optional ones included. That is why a face asks for 5
  // although 2 are enough. A grid array is stricter and needs all four places, with null where
  // nothing is given. Grid sizes must be integers, so 2.0 is refused, and 9223372036854775808 is
  // one more than an i64 can hold.
  const std::vector<std::tuple<ReadFn, std::string, std::string>> cases = {
      {error_of(deserialize_mesh), "{\"vertices\":[]}", "missing field `id`"},
      {error_of(deserialize_transform), R"({"position":[0,0,0],"rotation":[0,0,0]})", "missing field `scale`"},
      {error_of(deserialize_transform), "[[0,0,0]]", "invalid length 1, expected struct Transform with 3 elements"},
      {error_of(deserialize_euler_rotation), "[0,0]",
       "invalid length 2, expected struct EulerRotation with 3 elements"},
      {error_of(deserialize_vertex), "\"v\"", "invalid type: string \"v\", expected struct Vertex"},
      {error_of(deserialize_face), "[" + kId + "]", "invalid length 1, expected struct Face with 5 elements"},
      {error_of(deserialize_edge), "{\"id\":" + kId + "}", "missing field `vertexIDs`"},
      {error_of(deserialize_color_rgba), "[1,1,1]", "invalid length 3, expected struct ColorRgba with 4 elements"},
      {error_of(deserialize_vector3), R"({"x":1,"y":2,"z":3,"y":4})", "duplicate field `y`"},
      {error_of(deserialize_stored_grid), "[4,null,null]",
       "invalid length 3, expected struct StoredGrid with 4 elements"},
      {error_of(deserialize_stored_grid), R"({"columns":2.0,"rows":2})",
       "invalid type: floating point `2.0`, expected i64"},
      {error_of(deserialize_stored_grid), R"({"rows":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {error_of(deserialize_stored_grid), R"({"cells":[5]})",
       "invalid type: integer `5`, expected a formatted UUID string"},
      {error_of(deserialize_mesh), "{\"id\":\"nope\"}",
       "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
       "found `n` at 1"},
  };
  for (const auto& [read, text, message] : cases) {
    SCOPED_TRACE(text);
    auto error = read(text);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, message);
  }
}

TEST(PaintGrid, NormalisationOfStoredGrids) {
  struct Case {
    std::string text;
    std::uint64_t subdivisions, columns, rows;
  };
  // Missing columns or rows take the value of subdivisions, itself 1 when missing, and anything
  // below 1 becomes 1. Subdivisions then becomes the larger of the two sides. With subdivisions 2
  // and columns 5, rows becomes 2 and subdivisions 5; with columns -5 and rows 2, columns becomes
  // 1 and subdivisions 2.
  const std::vector<Case> cases = {
      {R"({"subdivisions":4})", 4, 4, 4},
      {R"({"columns":3,"rows":2})", 3, 3, 2},
      {R"({"subdivisions":2,"columns":5})", 5, 5, 2},
      {R"({"subdivisions":0,"columns":3})", 3, 3, 1},
      {R"({"columns":-5,"rows":2})", 2, 1, 2},
      {R"({"subdivisions":2,"columns":5,"rows":3})", 5, 5, 3},
      {R"({"columns":0,"rows":-3})", 1, 1, 1},
      {"{}", 1, 1, 1},
      {"[4,null,null,null]", 4, 4, 4},
      {R"({"subdivisions":null,"columns":null,"rows":null,"cells":null})", 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto grid = read_text(deserialize_stored_grid, c.text);
    ASSERT_TRUE(grid) << grid.error().message;
    EXPECT_EQ(grid->subdivisions, c.subdivisions);
    EXPECT_EQ(grid->columns, c.columns);
    EXPECT_EQ(grid->rows, c.rows);
    // The cell list is filled with nulls to columns times rows even when the text gives no cells,
    // so a position inside the grid can be looked up directly.
    EXPECT_EQ(grid->cells.size(), c.columns * c.rows);
    for (const auto& cell : grid->cells) EXPECT_EQ(cell, std::nullopt);
  }
}

TEST(PaintGrid, CellsArePaddedOrCut) {
  // Six cells for a 2 by 2 grid: the last two are dropped without an error, though both hold ids.
  // A short list is filled up with nulls at its end.
  auto many = read_text(deserialize_stored_grid, "{\"columns\":2,\"rows\":2,\"cells\":[" + kId + ",null," + kIdB +
                                                     ",null," + kId + "," + kId + "]}");
  ASSERT_TRUE(many);
  EXPECT_EQ(many->cells, (std::vector<std::optional<Uuid>>{test_id(5), std::nullopt, test_id(6), std::nullopt}));
  auto few = read_text(deserialize_stored_grid, "{\"columns\":2,\"rows\":2,\"cells\":[" + kIdB + "]}");
  ASSERT_TRUE(few);
  EXPECT_EQ(few->cells, (std::vector<std::optional<Uuid>>{test_id(6), std::nullopt, std::nullopt, std::nullopt}));
}

TEST(PaintGrid, CellCountLimit) {
  // 4096 times 4096 is 16777216, the limit itself, and is still accepted.
  auto largest = read_text(deserialize_stored_grid, R"({"columns":4096,"rows":4096})");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->cells.size(), 16'777'216u);
  // The first is 4096 cells over the limit, and 5000 squared is 25000000. The last two guard
  // against overflow: in 64 bits their products wrap round to 1 and 0, which would pass a check
  // made after a plain multiplication.
  for (const char* text :
       {R"({"columns":4097,"rows":4096})", R"({"subdivisions":5000})", R"({"columns":16777217,"rows":1})",
        R"({"columns":9223372036854775807,"rows":9223372036854775807})",
        R"({"columns":4294967296,"rows":4294967296})"}) {
    auto refused = read_text(deserialize_stored_grid, text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().message, "paint grid exceeds supported cell count");
  }
}

TEST(PaintGrid, PaddingIsBudgetedPerDocument) {
  // Each grid is legal on its own; together they would pad far more cells
  // than the file lists.
  std::string text = "[";
  // Each grid has 8388608 cells, half of the limit, so two use up the allowance and the third is
  // refused.
  for (int i = 0; i < 3; ++i) text += std::string(i ? "," : "") + R"({"columns":4096,"rows":2048})";
  text += "]";
  // One reader serves the whole list, and that ties the grids together. With a new reader for each
  // grid all three would be accepted.
  JsonReader reader(text);
  std::vector<StoredGrid> grids;
  // The error has to be passed on, so that the list stops at the refused grid and reports its
  // message.
  auto result = read_seq(reader, [&](JsonReader& r) -> std::expected<void, JsonError> {
    auto grid = deserialize_stored_grid(r);
    if (!grid) return std::unexpected(grid.error());
    grids.push_back(std::move(*grid));
    return {};
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "paint grid exceeds supported cell count");
  EXPECT_EQ(grids.size(), 2u);
}

TEST(GeometryRecords, MeshRoundTripIsExact) {
  const Mesh mesh = testing::sample_mesh();
  const std::string text = print_json(serialize_mesh_value(mesh));
  auto back = read_text(deserialize_mesh, text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, mesh);
  // Widened floats read back to the same 32-bit values.
  EXPECT_NE(text.find("0.10000000149011612"), std::string::npos);
}

TEST(GeometryRecords, StreamedMeshUsesDeclarationOrderAndShortFloats) {
  Mesh mesh;
  mesh.id = test_id(1);
  // 0.1f has no exact binary form and -0.0 has a sign to lose, so this vertex shows both the short
  // digits and the kept sign.
  mesh.vertices.push_back(Vertex{test_id(2), {0.1f, 1.0f, -0.0f}});
  std::string text;
  // The text may come in several pieces, so each one is appended; a chunk is only a view and is
  // copied here.
  JsonEmitter out([&](std::string_view chunk) {
    text.append(chunk);
    return true;
  });
  emit_mesh(out, mesh);
  ASSERT_TRUE(out.finish());
  // Keys follow the order id, vertices, edges, faces, where the tree would sort them, and 0.1
  // stands where the tree prints 0.10000000149011612.
  EXPECT_EQ(text, "{\"id\":\"" + to_string(test_id(1)) + "\",\"vertices\":[{\"id\":\"" + to_string(test_id(2)) +
                      "\",\"position\":{\"x\":0.1,\"y\":1.0,\"z\":-0.0}}],\"edges\":[],\"faces\":[]}");
}

TEST(GeometryRecords, TransformAndVectorsFromAValueTree) {
  auto tree = parse_json(R"([1,2,3])");
  // This path starts from a parsed tree instead of a JsonReader, yet takes the same array form and
  // words its length error in the same way.
  EXPECT_EQ(*vector3_from_value(*tree), (Vector3{1, 2, 3}));
  EXPECT_EQ(vector3_from_value(*parse_json("[1,2]")).error().message,
            "invalid length 2, expected struct Vector3 with 3 elements");
  const Transform transform{{1, 2, 3}, {0.5f, 0, 0}, {2, 2, 2}};
  auto back = read_text(deserialize_transform, print_json(serialize_transform_value(transform)));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, transform);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
