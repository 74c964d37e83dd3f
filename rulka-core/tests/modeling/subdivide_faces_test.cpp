#include "rulka/core/modeling/subdivide_faces.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "modeling/modeling_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::kBoxTop;

TEST(SubdivideFaces, Counts) {
  struct Case {
    const char* name;
    Mesh mesh;
    std::initializer_list<int> faces;
    std::size_t vertices, faces_after, edges, children;
    bool closed;
  };
  const Case cases[] = {
      {"one quad of a box", test::box_mesh(), {kBoxTop}, 13, 9, 20, 4, true},
      {"whole box", test::box_mesh(), {0, 1, 2, 3, 4, 5}, 26, 24, 48, 24, true},
      {"triangle", test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), {0}, 7, 3, 9, 3, false},
      {"hexagon",
       test::mesh_from_polygons({{2, 0, 0}, {1, 2, 0}, {-1, 2, 0}, {-2, 0, 0}, {-1, -2, 0}, {1, -2, 0}},
                                {{0, 1, 2, 3, 4, 5}}),
       {0},
       13,
       6,
       18,
       6,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = subdivide_faces(c.mesh, test::face_ids_at(c.mesh, c.faces));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mesh.id, c.mesh.id);
    EXPECT_EQ(result->mesh.vertices.size(), c.vertices);
    EXPECT_EQ(result->mesh.faces.size(), c.faces_after);
    EXPECT_EQ(result->mesh.edges.size(), c.edges);
    EXPECT_EQ(result->element_ids.size(), c.children);
    for (const Face& face : result->mesh.faces) {
      if (result->element_ids.contains(face.id)) {
        EXPECT_EQ(face.vertex_ids.size(), 4u);
      }
    }
    EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = c.closed, .euler = c.closed ? 2 : 1}));
  }
}

TEST(SubdivideFaces, NeighboursTakeTheMidpointsAndChildrenTakeTheParentsPlace) {
  const Mesh box = test::box_mesh();
  const auto result = subdivide_faces(box, {box.faces[kBoxTop].id});
  ASSERT_TRUE(result);
  int pentagons = 0;
  for (const Face& face : result->mesh.faces) pentagons += face.vertex_ids.size() == 5 ? 1 : 0;
  EXPECT_EQ(pentagons, 4);
  // Faces before the top keep their positions; the four children follow.
  for (int f = 0; f < kBoxTop; ++f) EXPECT_EQ(result->mesh.faces[static_cast<std::size_t>(f)].id, box.faces[f].id);
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(result->element_ids.contains(result->mesh.faces[static_cast<std::size_t>(kBoxTop + k)].id));
  }
  EXPECT_EQ(result->mesh.faces.back().id, box.faces.back().id);
  // The centre is the last vertex.
  EXPECT_EQ(result->mesh.vertices.back().position, (Vector3{0, 1, 0}));
}

TEST(SubdivideFaces, ChildUvsAreQuartersOfTheParent) {
  const Mesh quad = test::quad_mesh();
  const auto result = subdivide_faces(quad, test::all_face_ids(quad));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->mesh.faces.size(), 4u);
  const std::vector<std::vector<Vector2>> expected{{{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}},
                                                   {{1, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}},
                                                   {{1, 1}, {0.5f, 1}, {0.5f, 0.5f}, {1, 0.5f}},
                                                   {{0, 1}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}}};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(result->mesh.faces[k].uvs, expected[k]);
}

TEST(SubdivideFaces, SplitEdgesLoseTheirCreaseOthersKeepIt) {
  Mesh box = test::box_mesh();
  for (Edge& edge : box.edges) edge.crease = 1.0f;
  box.faces[test::kBoxMinusY].uvs.clear();  // the face opposite the top
  const auto result = subdivide_faces(box, {box.faces[kBoxTop].id});
  ASSERT_TRUE(result);
  int sharp = 0;
  for (const Edge& edge : result->mesh.edges) sharp += edge.crease == 1.0f ? 1 : 0;
  EXPECT_EQ(sharp, 8);  // the twelve box edges less the four around the top
  EXPECT_EQ(result->mesh.faces.back().uvs, polygon_uv_layout(4));
}

