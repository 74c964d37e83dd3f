#include "svg/solid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "rulka/base/id_source.hpp"
#include "rulka/core/modeling/ear_clipping.hpp"
#include "rulka/format/svg/point_transform.hpp"
#include "svg/solid/outline_tracing.hpp"
#include "svg/solid_checks.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using testing::caps_fan_from_first_corner;
using testing::component_count;
using testing::is_closed_solid;

SvgPath square(float x0, float y0, float side) {
  return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}
SvgPath reversed(SvgPath path) {
  std::ranges::reverse(path);
  return path;
}

struct Counts {
  std::size_t vertices, faces, edges;
  friend bool operator==(const Counts&, const Counts&) = default;
};
Counts counts(const Mesh& mesh) { return {mesh.vertices.size(), mesh.faces.size(), mesh.edges.size()}; }

// Positions of a face's corners.
std::vector<Vector3> corners(const Mesh& mesh, const Face& face) {
  std::vector<Vector3> out;
  for (const Uuid& id : face.vertex_ids) {
    out.push_back(std::ranges::find(mesh.vertices, id, &Vertex::id)->position);
  }
  return out;
}

double twice_area_xy(const std::vector<Vector3>& p) {
  double sum = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vector3 a = p[i], b = p[(i + 1) % p.size()];
    sum += double(a.x) * b.y - double(b.x) * a.y;
  }
  return sum;
}

// The area the top cap covers, counting overlaps twice: equal to the filled
// area only when the cap's triangles neither overlap nor spill into holes.
double top_cap_area(const Mesh& mesh, float top) {
  double sum = 0;
  for (const Face& face : mesh.faces) {
    const auto p = corners(mesh, face);
    if (std::ranges::all_of(p, [&](const Vector3& v) { return v.z == top; })) sum += std::fabs(twice_area_xy(p)) / 2;
  }
  return sum;
}

TEST(ExtrudeSvgPaths, SquareBecomesABlock) {
  ScopedSeededIds ids(1);
  for (const SvgPath& outline : {square(0, 0, 1), reversed(square(0, 0, 1))}) {
    const auto mesh = extrude_svg_paths(std::vector<SvgPath>{outline}, false, 2);
    ASSERT_TRUE(mesh);
    // Each cap is one convex face: the block has a box's faces and edges.
    EXPECT_EQ(counts(*mesh), (Counts{8, 6, 12}));
    EXPECT_TRUE(is_closed_solid(*mesh));
    EXPECT_NEAR(testing::six_volume(*mesh) / 6, 2.0, 1e-6);
    for (const Vertex& v : mesh->vertices) EXPECT_EQ(std::fabs(v.position.z), 1.0f);
    // Caps: counter-clockwise from +z on top, clockwise (so facing -z) below.
    for (const Face& face : mesh->faces) {
      const auto p = corners(*mesh, face);
      if (std::ranges::all_of(p, [](const Vector3& v) { return v.z == 1; })) {
        EXPECT_GT(twice_area_xy(p), 0);
      }
      if (std::ranges::all_of(p, [](const Vector3& v) { return v.z == -1; })) {
        EXPECT_LT(twice_area_xy(p), 0);
      }
      const bool wall = std::ranges::any_of(p, [](const Vector3& v) { return v.z == 1; }) &&
                        std::ranges::any_of(p, [](const Vector3& v) { return v.z == -1; });
      EXPECT_EQ(face.uvs.size(), wall ? 4u : 0u);
    }
  }
}

TEST(ExtrudeSvgPaths, HolesByFillRule) {
  ScopedSeededIds ids(2);
  const SvgPath outer = square(0, 0, 10);
  const SvgPath hole = reversed(square(3, 3, 4));
  for (const bool even_odd : {false, true}) {
    SCOPED_TRACE(even_odd);
    const auto mesh = extrude_svg_paths(std::vector<SvgPath>{outer, hole}, even_odd, 1);
    ASSERT_TRUE(mesh);
    // Eight walls and each cap in two faces around the hole, each drawn
    // by its fan.
    EXPECT_EQ(counts(*mesh), (Counts{16, 12, 28}));
    EXPECT_TRUE(caps_fan_from_first_corner(*mesh));
    EXPECT_TRUE(is_closed_solid(*mesh));
    EXPECT_NEAR(top_cap_area(*mesh, 0.5f), 100 - 16, 1e-4);
    // The hole's left wall faces into the hole (+x).
    for (const Face& face : mesh->faces) {
      const auto p = corners(*mesh, face);
      if (p.size() == 4 && std::ranges::all_of(p, [](const Vector3& v) { return v.x == 3; })) {
        const Vector3 u = p[1] - p[0], w = p[2] - p[0];
        EXPECT_GT(cross(u, w).x, 0);
      }
    }
  }

  // The same winding inside: nonzero keeps it filled, even-odd cuts it out.
  const SvgPath inner = square(3, 3, 4);
  EXPECT_EQ(counts(*extrude_svg_paths(std::vector<SvgPath>{outer, inner}, false, 1)), (Counts{8, 6, 12}));
  EXPECT_EQ(counts(*extrude_svg_paths(std::vector<SvgPath>{outer, inner}, true, 1)), (Counts{16, 12, 28}));
}

