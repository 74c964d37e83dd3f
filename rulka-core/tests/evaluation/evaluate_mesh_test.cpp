#include "rulka/core/evaluation/evaluate_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "reference_subdivision.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "support/mesh_comparisons.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

const IdSet kNothingHidden;

Vector3 midpoint(const Mesh& mesh, const Edge& edge) {
  return (test::position_of(mesh, edge.vertex_ids[0]) + test::position_of(mesh, edge.vertex_ids[1])) * 0.5f;
}

// The output vertex placed for an input edge is the one both output halves
// share; find it through the halves' common end.
Vector3 edge_point_of(const Mesh& out, const Mesh& in, const Edge& edge) {
  std::map<Uuid, int> hits;
  for (const Edge& e : out.edges) {
    for (int end = 0; end < 2; ++end) {
      if (e.vertex_ids[end] == edge.vertex_ids[0] || e.vertex_ids[end] == edge.vertex_ids[1]) {
        ++hits[e.vertex_ids[1 - end]];
      }
    }
  }
  for (std::size_t i = in.vertices.size(); i < out.vertices.size(); ++i) {
    const auto it = hits.find(out.vertices[i].id);
    if (it != hits.end() && it->second == 2) return out.vertices[i].position;
  }
  ADD_FAILURE() << "no edge point found";
  return {};
}

Uuid vertex_at(const Mesh& mesh, Vector3 position) {
  for (const Vertex& v : mesh.vertices) {
    if (v.position == position) return v.id;
  }
  ADD_FAILURE() << "no vertex at the given point";
  return {};
}

float crease_between(const Mesh& mesh, const Uuid& a, const Uuid& b) {
  for (const Edge& e : mesh.edges) {
    if (make_edge_key(e.vertex_ids[0], e.vertex_ids[1]) == make_edge_key(a, b)) return e.crease;
  }
  ADD_FAILURE() << "no such edge";
  return -1;
}

TEST(EvaluateMesh, LevelZeroWithNothingHiddenIsAnExactCopy) {
  Mesh box = build_box_mesh(2);
  box.edges[3].crease = 0.4f;
  EXPECT_EQ(evaluate_mesh(box, 0, kNothingHidden), box);
}

// Hiding ids that name no face of the mesh changes nothing at all: the same
// mesh id, edge ids and creases, so the same shape at every level.
TEST(EvaluateMesh, HiddenIdsOfOtherMeshesChangeNothing) {
  Mesh box = build_box_mesh(2);
  for (Edge& e : box.edges) e.crease = 0.6f;
  const IdSet foreign{new_uuid(), new_uuid()};
  EXPECT_EQ(evaluate_mesh(box, 0, foreign), box);
  const Mesh plain = evaluate_mesh(box, 2, kNothingHidden);
  EXPECT_TRUE(test::same_shape(evaluate_mesh(box, 2, foreign), plain));
}

