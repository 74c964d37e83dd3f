/*
 * Checks shrinking selected faces within their own surface, where a smaller inner face replaces
 * each one and a ring of quads fills the gap to the old outline. Faces are inset one by one or as
 * regions that get a ring only around their outer border. The cases cover counts and volume,
 * appearance, regions, shapes that must be left alone, and a large grid whose edges are compared
 * with edges regenerated from the source. The inner faces are returned in `element_ids`; the two
 * modes differ in failure, since one bad region refuses the whole call while a bad single face is
 * skipped.
 */
#include "rulka/core/modeling/inset_faces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "mesh/edge_sync.hpp"
#include "modeling/modeling_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::kBoxPlusZ;
using test::kBoxTop;

// One selection with its expected counts; `inner` is the number of inner faces returned. The face
// numbers belong to the array of cases, so a case must not outlive it.
struct BoxCase {
  const char* name;
  std::initializer_list<int> faces;
  float amount;
  bool region;
  std::size_t vertices, faces_after, edges, inner;
};

TEST(InsetFaces, BoxCasesStayClosedWithTheExpectedCounts) {
  // Top and front as a region have six distinct corners and six outer sides: 8 + 6 vertices and 6
  // + 6 faces. On their own they have eight of each: 8 + 8 and 6 + 8. An amount of 50 on a box 2
  // wide still succeeds with the usual counts, so too large an amount is limited here rather than
  // refused.
  const BoxCase cases[] = {
      {"top", {kBoxTop}, 0.5f, false, 12, 10, 20, 1},
      {"top, region flag with one face", {kBoxTop}, 0.5f, true, 12, 10, 20, 1},
      {"top beyond its limit", {kBoxTop}, 50.0f, false, 12, 10, 20, 1},
      {"every face on its own", {0, 1, 2, 3, 4, 5}, 0.5f, false, 32, 30, 60, 6},
      {"top and front as a region", {kBoxTop, kBoxPlusZ}, 0.3f, true, 14, 12, 24, 2},
      {"top and front on their own", {kBoxTop, kBoxPlusZ}, 0.3f, false, 16, 14, 28, 2},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh box = test::box_mesh();
    const auto result = inset_faces(box, test::face_ids_at(box, c.faces), c.amount, c.region);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mesh.id, box.id);
    EXPECT_EQ(result->mesh.vertices.size(), c.vertices);
    EXPECT_EQ(result->mesh.faces.size(), c.faces_after);
    EXPECT_EQ(result->mesh.edges.size(), c.edges);
    EXPECT_EQ(result->element_ids.size(), c.inner);
    EXPECT_TRUE(test::is_sound_mesh(result->mesh));
    // The new corners stay on the surface of the box, so its volume remains 2 * 2 * 2.
    EXPECT_NEAR(test::signed_volume(result->mesh), 8.0, 1e-4);
  }
}

TEST(InsetFaces, SingleQuadKeepsItsOuterEdgesAndAppearance) {
  Mesh box = test::box_mesh();
  // A crease that differs from the default shows that outer edges are kept, not rebuilt.
  for (Edge& edge : box.edges) edge.crease = 0.75f;
  Face& top = box.faces[kBoxTop];
  top.material_id = test::id_of(4);
  top.paint_grid = StoredGrid{1, 1, 1, {test::id_of(4)}};
  top.uvs = {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}};
  const auto result = inset_faces(box, {top.id}, 0.5f, false);
  ASSERT_TRUE(result);
  const Face& inner = test::face_with_id(result->mesh, *result->element_ids.begin());
  // The corner coordinates are carried over as they are, not shrunk along with the face.
  EXPECT_EQ(inner.uvs, top.uvs);
  EXPECT_EQ(inner.paint_grid, top.paint_grid);
  EXPECT_EQ(inner.material_id, top.material_id);
  for (const Vector3& p : test::corner_positions(result->mesh, inner)) {
    EXPECT_EQ(p.y, 1.0f);
    // The amount is a distance for each side: the sides move from 1 in to 1 - 0.5, while y stays
    // at 1.
    EXPECT_NEAR(std::fabs(p.x), 0.5f, 1e-6f);
    EXPECT_NEAR(std::fabs(p.z), 0.5f, 1e-6f);
  }
  for (const Edge& old_edge : box.edges) {
    const Edge* kept = test::edge_between(result->mesh, old_edge.vertex_ids[0], old_edge.vertex_ids[1]);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->id, old_edge.id);
    EXPECT_EQ(kept->crease, 0.75f);
  }
  int ring = 0;
  for (const Face& face : result->mesh.faces) {
    // The top's material passes to its ring, so apart from the inner face it picks out exactly the
    // ring quads.
    if (face.material_id == top.material_id && face.id != inner.id) {
      ++ring;
      EXPECT_EQ(face.uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
      EXPECT_FALSE(face.paint_grid);
    }
  }
  EXPECT_EQ(ring, 4);
}