TEST(SubdivideFaces, ChildrenShareTheParentsPaintInsteadOfCopyingIt) {
  // A 2 x 2 face in z = 0 whose grid paints each quarter with its own
  // material: each child keeps exactly its quarter.
  Mesh quad = test::mesh_from_polygons({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
  StoredGrid grid{4, 4, 4, {}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) grid.cells.push_back(test::id_of(static_cast<std::uint64_t>((r / 2) * 2 + c / 2 + 1)));
  }
  quad.faces[0].paint_grid = grid;
  const auto result = subdivide_faces(quad, test::all_face_ids(quad));
  ASSERT_TRUE(result);
  std::size_t cells = 0;
  for (const Face& child : result->mesh.faces) {
    ASSERT_TRUE(child.paint_grid);
    cells += child.paint_grid->cells.size();
    const Vector3 corner = test::position_of(result->mesh, child.vertex_ids[0]);
    const std::uint64_t quarter = (corner.y > 1 ? 2 : 0) + (corner.x > 1 ? 1 : 0) + 1;
    for (const auto& cell : child.paint_grid->cells) EXPECT_EQ(cell, test::id_of(quarter));
    EXPECT_GE(child.paint_grid->subdivisions, std::max(child.paint_grid->columns, child.paint_grid->rows));
  }
  EXPECT_EQ(cells, 16u);

  // A large grid: the children together hold about as much as the parent.
  StoredGrid large{512, 512, 512, std::vector<std::optional<Uuid>>(512 * 512, test::id_of(1))};
  quad.faces[0].paint_grid = large;
  const auto big = subdivide_faces(quad, test::all_face_ids(quad));
  ASSERT_TRUE(big);
  std::size_t big_cells = 0;
  for (const Face& child : big->mesh.faces) big_cells += child.paint_grid->cells.size();
  EXPECT_LE(big_cells, 512u * 512u + 4u * 1024u);
}

TEST(SubdivideFaces, NothingWithoutAFaceToSplit) {
  const Mesh box = test::box_mesh();
  EXPECT_FALSE(subdivide_faces(box, {}));
  EXPECT_FALSE(subdivide_faces(box, {test::id_of(8)}));
  Mesh broken = box;
  broken.faces[kBoxTop].vertex_ids[0] = test::id_of(9);  // a corner without a vertex
  EXPECT_FALSE(subdivide_faces(broken, {broken.faces[kBoxTop].id}));
}

// The edges numbered from the result's corner positions are those
// regenerated by id from the old edges: the same sides in the same order,
// each old edge kept where its pair survives (the larger crease of two on
// one pair), the others fresh. Also with two vertices of one id, old edges
// naming no vertex or three, a two-corner face and faces left unsplit.
TEST(SubdivideFaces, EdgesAreThoseRegeneratedFromTheOldOnes) {
  Mesh creased = test::quad_torus_mesh(6, 5);
  for (std::size_t e = 0; e < creased.edges.size(); e += 3) creased.edges[e].crease = 0.25f * static_cast<float>(e % 5);
  Mesh twice = creased;  // a second edge on one pair, sharper than the first
  twice.edges.push_back(twice.edges[4]);
  twice.edges.back().id = test::id_of(900);
  twice.edges.back().crease = 0.9f;
  twice.edges.push_back(twice.edges[7]);
  twice.edges.back().id = test::id_of(901);
  std::ranges::reverse(twice.edges.back().vertex_ids);
  Mesh odd = test::box_mesh();
  odd.edges[0].vertex_ids = {odd.vertices[0].id, test::id_of(77)};
  // Three ends, the first two those of the two-corner face's side.
  odd.edges[1].vertex_ids = {odd.vertices[1].id, odd.vertices[6].id, odd.vertices[5].id};
  odd.faces.push_back(Face{test::id_of(600), {odd.vertices[1].id, odd.vertices[6].id}, std::nullopt, {}, std::nullopt});
  Mesh shared_id = test::box_mesh();  // a loose vertex carries a corner's id
  shared_id.vertices.insert(shared_id.vertices.begin(), Vertex{shared_id.vertices[3].id, {9, 9, 9}});
  const struct {
    const char* name;
    const Mesh& mesh;
    bool all;
  } cases[] = {{"creased torus", creased, true},     {"creased torus, part", creased, false},
               {"two edges on a pair", twice, true}, {"odd edges", odd, false},
               {"odd edges, all", odd, true},        {"a shared vertex id", shared_id, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IdSet chosen;
    for (std::size_t f = 0; f < c.mesh.faces.size(); ++f) {
      if (c.all || f % 3 != 1) chosen.insert(c.mesh.faces[f].id);
    }
    const auto result = subdivide_faces(c.mesh, chosen);
    ASSERT_TRUE(result);
    Mesh regenerated = result->mesh;
    regenerated.edges = c.mesh.edges;
    sync_mesh_edges(regenerated);
    IdSet old_ids;
    for (const Edge& edge : c.mesh.edges) old_ids.insert(edge.id);
    const std::vector<Edge>& got = result->mesh.edges;
    ASSERT_EQ(got.size(), regenerated.edges.size());
    IdSet fresh;
    for (std::size_t e = 0; e < got.size(); ++e) {
      const Edge& want = regenerated.edges[e];
      EXPECT_EQ(got[e].vertex_ids, want.vertex_ids) << e;
      EXPECT_EQ(got[e].crease, want.crease) << e;
      if (old_ids.contains(want.id)) {
        EXPECT_EQ(got[e].id, want.id) << e;
      } else {
        EXPECT_FALSE(old_ids.contains(got[e].id)) << e;
        EXPECT_TRUE(fresh.insert(got[e].id).second) << e;
      }
    }
  }
}

// Every face at once, without the list of new quads: the very mesh of
// subdividing with every face listed, ids drawn alike; nothing where that
// gives nothing.
TEST(SubdivideFaces, AllFacesGiveTheMeshOfListingEveryFace) {
  Mesh creased = test::box_mesh();
  for (std::size_t e = 0; e < creased.edges.size(); e += 3) creased.edges[e].crease = 0.5f;
  Mesh broken = test::box_mesh();
  broken.faces[kBoxTop].vertex_ids[0] = test::id_of(9);  // left as it is, its sides split
  const Mesh meshes[] = {creased, broken, test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})};
  for (const Mesh& mesh : meshes) {
    std::optional<Mesh> all;
    std::optional<MeshEditResult> listed;
    {
      ScopedSeededIds seeded(3);
      all = subdivide_all_faces(mesh);
    }
    {
      ScopedSeededIds seeded(3);
      listed = subdivide_faces(mesh, test::all_face_ids(mesh));
    }
    ASSERT_TRUE(all && listed);
    EXPECT_EQ(*all, listed->mesh);
  }
  EXPECT_FALSE(subdivide_all_faces(Mesh{}));
  Mesh slivers = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
  EXPECT_FALSE(subdivide_all_faces(slivers));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