TEST(EvaluateMesh, HidingAFaceKeepsTheOtherFacesAndTheirEdges) {
  Mesh box = build_box_mesh(2);
  for (std::size_t i = 0; i < box.edges.size(); ++i) box.edges[i].crease = 0.1f * static_cast<float>(i % 4);
  const Mesh out = evaluate_mesh(box, 0, IdSet{box.faces[0].id});

  EXPECT_NE(out.id, box.id);
  EXPECT_EQ(out.vertices, box.vertices);
  ASSERT_EQ(out.faces.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(out.faces[i], box.faces[i + 1]);
  EXPECT_TRUE(test::edges_match_faces(out));
  ASSERT_EQ(out.edges.size(), 12u);  // every side of the hidden face borders a visible one
  std::map<Uuid, float> stored;
  for (const Edge& e : box.edges) stored[e.id] = e.crease;
  for (const Edge& e : out.edges) {
    ASSERT_TRUE(stored.contains(e.id));
    EXPECT_EQ(e.crease, stored[e.id]);
  }
}

// The creased rim of an open box stays exactly as sharp as that of the
// closed box: hiding the bottom must not smooth the top.
TEST(EvaluateMesh, HidingAFaceKeepsTheCreasesOfTheRest) {
  Mesh box = build_box_mesh(2);
  const Face& top = box.faces[4];  // y = +1
  const auto top_keys = next_face_edge_key(top.vertex_ids);
  for (Edge& e : box.edges) {
    for (const EdgeKey& k : top_keys) {
      if (make_edge_key(e.vertex_ids[0], e.vertex_ids[1]) == k) e.crease = 1;
    }
  }
  const Mesh out = evaluate_mesh(box, 1, IdSet{box.faces[5].id});
  EXPECT_EQ(out.faces.size(), 20u);
  int creased = 0;
  for (const Edge& e : box.edges) {
    if (e.crease != 1) continue;
    ++creased;
    const Vector3 point = edge_point_of(out, box, e);
    EXPECT_EQ(point, midpoint(box, e));
    EXPECT_EQ(crease_between(out, e.vertex_ids[0], vertex_at(out, point)), 1.0f);
  }
  EXPECT_EQ(creased, 4);
}

TEST(EvaluateMesh, CubeAfterOneStep) {
  const Mesh box = build_box_mesh(2);
  const Mesh out = evaluate_mesh(box, 1, kNothingHidden);

  ASSERT_EQ(out.vertices.size(), 26u);
  EXPECT_EQ(out.edges.size(), 48u);
  ASSERT_EQ(out.faces.size(), 24u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(out.vertices[i].id, box.vertices[i].id);
    // Valence 3: (F + 2R) / 3 gives no weight to the corner itself.
    const Vector3 p = out.vertices[i].position, s = box.vertices[i].position;
    EXPECT_NEAR(p.x, s.x * 5.0f / 9.0f, 1e-6f);
    EXPECT_NEAR(p.y, s.y * 5.0f / 9.0f, 1e-6f);
    EXPECT_NEAR(p.z, s.z * 5.0f / 9.0f, 1e-6f);
  }
  // Edge points follow the order in which the faces first walk the edges;
  // a smooth cube edge's point is 3/4 of its midpoint.
  Mesh walked = box;
  walked.edges.clear();
  sync_mesh_edges(walked);
  for (std::size_t j = 0; j < 12; ++j) EXPECT_EQ(out.vertices[8 + j].position, midpoint(box, walked.edges[j]) * 0.75f);
  for (std::size_t f = 0; f < 6; ++f) {
    Vector3 centre{};
    for (const Uuid& id : box.faces[f].vertex_ids) centre += test::position_of(box, id);
    EXPECT_EQ(out.vertices[20 + f].position, centre / 4.0f);
  }
  // Corner i of face P makes quad [corner, next edge point, face point, previous edge point].
  EXPECT_EQ(out.faces[0].vertex_ids[0], box.faces[0].vertex_ids[0]);
  EXPECT_EQ(out.faces[0].vertex_ids[2], out.vertices[20].id);
  EXPECT_EQ(out.faces[5].vertex_ids[0], box.faces[1].vertex_ids[1]);

  EXPECT_NE(out.id, box.id);
  EXPECT_TRUE(validate_mesh(out));
  EXPECT_TRUE(test::has_unique_ids(out));
  EXPECT_TRUE(test::edges_match_faces(out));
  EXPECT_TRUE(test::is_closed_outward_mesh(out));
  for (const Edge& e : out.edges) EXPECT_EQ(e.crease, 0.0f);
}

TEST(EvaluateMesh, LevelsAboveThreeActAsThree) {
  const Mesh box = build_box_mesh(2);
  const std::vector<std::size_t> faces{6, 24, 96, 384, 384, 384};
  for (std::uint8_t level = 0; level <= 5; ++level) {
    EXPECT_EQ(evaluate_mesh(box, level, kNothingHidden).faces.size(), faces[level]);
  }
  EXPECT_TRUE(test::same_shape(evaluate_mesh(box, 255, kNothingHidden), evaluate_mesh(box, 3, kNothingHidden)));
}

TEST(EvaluateMesh, OpenQuadKeepsItsCornersOnTheBoundaryCurve) {
  const Mesh quad = test::quad_mesh();  // unit square, z = 0
  const Mesh out = evaluate_mesh(quad, 1, kNothingHidden);
  ASSERT_EQ(out.vertices.size(), 9u);
  EXPECT_EQ(out.vertices[0].position, (Vector3{0.125f, 0.125f, 0}));
  EXPECT_EQ(out.vertices[2].position, (Vector3{0.875f, 0.875f, 0}));
  EXPECT_EQ(out.vertices[4].position, (Vector3{0.5f, 0, 0}));  // open edges: midpoints
  EXPECT_EQ(out.vertices[8].position, (Vector3{0.5f, 0.5f, 0}));
  // Halves of open edges are not creased; openness is not a crease.
  for (const Edge& e : out.edges) EXPECT_EQ(e.crease, 0.0f);
}

TEST(EvaluateMesh, CreasesBlendEdgePointsAndCarryToBothHalves) {
  struct Case {
    float stored;
    float carried;
    float scale;  // of the midpoint: 0.75 smooth, 1 sharp
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases{{1.0f, 1.0f, 1.0f},          {0.5f, 0.5f, 0.875f}, {0.0f, 0.0f, 0.75f},
                                {3.0f, 1.0f, 1.0f},          {-2.0f, 0.0f, 0.75f}, {inf, 0.0f, 0.75f},
                                {std::nanf(""), 0.0f, 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Mesh box = build_box_mesh(2);
    box.edges[0].crease = c.stored;
    const Mesh out = evaluate_mesh(box, 1, kNothingHidden);
    const Vector3 point = edge_point_of(out, box, box.edges[0]);
    EXPECT_EQ(point, midpoint(box, box.edges[0]) * c.scale);
    const Uuid point_id = vertex_at(out, point);
    EXPECT_EQ(crease_between(out, box.edges[0].vertex_ids[0], point_id), c.carried);
    EXPECT_EQ(crease_between(out, point_id, box.edges[0].vertex_ids[1]), c.carried);
    float total = 0;
    for (const Edge& e : out.edges) total += e.crease;
    EXPECT_EQ(total, 2 * c.carried);
  }
}

TEST(EvaluateMesh, CornerOnThreeSharpEdgesStaysAndOnTwoFollowsTheCrease) {
  Mesh box = build_box_mesh(2);
  const Uuid corner = box.vertices[6].id;  // (1, 1, 1)
  std::vector<Edge*> at_corner;
  for (Edge& e : box.edges) {
    if (e.vertex_ids[0] == corner || e.vertex_ids[1] == corner) at_corner.push_back(&e);
  }
  ASSERT_EQ(at_corner.size(), 3u);
  for (Edge* e : at_corner) e->crease = 1;
  EXPECT_EQ(evaluate_mesh(box, 1, kNothingHidden).vertices[6].position, (Vector3{1, 1, 1}));
  EXPECT_EQ(evaluate_mesh(box, 3, kNothingHidden).vertices[6].position, (Vector3{1, 1, 1}));

  at_corner[2]->crease = 0;
  const Uuid a = at_corner[0]->vertex_ids[0] == corner ? at_corner[0]->vertex_ids[1] : at_corner[0]->vertex_ids[0];
  const Uuid b = at_corner[1]->vertex_ids[0] == corner ? at_corner[1]->vertex_ids[1] : at_corner[1]->vertex_ids[0];
  const Vector3 expected = Vector3{1, 1, 1} * 0.75f + (test::position_of(box, a) + test::position_of(box, b)) * 0.125f;
  EXPECT_EQ(evaluate_mesh(box, 1, kNothingHidden).vertices[6].position, expected);
}

TEST(EvaluateMesh, CornerCoordinatesAreInterpolated) {
  Mesh quad = test::quad_mesh();
  quad.faces[0].uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Mesh out = evaluate_mesh(quad, 1, kNothingHidden);
  ASSERT_EQ(out.faces.size(), 4u);
  EXPECT_EQ(out.faces[0].uvs, (std::vector<Vector2>{{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}));
  for (const Face& f : out.faces) EXPECT_EQ(f.uvs[2], (Vector2{0.5f, 0.5f}));

  // A list that does not fit the corners is replaced by the circle layout
  // that starts at the bottom.
  quad.faces[0].uvs = {{0, 0}, {1, 0}, {1, 1}};
  const auto circle = map_default_uv_layout(4);
  const Mesh fitted = evaluate_mesh(quad, 1, kNothingHidden);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(fitted.faces[i].uvs[0], circle[i]);
}

TEST(EvaluateMesh, MaterialReachesEveryQuadAndPaintDoesNot) {
  Mesh box = build_box_mesh(2);
  const Uuid material = new_uuid();
  box.faces[2].material_id = material;
  box.faces[2].paint_grid = StoredGrid{1, 1, 1, {material}};
  const Mesh out = evaluate_mesh(box, 2, kNothingHidden);
  int with_material = 0;
  for (const Face& f : out.faces) {
    EXPECT_FALSE(f.paint_grid);
    if (f.material_id == material) ++with_material;
  }
  EXPECT_EQ(with_material, 16);
  for (std::size_t i = 32; i < 48; ++i) EXPECT_EQ(out.faces[i].material_id, material);
}

TEST(EvaluateMesh, UnusableFacesDropOutAndMeshesWithoutUsableFacesPassThrough) {
  Mesh box = build_box_mesh(2);
  const Vertex loose{new_uuid(), {5, 5, 5}};
  box.vertices.push_back(loose);
  box.faces.push_back(new_face({box.vertices[0].id, box.vertices[1].id}));
  box.faces.push_back(new_face({box.vertices[0].id, box.vertices[1].id, new_uuid()}));
  const Mesh out = evaluate_mesh(box, 1, kNothingHidden);
  EXPECT_EQ(out.faces.size(), 24u);
  EXPECT_EQ(out.vertices[8], loose);  // no face uses it: kept as it is
  EXPECT_EQ(out.vertices.size(), 27u);

  Mesh lines;
  lines.id = new_uuid();
  lines.vertices = {{new_uuid(), {0, 0, 0}}, {new_uuid(), {1, 0, 0}}};
  lines.faces.push_back(new_face({lines.vertices[0].id, lines.vertices[1].id}));
  sync_mesh_edges(lines);
  EXPECT_EQ(evaluate_mesh(lines, 3, kNothingHidden), lines);
}

// A mesh with every kind of neighbourhood: n-gons, triangles, open borders,
// an edge shared by three faces, a face that visits a vertex twice, a corner
// where six open edges meet, a vertex record repeated, and creases of every strength.
Mesh mixed_mesh() {
  ScopedSeededIds seed(11);
  std::vector<Vector3> p;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      p.push_back({static_cast<float>(x), static_cast<float>(y), 0.15f * static_cast<float>((x * 7 + y * 3) % 5)});
    }
  }
  p.push_back({2.5f, 2.5f, 3});   // 30: apex above the middle
  p.push_back({0.5f, -1.5f, 1});  // 31: fin below the bottom row
  p.push_back({6.5f, 4.5f, 0});   // 32, 33: a triangle on the top right corner only
  p.push_back({6.0f, 5.5f, 0.5f});
  p.push_back({4.5f, 5.5f, 0});  // 34, 35: and another, so six open edges meet there
  p.push_back({5.5f, 6.0f, -0.5f});
  const auto at = [](int x, int y) { return y * 6 + x; };
  std::vector<std::vector<int>> faces;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      if (y == 1 && x >= 1 && x <= 3) continue;  // the pentagon and fan region
      if (x == 4 && y == 3) {
        faces.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
        faces.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        continue;
      }
      faces.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
    }
  }
  faces.push_back({at(1, 1), at(2, 1), at(3, 1), at(4, 1), at(4, 2), at(3, 2), at(2, 2), at(1, 2)});
  faces.push_back({at(1, 2), at(2, 2), 30});
  faces.push_back({at(0, 0), at(1, 0), 31});            // third face on the edge (0,0)-(1,0)
  faces.push_back({at(2, 4), at(3, 4), 30, at(3, 4)});  // visits a vertex twice
  faces.push_back({at(5, 4), 32, 33});
  faces.push_back({at(5, 4), 35, 34});
  Mesh mesh = test::mesh_from_polygons(p, faces);
  for (std::size_t i = 0; i < mesh.edges.size(); ++i) {
    const float strengths[] = {0, 0, 1, 0.25f, 0, 0.5f, 0, 0.9f, 0, 0, 0.75f};
    mesh.edges[i].crease = strengths[i % 11];
  }
  // Ties among the sharpest edges decide which neighbours pull a vertex.
  const auto crease_around = [&](int vertex, std::vector<float> values) {
    const Uuid& id = mesh.vertices[static_cast<std::size_t>(vertex)].id;
    for (Edge& e : mesh.edges) {
      if ((e.vertex_ids[0] == id || e.vertex_ids[1] == id) && !values.empty()) {
        e.crease = values.front();
        values.erase(values.begin());
      }
    }
  };
  crease_around(at(1, 3), {0.5f, 0, 0.5f, 0.5f});
  crease_around(at(3, 3), {0.5f, 1, 0.5f, 0});
  mesh.faces[3].uvs.pop_back();
  mesh.vertices.push_back(mesh.vertices[7]);  // the later record of an id wins
  mesh.vertices.back().position.z += 0.5f;
  return mesh;
}

