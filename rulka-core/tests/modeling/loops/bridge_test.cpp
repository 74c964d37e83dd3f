#include "rulka/core/modeling/bridge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "modeling/loops/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/modeling/extrude_faces.hpp"
#include "rulka/core/modeling/fill_boundary.hpp"
#include "rulka/core/modeling/loop_cut.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::mesh_from_polygons;

// Two separate quads side by side with parallel inner edges 1-2 and 4-7 (or
// 7-4 when `opposite`), the mesh centroid below them at z = -1. The first
// looks up, the second up when `opposite`; `down` turns both over.
Mesh two_strips(bool opposite, bool down = false) {
  const std::vector<Vector3> p{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},    {3, 0, 0},
                               {4, 0, 0}, {4, 1, 0}, {3, 1, 0}, {2, 0.5f, -9}};
  std::vector<std::vector<int>> faces{{0, 1, 2, 3},
                                      opposite ? std::vector<int>{4, 5, 6, 7} : std::vector<int>{7, 6, 5, 4}};
  if (down) {
    for (auto& face : faces) std::ranges::reverse(face);
  }
  return mesh_from_polygons(p, faces);
}

TEST(BridgeEdges, PicksTheUncrossedQuadAndWindsItWithItsNeighbours) {
  ScopedSeededIds ids(21);
  // Strips that disagree leave the turn to the centroid far below (the quad
  // looks up, area +2); strips that agree wind the quad with them, even
  // when they look down towards the centroid.
  struct Case {
    bool opposite;
    bool down;
    double area;
  };
  for (const Case c : {Case{false, false, 2.0}, Case{true, false, 2.0}, Case{true, true, -2.0}}) {
    SCOPED_TRACE(testing::Message() << c.opposite << c.down);
    const Mesh mesh = two_strips(c.opposite, c.down);
    const Uuid first = test::edge_between(mesh, mesh.vertices[1].id, mesh.vertices[2].id);
    const Uuid second = test::edge_between(mesh, mesh.vertices[4].id, mesh.vertices[7].id);
    const auto result = bridge_edges(mesh, {first, second});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->element_ids.size(), 1u);
    const Face& face = result->mesh.faces.back();
    EXPECT_TRUE(result->element_ids.contains(face.id));
    EXPECT_EQ(face.uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // The quad spans x 1..3 without crossing: its signed area seen from +z
    // is +-2.
    EXPECT_NEAR(test::signed_area_z(result->mesh, result->element_ids), c.area, 1e-5);
    EXPECT_TRUE(test::edges_match_faces(result->mesh));
    if (c.opposite) {
      EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = false, .euler = 1}));
    }
  }
}

TEST(BridgeEdges, RefusesSelectionsThatDoNotFit) {
  ScopedSeededIds ids(22);
  const Mesh mesh = two_strips(false);
  const Uuid a = test::edge_between(mesh, mesh.vertices[0].id, mesh.vertices[1].id);
  const Uuid b = test::edge_between(mesh, mesh.vertices[1].id, mesh.vertices[2].id);
  const Uuid c = test::edge_between(mesh, mesh.vertices[4].id, mesh.vertices[7].id);
  EXPECT_FALSE(bridge_edges(mesh, {a, b}));     // shared vertex
  EXPECT_FALSE(bridge_edges(mesh, {a, b, c}));  // three edges
  EXPECT_FALSE(bridge_edges(mesh, {a}));
}