TEST(InsetFaces, TriangleGetsAnInnerTriangleAndThreeQuads) {
  const Mesh triangle = test::mesh_from_polygons({{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}, {{0, 1, 2}});
  const auto result = inset_faces(triangle, test::all_face_ids(triangle), 0.3f, false);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->mesh.faces.size(), 4u);
  // The inner face comes before its ring. The sides are 3, 4 and 5, so the inscribed circle has
  // radius (3 + 4 - 5) / 2 = 1 and an inset of 0.3 leaves room.
  EXPECT_EQ(result->mesh.faces[0].vertex_ids.size(), 3u);
  for (std::size_t f = 1; f < 4; ++f) EXPECT_EQ(result->mesh.faces[f].vertex_ids.size(), 4u);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = false, .euler = 1}));
}

TEST(InsetFaces, RegionOfTwoCoplanarQuads) {
  const Mesh grid = test::grid_mesh(2, 1);
  const auto result = inset_faces(grid, test::all_face_ids(grid), 0.25f, true);
  ASSERT_TRUE(result);
  const Mesh& out = result->mesh;
  EXPECT_EQ(result->element_ids.size(), 2u);
  // The pair has six outer sides, so six ring quads join the two inner faces. The shared side gets
  // none.
  EXPECT_EQ(out.faces.size(), 2u + 6u);
  EXPECT_EQ(out.vertices.size(), 6u + 6u);
  // The shared side's ends stay in use by the ring.
  for (const int i : {1, 4}) {
    const Uuid& id = grid.vertices[static_cast<std::size_t>(i)].id;
    EXPECT_TRUE(std::any_of(out.faces.begin(), out.faces.end(), [&](const Face& f) {
      return std::find(f.vertex_ids.begin(), f.vertex_ids.end(), id) != f.vertex_ids.end();
    }));
  }
  // Inner faces take the source's complete corner coordinates.
  for (const Uuid& id : result->element_ids) {
    EXPECT_EQ(test::face_with_id(out, id).uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  }
  EXPECT_TRUE(test::is_sound_mesh(out, {.closed = false, .euler = 1}));
}

TEST(InsetFaces, InteriorVertexOfARegionFallsOutOfUse) {
  const Mesh grid = test::grid_mesh(2, 2);
  const auto result = inset_faces(grid, test::all_face_ids(grid), 0.25f, true);
  ASSERT_TRUE(result);
  // Unlike the ends of a shared side, vertex 4 of this three by three grid of points lies on no
  // outer side, so no ring quad touches it.
  const Uuid& centre = grid.vertices[4].id;
  for (const Face& face : result->mesh.faces) {
    EXPECT_EQ(std::find(face.vertex_ids.begin(), face.vertex_ids.end(), centre), face.vertex_ids.end());
  }
  EXPECT_EQ(result->mesh.faces.size(), 4u + 8u);
}

TEST(InsetFaces, CornerTouchingFacesAreSeparateRegions) {
  const Mesh grid = test::grid_mesh(2, 2);
  const auto result = inset_faces(grid, test::face_ids_at(grid, {0, 3}), 0.2f, true);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 2u);
  // Two faces stay, and each selected one becomes an inner face and a ring of four, as the two
  // share no side.
  EXPECT_EQ(result->mesh.faces.size(), 2u + 2u * 5u);
}

