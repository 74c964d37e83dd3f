// The mesh blob writer encodes straight from the mesh records, and the reader
// reads a binary blob in place. These tests hold both to the plain route
// through a property-list tree: for writing, the mesh as a tree (cells in
// their one-entry dictionary form), the optional-field rewrite, then the
// generic binary writer; for reading, the generic parser, the rewrite, then
// the mesh reader over the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "package/mesh_blob_write.hpp"
#include "plist/byte_output.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "support/bplist_builder.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using testing::test_id;

PlistValue real(float value) { return PlistValue(static_cast<double>(value)); }

PlistValue id_string(const Uuid& id) { return PlistValue(to_string(id)); }

PlistValue id_list(const std::vector<Uuid>& ids) {
  PlistArray array;
  for (const Uuid& id : ids) array.push_back(id_string(id));
  return array;
}

PlistValue vector3_value(const Vector3& v) {
  PlistDictionary d;
  d.append("x", real(v.x));
  d.append("y", real(v.y));
  d.append("z", real(v.z));
  return d;
}

PlistValue vector2_value(const Vector2& v) {
  PlistDictionary d;
  d.append("x", real(v.x));
  d.append("y", real(v.y));
  return d;
}

PlistValue grid_value(const StoredGrid& grid) {
  PlistDictionary d;
  d.append("subdivisions", PlistInteger::from_u64(grid.subdivisions));
  d.append("columns", PlistInteger::from_u64(grid.columns));
  d.append("rows", PlistInteger::from_u64(grid.rows));
  PlistArray cells;
  for (const auto& cell : grid.cells) {
    PlistDictionary wrapped;
    if (cell)
      wrapped.append("Some", id_string(*cell));
    else
      wrapped.append("None", std::string());
    cells.push_back(std::move(wrapped));
  }
  d.append("cells", std::move(cells));
  return d;
}

// The mesh as a tree, keys in table order, optional fields left out.
PlistValue mesh_tree(const Mesh& mesh) {
  PlistArray vertices;
  for (const Vertex& vertex : mesh.vertices) {
    PlistDictionary d;
    d.append("id", id_string(vertex.id));
    d.append("position", vector3_value(vertex.position));
    vertices.push_back(std::move(d));
  }
  PlistArray edges;
  for (const Edge& edge : mesh.edges) {
    PlistDictionary d;
    d.append("id", id_string(edge.id));
    d.append("vertexIDs", id_list(edge.vertex_ids));
    if (edge.crease > 0.0f || std::isnan(edge.crease)) d.append("crease", real(edge.crease));
    edges.push_back(std::move(d));
  }
  PlistArray faces;
  for (const Face& face : mesh.faces) {
    PlistDictionary d;
    d.append("id", id_string(face.id));
    d.append("vertexIDs", id_list(face.vertex_ids));
    if (face.material_id) d.append("materialID", id_string(*face.material_id));
    PlistArray uvs;
    for (const Vector2& uv : face.uvs) uvs.push_back(vector2_value(uv));
    d.append("uvs", std::move(uvs));
    if (face.paint_grid) d.append("paintGrid", grid_value(*face.paint_grid));
    faces.push_back(std::move(d));
  }
  PlistDictionary root;
  root.append("id", id_string(mesh.id));
  root.append("vertices", std::move(vertices));
  root.append("edges", std::move(edges));
  root.append("faces", std::move(faces));
  return root;
}

Bytes blob_through_tree(const Mesh& mesh) {
  PlistValue tree = mesh_tree(mesh);
  rewrite_optional_fields(tree, OptionalFieldDirection::Writing);
  Bytes out(kMeshBlobMagic.begin(), kMeshBlobMagic.end());
  EXPECT_TRUE(append_binary_plist(out, tree));
  return out;
}

