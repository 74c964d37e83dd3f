/*
 * Builds boxes, cylinders and tori and checks their element counts, a few exact positions and UVs,
 * and how out-of-range arguments are clamped. The box and each counted cylinder and torus also
 * pass through expect_well_formed_primitive, which holds the rules they share. Tests that read
 * vertices by index pin the order in which the builders emit them, so reordering a builder's
 * output breaks them even when the shape stays the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

void expect_well_formed_primitive(const Mesh& mesh) {
  EXPECT_TRUE(validate_mesh(mesh));
  EXPECT_TRUE(test::is_closed_outward_mesh(mesh));
  std::set<Uuid> ids{mesh.id};
  for (const auto& v : mesh.vertices) ids.insert(v.id);
  for (const auto& e : mesh.edges) {
    ids.insert(e.id);
    EXPECT_EQ(e.crease, 0.0f);
  }
  for (const auto& f : mesh.faces) {
    ids.insert(f.id);
    EXPECT_FALSE(f.material_id);
    EXPECT_FALSE(f.paint_grid);
    EXPECT_EQ(f.uvs.size(), f.vertex_ids.size());
  }
  // The set reaches the full total only if the mesh, its vertices, edges and faces all have
  // different ids; a single id used twice leaves it one short.
  EXPECT_EQ(ids.size(), 1 + mesh.vertices.size() + mesh.edges.size() + mesh.faces.size());
}

TEST(Primitives, Box) {
  const Mesh box = build_box_mesh(2.0f);
  EXPECT_EQ(box.vertices.size(), 8u);
  EXPECT_EQ(box.edges.size(), 12u);
  EXPECT_EQ(box.faces.size(), 6u);
  expect_well_formed_primitive(box);
  EXPECT_EQ(box.vertices[0].position, (Vector3{-1, -1, -1}));
  // The argument is the full side length, so a size of 2 runs from -1 to 1 on each axis and the
  // volume below is 2 * 2 * 2 = 8.
  EXPECT_EQ(box.vertices[6].position, (Vector3{1, 1, 1}));
  EXPECT_EQ(box.faces[4].uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_NEAR(test::signed_volume(box), 8.0, 1e-5);
}

TEST(Primitives, CylinderCounts) {
  struct Case {
    std::uint16_t segments;
    std::size_t vertices, edges, faces;
  };
  // Ring caps: 2n, 3n, n + 2. Grid caps: 2(F+1)^2, 4F^2 + 8F, 2F^2 + 4F.
  const std::vector<Case> cases{{0, 6, 9, 5},    {1, 6, 9, 5},     {2, 6, 9, 5},    {3, 6, 9, 5},
                                {5, 10, 15, 7},  {6, 12, 18, 8},   {7, 14, 21, 9},  {4, 18, 32, 16},
                                {8, 18, 32, 16}, {12, 32, 60, 30}, {16, 50, 96, 48}};
  // Counts below 3 build the three-sided ring. The nonzero multiples of four in the table take
  // grid caps: 4 and 8 both give F = 2, 12 gives F = 3 and 16 gives F = 4. For 12 that makes 2 *
  // 16 = 32 vertices, 36 + 24 = 60 edges and 18 + 12 = 30 faces.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segments);
    const Mesh mesh = build_cylinder_mesh(c.segments);
    EXPECT_EQ(mesh.vertices.size(), c.vertices);
    EXPECT_EQ(mesh.edges.size(), c.edges);
    EXPECT_EQ(mesh.faces.size(), c.faces);
    expect_well_formed_primitive(mesh);
  }
}

TEST(Primitives, RingCylinderSideCoordinatesFollowTheirCorners) {
  const Mesh mesh = build_cylinder_mesh(5);
  // Final side face 0 is T0, T1, B1, B0 with (0,1), (1,1), (1,0), (0,0).
  const Face& side = mesh.faces[0];
  EXPECT_EQ(side.vertex_ids[0], mesh.vertices[1].id);  // T0
  EXPECT_EQ(side.vertex_ids[3], mesh.vertices[0].id);  // B0
  EXPECT_EQ(side.uvs, (std::vector<Vector2>{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
}

TEST(Primitives, GridCylinderPoints) {
  const Mesh mesh = build_cylinder_mesh(8);  // F = 2
  // The grid's corner lands on the unit circle, at -sqrt(1/2) on both axes, rather than at (-1,
  // -1).
  EXPECT_EQ(mesh.vertices[0].position, (Vector3{-0.70710677f, -1, -0.70710677f}));
  // Centre (1, 1): bottom at index 2 * (1 * 3 + 1).
  EXPECT_EQ(mesh.vertices[8].position, (Vector3{0, -1, 0}));
  // Bottom and top vertices alternate, so the top partner of a grid point is at the next index.
  EXPECT_EQ(mesh.vertices[9].position, (Vector3{0, 1, 0}));
}

TEST(Primitives, Torus) {
  struct Case {
    std::uint16_t segments;
    std::size_t around, tube;
  };
  // The count around is at least 8, and the tube gets half of it, rounded down, but also at least
  // 8: 9 gives 9 by 8, and 21 gives 21 by 10.
  for (const auto& c : std::vector<Case>{{0, 8, 8}, {8, 8, 8}, {9, 9, 8}, {20, 20, 10}, {21, 21, 10}}) {
    SCOPED_TRACE(c.segments);
    const Mesh mesh = build_torus_mesh(c.segments, 0.25f);
    EXPECT_EQ(mesh.vertices.size(), c.around * c.tube);
    EXPECT_EQ(mesh.edges.size(), 2 * c.around * c.tube);
    EXPECT_EQ(mesh.faces.size(), c.around * c.tube);
    expect_well_formed_primitive(mesh);
  }
  // Tube radius clamped: the first vertex lies on the outer radius 1.
  for (const float t : {0.01f, 0.6f}) {
    const Mesh mesh = build_torus_mesh(8, t);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position.x, 1.0f);
  }
  // A requested radius of 0.01 is raised to 0.08. The tube's centre then lies at 1 - 0.08 = 0.92
  // and its inner side at 0.84.
  const Mesh thin = build_torus_mesh(8, 0.01f);
  EXPECT_FLOAT_EQ(thin.vertices[4].position.x, 1.0f - 2 * 0.08f);  // j = 4: b = pi, inner side
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