TEST(EvaluateMesh, MatchesTheLiteralRulesOnAMixedMesh) {
  const Mesh mesh = mixed_mesh();
  Mesh expected = mesh;
  for (std::uint8_t level = 1; level <= 3; ++level) {
    SCOPED_TRACE(static_cast<int>(level));
    expected = test::reference_subdivision_step(expected);
    const Mesh out = evaluate_mesh(mesh, level, kNothingHidden);
    EXPECT_TRUE(test::same_shape(out, expected));
    EXPECT_TRUE(test::edges_match_faces(out));
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) EXPECT_EQ(out.vertices[i].id, mesh.vertices[i].id);
  }
}

TEST(EvaluateMesh, MatchesTheLiteralRulesWithHiddenFaces) {
  const Mesh mesh = mixed_mesh();
  const IdSet hidden{mesh.faces[2].id, mesh.faces[9].id, mesh.faces[16].id};
  Mesh start = evaluate_mesh(mesh, 0, hidden);
  const Mesh out = evaluate_mesh(mesh, 2, hidden);
  EXPECT_TRUE(test::same_shape(out, test::reference_subdivision_step(test::reference_subdivision_step(start))));
}

TEST(EvaluateMesh, SubdividedPrimitivesStayClosedAndOutward) {
  const std::vector<Mesh> shapes{build_box_mesh(2), build_cylinder_mesh(7), build_cylinder_mesh(12),
                                 build_torus_mesh(12, 0.3f)};
  for (const Mesh& shape : shapes) {
    for (std::uint8_t level = 1; level <= 2; ++level) {
      const Mesh out = evaluate_mesh(shape, level, kNothingHidden);
      EXPECT_TRUE(test::is_closed_outward_mesh(out));
      EXPECT_TRUE(test::has_unique_ids(out));
      EXPECT_TRUE(validate_mesh(out));
    }
  }
}