// Odd values in every field the writer treats specially, and ids shared
// between roles so string sharing crosses records.
Mesh odd_mesh() {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  Mesh mesh;
  mesh.id = test_id(5);  // also a vertex id below
  mesh.vertices = {
      Vertex{test_id(5), {kNaN, kInf, -kInf}},
      Vertex{Uuid::nil(), {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()}},
      Vertex{test_id(6), {-kNaN, 1e-38f, -3.5f}},
  };
  mesh.edges = {
      Edge{test_id(40), {test_id(5), Uuid::nil()}, kNaN},  // a NaN crease is written
      Edge{test_id(41), {}, -0.5f},                        // left out
      Edge{test_id(42), {test_id(5), test_id(6), test_id(5)}, kInf},
      Edge{test_id(43), {test_id(6), Uuid::nil()}, -0.0f},
  };
  std::vector<Uuid> many_corners;
  std::vector<Vector2> many_uvs;
  for (std::uint32_t i = 0; i < 40; ++i) {
    many_corners.push_back(test_id(500 + i));
    many_uvs.push_back({static_cast<float>(i) * 0.25f, kNaN});
  }
  StoredGrid long_grid{5, 5, 4, {}};
  for (std::uint32_t i = 0; i < 20; ++i) {
    long_grid.cells.push_back(i % 3 == 0 ? std::nullopt : std::optional<Uuid>(test_id(i % 2 ? 5 : 60)));
  }
  StoredGrid unpainted{1, 1, 1, {std::nullopt}};
  mesh.faces = {
      Face{test_id(6), many_corners, test_id(40), many_uvs, std::nullopt},  // face id equals a vertex id
      Face{test_id(61), {test_id(5)}, std::nullopt, {}, long_grid},
      Face{test_id(62), {}, Uuid::nil(), {{kInf, -kInf}}, unpainted},
      Face{test_id(63), {test_id(6), test_id(5), Uuid::nil()}, test_id(60), {}, std::nullopt},
  };
  return mesh;
}

// Grid counts past the signed 64-bit range take the 16-byte integer form.
Mesh huge_grid_counts() {
  Mesh mesh{test_id(1), {}, {}, {}};
  StoredGrid huge{std::numeric_limits<std::uint64_t>::max(), std::uint64_t{1} << 63, 0, {}};
  mesh.faces.push_back(Face{test_id(2), {}, std::nullopt, {}, huge});
  return mesh;
}

// Only unpainted cells, so "$null" is the first cell string of the list.
Mesh null_cells_first() {
  Mesh mesh{test_id(1), {}, {}, {}};
  mesh.faces.push_back(Face{test_id(2), {}, std::nullopt, {}, StoredGrid{2, 2, 1, {std::nullopt, test_id(3)}}});
  return mesh;
}

