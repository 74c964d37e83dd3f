#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "csg/corefine_difference.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/exact_subtract.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "subtraction_scenes.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

Mesh box(Vector3 lo, Vector3 hi) { return test::box_between(lo, hi); }

using test::box_volume;
using test::faces_not_fanned;
using test::shared_box_volume;
using test::target_volume_inside_prism;

// An L-shaped prism (cross-section in x, y; area 0.2) from z0 to z1.
Mesh l_prism(float z0, float z1) {
  const std::vector<Vector2> outline{{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.4f},
                                     {0.4f, 0.4f}, {0.4f, 0.8f}, {0.2f, 0.8f}};
  std::vector<Vector3> p;
  for (const Vector2 q : outline) p.push_back({q.x, q.y, z0});
  for (const Vector2 q : outline) p.push_back({q.x, q.y, z1});
  const int n = 6;
  std::vector<std::vector<int>> faces{{5, 4, 3, 2, 1, 0}, {6, 7, 8, 9, 10, 11}};
  for (int i = 0; i < n; ++i) faces.push_back({i, (i + 1) % n, n + (i + 1) % n, n + i});
  return test::mesh_from_polygons(p, faces);
}

// A prism with its first corner half a step past angle 0.
Mesh cylinder(int segments, float radius, Vector2 centre, float z0, float z1) {
  return test::prism_mesh(segments, radius, centre, z0, z1, 0.5f);
}

Mesh grid_box(int k) { return test::grid_cube_mesh(k); }

// A sphere of radius 1 about (0.5, 0.5, 0.5) as triangles: a cube's sides
// cut into n x n cells pushed onto the sphere, each cell split in two.
Mesh triangle_sphere(int n) {
  std::vector<Vector3> p;
  std::map<std::array<int, 3>, int> index;
  const auto at = [&](std::array<int, 3> g) {
    const auto [it, inserted] = index.try_emplace(g, static_cast<int>(p.size()));
    if (inserted) {
      const double x = 2.0 * g[0] / n - 1, y = 2.0 * g[1] / n - 1, z = 2.0 * g[2] / n - 1;
      const double l = std::sqrt(x * x + y * y + z * z);
      p.push_back({static_cast<float>(0.5 + x / l), static_cast<float>(0.5 + y / l), static_cast<float>(0.5 + z / l)});
    }
    return it->second;
  };
  const std::array<int, 3> sides[6][3] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                                          {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                                          {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::vector<std::vector<int>> faces;
  for (const auto& side : sides) {
    const auto corner = [&](int i, int j) {
      std::array<int, 3> g{};
      for (int a = 0; a < 3; ++a) g[a] = side[0][a] * n + side[1][a] * i + side[2][a] * j;
      return at(g);
    };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        faces.push_back({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)});
        faces.push_back({corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)});
      }
    }
  }
  return test::mesh_from_polygons(p, faces);
}

std::vector<Vector3> corners_of(const Mesh& mesh, const Face& face) {
  std::vector<Vector3> out;
  for (const Uuid& id : face.vertex_ids) out.push_back(test::position_of(mesh, id));
  return out;
}

const Face* face_by_id(const Mesh& mesh, const Uuid& id) {
  for (const Face& face : mesh.faces) {
    if (face.id == id) return &face;
  }
  return nullptr;
}

// Gives every face of the mesh a material, UVs and a one-cell paint grid,
// the material and paint named after the face's index.
void dress(Mesh& mesh) {
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    Face& face = mesh.faces[f];
    face.material_id = test::id_of(100 + f);
    face.uvs.clear();
    for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) face.uvs.push_back({0.1f * static_cast<float>(i), 0.5f});
    face.paint_grid = StoredGrid{1, 1, 1, {test::id_of(200 + f)}};
  }
}

struct Case {
  std::string name;
  Mesh target;
  Mesh cutter;
  double expected_volume;
  std::optional<long> euler;  // of the result
};