// The preview's size is known before it is built: what the budget checks
// is what evaluation makes.
TEST(SubdivisionPreviewFaces, CountsWhatEvaluationBuilds) {
  Mesh mixed = test::cube_mesh();
  mixed.faces.push_back(Face{new_uuid(), {mixed.vertices[0].id, mixed.vertices[1].id}, {}, {}, {}});  // unusable
  mixed.faces.push_back(
      Face{new_uuid(), {mixed.vertices[0].id, mixed.vertices[1].id, mixed.vertices[2].id}, {}, {}, {}});
  for (const Mesh& mesh : {test::cube_mesh(), mixed, Mesh{}}) {
    for (std::uint8_t level = 0; level <= 4; ++level) {
      EXPECT_EQ(subdivision_preview_faces(mesh, level), evaluate_mesh(mesh, level, {}).faces.size())
          << "level " << int(level) << " of " << mesh.faces.size() << " faces";
    }
  }
}

TEST(SubdivisionPreviewFaces, APreviewBeyondTheBudgetIsBuiltAtALevelThatFits) {
  SceneObject object;
  object.mesh = test::quad_torus_mesh(200, 100);  // 20,000 quads: level 3 holds 1,280,000 faces
  object.subdivision_level = 3;
  EXPECT_EQ(subdivision_preview_faces(object.mesh, 3), 1'280'000u);
  EXPECT_EQ(preview_subdivision_level(object), 2);
  object.subdivision_level = 2;
  EXPECT_EQ(preview_subdivision_level(object), 2);
  const std::vector<SceneObject> objects{object, object};
  EXPECT_EQ(preview_faces_of(objects), 640'000u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