TEST(ExtrudeSvgPaths, NestedAndSeparateOutlinesMakeComponents) {
  ScopedSeededIds ids(3);
  // Outer, hole, outer again under even-odd: a frame with a block inside.
  const auto nested =
      extrude_svg_paths(std::vector<SvgPath>{square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)}, true, 1);
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->vertices.size(), 24u);
  EXPECT_EQ(component_count(*nested), 2u);
  EXPECT_TRUE(is_closed_solid(*nested));
  EXPECT_NEAR(top_cap_area(*nested, 0.5f), 100 - 36 + 4, 1e-4);

  const auto apart = extrude_svg_paths(std::vector<SvgPath>{square(0, 0, 1), square(5, 0, 1)}, false, 1);
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->vertices.size(), 16u);
  EXPECT_EQ(component_count(*apart), 2u);
  EXPECT_TRUE(is_closed_solid(*apart));

  // A hole alone (nothing around it to cut) leaves no region.
  EXPECT_FALSE(extrude_svg_paths(std::vector<SvgPath>{}, false, 1));
}

// Outlines that meet (touching at points, sharing corners or sides,
// overlapping, crossing themselves) keep the area the fill rule fills, as a
// rasteriser draws it: each solid is closed, and its cap covers that area
// once (no overlaps, nothing spilled into holes).
TEST(ExtrudeSvgPaths, OutlinesThatMeetKeepTheFillRulesArea) {
  ScopedSeededIds ids(7);
  struct Case {
    const char* name;
    std::vector<SvgPath> contours;
    double nonzero, even_odd;  // the filled areas
  };
  const SvgPath big{{0, 0}, {16, 0}, {0, 16}};
  const Case cases[] = {
      // The panel icon's form: two triangles meeting at (5,5) and (11,11),
      // one starting where the other has a corner.
      {"triangles sharing a side", {{{5, 5}, {11, 11}, {5, 11}}, {{5, 5}, {11, 5}, {11, 11}}}, 36, 36},
      {"triangles meeting at one corner", {{{1, 1}, {5, 5}, {1, 5}}, {{5, 5}, {11, 5}, {11, 11}}}, 8 + 18, 8 + 18},
      {"a triangle inside, from the outline's corner", {big, {{0, 0}, {4, 1}, {1, 4}}}, 128, 128 - 7.5},
      {"the same, wound the other way", {big, {{0, 0}, {1, 4}, {4, 1}}}, 128 - 7.5, 128 - 7.5},
      {"a hole touching the outline at a point", {square(0, 0, 10), {{5, 0}, {3, 3}, {5, 6}, {7, 3}}}, 88, 88},
      {"the same, wound like the outline", {square(0, 0, 10), {{5, 0}, {7, 3}, {5, 6}, {3, 3}}}, 100, 88},
      {"a hole reaching out of its outline", {square(0, 0, 10), {{5, 2}, {5, 8}, {15, 8}, {15, 2}}}, 100, 100},
      {"overlapping squares", {square(0, 0, 4), square(2, 2, 4)}, 28, 24},
      {"a figure eight", {{{0, 0}, {4, 4}, {8, 0}, {8, 4}, {4, 0}, {0, 4}}}, 16, 16},
      {"a side walked back and forth", {{{0, 0}, {4, 0}, {4, 4}, {4, 2}, {4, 4}, {0, 4}}}, 16, 16},
      {"holes touching each other at a corner",
       {square(0, 0, 10), {{2, 2}, {2, 8}, {5, 5}}, {{5, 5}, {8, 8}, {8, 2}}},
       82,
       82},
      {"squares sharing a side, wound apart", {square(0, 0, 4), reversed(square(4, 0, 4))}, 32, 32},
      {"a chain of diamonds drawn as one outline",
       {[] {
         SvgPath chain{{0, 0}};
         for (int i = 0; i < 20; ++i) chain.insert(chain.end(), {{2.0f * i + 1, -1}, {2.0f * i + 2, 0}});
         for (int i = 19; i >= 0; --i) chain.insert(chain.end(), {{2.0f * i + 1, 1}, {2.0f * i, 0}});
         chain.pop_back();
         return chain;
       }()},
       40,
       40},
  };
  for (const Case& c : cases) {
    for (const bool even_odd : {false, true}) {
      const double expected = even_odd ? c.even_odd : c.nonzero;
      const auto mesh = extrude_svg_paths(c.contours, even_odd, 1);
      EXPECT_TRUE(mesh) << c.name << (even_odd ? ", even-odd" : ", nonzero");
      if (!mesh) continue;
      EXPECT_TRUE(is_closed_solid(*mesh)) << c.name << (even_odd ? ", even-odd" : ", nonzero");
      EXPECT_NEAR(top_cap_area(*mesh, 0.5f), expected, 1e-4 * expected)
          << c.name << (even_odd ? ", even-odd" : ", nonzero");
      // Nothing lands outside the outlines' bounds: the lowest point stays
      // the lowest, the width stays the width.
      float low_x = INFINITY, low_y = INFINITY, high_x = -INFINITY, high_y = -INFINITY;
      for (const SvgPath& contour : c.contours) {
        for (const Vector2 p : contour) {
          low_x = std::min(low_x, p.x), low_y = std::min(low_y, p.y);
          high_x = std::max(high_x, p.x), high_y = std::max(high_y, p.y);
        }
      }
      for (const Vertex& v : mesh->vertices) {
        EXPECT_TRUE(v.position.x >= low_x && v.position.x <= high_x && v.position.y >= low_y && v.position.y <= high_y)
            << c.name << ": " << v.position.x << ", " << v.position.y;
      }
    }
  }
  // Corners come back exactly as given, however the floats fall on
  // Clipper's grid: two squares at odd positions overlap.
  const SvgPath a{{0.1f, 0.3f}, {7.7f, 0.3f}, {7.7f, 5.9f}, {0.1f, 5.9f}};
  const SvgPath b{{3.3f, 2.2f}, {9.1f, 2.2f}, {9.1f, 8.7f}, {3.3f, 8.7f}};
  const auto overlap = extrude_svg_paths(std::vector<SvgPath>{a, b}, false, 1);
  ASSERT_TRUE(overlap);
  for (const SvgPath& square : {a, b}) {
    for (const Vector2 p : square) {
      if (p == Vector2{7.7f, 5.9f} || p == Vector2{3.3f, 2.2f}) continue;  // inside the other square
      EXPECT_TRUE(std::ranges::any_of(overlap->vertices,
                                      [&](const Vertex& v) { return v.position.x == p.x && v.position.y == p.y; }))
          << p.x << ", " << p.y;
    }
  }
}

