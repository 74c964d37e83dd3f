#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "modeling/mesh_edits/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/modeling/solidify.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(Solidify, RefusesWhatItCannotThicken) {
  const Mesh box = build_box_mesh(2.0f);
  const IdSet all = test::all_face_ids(box);
  for (const float t :
       {0.0f, 1e-6f, -1e-6f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(solidify_faces(box, all, t, false)) << t;
    EXPECT_FALSE(solidify_entire_mesh(box, t)) << t;
  }
  EXPECT_FALSE(solidify_faces(box, {}, 0.5f, false));
  EXPECT_FALSE(solidify_faces(box, {test::id_of(42)}, 0.5f, false));
  // A face without a normal gives nothing to offset.
  const Mesh flat = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
  EXPECT_FALSE(solidify_entire_mesh(flat, 0.5f));
}

TEST(Solidify, TopFaceOfABoxIsRaisedWithWalls) {
  ScopedSeededIds ids(31);
  const Mesh box = build_box_mesh(2.0f);
  std::size_t top = 0;
  for (std::size_t f = 0; f < box.faces.size(); ++f) {
    bool all_up = true;
    for (const Uuid& id : box.faces[f].vertex_ids) all_up = all_up && test::position_of(box, id).y > 0.5f;
    if (all_up) top = f;
  }
  const auto result = solidify_faces(box, {box.faces[top].id}, 0.5f, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.vertices.size(), 12u);
  EXPECT_EQ(result->mesh.faces.size(), 10u);
  EXPECT_EQ(result->element_ids.size(), 5u);
  EXPECT_EQ(test::face_with_id(result->mesh, box.faces[top].id), nullptr);
  for (std::size_t i = 8; i < 12; ++i) EXPECT_FLOAT_EQ(result->mesh.vertices[i].position.y, 1.5f);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh));
  EXPECT_NEAR(test::signed_volume(result->mesh), 8.0 + 4.0 * 0.5, 1e-4);
}

// A closed box selected whole in face mode loses its source faces: the
// corners it no longer uses are dropped, not left behind.
TEST(Solidify, WholeClosedSelectionLeavesNoOrphans) {
  ScopedSeededIds ids(32);
  const Mesh box = build_box_mesh(2.0f);
  const auto result = solidify_faces(box, test::all_face_ids(box), 0.3f, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.faces.size(), 6u);
  EXPECT_EQ(result->element_ids.size(), 6u);
  ASSERT_EQ(result->mesh.vertices.size(), 8u);
  EXPECT_EQ(test::orphan_vertex_count(result->mesh), 0u);
  const float step = 0.3f / std::sqrt(3.0f);
  for (std::size_t i = 0; i < 8; ++i) {
    const Vector3 from = box.vertices[i].position;
    const Vector3 to = result->mesh.vertices[i].position;
    EXPECT_NEAR(std::fabs(to.x), std::fabs(from.x) + step, 1e-5f);
    EXPECT_NEAR(std::fabs(to.y), std::fabs(from.y) + step, 1e-5f);
  }
  EXPECT_TRUE(test::is_sound_mesh(result->mesh));
}

// Sheets of every shape close into slabs whose volume is the area times the
// thickness, whichever side the thickness points to.
TEST(Solidify, SheetBecomesAClosedSlabOfAreaTimesThickness) {
  struct Case {
    int columns, rows;
    float thickness;
    bool whole_object;
  };
  for (const Case& c :
       std::vector<Case>{{1, 1, 0.25f, false}, {3, 2, 0.2f, true}, {3, 2, -0.2f, true}, {4, 1, -0.1f, false}}) {
    ScopedSeededIds ids(33);
    const Mesh sheet = test::grid_sheet(c.columns, c.rows, 1.0f);  // off the origin, so every face counts
    const auto result = c.whole_object ? solidify_entire_mesh(sheet, c.thickness)
                                       : solidify_faces(sheet, test::all_face_ids(sheet), c.thickness, false);
    ASSERT_TRUE(result);
    const std::size_t n = sheet.faces.size();
    EXPECT_EQ(result->mesh.faces.size(), 2 * n + 2 * static_cast<std::size_t>(c.columns + c.rows));
    EXPECT_EQ(result->mesh.vertices.size(), 2 * sheet.vertices.size());
    EXPECT_TRUE(test::is_sound_mesh(result->mesh)) << c.columns << "x" << c.rows << " " << c.thickness;
    EXPECT_NEAR(test::signed_volume(result->mesh), c.columns * c.rows * std::fabs(c.thickness), 1e-4);
  }
}

