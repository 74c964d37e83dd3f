/*
 * Tests how the gap where three beveled edges meet is filled with a patch on a sphere. A made-up
 * cube corner supplies three arcs that meet end to end; the tests reorder, reverse or damage them,
 * then chain them or build the patch. The patch is written straight into the geometry passed in,
 * so the tests compare vertex and face counts before and after, both when it is built and when it
 * is declined. The sphere's centre is tested apart, with directions that define it well and others
 * that do not.
 */
#include "rulka/core/bevel/corner_patch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "rulka/base/id_source.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

float length(Vector3 v) { return std::sqrt(dot(v, v)); }

Uuid id_of_material() { return test::id_of(77); }

// A cube corner at the origin with setback r on the three axes: the arc
// corners lie on the axes and the arcs on the sphere about (r, r, r).
struct CubeCorner {
  BevelGeometry geometry;
  std::vector<std::vector<Vertex>> arcs;  // A: x -> y, B: y -> z, C: z -> x
  Vector3 sphere_centre;
};

CubeCorner cube_corner(std::size_t segments, float r = 0.25f) {
  CubeCorner corner;
  const std::array<Vector3, 3> p{Vector3{r, 0, 0}, Vector3{0, r, 0}, Vector3{0, 0, r}};
  corner.sphere_centre = {r, r, r};
  std::array<Vertex, 3> ends;
  for (std::size_t k = 0; k < 3; ++k) {
    // An end is made once and used as the last vertex of one arc and the first of the next, so the
    // joins agree in id as well as in position.
    ends[k] = {new_uuid(), p[k]};
    add_vertex(corner.geometry, ends[k]);
  }
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<Vertex> arc{ends[k]};
    // Adds segments - 1 inner vertices: none for 1 segment, and t = 1/3 and 2/3 for 3.
    for (std::size_t i = 1; i < segments; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(segments);
      CornerWeights w{};
      // The weights sum to 1 and the third corner keeps weight 0, so the point is a blend of the
      // arc's own two ends. For k = 2 the index wraps to 0 and the arc runs from z to x.
      w[k] = 1 - t;
      w[(k + 1) % 3] = t;
      arc.push_back(add_vertex_at(corner.geometry, blend_on_corner_sphere(corner.sphere_centre, p[0], p[1], p[2], w)));
    }
    arc.push_back(ends[(k + 1) % 3]);
    corner.arcs.push_back(std::move(arc));
  }
  // The middle of a unit cube with this corner at the origin, so outward here means towards the
  // origin.
  corner.geometry.centroid = {0.5f, 0.5f, 0.5f};
  return corner;
}

