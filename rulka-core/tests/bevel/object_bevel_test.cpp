#include "rulka/core/bevel/object_bevel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Every directed side appears once: the windings agree across every edge.
::testing::AssertionResult consistently_wound(const Mesh& mesh) {
  std::vector<std::pair<Uuid, Uuid>> directed;
  for (const auto& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) directed.emplace_back(face.vertex_ids[i], face.vertex_ids[(i + 1) % n]);
  }
  std::sort(directed.begin(), directed.end());
  if (std::adjacent_find(directed.begin(), directed.end()) != directed.end()) {
    return ::testing::AssertionFailure() << "a side is walked twice the same way";
  }
  return ::testing::AssertionSuccess();
}

TEST(BevelObject, RefusesBadAmountsAndEmptyMeshes) {
  const Mesh cube = test::cube_mesh();
  for (const float amount :
       {0.0f, -0.0f, -0.1f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(bevel_object(cube, amount, 1)) << amount;
  }
  // A subnormal amount passes the precondition, but no corner moves: every
  // band and corner face collapses, and the broken result is refused.
  EXPECT_FALSE(bevel_object(cube, std::numeric_limits<float>::denorm_min(), 1));
  EXPECT_TRUE(bevel_object(cube, 0.001f, 1));
  Mesh no_faces = cube;
  no_faces.faces.clear();
  EXPECT_FALSE(bevel_object(no_faces, 0.1f, 1));
  EXPECT_FALSE(bevel_object(Mesh{}, 0.1f, 1));
}

TEST(BevelObject, SingleQuadGetsAnInsetAndFourRims) {
  ScopedSeededIds ids(1);
  const Mesh quad = test::quad_mesh();
  const auto result = bevel_object(quad, 0.1f, 1);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->mesh.id, quad.id);
  ASSERT_EQ(result->mesh.vertices.size(), 8u);
  ASSERT_EQ(result->mesh.faces.size(), 5u);
  // The quad's own corners come last and keep their ids.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(result->mesh.vertices[4 + i], quad.vertices[i]);
  EXPECT_EQ(result->result_faces.size(), 5u);
  EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.closed = false, .euler = 1, .positive_volume = false}));
}

struct CubeCounts {
  std::uint8_t segments;
  std::size_t vertices;
  std::size_t faces;
};

// A cube bevelled at 1 to 4 segments is closed, consistently wound, sound,
// and has the counts the bands and corner patches give: 24 inset corners,
// (s - 1) inner points per band end, and per corner the patch's own.
TEST(BevelObject, CubeStaysClosedAtEverySegmentCount) {
  ScopedSeededIds ids(2);
  const Mesh cube = test::cube_mesh(2.0f);
  const std::vector<CubeCounts> cases{
      {1, 24, 6 + 12 + 8},
      {2, 24 + 24 + 8 * 1, 6 + 24 + 8 * 3},
      {3, 24 + 48 + 8 * 10, 6 + 36 + 8 * 12},
      {4, 24 + 72 + 8 * 7, 6 + 48 + 8 * 12},
  };
  for (const auto& [segments, vertices, faces] : cases) {
    const auto result = bevel_object(cube, 0.2f, segments);
    ASSERT_TRUE(result) << int(segments);
    EXPECT_EQ(result->mesh.vertices.size(), vertices) << int(segments);
    EXPECT_EQ(result->mesh.faces.size(), faces) << int(segments);
    EXPECT_TRUE(test::is_closed(result->mesh)) << int(segments);
    EXPECT_TRUE(consistently_wound(result->mesh)) << int(segments);
    EXPECT_TRUE(test::is_sound_mesh(result->mesh)) << int(segments);
    EXPECT_LT(test::signed_volume(result->mesh), 8.0);
    EXPECT_GT(test::signed_volume(result->mesh), 7.5);
    EXPECT_EQ(result->result_faces.size(), result->mesh.faces.size());
  }
}

TEST(BevelObject, OddSegmentsGiveBandFacesAMiddleCorner) {
  ScopedSeededIds ids(3);
  const auto result = bevel_object(test::cube_mesh(), 0.1f, 3);
  ASSERT_TRUE(result);
  // Each band has three quads; the middle one of each gains a corner at both
  // ends.
  std::size_t hexagons = 0;
  for (const auto& face : result->mesh.faces) hexagons += face.vertex_ids.size() == 6 ? 1 : 0;
  EXPECT_EQ(hexagons, 12u);
}