TEST(Solidify, WholeClosedObjectGetsASeparateInnerShell) {
  ScopedSeededIds ids(34);
  const Mesh box = build_box_mesh(2.0f);
  const auto result = solidify_entire_mesh(box, -0.2f);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.faces.size(), 12u);
  EXPECT_EQ(result->element_ids.size(), 6u);
  EXPECT_EQ(result->mesh.vertices.size(), 16u);
  for (const Face& face : box.faces) EXPECT_NE(test::face_with_id(result->mesh, face.id), nullptr);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = true, .euler = 4, .positive_volume = true}));
}

// The same input gives the same output, offsets in source order.
TEST(Solidify, OutputIsDeterministic) {
  const Mesh sheet = test::grid_sheet(5, 4);
  std::optional<MeshEditResult> first, second;
  {
    ScopedSeededIds ids(35);
    first = solidify_entire_mesh(sheet, 0.1f);
  }
  {
    ScopedSeededIds ids(35);
    second = solidify_entire_mesh(sheet, 0.1f);
  }
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->mesh, second->mesh);
  const std::size_t n = sheet.vertices.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 from = sheet.vertices[i].position;
    EXPECT_EQ(first->mesh.vertices[n + i].position, (Vector3{from.x, from.y, from.z + 0.1f}));
  }
}

TEST(Solidify, SurvivingEdgesKeepIdsAndCreases) {
  ScopedSeededIds ids(36);
  Mesh sheet = test::grid_sheet(2, 1);
  sheet.edges[0].crease = 0.75f;
  const auto result = solidify_entire_mesh(sheet, 0.1f);
  ASSERT_TRUE(result);
  for (const Edge& before : sheet.edges) {
    const Edge* after = test::edge_between(result->mesh, before.vertex_ids[0], before.vertex_ids[1]);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->id, before.id);
    EXPECT_EQ(after->crease, before.crease);
  }
}

// The edge list is built from the known shape of the result (source sides,
// their offset copies, the pillars between); it must be what regenerating
// the result's edges from the input's would give: same pairs, order, corner
// order and creases, the input's ids where a pair survives, fresh ids
// elsewhere. Cases: creased and shuffled edges, a duplicate edge of larger
// crease, a corner whose normals cancel (a rim with no offset face beside
// it), partial selections.
TEST(Solidify, EdgesAreThoseRegenerationWouldGive) {
  ScopedSeededIds ids(38);
  Mesh sheet = test::grid_sheet(3, 2, 1.0f);
  for (std::size_t i = 0; i < sheet.edges.size(); i += 3) sheet.edges[i].crease = 0.2f * static_cast<float>(i % 4);
  Mesh shuffled = sheet;
  std::reverse(shuffled.edges.begin(), shuffled.edges.end());
  Edge louder = shuffled.edges[2];
  louder.id = new_uuid();
  louder.crease = 1.0f;
  shuffled.edges.push_back(louder);
  // Corner 0 is shared by faces facing +z and -z; the quad keeps its other
  // corners' offsets, so its far sides get rims without an offset face.
  const Mesh cancel = test::mesh_from_polygons(
      {{0, 0, 0}, {1, 0, 0}, {1.5f, 0.8f, 0}, {1, 1, 0}, {-1, -1, 0}, {-1, 0, 0}, {2, 0, 0.5f}},
      {{0, 1, 2, 3}, {0, 4, 5}, {1, 6, 2}});
  struct Case {
    const char* name;
    const Mesh* mesh;
    int every;  // select every n-th face; 0: whole object
    float thickness;
  };
  for (const Case& c : std::vector<Case>{{"sheet", &sheet, 0, 0.1f},
                                         {"sheet, half", &sheet, 2, -0.1f},
                                         {"shuffled", &shuffled, 0, 0.1f},
                                         {"shuffled, third", &shuffled, 3, 0.1f},
                                         {"cancel", &cancel, 0, 0.1f},
                                         {"cancel, faces", &cancel, 1, 0.1f}}) {
    IdSet selected;
    for (std::size_t f = 0; c.every > 0 && f < c.mesh->faces.size(); f += static_cast<std::size_t>(c.every)) {
      selected.insert(c.mesh->faces[f].id);
    }
    const auto result = c.every == 0 ? solidify_entire_mesh(*c.mesh, c.thickness)
                                     : solidify_faces(*c.mesh, selected, c.thickness, false);
    ASSERT_TRUE(result) << c.name;
    Mesh expected = result->mesh;
    expected.edges = c.mesh->edges;
    sync_mesh_edges(expected);
    IdSet input_edge_ids;
    for (const Edge& edge : c.mesh->edges) input_edge_ids.insert(edge.id);
    ASSERT_EQ(result->mesh.edges.size(), expected.edges.size()) << c.name;
    for (std::size_t i = 0; i < expected.edges.size(); ++i) {
      const Edge& got = result->mesh.edges[i];
      const Edge& want = expected.edges[i];
      EXPECT_EQ(got.vertex_ids, want.vertex_ids) << c.name << " edge " << i;
      EXPECT_EQ(got.crease, want.crease) << c.name << " edge " << i;
      if (input_edge_ids.contains(want.id)) {
        EXPECT_EQ(got.id, want.id) << c.name << " edge " << i;
      } else {
        EXPECT_FALSE(input_edge_ids.contains(got.id)) << c.name << " edge " << i;
      }
    }
  }
}