TEST(BridgeFaceLoops, JoinsOppositeFacesOfABoxIntoATube) {
  ScopedSeededIds ids(23);
  Mesh box = test::cube_mesh(2.0f);
  const Uuid material = new_uuid();
  box.faces[1].material_id = material;
  // Faces 2 (x = 0) and 3 (x = 2) are opposite.
  const auto result = bridge_face_loops(box, {box.faces[2].id, box.faces[3].id});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->element_ids.size(), 4u);
  ASSERT_EQ(result->mesh.faces.size(), 8u);
  for (const Face& face : result->mesh.faces) {
    EXPECT_NE(face.id, box.faces[2].id);
    EXPECT_NE(face.id, box.faces[3].id);
  }
  // Each new quad runs straight across the box: corner i of the first rim
  // meets the corner of the second rim with the same y and z.
  for (const Face& face : result->mesh.faces) {
    if (!result->element_ids.contains(face.id)) continue;
    EXPECT_FALSE(face.material_id);
    int across = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const Vector3 p = test::position_of(result->mesh, face.vertex_ids[k]);
      const Vector3 q = test::position_of(result->mesh, face.vertex_ids[(k + 1) % 4]);
      if (p.y == q.y && p.z == q.z) ++across;
    }
    EXPECT_EQ(across, 2);
    // A tube through the box is the wall of a hole: to stay wound with the
    // box's outside it looks in, towards the tube's axis (y = z = 1).
    const Vector3 p0 = test::position_of(result->mesh, face.vertex_ids[0]);
    const Vector3 p1 = test::position_of(result->mesh, face.vertex_ids[1]);
    const Vector3 p2 = test::position_of(result->mesh, face.vertex_ids[2]);
    const Vector3 mid = (p0 + p2) * 0.5f;
    EXPECT_LT(dot(cross(p1 - p0, p2 - p0), mid - Vector3{mid.x, 1, 1}), 0.0f);
  }
  EXPECT_TRUE(test::edges_match_faces(result->mesh));

  // The first face's material wins, else the second's.
  Mesh painted = box;
  painted.faces[3].material_id = material;
  const auto second = bridge_face_loops(painted, {painted.faces[2].id, painted.faces[3].id});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->mesh.faces.back().material_id, material);
}

// The top and bottom faces of a cylinder's side (axis y) cut into three rows (they
// share no corner), both extruded outwards: the start of a mug's handle. The
// bottom face is in the top face's column, whose caps then lie in one plane,
// or `columns_apart` columns round. The caps look the same way, so only a
// reversed match of the second rim keeps the winding.
Mesh cylinder_with_two_stubs(int columns_apart, IdSet& caps) {
  const Mesh cylinder = build_cylinder_mesh(12);
  const Edge* vertical = nullptr;
  for (const Edge& edge : cylinder.edges) {
    const Vector3 a = test::position_of(cylinder, edge.vertex_ids[0]);
    const Vector3 b = test::position_of(cylinder, edge.vertex_ids[1]);
    if (std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f) {
      vertical = &edge;
      break;
    }
  }
  EXPECT_NE(vertical, nullptr);
  if (!vertical) return cylinder;
  const auto cut = loop_cut(cylinder, {vertical->id}, 0.3f, true);
  EXPECT_TRUE(cut);
  if (!cut) return cylinder;
  const auto centre = [&](const Face& face) {
    Vector3 sum{};
    for (const Uuid& id : face.vertex_ids) sum += test::position_of(cut->mesh, id);
    return sum / static_cast<float>(face.vertex_ids.size());
  };
  const auto azimuth = [&](const Face& face) { return std::atan2(centre(face).z, centre(face).x); };
  std::vector<const Face*> side;
  for (const Face& face : cut->mesh.faces) {
    // The side's faces are the ones not flat in y (the cylinder's axis).
    const auto y = [&](std::size_t k) { return test::position_of(cut->mesh, face.vertex_ids[k]).y; };
    if (face.vertex_ids.size() == 4 && y(0) != y(2)) side.push_back(&face);
  }
  EXPECT_EQ(side.size(), 36u);
  if (side.size() != 36) return cut->mesh;
  std::ranges::sort(side, {}, [&](const Face* face) { return centre(*face).y; });
  const std::span<const Face*> bottom_row(side.data(), 12), top_row(side.data() + 24, 12);
  const Face* top = *std::ranges::min_element(top_row, {}, [&](const Face* face) { return std::fabs(azimuth(*face)); });
  std::ranges::sort(bottom_row, {}, [&](const Face* face) {
    return std::fabs(std::remainder(azimuth(*face) - azimuth(*top), 2 * std::numbers::pi_v<float>));
  });
  // Nearest first, then the two neighbours on either side.
  const Face* bottom = bottom_row[columns_apart == 0 ? 0 : 1];
  auto stubs = extrude_faces(cut->mesh, {top->id, bottom->id}, 0.75f, false);
  EXPECT_TRUE(stubs);
  if (!stubs) return cut->mesh;
  caps = stubs->element_ids;
  return stubs->mesh;
}