TEST(BevelObject, InsetFacesKeepMaterialUvsAndPaint) {
  ScopedSeededIds ids(4);
  Mesh cube = test::cube_mesh();
  cube.faces[2].material_id = test::id_of(50);
  cube.faces[2].paint_grid = StoredGrid{2, 2, 1, {test::id_of(51), std::nullopt}};
  cube.faces[2].uvs = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}};
  const auto result = bevel_object(cube, 0.1f, 2);
  ASSERT_TRUE(result);
  // Inset faces come first, in input order (the winding repair may turn none
  // of them over: they face the way their input faces do).
  const Face& inset = result->mesh.faces[2];
  EXPECT_EQ(inset.material_id, test::id_of(50));
  EXPECT_EQ(inset.paint_grid, cube.faces[2].paint_grid);
  EXPECT_EQ(inset.uvs, cube.faces[2].uvs);
  EXPECT_NE(inset.id, cube.faces[2].id);
}

TEST(BevelObject, StructurallyBrokenResultIsRefused) {
  // A double-sided triangle: no vertex lies on three faces and the two
  // sides' bands meet in a mesh that does not validate, so nothing is given.
  const Mesh sheet = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
  EXPECT_FALSE(bevel_object(sheet, 0.1f, 2));
}

struct GridCornerCase {
  const char* name;
  Mesh mesh;
  float amount;
  std::uint8_t segments;
  std::size_t vertices;
  std::size_t faces;
};

// Corners on four faces are closed by an s x s grid of quads over their four
// band ends: four inset corners per quad, s - 1 profile points per band end,
// (s - 1)^2 grid points per four-face corner and the patches' own.
TEST(BevelObject, FourFaceCornersGetAQuadGridAtSeveralSegments) {
  ScopedSeededIds ids(7);
  // The 8 x 6 torus: 48 quads, 96 edges, 48 four-face corners. The grid cube
  // (k = 3): 54 quads, 108 edges, 8 three-face corners with patches (1
  // vertex and 3 faces at s = 2, 10 and 12 at s = 3) and 48 four-face ones.
  const Mesh torus = test::quad_torus_mesh(8, 6);
  const Mesh grid = test::grid_cube_mesh(3);
  const GridCornerCase cases[] = {
      {"torus, 1", torus, 0.02f, 1, 192, 48 + 96 + 48},
      {"torus, 2", torus, 0.02f, 2, 192 + 192 + 48, 48 + 192 + 48 * 4},
      {"torus, 3", torus, 0.02f, 3, 192 + 384 + 48 * 4, 48 + 288 + 48 * 9},
      {"grid cube, 2", grid, 0.05f, 2, 216 + 216 + 8 + 48, 54 + 216 + 24 + 48 * 4},
      {"grid cube, 3", grid, 0.05f, 3, 216 + 432 + 80 + 48 * 4, 54 + 324 + 96 + 48 * 9},
  };
  for (const GridCornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = bevel_object(c.mesh, c.amount, c.segments);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mesh.vertices.size(), c.vertices);
    EXPECT_EQ(result->mesh.faces.size(), c.faces);
    std::size_t quads = 0;
    for (const auto& face : result->mesh.faces) quads += face.vertex_ids.size() == 4 ? 1 : 0;
    EXPECT_GE(quads, c.mesh.faces.size() + 48 * std::size_t{c.segments} * c.segments);
    EXPECT_EQ(result->result_faces.size(), result->mesh.faces.size());
    EXPECT_TRUE(test::is_sound_mesh(result->mesh, {.euler = test::euler_characteristic(c.mesh)}));
  }
}

TEST(BevelObject, FaceWithAMissingVertexLeavesRimsOnItsNeighbours) {
  ScopedSeededIds ids(5);
  Mesh grid = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                                       {{0, 1, 4, 3}, {1, 2, 5, 4}});
  grid.faces[1].vertex_ids[2] = test::id_of(999);
  const auto result = bevel_object(grid, 0.1f, 1);
  ASSERT_TRUE(result);
  // The one surviving quad: an inset face and four rims.
  EXPECT_EQ(result->mesh.faces.size(), 5u);
}

TEST(BevelObject, SameSeedSameResult) {
  const Mesh cube = test::cube_mesh();
  const auto run = [&] {
    ScopedSeededIds ids(6);
    return bevel_object(cube, 0.15f, 3);
  };
  const auto first = run();
  const auto second = run();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->mesh, second->mesh);
}

