/*
 * Checks how a mesh's edges are rebuilt from its faces, the edge keys and face counts behind that,
 * and how positions are rounded into keys that merge near-equal vertices. The sync tests set up
 * faces and old edges, run sync_mesh_edges on the mesh in place, then read edges by index or id.
 * Index checks rely on edges coming out in the order their sides are first met along the faces, so
 * that order is part of what is pinned.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

Face face_of(std::vector<Uuid> corners) {
  Face face;
  face.id = new_uuid();
  face.vertex_ids = std::move(corners);
  return face;
}

// Edge ids come from the same id_of numbering as the vertices, so the tests use 10 and 11 to stay
// clear of vertices 1 to 3.
Edge edge_of(std::uint64_t id, Uuid a, Uuid b, float crease) { return Edge{id_of(id), {a, b}, crease}; }

TEST(SyncMeshEdges, CubeRegeneratesTwelveEdgesAndIsStable) {
  Mesh cube = test::cube_mesh();
  cube.edges.clear();
  sync_mesh_edges(cube);
  EXPECT_EQ(cube.edges.size(), 12u);
  EXPECT_TRUE(test::edges_match_faces(cube));
  const Mesh before = cube;
  sync_mesh_edges(cube);
  EXPECT_EQ(cube, before);
}

TEST(SyncMeshEdges, NoFacesGivesNoEdges) {
  Mesh mesh = test::quad_mesh();
  mesh.faces.clear();
  sync_mesh_edges(mesh);
  EXPECT_TRUE(mesh.edges.empty());
  EXPECT_EQ(mesh.vertices.size(), 4u);
}

TEST(SyncMeshEdges, DegenerateFaces) {
  const Uuid a = id_of(1), b = id_of(2), c = id_of(3);
  Mesh mesh;
  // The empty and one-corner faces add nothing here: an (a, a) edge from {a} would come before the
  // (b, a) one. The last face has sides (a, a), (a, c) and (c, a), and the third shares the
  // second's key, so it adds two edges.
  mesh.faces = {face_of({}), face_of({a}), face_of({b, a}), face_of({a, a, c})};
  sync_mesh_edges(mesh);
  // Two-corner face: one edge following it; repeated corner: an (a, a) edge.
  ASSERT_EQ(mesh.edges.size(), 3u);
  EXPECT_EQ(mesh.edges[0].vertex_ids, (std::vector<Uuid>{b, a}));
  EXPECT_EQ(mesh.edges[1].vertex_ids, (std::vector<Uuid>{a, a}));
  EXPECT_EQ(mesh.edges[2].vertex_ids, (std::vector<Uuid>{a, c}));
}

TEST(SyncMeshEdges, KeepsIdAndCreaseOfTheBestOldEdge) {
  const Uuid a = id_of(1), b = id_of(2), c = id_of(3);
  struct Case {
    const char* name;
    std::vector<Edge> old_edges;
    std::uint64_t expected_id;
    float expected_crease;
  };
  // The cases fit a rule of replacing only on a strictly greater crease: 0.7 > 0.2 replaces, 0.5 >
  // 0.5 does not. Comparisons with NaN are false, so NaN neither displaces 0.1 nor gives way to
  // 0.9.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases{
      {"larger crease wins", {edge_of(10, a, b, 0.2f), edge_of(11, b, a, 0.7f)}, 11, 0.7f},
      {"tie keeps the first", {edge_of(10, a, b, 0.5f), edge_of(11, a, b, 0.5f)}, 10, 0.5f},
      {"NaN never replaces", {edge_of(10, a, b, 0.1f), edge_of(11, a, b, nan)}, 10, 0.1f},
      {"NaN is never replaced", {edge_of(10, a, b, nan), edge_of(11, a, b, 0.9f)}, 10, nan},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    Mesh mesh;
    mesh.faces = {face_of({a, b, c})};
    mesh.edges = test_case.old_edges;
    sync_mesh_edges(mesh);
    ASSERT_EQ(mesh.edges.size(), 3u);
    EXPECT_EQ(mesh.edges[0].id, id_of(test_case.expected_id));
    // Direction comes from the face, not from the old edge that lends its id: in the first case
    // edge 11 was stored as (b, a).
    EXPECT_EQ(mesh.edges[0].vertex_ids, (std::vector<Uuid>{a, b}));
    // NaN is unequal to itself, so EXPECT_EQ could not pass here.
    if (std::isnan(test_case.expected_crease)) {
      EXPECT_TRUE(std::isnan(mesh.edges[0].crease));
    } else {
      EXPECT_EQ(mesh.edges[0].crease, test_case.expected_crease);
    }
    EXPECT_EQ(mesh.edges[1].crease, 0.0f);
  }
}

TEST(SyncMeshEdges, EdgesOfOtherArityNeverLendTheirId) {
  const Uuid a = id_of(1), b = id_of(2), c = id_of(3);
  Mesh mesh;
  mesh.faces = {face_of({a, b, c})};
  // The second edge begins with a and b, so matching on the first two vertices alone would wrongly
  // lend id 11 to the face's first side.
  mesh.edges = {Edge{id_of(10), {a}, 0.5f}, Edge{id_of(11), {a, b, c}, 0.5f}};
  sync_mesh_edges(mesh);
  for (const Edge& edge : mesh.edges) {
    EXPECT_NE(edge.id, id_of(10));
    EXPECT_NE(edge.id, id_of(11));
    EXPECT_EQ(edge.crease, 0.0f);
  }
}

TEST(SyncMeshEdges, SplittingAQuadKeepsOuterEdges) {
  Mesh mesh = test::quad_mesh();
  for (auto& edge : mesh.edges) edge.crease = 0.25f;
  const std::vector<Edge> outer = mesh.edges;
  // A copy, because the faces are replaced next and the corners are still needed to recognise the
  // diagonal.
  const auto c = mesh.faces[0].vertex_ids;
  mesh.faces = {face_of({c[0], c[1], c[2]}), face_of({c[0], c[2], c[3]})};
  sync_mesh_edges(mesh);
  ASSERT_EQ(mesh.edges.size(), 5u);
  int fresh = 0;
  for (const Edge& edge : mesh.edges) {
    const bool kept = std::any_of(outer.begin(), outer.end(), [&](const Edge& o) { return o.id == edge.id; });
    if (kept) {
      EXPECT_EQ(edge.crease, 0.25f);
    } else {
      ++fresh;
      EXPECT_EQ(edge.crease, 0.0f);
      // Compared as keys, since either direction of the diagonal is acceptable. Both triangles use
      // it, yet it is made once: four outer edges plus one gives five.
      EXPECT_EQ(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]), make_edge_key(c[0], c[2]));
    }
  }
  EXPECT_EQ(fresh, 1);
}

TEST(SyncMeshEdges, ReversingAFaceKeepsIdsAndReordersOnlyItsFirstSides) {
  Mesh cube = test::cube_mesh();
  const Mesh before = cube;
  std::reverse(cube.faces[0].vertex_ids.begin(), cube.faces[0].vertex_ids.end());
  sync_mesh_edges(cube);
  ASSERT_EQ(cube.edges.size(), before.edges.size());
  // Face 0 comes first, so its four edges now run its new way.
  for (std::size_t i = 0; i < cube.edges.size(); ++i) {
    // Matched by id, not index: reversing the face also changes the order in which its four sides
    // are met.
    const Edge& old = *std::find_if(before.edges.begin(), before.edges.end(),
                                    [&](const Edge& e) { return e.id == cube.edges[i].id; });
    if (i < 4) {
      EXPECT_EQ(cube.edges[i].vertex_ids[0], old.vertex_ids[1]);
    } else {
      EXPECT_EQ(cube.edges[i].vertex_ids, old.vertex_ids);
    }
  }
}

TEST(EdgeKeys, KeysAndRebuild) {
  // The ids are deliberately out of order (b < c < a), so the expected keys show the smaller id
  // placed first whichever way a side runs.
  const Uuid a = id_of(3), b = id_of(1), c = id_of(2);
  EXPECT_EQ(next_face_edge_key(std::vector<Uuid>{a, b, c}), (std::vector<EdgeKey>{{b, a}, {b, c}, {c, a}}));
  EXPECT_EQ(next_face_edge_key(std::vector<Uuid>{a}), (std::vector<EdgeKey>{{a, a}}));
  // Keys are listed per side without removing repeats, so a two-corner face gives the same key
  // twice.
  EXPECT_EQ(next_face_edge_key(std::vector<Uuid>{a, b}), (std::vector<EdgeKey>{{b, a}, {b, a}}));
  EXPECT_TRUE(next_face_edge_key(std::vector<Uuid>{}).empty());

  const std::vector<Edge> edges{Edge{id_of(9), {a, b}, 0}, Edge{id_of(8), {a, b, c}, 0}, Edge{id_of(7), {c, b}, 0}};
  // The three-vertex edge is skipped and gives no key.
  EXPECT_EQ(edge_keys_of_edges(edges), (std::vector<EdgeKey>{{b, a}, {b, c}}));

  const Uuid d = id_of(4);
  std::vector<Vertex> vertices{{a, {}}, {b, {}}, {c, {}}, {d, {}}};
  // The first triangle gives three edges, the second adds two because it shares (b, c), and the
  // lone corner gives (d, d), making six. sync_mesh_edges, by contrast, makes no edge for a
  // one-corner face.
  const Mesh first = rebuild_mesh_edges(vertices, {face_of({b, c, a}), face_of({c, b, d}), face_of({d})});
  ASSERT_EQ(first.edges.size(), 6u);
  EXPECT_EQ(first.edges[0].vertex_ids, (std::vector<Uuid>{b, c}));  // follows the first triangle
  EXPECT_EQ(first.edges[5].vertex_ids, (std::vector<Uuid>{d, d}));
  const Mesh second = rebuild_mesh_edges(vertices, first.faces);
  // A rebuild draws new mesh and edge ids even for the same faces, so ids held from an earlier
  // result do not carry over.
  EXPECT_NE(first.id, second.id);
  EXPECT_NE(first.edges[0].id, second.edges[0].id);
  EXPECT_EQ(second.vertices, vertices);
}

TEST(EdgeUses, OpenEdges) {
  Mesh quad = test::quad_mesh();
  IdSet open;
  // Each side of the lone quad is used by one face and so is open; on the closed cube below, each
  // edge is shared by two.
  collect_open_edge_ids(count_edge_face_uses(quad.faces), edge_ids_by_key(quad.edges), open);
  EXPECT_EQ(open.size(), 4u);

  Mesh cube = test::cube_mesh();
  IdSet none;
  collect_open_edge_ids(count_edge_face_uses(cube.faces), edge_ids_by_key(cube.edges), none);
  EXPECT_TRUE(none.empty());

  // A two-corner face counts its one key twice: not open.
  const auto counts = count_edge_face_uses(std::vector<Face>{face_of({id_of(1), id_of(2)})});
  EXPECT_EQ(counts.at(make_edge_key(id_of(1), id_of(2))), 2u);
}

TEST(PositionKeys, RoundingAndSaturation) {
  // With the scale of 100000 used below, 0.000004 becomes 0.4 and rounds to 0, while 0.000006
  // becomes 0.6 and rounds to 1.
  EXPECT_EQ(position_key({0, 0, 0.000004f}), position_key({0, 0, 0}));
  EXPECT_NE(position_key({0, 0, 0.000006f}), position_key({0, 0, 0}));
  EXPECT_EQ(position_key_component(std::numeric_limits<float>::quiet_NaN(), 100000), 0);
  // 1e30 times the scale is far beyond 64 bits, and converting such a float to an integer is
  // undefined in C++, so the result must be clamped first.
  EXPECT_EQ(position_key_component(1e30f, 100000), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(position_key_component(-1e30f, 100000), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(position_key_component(-0.000015f, 100000), -2);  // half away from zero

  PositionKeyMap map;
  std::vector<Vertex> vertices;
  const std::vector<Vector3> positions{{0, 0, 0}, {1, 0, 0}, {0, 0, 0.000004f}};
  // Walking from the back, {0, 0, 0.000004} makes vertex 0, {1, 0, 0} makes vertex 1, and {0, 0,
  // 0} finds vertex 0 by its key.
  const auto ids = vertex_ids_for_positions(positions, map, vertices);
  ASSERT_EQ(ids.size(), 3u);
  ASSERT_EQ(vertices.size(), 2u);
  EXPECT_EQ(ids[0], ids[2]);                     // reversed output: last position first
  EXPECT_EQ(vertices[0].position.z, 0.000004f);  // the first visited fixes the position
  // The map carries over between calls, so a position met earlier gets its existing vertex id
  // back.
  EXPECT_EQ(vertex_ids_for_positions(std::vector<Vector3>{{1, 0, 0}}, map, vertices)[0], ids[1]);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
