#include "rulka/core/modeling/weld.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "modeling/mesh_edits/fixtures.hpp"
#include "modeling/weld_listed.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

constexpr float kTolerance = 1e-4f;

Mesh loose_points(const std::vector<Vector3>& positions) {
  Mesh mesh;
  mesh.id = new_uuid();
  for (const Vector3& p : positions) mesh.vertices.push_back({new_uuid(), p});
  return mesh;
}

// The ids that survive, by the plain scan over survivors in order.
std::vector<Uuid> reference_survivors(const Mesh& mesh, float tolerance) {
  std::vector<const Vertex*> survivors;
  for (const Vertex& v : mesh.vertices) {
    bool absorbed = false;
    for (const Vertex* s : survivors) {
      const float dx = v.position.x - s->position.x;
      const float dy = v.position.y - s->position.y;
      const float dz = v.position.z - s->position.z;
      if (std::fma(dx, dx, std::fma(dy, dy, dz * dz)) <= tolerance * tolerance) {
        absorbed = true;
        break;
      }
    }
    if (!absorbed) survivors.push_back(&v);
  }
  std::vector<Uuid> ids;
  for (const Vertex* s : survivors) ids.push_back(s->id);
  return ids;
}

std::vector<Uuid> ids_of(const std::vector<Vertex>& vertices) {
  std::vector<Uuid> ids;
  for (const Vertex& v : vertices) ids.push_back(v.id);
  return ids;
}

TEST(Weld, NothingToWeld) {
  EXPECT_FALSE(weld_coincident_vertices(Mesh{}, {}, kTolerance));
  EXPECT_FALSE(weld_coincident_vertices(loose_points({{0, 0, 0}}), {}, kTolerance));
  const Mesh pair = loose_points({{0, 0, 0}, {0, 0, 0}});
  EXPECT_FALSE(weld_coincident_vertices(pair, {pair.vertices[0].id}, kTolerance));
  // Both coincident, but only one of them a candidate.
  const Mesh three = loose_points({{0, 0, 0}, {0, 0, 0}, {5, 0, 0}});
  EXPECT_FALSE(weld_coincident_vertices(three, {three.vertices[0].id, three.vertices[2].id}, kTolerance));
  EXPECT_FALSE(weld_coincident_vertices(test::cube_mesh(), {}, kTolerance));
}

