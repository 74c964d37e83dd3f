#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/modeling/edge_slide.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {
namespace RULKA_UNITY_ID {

constexpr int kAround = 8;

std::vector<Uuid> ring(const Mesh& mesh, int r) {
  std::vector<int> positions;
  for (int k = 0; k < kAround; ++k) positions.push_back(r * kAround + k);
  return vertex_ids_at(mesh, positions);
}

// The x coordinate every vertex of the ring has after the slide (fails when
// they differ), and checks they kept their distance from the axis.
float ring_x(const Mesh& mesh, const std::vector<Uuid>& ids) {
  const auto positions = positions_of(mesh);
  const float x = positions.at(ids[0]).x;
  for (const Uuid& id : ids) {
    const Vector3 p = positions.at(id);
    EXPECT_NEAR(p.x, x, 1e-5f);
    EXPECT_NEAR(std::hypot(p.y, p.z), 1.0f, 1e-5f);
  }
  return x;
}

TEST(EdgeSlide, LoopMovesToRailMidpointsOnEitherSide) {
  ScopedSeededIds ids(1);
  const Mesh tube = tube_along_x(5, kAround, 0);
  const auto loop = ring(tube, 2);
  const IdSet edges = edges_along(tube, loop, true);
  const auto forward = slide_edges(tube, edges, 0.5f, {});
  const auto backward = slide_edges(tube, edges, -0.5f, {});
  ASSERT_TRUE(forward && backward);
  const float a = ring_x(forward->mesh, loop);
  const float b = ring_x(backward->mesh, loop);
  EXPECT_NEAR(std::fabs(a - 2.0f), 0.5f, 1e-5f);
  EXPECT_NEAR(a + b, 4.0f, 1e-5f);  // opposite sides
  EXPECT_EQ(forward->edge_ids, edges);
  EXPECT_EQ(forward->skipped_groups, 0u);
  EXPECT_EQ(forward->mesh.id, tube.id);
  EXPECT_EQ(forward->mesh.faces, tube.faces);
  EXPECT_EQ(forward->mesh.edges, tube.edges);
  EXPECT_TRUE(is_sound_mesh(forward->mesh, {.closed = false, .euler = std::nullopt}));
}

TEST(EdgeSlide, FactorIsClampedAndTinyFactorsRefused) {
  ScopedSeededIds ids(2);
  const Mesh tube = tube_along_x(5, kAround, 0);
  const auto loop = ring(tube, 2);
  const IdSet edges = edges_along(tube, loop, true);
  const auto full = slide_edges(tube, edges, 7.0f, {});
  const auto reverse = slide_edges(tube, edges, -7.0f, {});
  ASSERT_TRUE(full && reverse);
  EXPECT_NEAR(std::fabs(ring_x(full->mesh, loop) - 2.0f), 0.999f, 1e-5f);
  EXPECT_NEAR(std::fabs(ring_x(reverse->mesh, loop) - 2.0f), 0.999f, 1e-5f);
  const auto tiny = slide_edges(tube, edges, 0.00005f, {});
  ASSERT_FALSE(tiny);
  EXPECT_EQ(tiny.error(), EdgeSlideError::factor_too_small);
  EXPECT_EQ(slide_edges(tube, {}, 0.5f, {}).error(), EdgeSlideError::no_edges);
  EXPECT_FALSE(edge_slide_error_text(EdgeSlideError::nothing_slid).empty());
}

TEST(EdgeSlide, BranchingGroupIsSkippedWhileALoopSlides) {
  ScopedSeededIds ids(3);
  const Mesh tube = tube_along_x(6, kAround, 0);
  const auto loop = ring(tube, 4);
  IdSet edges = edges_along(tube, loop, true);
  // Three edges meeting at vertex (1, 0).
  const auto v = vertex_ids_at(tube, {1 * kAround + 0, 1 * kAround + 1, 1 * kAround + kAround - 1, 0});
  IdSet branch = edges_along(tube, {v[1], v[0], v[2]}, false);
  branch.merge(edges_along(tube, {v[0], v[3]}, false));
  ASSERT_EQ(branch.size(), 3u);
  IdSet all = edges;
  all.insert(branch.begin(), branch.end());
  const auto result = slide_edges(tube, all, 0.5f, {});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->edge_ids, edges);
  EXPECT_EQ(result->skipped_groups, 1u);
  const auto before = positions_of(tube);
  const auto after = positions_of(result->mesh);
  EXPECT_EQ(after.at(v[0]), before.at(v[0]));
  // The branch alone slides nothing, and says so.
  const auto alone = slide_edges(tube, branch, 0.5f, {});
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error(), EdgeSlideError::nothing_slid);
}