TEST(BridgeFaceLoops, KeepsAWoundBodyWound) {
  ScopedSeededIds ids(25);
  IdSet flat_caps, skew_caps;
  const Mesh flat = cylinder_with_two_stubs(0, flat_caps);
  const Mesh skew = cylinder_with_two_stubs(1, skew_caps);
  ASSERT_TRUE(test::is_sound_mesh(flat));
  ASSERT_EQ(flat_caps.size(), 2u);
  ASSERT_EQ(skew_caps.size(), 2u);

  // Two unit boxes apart along x, the +x side of the first facing the -x
  // side of the second.
  std::vector<Vector3> p;
  std::vector<std::vector<int>> f;
  const Mesh cube = test::cube_mesh();
  for (const float shift : {0.0f, 3.0f}) {
    const int base = static_cast<int>(p.size());
    for (const Vertex& v : cube.vertices) p.push_back(v.position + Vector3{shift, 0, 0});
    for (const Face& face : cube.faces) {
      std::vector<int> corners;
      for (const Uuid& id : face.vertex_ids) {
        const auto at = std::ranges::find(cube.vertices, id, &Vertex::id) - cube.vertices.begin();
        corners.push_back(base + static_cast<int>(at));
      }
      f.push_back(corners);
    }
  }
  const Mesh boxes = mesh_from_polygons(p, f);
  ASSERT_TRUE(test::is_sound_mesh(boxes, {.euler = 4}));

  // Caps in one plane make a flat handle whose sides fold to lines (no
  // face normal there): it is still closed and wound one way.
  struct Case {
    const char* name;
    Mesh mesh;
    IdSet faces;
    long euler;
    bool flat;
  };
  const Case cases[] = {
      {"stubs in one column", flat, flat_caps, 0, true},
      {"stubs in neighbouring columns", skew, skew_caps, 0, false},
      {"boxes facing each other", boxes, {boxes.faces[3].id, boxes.faces[8].id}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the faces listed the other way round the second face leads.
    Mesh reordered = c.mesh;
    std::ranges::reverse(reordered.faces);
    for (const Mesh* mesh : {static_cast<const Mesh*>(&c.mesh), static_cast<const Mesh*>(&reordered)}) {
      const auto result = bridge_face_loops(*mesh, c.faces);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->element_ids.size(), 4u);
      if (c.flat) {
        EXPECT_TRUE(test::is_closed(result->mesh));
        EXPECT_TRUE(test::is_consistently_wound(result->mesh));
        EXPECT_EQ(test::euler_characteristic(result->mesh), c.euler);
        EXPECT_GT(test::signed_volume(result->mesh), 1.0);
      } else {
        EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.euler = c.euler}));
      }
    }
  }
}

TEST(BridgeFaceLoops, RefusesMismatchedOrTouchingFaces) {
  ScopedSeededIds ids(24);
  const Mesh box = test::cube_mesh();
  EXPECT_FALSE(bridge_face_loops(box, {box.faces[0].id, box.faces[2].id}));  // share an edge
  EXPECT_FALSE(bridge_face_loops(box, {box.faces[0].id}));
  const Mesh mixed = mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}},
                                        {{0, 1, 2}, {3, 4, 5, 6}});
  EXPECT_FALSE(bridge_face_loops(mixed, {mixed.faces[0].id, mixed.faces[1].id}));
}

TEST(FillBoundary, OrdersLooseVerticesAroundTheirCentre) {
  ScopedSeededIds ids(25);
  // Square corners stored in a crossing order, plus a vertex elsewhere.
  Mesh mesh = mesh_from_polygons({{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {});
  IdSet corners{mesh.vertices[0].id, mesh.vertices[1].id, mesh.vertices[2].id, mesh.vertices[3].id};
  const auto result = fill_boundary(mesh, corners);
  ASSERT_TRUE(result);
  const Face& face = result->mesh.faces.back();
  ASSERT_EQ(face.vertex_ids.size(), 4u);
  EXPECT_NEAR(std::abs(test::signed_area_z(result->mesh, result->element_ids)), 1.0, 1e-6);  // no bow tie
  EXPECT_NEAR(face.uvs[1].x, 0.5f, 1e-6f);  // circle layout, even for a quad
  EXPECT_NEAR(face.uvs[1].y, 1.0f, 1e-6f);

  EXPECT_FALSE(fill_boundary(mesh, {mesh.vertices[0].id, mesh.vertices[1].id}));
  IdSet with_unknown = corners;
  with_unknown.insert(new_uuid());
  EXPECT_FALSE(fill_boundary(mesh, with_unknown));
  EXPECT_FALSE(fill_boundary(result->mesh, corners));  // already a face
  const Mesh line = mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {});
  EXPECT_FALSE(fill_boundary(line, {line.vertices[0].id, line.vertices[1].id, line.vertices[2].id}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
