/*
 * Checks arc_face on a flat rectangle, where the chosen quad is replaced by curved strips plus a
 * cap at either end. Most tests build the same small rectangle, arch it, and compare counts,
 * positions and ids against the untouched input mesh. Expected vertex counts are written relative
 * to that input, so its loose vertex cancels out. The last test mixes usable and unusable faces to
 * pin down skipping and the error values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/arc.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {
namespace RULKA_UNITY_ID {

// The 2 x 1 rectangle p0 (0,0,0), p1 (2,0,0), p2 (2,1,0), p3 (0,1,0) facing
// +z, and a loose vertex far below so the mesh centre lies under it.
Mesh rectangle() {
  // Index 4, the loose vertex, belongs to no face. With the mesh centre below the rectangle, a
  // test can tell an arch that rises along +z from one bulging the other way.
  Mesh mesh = mesh_from_polygons({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {1, 0.5f, -10}}, {{0, 1, 2, 3}});
  // Set so that the new faces can be shown to inherit the replaced face's material.
  mesh.faces[0].material_id = id_of(77);
  return mesh;
}

// The limit is on the squared length, so 1e-10 means a distance under 1e-5.
bool has_vertex_near(const Mesh& mesh, Vector3 p) {
  for (const Vertex& v : mesh.vertices) {
    if (fused_length_squared(v.position - p) < 1e-10f) return true;
  }
  return false;
}

TEST(Arc, RectangleBecomesAnArch) {
  ScopedSeededIds ids(21);
  const Mesh mesh = rectangle();
  const auto result = arc_face(mesh, {mesh.faces[0].id}, 4, 0.5f, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->skipped_faces, 0u);
  EXPECT_EQ(result->mesh.id, mesh.id);
  // Four segments need three points between the ends of an arc, and there is one arc at x = 0 and
  // one at x = 2, hence 6.
  EXPECT_EQ(result->mesh.vertices.size(), mesh.vertices.size() + 6);
  ASSERT_EQ(result->mesh.faces.size(), 6u);
  EXPECT_EQ(result->new_face_ids.size(), 6u);
  EXPECT_FALSE(face_with_id(result->mesh, mesh.faces[0].id));
  // The arcs span y from 0 to 1, so a height of 0.5 puts their tops at y = 0.5, z = 0.5.
  EXPECT_TRUE(has_vertex_near(result->mesh, {0, 0.5f, 0.5f}));
  EXPECT_TRUE(has_vertex_near(result->mesh, {2, 0.5f, 0.5f}));
  // The quad's sides keep their edges.
  for (const Edge& edge : mesh.edges) {
    EXPECT_TRUE(std::ranges::find(result->mesh.edges, edge) != result->mesh.edges.end());
  }
  const auto positions = positions_of(result->mesh);
  std::size_t caps = 0;
  for (const Face& face : result->mesh.faces) {
    EXPECT_TRUE(result->new_face_ids.contains(face.id));
    EXPECT_EQ(face.material_id, id_of(77));
    EXPECT_FALSE(face.paint_grid);
    EXPECT_EQ(face.uvs.size(), face.vertex_ids.size());
    const auto corners = resolve_face_positions(face, positions);
    ASSERT_TRUE(corners);
    const auto n = polygon_unit_normal(*corners);
    ASSERT_TRUE(n);
    // A cap has segments + 1 corners, here two from the quad and three new, while a strip has
    // four. Corner count separates the two because four segments are used; with three, a cap would
    // also have four corners.
    if (face.vertex_ids.size() == 5) {
      ++caps;
      EXPECT_NEAR(std::fabs(n->x), 1.0f, 1e-5f);  // caps face -x and +x
      EXPECT_NEAR((*corners)[0].x, n->x > 0 ? 2.0f : 0.0f, 1e-6f);
    } else {
      // Strips face away from the arch's axis (y = 0.5, z = 0).
      Vector3 centre{};
      for (const Vector3& p : *corners) centre += p;
      centre = centre * 0.25f;
      // Dot product of the normal with the offset from the axis. The x part is left out because
      // the axis runs along x.
      EXPECT_GT(n->y * (centre.y - 0.5f) + n->z * centre.z, 0.0f);
    }
  }
  EXPECT_EQ(caps, 2u);
  // The quad itself is gone, so the arch is open underneath and cannot be checked as a closed
  // mesh.
  EXPECT_TRUE(is_sound_mesh(result->mesh, {.closed = false, .euler = std::nullopt}));
}

TEST(Arc, RotatedArchSpansTheLongSide) {
  ScopedSeededIds ids(22);
  const Mesh mesh = rectangle();
  const auto result = arc_face(mesh, {mesh.faces[0].id}, 4, 0.5f, true);
  ASSERT_TRUE(result);
  // The arcs now stand at y = 0 and y = 1 and span x from 0 to 2, which puts their tops at x = 1.
  EXPECT_TRUE(has_vertex_near(result->mesh, {1, 0, 0.5f}));
  EXPECT_TRUE(has_vertex_near(result->mesh, {1, 1, 0.5f}));
}

TEST(Arc, SegmentsAreClamped) {
  ScopedSeededIds ids(23);
  const Mesh mesh = rectangle();
  struct Case {
    std::uint8_t segments;
    std::size_t strips;
  };
  // Segment counts are held to 2 through 24. A height of 0 is accepted too, and still yields the
  // full set of strips and caps.
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{7, 7}, Case{200, 24}}) {
    const auto result = arc_face(mesh, {mesh.faces[0].id}, c.segments, 0.0f, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->new_face_ids.size(), c.strips + 2) << int(c.segments);
    // For 7 strips this is 2 * 6 = 12 new vertices.
    EXPECT_EQ(result->mesh.vertices.size(), mesh.vertices.size() + 2 * (c.strips - 1));
  }
}

// A degenerate quad is skipped like a triangle instead of cancelling the
// good quad beside it; when nothing can be arched the call says so.
TEST(Arc, BadFacesAreSkippedNotFatal) {
  ScopedSeededIds ids(24);
  const Mesh mesh = mesh_from_polygons({{0, 0, 0},
                                        {2, 0, 0},
                                        {2, 1, 0},
                                        {0, 1, 0},  // good quad
                                        {5, 0, 0},
                                        {6, 0, 0},
                                        {7, 0, 0},
                                        {8, 0, 0},  // collinear
                                        {0, 3, 0},
                                        {1, 3, 0},
                                        {0, 4, 0},  // triangle
                                        {0, 6, 0},
                                        {4, 6, 0},
                                        {3, 7, 0},
                                        {1, 7, 0}},  // trapezoid
                                       {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10}, {11, 12, 13, 14}});
  IdSet all;
  for (const Face& face : mesh.faces) all.insert(face.id);
  const auto result = arc_face(mesh, all, 4, 0.5f, false);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->skipped_faces, 3u);
  EXPECT_EQ(result->new_face_ids.size(), 6u);
  EXPECT_FALSE(face_with_id(result->mesh, mesh.faces[0].id));
  // Skipped faces stay in the mesh under their old ids, whereas the arched quad's id is gone.
  for (int i : {1, 2, 3}) EXPECT_TRUE(face_with_id(result->mesh, mesh.faces[static_cast<std::size_t>(i)].id));

  const auto none = arc_face(mesh, {mesh.faces[1].id, mesh.faces[2].id, mesh.faces[3].id}, 4, 0.5f, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), ArcError::nothing_arched);
  // The selection includes a good quad, so this error comes from the height alone.
  EXPECT_EQ(arc_face(mesh, all, 4, NAN, false).error(), ArcError::invalid_height);
  EXPECT_EQ(arc_face(mesh, {}, 4, 1.0f, false).error(), ArcError::no_faces);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::test