// The sides used by exactly one face, as vertex id pairs.
std::set<EdgeKey> open_sides(const Mesh& mesh) {
  EdgeKeyMap<int> uses;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) ++uses[make_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % n])];
  }
  std::set<EdgeKey> open;
  for (const auto& [key, count] : uses) {
    if (count == 1) open.insert(key);
  }
  return open;
}

// The smallest face area of a mesh (Newell's vector over the corners).
double smallest_face_area(const Mesh& mesh) {
  IdMap<Vector3> at;
  for (const auto& vertex : mesh.vertices) at[vertex.id] = vertex.position;
  double smallest = std::numeric_limits<double>::infinity();
  for (const Face& face : mesh.faces) {
    double x = 0, y = 0, z = 0;
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vector3 p = at[face.vertex_ids[i]];
      const Vector3 q = at[face.vertex_ids[(i + 1) % n]];
      x += (double(p.y) - q.y) * (double(p.z) + q.z);
      y += (double(p.z) - q.z) * (double(p.x) + q.x);
      z += (double(p.x) - q.x) * (double(p.y) + q.y);
    }
    smallest = std::min(smallest, 0.5 * std::sqrt(x * x + y * y + z * z));
  }
  return smallest;
}

// A three-sided pyramid this low: its apex is a nearly flat corner of three
// faces.
Mesh low_pyramid(float height) {
  std::vector<Vertex> vertices{{new_uuid(), {0, 0, 0}},
                               {new_uuid(), {1, 0, 0}},
                               {new_uuid(), {0.5f, 0.866f, 0}},
                               {new_uuid(), {0.5f, 0.2887f, height}}};
  const auto id = [&](std::size_t i) { return vertices[i].id; };
  std::vector<Face> faces{new_face({id(0), id(2), id(1)}), new_face({id(0), id(1), id(3)}),
                          new_face({id(1), id(2), id(3)}), new_face({id(2), id(0), id(3)})};
  return rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

// A box with one corner pulled out of its three faces' planes: a bumpy
// corner of three faces, each of them bent.
Mesh bent_box() {
  Mesh box = build_box_mesh(2.0f);
  box.vertices.front().position += Vector3{0.3f, 0.2f, 0.25f};
  return box;
}

struct ShapeCase {
  const char* name;
  Mesh mesh;
  bool closed;
  long euler;
  float small_amount;
  // The size of each of its parts, when it has several alike; 0: one part.
  float part_size = 0.0f;
};

// The mesh with every position times `factor`: the same shape in a smaller
// or larger scene.
Mesh scaled(Mesh mesh, float factor) {
  for (Vertex& vertex : mesh.vertices) vertex.position = vertex.position * factor;
  return mesh;
}

// The largest side of the mesh's bounding box.
float bounding_size(const Mesh& mesh) {
  Vector3 low = mesh.vertices.front().position;
  Vector3 high = low;
  for (const Vertex& vertex : mesh.vertices) {
    low = {std::min(low.x, vertex.position.x), std::min(low.y, vertex.position.y), std::min(low.z, vertex.position.z)};
    high = {std::max(high.x, vertex.position.x), std::max(high.y, vertex.position.y),
            std::max(high.z, vertex.position.z)};
  }
  return std::max({high.x - low.x, high.y - low.y, high.z - low.z});
}

// A bevel that closes what went in closed, winds one way, has a positive
// volume, no degenerate face and the input's Euler characteristic, and
// keeps an open input's border exactly.
void expect_whole(const ShapeCase& shape, const Mesh& mesh, const std::set<EdgeKey>& border) {
  EXPECT_TRUE(
      test::is_sound_mesh(mesh, {.closed = shape.closed, .euler = shape.euler, .positive_volume = shape.closed}));
  // A closed result's sides are each walked once each way by the above.
  if (!shape.closed) {
    EXPECT_TRUE(consistently_wound(mesh));
    const auto open = open_sides(mesh);
    EXPECT_TRUE(open == border) << open.size() << " open sides, " << border.size() << " before";
  }
  EXPECT_GT(smallest_face_area(mesh), 1e-9);
}

// The amount of two significant digits just below `amount` (one of two
// digits itself): 0.016 gives 0.015, 0.01 gives 0.0099.
float two_digits_below(float amount) {
  const int exponent = static_cast<int>(std::floor(std::log10(static_cast<double>(amount)) + 1e-9)) - 1;
  const double digits = std::round(static_cast<double>(amount) / std::pow(10.0, exponent));
  const double below = digits > 10.0 ? (digits - 1.0) * std::pow(10.0, exponent) : 99.0 * std::pow(10.0, exponent - 1);
  return static_cast<float>(below);
}

// The amount of two significant digits just above `amount` (one of two
// digits itself): 0.021 gives 0.022, 0.099 gives 0.1.
float two_digits_above(float amount) {
  const int exponent = static_cast<int>(std::floor(std::log10(static_cast<double>(amount)) + 1e-9)) - 1;
  const double digits = std::round(static_cast<double>(amount) / std::pow(10.0, exponent));
  return static_cast<float>((digits + 1.0) * std::pow(10.0, exponent));
}

// What one bevel gave: its face and vertex counts, or the amount a refusal
// named (0 for none).
struct Outcome {
  bool made = false;
  std::size_t faces = 0;
  std::size_t vertices = 0;
  float named = 0.0f;
};

// A shape's place in a scene: turned by `angle` about `axis`, then
// scaled by `scale`.
struct Scene {
  double angle;
  Vector3 axis;
  float scale;
};

// The mesh turned by `angle` about `axis`, then scaled by `scale`.
Mesh turned_scaled(Mesh mesh, double angle, Vector3 axis, float scale) {
  for (Vertex& vertex : mesh.vertices) vertex.position = test::turned(vertex.position, angle, axis) * scale;
  return mesh;
}

// Every shape at every segment count, with a small amount and with one far
// past its shortest side (clamped per corner), comes out whole, and so it
// does with amounts of 1e-3, 1e-4 and 1e-5 of its size, or is refused
// naming the smallest amount of two digits that works: one that works, the
// one just below it not. In a scene a thousand times larger or smaller, and
// turned at odd angles, the same bevels give the same: the same counts, the
// same shape at that scale, and the same refusals with the amount named
// scaled alike.
TEST(BevelObject, EveryShapeStaysWholeAtEverySegmentCount) {
  ScopedSeededIds ids(8);
  const ShapeCase shapes[] = {
      {"torus 8", build_torus_mesh(8, 0.3f), true, 0, 0.02f},
      {"torus 16", build_torus_mesh(16, 0.3f), true, 0, 0.02f},
      {"torus 48", build_torus_mesh(48, 0.3f), true, 0, 0.005f},
      {"cube", build_box_mesh(2.0f), true, 2, 0.05f},
      {"cylinder 8", build_cylinder_mesh(8), true, 2, 0.05f},
      {"cylinder 12", build_cylinder_mesh(12), true, 2, 0.05f},
      {"cylinder 16", build_cylinder_mesh(16), true, 2, 0.05f},
      {"grid", test::pin_grid_mesh(6, true, false), false, 1, 0.05f},
      {"low pyramid", low_pyramid(0.02f), true, 2, 0.02f},
      {"bent box", bent_box(), true, 2, 0.05f},
      // Twelve unit cubes: each bevels as one cube alone does.
      {"cube row", test::cube_row_mesh(12), true, 24, 0.02f, 1.0f},
      // A bevel of a bevel: its narrow faces squeeze large amounts.
      {"bevelled cone", bevel_object(test::cone_mesh(8), 0.05f, 2)->mesh, true, 2, 0.01f},
  };
  for (const ShapeCase& shape : shapes) {
    const auto border = open_sides(shape.mesh);
    ASSERT_EQ(border.empty(), shape.closed) << shape.name;
    const float size = shape.part_size > 0.0f ? shape.part_size : bounding_size(shape.mesh);
    for (const std::uint8_t segments : {1, 2, 3, 8}) {
      for (const float fraction : {0.0f, -1.0f, 1e-3f, 1e-4f, 1e-5f}) {
        // 10 is past every side of the others, and the bevelled cone's
        // narrow faces squeeze it: a refusal naming the largest that works.
        const bool squeezed = fraction < 0.0f && std::string_view(shape.name) == "bevelled cone" && segments > 1;
        // A bevel of the 48-ring torus at eight segments has some 200k
        // faces: beyond its own amounts it runs to two.
        if (fraction > 0.0f && segments > 2 && shape.mesh.faces.size() > 1000) continue;
        // 0 and -1 stand for the shape's small amount and for 10.
        const float base = fraction == 0.0f ? shape.small_amount : fraction < 0.0f ? 10.0f : fraction * size;
        std::optional<Outcome> at_one;
        const Scene scenes[] = {
            {0.0, {0, 0, 1}, 1.0f}, {0.0, {0, 0, 1}, 1e3f}, {0.0, {0, 0, 1}, 1e-3f}, {1.1, {0.3f, -1, 2}, 1e-3f}};
        for (const Scene& place : scenes) {
          // Turned, the 48-ring torus and eight segments are left to the
          // fewer rings and segments, which measure alike.
          if (place.angle != 0.0 && (shape.mesh.faces.size() > 1000 || segments > 3)) continue;
          const float scene = place.scale;
          const Mesh mesh = turned_scaled(shape.mesh, place.angle, place.axis, scene);
          const float amount = base * scene;
          SCOPED_TRACE(::testing::Message() << shape.name << " in a scene x" << scene << " turned " << place.angle
                                            << ", " << int(segments) << " segments, amount " << amount);
          // Soundness is judged with the shape (each of its parts) scaled to 2
          // units, the size the program's tolerances for faces are set for.
          const auto expect_whole_at_one = [&](const Mesh& result) {
            expect_whole(shape, scaled(result, 2.0f / (size * scene)), border);
          };
          BevelRefusal why;
          const auto result = bevel_object(mesh, amount, segments, &why);
          const float smallest = why.smallest_amount;
          Outcome outcome;
          if (result) {
            expect_whole_at_one(result->mesh);
            outcome = {true, result->mesh.faces.size(), result->mesh.vertices.size(), 0.0f};
          } else if (squeezed) {
            const float largest = why.largest_amount;
            ASSERT_GT(largest, 0.0f) << "refused without naming a smaller amount";
            ASSERT_LT(largest, amount);
            outcome.named = largest / scene;
            const auto at_largest = bevel_object(mesh, largest, segments);
            ASSERT_TRUE(at_largest) << "at the named amount " << largest;
            expect_whole_at_one(at_largest->mesh);
            const float above = two_digits_above(largest);
            EXPECT_FALSE(bevel_object(mesh, above, segments)) << "also at " << above << ", above " << largest;
          } else {
            // The shape's own amounts always serve.
            EXPECT_GT(fraction, 0.0f);
            ASSERT_GT(smallest, amount) << "refused without naming a larger amount";
            outcome.named = smallest / scene;
            const auto at_smallest = bevel_object(mesh, smallest, segments);
            ASSERT_TRUE(at_smallest) << "at the named amount " << smallest;
            expect_whole_at_one(at_smallest->mesh);
            const float below = two_digits_below(smallest);
            if (below > amount) {
              EXPECT_FALSE(bevel_object(mesh, below, segments)) << "also at " << below << ", below " << smallest;
            }
          }
          if (!at_one) {
            at_one = outcome;
            continue;
          }
          EXPECT_EQ(outcome.made, at_one->made);
          EXPECT_EQ(outcome.faces, at_one->faces);
          EXPECT_EQ(outcome.vertices, at_one->vertices);
          EXPECT_NEAR(outcome.named, at_one->named, 1e-3f * at_one->named);
        }
      }
    }
  }
}

// The starter box subdivided once (24 faces) and a 12-sided cylinder take
// at two segments the amounts one and three take, and a refusal names the
// smallest amount that commits: bisecting between the refused amount and
// the named one finds no amount of two digits below the named one that
// commits. Turned at odd angles about skewed axes and scaled, every shape
// gives the same faces and names the same amount, scaled alike.
TEST(BevelObject, TwoSegmentsTakeWhatOneAndThreeTakeAndNameTheTrueSmallest) {
  ScopedSeededIds ids(10);
  struct Row {
    const char* name;
    Mesh mesh;
  };
  const Row rows[] = {{"subdivided box", scaled(test::grid_cube_mesh(2), 2.0f)},
                      {"cylinder 12", build_cylinder_mesh(12)},
                      {"cone 8", test::cone_mesh(8)},
                      {"cone 32", test::cone_mesh(32)},
                      {"box", build_box_mesh(2.0f)},
                      {"torus 16", build_torus_mesh(16, 0.3f)}};
  const Scene scenes[] = {{0.0, {0, 0, 1}, 1.0f},     {0.37, {1, 2, 3}, 1.0f},   {0.73, {-2, 1, 0.5f}, 1.0f},
                          {1.1, {0.3f, -1, 2}, 1.0f}, {0.0, {0, 0, 1}, 1e-3f},   {0.73, {-2, 1, 0.5f}, 1e-3f},
                          {0.0, {0, 0, 1}, 1e3f},     {1.1, {0.3f, -1, 2}, 1e3f}};
  for (const Row& row : rows) {
    for (const std::uint8_t segments : {1, 2, 3, 5}) {
      std::optional<std::pair<std::size_t, float>> unturned;
      for (const Scene& scene : scenes) {
        SCOPED_TRACE(::testing::Message() << row.name << ", " << int(segments) << " segments, turned " << scene.angle
                                          << ", x" << scene.scale);
        const Mesh mesh = turned_scaled(row.mesh, scene.angle, scene.axis, scene.scale);
        const auto taken = bevel_object(mesh, 0.01f * scene.scale, segments);
        ASSERT_TRUE(taken);
        BevelRefusal why;
        const float refused = 3e-4f * scene.scale;
        ASSERT_FALSE(bevel_object(mesh, refused, segments, &why));
        const float named = why.smallest_amount;
        ASSERT_GT(named, refused);
        ASSERT_TRUE(bevel_object(mesh, named, segments));
        if (unturned) {
          // The bisection below holds for every scene naming the same.
          EXPECT_FALSE(bevel_object(mesh, two_digits_below(named), segments));
        } else {
          float fails = refused;
          float works = named;
          for (int step = 0; step < 24; ++step) {
            const float middle = 0.5f * (fails + works);
            (bevel_object(mesh, middle, segments) ? works : fails) = middle;
          }
          EXPECT_LT(two_digits_below(named), works) << "the smallest that commits is " << works;
        }
        if (!unturned) {
          unturned.emplace(taken->mesh.faces.size(), named);
          continue;
        }
        EXPECT_EQ(taken->mesh.faces.size(), unturned->first);
        EXPECT_NEAR(named / scene.scale, unturned->second, 1e-3f * unturned->second);
      }
    }
  }
}

// A closed torus of 8 x 64 quads with a tube of 0.04 around a ring of 1,
// turned by `turn` about z and then x and scaled by `scale`: its tube's
// sides (0.004) are as short for its size as a 100k-face torus's.
Mesh fine_torus(float turn, float scale) {
  constexpr int kRings = 8;
  constexpr int kSides = 64;
  const float c = std::cos(turn);
  const float s = std::sin(turn);
  std::vector<Vertex> vertices;
  for (int r = 0; r < kRings; ++r) {
    const float a = 6.2831855f * static_cast<float>(r) / kRings;
    for (int k = 0; k < kSides; ++k) {
      const float b = 6.2831855f * static_cast<float>(k) / kSides;
      const float l = 1.0f + 0.04f * std::cos(b);
      Vector3 p{l * std::cos(a), 0.04f * std::sin(b), l * std::sin(a)};
      p = {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
      p = {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
      vertices.push_back({new_uuid(), p * scale});
    }
  }
  const auto at = [&](int r, int k) {
    return vertices[static_cast<std::size_t>((r % kRings) * kSides + k % kSides)].id;
  };
  std::vector<Face> faces;
  for (int r = 0; r < kRings; ++r) {
    for (int k = 0; k < kSides; ++k)
      faces.push_back(new_face({at(r, k), at(r, k + 1), at(r + 1, k + 1), at(r + 1, k)}));
  }
  return rebuild_mesh_edges(std::move(vertices), std::move(faces));
}

// A fine mesh bevels at three segments: its corner cells are small for the
// whole torus but not for its sides, and so at every scale and turn.
TEST(BevelObject, AFineMeshBevelsAtThreeSegments) {
  ScopedSeededIds ids(13);
  for (const float amount : {0.0015f, 0.0003f}) {
    std::optional<std::size_t> faces;
    for (const float turn : {0.0f, 0.37f}) {
      for (const float scale : {1.0f, 1e-3f, 1e3f}) {
        SCOPED_TRACE(::testing::Message() << "amount " << amount << ", turned " << turn << ", x" << scale);
        const Mesh torus = fine_torus(turn, scale);
        const auto result = bevel_object(torus, amount * scale, 3);
        ASSERT_TRUE(result);
        expect_whole({"fine torus", torus, true, 0, 0.0f}, scaled(result->mesh, 2.0f / bounding_size(result->mesh)),
                     {});
        if (!faces) faces = result->mesh.faces.size();
        EXPECT_EQ(result->mesh.faces.size(), *faces);
      }
    }
  }
}

// A bevel of a bevelled object: a box subdivided twice and a cylinder at
// two segments, and a torus at three, bevel again whole.
TEST(BevelObject, ABevelledObjectBevelsAgain) {
  ScopedSeededIds ids(11);
  const ShapeCase box{"box", scaled(test::grid_cube_mesh(4), 2.0f), true, 2, 0.0f};
  const ShapeCase cylinder{"cylinder", build_cylinder_mesh(16), true, 2, 0.0f};
  const ShapeCase torus{"torus", build_torus_mesh(16, 0.3f), true, 0, 0.0f};
  struct Row {
    const ShapeCase* shape;
    float amount;
    std::uint8_t segments;
  };
  const Row rows[] = {{&box, 0.05f, 2}, {&box, 0.2f, 2}, {&cylinder, 0.2f, 2}, {&torus, 0.5f, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.shape->name << ", " << row.amount << " x " << int(row.segments));
    const auto first = bevel_object(row.shape->mesh, row.amount, row.segments);
    ASSERT_TRUE(first);
    const auto second = bevel_object(first->mesh, row.amount, row.segments);
    ASSERT_TRUE(second);
    expect_whole(*row.shape, scaled(second->mesh, 2.0f / bounding_size(second->mesh)), {});
  }
}

// A second bevel with an amount its narrow faces squeeze is refused naming
// the largest amount of two digits that works (the one above it does not),
// and one whose faces are too small at every amount says so without an
// amount; faces that would turn over are held back instead.
TEST(BevelObject, ASecondBevelTooLargeNamesTheLargestThatWorks) {
  ScopedSeededIds ids(12);
  // The first bevel's faces whose corners, held back by their short sides,
  // would pass each other at the second amount inset only as far as they
  // can without: these second bevels take the amount whole.
  struct Whole {
    const char* name;
    Mesh mesh;
    float amount;
    std::uint8_t segments;
    long euler;
  };
  const Whole wholes[] = {{"cone 8", test::cone_mesh(8), 0.05f, 2, 2},
                          {"torus 12", build_torus_mesh(12, 0.3f), 0.5f, 3, 0}};
  for (const Whole& row : wholes) {
    SCOPED_TRACE(row.name);
    const auto first = bevel_object(row.mesh, row.amount, row.segments);
    ASSERT_TRUE(first);
    const auto second = bevel_object(first->mesh, row.amount, row.segments);
    ASSERT_TRUE(second);
    expect_whole({row.name, row.mesh, true, row.euler, 0.0f}, scaled(second->mesh, 2.0f / bounding_size(second->mesh)),
                 {});
  }
  const Mesh cone = test::cone_mesh(8);
  const auto fine = bevel_object(cone, 0.02f, 8);
  ASSERT_TRUE(fine);
  BevelRefusal why;
  EXPECT_FALSE(bevel_object(fine->mesh, 0.05f, 12, &why));
  EXPECT_TRUE(why.faces_too_small);
  EXPECT_EQ(why.smallest_amount, 0.0f);
  EXPECT_EQ(why.largest_amount, 0.0f);
  // Fewer segments do serve, up to the amount named (the one above it does
  // not).
  BevelRefusal fewer;
  EXPECT_FALSE(bevel_object(fine->mesh, 0.05f, 5, &fewer));
  EXPECT_EQ(fewer.smallest_amount, 0.0f);
  EXPECT_FALSE(fewer.faces_too_small);
  ASSERT_GT(fewer.largest_amount, 0.0f);
  ASSERT_LT(fewer.largest_amount, 0.05f);
  const auto second = bevel_object(fine->mesh, fewer.largest_amount, 5);
  ASSERT_TRUE(second) << "at the named amount " << fewer.largest_amount;
  expect_whole({"cone 8", cone, true, 2, 0.0f}, scaled(second->mesh, 2.0f / bounding_size(second->mesh)), {});
  EXPECT_FALSE(bevel_object(fine->mesh, two_digits_above(fewer.largest_amount), 5));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