// A group at a vertex whose faces have no normal, or whose move would
// collapse a face, stays put; it does not cancel the other groups.
TEST(EdgeSlide, OneBadGroupDoesNotCancelTheOthers) {
  ScopedSeededIds ids(4);
  const Mesh tube = tube_along_x(5, kAround, 0);
  const auto loop = ring(tube, 2);
  const IdSet loop_edges = edges_along(tube, loop, true);

  struct Case {
    const char* name;
    std::vector<Vector3> points;
    float factor;
  };
  const Case cases[] = {
      // A flat quad whose corners lie on one line: no normal at its vertices.
      {"collinear quad", {{10, 0, 0}, {11, 0, 0}, {12, 0, 0}, {13, 0, 0}}, 0.5f},
      // A small triangle; both ends of its edge slide 0.999 of the way to the
      // third corner, which would collapse it to within the rounding there.
      {"collapsing triangle", {{10, 0, 0}, {10.001f, 0, 0}, {10, 0.001f, 0}}, 0.999f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = tube;
    std::vector<Uuid> extra;
    for (const Vector3& p : c.points) {
      mesh.vertices.push_back({new_uuid(), p});
      extra.push_back(mesh.vertices.back().id);
    }
    Face face;
    face.id = new_uuid();
    face.vertex_ids = extra;
    mesh.faces.push_back(face);
    Edge edge{new_uuid(), {extra[0], extra[1]}, 0};
    mesh.edges.push_back(edge);

    // Alone, the bad group fails with a status instead of a silent no-op.
    IdSet bad{edge.id};
    const auto alone = slide_edges(mesh, bad, c.factor, {});
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error(), EdgeSlideError::nothing_slid);

    IdSet both = loop_edges;
    both.insert(edge.id);
    const auto result = slide_edges(mesh, both, c.factor, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->edge_ids, loop_edges);
    EXPECT_EQ(result->skipped_groups, 1u);
    const auto after = positions_of(result->mesh);
    for (std::size_t i = 0; i < extra.size(); ++i) EXPECT_EQ(after.at(extra[i]), c.points[i]);
    EXPECT_NE(after.at(loop[0]).x, 2.0f);
  }
}

TEST(EdgeSlide, OpenBorderSlidesOnlyIntoItsFaces) {
  ScopedSeededIds ids(5);
  const Mesh tube = tube_along_x(3, kAround, 0);
  const auto border = ring(tube, 0);
  const IdSet edges = edges_along(tube, border, true);
  const auto plus = slide_edges(tube, edges, 0.5f, {});
  const auto minus = slide_edges(tube, edges, -0.5f, {});
  ASSERT_NE(plus.has_value(), minus.has_value());
  const auto& moved = plus ? *plus : *minus;
  EXPECT_NEAR(ring_x(moved.mesh, border), 0.5f, 1e-5f);
}

TEST(EdgeSlide, SymmetryMovesTheMirrorLoop) {
  ScopedSeededIds ids(6);
  const Mesh tube = tube_along_x(5, kAround, -2);  // rings at x = -2 .. 2
  const auto loop = ring(tube, 3);                 // x = 1
  const auto mirror = ring(tube, 1);               // x = -1
  const IdSet edges = edges_along(tube, loop, true);
  const auto result = slide_edges(tube, edges, 0.5f, SymmetryAxisSet{SymmetryAxis::x});
  ASSERT_TRUE(result);
  const float x = ring_x(result->mesh, loop);
  EXPECT_NEAR(std::fabs(x - 1.0f), 0.5f, 1e-5f);
  EXPECT_NEAR(ring_x(result->mesh, mirror), -x, 1e-5f);
  EXPECT_EQ(result->edge_ids, edges);
  // Without symmetry the mirror loop stays.
  const auto plain = slide_edges(tube, edges, 0.5f, {});
  ASSERT_TRUE(plain);
  EXPECT_FLOAT_EQ(ring_x(plain->mesh, mirror), -1.0f);
}

// The mirror partners of the slid vertices are those a scan of the whole
// mesh finds: for each slid vertex in list order and each mirror image, the
// first other vertex in list order within 1e-4 of it takes the image's
// move. Loose vertices jittered about the mirror loop on a lattice finer
// than the tolerance put candidates on both sides of the reach and of any
// cell border.
TEST(EdgeSlide, MirrorPartnersAreThoseAScanFinds) {
  ScopedSeededIds ids(8);
  Mesh tube = tube_along_x(5, kAround, -2);
  const auto loop = ring(tube, 3);
  // Loose vertices come first in the list, so that they rather than the
  // mirror ring itself are met first.
  std::vector<Vertex> vertices;
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> lattice(-3, 3);
  for (int i = 0; i < 400; ++i) {
    const Vector3 base = tube.vertices[static_cast<std::size_t>(kAround + i % kAround)].position;
    const Vector3 p{base.x + lattice(rng) * 0.45e-4f, base.y + lattice(rng) * 0.45e-4f,
                    base.z + lattice(rng) * 0.45e-4f};
    vertices.push_back({new_uuid(), p});
    if (i % 7 == 0) vertices.push_back({new_uuid(), p});
  }
  const std::size_t loose = vertices.size();
  vertices.insert(vertices.end(), tube.vertices.begin(), tube.vertices.end());
  tube.vertices = std::move(vertices);
  const IdSet edges = edges_along(tube, loop, true);
  const auto result = slide_edges(tube, edges, 0.4f, SymmetryAxisSet{SymmetryAxis::x});
  ASSERT_TRUE(result);

  std::vector<Vector3> expected;
  for (const Vertex& v : tube.vertices) expected.push_back(v.position);
  const IdSet own(loop.begin(), loop.end());
  for (std::size_t v = 0; v < tube.vertices.size(); ++v) {
    if (!own.contains(tube.vertices[v].id)) continue;
    const Vector3 p = tube.vertices[v].position;
    const Vector3 q = result->mesh.vertices[v].position;
    expected[v] = q;
    const Vector3 image{-p.x, p.y, p.z};
    for (std::size_t w = 0; w < tube.vertices.size(); ++w) {
      if (own.contains(tube.vertices[w].id)) continue;
      if (!(fused_length_squared(tube.vertices[w].position - image) <= 1e-4f * 1e-4f)) continue;
      expected[w] = Vector3{-q.x, q.y, q.z};
      break;
    }
  }
  std::size_t moved_loose = 0;
  for (std::size_t w = 0; w < tube.vertices.size(); ++w) {
    EXPECT_EQ(result->mesh.vertices[w].position, expected[w]) << w;
    if (w < loose && expected[w] != tube.vertices[w].position) ++moved_loose;
  }
  EXPECT_GT(moved_loose, 0u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::test