// Cases the ring method refuses; every one now gives a closed, outward
// result of the expected volume.
TEST(ExactSubtract, CompletesWhatTheRingMethodRefuses) {
  ScopedSeededIds ids(41);
  const Vector3 lo{0, 0, 0}, hi{1, 1, 1};
  std::vector<Case> cases;
  cases.push_back({"l-shaped cutter", box(lo, hi), l_prism(-0.5f, 1.5f), 1.0 - 0.2, 0});
  {
    const Vector3 clo{0.5f, 0.5f, -0.5f}, chi{1.5f, 0.75f, 1.5f};
    cases.push_back({"overlapping an edge", box(lo, hi), box(clo, chi), 1.0 - shared_box_volume(lo, hi, clo, chi), 2});
  }
  {
    const Vector3 clo{0.5f, 0.25f, 0.75f}, chi{1.5f, 1.25f, 1.5f};
    cases.push_back({"overlapping a corner", box(lo, hi), box(clo, chi), 1.0 - shared_box_volume(lo, hi, clo, chi), 2});
  }
  {
    // A pocket whose top lies in the target's top plane.
    const Vector3 clo{0.25f, 0.25f, 0.5f}, chi{0.75f, 0.75f, 1.0f};
    cases.push_back({"sharing the top plane", box(lo, hi), box(clo, chi), 1.0 - box_volume(clo, chi), 2});
  }
  {
    // A slot through two sides whose floor and ends are target planes.
    const Vector3 clo{0.25f, 0.0f, 0.5f}, chi{0.75f, 1.0f, 1.0f};
    cases.push_back({"sharing three planes", box(lo, hi), box(clo, chi), 1.0 - box_volume(clo, chi), 2});
  }
  {
    const Vector3 plate{1, 1, 0.0005f};
    const Vector3 clo{0.25f, 0.25f, -0.5f}, chi{0.75f, 0.75f, 0.5f};
    cases.push_back({"wall thinner than the merge distance", box(lo, plate), box(clo, chi),
                     box_volume(lo, plate) - shared_box_volume(lo, plate, clo, chi), 0});
  }
  {
    const Vector3 slo{-1, -1, 0.5f}, shi{2, 2, 0.5005f};
    cases.push_back({"sheet through the middle", box(lo, hi), box(slo, shi), 1.0 - shared_box_volume(lo, hi, slo, shi),
                     4});  // two boxes
  }
  // Small sizes keep the sanitized test fast; the benchmark runs 32 per
  // side and a 10k sphere.
  for (const int k : {2, 5, 12}) {
    Mesh target = grid_box(k);
    Mesh cutter = cylinder(64, 0.3f, {0.5f, 0.5f}, -0.5f, 1.5f);
    const double inside = target_volume_inside_prism(target, cutter);
    cases.push_back({"cylinder through a box of " + std::to_string(k) + " per side", std::move(target),
                     std::move(cutter), 1.0 - inside, 0});
  }
  {
    Mesh target = triangle_sphere(12);  // 1,728 faces
    Mesh cutter = cylinder(64, 0.4f, {0.6f, 0.45f}, -1.0f, 2.0f);
    const double inside = target_volume_inside_prism(target, cutter);
    cases.push_back({"sphere minus a cylinder", std::move(target), std::move(cutter),
                     test::signed_volume(triangle_sphere(12)) - inside, 0});
  }
  {
    // A cylinder through a corner: the cut caps have a bite out of them that
    // no corner sees past, so they come in convex pieces.
    Mesh cutter = cylinder(16, 0.5f, {0.75f, 0.75f}, -0.5f, 1.5f);
    const double inside = target_volume_inside_prism(box(lo, hi), cutter);
    cases.push_back({"cylinder through a corner", box(lo, hi), std::move(cutter), 1.0 - inside, 2});
  }
  for (const Case& c : cases) {
    EXPECT_FALSE(subtract_by_rings(c.target, c.cutter).changed) << c.name;
    const SubtractionResult result = subtract_mesh(c.target, c.cutter);
    ASSERT_TRUE(result.changed) << c.name;
    EXPECT_TRUE(test::is_sound_mesh(result.mesh, {.closed = true, .euler = c.euler})) << c.name;
    EXPECT_NEAR(test::signed_volume(result.mesh), c.expected_volume, 1e-6 * std::fabs(c.expected_volume)) << c.name;
    EXPECT_EQ(result.mesh.id, c.target.id) << c.name;
    EXPECT_EQ(faces_not_fanned(result.mesh), 0u) << c.name;
    for (const Face& face : result.mesh.faces) {
      EXPECT_EQ(result.added.contains(face.id), face_by_id(c.target, face.id) == nullptr) << c.name;
    }
  }
}