// A grid whose object count lies between 256-wide and 65,536-wide bounds,
// so its counts alone do not settle its reference width; with
// `foreign_corners` its faces name ids no vertex has, so the count passes
// the width a mesh naming its own vertices would have.
Mesh near_the_two_byte_edge(bool foreign_corners) {
  Mesh mesh = testing::large_mesh(2'400);
  if (foreign_corners) {
    std::uint32_t next = 5'000'000;
    for (Face& face : mesh.faces) {
      for (Uuid& id : face.vertex_ids) id = test_id(next++);
    }
  }
  return mesh;
}

// A large grid whose records' own ids recur in other roles, in bulk: every
// edge names itself as a face does, every other face as a vertex does, and
// the faces' materials are edge ids. The writer keeps for sharing only the
// ids it finds may come again, so these must all be found.
Mesh records_sharing_ids() {
  Mesh mesh = testing::large_mesh(6000);
  for (std::size_t i = 0; i < mesh.edges.size(); ++i) mesh.edges[i].id = mesh.faces[i % mesh.faces.size()].id;
  for (std::size_t j = 0; j < mesh.faces.size(); j += 2) mesh.faces[j].id = mesh.vertices[j % mesh.vertices.size()].id;
  for (std::size_t j = 1; j < mesh.faces.size(); j += 7) mesh.faces[j].material_id = mesh.edges[j].id;
  return mesh;
}

// Records that list their own ids, ids given first inside the record
// (none of them a vertex's), or ids only later records give: each such
// string is numbered where the record first gives it.
Mesh records_listing_new_ids() {
  Mesh mesh = testing::large_mesh(400);
  mesh.edges[3].vertex_ids = {mesh.edges[3].id, mesh.vertices[0].id};
  mesh.edges[5].vertex_ids = {mesh.vertices[1].id, test_id(7'000'000)};
  mesh.edges[6].vertex_ids = {mesh.faces[9].id, mesh.vertices[2].id};
  mesh.faces[2].vertex_ids[1] = mesh.faces[2].id;
  mesh.faces[4].vertex_ids[3] = test_id(7'000'000);
  mesh.faces[8].vertex_ids[0] = mesh.faces[30].id;
  mesh.faces[10].id = mesh.edges[7].id;
  mesh.faces[11].uvs.clear();
  return mesh;
}

TEST(MeshBlobDirect, SameBytesAsTheTreeRoute) {
  struct Case {
    const char* name;
    Mesh mesh;
  };
  const Case cases[] = {
      {"empty", Mesh{test_id(9), {}, {}, {}}},
      {"nil id, nothing else", Mesh{}},
      {"sample", testing::sample_mesh()},
      {"odd values", odd_mesh()},
      {"null cell first", null_cells_first()},
      {"huge grid counts", huge_grid_counts()},
      // 1-byte, 2-byte and 4-byte object references and offsets.
      {"small grid", testing::large_mesh(4)},
      {"medium grid", testing::large_mesh(400)},
      {"large grid", testing::large_mesh(6000)},
      // Written apart at the likely width, which holds or gives way to a
      // measured list.
      {"near the 2-byte edge", near_the_two_byte_edge(false)},
      {"near the 2-byte edge, corners naming no vertex", near_the_two_byte_edge(true)},
      {"records sharing ids across their lists", records_sharing_ids()},
      {"records listing ids not given before", records_listing_new_ids()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto blob = encode_mesh_blob(c.mesh);
    ASSERT_TRUE(blob);
    EXPECT_TRUE(*blob == blob_through_tree(c.mesh));
    // A package is laid out from the measured size and the cheap bound.
    EXPECT_EQ(MeshBlobEncoder(c.mesh).size(), blob->size());
    EXPECT_GE(mesh_blob_size_bound(c.mesh), blob->size());
  }
}

TEST(MeshBlobDirect, ReferenceWidthsGrowWithTheMesh) {
  // The trailer's reference width shows which cases above cross a width.
  auto reference_width = [](const Mesh& mesh) { return encode_mesh_blob(mesh)->rbegin()[24]; };
  EXPECT_EQ(reference_width(testing::large_mesh(4)), 1);
  EXPECT_EQ(reference_width(testing::large_mesh(400)), 2);
  EXPECT_EQ(reference_width(testing::large_mesh(6000)), 4);
  EXPECT_EQ(reference_width(near_the_two_byte_edge(false)), 2);
  EXPECT_EQ(reference_width(near_the_two_byte_edge(true)), 4);
}

// A package's blobs are written in one walk: the length before each is
// filled in afterwards, through the output's overwrite, into memory and
// files alike.
// Big meshes are written with a filter that keeps the ids that come once
// out of the sharing table: written so, every case above gives the bytes
// the tree gives.
TEST(MeshBlobDirect, TheRepeatFilterKeepsTheBytes) {
  const Mesh meshes[] = {odd_mesh(),
                         null_cells_first(),
                         testing::large_mesh(6000),
                         records_sharing_ids(),
                         records_listing_new_ids(),
                         near_the_two_byte_edge(false),
                         near_the_two_byte_edge(true)};
  for (const Mesh& mesh : meshes) {
    MeshBlobScratch scratch;
    scratch.repeat_filter_from = 0;
    Bytes out;
    VectorOutput output(out);
    append_mesh_blob(mesh, output, scratch);
    EXPECT_TRUE(out == blob_through_tree(mesh));
  }
}

// Memory with room reserved lends that room to the encoder, which writes
// the blob in place until the room runs out and appends the rest.
class FixedRoomOutput final : public ByteOutput {
 public:
  FixedRoomOutput(Bytes& out, std::size_t room) : memory_(out) { out.reserve(room); }
  void append(std::span<const std::uint8_t> bytes) override { memory_.append(bytes); }
  void overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) override {
    memory_.overwrite(position, bytes);
  }
  std::uint64_t position() const override { return memory_.position(); }
  bool rewind(std::uint64_t position) override { return memory_.rewind(position); }
  const std::uint8_t* held() const override { return memory_.held(); }
  std::uint8_t* extend(std::size_t bytes) override { return memory_.extend(bytes); }
  void give_back(std::size_t bytes) override { memory_.give_back(bytes); }

 private:
  VectorOutput memory_;
};

TEST(MeshBlobDirect, RoomRunningOutMidwayKeepsTheBytes) {
  const Mesh meshes[] = {testing::large_mesh(6000), near_the_two_byte_edge(true), testing::large_mesh(400)};
  for (const Mesh& mesh : meshes) {
    const Bytes expected = blob_through_tree(mesh);
    for (const std::size_t room : {std::size_t{0}, std::size_t{70'000}, expected.size() / 2, expected.size()}) {
      SCOPED_TRACE(room);
      MeshBlobScratch scratch;
      Bytes out;
      FixedRoomOutput output(out, room);
      append_mesh_blob(mesh, output, scratch);
      EXPECT_TRUE(out == expected);
    }
  }
}

TEST(MeshBlobDirect, AppendedBlobsAreTheEncodedOnes) {
  MeshBlobScratch scratch;
  Bytes out{0xAB};
  VectorOutput output(out);
  const Mesh meshes[] = {testing::large_mesh(6000), near_the_two_byte_edge(true), testing::sample_mesh(),
                         near_the_two_byte_edge(false)};
  std::size_t at = 1;
  for (const Mesh& mesh : meshes) {
    const Bytes blob = *encode_mesh_blob(mesh);
    EXPECT_EQ(append_mesh_blob(mesh, output, scratch), blob.size());
    ASSERT_EQ(out.size(), at + blob.size());
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), out.begin() + static_cast<std::ptrdiff_t>(at)));
    at = out.size();
  }
  EXPECT_EQ(out[0], 0xAB);
}