TEST(Weld, ToleranceEdges) {
  const float above = std::nextafter(kTolerance, 1.0f);
  const float step = std::ldexp(1.0f, -13);  // exact sums near 1
  struct Case {
    const char* name;
    Vector3 first;
    Vector3 second;
    float tolerance;
    bool merges;
  };
  const Case cases[] = {
      {"exactly the tolerance merges", {0, 0, 0}, {kTolerance, 0, 0}, kTolerance, true},
      {"exactly the tolerance on z", {0, 0, 0}, {0, 0, -kTolerance}, kTolerance, true},
      {"one float step beyond", {0, 0, 0}, {above, 0, 0}, kTolerance, false},
      {"exactly the tolerance away from the origin", {1, 1, 1}, {1 + step, 1, 1}, step, true},
      {"a 3-4-5 triangle at the tolerance", {0, 0, 0}, {0.375f, 0.5f, 0}, 0.625f, true},
      {"zero tolerance, same point", {2, 3, 4}, {2, 3, 4}, 0.0f, true},
      {"zero tolerance, apart", {0, 0, 0}, {1e-6f, 0, 0}, 0.0f, false},
      {"negative tolerance counts by its square", {0, 0, 0}, {kTolerance, 0, 0}, -kTolerance, true},
      {"NaN tolerance merges nothing", {0, 0, 0}, {0, 0, 0}, std::numeric_limits<float>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh mesh = loose_points({c.first, c.second});
    const auto welded = weld_coincident_vertices(mesh, {}, c.tolerance);
    ASSERT_EQ(welded.has_value(), c.merges);
    if (c.merges) {
      ASSERT_EQ(welded->mesh.vertices.size(), 1u);
      EXPECT_EQ(welded->mesh.vertices[0], mesh.vertices[0]);
      EXPECT_EQ(welded->element_ids, IdSet{mesh.vertices[0].id});
    }
  }
}

TEST(Weld, MergesDoNotChain) {
  const float step = 0.8f * kTolerance;
  const Mesh mesh = loose_points({{0, 0, 0}, {step, 0, 0}, {2 * step, 0, 0}});
  const auto welded = weld_coincident_vertices(mesh, {}, kTolerance);
  ASSERT_TRUE(welded);
  EXPECT_EQ(ids_of(welded->mesh.vertices), (std::vector<Uuid>{mesh.vertices[0].id, mesh.vertices[2].id}));
}

TEST(Weld, EarliestSurvivorWinsOverANearerOne) {
  // B survives (1.5 tol from A); V is 0.9 tol from A and 0.6 tol from B.
  const Mesh mesh = loose_points({{0, 0, 0}, {1.5f * kTolerance, 0, 0}, {0.9f * kTolerance, 0, 0}});
  Mesh with_face = mesh;
  with_face.vertices.push_back({new_uuid(), {0, 1, 0}});
  with_face.faces.push_back(new_face({mesh.vertices[1].id, mesh.vertices[2].id, with_face.vertices[3].id}));
  sync_mesh_edges(with_face);
  const auto welded = weld_coincident_vertices(with_face, {}, kTolerance);
  ASSERT_TRUE(welded);
  ASSERT_EQ(welded->mesh.faces.size(), 1u);
  EXPECT_EQ(welded->mesh.faces[0].vertex_ids[1], mesh.vertices[0].id);
}

TEST(Weld, NonFinitePositionsNeverMerge) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A NaN position is no position at the origin, and two NaNs or two
  // infinities are no coincident pair.
  const Mesh mesh = loose_points({{0, 0, 0}, {nan, 0, 0}, {nan, nan, nan}, {inf, 0, 0}, {inf, 0, 0}, {0, -inf, 0}});
  EXPECT_FALSE(weld_coincident_vertices(mesh, {}, kTolerance));
  Mesh with_twin = mesh;
  with_twin.vertices.push_back({new_uuid(), {0, 0, 0}});
  const auto welded = weld_coincident_vertices(with_twin, {}, kTolerance);
  ASSERT_TRUE(welded);
  EXPECT_EQ(ids_of(welded->mesh.vertices), ids_of(mesh.vertices));
}

TEST(Weld, FacesCollapseByTheWeldRule) {
  // Quad 0-1-2-3 with 1 and 2 coincident; triangle 1-2-4; quad 5-6-7-8 with
  // diagonal corners 5 and 7 coincident.
  Mesh mesh = test::mesh_from_polygons(
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 1, 0}, {5, 5, 0}, {6, 5, 0}, {5, 5, 0}, {5, 6, 0}},
      {{0, 1, 2, 3}, {1, 4, 2}, {5, 6, 7, 8}});
  mesh.faces[0].uvs = {{0, 0}, {0.1f, 0}, {0.2f, 0}, {0.3f, 0}};
  const auto welded = weld_coincident_vertices(mesh, {}, kTolerance);
  ASSERT_TRUE(welded);
  const Mesh& out = welded->mesh;
  ASSERT_EQ(out.faces.size(), 1u);
  const Face& triangle = out.faces[0];
  EXPECT_EQ(triangle.id, mesh.faces[0].id);
  EXPECT_EQ(triangle.vertex_ids, (std::vector<Uuid>{mesh.vertices[0].id, mesh.vertices[1].id, mesh.vertices[3].id}));
  // The first of a collapsed run keeps its UV.
  EXPECT_EQ(triangle.uvs, (std::vector<Vector2>{{0, 0}, {0.1f, 0}, {0.3f, 0}}));
  EXPECT_EQ(welded->element_ids, (IdSet{mesh.vertices[1].id, mesh.vertices[5].id}));
  EXPECT_EQ(out.id, mesh.id);
  EXPECT_TRUE(test::edges_match_faces(out));
}

