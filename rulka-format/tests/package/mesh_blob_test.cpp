/*
 * Builds mesh blobs, mostly from small property-list trees, and checks what the mesh encoder and
 * decoder make of them. A test nests calls to dict to form a tree, blob_of writes it as a binary
 * plist behind the eight-byte magic, and decode_mesh_blob turns the bytes into a mesh or an error,
 * whose message invalid_mesh_message takes out. XML and ASCII payloads go through text_blob
 * instead, since those are plain text. The tests share three constant id strings and change none
 * of them. The last test needs no blob: it fixes the wording of package errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rulka/format/package/mesh_blob.hpp"
#include "support/bplist_builder.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using testing::test_id;

// The inner copy writes the magic and returns the position just behind it, which is where the
// outer copy starts the payload. Nothing is parsed here, so a test can pass malformed text or no
// text at all.
Bytes text_blob(std::string_view payload) {
  Bytes out(kMeshBlobMagic.size() + payload.size());
  std::copy(payload.begin(), payload.end(), std::copy(kMeshBlobMagic.begin(), kMeshBlobMagic.end(), out.begin()));
  return out;
}

// The plist is appended to a buffer that already holds the magic. A tree that can't be written
// marks the test as failed but doesn't stop it, so the decode that follows then runs on incomplete
// bytes.
Bytes blob_of(const PlistValue& tree) {
  Bytes out(kMeshBlobMagic.begin(), kMeshBlobMagic.end());
  EXPECT_TRUE(append_binary_plist(out, tree));
  return out;
}

// Demands a failure of the InvalidMesh kind. A decode that succeeds, or fails with another kind,
// is recorded as a test failure and gives an empty string, so the caller carries on without
// reading an error that isn't there.
std::string invalid_mesh_message(const std::expected<Mesh, PackageError>& result) {
  EXPECT_FALSE(result);
  if (result) return {};
  const auto* invalid = std::get_if<PackageError::InvalidMesh>(&result.error().detail);
  EXPECT_NE(invalid, nullptr);
  return invalid ? invalid->message : std::string();
}

// Keys are appended in the order listed. The elements of an initializer list are const, so each
// value is copied out of it, even where the caller moved it in.
PlistDictionary dict(std::initializer_list<std::pair<const char*, PlistValue>> entries) {
  PlistDictionary d;
  for (const auto& [key, value] : entries) d.append(key, value);
  return d;
}

// These ids are reused freely: kFaceId also names vertices and edges, and kMaterial also stands in
// vertex id lists. The decoder accepts such repeats, so a test that fails does not do so because
// of them.
const std::string kMeshId = to_string(test_id(1));
const std::string kFaceId = to_string(test_id(2));
const std::string kMaterial = to_string(test_id(3));

// A root holding one face with the given paint grid.
PlistValue mesh_with_grid(PlistValue grid) {
  // The empty vertexIDs has to be there: a face without that key is refused with a missing field
  // error, which would hide what the grid under test does.
  PlistValue face = dict({{"id", kFaceId.c_str()}, {"vertexIDs", PlistArray{}}, {"paintGrid", std::move(grid)}});
  return dict({{"id", kMeshId.c_str()}, {"faces", PlistArray{std::move(face)}}});
}

// Makes a plist integer, not a real. The difference matters for grid sizes, where even 3.0 is
// refused as a column count.
PlistValue count(std::int64_t n) { return PlistInteger::from_i64(n); }

TEST(MeshBlob, RoundTripIsExact) {
  // The last mesh has an id and three empty lists, so the round trip also covers lists with
  // nothing in them.
  for (const Mesh& mesh : {testing::sample_mesh(), testing::large_mesh(500), Mesh{test_id(9), {}, {}, {}}}) {
    auto blob = encode_mesh_blob(mesh);
    ASSERT_TRUE(blob);
    EXPECT_TRUE(std::equal(kMeshBlobMagic.begin(), kMeshBlobMagic.end(), blob->begin()));
    // Bytes 8 to 15 follow the magic directly and hold the header of a binary plist. The encoder
    // therefore writes the binary form, although the decoder also takes XML and ASCII.
    EXPECT_EQ(std::string(blob->begin() + 8, blob->begin() + 16), "bplist00");
    auto back = decode_mesh_blob(*blob);
    ASSERT_TRUE(back) << package_error_text(back.error());
    // Exact equality is a fair demand for coordinates: they are stored as doubles, and a finite
    // float widened to double and narrowed again comes back unchanged.
    EXPECT_EQ(*back, mesh);
  }
}

TEST(MeshBlob, WrittenTreeKeepsTableOrderAndStoredCellForms) {
  const Mesh mesh = testing::sample_mesh();
  auto blob = encode_mesh_blob(mesh);
  ASSERT_TRUE(blob);
  // Skips the eight magic bytes, because the plist parser expects the payload alone. Reading the
  // raw tree instead of the decoded mesh shows which keys were written, which a round trip can't.
  auto tree = parse_plist(std::span(*blob).subspan(8));
  ASSERT_TRUE(tree);
  const auto& root = std::get<PlistDictionary>(tree->value);
  std::vector<std::string> keys;
  for (const auto& entry : root.entries()) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "vertices", "edges", "faces"}));
  const auto& faces = std::get<PlistArray>(root.find("faces")->value);
  keys.clear();
  for (const auto& entry : std::get<PlistDictionary>(faces[0].value).entries()) keys.push_back(entry.first);
  // This face has no paint grid, and the key is absent instead of being stored with a null value.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "vertexIDs", "materialID", "uvs"}));
  const auto& grid = std::get<PlistDictionary>(std::get<PlistDictionary>(faces[1].value).find("paintGrid")->value);
  keys.clear();
  for (const auto& entry : grid.entries()) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"subdivisions", "columns", "rows", "cells"}));
  const auto& cells = std::get<PlistArray>(grid.find("cells")->value);
  // An empty cell can't be left out as an absent key can, since a cell's place in the array is its
  // place in the grid. It is written as the string $null, and a painted cell as the bare id.
  EXPECT_EQ(std::get<std::string>(cells[0].value), "$null");
  EXPECT_EQ(std::get<std::string>(cells[1].value), to_string(test_id(98)));
  const auto& edges = std::get<PlistArray>(root.find("edges")->value);
  // The first edge is written without a crease key, while the second one stores its value. 0.25 is
  // exact in binary, so it compares equal as a float and as a double.
  EXPECT_EQ(std::get<PlistDictionary>(edges[0].value).find("crease"), nullptr);
  EXPECT_EQ(std::get<double>(std::get<PlistDictionary>(edges[1].value).find("crease")->value),
            static_cast<double>(0.25f));
  const auto& vertices = std::get<PlistArray>(root.find("vertices")->value);
  const auto& position =
      std::get<PlistDictionary>(std::get<PlistDictionary>(vertices[2].value).find("position")->value);
  // This is the float nearest to 0.1, widened to double. The writer must store that value and not
  // a freshly parsed 0.1, which is a different double.
  EXPECT_EQ(std::get<double>(position.find("z")->value), 0.100000001490116119384765625);
}

TEST(MeshBlob, HeaderErrors) {
  const std::string magic(kMeshBlobMagic);
  // Covers each proper prefix of the magic, from no bytes to seven. All must give the header
  // error, without a read past the end.
  for (std::size_t size = 0; size < 8; ++size) {
    EXPECT_EQ(invalid_mesh_message(decode_mesh_blob(Bytes(magic.begin(), magic.begin() + static_cast<long>(size)))),
              "invalid ARMESH1 header");
  }
  Bytes carriage_return = text_blob("");
  // Changes only the last byte of the magic, so the check has to compare all eight bytes and not
  // just the readable letters.
  carriage_return[7] = '\r';
  EXPECT_EQ(invalid_mesh_message(decode_mesh_blob(carriage_return)), "invalid ARMESH1 header");
  // With the magic whole and nothing behind it, the header check passes and the payload fails
  // instead. The test asks only that the message is a different one and not empty, leaving its
  // wording open.
  const std::string exact_magic = invalid_mesh_message(decode_mesh_blob(text_blob("")));
  EXPECT_NE(exact_magic, "invalid ARMESH1 header");
  EXPECT_FALSE(exact_magic.empty());
  auto error = decode_mesh_blob(Bytes{});
  EXPECT_EQ(package_error_text(error.error()), "invalid Rulka mesh: invalid ARMESH1 header");
}

TEST(MeshBlob, DecodingRules) {
  // Only an id.
  auto bare = decode_mesh_blob(blob_of(dict({{"id", kMeshId.c_str()}})));
  // Only the id is required of a mesh; lists that are absent decode as empty ones.
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->id, test_id(1));
  EXPECT_TRUE(bare->vertices.empty() && bare->edges.empty() && bare->faces.empty());

  // Creases: clamped, NaN and infinities give 0; an integer coordinate reads as a float.
  PlistArray edges;
  // The expected results are 1, 0, 0, 0 and 0.5. Infinity must not be clamped to 1 like the 1.5
  // before it: values that aren't finite are taken out before the range is applied.
  for (const double crease :
       {1.5, -0.25, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.5}) {
    // Three vertex ids on one edge, all the same, are kept as they stand. The decoder checks
    // neither their number nor whether they differ.
    edges.push_back(dict({{"id", kFaceId.c_str()},
                          {"vertexIDs", PlistArray{kMaterial.c_str(), kMaterial.c_str(), kMaterial.c_str()}},
                          {"crease", crease}}));
  }
  // The keys w and extra are unknown and must be skipped whole, whatever they hold. An array under
  // w would fail as a coordinate if it were read.
  PlistValue vertex = dict({{"id", kFaceId.c_str()},
                            {"position", dict({{"x", count(2)}, {"y", 0.5}, {"z", count(-3)}, {"w", PlistArray{}}})},
                            {"extra", dict({{"nested", PlistArray{PlistData{}}}})}});
  // One vertex id beside two uvs: the decoder does not require the two lists to have the same
  // length.
  PlistValue face = dict({{"id", kFaceId.c_str()},
                          {"vertexIDs", PlistArray{kMaterial.c_str()}},
                          {"uvs", PlistArray{dict({{"x", 0.0}, {"y", 1.0}}), dict({{"x", 1.0}, {"y", 1.0}})}}});
  auto mesh = decode_mesh_blob(blob_of(dict({{"id", kMeshId.c_str()},
                                             {"vertices", PlistArray{vertex}},
                                             {"edges", std::move(edges)},
                                             {"faces", PlistArray{face}}})));
  ASSERT_TRUE(mesh) << package_error_text(mesh.error());
  std::vector<float> creases;
  for (const Edge& e : mesh->edges) creases.push_back(e.crease);
  EXPECT_EQ(creases, (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, 0.5f}));
  EXPECT_EQ(mesh->edges[0].vertex_ids.size(), 3u);
  EXPECT_EQ(mesh->vertices[0].position, (Vector3{2, 0.5f, -3}));
  EXPECT_EQ(mesh->faces[0].uvs.size(), 2u);
  EXPECT_EQ(mesh->faces[0].material_id, std::nullopt);
  EXPECT_EQ(mesh->faces[0].paint_grid, std::nullopt);
}

TEST(MeshBlob, DecodingErrors) {
  struct Case {
    const char* name;
    PlistValue tree;
    // Left empty where the exact wording is not fixed; the case then asks only for some message.
    std::string message;
  };
  // Each expected message ends with the path to the value at fault, except where the root itself
  // is at fault. The cell limit is 4096 x 4096 = 16,777,216, so 4097 x 4096 = 16,781,312 is just
  // over it. In the overflow case both sides are 2^63 - 1, whose product wraps to 1 in 64 bits: an
  // unchecked multiplication would take the grid for a single cell.
  std::vector<Case> cases = {
      {"no id", dict({{"vertices", PlistArray{}}}), "missing field `id`"},
      {"root not a dictionary", PlistArray{}, "invalid type: sequence, expected struct Mesh"},
      {"bad id", dict({{"id", "nope"}}),
       "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
       "[0-9a-fA-F-], found `n` at 1 at id"},
      {"vertices not an array", dict({{"id", kMeshId.c_str()}, {"vertices", "x"}}),
       "invalid type: string \"x\", expected a sequence at vertices"},
      {"face without vertexIDs",
       dict({{"id", kMeshId.c_str()}, {"faces", PlistArray{dict({{"id", kFaceId.c_str()}})}}}),
       "missing field `vertexIDs` at faces[0]"},
      {"float from a string",
       dict({{"id", kMeshId.c_str()},
             {"vertices",
              PlistArray{dict({{"id", kFaceId.c_str()}, {"position", dict({{"x", "1"}, {"y", 0.0}, {"z", 0.0}})}})}}}),
       "invalid type: string \"1\", expected f32 at vertices[0].position.x"},
      {"wrapped material id",
       dict({{"id", kMeshId.c_str()},
             {"faces", PlistArray{dict({{"id", kFaceId.c_str()},
                                        {"vertexIDs", PlistArray{}},
                                        {"materialID", dict({{"Some", kMaterial.c_str()}})}})}}}),
       "invalid type: map, expected a formatted UUID string at faces[0].materialID"},
      {"columns as a real", mesh_with_grid(dict({{"columns", 3.0}})),
       "invalid type: floating point `3.0`, expected i64 at faces[0].paintGrid.columns"},
      {"rows above i64", mesh_with_grid(dict({{"rows", PlistInteger::from_u64(9223372036854775808ull)}})),
       "invalid value: integer `9223372036854775808`, expected i64 at faces[0].paintGrid.rows"},
      {"too many cells", mesh_with_grid(dict({{"columns", count(4097)}, {"rows", count(4096)}})),
       "paint grid exceeds supported cell count at faces[0].paintGrid"},
      {"overflowing product",
       mesh_with_grid(dict({{"columns", count(std::numeric_limits<std::int64_t>::max())},
                            {"rows", count(std::numeric_limits<std::int64_t>::max())}})),
       "paint grid exceeds supported cell count at faces[0].paintGrid"},
  };
  // The marker for an empty cell is matched with its exact case, so $NULL is read as an id and
  // refused like other text that is no UUID.
  for (const char* bad_cell : {"$NULL", "", "not-a-uuid"}) {
    cases.push_back({"bad cell", mesh_with_grid(dict({{"cells", PlistArray{bad_cell}}})), ""});
  }
  cases.push_back({"numeric cell", mesh_with_grid(dict({{"cells", PlistArray{count(1)}}})), ""});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = invalid_mesh_message(decode_mesh_blob(blob_of(c.tree)));
    if (!c.message.empty()) {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_FALSE(message.empty());
  }
}

TEST(MeshBlob, StoredGridsNormalise) {
  struct Case {
    PlistValue grid;
    // The sizes expected after decoding, which can differ from the stored ones: in each case here
    // subdivisions comes out as the larger of columns and rows.
    std::uint64_t subdivisions, columns, rows;
    std::vector<std::optional<Uuid>> cells;
  };
  const std::string material = to_string(test_id(3));
  // Absent columns and rows take the value of subdivisions, so 4 alone gives 4 x 4 = 16 cells.
  // Sizes below 1 become 1: columns -5 with rows 2 gives 1 x 2, and subdivisions 0 with columns 3
  // gives 3 x 1. The cell list is then fitted to columns times rows: in a 2 x 2 grid five stored
  // cells lose the fifth, and a single one is followed by three empty ones.
  std::vector<Case> cases = {
      {dict({}), 1, 1, 1, {std::nullopt}},
      {dict({{"subdivisions", count(4)}}), 4, 4, 4, std::vector<std::optional<Uuid>>(16)},
      {dict({{"subdivisions", count(0)}, {"columns", count(3)}}), 3, 3, 1, std::vector<std::optional<Uuid>>(3)},
      {dict({{"columns", count(-5)}, {"rows", count(2)}}), 2, 1, 2, std::vector<std::optional<Uuid>>(2)},
      {dict({{"subdivisions", count(2)}, {"columns", count(5)}, {"rows", count(3)}}), 5, 5, 3,
       std::vector<std::optional<Uuid>>(15)},
      {dict({{"columns", count(2)},
             {"rows", count(2)},
             {"cells", PlistArray{material.c_str(), "$null", material.c_str(), "$null", material.c_str()}}}),
       // clang-format off
       2, 2, 2, {test_id(3), std::nullopt, test_id(3), std::nullopt}},
      {dict({{"columns", count(2)}, {"rows", count(2)}, {"cells", PlistArray{material.c_str()}}}), 2, 2, 2,
       // clang-format on
       {test_id(3), std::nullopt, std::nullopt, std::nullopt}},
      // Already in the wrapped form the record code exchanges.
      {dict({{"columns", count(2)},
             {"rows", count(1)},
             {"cells", PlistArray{dict({{"Some", material.c_str()}}), dict({{"None", ""}})}}}),
       2,
       2,
       1,
       {test_id(3), std::nullopt}},
  };
  for (auto& c : cases) {
    auto mesh = decode_mesh_blob(blob_of(mesh_with_grid(c.grid)));
    ASSERT_TRUE(mesh) << package_error_text(mesh.error());
    const StoredGrid& grid = *mesh->faces.at(0).paint_grid;
    EXPECT_EQ(grid.subdivisions, c.subdivisions);
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.cells, c.cells);
  }
  // Exactly at the cell limit, so it must still be read. Together with the refused 4097 x 4096
  // grid it pins the limit to the cell.
  auto largest = decode_mesh_blob(blob_of(mesh_with_grid(dict({{"columns", count(4096)}, {"rows", count(4096)}}))));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->faces[0].paint_grid->cells.size(), 16'777'216u);
}

TEST(MeshBlob, PaddingBudgetStopsManyHugeGrids) {
  PlistArray faces;
  // Each grid alone is within the cell limit but stores no cells, so a few bytes of input ask for
  // 16,777,216 cells of padding each time.
  for (int i = 0; i < 3; ++i) {
    faces.push_back(dict({{"id", kFaceId.c_str()},
                          {"vertexIDs", PlistArray{}},
                          {"paintGrid", dict({{"columns", count(4096)}, {"rows", count(4096)}})}}));
  }
  const std::string message =
      invalid_mesh_message(decode_mesh_blob(blob_of(dict({{"id", kMeshId.c_str()}, {"faces", std::move(faces)}}))));
  // The padding is counted across the faces of one mesh. The first grid fits in the budget and the
  // second no longer does, so the error names faces[1] and the third is never reached. The wording
  // is the same as for a single grid that is too large.
  EXPECT_EQ(message, "paint grid exceeds supported cell count at faces[1].paintGrid");
}

// A real beyond the float range is refused where it stands, as the JSON
// records refuse one: taken as an infinity it changed the project.
TEST(MeshBlob, ARealBeyondTheFloatRangeIsRefused) {
  // 1e39 is an ordinary double but lies above the largest float, about 3.4e38. Written without
  // quotes it reaches the decoder as a number, unlike the quoted "1" that is refused as a string.
  const std::string ascii = "{ id = \"" + kMeshId + "\"; vertices = ({ id = " + kFaceId +
                            "; position = { x = 0.5; y = 1e39; z = -1; }; }); }";
  EXPECT_EQ(invalid_mesh_message(decode_mesh_blob(text_blob(ascii))),
            "invalid value: floating point `1e39`, expected f32 at vertices[0].position.y");
}

TEST(MeshBlob, XmlAndAsciiFormsDecodeToTheSameMesh) {
  // The y coordinate is an integer element between two reals, so the XML form also relies on
  // integers being accepted as coordinates.
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>id</key><string>)" +
                          kMeshId + R"(</string>
  <key>vertices</key><array><dict>
    <key>id</key><string>)" +
                          kFaceId + R"(</string>
    <key>position</key><dict><key>x</key><real>0.5</real><key>y</key><integer>2</integer><key>z</key><real>-1</real></dict>
  </dict></array>
  <key>edges</key><array/>
  <key>faces</key><array><dict>
    <key>id</key><string>)" +
                          kFaceId + R"(</string>
    <key>vertexIDs</key><array><string>)" +
                          kFaceId + R"(</string></array>
    <key>materialID</key><string>)" +
                          kMaterial + R"(</string>
    <key>uvs</key><array><dict><key>x</key><real>0.25</real><key>y</key><real>0.75</real></dict></array>
    <key>paintGrid</key><dict><key>subdivisions</key><integer>1</integer><key>columns</key><integer>2</integer>
      <key>rows</key><integer>1</integer><key>cells</key><array><string>$null</string><string>)" +
                          kMaterial + R"(</string></array></dict>
  </dict></array>
</dict></plist>)";
  // The same content as the XML above. Ids appear both with and without quotes, and $null stands
  // bare in the cell list; all of them must arrive as strings.
  const std::string ascii = "{ id = \"" + kMeshId + "\"; vertices = ({ id = " + kFaceId +
                            "; position = { x = 0.5; y = 2; z = -1; }; }); edges = (); faces = ({ id = " + kFaceId +
                            "; vertexIDs = (" + kFaceId + "); materialID = " + kMaterial +
                            "; uvs = ({ x = 0.25; y = 0.75; }); paintGrid = { subdivisions = 1; columns = 2; "
                            "rows = 1; cells = ($null, \"" +
                            kMaterial + "\"); }; }); }";
  auto from_xml = decode_mesh_blob(text_blob(xml));
  ASSERT_TRUE(from_xml) << package_error_text(from_xml.error());
  auto from_ascii = decode_mesh_blob(text_blob(ascii));
  ASSERT_TRUE(from_ascii) << package_error_text(from_ascii.error());
  // Equality alone would also hold if both forms lost the same field, which is why cells and
  // position are checked against literal values at the end.
  EXPECT_EQ(*from_xml, *from_ascii);
  // Encoding the mesh read from XML gives a binary blob, so this closes the circle over all three
  // forms.
  auto binary = encode_mesh_blob(*from_xml);
  ASSERT_TRUE(binary);
  auto from_binary = decode_mesh_blob(*binary);
  ASSERT_TRUE(from_binary);
  EXPECT_EQ(*from_binary, *from_xml);
  EXPECT_EQ(from_xml->faces[0].paint_grid->cells, (std::vector<std::optional<Uuid>>{std::nullopt, test_id(3)}));
  EXPECT_EQ(from_xml->vertices[0].position, (Vector3{0.5f, 2, -1}));
}

TEST(MeshBlob, RewriteOptionalFieldsTouchesOnlyCells) {
  // The $null under id and materialID must stay, as only cells are rewritten. The second face is a
  // plain string, which the walk has to pass over without failing.
  PlistValue tree =
      dict({{"id", "$null"},
            {"faces", PlistArray{dict({{"paintGrid", dict({{"cells", PlistArray{"$null", "abc", count(3)}}})},
                                       {"materialID", "$null"}}),
                                 "not a face"}}});
  // Taken before the rewrite, which changes the tree in place.
  PlistValue original = tree;
  rewrite_optional_fields(tree, OptionalFieldDirection::Reading);
  const auto& face = std::get<PlistDictionary>(
      std::get<PlistArray>(std::get<PlistDictionary>(tree.value).find("faces")->value)[0].value);
  const auto& cells =
      std::get<PlistArray>(std::get<PlistDictionary>(face.find("paintGrid")->value).find("cells")->value);
  EXPECT_EQ(cells[0], PlistValue(dict({{"None", ""}})));
  // The text is wrapped without a check that it is a UUID; abc is none.
  EXPECT_EQ(cells[1], PlistValue(dict({{"Some", "abc"}})));
  // A cell that is not a string is left as it is, so it is up to the decoder to refuse it.
  EXPECT_EQ(cells[2], count(3));
  EXPECT_EQ(std::get<std::string>(face.find("materialID")->value), "$null");
  EXPECT_EQ(std::get<std::string>(std::get<PlistDictionary>(tree.value).find("id")->value), "$null");
  // Writing must undo Reading completely, so the tree ends up equal to the copy, untouched parts
  // included.
  rewrite_optional_fields(tree, OptionalFieldDirection::Writing);
  EXPECT_EQ(tree, original);
  // A root that is not a dictionary has no faces to look for and is left unchanged.
  PlistValue odd = PlistArray{};
  rewrite_optional_fields(odd, OptionalFieldDirection::Reading);
  EXPECT_EQ(odd, PlistValue(PlistArray{}));
}

TEST(MeshBlob, HostileBinaryPayloadsFailCleanly) {
  using testing::assemble_bplist;
  using testing::bplist_array;
  using testing::bplist_ascii;
  // A cells array that holds itself.
  const auto cycle = assemble_bplist({.objects = {bplist_array({0})}});
  Bytes blob(kMeshBlobMagic.begin(), kMeshBlobMagic.end());
  blob.insert(blob.end(), cycle.begin(), cycle.end());
  // The only object is an array whose single element refers back to object 0, itself. A reader
  // that follows references without watching for cycles would never finish; here it must end in an
  // ordinary error.
  EXPECT_FALSE(invalid_mesh_message(decode_mesh_blob(blob)).empty());
  // An object count that points far outside the data.
  auto huge = assemble_bplist({.objects = {bplist_ascii("x")}, .object_count = 1ull << 60});
  Bytes huge_blob(kMeshBlobMagic.begin(), kMeshBlobMagic.end());
  huge_blob.insert(huge_blob.end(), huge.begin(), huge.end());
  // The trailer claims 2^60 objects where there is one. The count has to be held against the size
  // of the data before memory is set aside or offsets are read by it.
  EXPECT_FALSE(invalid_mesh_message(decode_mesh_blob(huge_blob)).empty());
}

TEST(PackageErrorText, EveryKindHasItsFixedText) {
  struct Case {
    PackageError error;
    // The text is the readable sentence; debug names the error kind and shows its fields, with
    // strings in quotes.
    std::string text;
    std::string debug;
  };
  // A container error shows its own text with no prefix, while the manifest and mesh kinds put
  // theirs before the detail. The format name ends in a space, so its text has two spaces before
  // "version"; they must not be merged, and the quotes of the debug form show where the name ends.
  const std::vector<Case> cases = {
      {{PackageError::Container{{ContainerErrorKind::TrailingData, {}}}},
       "unexpected trailing container data",
       "Container(TrailingData)"},
      {{PackageError::MissingManifest{}}, "Rulka package has no manifest.json", "MissingManifest"},
      {{PackageError::InvalidManifest{"missing field `id`"}},
       "invalid Rulka manifest: missing field `id`",
       "InvalidManifest(\"missing field `id`\")"},
      {{PackageError::UnsupportedFormat{"astevarulka.package ", 3}},
       "unsupported Rulka package astevarulka.package  version 3",
       "UnsupportedFormat { format: \"astevarulka.package \", version: 3 }"},
      {{PackageError::MissingMesh{"geometry/AB.armesh"}},
       "Rulka package is missing mesh geometry/AB.armesh",
       "MissingMesh(\"geometry/AB.armesh\")"},
      {{PackageError::InvalidMesh{"invalid ARMESH1 header"}},
       "invalid Rulka mesh: invalid ARMESH1 header",
       "InvalidMesh(\"invalid ARMESH1 header\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(package_error_text(c.error), c.text);
    EXPECT_EQ(package_error_debug(c.error), c.debug);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