// Target faces the cut never reaches keep their records; the top face that
// a cylinder over the box's corner trims becomes one polygon along the
// trimmed outline, dressed like the face it came from.
TEST(ExactSubtract, UntouchedFacesKeepTheirRecordsAndATrimmedFaceStaysOnePolygon) {
  ScopedSeededIds ids(42);
  Mesh target = box({0, 0, 0}, {1, 1, 1});
  dress(target);
  for (Edge& edge : target.edges) edge.crease = 0.75f;
  const int segments = 64;
  const Mesh cutter = cylinder(segments, 0.3f, {1, 1}, 0.5f, 1.5f);
  const SubtractionResult result = subtract_mesh(target, cutter);
  ASSERT_TRUE(result.changed);
  ASSERT_TRUE(test::is_sound_mesh(result.mesh));
  // Bottom (z = 0), left (x = 0) and front (y = 0) are untouched.
  for (const std::size_t f : {0u, 2u, 5u}) {
    const Face* kept = face_by_id(result.mesh, target.faces[f].id);
    ASSERT_NE(kept, nullptr) << f;
    EXPECT_EQ(*kept, target.faces[f]) << f;
  }
  for (const std::size_t f : {1u, 3u, 4u}) EXPECT_TRUE(result.removed.contains(target.faces[f].id)) << f;
  // Their shared corners and edges survive too.
  const Vertex& origin = target.vertices[0];
  EXPECT_NE(std::find(result.mesh.vertices.begin(), result.mesh.vertices.end(), origin), result.mesh.vertices.end());
  for (const Edge& edge : result.mesh.edges) {
    const bool old =
        std::any_of(target.edges.begin(), target.edges.end(), [&](const Edge& e) { return e.id == edge.id; });
    EXPECT_EQ(edge.crease, old ? 0.75f : 0.0f);
  }

  std::vector<const Face*> top;
  for (const Face& face : result.mesh.faces) {
    const auto c = corners_of(result.mesh, face);
    if (std::all_of(c.begin(), c.end(), [](Vector3 p) { return p.z == 1.0f; })) top.push_back(&face);
  }
  ASSERT_EQ(top.size(), 1u);
  const Face& trimmed = *top[0];
  // Three box corners, the two points where the cylinder crosses the top
  // edges, and the 16 cylinder corners over the box; any other corner lies
  // on a straight side.
  const auto outline = corners_of(result.mesh, trimmed);
  std::size_t turns = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const Vector3 a = outline[(i + outline.size() - 1) % outline.size()], p = outline[i];
    const Vector3 b = outline[(i + 1) % outline.size()];
    if (std::fabs(cross(p - a, b - p).z) > 1e-7f) ++turns;
  }
  EXPECT_EQ(turns, 21u);
  EXPECT_EQ(trimmed.material_id, target.faces[1].material_id);
  ASSERT_EQ(trimmed.uvs.size(), trimmed.vertex_ids.size());
  ASSERT_TRUE(trimmed.paint_grid.has_value());
  EXPECT_EQ(trimmed.paint_grid->cells.front(), target.faces[1].paint_grid->cells.front());
  // The top's UVs were laid out by corner; each kept corner keeps its UV.
  for (std::size_t i = 0; i < trimmed.vertex_ids.size(); ++i) {
    const auto& old_ids = target.faces[1].vertex_ids;
    const auto at = std::find(old_ids.begin(), old_ids.end(), trimmed.vertex_ids[i]);
    if (at == old_ids.end()) continue;
    const Vector2 expected = target.faces[1].uvs[static_cast<std::size_t>(at - old_ids.begin())];
    EXPECT_NEAR(trimmed.uvs[i].x, expected.x, 1e-5f);
    EXPECT_NEAR(trimmed.uvs[i].y, expected.y, 1e-5f);
  }
  double area = 0;
  const auto c = corners_of(result.mesh, trimmed);
  for (std::size_t i = 0; i < c.size(); ++i) {
    const Vector3 p = c[i], q = c[(i + 1) % c.size()];
    area += 0.5 * (double{p.x} * q.y - double{q.x} * p.y);
  }
  const double quarter = 0.25 * 0.5 * segments * 0.09 * std::sin(2 * 3.14159265358979 / segments);
  EXPECT_NEAR(area, 1.0 - quarter, 1e-4);  // counter-clockwise from above
  // The cavity's walls take the cutter's material (none here) and face into
  // the target.
  EXPECT_EQ(result.added.size(), result.mesh.faces.size() - 3);
}