TEST(ChainCornerArcs, ClosesTheLoopWhateverTheOrderAndDirection) {
  ScopedSeededIds ids(1);
  const auto corner = cube_corner(3);
  std::array<int, 3> order{0, 1, 2};
  do {
    // One bit of flips per arc: 8 patterns times 6 orders give 48 inputs. next_permutation reaches
    // all six orders because it starts from the sorted one.
    for (int flips = 0; flips < 8; ++flips) {
      std::vector<std::vector<Vertex>> arcs;
      for (std::size_t i = 0; i < 3; ++i) {
        auto arc = corner.arcs[static_cast<std::size_t>(order[i])];
        if (flips & (1 << i)) std::reverse(arc.begin(), arc.end());
        arcs.push_back(std::move(arc));
      }
      const auto chained = chain_corner_arcs(arcs);
      ASSERT_TRUE(chained);
      const auto& [a, b, c] = *chained;
      EXPECT_EQ(a.back().id, b.front().id);
      EXPECT_EQ(b.back().id, c.front().id);
      EXPECT_EQ(c.back().id, a.front().id);
      const auto& first = arcs[0];
      // The arc given first stays first but may be turned round, since a loop can be closed in
      // either direction.
      EXPECT_TRUE(a == first || std::equal(a.begin(), a.end(), first.rbegin()));
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(BuildCornerPatch, DeclinesWithoutChangingTheGeometry) {
  ScopedSeededIds ids(2);
  const auto corner = cube_corner(2);
  auto apart = corner.arcs;
  // The id still matches the start of the third arc; the ends are apart by 0.001 in position
  // alone.
  apart[1].back().position.x += 0.001f;
  auto single = corner.arcs;
  single[0].resize(1);
  const std::vector<std::pair<const char*, std::vector<std::vector<Vertex>>>> cases{
      {"two arcs", {corner.arcs[0], corner.arcs[1]}},
      {"four arcs", {corner.arcs[0], corner.arcs[1], corner.arcs[2], corner.arcs[0]}},
      {"ends apart", apart},
      {"one vertex", single},
      {"one segment", cube_corner(1).arcs},
  };
  // Every case gets its own copy, so a vertex or face left behind by a declined patch would show
  // up against the untouched corner.
  for (const auto& [name, arcs] : cases) {
    auto geometry = corner.geometry;
    EXPECT_FALSE(build_corner_patch(geometry, {}, arcs, std::nullopt)) << name;
    EXPECT_EQ(geometry.vertices, corner.geometry.vertices) << name;
    EXPECT_TRUE(geometry.faces.empty()) << name;
  }
  auto uneven_corner = cube_corner(2);
  // Doubles the middle vertex, giving this arc four vertices against three in the others. The ends
  // still meet, so the counts alone differ.
  uneven_corner.arcs[2].insert(uneven_corner.arcs[2].begin() + 1, uneven_corner.arcs[2][1]);
  const auto before = uneven_corner.geometry.vertices.size();
  EXPECT_FALSE(build_corner_patch(uneven_corner.geometry, {}, uneven_corner.arcs, std::nullopt));
  EXPECT_EQ(uneven_corner.geometry.vertices.size(), before);
}

// vertices counts what the patch adds; faces is the total, as the geometry starts with none.
struct PatchCount {
  std::size_t segments;
  std::size_t vertices;
  std::size_t faces;
};

TEST(BuildCornerPatch, CountsAndEveryNewVertexOnTheCornerSphere) {
  ScopedSeededIds ids(3);
  const float r = 0.25f;
  // With m as half the segment count, the rows fit 3m² faces and 3m² - 3m + 1 inner vertices. An
  // odd count is first raised by one through a middle vertex on each arc. So 3 segments give m =
  // 2: 12 faces and 7 + 3 = 10 vertices.
  for (const auto& [segments, vertices, faces] :
       {PatchCount{2, 1, 3}, PatchCount{3, 10, 12}, PatchCount{4, 7, 12}, PatchCount{5, 22, 27}}) {
    auto corner = cube_corner(segments, r);
    const auto old_vertices = corner.geometry.vertices.size();
    ASSERT_TRUE(build_corner_patch(corner.geometry, {0, 0, 0}, corner.arcs, id_of_material())) << segments;
    EXPECT_EQ(corner.geometry.vertices.size() - old_vertices, vertices) << segments;
    EXPECT_EQ(corner.geometry.faces.size(), faces) << segments;
    // New vertices are appended, so they start at the old size. Their distance r√2 is that from
    // (r, r, r) to the arc corner (r, 0, 0).
    for (std::size_t i = old_vertices; i < corner.geometry.vertices.size(); ++i) {
      EXPECT_NEAR(length(corner.geometry.vertices[i].position - corner.sphere_centre), r * std::sqrt(2.0f), 1e-5f)
          << segments;
    }
    for (const auto& face : corner.geometry.faces) EXPECT_EQ(face.material_id, id_of_material());
  }
}

TEST(BuildCornerPatch, OddSegmentsSpliceTheArcMiddlesIntoTheirBandFaces) {
  ScopedSeededIds ids(4);
  auto corner = cube_corner(3);
  // A band quad beside each arc's middle side, with a paint grid.
  for (const auto& arc : corner.arcs) {
    const Vertex outside = add_vertex_at(corner.geometry, arc[1].position * 2.0f + Vector3{1, 1, 1});
    const Vertex beyond = add_vertex_at(corner.geometry, arc[2].position * 2.0f + Vector3{1, 1, 1});
    Face band{new_uuid(),
              {arc[1].id, arc[2].id, beyond.id, outside.id},
              std::nullopt,
              {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
              StoredGrid{}};
    corner.geometry.faces.push_back(band);
  }
  ASSERT_TRUE(build_corner_patch(corner.geometry, {}, corner.arcs, std::nullopt));
  // The bands are edited in place and keep indices 0 to 2; the 12 patch faces follow them.
  ASSERT_EQ(corner.geometry.faces.size(), 3u + 12u);
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& band = corner.geometry.faces[k];
    ASSERT_EQ(band.vertex_ids.size(), 5u);
    EXPECT_EQ(band.vertex_ids[0], corner.arcs[k][1].id);
    // Corner 1 is now the arc's new middle vertex. Without it the band would keep one long side
    // against two short ones of the patch, and the mesh would be open there.
    EXPECT_EQ(band.vertex_ids[2], corner.arcs[k][2].id);
    EXPECT_FALSE(band.paint_grid);
    ASSERT_EQ(band.uvs.size(), 5u);
    // This corner went in with u = 0, so the old uvs are not simply kept with one more added.
    EXPECT_FLOAT_EQ(band.uvs[0].x, 1.0f);
  }
}

TEST(CornerSphereCentre, CubeCornerCoplanarAndDegenerateCases) {
  const Vector3 v{1, 1, 1};
  // For three perpendicular offsets the centre is the vertex plus all of them, just as cube_corner
  // puts it at (r, r, r).
  const Vector3 x = corner_sphere_centre(v, v + Vector3{0.5f, 0, 0}, v + Vector3{0, 0.5f, 0}, v + Vector3{0, 0, 0.5f});
  EXPECT_NEAR(length(x - (v + Vector3{0.5f, 0.5f, 0.5f})), 0.0f, 1e-6f);
  // Coplanar directions: the mean length along their sum.
  const Vector3 flat = corner_sphere_centre({}, {1, 0, 0}, {0, 1, 0}, {-2, 0, 0});
  // The unit directions (1, 0, 0), (0, 1, 0) and (-1, 0, 0) add up to (0, 1, 0), and the lengths
  // 1, 1 and 2 average 4/3. Adding the raw offsets would give (-1, 1, 0), which points elsewhere.
  EXPECT_NEAR(flat.x, 0.0f, 1e-6f);
  EXPECT_NEAR(flat.y, 4.0f / 3.0f, 1e-5f);
  // Directions that cancel, and a corner at the vertex: the mean.
  const Vector3 a{1, 0, 0};
  const Vector3 b{-0.5f, 0.8660254f, 0};
  const Vector3 c{-0.5f, -0.8660254f, 0};
  EXPECT_EQ(corner_sphere_centre({}, a, b, c), (a + b + c) / 3.0f);
  EXPECT_EQ(corner_sphere_centre({}, {0.00005f, 0, 0}, b, c), (Vector3{0.00005f, 0, 0} + b + c) / 3.0f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