TEST(InsetFaces, RegionFailsAsAWholeWhenOneRegionCannotBeInset) {
  const Mesh grid = test::grid_mesh(3, 3);
  // An L-shaped region (not convex) and a separate quad.
  EXPECT_FALSE(inset_faces(grid, test::face_ids_at(grid, {0, 1, 3, 8}), 0.1f, true));
  // Without regions each of the four squares is judged by itself, and the L never arises.
  EXPECT_TRUE(inset_faces(grid, test::face_ids_at(grid, {0, 1, 3, 8}), 0.1f, false));
}

TEST(InsetFaces, FaceThatWouldFoldOverItselfIsLeftAlone) {
  // The L's arms are one unit wide: an inset of 0.9 from both sides would
  // cross over, inside the generous limit of a concave face.
  const Mesh mesh = test::mesh_from_polygons(
      {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}},
      {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9}});
  // With the L as the only selected face, skipping it leaves nothing to do, and the call returns
  // nothing instead of an unchanged mesh.
  EXPECT_FALSE(inset_faces(mesh, test::face_ids_at(mesh, {0}), 0.9f, false));
  const auto result = inset_faces(mesh, test::all_face_ids(mesh), 0.3f, false);
  ASSERT_TRUE(result);
  // The square is inset; the L stays: its reflex corner sits on the corner
  // average and cannot move, which would leave ring quads with a zero side.
  EXPECT_EQ(result->mesh.faces[0].id, mesh.faces[0].id);
  EXPECT_EQ(result->element_ids.size(), 1u);
  // A degenerate face has no limit and no normal: left alone, never flattened.
  const Mesh line = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 1, 2, 3}});
  EXPECT_FALSE(inset_faces(line, test::all_face_ids(line), 0.5f, false));
}

TEST(InsetFaces, EveryResultFaceFacesTheSourceWay) {
  // A hexagon with a very short top side: an inset deeper than about 0.2
  // would turn that side around, well within the face's limit.
  const Mesh mesh = test::mesh_from_polygons({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {2.05f, 4, 0}, {1.95f, 4, 0}, {0, 3, 0}},
                                             {{0, 1, 2, 3, 4, 5}});
  // Both amounts would turn the short side around. They are refused, not cut back to a depth that
  // works.
  EXPECT_FALSE(inset_faces(mesh, test::all_face_ids(mesh), 0.5f, false));
  EXPECT_FALSE(inset_faces(mesh, test::all_face_ids(mesh), 1.5f, false));
  for (const float amount : {0.05f, 0.1f, 0.15f}) {
    SCOPED_TRACE(amount);
    const auto result = inset_faces(mesh, test::all_face_ids(mesh), amount, false);
    ASSERT_TRUE(result);
    for (const Face& face : result->mesh.faces) {
      const auto n = polygon_unit_normal(test::corner_positions(result->mesh, face));
      ASSERT_TRUE(n);
      // The hexagon winds counterclockwise seen from +z, so the inner face and each ring quad must
      // have a normal with positive z.
      EXPECT_GT(n->z, 0.0f);
    }
  }
}