// A difference equal to the target changes nothing. (The ring method,
// tried first, lines a cutter touching along a face with the cutter's face:
// a different mesh of the same solid.)
TEST(ExactSubtract, ResultsEqualToTheTargetChangeNothing) {
  ScopedSeededIds ids(43);
  const Mesh target = box({0, 0, 0}, {1, 1, 1});
  const std::pair<const char*, Mesh> cases[] = {
      {"outside", box({2, 2, 2}, {3, 3, 3})},
      {"touching along a face", box({1, 0, 0}, {2, 1, 1})},
      {"touching along part of a face", box({1, 0.25f, 0.25f}, {2, 0.75f, 0.75f})},
      {"touching along an edge", box({1, 1, 0}, {2, 2, 1})},
  };
  for (const auto& [name, cutter] : cases) {
    const SubtractionResult exact = exact_subtract_mesh(target, cutter);
    EXPECT_FALSE(exact.changed) << name;
    EXPECT_EQ(exact.mesh, target) << name;
    const SubtractionResult either = subtract_mesh(target, cutter);
    EXPECT_TRUE(test::is_sound_mesh(either.mesh)) << name;
    EXPECT_NEAR(test::signed_volume(either.mesh), 1.0, 1e-6) << name;
  }
}

// A result of the ring method is cut again by the exact path.
TEST(ExactSubtract, CutsAResultOfTheRingMethodAgain) {
  ScopedSeededIds ids(45);
  const SubtractionResult first =
      subtract_mesh(box({0, 0, 0}, {1, 1, 1}), cylinder(16, 0.3f, {0.5f, 0.5f}, -0.5f, 1.5f));
  ASSERT_TRUE(first.changed);
  EXPECT_TRUE(test::is_sound_mesh(first.mesh, {.closed = true, .euler = 0}));
  const Vector3 clo{0.85f, -0.5f, 0.75f}, chi{1.5f, 1.5f, 1.5f};
  const SubtractionResult second = subtract_mesh(first.mesh, box(clo, chi));
  ASSERT_TRUE(second.changed);
  EXPECT_TRUE(test::is_sound_mesh(second.mesh, {.closed = true, .euler = 0}));
  const double before = test::signed_volume(first.mesh);
  // A notch along the top edge, clear of the hole (x within 0.2 .. 0.8).
  const double notch = shared_box_volume({0, 0, 0}, {1, 1, 1}, clo, chi);
  EXPECT_NEAR(test::signed_volume(second.mesh), before - notch, 1e-6);
}

