/*
 * Checks mirroring a mesh across a coordinate plane through the origin, where the second argument
 * is the axis and the third the welding tolerance. The result holds the source vertices and faces
 * first, in their old order, then the images with reversed corners, so the image of face i is
 * found at the source face count plus i. Vertices on the plane are shared by both halves, which is
 * what joins them.
 */
#include "rulka/core/modeling/mirror.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "modeling/mesh_edits/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// A vertex this close to the plane merges with its own image.
constexpr float kTolerance = 1e-4f;

TEST(Mirror, NothingWithoutVerticesOrFaces) {
  EXPECT_FALSE(mirror_mesh(Mesh{}, 0, kTolerance));
  Mesh no_faces = test::quad_mesh();
  no_faces.faces.clear();
  EXPECT_FALSE(mirror_mesh(no_faces, 0, kTolerance));
}

TEST(Mirror, OpenHalfBoxClosesAcrossThePlane) {
  // The box [0, 1]^3 without its face on x = 0.
  Mesh half = test::box_between({0, 0, 0}, {1, 1, 1});
  half.faces.erase(half.faces.begin() + 2);
  // The face was erased directly from the list, so the edges are brought back in step with the
  // faces before mirroring.
  sync_mesh_edges(half);
  const auto mirrored = mirror_mesh(half, 0, kTolerance);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->id, half.id);
  // Of the 8 vertices, the 4 on x = 0 are shared and the other 4 get an image: 8 + 4 = 12. The 5
  // faces are doubled to 10.
  EXPECT_EQ(mirrored->vertices.size(), 12u);
  EXPECT_EQ(mirrored->faces.size(), 10u);
  EXPECT_TRUE(test::is_closed_outward_mesh(*mirrored));
  // Two unit cubes side by side. Images with unreversed corners would be wound inward and spoil
  // both this sum and the check above.
  EXPECT_NEAR(test::signed_volume(*mirrored), 2.0, 1e-6);
  // Source vertices keep their place, ids and +0 coordinates; the plane is
  // shared by both halves.
  for (std::size_t i = 0; i < half.vertices.size(); ++i) EXPECT_EQ(mirrored->vertices[i], half.vertices[i]);
  for (std::size_t i = 0; i < half.faces.size(); ++i) EXPECT_EQ(mirrored->faces[i], half.faces[i]);
  for (std::size_t i = 8; i < 12; ++i) EXPECT_EQ(mirrored->vertices[i].position.x, -1.0f);
}