TEST(MeshBlobDirect, OddValuesReadBack) {
  const Mesh mesh = odd_mesh();
  auto back = decode_mesh_blob(*encode_mesh_blob(mesh));
  ASSERT_TRUE(back) << package_error_text(back.error());
  EXPECT_TRUE(std::isnan(back->vertices[0].position.x));
  EXPECT_EQ(back->vertices[0].position.y, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::signbit(back->vertices[1].position.x));
  EXPECT_EQ(back->vertices[1].position.y, std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(back->edges[0].crease, 0.0f);  // NaN is stored, then read as 0
  EXPECT_EQ(back->edges[2].crease, 0.0f);  // so is infinity
  EXPECT_EQ(back->edges[2].vertex_ids, mesh.edges[2].vertex_ids);
  EXPECT_EQ(back->faces[0].vertex_ids, mesh.faces[0].vertex_ids);
  EXPECT_EQ(back->faces[1].paint_grid, mesh.faces[1].paint_grid);
  EXPECT_EQ(back->faces[2].material_id, Uuid::nil());
}

// What decoding gives, as comparable text: the re-encoded mesh (NaN-safe) or
// the error message.
std::string outcome(const std::expected<Mesh, std::string>& mesh) {
  if (!mesh) return "error: " + mesh.error();
  const Bytes bytes = *encode_mesh_blob(*mesh);
  return std::string(bytes.begin(), bytes.end());
}

std::string in_place(const Bytes& payload) {
  Bytes blob(kMeshBlobMagic.size() + payload.size());
  std::copy(payload.begin(), payload.end(), std::copy(kMeshBlobMagic.begin(), kMeshBlobMagic.end(), blob.begin()));
  auto mesh = decode_mesh_blob(blob);
  if (mesh) return outcome(*mesh);
  return outcome(std::unexpected(std::get<PackageError::InvalidMesh>(mesh.error().detail).message));
}

std::string through_tree(const Bytes& payload) {
  auto tree = parse_plist(payload);
  if (!tree) return outcome(std::unexpected(tree.error().description));
  rewrite_optional_fields(*tree, OptionalFieldDirection::Reading);
  PaintCellBudget budget;
  return outcome(mesh_from_plist_value(*tree, budget));
}

Bytes payload_of(const PlistValue& tree) {
  Bytes out;
  EXPECT_TRUE(append_binary_plist(out, tree));
  return out;
}

PlistDictionary dict(std::initializer_list<std::pair<const char*, PlistValue>> entries) {
  PlistDictionary d;
  for (const auto& [key, value] : entries) d.append(key, value);
  return d;
}

// An ASCII string object of any length (one-byte counts).
std::vector<std::uint8_t> ascii_object(std::string_view text) {
  const std::size_t header = text.size() < 15 ? 1 : 3;
  std::vector<std::uint8_t> out(header + text.size());
  if (header == 1) {
    out[0] = static_cast<std::uint8_t>(0x50 | text.size());
  } else {
    out[0] = 0x5F;
    out[1] = 0x10;
    out[2] = static_cast<std::uint8_t>(text.size());
  }
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(header));
  return out;
}