// With a tolerance, a corner that close to another outline's side becomes a
// corner of it, wherever the grid that finds them draws its cells: here a
// steep side's neighbouring column holds the corner (squares far below put
// column bounds between them, squares far to the right row bounds between
// the corner and the side's top), and only the side's stretch grown by the
// tolerance reaches it there.
TEST(TraceFilledOutlines, CornersCloseToASideJoinIt) {
  using ClipperLib::IntPoint;
  ClipperLib::Paths rings{
      {{0, 0}, {100'000, 0}, {100'001, 10'000'000}},                       // its right side all but upright
      {{101'001, 5'000'000}, {300'000, 4'000'000}, {300'000, 6'000'000}},  // its left corner 1,000 off that side
  };
  for (int k = 0; k < 100; ++k) {
    const ClipperLib::cInt x = 100'100 + 8 * k, y = -1'000'000 - 100'000 * k;
    rings.push_back({{x, y}, {x + 3000, y}, {x + 3000, y + 3000}, {x, y + 3000}});
    // And rows between the corner and the side's top, far to the right.
    const ClipperLib::cInt far_x = 400'000 + 5000 * k, far_y = 6'500'000 + 30'000 * k;
    rings.push_back({{far_x, far_y}, {far_x + 3000, far_y}, {far_x + 3000, far_y + 3000}, {far_x, far_y + 3000}});
  }
  const IntPoint corner{101'001, 5'000'000};
  const auto on_the_first = [&](const std::vector<detail::IntRegion>& regions) {
    return std::ranges::any_of(regions, [&](const detail::IntRegion& region) {
      return std::ranges::find(region.outer, IntPoint{0, 0}) != region.outer.end() &&
             std::ranges::find(region.outer, corner) != region.outer.end();
    });
  };
  bool moved = false;
  const auto exact = detail::trace_filled_outlines(rings, 0, &moved);
  ASSERT_TRUE(exact);
  EXPECT_FALSE(moved);
  EXPECT_FALSE(on_the_first(*exact));
  const auto snapped = detail::trace_filled_outlines(rings, 1024, &moved);
  ASSERT_TRUE(snapped);
  EXPECT_TRUE(moved);
  EXPECT_TRUE(on_the_first(*snapped));
}

// A long chain of diamonds drawn as one outline touching itself at every
// link: its corners lie on three lines only, which must not crowd the grid
// that finds corners on sides past its budget.
TEST(ExtrudeSvgPaths, ALongTouchingChainCloses) {
  ScopedSeededIds ids(11);
  constexpr int kDiamonds = 4500;
  SvgPath chain{{0, 0}};
  for (int i = 0; i < kDiamonds; ++i) chain.insert(chain.end(), {{2.0f * i + 1, -1}, {2.0f * i + 2, 0}});
  for (int i = kDiamonds - 1; i >= 0; --i) chain.insert(chain.end(), {{2.0f * i + 1, 1}, {2.0f * i, 0}});
  chain.pop_back();
  const auto mesh = extrude_svg_paths(std::vector<SvgPath>{chain}, false, 1);
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(is_closed_solid(*mesh));
  EXPECT_EQ(component_count(*mesh), std::size_t{kDiamonds});
  EXPECT_NEAR(testing::upper_cap_area(*mesh), 2.0 * kDiamonds, 1e-3);
}

TEST(ExtrudeSvgPaths, FlatOrNonFiniteShapesFail) {
  EXPECT_FALSE(extrude_svg_paths(std::vector<SvgPath>{SvgPath{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, false, 1));
  EXPECT_FALSE(extrude_svg_paths(std::vector<SvgPath>{SvgPath{{0, 0}, {INFINITY, 0}, {1, 1}}}, false, 1));
  EXPECT_FALSE(extrude_svg_paths(std::vector<SvgPath>{SvgPath{{0, 0}, {NAN, 0}, {1, 1}}}, false, 1));
}

TEST(ExtrudeSvgPaths, ThinAndTinyShapesAreKept) {
  // Tolerances follow the shape: a sliver 0.0001 high is no flat face, and
  // a shape 1e-4 across extruded 10 deep is as sound as one 1 across.
  ScopedSeededIds ids(4);
  const auto sliver =
      extrude_svg_paths(std::vector<SvgPath>{SvgPath{{0, 0}, {0.1f, 0}, {0.1f, 0.0001f}}}, false, 0.01f);
  ASSERT_TRUE(sliver);
  EXPECT_TRUE(is_closed_solid(*sliver));
  for (const float side : {1e-4f, 1.0f, 1e4f}) {
    SvgPath notched{{0, 0}, {side, 0}, {side, side}, {side / 2, side / 1000}, {0, side}};
    const auto mesh = extrude_svg_paths(std::vector<SvgPath>{notched}, false, 10);
    ASSERT_TRUE(mesh) << side;
    // Not convex, but drawn whole by the fan from its notch: one face a cap.
    EXPECT_EQ(counts(*mesh), (Counts{10, 7, 15})) << side;
    EXPECT_TRUE(caps_fan_from_first_corner(*mesh)) << side;
    EXPECT_TRUE(is_closed_solid(*mesh)) << side;
  }
}

std::vector<SvgRingEntry> entries(const SvgPath& path, std::uint64_t first_tag) {
  std::vector<SvgRingEntry> out;
  for (const Vector2& p : path) out.push_back({p, first_tag++});
  return out;
}

std::vector<Vector2> points_of(const std::vector<SvgRingEntry>& ring) {
  std::vector<Vector2> out;
  for (const SvgRingEntry& e : ring) out.push_back(e.point);
  return out;
}

TEST(BridgeHoles, SquareWithHoleGivesTheListedTriangles) {
  const SvgPath outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const SvgPath hole{{3, 3}, {3, 7}, {7, 7}, {7, 3}};
  const auto merged = bridge_holes(entries(outer, 0), std::vector<std::vector<SvgRingEntry>>{entries(hole, 4)});
  // The hole joins at its last point of largest x, (7,3), to (10,0).
  const std::vector<Vector2> want{{0, 0}, {10, 0}, {7, 3}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(points_of(merged), want);
  EXPECT_EQ(merged[2].tag, merged[6].tag);
  EXPECT_EQ(merged[1].tag, merged[7].tag);

  const auto triangles = ear_clip_polygon(points_of(merged));
  const std::vector<std::array<std::size_t, 3>> listed{{0, 1, 2}, {0, 2, 3}, {9, 0, 3}, {9, 3, 4},
                                                       {9, 4, 5}, {5, 6, 7}, {5, 7, 8}, {5, 8, 9}};
  EXPECT_EQ(triangles, listed);
}

TEST(BridgeHoles, RightmostHoleFirstAndLaterHolesMayJoinEarlierOnes) {
  const SvgPath outer{{0, 0}, {40, 0}, {40, 10}, {0, 10}};
  const SvgPath right = reversed(square(24, 4, 2));
  const SvgPath left = reversed(square(20, 4, 2));
  const auto merged =
      bridge_holes(entries(outer, 0), std::vector<std::vector<SvgRingEntry>>{entries(left, 4), entries(right, 8)});
  ASSERT_EQ(merged.size(), 4u + 6u + 6u);
  // The left hole's rightmost point (22,4) bridges to the right hole's (24,4).
  const auto at = std::ranges::find_if(merged, [](const SvgRingEntry& e) { return e.point == Vector2{22, 4}; });
  ASSERT_NE(at, merged.end());
  EXPECT_EQ(std::prev(at)->point, (Vector2{24, 4}));

  ScopedSeededIds ids(5);
  const auto mesh = extrude_svg_paths(std::vector<SvgPath>{outer, left, right}, true, 1);
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(is_closed_solid(*mesh));
  EXPECT_NEAR(top_cap_area(*mesh, 0.5f), 400 - 8, 1e-4);
}

TEST(BridgeHoles, BridgesPassNoHoleNotYetJoined) {
  // The nearest outline corner of the first hole lies behind the second
  // hole; a bridge through it would cut the second hole apart.
  ScopedSeededIds ids(6);
  const SvgPath outer{{0, 0}, {100, 0}, {100, 10}, {0, 10}};
  const SvgPath first = reversed(square(5, 4, 1));
  const SvgPath second = reversed({{2, 1}, {4, 1}, {4, 7}, {2, 7}});
  const auto mesh = extrude_svg_paths(std::vector<SvgPath>{outer, first, second}, true, 1);
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(is_closed_solid(*mesh));
  EXPECT_NEAR(top_cap_area(*mesh, 0.5f), 1000 - 1 - 12, 1e-3);
}

TEST(BridgeHoles, ManyHolesBridgeIntoEachOtherCleanly) {
  // A grid of holes in rows and columns: many ties in distance and many
  // bridge ends met twice along the outline.
  ScopedSeededIds ids(7);
  std::vector<SvgPath> contours{square(0, 0, 22)};
  double holes_area = 0;
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 5; ++column) {
      contours.push_back(reversed(square(2.0f + 4.0f * float(column), 2.0f + 4.0f * float(row), 2)));
      holes_area += 4;
    }
  }
  const auto mesh = extrude_svg_paths(contours, false, 1);
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(is_closed_solid(*mesh));
  EXPECT_NEAR(top_cap_area(*mesh, 0.5f), 22 * 22 - holes_area, 1e-3);
}

// Whether segments a-b and c-d share a point (touching counts).
bool segments_meet(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
  const auto side = [](Vector2 o, Vector2 p, Vector2 q) {
    const double v = (double(p.x) - o.x) * (double(q.y) - o.y) - (double(p.y) - o.y) * (double(q.x) - o.x);
    return (v > 0) - (v < 0);
  };
  const auto within = [](Vector2 p, Vector2 q, Vector2 r) {
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  const int d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && within(a, b, c)) || (d2 == 0 && within(a, b, d)) || (d3 == 0 && within(c, d, a)) ||
         (d4 == 0 && within(c, d, b));
}

// Whether two closed outlines (or one with itself, neighbours aside) meet.
bool outlines_meet(const SvgPath& p, const SvgPath& q) {
  const bool same = &p == &q;
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t j = same ? i + 1 : 0; j < q.size(); ++j) {
      if (same && (j == i + 1 || (i == 0 && j + 1 == q.size()))) continue;
      if (segments_meet(p[i], p[(i + 1) % p.size()], q[j], q[(j + 1) % q.size()])) return true;
    }
  }
  return false;
}

TEST(ExtrudeSvgPaths, EverySimpleOutlineWithSimpleHolesCloses) {
  // Star-shaped outlines and small holes on a whole-number grid, so that
  // points line up with one another all the time (as in drawn icons), holes
  // wound either way: every case must give one closed solid whose cap has
  // the outline's area less the holes'.
  std::mt19937 random(83);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  int tried = 0;
  while (tried < 400) {
    const int corners = 4 + below(12), radius = 6 + below(10);
    SvgPath outer;
    for (int k = 0; k < corners; ++k) {
      const double angle = 2 * std::numbers::pi * k / corners, r = radius * (0.5 + below(1000) / 2000.0);
      const Vector2 p{std::round(float(r * std::cos(angle))), std::round(float(r * std::sin(angle)))};
      if (outer.empty() || !(p == outer.back())) outer.push_back(p);
    }
    if (outer.size() > 1 && outer.front() == outer.back()) outer.pop_back();
    if (outer.size() < 3 || std::fabs(svg_path_signed_area(outer)) < 1 || outlines_meet(outer, outer)) continue;
    std::vector<SvgPath> contours{outer};
    double area = std::fabs(svg_path_signed_area(outer));
    for (int attempt = 1 + below(8); attempt > 0; --attempt) {
      const float x = float(below(2 * radius) - radius), y = float(below(2 * radius) - radius);
      const float w = float(1 + below(3)), h = float(1 + below(3));
      SvgPath hole = below(2) == 0 ? SvgPath{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}
                                   : SvgPath{{x, y}, {x + w, y}, {x, y + h}};
      if (below(2) == 0) std::ranges::reverse(hole);
      const bool fits = std::ranges::all_of(contours, [&](const SvgPath& other) {
        return !outlines_meet(hole, other) && (&other == &contours.front() ? svg_point_in_contour(hole[0], other)
                                                                           : !svg_point_in_contour(hole[0], other) &&
                                                                                 !svg_point_in_contour(other[0], hole));
      });
      if (!fits) continue;
      area -= std::fabs(svg_path_signed_area(hole));
      contours.push_back(std::move(hole));
    }
    ++tried;
    // Both fill rules: the even-odd rule takes the holes as they are, the
    // nonzero rule once they wind against the outline.
    for (const bool even_odd : {true, false}) {
      if (!even_odd) {
        for (std::size_t k = 1; k < contours.size(); ++k) {
          if ((svg_path_signed_area(contours[k]) > 0) == (svg_path_signed_area(outer) > 0)) {
            std::ranges::reverse(contours[k]);
          }
        }
      }
      const auto mesh = extrude_svg_paths(contours, even_odd, 1);
      ASSERT_TRUE(mesh) << tried;
      EXPECT_TRUE(is_closed_solid(*mesh)) << tried;
      EXPECT_NEAR(testing::upper_cap_area(*mesh), area, 1e-3) << tried;
    }
  }
}

TEST(EarClipPolygon, WeaklySimpleRules) {
  // A convex polygon: m - 2 triangles, the first at position 0.
  SvgPath convex;
  for (int i = 0; i < 7; ++i) {
    convex.push_back({std::cos(float(i) * 0.9f), std::sin(float(i) * 0.9f)});
  }
  const auto fan = ear_clip_polygon(convex);
  ASSERT_EQ(fan.size(), 5u);
  EXPECT_EQ(fan.front(), (std::array<std::size_t, 3>{6, 0, 1}));

  // Collinear points have no ear: the first is dropped, the rest emitted.
  EXPECT_EQ(ear_clip_polygon(SvgPath{{0, 0}, {1, 0}, {2, 0}, {3, 0}}),
            (std::vector<std::array<std::size_t, 3>>{{1, 2, 3}}));
  // Clockwise: no convex corner and no collinear one.
  EXPECT_TRUE(ear_clip_polygon(reversed(square(0, 0, 1))).empty());
}

TEST(FindContainingContours, SmallestLargerContourHoldingTheFirstPoint) {
  const std::vector<SvgPath> contours{square(0, 0, 10), square(1, 1, 8), square(2, 2, 1), square(20, 0, 10),
                                      square(2, 2, 1)};
  std::vector<float> areas;
  for (const SvgPath& c : contours) areas.push_back(svg_path_signed_area(c));
  const auto parents = find_containing_contours(contours, areas);
  const std::vector<std::optional<std::size_t>> want{std::nullopt, 0, 1, std::nullopt, 1};
  EXPECT_EQ(parents, want);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
