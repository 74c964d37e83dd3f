// The hash text of mesh records laid out in one piece is the text the
// emitter gives for the same records value by value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "rulka/format/json/emitter.hpp"
#include "rulka/format/records/uv_workspace.hpp"
#include "rulka/format/schema/geometry_records.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/one_core.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

template <class Emit>
std::string hash_text_of(Emit&& emit) {
  std::string text;
  JsonEmitter out([&](std::string_view chunk) {
    text.append(chunk);
    return true;
  });
  emit(out);
  EXPECT_TRUE(out.finish());
  return text;
}

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every float spelling (exponents both ways, whole values, signs, the
// extremes, non-finite), every optional member, odd list lengths.
Mesh odd_mesh() {
  const float values[] = {0.0f,
                          -0.0f,
                          1.0f,
                          0.1f,
                          -2.5f,
                          1e20f,
                          1.5e-7f,
                          16777216.0f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min(),
                          -std::numeric_limits<float>::min(),
                          kNan,
                          -kInf,
                          123456.79f};
  Mesh mesh;
  mesh.id = test_id(1);
  std::uint32_t n = 10;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const float a = values[i];
    const float b = values[(i + 3) % std::size(values)];
    mesh.vertices.push_back(Vertex{test_id(n++), {a, b, -a}});
    const float creases[] = {0.0f, -1.0f, kNan, 0.5f, kInf, 1.0f};
    std::vector<Uuid> ends;
    for (std::size_t k = 0; k < i % 4; ++k) ends.push_back(test_id(n + static_cast<std::uint32_t>(k)));
    mesh.edges.push_back(Edge{test_id(n++), ends, creases[i % std::size(creases)]});
    Face face;
    face.id = test_id(n++);
    face.vertex_ids = ends;
    for (std::size_t k = 0; k < i % 5; ++k) face.uvs.push_back({b, a});
    if (i % 3 == 0) face.material_id = test_id(7);
    if (i % 4 == 1) face.paint_grid = StoredGrid{2, 1, 2, {test_id(7), std::nullopt}};
    mesh.faces.push_back(face);
  }
  return mesh;
}

// A mesh's three lists written value by value through the emitter.
void emit_lists_one_by_one(JsonEmitter& out, const Mesh& mesh) {
  out.key("vertices");
  out.begin_array();
  for (const Vertex& v : mesh.vertices) emit_vertex(out, v);
  out.end_array();
  out.key("edges");
  out.begin_array();
  for (const Edge& e : mesh.edges) emit_edge(out, e);
  out.end_array();
  out.key("faces");
  out.begin_array();
  for (const Face& f : mesh.faces) emit_face(out, f);
  out.end_array();
}

TEST(RecordText, MeshListsMatchTheEmitter) {
  for (const Mesh& mesh : {odd_mesh(), Mesh{}, large_mesh(30)}) {
    const std::string whole = hash_text_of([&](JsonEmitter& out) {
      out.begin_object();
      serialize_vertex_list_field(out, "vertices", mesh.vertices);
      serialize_edge_list_field(out, "edges", mesh.edges);
      serialize_face_list_field(out, "faces", mesh.faces);
      out.end_object();
    });
    const std::string one_by_one = hash_text_of([&](JsonEmitter& out) {
      out.begin_object();
      emit_lists_one_by_one(out, mesh);
      out.end_object();
    });
    EXPECT_EQ(whole, one_by_one);
  }
}

// UV lists are laid out in one piece for the stored text as well.
TEST(RecordText, FaceCoordinatesMatchTheEmitter) {
  std::map<Uuid, std::vector<Vector2>> coordinates;
  coordinates[test_id(3)] = {{0.1f, kNan}, {-0.0f, 1e-30f}, {kInf, 2.0f}};
  coordinates[test_id(4)] = {};
  coordinates[test_id(5)] = {{1.0f / 3.0f, -7.0f}, {16777216.0f, std::numeric_limits<float>::denorm_min()}};
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored text" : "hash text");
    auto text_of = [&](auto&& emit) { return stored ? build_stored_text(emit) : hash_text_of(emit); };
    const std::string whole = text_of([&](JsonEmitter& out) {
      out.begin_object();
      serialize_face_coordinates_flat(out, "faceCoordinates", coordinates);
      out.end_object();
    });
    const std::string one_by_one = text_of([&](JsonEmitter& out) {
      out.begin_object();
      out.key("faceCoordinates");
      out.begin_array();
      for (const auto& [id, uvs] : coordinates) {
        out.uuid_value(id, true);
        out.begin_array();
        for (Vector2 uv : uvs) {
          // A file stores 0 where a float is not finite.
          if (stored && !std::isfinite(uv.x)) uv.x = 0.0f;
          if (stored && !std::isfinite(uv.y)) uv.y = 0.0f;
          emit_vector2(out, uv);
        }
        out.end_array();
      }
      out.end_array();
      out.end_object();
    });
    EXPECT_EQ(whole, one_by_one);
  }
}

// Long lists (a big mesh's) are written in blocks, by helper threads where
// the process has more than one core. The text must not depend on it: the
// same as value by value, on all cores and on one, with the odd records
// spread over block boundaries and a count that fills no block.
TEST(RecordText, LongListsMatchTheEmitterOnAnyNumberOfCores) {
  const Mesh odd = odd_mesh();
  constexpr std::size_t kCount = 70'001;
  Mesh mesh;
  std::map<Uuid, std::vector<Vector2>> coordinates;
  for (std::size_t i = 0; i < kCount; ++i) {
    mesh.vertices.push_back(odd.vertices[i % odd.vertices.size()]);
    mesh.edges.push_back(odd.edges[i % odd.edges.size()]);
    mesh.faces.push_back(odd.faces[i % odd.faces.size()]);
    coordinates[test_id(static_cast<std::uint32_t>(100 + i))] = odd.faces[(i * 7) % odd.faces.size()].uvs;
  }
  const auto whole = [&] {
    return hash_text_of([&](JsonEmitter& out) {
      out.begin_object();
      serialize_vertex_list_field(out, "vertices", mesh.vertices);
      serialize_edge_list_field(out, "edges", mesh.edges);
      serialize_face_list_field(out, "faces", mesh.faces);
      serialize_face_coordinates_flat(out, "faceCoordinates", coordinates);
      out.end_object();
    });
  };
  const std::string one_by_one = hash_text_of([&](JsonEmitter& out) {
    out.begin_object();
    emit_lists_one_by_one(out, mesh);
    out.key("faceCoordinates");
    out.begin_array();
    for (const auto& [id, uvs] : coordinates) {
      out.uuid_value(id, true);
      out.begin_array();
      for (const Vector2& uv : uvs) emit_vector2(out, uv);
      out.end_array();
    }
    out.end_array();
    out.end_object();
  });
  EXPECT_TRUE(whole() == one_by_one) << "all cores";
  const test::OneCore one_core;
  EXPECT_TRUE(whole() == one_by_one) << "one core";
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