TEST(Weld, UnplacedCornersDropAndLongFacesFollowTheSameRule) {
  // A pentagon with a corner naming no vertex, and a 20-gon whose corners 3
  // and 11 land on each other.
  std::vector<Vector3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 2, 0}, {0, 1, 0}};
  std::vector<int> ring;
  for (int i = 0; i < 20; ++i) {
    const float a = static_cast<float>(i) * 0.314159f;
    points.push_back({10 + std::cos(a), std::sin(a), 0});
    ring.push_back(5 + i);
  }
  points[5 + 11] = points[5 + 3];
  Mesh mesh = test::mesh_from_polygons(points, {{0, 1, 2, 3, 4}, ring});
  mesh.faces[0].vertex_ids[3] = new_uuid();
  const auto welded = weld_coincident_vertices(mesh, {}, kTolerance);
  ASSERT_TRUE(welded);
  ASSERT_EQ(welded->mesh.faces.size(), 1u);
  const Face& kept = welded->mesh.faces[0];
  EXPECT_EQ(kept.vertex_ids.size(), 4u);
  EXPECT_EQ(kept.uvs, (std::vector<Vector2>{mesh.faces[0].uvs[0], mesh.faces[0].uvs[1], mesh.faces[0].uvs[2],
                                            mesh.faces[0].uvs[4]}));
}

TEST(Weld, UntouchedFacesGetACornerPerUvAndEdgesKeepCreases) {
  // Two quads side by side with their own copies of the shared side.
  Mesh mesh = test::mesh_from_polygons(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {9, 9, 9}},
      {{0, 1, 2, 3}, {4, 5, 6, 7}});
  mesh.faces[0].uvs.clear();
  for (Edge& edge : mesh.edges) edge.crease = 0.25f;
  const Edge kept_edge = *test::edge_between(mesh, mesh.vertices[5].id, mesh.vertices[6].id);
  mesh.edges.push_back({new_uuid(), {mesh.vertices[0].id, mesh.vertices[8].id}, 1.0f});  // on no face
  const auto welded = weld_coincident_vertices(mesh, {}, kTolerance);
  ASSERT_TRUE(welded);
  const Mesh& out = welded->mesh;
  EXPECT_EQ(out.vertices.size(), 7u);
  EXPECT_EQ(out.faces[0].uvs, polygon_uv_layout(4));
  EXPECT_EQ(out.faces[1].uvs, mesh.faces[1].uvs);
  // The shared side is walked by both faces now, once each way.
  EXPECT_TRUE(test::is_consistently_wound(out));
  EXPECT_EQ(out.edges.size(), 7u);
  const Edge* after = test::edge_between(out, mesh.vertices[5].id, mesh.vertices[6].id);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->id, kept_edge.id);
  for (const Edge& edge : out.edges) EXPECT_EQ(edge.crease, 0.25f);
}

TEST(Weld, MatchesThePlainScanOnClusteredPoints) {
  // Points on a lattice with the tolerance's spacing, jittered, so many
  // pairs sit right at the reach of the test and at cell borders.
  std::mt19937 rng(7);
  for (const float tolerance : {1e-4f, 0.37f, 3.0f}) {
    SCOPED_TRACE(tolerance);
    std::uniform_int_distribution<int> cell(-6, 6);
    std::uniform_real_distribution<float> jitter(-0.6f, 0.6f);
    std::vector<Vector3> points;
    for (int i = 0; i < 1500; ++i) {
      const auto coordinate = [&] { return (static_cast<float>(cell(rng)) + jitter(rng)) * tolerance; };
      points.push_back({coordinate(), coordinate(), coordinate()});
      if (i % 5 == 0) points.push_back(points.back());
    }
    const Mesh mesh = loose_points(points);
    const auto welded = weld_coincident_vertices(mesh, {}, tolerance);
    ASSERT_TRUE(welded);
    EXPECT_EQ(ids_of(welded->mesh.vertices), reference_survivors(mesh, tolerance));
  }
}