TEST(Mirror, ImagesFlipTheSignBitAndReverseCornersAndUvs) {
  Mesh quad = test::mesh_from_polygons({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 3}});
  quad.faces[0].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  quad.faces[0].material_id = test::id_of(7);
  quad.faces[0].paint_grid = StoredGrid{2, 2, 1, {test::id_of(7), std::nullopt}};
  const auto mirrored = mirror_mesh(quad, 1, kTolerance);
  ASSERT_TRUE(mirrored);
  ASSERT_EQ(mirrored->vertices.size(), 6u);
  // y = 0 becomes -0 in the image, and the image of a vertex on the plane
  // is absorbed by it.
  const Face& image = mirrored->faces[1];
  EXPECT_NE(image.id, quad.faces[0].id);
  // Corner order is reversed, so source corner 0 comes last and corner 1 second to last. Both lie
  // on y = 0 and keep the source ids.
  EXPECT_EQ(image.vertex_ids[3], quad.vertices[0].id);
  EXPECT_EQ(image.vertex_ids[2], quad.vertices[1].id);
  EXPECT_EQ(image.uvs, (std::vector<Vector2>{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
  EXPECT_EQ(image.material_id, quad.faces[0].material_id);
  EXPECT_EQ(image.paint_grid, quad.faces[0].paint_grid);
  // The first image corner comes from source corner 3 at (1, 1, 0).
  const Vector3 top = test::position_of(*mirrored, image.vertex_ids[0]);
  EXPECT_EQ(top, (Vector3{1, -1, 0}));
}

TEST(Mirror, VertexNearThePlaneAbsorbsItsImageAndKeepsItsPosition) {
  // The vertex is half the tolerance off the plane, so it and its image are one tolerance apart.
  // It absorbs the image without being moved onto the plane.
  const float off = 0.5f * kTolerance;
  const Mesh tri = test::mesh_from_polygons({{off, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
  const auto mirrored = mirror_mesh(tri, 0, kTolerance);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->vertices.size(), 5u);
  EXPECT_EQ(mirrored->vertices[0], tri.vertices[0]);
  EXPECT_EQ(mirrored->faces[1].vertex_ids.back(), tri.vertices[0].id);
}

TEST(Mirror, FaceInThePlaneIsDoubledAndWeldsExistingDuplicates) {
  // A face in x = 0 and, elsewhere, two coincident vertices.
  const Mesh mesh = test::mesh_from_polygons(
      {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 0, 0}}, {{0, 1, 2}, {3, 4, 5}, {6, 5, 4}});
  const auto mirrored = mirror_mesh(mesh, 0, kTolerance);
  ASSERT_TRUE(mirrored);
  ASSERT_EQ(mirrored->faces.size(), 6u);
  std::vector<Uuid> reversed_corners = mesh.faces[0].vertex_ids;
  std::reverse(reversed_corners.begin(), reversed_corners.end());
  EXPECT_EQ(mirrored->faces[0].vertex_ids, mesh.faces[0].vertex_ids);
  // Source and image use the same three vertices in opposite order, and both faces are kept
  // instead of cancelling out.
  EXPECT_EQ(mirrored->faces[3].vertex_ids, reversed_corners);
  // Vertex 6 merged into vertex 3, on each side of the plane.
  EXPECT_EQ(mirrored->vertices.size(), 3u + 3u + 3u);
}

TEST(Mirror, IncompleteUvsStayOnTheSourceWhenNothingWelds) {
  Mesh tri = test::mesh_from_polygons({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2}});
  tri.faces[0].uvs = {{0, 0}, {1, 0}};
  const auto mirrored = mirror_mesh(tri, 0, kTolerance);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->faces[0].uvs, tri.faces[0].uvs);
  std::vector<Vector2> reversed_layout = polygon_uv_layout(3);
  std::reverse(reversed_layout.begin(), reversed_layout.end());
  // Two UVs for three corners cannot be reversed corner by corner, so the image takes the default
  // layout, reversed to match its corners.
  EXPECT_EQ(mirrored->faces[1].uvs, reversed_layout);
}

TEST(Mirror, CreasesFollowTheImageAndAnEdgeInThePlaneKeepsItsId) {
  Mesh half = test::box_between({0, 0, 0}, {1, 1, 1});
  half.faces.erase(half.faces.begin() + 2);
  sync_mesh_edges(half);
  // Crease every edge by its list position.
  for (std::size_t i = 0; i < half.edges.size(); ++i) half.edges[i].crease = 0.05f * static_cast<float>(i + 1);
  const auto mirrored = mirror_mesh(half, 0, kTolerance);
  ASSERT_TRUE(mirrored);
  EXPECT_TRUE(test::edges_match_faces(*mirrored));
  for (const Edge& source : half.edges) {
    const Edge* kept = test::edge_between(*mirrored, source.vertex_ids[0], source.vertex_ids[1]);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->id, source.id);
    EXPECT_EQ(kept->crease, source.crease);
  }
  // Each mirrored edge off the plane carries its source's crease.
  std::size_t creased_images = 0;
  for (const Edge& edge : mirrored->edges) {
    // An image edge off the plane has at least one new vertex, so looking up its ends in the
    // source mesh finds nothing.
    const bool source = test::edge_between(half, edge.vertex_ids[0], edge.vertex_ids[1]) != nullptr;
    if (!source && edge.crease > 0) ++creased_images;
  }
  // The open box still has 12 edges. The 4 in the plane are their own images, which leaves 8.
  EXPECT_EQ(creased_images, 8u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
