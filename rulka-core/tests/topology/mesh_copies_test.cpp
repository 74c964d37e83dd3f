/*
 * Exercises the functions that copy or weld mesh elements through a map from old to new vertex
 * ids. Cloning and remapping give the results fresh ids, while welding keeps the face's own id.
 * The cases centre on what happens when a corner has no target, or when two corners get the same
 * one: the element is dropped, refused or shortened, with its UVs kept in step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rulka/core/topology/element_copies.hpp"
#include "rulka/core/topology/mesh_copies.hpp"
#include "support/mesh_comparisons.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

TEST(CloneMeshWithNewIds, SameShapeNoSharedId) {
  Mesh cube = test::cube_mesh();
  cube.edges[4].crease = 0.75f;
  cube.faces[3].uvs = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
  cube.faces[3].material_id = id_of(9);
  const Mesh copy = clone_mesh_with_new_ids(cube);
  EXPECT_EQ(copy.vertices.size(), 8u);
  EXPECT_EQ(copy.edges.size(), 12u);
  EXPECT_EQ(copy.faces.size(), 6u);
  EXPECT_TRUE(test::same_shape(copy, cube));
  EXPECT_TRUE(test::has_unique_ids(copy));
  // Ids of all kinds go into one pool, so the check also catches a copied vertex that takes over,
  // say, the id of a source edge.
  IdSet original{cube.id};
  for (const Vertex& v : cube.vertices) original.insert(v.id);
  for (const Edge& e : cube.edges) original.insert(e.id);
  for (const Face& f : cube.faces) original.insert(f.id);
  EXPECT_FALSE(original.contains(copy.id));
  for (const Vertex& v : copy.vertices) EXPECT_FALSE(original.contains(v.id));
  for (const Edge& e : copy.edges) EXPECT_FALSE(original.contains(e.id));
  for (const Face& f : copy.faces) EXPECT_FALSE(original.contains(f.id));
}

TEST(CloneMeshWithNewIds, DropsCornersNamingNoVertexWithTheirUvs) {
  Mesh quad = test::quad_mesh();
  // No vertex of the quad has id 999. The corner and its UV are appended as a pair and must vanish
  // as a pair, which leaves four of each in the copy.
  quad.faces[0].vertex_ids.push_back(id_of(999));
  quad.faces[0].uvs.push_back({0.5f, 0.5f});
  const Mesh copy = clone_mesh_with_new_ids(quad);
  EXPECT_EQ(copy.faces[0].vertex_ids.size(), 4u);
  EXPECT_EQ(copy.faces[0].uvs.size(), 4u);
}

TEST(ReversedRemappedCorners, NeedsEveryCorner) {
  const IdMap<Uuid> map{{id_of(1), id_of(11)}, {id_of(2), id_of(12)}, {id_of(3), id_of(13)}};
  const std::vector<Uuid> corners{id_of(1), id_of(2), id_of(3)};
  // Corners 1, 2, 3 map to 11, 12, 13 and come back as 13, 12, 11, so the mapped face winds the
  // other way.
  EXPECT_EQ(reversed_remapped_corners(corners, map), (std::vector<Uuid>{id_of(13), id_of(12), id_of(11)}));
  // Corner 4 has no entry in the map. One such corner empties the whole result; the function does
  // not return a shorter list.
  const std::vector<Uuid> missing{id_of(1), id_of(4)};
  EXPECT_FALSE(reversed_remapped_corners(missing, map));
}

TEST(RemapFaceToNewVertices, OnlyFacesWhollyExtracted) {
  Face face;
  face.id = id_of(50);
  face.vertex_ids = {id_of(1), id_of(2), id_of(3)};
  face.material_id = id_of(7);
  // Vertex 3 is left out, so two of the three corners could be mapped, yet the face is refused as
  // a whole.
  const IdMap<Uuid> map{{id_of(1), id_of(11)}, {id_of(2), id_of(12)}};
  EXPECT_FALSE(remap_face_to_new_vertices(face, map));
  const IdMap<Uuid> full{{id_of(1), id_of(11)}, {id_of(2), id_of(12)}, {id_of(3), id_of(13)}};
  const auto copy = remap_face_to_new_vertices(face, full);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->id, face.id);
  EXPECT_EQ(copy->vertex_ids, (std::vector<Uuid>{id_of(11), id_of(12), id_of(13)}));
  EXPECT_EQ(copy->material_id, id_of(7));
  const Edge edge{id_of(60), {id_of(1), id_of(3)}, 0.25f};
  const auto edge_copy = remap_edge_to_new_vertices(edge, full);
  ASSERT_TRUE(edge_copy);
  EXPECT_EQ(edge_copy->crease, 0.25f);
  // Vertex 9 is not in the map, so the second edge is skipped while the first still comes through.
  // The list version filters; it does not fail as a whole.
  EXPECT_EQ(remap_edges_with_fresh_ids(std::vector<Edge>{edge, Edge{id_of(61), {id_of(1), id_of(9)}, 0}}, full).size(),
            1u);
}

TEST(WeldFaceThroughMap, CollapsesMergedCorners) {
  Face quad;
  quad.id = id_of(40);
  quad.vertex_ids = {id_of(1), id_of(2), id_of(3), id_of(4)};
  quad.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // 2 and 3 weld together: a triangle keeping three UVs.
  const auto triangle = weld_face_through_map(
      quad, IdMap<Uuid>{{id_of(1), id_of(1)}, {id_of(2), id_of(2)}, {id_of(3), id_of(2)}, {id_of(4), id_of(4)}});
  ASSERT_TRUE(triangle);
  EXPECT_EQ(triangle->id, quad.id);
  EXPECT_EQ(triangle->vertex_ids, (std::vector<Uuid>{id_of(1), id_of(2), id_of(4)}));
  // Corners 2 and 3 both become 2. The first of the run stays with its UV {1, 0}, and the second
  // goes together with {1, 1}; dropping the corner alone would shift the UV of corner 4.
  EXPECT_EQ(triangle->uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {0, 1}}));
  // First and last weld: the last corner goes with its UV.
  const auto closing = weld_face_through_map(
      quad, IdMap<Uuid>{{id_of(1), id_of(1)}, {id_of(2), id_of(2)}, {id_of(3), id_of(3)}, {id_of(4), id_of(1)}});
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->vertex_ids, (std::vector<Uuid>{id_of(1), id_of(2), id_of(3)}));
  EXPECT_EQ(closing->uvs.size(), 3u);
  // Two distinct vertices left: gone.
  EXPECT_FALSE(weld_face_through_map(
      quad, IdMap<Uuid>{{id_of(1), id_of(1)}, {id_of(2), id_of(1)}, {id_of(3), id_of(3)}, {id_of(4), id_of(3)}}));
  // A repeat that is not consecutive: not a simple face.
  EXPECT_FALSE(weld_face_through_map(
      quad, IdMap<Uuid>{{id_of(1), id_of(1)}, {id_of(2), id_of(2)}, {id_of(3), id_of(1)}, {id_of(4), id_of(4)}}));
  // Without UVs the face gains the default layout.
  Face bare = quad;
  bare.uvs.clear();
  const auto kept = weld_face_through_map(
      bare, IdMap<Uuid>{{id_of(1), id_of(1)}, {id_of(2), id_of(2)}, {id_of(3), id_of(3)}, {id_of(4), id_of(4)}});
  // The map sends each vertex to itself, so no corner is lost and the four UVs can only come from
  // the default layout.
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->uvs.size(), 4u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
