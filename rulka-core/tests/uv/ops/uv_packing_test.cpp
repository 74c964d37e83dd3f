/*
 * Checks the island packer at two levels. Most tests build a numbered mesh and a UV map, call
 * pack_uv_islands and inspect the status and the coordinates written back into the map, often
 * through islands_packed_apart or direct distances between sides. The last two tests call
 * place_pack_islands itself and demand exactly the placements that reference_place finds by trying
 * every candidate. Random shapes and sizes come from generators with fixed seeds, so adding or
 * reordering a draw changes the cases that follow it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/core/uv/uv_packing.hpp"
#include "support/mesh_fixtures.hpp"
#include "uv_ops_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

UvPackOptions plain(std::uint32_t margin = 0, bool rotation = false) { return {1024, margin, false, rotation, false}; }

// Fits meshes whose faces share no vertices, where every face is an island of its own.
std::vector<std::set<Uuid>> each_face(const Mesh& mesh) {
  std::vector<std::set<Uuid>> islands;
  for (const Face& face : mesh.faces) islands.push_back({face.id});
  return islands;
}

// Corner 0 is the lower left and corner 2 the upper right. Tests read c[0] as the placed origin
// and c[2] as the far corner, which holds as long as the island is not turned.
std::vector<Vector2> rect_uvs(float w, float h) { return {{0, 0}, {w, 0}, {w, h}, {0, h}}; }

TEST(UvPacking, NothingToPack) {
  const Mesh empty = test::numbered_mesh({}, {});
  UvMap map;
  EXPECT_EQ(pack_uv_islands(map, empty, nullptr, plain()), UvPackStatus::nothing_to_pack);
  const Mesh mesh = test::separate_quads(2);
  map = test::map_with(mesh, {rect_uvs(1, 1), rect_uvs(1, 1)});
  const UvMap before = map;
  // In this mesh id_of(5) belongs to a vertex and not to a face, so the selection is non-empty yet
  // matches nothing that could be packed.
  const std::set<Uuid> missing{id_of(5)};
  EXPECT_EQ(pack_uv_islands(map, mesh, &missing, plain()), UvPackStatus::nothing_to_pack);
  EXPECT_EQ(map, before);
  // Only non-finite corners: no bounds, nothing packed.
  map.face_coordinates[id_of(1001)] = {{NAN, 0}, {NAN, 0}, {NAN, 0}, {NAN, 0}};
  // The second face still has finite corners, so the selection has to leave it out for the call to
  // find nothing to pack.
  const std::set<Uuid> first{id_of(1001)};
  EXPECT_EQ(pack_uv_islands(map, mesh, &first, plain()), UvPackStatus::nothing_to_pack);
}

TEST(UvPacking, ShrinksUntilAWideIslandFits) {
  const Mesh mesh = test::separate_quads(1);
  UvMap map = test::map_with(mesh, {rect_uvs(2, 1)});
  // The scale drops by a tenth after each failure. The island is 2 wide, so 0.9^6 still gives
  // 1.063, while 0.9^7 gives 0.957 and fits.
  ASSERT_EQ(pack_uv_islands(map, mesh, nullptr, plain()), UvPackStatus::packed);
  // Seven failures, then s = 0.9^7.
  float s = 1;
  for (int i = 0; i < 7; ++i) s *= 0.9f;
  const auto& c = map.face_coordinates[id_of(1001)];
  EXPECT_EQ(c[0], (Vector2{0, 0}));
  EXPECT_FLOAT_EQ(c[2].x, 2 * s);
  EXPECT_FLOAT_EQ(c[2].y, s);
  EXPECT_TRUE(test::islands_packed_apart(map, each_face(mesh), 0));
}

TEST(UvPacking, MarginPushesAFullIslandToTheSecondScale) {
  const Mesh mesh = test::separate_quads(1);
  UvMap map = test::map_with(mesh, {rect_uvs(1, 1)});
  // Four texels of 1024 are 0.00390625, needed on both sides. At scale 1 the island takes 1.0078
  // and fails; at 0.9 it takes 0.9078 and fits, so its far corner lands at 0.0039 + 0.9 = 0.9039.
  ASSERT_EQ(pack_uv_islands(map, mesh, nullptr, plain(4)), UvPackStatus::packed);
  const auto& c = map.face_coordinates[id_of(1001)];
  EXPECT_FLOAT_EQ(c[0].x, 0.00390625f);
  EXPECT_FLOAT_EQ(c[0].y, 0.00390625f);
  EXPECT_NEAR(c[2].x, 0.9039f, 1e-4);
  EXPECT_TRUE(test::islands_packed_apart(map, each_face(mesh), 0.00390625f));
}

TEST(UvPacking, MarginClampsTheResolution) {
  // The resolution is held between 16 and 8192 before the division: 0 and 8 count as 16 and give 4
  // / 16 = 0.25, and 100000 counts as 8192.
  for (const auto& [resolution, expected] : std::vector<std::pair<std::uint32_t, float>>{
           {0, 0.25f}, {8, 0.25f}, {16, 0.25f}, {1024, 4.0f / 1024}, {100000, 4.0f / 8192}}) {
    EXPECT_FLOAT_EQ(pack_margin({resolution, 4, false, false, false}), expected) << resolution;
  }
}

TEST(UvPacking, PlacementOrderRotationAndTouchingRects) {
  const Mesh mesh = test::separate_quads(2);
  // The two halves fill the width exactly, 0.5 + 0.5 = 1, so they pack at full scale only if
  // touching rectangles do not count as overlapping.
  UvMap halves = test::map_with(mesh, {rect_uvs(0.5f, 1), rect_uvs(0.5f, 1)});
  ASSERT_EQ(pack_uv_islands(halves, mesh, nullptr, plain()), UvPackStatus::packed);
  EXPECT_EQ(halves.face_coordinates[id_of(1001)][0], (Vector2{0, 0}));
  EXPECT_EQ(halves.face_coordinates[id_of(1002)][0], (Vector2{0.5f, 0}));
  EXPECT_TRUE(test::islands_packed_apart(halves, each_face(mesh), 0));

  for (const bool rotation : {true, false}) {
    // The square has the larger area, 0.64 against 0.135, so it goes first although it comes
    // second in the mesh. The strip then tries (0.8, 0), where it fits only upright: 0.8 + 0.15 =
    // 0.95. Without turns it moves on to (0, 0.8) and lies flat, 0.9 wide.
    UvMap map = test::map_with(mesh, {rect_uvs(0.9f, 0.15f), rect_uvs(0.8f, 0.8f)});
    ASSERT_EQ(pack_uv_islands(map, mesh, nullptr, plain(0, rotation)), UvPackStatus::packed);
    EXPECT_EQ(map.face_coordinates[id_of(1002)][0], (Vector2{0, 0}));
    const auto& thin = map.face_coordinates[id_of(1001)];
    float min_u = 9, min_v = 9, max_u = -9, max_v = -9;
    for (const Vector2& c : thin) {
      min_u = std::min(min_u, c.x), min_v = std::min(min_v, c.y), max_u = std::max(max_u, c.x),
      max_v = std::max(max_v, c.y);
    }
    if (rotation) {
      EXPECT_FLOAT_EQ(min_u, 0.8f);
      EXPECT_FLOAT_EQ(min_v, 0);
      EXPECT_NEAR(max_v - min_v, 0.9f, 1e-6);
      // A quarter turn clockwise: the old left edge is now the top.
      EXPECT_NEAR(thin[0].y, 0.9f, 1e-6);
    } else {
      EXPECT_FLOAT_EQ(min_u, 0);
      EXPECT_FLOAT_EQ(min_v, 0.8f);
    }
    EXPECT_TRUE(test::islands_packed_apart(map, each_face(mesh), 0));
  }
}

TEST(UvPacking, EqualAreasGoBySeedAndDegenerateIslandsArePlaced) {
  const Mesh mesh = test::separate_quads(3);
  // The first face is a single point with zero area, so it is placed last. The two equal squares
  // keep their mesh order and take u = 0 and u = 0.4, and the point lands at 0.8 on the same row,
  // because lower positions are tried before higher ones.
  UvMap map = test::map_with(
      mesh, {{{0.3f, 0.3f}, {0.3f, 0.3f}, {0.3f, 0.3f}, {0.3f, 0.3f}}, rect_uvs(0.4f, 0.4f), rect_uvs(0.4f, 0.4f)});
  ASSERT_EQ(pack_uv_islands(map, mesh, nullptr, plain()), UvPackStatus::packed);
  EXPECT_EQ(map.face_coordinates[id_of(1002)][0], (Vector2{0, 0}));
  EXPECT_EQ(map.face_coordinates[id_of(1003)][0], (Vector2{0.4f, 0}));
  EXPECT_EQ(map.face_coordinates[id_of(1001)][0], (Vector2{0.8f, 0}));
  EXPECT_TRUE(test::islands_packed_apart(map, each_face(mesh), 0));
}

TEST(UvPacking, NormalizeSizesIslandsByTheirSurface) {
  // Quad 1 is 1 x 1 in 3-D, quad 2 twice as large; both get the same uvs.
  const Mesh mesh =
      test::numbered_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0}, {7, 0, 0}, {7, 2, 0}, {5, 2, 0}},
                          {{0, 1, 2, 3}, {4, 5, 6, 7}});
  UvMap map = test::map_with(mesh, {rect_uvs(0.1f, 0.1f), rect_uvs(0.1f, 0.1f)});
  ASSERT_EQ(pack_uv_islands(map, mesh, nullptr, {1024, 2, true, true, false}), UvPackStatus::packed);
  // Measures from corner 0 to corner 1 along u, so the value is a true width only while the square
  // is unturned.
  const auto width = [&](int k) {
    const auto& c = map.face_coordinates[mesh.faces[k].id];
    return c[1].x - c[0].x;
  };
  EXPECT_NEAR(width(1) / width(0), 2.0f, 1e-4);
  EXPECT_TRUE(test::islands_packed_apart(map, each_face(mesh), pack_margin({1024, 2, true, true, false})));
}

// Without quarter turns every island keeps its turn, whatever order fills
// the square best.
TEST(UvPacking, NormalizedIslandsStayUnturnedWithoutRotation) {
  const Mesh mesh = test::numbered_mesh({{0, 0, 0},
                                         {1, 0, 0},
                                         {1, 3, 0},
                                         {0, 3, 0},
                                         {5, 0, 0},
                                         {5.5f, 0, 0},
                                         {5.5f, 2.5f, 0},
                                         {5, 2.5f, 0},
                                         {9, 0, 0},
                                         {11, 0, 0},
                                         {11, 0.7f, 0},
                                         {9, 0.7f, 0}},
                                        {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}});
  const UvPackOptions options{1024, 2, true, false, false};
  // The UV sizes equal the 3-D sizes, so sizing by surface keeps the proportions. The tall and
  // wide rectangles would invite quarter turns if they were allowed.
  UvMap map = test::map_with(mesh, {rect_uvs(1, 3), rect_uvs(0.5f, 2.5f), rect_uvs(2, 0.7f)});
  ASSERT_EQ(pack_uv_islands(map, mesh, nullptr, options), UvPackStatus::packed);
  for (const Face& face : mesh.faces) {
    const auto& c = map.face_coordinates[face.id];
    // The bottom edge must still run to the right at constant v. A quarter turn would make it
    // vertical, and a half turn would make it run left.
    EXPECT_GT(c[1].x, c[0].x);
    EXPECT_NEAR(c[1].y, c[0].y, 1e-6f);
  }
  EXPECT_TRUE(test::islands_packed_apart(map, each_face(mesh), pack_margin(options)));
}

// Each face laid out as it lies in z = 0.
UvMap flat_map(const Mesh& mesh, const std::vector<Vector3>& positions, const std::vector<std::vector<int>>& faces) {
  // Corners that share a vertex get identical UVs, so neighbouring faces stay joined and form one
  // island of the same shape as in 3-D.
  std::vector<std::vector<Vector2>> uvs;
  for (const auto& face : faces) {
    auto& corners = uvs.emplace_back();
    for (const int v : face)
      corners.push_back({positions[static_cast<std::size_t>(v)].x, positions[static_cast<std::size_t>(v)].y});
  }
  return test::map_with(mesh, uvs);
}

float point_segment_distance(Vector2 p, Vector2 a, Vector2 b) {
  const Vector2 d = b - a;
  // Finds the foot of the perpendicular as a fraction of the segment and clamps it to the ends.
  // For p = (2, 1), a = (0, 0), b = (1, 0) the fraction 2 becomes 1, and the distance is that to
  // b, about 1.414. The ends must differ, or the divisor is zero.
  const float t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / (d.x * d.x + d.y * d.y), 0.0f, 1.0f);
  return std::hypot(p.x - (a.x + t * d.x), p.y - (a.y + t * d.y));
}

// Packed by their boxes, a ring and a small square lie side by side; by
// their shapes the square goes into the ring's hole, still the margin
// apart, and the ring can grow.
TEST(UvPacking, ARingTakesASmallIslandIntoItsHole) {
  std::vector<Vector3> positions;
  std::vector<std::vector<int>> faces;
  constexpr int kSides = 32;
  for (int i = 0; i < kSides; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kSides;
    positions.push_back({0.6f * std::cos(a), 0.6f * std::sin(a), 0});
    positions.push_back({std::cos(a), std::sin(a), 0});
  }
  for (int i = 0; i < kSides; ++i) {
    // The index wraps, so the last quad joins the first and closes the ring. Even vertex numbers
    // are on the inner circle, odd ones on the outer.
    const int j = (i + 1) % kSides;
    faces.push_back({2 * i, 2 * i + 1, 2 * j + 1, 2 * j});
  }
  const int square = static_cast<int>(positions.size());
  // The square's diagonal is about 0.42 and the hole is about 1.2 across, so at equal scale there
  // is ample room inside.
  for (const Vector3 p : {Vector3{3, 0, 0}, {3.3f, 0, 0}, {3.3f, 0.3f, 0}, {3, 0.3f, 0}}) positions.push_back(p);
  faces.push_back({square, square + 1, square + 2, square + 3});
  const Mesh mesh = test::numbered_mesh(positions, faces);
  UvMap map = flat_map(mesh, positions, faces);
  const UvPackOptions options{1024, 8, true, true, false};
  ASSERT_TRUE(pack_succeeded(pack_uv_islands(map, mesh, nullptr, options)));

  // The ring's centre and inner radius in the square.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (std::size_t k = 0; k < kSides; ++k) {
    for (const Vector2& c : map.face_coordinates[mesh.faces[k].id]) {
      x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
    }
  }
  EXPECT_GT(x1 - x0, 0.8f);
  const Vector2 centre{0.5f * (x0 + x1), 0.5f * (y0 + y1)};
  // The hole is a polygon whose sides come closer to the centre than its corners, by the factor
  // cos(pi / 32), about 0.995. For a ring 1.0 wide the usable radius is 0.6 * 0.5 * 0.995, about
  // 0.299.
  const float inner = 0.6f * 0.5f * (x1 - x0) * std::cos(3.1415927f / kSides);
  const auto& small = map.face_coordinates[mesh.faces.back().id];
  // A circle is convex, so four corners inside it put the whole square inside it.
  for (const Vector2& c : small) EXPECT_LT(std::hypot(c.x - centre.x, c.y - centre.y), inner);
  // Every corner of each island at least twice the margin from every side
  // of the other (the sides do not cross: the square lies in the hole).
  const float gap = 2 * pack_margin(options);
  for (std::size_t k = 0; k < kSides; ++k) {
    const auto& ring = map.face_coordinates[mesh.faces[k].id];
    for (std::size_t i = 0; i < 4; ++i) {
      for (std::size_t j = 0; j < 4; ++j) {
        // The closest points of two segments that do not cross include an end of one of them, so
        // corners are measured against sides in both directions.
        EXPECT_GE(point_segment_distance(small[j], ring[i], ring[(i + 1) % 4]), gap - 1e-6f);
        EXPECT_GE(point_segment_distance(ring[i], small[j], small[(j + 1) % 4]), gap - 1e-6f);
      }
    }
  }
}

// Stars, rings and bars at random turns, packed by their shapes: every
// corner stays the margin inside the square, and every two islands stay
// twice the margin apart, however their hollows interlock.
TEST(UvPacking, ShapesPackedIntoEachOtherKeepTheMargin) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int round = 0; round < 8; ++round) {
    std::vector<Vector3> positions;
    std::vector<std::vector<int>> faces;
    std::vector<std::size_t> island_of_face;
    const int islands = 3 + round;
    for (int k = 0; k < islands; ++k) {
      const float turn = 6.2831853f * unit(rng), size = 0.3f + unit(rng);
      // Shapes reach at most about 2.9 from their anchor, an L scaled by 1.3, so a spacing of 10
      // keeps the islands apart before packing.
      const Vector2 at{10.0f * static_cast<float>(k), 0};
      // Scales, turns and shifts a point of the current shape and returns its index. The faces
      // below rely on points being added in a fixed order from first onwards.
      const auto add = [&](Vector2 p) {
        const float c = std::cos(turn), s = std::sin(turn);
        positions.push_back({at.x + size * (c * p.x - s * p.y), at.y + size * (s * p.x + c * p.y), 0});
        return static_cast<int>(positions.size()) - 1;
      };
      const int kind = k % 3;
      const int sides = 12;
      const int first = static_cast<int>(positions.size());
      for (int i = 0; i < sides; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / sides;
        if (kind == 0) {  // a star about its centre
          const float r = i % 2 ? 0.35f : 1.0f;
          add({r * std::cos(a), r * std::sin(a)});
        } else if (kind == 1) {  // a ring, open on one side
          add({0.6f * std::cos(a), 0.6f * std::sin(a)});
          add({std::cos(a), std::sin(a)});
        } else {  // an L of unit squares
          // The surrounding loop runs once per side, but the L has one fixed set of points, so
          // they are added on the first pass alone.
          if (i == 0) {
            for (const Vector2 p : {Vector2{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}}) add(p);
          }
        }
      }
      if (kind == 0) {
        // Added after the outline, so first + i still names outline point i. The triangles fan out
        // from this centre, and the modulo closes the star.
        const int centre = add({0, 0});
        for (int i = 0; i < sides; ++i) faces.push_back({centre, first + i, first + (i + 1) % sides});
      } else if (kind == 1) {
        // Stops one quad short: 12 point pairs give 11 quads, and the missing one leaves the
        // opening another island may reach into.
        for (int i = 0; i + 1 < sides; ++i)
          faces.push_back({first + 2 * i, first + 2 * i + 1, first + 2 * i + 3, first + 2 * i + 2});
      } else {
        faces.push_back({first, first + 1, first + 4, first + 3});
        faces.push_back({first + 1, first + 2, first + 5, first + 4});
        faces.push_back({first + 3, first + 4, first + 7, first + 6});
      }
      // Resizing fills just the newly added entries, so faces of earlier islands keep their
      // number.
      island_of_face.resize(faces.size(), static_cast<std::size_t>(k));
    }
    const Mesh mesh = test::numbered_mesh(positions, faces);
    UvMap map = flat_map(mesh, positions, faces);
    // Rounds 3 and 7 have no margin, and rounds 2 and 5 allow no quarter turns, so both settings
    // are tried with different mixes of shapes.
    const UvPackOptions options{1024, round % 4 == 3 ? 0u : 8u, true, round % 3 != 2, false};
    ASSERT_TRUE(pack_succeeded(pack_uv_islands(map, mesh, nullptr, options))) << round;
    const float m = pack_margin(options);
    std::vector<std::vector<std::array<Vector2, 2>>> sides(static_cast<std::size_t>(islands));
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const auto& c = map.face_coordinates[mesh.faces[f].id];
      ASSERT_EQ(c.size(), faces[f].size());
      for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_TRUE(c[i].x >= m - 1e-6f && c[i].y >= m - 1e-6f && c[i].x <= 1 - m + 1e-6f && c[i].y <= 1 - m + 1e-6f)
            << round;
        sides[island_of_face[f]].push_back({c[i], c[(i + 1) % c.size()]});
      }
    }
    const auto cross = [](Vector2 a, Vector2 b, Vector2 c) {
      return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    float closest = INFINITY;
    for (std::size_t a = 0; a < sides.size(); ++a) {
      for (std::size_t b = a + 1; b < sides.size(); ++b) {
        for (const auto& [p, q] : sides[a]) {
          for (const auto& [r, t] : sides[b]) {
            // Two segments cross when the ends of each lie strictly on opposite sides of the
            // other, which makes both products negative. The four end distances alone would miss
            // this, as two long crossing segments can have all their ends far apart.
            const bool cross_each_other = cross(p, q, r) * cross(p, q, t) < 0 && cross(r, t, p) * cross(r, t, q) < 0;
            closest = std::min({closest, cross_each_other ? 0.0f : point_segment_distance(p, r, t),
                                point_segment_distance(q, r, t), point_segment_distance(r, p, q),
                                point_segment_distance(t, p, q)});
          }
        }
      }
    }
    // Islands of one face's width would not tell an overlap from touching;
    // with no margin they may touch but not cross.
    if (m > 0) {
      // Each island carries its own margin, so the space between two of them is twice the margin,
      // less a small allowance for rounding.
      EXPECT_GE(closest, 2 * m - 1e-6f) << round;
    }
    // In the rounds without a margin this is the check that catches overlapping islands.
    EXPECT_EQ(paint_layout_of(map, mesh), PaintLayout::apart) << round;
  }
}

TEST(UvPacking, PackToOthersAvoidsTheOtherIslands) {
  // Sized by surface or not: the other island stays out of the way either
  // way.
  for (const bool normalize : {false, true}) {
    SCOPED_TRACE(normalize);
    const Mesh mesh = test::separate_quads(3);
    UvMap map = test::map_with(mesh, {rect_uvs(0.5f, 0.5f), rect_uvs(0.3f, 0.3f), rect_uvs(0.3f, 0.3f)});
    const auto selected = test::face_id_set(mesh, {1, 2});
    const UvPackOptions options{1024, 4, normalize, true, true};
    ASSERT_EQ(pack_uv_islands(map, mesh, &selected, options), UvPackStatus::packed);
    EXPECT_EQ(map.face_coordinates[id_of(1001)], rect_uvs(0.5f, 0.5f));
    EXPECT_TRUE(test::islands_packed_apart(map, {{id_of(1002)}, {id_of(1003)}}, pack_margin(options)));
    // Keep clear of the unpacked island too (its box is not margin-checked:
    // it sits at the square's corner as it was).
    for (const int k : {1, 2}) {
      // For an upright rectangle it is enough that its lower left corner has passed 0.5 on one
      // axis, since the other corners lie further out.
      for (const Vector2& c : map.face_coordinates[mesh.faces[k].id]) EXPECT_TRUE(c.x >= 0.5f || c.y >= 0.5f);
    }
  }
}

TEST(UvPacking, AFullSquareOfOthersLeavesCoordinatesAndReportsIt) {
  const Mesh mesh = test::separate_quads(2);
  UvMap map = test::map_with(mesh, {rect_uvs(1, 1), rect_uvs(0.2f, 0.2f)});
  const UvMap before = map;
  const auto selected = test::face_id_set(mesh, {1});
  // The unselected face covers the whole square, so shrinking cannot help. The call has to report
  // that and leave the map as it was.
  EXPECT_EQ(pack_uv_islands(map, mesh, &selected, {1024, 4, false, true, true}), UvPackStatus::did_not_fit);
  EXPECT_EQ(map, before);
}

TEST(UvPacking, TwentyThousandSeparateFacesFitWithoutOverlap) {
  // Every face fills the unit square: far too many for the regular scales
  // and, with 4 texels on each side, for the margin at any scale.
  const Mesh mesh = test::separate_quads(20000);
  UvMap map;
  sync_uv_map(map, mesh);
  const UvPackOptions options{1024, 4, true, true, false};
  // With 4 texels on both sides an island needs at least 8 / 1024 of the width, so at most 128 *
  // 128 = 16384 fit. 20000 exceed that, so the status differs from a normal pack and the check
  // below uses margin 0.
  ASSERT_EQ(pack_uv_islands(map, mesh, nullptr, options), UvPackStatus::packed_denser);
  EXPECT_TRUE(test::islands_packed_apart(map, each_face(mesh), 0));

  // A count the margin allows keeps the whole margin.
  const Mesh fewer = test::separate_quads(3000);
  UvMap small;
  sync_uv_map(small, fewer);
  const auto status = pack_uv_islands(small, fewer, nullptr, options);
  ASSERT_TRUE(pack_succeeded(status));
  EXPECT_TRUE(test::islands_packed_apart(small, each_face(fewer), pack_margin(options)));
}

// The placement rules written out plainly: every candidate against every
// rectangle.
std::optional<std::vector<UvPackPlacement>> reference_place(std::span<const UvPackIsland> islands, float s, float m,
                                                            bool rotation, std::vector<UvRect> occupied) {
  // The islands are placed strictly in the order given. The occupied list is passed by value, so
  // it can grow here without touching the caller's obstacles.
  std::vector<UvPackPlacement> placements;
  for (std::size_t i = 0; i < islands.size(); ++i) {
    std::vector<Vector2> candidates{{0, 0}};
    // A rectangle offers two new positions, right of it at its bottom edge and above it at its
    // left edge. Together with the origin these are the whole search.
    for (const UvRect& r : occupied) candidates.insert(candidates.end(), {{r.x1, r.y0}, {r.x0, r.y1}});
    // Lowest v first, then lowest u, so the layout fills row by row. Sorting also puts duplicates
    // side by side, which std::unique needs.
    std::sort(candidates.begin(), candidates.end(),
              [](Vector2 a, Vector2 b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const Vector2 size{islands[i].scaled_size.x * s, islands[i].scaled_size.y * s};
    std::optional<UvPackPlacement> placed;
    for (const Vector2 c : candidates) {
      // The unturned form is tried first at each position, but a turned fit at an earlier position
      // still beats an unturned one later.
      for (const bool turned : {false, true}) {
        if (turned && !rotation) continue;
        const Vector2 sz = turned ? Vector2{size.y, size.x} : size;
        // The rectangle includes the margin on both sides. Results are compared for exact equality
        // and float addition depends on grouping, so the order of these sums matters.
        const Vector2 top{(sz.x + c.x) + 2 * m, (sz.y + c.y) + 2 * m};
        // The small allowance lets sums that round to just above 1 still count as filling the
        // square.
        bool fits = top.x <= 1.000001f && top.y <= 1.000001f;
        for (const UvRect& r : occupied) {
          // Strict comparisons let rectangles share an edge: one ending at u = 0.5 does not block
          // another starting there.
          fits = fits && !(top.y > r.y0 && top.x > r.x0 && r.x1 > c.x && r.y1 > c.y);
        }
        if (fits) {
          placed = UvPackPlacement{i, {c.x, c.y, top.x, top.y}, turned};
          break;
        }
      }
      if (placed) break;
    }
    // One island without a place fails the whole attempt; no partial layout is returned.
    if (!placed) return std::nullopt;
    occupied.push_back(placed->rect);
    placements.push_back(*placed);
  }
  return placements;
}

TEST(UvPacking, FastPlacementMatchesThePlainRules) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> size(0.01f, 0.3f);
  for (int round = 0; round < 60; ++round) {
    // The count grows from 5 to 123 islands. Late rounds average more area than the square holds,
    // so failing attempts are compared as well as successful ones.
    std::vector<UvPackIsland> islands(static_cast<std::size_t>(5 + round * 2));
    for (auto& island : islands) {
      island.scaled_size = {size(rng), size(rng)};
      if (round % 7 == 0) island.scaled_size.x = 1e-6f;  // degenerate ones too
    }
    std::sort(islands.begin(), islands.end(), [](const UvPackIsland& a, const UvPackIsland& b) {
      return a.scaled_size.x * a.scaled_size.y > b.scaled_size.x * b.scaled_size.y;
    });
    std::vector<UvRect> obstacles;
    if (round % 3 == 0) obstacles.push_back({0.3f, 0.2f, 0.5f, 0.6f});
    const float s = round % 2 ? 1.0f : 0.7f;
    const float m = round % 4 == 0 ? 0.0f : 0.004f;
    const bool rotation = round % 5 != 0;
    const auto fast = place_pack_islands(islands, s, m, rotation, obstacles);
    const auto plain_result = reference_place(islands, s, m, rotation, obstacles);
    // Both must agree on whether everything fits before the placements can be compared.
    ASSERT_EQ(fast.has_value(), plain_result.has_value()) << round;
    if (fast) {
      EXPECT_EQ(*fast, *plain_result) << round;
    }
  }
}

// Shapes that stress the skipping of candidates: equal squares (many ties
// on one row), long slivers turned either way, sizes spread over decades,
// quarter-grid sizes that close gaps exactly, and a few degenerate ones,
// with and without margin, turns and obstacles, near the densest scale.
TEST(UvPacking, SkippedCandidatesNeverChangeTheLayout) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0, 1);
  int placed_rounds = 0;
  for (const int n : {12, 50, 150}) {
    for (int kind = 0; kind < 5; ++kind) {
      for (int variant = 0; variant < 8; ++variant) {
        std::vector<UvPackIsland> islands(static_cast<std::size_t>(n));
        for (auto& island : islands) {
          float w = 1, h = 1;
          switch (kind) {
            case 0: break;
            case 1:
              h = 0.3f + 0.7f * u(rng);
              if (u(rng) < 0.5f) std::swap(w, h);
              break;
            case 2:
              w = std::exp(4 * u(rng));
              h = std::exp(4 * u(rng)) * 0.1f;
              break;
            case 3:
              w = static_cast<float>(1 + static_cast<int>(u(rng) * 4)) * 0.25f;
              h = static_cast<float>(1 + static_cast<int>(u(rng) * 3)) * 0.25f;
              break;
            default:
              w = u(rng) < 0.1f ? 1e-6f : 0.5f + u(rng);
              h = 0.5f + u(rng);
              break;
          }
          island.scaled_size = {w, h};
        }
        // Several kinds produce many equal areas. A stable sort keeps those in the order they were
        // drawn, so the input order does not depend on how the sort treats ties.
        std::stable_sort(islands.begin(), islands.end(), [](const UvPackIsland& a, const UvPackIsland& b) {
          return a.scaled_size.x * a.scaled_size.y > b.scaled_size.x * b.scaled_size.y;
        });
        double area = 0;
        for (const auto& island : islands) area += static_cast<double>(island.scaled_size.x) * island.scaled_size.y;
        // Scales the total area to 0.75 of the square, or to about 0.65 with the factor 0.93.
        // Twelve unit squares give sqrt(0.75 / 12) = 0.25, so they form three exact rows of four.
        const float s = static_cast<float>(std::sqrt(0.75 / area)) * (variant % 2 ? 1.0f : 0.93f);
        const float margins[] = {0.0f, 0.002f, 3e-8f, 0.001f};  // 3e-8: too small to move a corner
        // Variants come in pairs: halving the number picks the margin and its parity picks the
        // scale, so every margin meets both densities.
        const float m = margins[variant / 2];
        const bool rotation = variant % 3 != 0;
        std::vector<UvRect> obstacles;
        if (variant % 4 == 1) obstacles = {{0.3f, 0.2f, 0.5f, 0.6f}, {0.0f, 0.7f, 0.2f, 1.0f}};
        const auto fast = place_pack_islands(islands, s, m, rotation, obstacles);
        const auto plain_result = reference_place(islands, s, m, rotation, obstacles);
        ASSERT_EQ(fast.has_value(), plain_result.has_value()) << n << " " << kind << " " << variant;
        if (fast) {
          ++placed_rounds;
          EXPECT_EQ(*fast, *plain_result) << n << " " << kind << " " << variant;
        }
      }
    }
  }
  // There are 3 * 5 * 8 = 120 cases. Two failed attempts also count as equal, so this makes sure
  // that enough real layouts were compared.
  EXPECT_GT(placed_rounds, 40);  // most rounds get past the first islands
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