// A sheet of quads over two copies of its grid points, the second nudged by
// a third of the tolerance, the quads taking corners from both copies; every
// third edge creased, stray edges (loose, three-ended, one end missing),
// every fifth face with a paint grid and every seventh with too few UVs.
Mesh doubled_sheet_with_extras(int side) {
  std::vector<Vertex> vertices;
  for (int copy = 0; copy < 2; ++copy) {
    for (int j = 0; j < side; ++j) {
      for (int i = 0; i < side; ++i) {
        const float nudge = copy == 0 ? 0.0f : 3e-5f;
        vertices.push_back({new_uuid(), {i * 0.01f + nudge, j * 0.01f, 0.05f * std::sin(i * 0.3f)}});
      }
    }
  }
  std::vector<Uuid> ids;
  for (const Vertex& v : vertices) ids.push_back(v.id);
  const auto at = [&](int i, int j, int copy) {
    return ids[static_cast<std::size_t>(copy * side * side + j * side + i)];
  };
  std::vector<Face> faces;
  for (int j = 0; j + 1 < side; ++j) {
    for (int i = 0; i + 1 < side; ++i) {
      const int copy = (i * 7 + j * 3) % 2;
      Face face = new_face({at(i, j, copy), at(i + 1, j, 1 - copy), at(i + 1, j + 1, copy), at(i, j + 1, copy)});
      if (faces.size() % 5 == 0) face.paint_grid = StoredGrid{};
      if (faces.size() % 7 == 0) face.uvs.resize(2);
      faces.push_back(std::move(face));
    }
  }
  Mesh mesh = rebuild_mesh_edges(std::move(vertices), std::move(faces));
  for (std::size_t e = 0; e < mesh.edges.size(); e += 3) mesh.edges[e].crease = 0.25f + 0.01f * (e % 50);
  mesh.edges.push_back({new_uuid(), {at(0, 0, 0), at(0, 0, 1)}, 1.0f});
  mesh.edges.push_back({new_uuid(), {at(1, 1, 0), at(2, 1, 0), at(3, 1, 0)}, 0.5f});
  mesh.edges.push_back({new_uuid(), {at(2, 2, 0), new_uuid()}, 0.5f});
  mesh.edges.push_back({new_uuid(), {at(3, 3, 1), at(4, 3, 0)}, 0.75f});
  return mesh;
}