TEST(MeshBlobDecoding, InPlaceReadingMatchesTheTree) {
  using testing::assemble_bplist;
  using testing::bplist_array;
  using testing::bplist_dict;
  const std::string mesh_id = to_string(test_id(1));
  const std::string face_id = to_string(test_id(2));
  const std::string material = to_string(test_id(3));
  auto with_cells = [&](PlistArray cells) {
    PlistValue face =
        dict({{"id", face_id.c_str()},
              {"vertexIDs", PlistArray{}},
              {"paintGrid", dict({{"columns", PlistInteger::from_i64(static_cast<std::int64_t>(cells.size()))},
                                  {"rows", PlistInteger::from_i64(1)},
                                  {"cells", std::move(cells)}})}});
    return payload_of(dict({{"id", mesh_id.c_str()}, {"faces", PlistArray{std::move(face)}}}));
  };
  auto with_vertex = [&](PlistValue position) {
    return payload_of(
        dict({{"id", mesh_id.c_str()},
              {"vertices", PlistArray{dict({{"id", face_id.c_str()}, {"position", std::move(position)}})}}}));
  };
  auto without_magic = [](const Mesh& mesh) {
    const Bytes blob = *encode_mesh_blob(mesh);
    return Bytes(blob.begin() + 8, blob.end());
  };

  // Reals of four bytes, 16-byte and negative integers, UTF-16 keys and
  // strings: forms this writer never makes.
  const std::vector<std::uint8_t> utf16_key = {0x61, 0x00, 0xF1};            // "ñ"
  const std::vector<std::uint8_t> utf16_text = {0x61, 0x00, 0xFC};           // "ü"
  const std::vector<std::uint8_t> float32 = {0x22, 0x3F, 0xC0, 0x00, 0x00};  // 1.5
  std::vector<std::uint8_t> int128(17, 0);
  int128[0] = 0x14;
  int128[16] = 5;
  std::vector<std::uint8_t> minus_two(9, 0xFF);
  minus_two[0] = 0x13;
  minus_two[8] = 0xFE;
  const Bytes odd_forms = assemble_bplist({.objects = {
                                               bplist_dict({1, 3, 11}, {2, 4, 12}),
                                               ascii_object("id"),
                                               ascii_object(mesh_id),
                                               ascii_object("vertices"),
                                               bplist_array({5}),
                                               bplist_dict({1, 6}, {2, 7}),
                                               ascii_object("position"),
                                               bplist_dict({8, 9, 10}, {13, 14, 15}),
                                               ascii_object("x"),
                                               ascii_object("y"),
                                               ascii_object("z"),
                                               utf16_key,
                                               utf16_text,
                                               float32,
                                               int128,
                                               minus_two,
                                           }});
  // A mesh error ("vertices" is a string) before a list error further on (a
  // repeated key inside an unknown key's value): the list error wins.
  const Bytes late_duplicate = assemble_bplist({.objects = {
                                                    bplist_dict({1, 3, 5}, {2, 4, 6}),
                                                    ascii_object("id"),
                                                    ascii_object(mesh_id),
                                                    ascii_object("vertices"),
                                                    ascii_object("x"),
                                                    ascii_object("zzz"),
                                                    bplist_dict({4, 4}, {2, 2}),
                                                }});
  // An array holding itself inside an unknown key's value.
  const Bytes late_cycle = assemble_bplist({.objects = {
                                                bplist_dict({1, 3}, {2, 4}),
                                                ascii_object("id"),
                                                ascii_object(mesh_id),
                                                ascii_object("zzz"),
                                                bplist_array({4}),
                                            }});

  // Sixty faces that are one face, each listing one id sixty times: a few
  // hundred bytes that expand to thousands of values.
  auto sixty_times = [](std::uint8_t ref) {
    std::vector<std::uint8_t> array{0xAF, 0x10, 60};
    array.insert(array.end(), 60, ref);
    return array;
  };
  const Bytes expanding = assemble_bplist({.objects = {
                                               bplist_dict({1, 3}, {2, 4}),
                                               ascii_object("id"),
                                               ascii_object(mesh_id),
                                               ascii_object("faces"),
                                               sixty_times(5),
                                               bplist_dict({1, 6}, {2, 7}),
                                               ascii_object("vertexIDs"),
                                               sixty_times(2),
                                           }});
  const Bytes bad_text_id = assemble_bplist({.objects = {
                                                 bplist_dict({1}, {2}),
                                                 ascii_object("id"),
                                                 {0x52, 0xC3, 0x28},
                                             }});
  const Bytes number_key = assemble_bplist({.objects = {
                                                bplist_dict({1, 3}, {2, 2}),
                                                ascii_object("id"),
                                                ascii_object(mesh_id),
                                                {0x10, 0x05},
                                            }});

  struct Case {
    const char* name;
    Bytes payload;
  };
  const Case cases[] = {
      {"sample", without_magic(testing::sample_mesh())},
      {"shared objects expand", expanding},
      {"id that is not text", bad_text_id},
      {"key that is a number", number_key},
      {"odd values", without_magic(odd_mesh())},
      {"large", without_magic(testing::large_mesh(2000))},
      {"odd forms", odd_forms},
      {"late duplicate", late_duplicate},
      {"late cycle", late_cycle},
      {"root not a dictionary", payload_of(PlistArray{})},
      {"no id", payload_of(dict({{"vertices", PlistArray{}}}))},
      {"bad id", payload_of(dict({{"id", "nope"}}))},
      {"unicode id", payload_of(dict({{"id", "ünïcode"}}))},
      {"vertices as a map", payload_of(dict({{"id", mesh_id.c_str()}, {"vertices", dict({})}}))},
      {"coordinate as a boolean", with_vertex(dict({{"x", true}, {"y", 0.0}, {"z", 0.0}}))},
      {"coordinate as data", with_vertex(dict({{"x", PlistData{{1, 2}}}, {"y", 0.0}, {"z", 0.0}}))},
      {"coordinate as a date", with_vertex(dict({{"x", PlistDate{3.5}}, {"y", 0.0}, {"z", 0.0}}))},
      {"coordinate as a uid", with_vertex(dict({{"x", PlistUid{9}}, {"y", 0.0}, {"z", 0.0}}))},
      {"coordinate as text", with_vertex(dict({{"x", "1"}, {"y", 0.0}, {"z", 0.0}}))},
      {"missing coordinate", with_vertex(dict({{"x", 1.0}, {"z", 0.0}}))},
      {"huge integer coordinate",
       with_vertex(dict({{"x", PlistInteger::from_u64(~std::uint64_t{0})}, {"y", 0.0}, {"z", 0.0}}))},
      {"cells of every stored form",
       with_cells({"$null", material.c_str(), dict({{"Some", material.c_str()}}), dict({{"None", ""}})})},
      {"cell in capitals", with_cells({"$NULL"})},
      {"cell in unicode", with_cells({"ü"})},
      {"empty cell text", with_cells({""})},
      {"numeric cell", with_cells({PlistInteger::from_i64(1)})},
      {"boolean cell", with_cells({false})},
      {"cell holding a number", with_cells({dict({{"Some", 5.0}})})},
      {"none holding a number", with_cells({dict({{"None", PlistInteger::from_i64(5)}})})},
      {"cell with two keys", with_cells({dict({{"Some", material.c_str()}, {"None", ""}})})},
      {"cell with another key", with_cells({dict({{"Maybe", material.c_str()}})})},
      {"rows as a real", payload_of(dict({{"id", mesh_id.c_str()},
                                          {"faces", PlistArray{dict({{"id", face_id.c_str()},
                                                                     {"vertexIDs", PlistArray{}},
                                                                     {"paintGrid", dict({{"rows", 2.0}})}})}}}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(in_place(c.payload), through_tree(c.payload));
  }
  Bytes odd_blob(kMeshBlobMagic.begin(), kMeshBlobMagic.end());
  odd_blob.resize(8 + odd_forms.size());
  std::copy(odd_forms.begin(), odd_forms.end(), odd_blob.begin() + 8);
  auto odd = decode_mesh_blob(odd_blob);
  ASSERT_TRUE(odd) << package_error_text(odd.error());
  EXPECT_EQ(odd->vertices.at(0).position, (Vector3{1.5f, 5.0f, -2.0f}));
  EXPECT_EQ(in_place(late_duplicate).rfind("error: binary property list: duplicate key", 0), 0u);
  EXPECT_EQ(in_place(expanding).rfind("error: binary property list: expands far beyond", 0), 0u);
}

// A list refused for a fault that lies after a padded grid leaves the
// package's paint budget as it was: a refused list is never read.
TEST(MeshBlobDecoding, RefusedListSpendsNoPaintBudget) {
  using testing::assemble_bplist;
  using testing::bplist_array;
  using testing::bplist_dict;
  const std::string mesh_id = to_string(test_id(1));
  const std::string face_id = to_string(test_id(2));
  auto blob_with_second_id = [&](std::vector<std::uint8_t> id_object) {
    const Bytes payload = assemble_bplist({.objects = {
                                               bplist_dict({1, 3}, {2, 4}),
                                               ascii_object("id"),
                                               ascii_object(mesh_id),
                                               ascii_object("faces"),
                                               bplist_array({5, 12}),
                                               bplist_dict({1, 6, 7}, {13, 8, 9}),
                                               ascii_object("vertexIDs"),
                                               ascii_object("paintGrid"),
                                               bplist_array({}),
                                               bplist_dict({10, 11}, {14, 14}),
                                               ascii_object("columns"),
                                               ascii_object("rows"),
                                               bplist_dict({1, 6}, {15, 8}),
                                               ascii_object(face_id),
                                               {0x10, 0x02},
                                               std::move(id_object),
                                           }});
    Bytes blob(kMeshBlobMagic.begin(), kMeshBlobMagic.end());
    blob.insert(blob.end(), payload.begin(), payload.end());
    return blob;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> second_id;
    bool decodes;
    std::uint64_t padding_spent;
  };
  const Case cases[] = {
      {"sound", ascii_object(to_string(test_id(3))), true, 4},
      {"second id not text", {0x52, 0xC3, 0x28}, false, 0},
      {"second id truncated", {0x5F, 0x10}, false, 0},
      {"second id a bad uuid (a mesh error: read as far as it got)", ascii_object("nope"), false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintCellBudget budget;
    const std::uint64_t before = budget.padding_left;
    const auto mesh = decode_mesh_blob(blob_with_second_id(c.second_id), budget);
    EXPECT_EQ(mesh.has_value(), c.decodes);
    EXPECT_EQ(before - budget.padding_left, c.padding_spent);
  }
}

// A vertex id is one string object shared by the vertex, its edges and its
// faces; the reader parses it once and finds it again by its number. With
// more objects than it remembers, numbers share places and are parsed anew.
TEST(MeshBlobDecoding, SharedIdsReadTheSameWhereverTheyAreReferred) {
  const Mesh mesh = testing::large_mesh(3000);
  auto back = decode_mesh_blob(*encode_mesh_blob(mesh));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->faces.size(), mesh.faces.size());
  ASSERT_EQ(back->edges.size(), mesh.edges.size());
  for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
    ASSERT_EQ(back->faces[i].id, mesh.faces[i].id) << i;
    ASSERT_EQ(back->faces[i].vertex_ids, mesh.faces[i].vertex_ids) << i;
  }
  for (std::size_t i = 0; i < mesh.edges.size(); ++i) ASSERT_EQ(back->edges[i].vertex_ids, mesh.edges[i].vertex_ids);
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) ASSERT_EQ(back->vertices[i].id, mesh.vertices[i].id);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