// Per face, the edges come from corners numbered by position: they must be
// those of regenerating from the source's edges by id, which old edge each
// side keeps included (creases, a doubled edge, a list out of side order),
// on a grid turned and scaled (not to 1e-3: there its faces have no normal,
// and nothing is inset).
TEST(InsetFaces, PerFaceEdgesAreThoseRegeneratedFromTheSourceEdges) {
  enum Edges { kAsBuilt, kReversed, kCreasedAndDoubled };
  for (const Edges edges : {kAsBuilt, kReversed, kCreasedAndDoubled}) {
    for (const float scale : {1e-2f, 1.0f, 1e3f}) {
      SCOPED_TRACE(testing::Message() << "edges " << edges << ", scale " << scale);
      // The id source is seeded anew for each combination, before any id is drawn, so every run
      // sees the same ids.
      ScopedSeededIds seeded(9);
      Mesh mesh = test::pin_grid_mesh(70, true, true);
      const float c = std::cos(0.6f), s = std::sin(0.6f);
      for (Vertex& v : mesh.vertices) {
        const Vector3 p = v.position;
        // Turning by 0.6 about the y axis gives coordinates that are not round, and scaling comes
        // after the turn.
        v.position = Vector3{c * p.x - s * p.z, p.y, s * p.x + c * p.z} * scale;
      }
      if (edges == kReversed) {
        std::reverse(mesh.edges.begin(), mesh.edges.end());
        // With both the list and the ends of each edge reversed, a match that relied on list
        // position or on the order of ends would go wrong.
        for (Edge& e : mesh.edges) std::swap(e.vertex_ids[0], e.vertex_ids[1]);
      }
      if (edges == kCreasedAndDoubled) {
        for (std::size_t e = 0; e < mesh.edges.size(); e += 3) mesh.edges[e].crease = 0.5f;
        // Two edges now join the same vertices with different ids and creases. Index 7 is not a
        // multiple of 3, so the original misses the 0.5 above and the creases show which of the
        // two was kept.
        Edge doubled = mesh.edges[7];
        doubled.id = new_uuid();
        doubled.crease = 0.9f;
        mesh.edges.push_back(doubled);
      }
      IdSet selected;
      for (std::size_t f = 0; f < mesh.faces.size(); f += 2) selected.insert(mesh.faces[f].id);
      // The amount grows with the grid, so the inset has the same proportions at each scale.
      const auto result = inset_faces(mesh, selected, 0.2f * scale, false);
      ASSERT_TRUE(result);
      // The expected edges are built on a copy of the result: same faces, but edges derived by id
      // from the source list.
      Mesh regenerated = result->mesh;
      sync_mesh_edges_from(regenerated, mesh.edges);
      IdSet old_ids;
      for (const Edge& e : mesh.edges) old_ids.insert(e.id);
      ASSERT_EQ(result->mesh.edges.size(), regenerated.edges.size());
      std::size_t kept = 0;
      for (std::size_t e = 0; e < regenerated.edges.size(); ++e) {
        const Edge& got = result->mesh.edges[e];
        const Edge& want = regenerated.edges[e];
        // Order matters in the list and within each pair of ends, and a mismatch here would make
        // the remaining comparisons meaningless, so the test stops.
        ASSERT_EQ(got.vertex_ids, want.vertex_ids) << e;
        // Comparing bits is stricter than ==, which would let 0 and -0 pass as equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got.crease), std::bit_cast<std::uint32_t>(want.crease)) << e;
        // New edges draw fresh ids on each side, so those cannot be equal. For them it is enough
        // that neither id is an old one; kept edges must match exactly.
        EXPECT_EQ(old_ids.contains(got.id), old_ids.contains(want.id)) << e;
        if (old_ids.contains(want.id)) {
          EXPECT_EQ(got.id, want.id) << e;
          ++kept;
        }
      }
      // Guards against an empty success: if few old edges survived, the id comparison above would
      // hardly have run.
      EXPECT_GT(kept, mesh.edges.size() / 2);
    }
  }
}

TEST(InsetFaces, NothingForUnusableInput) {
  const Mesh box = test::box_mesh();
  const IdSet top = test::face_ids_at(box, {kBoxTop});
  // Unlike an extrude distance, an inset amount must be positive, so -1 is refused along with
  // zero, NaN and infinity.
  for (const float amount : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(inset_faces(box, top, amount, false));
    EXPECT_FALSE(inset_faces(box, top, amount, true));
  }
  EXPECT_FALSE(inset_faces(box, {}, 0.5f, false));
  // A selection whose ids name no face of the box counts as empty.
  EXPECT_FALSE(inset_faces(box, {test::id_of(3), test::id_of(4)}, 0.5f, true));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