// A unit box whose top is cut into `strips` strips along x, its sides left
// whole: every strip corner on the top's border is a T-junction.
Mesh box_with_striped_top(int strips) {
  std::vector<Vector3> p{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  std::vector<std::vector<int>> faces{{0, 3, 2, 1}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}};
  std::vector<int> front{4}, back{7};
  for (int i = 1; i < strips; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(strips);
    front.push_back(static_cast<int>(p.size()));
    p.push_back({x, 0, 1});
    back.push_back(static_cast<int>(p.size()));
    p.push_back({x, 1, 1});
  }
  front.push_back(5);
  back.push_back(6);
  for (int i = 0; i < strips; ++i) faces.push_back({front[i], front[i + 1], back[i + 1], back[i]});
  return test::mesh_from_polygons(p, faces);
}

// T-junctions in the target, however many, are threaded into the sides they
// lie on before the cut, and the faces that only gained them keep their
// records.
TEST(ExactSubtract, ThreadsTheTargetsTJunctions) {
  ScopedSeededIds ids(46);
  for (const int strips : {2, 3000}) {
    const Mesh target = box_with_striped_top(strips);
    ASSERT_EQ(test::open_side_count(target), static_cast<std::size_t>(2 * strips + 2));
    ASSERT_TRUE(is_closed_up_to_t_junctions(target));
    // A notch in the bottom edge along y at x = 1, clear of the front and
    // back sides, which only gain the strips' corners.
    const Vector3 clo{0.75f, 0.25f, -0.5f}, chi{1.5f, 0.75f, 0.25f};
    const SubtractionResult result = exact_subtract_mesh(target, box(clo, chi));
    ASSERT_TRUE(result.changed) << strips;
    EXPECT_TRUE(test::is_sound_mesh(result.mesh)) << strips;
    EXPECT_NEAR(test::signed_volume(result.mesh), 1.0 - shared_box_volume({0, 0, 0}, {1, 1, 1}, clo, chi), 1e-6);
    EXPECT_EQ(faces_not_fanned(result.mesh, true), 0u) << strips;
    for (const std::size_t f : {3u, 4u}) {
      const Face* side = face_by_id(result.mesh, target.faces[f].id);
      ASSERT_NE(side, nullptr) << strips;
      EXPECT_EQ(side->vertex_ids.size(), static_cast<std::size_t>(4 + strips - 1)) << strips;
      EXPECT_FALSE(result.removed.contains(side->id)) << strips;
    }
  }
}

// A cutter through a small part of a finely divided box: the faces clear of
// its box come through as they were, and the result is that of the cut.
TEST(ExactSubtract, FacesClearOfTheCutterComeThroughAsTheyWere) {
  ScopedSeededIds ids(47);
  const Mesh target = grid_box(12);
  const Mesh cutter = cylinder(16, 0.12f, {0.2f, 0.27f}, -0.5f, 1.5f);
  const SubtractionResult result = exact_subtract_mesh(target, cutter);
  ASSERT_TRUE(result.changed);
  EXPECT_TRUE(test::is_sound_mesh(result.mesh, {.closed = true, .euler = 0}));
  const double expected = 1.0 - target_volume_inside_prism(target, cutter);
  EXPECT_NEAR(test::signed_volume(result.mesh), expected, 1e-6);
  EXPECT_EQ(faces_not_fanned(result.mesh, true), 0u);
  std::size_t clear = 0;
  for (const Face& face : target.faces) {
    const auto c = corners_of(target, face);
    const auto outside = [&](float Vector3::*axis, float lo, float hi) {
      return std::all_of(c.begin(), c.end(), [&](Vector3 p) { return p.*axis < lo; }) ||
             std::all_of(c.begin(), c.end(), [&](Vector3 p) { return p.*axis > hi; });
    };
    if (!outside(&Vector3::x, 0.079f, 0.321f) && !outside(&Vector3::y, 0.149f, 0.391f)) continue;
    ++clear;
    const Face* kept = face_by_id(result.mesh, face.id);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, face);
  }
  EXPECT_GT(clear, target.faces.size() * 9 / 10);
}