TEST(WeldPin, DoubledSheetGivesTheSameBitsAsBefore) {
  // Damage: a corner naming no vertex, and a vertex id listed twice.
  enum class Damage { none, stranger_corner, repeated_id };
  struct Case {
    const char* name;
    bool every_vertex;
    float tolerance;
    Damage damage;
    std::uint64_t expected_mesh;
    std::uint64_t expected_welded;
  };
  const Case cases[] = {
      {"all, 1e-4", true, 1e-4f, Damage::none, 0xb5a9e1214ffd8f7d, 0xd768f8876054dbb9},
      {"half the vertices, 1e-4", false, 1e-4f, Damage::none, 0x1bc500a94690814e, 0x4e33905d3bbbf6f},
      {"all, 0.012", true, 0.012f, Damage::none, 0x2a7fc003f28e2af7, 0xd4a56f416bae2eb2},
      {"all, 1e-4, a corner naming no vertex", true, 1e-4f, Damage::stranger_corner, 0x27b2794c58b2fbed,
       0xd768f8876054dbb9},
      {"all, 0.012, a corner naming no vertex", true, 0.012f, Damage::stranger_corner, 0x3a8d7dc223cd102c,
       0xd4a56f416bae2eb2},
      {"all, 1e-4, a repeated vertex id", true, 1e-4f, Damage::repeated_id, 0x27d36fa61db79c13, 0xd768f8876054dbb9},
      {"all, 0.012, a repeated vertex id", true, 0.012f, Damage::repeated_id, 0x133b9d0fca847eae, 0xd4a56f416bae2eb2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSeededIds seeded(61);
    Mesh mesh = doubled_sheet_with_extras(24);
    if (c.damage == Damage::stranger_corner) {
      mesh.faces[30].vertex_ids[2] = new_uuid();
      mesh.faces[31].vertex_ids.insert(mesh.faces[31].vertex_ids.begin() + 1, new_uuid());
    }
    if (c.damage == Damage::repeated_id) {
      Vertex copy = mesh.vertices[40];
      copy.position.x += 0.5f;
      mesh.vertices.push_back(copy);
    }
    IdSet candidates;
    if (!c.every_vertex) {
      for (std::size_t v = 0; v < mesh.vertices.size(); v += 2) candidates.insert(mesh.vertices[v].id);
    }
    const auto welded = weld_coincident_vertices(mesh, candidates, c.tolerance);
    ASSERT_TRUE(welded);
    const std::uint64_t digest = test::mesh_fingerprint(welded->mesh);
    EXPECT_EQ(digest, c.expected_mesh) << std::hex << "0x" << digest;
    // A repeated id names two vertices but is one welded id.
    std::vector<Uuid> welded_ids;
    IdSet listed;
    for (const Vertex& v : welded->mesh.vertices) {
      if (welded->element_ids.contains(v.id) && listed.insert(v.id).second) welded_ids.push_back(v.id);
    }
    EXPECT_EQ(welded_ids.size(), welded->element_ids.size());
    const std::uint64_t welded_digest = test::ids_fingerprint(welded_ids);
    EXPECT_EQ(welded_digest, c.expected_welded) << std::hex << "0x" << welded_digest;
  }
}

// Thousands of survivors absorbing a twin each: all of them are reported
// (a set this large is filled by bucket groups).
TEST(WeldPin, ReportsEverySurvivorOfALargeWeld) {
  ScopedSeededIds seeded(63);
  constexpr int kSide = 72;
  const Mesh mesh = doubled_sheet_with_extras(kSide);
  const auto welded = weld_coincident_vertices(mesh, {}, 1e-4f);
  ASSERT_TRUE(welded);
  IdSet first_copy;
  for (std::size_t v = 0; v < kSide * kSide; ++v) first_copy.insert(mesh.vertices[v].id);
  EXPECT_EQ(welded->element_ids, first_copy);
}

// A mesh whose faces own their vertices (as symmetrize builds its half)
// welds through list positions to what the weld by ids gives.
TEST(WeldPin, FaceListedWeldMatchesTheWeldByIds) {
  for (const float tolerance : {1e-4f, 0.012f}) {
    SCOPED_TRACE(tolerance);
    ScopedSeededIds seeded(62);
    const Mesh sheet = doubled_sheet_with_extras(12);
    const IdMap<Vector3> positions = [&] {
      IdMap<Vector3> map;
      for (const Vertex& v : sheet.vertices) map[v.id] = v.position;
      return map;
    }();
    Mesh listed;
    listed.id = sheet.id;
    std::vector<std::uint32_t> first{0};
    // Hints of an earlier vertex at the same position: the first copy of
    // each corner, and for the rest the vertex before, which lies elsewhere
    // (or near, not at, it) and must be passed over.
    std::vector<std::uint32_t> copy_of;
    IdMap<std::uint32_t> first_copy;
    for (const Face& face : sheet.faces) {
      Face own = face;
      for (Uuid& id : own.vertex_ids) {
        const Uuid fresh = new_uuid();
        const auto index = static_cast<std::uint32_t>(listed.vertices.size());
        const auto [seen, fresh_corner] = first_copy.try_emplace(id, index);
        copy_of.push_back(!fresh_corner ? seen->second : index > 0 ? index - 1 : 0xFFFFFFFFu);
        listed.vertices.push_back({fresh, positions.at(id)});
        id = fresh;
      }
      const std::size_t n = own.vertex_ids.size();
      for (std::size_t i = 0; i < n; ++i) {
        Edge& edge = listed.edges.emplace_back();
        edge.id = new_uuid();
        edge.vertex_ids = {own.vertex_ids[i], own.vertex_ids[(i + 1) % n]};
        edge.crease = static_cast<float>(i % 3) * 0.25f;
      }
      listed.faces.push_back(std::move(own));
      first.push_back(static_cast<std::uint32_t>(listed.vertices.size()));
    }
    std::optional<Mesh> by_ids, by_positions, hinted;
    {
      ScopedSeededIds ids(63);
      by_ids = weld_coincident_vertices_mesh(listed, {}, tolerance);
    }
    {
      ScopedSeededIds ids(63);
      by_positions = weld_face_listed_mesh(listed, first, tolerance);
    }
    {
      ScopedSeededIds ids(63);
      hinted = weld_face_listed_mesh(listed, first, tolerance, nullptr, copy_of);
    }
    ASSERT_TRUE(by_ids);
    ASSERT_TRUE(by_positions);
    ASSERT_TRUE(hinted);
    EXPECT_LT(by_ids->vertices.size(), listed.vertices.size());
    EXPECT_EQ(test::mesh_fingerprint(*by_positions), test::mesh_fingerprint(*by_ids));
    EXPECT_EQ(test::mesh_fingerprint(*hinted), test::mesh_fingerprint(*by_ids));
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