// Two faces folded flat onto each other: their shared corners have a zero
// normal sum and get no offset, so neither face gets an offset copy.
TEST(Solidify, OppositeNormalsCancel) {
  ScopedSeededIds ids(37);
  const Mesh folded =
      test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}, {3, 2, 1, 0}});
  EXPECT_FALSE(solidify_entire_mesh(folded, 0.2f));
}

// Pins the exact output (ids, float bits, list order, the new faces' ids) on
// a turned torus and a bumpy sheet at three scales, whole and in part, so
// that reworking solidify for speed cannot change a bit. Creases, UVs on
// most faces and a material on some ride along.
TEST(Solidify, ShellsGiveTheSameBitsAsBefore) {
  struct Case {
    bool sheet;
    float scale;
    int every;  // select every n-th face; 0: whole object
    bool whole_object;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {false, 1.0f, 0, true, 0x590d3ea789a34c83}, {false, 1e-3f, 2, false, 0x718c4e2f68e6a564},
      {false, 1e3f, 3, true, 0x8d6d0333fa839a82}, {true, 1.0f, 0, false, 0x3474c1b0f83fafd5},
      {true, 1e-3f, 0, true, 0x0b0e8fed9d0e284f}, {true, 1e3f, 2, false, 0xef83b64d6f627cb3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sheet " << c.sheet << " scale " << c.scale << " every " << c.every);
    ScopedSeededIds seeded(61);
    Mesh mesh = c.sheet ? test::grid_sheet(7, 5, 0.0f) : test::quad_torus_mesh(9, 7);
    const Uuid material = new_uuid();
    for (std::size_t i = 0; i < mesh.edges.size(); i += 3) mesh.edges[i].crease = 0.25f;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
      Face& face = mesh.faces[f];
      if (f % 4 == 0) face.material_id = material;
      face.uvs.clear();
      for (std::size_t k = 0; f % 3 != 0 && k < face.vertex_ids.size(); ++k) {
        face.uvs.push_back(
            {0.01f * static_cast<float>(f) + 0.1f * static_cast<float>(k), 0.3f * static_cast<float>(k)});
      }
    }
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
      Vector3& p = mesh.vertices[v].position;
      if (c.sheet) p.z = 0.2f * std::sin(0.9f * p.x) * std::cos(1.3f * p.y);
      p = test::turned(p) * c.scale;
    }
    IdSet selected;
    for (std::size_t f = 0; c.every > 0 && f < mesh.faces.size(); f += static_cast<std::size_t>(c.every)) {
      selected.insert(mesh.faces[f].id);
    }
    const auto result = c.every == 0 ? solidify_entire_mesh(mesh, 0.05f * c.scale)
                                     : solidify_faces(mesh, selected, 0.05f * c.scale, c.whole_object);
    ASSERT_TRUE(result);
    std::vector<Uuid> added(result->element_ids.begin(), result->element_ids.end());
    std::sort(added.begin(), added.end());
    const std::uint64_t digest = test::mesh_fingerprint(result->mesh) ^ (3 * test::ids_fingerprint(added));
    EXPECT_EQ(digest, c.expected) << std::hex << "0x" << digest;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