// The local corefinement answers only for a plain crossing of the cutter's
// surface through the patch; it leaves the rest to the whole target's.
TEST(CorefinePatchDifference, AnswersOnlyForAPlainCrossing) {
  const auto soup = [](const Mesh& mesh, std::int64_t code) {
    csg_detail::TriangleSoup out;
    for (const Vertex& vertex : mesh.vertices)
      out.points.push_back({vertex.position.x, vertex.position.y, vertex.position.z});
    const auto index = [&](const Uuid& id) {
      for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
        if (mesh.vertices[i].id == id) return i;
      }
      return std::uint32_t{0};
    };
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
      const auto& v = mesh.faces[f].vertex_ids;
      for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        out.triangles.push_back({index(v[0]), index(v[i]), index(v[i + 1])});
        out.sources.push_back(code * static_cast<std::int64_t>(f + 1));
      }
    }
    return out;
  };
  ScopedSeededIds ids(48);
  const auto patch = soup(box({0, 0, 0}, {1, 1, 1}), 1);
  const auto through =
      csg_detail::corefine_patch_difference(patch, soup(box({0.25f, 0.25f, -0.5f}, {0.75f, 0.75f, 1.5f}), -1));
  ASSERT_TRUE(through.has_value());
  // The patch is the whole box here, so the pieces close up around the
  // tunnel: the walls (cutter sources) lie within the box's height.
  double volume = 0;
  for (std::size_t t = 0; t < through->triangles.size(); ++t) {
    const auto& a = through->points[through->triangles[t][0]];
    const auto& b = through->points[through->triangles[t][1]];
    const auto& c = through->points[through->triangles[t][2]];
    volume +=
        (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) /
        6.0;
    if (through->sources[t] < 0) {
      for (const auto* p : {&a, &b, &c}) EXPECT_TRUE((*p)[2] >= 0 && (*p)[2] <= 1);
    }
  }
  EXPECT_NEAR(volume, 0.75, 1e-12);
  const std::pair<const char*, Mesh> refused[] = {
      {"flush with the top", box({0.25f, 0.25f, 0.5f}, {0.75f, 0.75f, 1})},
      {"touching from outside", box({0.25f, 0.25f, 1}, {0.75f, 0.75f, 1.5f})},
      {"inside without crossing", box({0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f})},
      {"outside", box({2, 2, 2}, {3, 3, 3})},
  };
  for (const auto& [name, cutter] : refused) {
    EXPECT_FALSE(csg_detail::corefine_patch_difference(patch, soup(cutter, -1)).has_value()) << name;
  }
}

TEST(ExactSubtract, InputsThatBoundNoVolumeAreRefused) {
  ScopedSeededIds ids(44);
  const Mesh target = box({0, 0, 0}, {1, 1, 1});
  const Mesh good = box({0.5f, 0.5f, -0.5f}, {1.5f, 0.75f, 1.5f});
  Mesh open = good;
  open.faces.pop_back();
  sync_mesh_edges(open);
  // Two overlapping boxes in one mesh cross each other.
  Mesh crossing = good;
  const Mesh other = box({0.6f, 0.3f, 0}, {0.9f, 1.2f, 1});
  crossing.vertices.insert(crossing.vertices.end(), other.vertices.begin(), other.vertices.end());
  crossing.faces.insert(crossing.faces.end(), other.faces.begin(), other.faces.end());
  sync_mesh_edges(crossing);
  Mesh inward = good;
  for (Face& face : inward.faces) std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
  sync_mesh_edges(inward);
  const std::pair<const char*, Mesh> cutters[] = {{"open", open}, {"self-intersecting", crossing}, {"inward", inward}};
  for (const auto& [name, cutter] : cutters) {
    const SubtractionResult as_cutter = subtract_mesh(target, cutter);
    EXPECT_FALSE(as_cutter.changed) << name;
    EXPECT_EQ(as_cutter.mesh, target) << name;
    const SubtractionResult as_target = exact_subtract_mesh(cutter, target);
    EXPECT_FALSE(as_target.changed) << name;
    EXPECT_EQ(as_target.mesh, cutter) << name;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
