/*
 * Feeds small hand-made or seeded shapes to the scene geometry functions and compares the output
 * with values worked out independently. The painting tests share one fixture: it makes a triangle
 * and an empty grid, a test paints some cells, and the split appends draw records whose count,
 * positions or summed area are then checked. Other tests cover interpolation, normals, centroids,
 * screen quads, bounds and visibility. Ids are drawn from a source seeded by the test class, which
 * is set up before each test body runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "support/pick_scenes.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using testing::object_with_mesh;

void expect_near(Vector3 a, Vector3 b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// One triangle on y = 0 with the frame mapping object x, z straight to the
// paint grid's u, v over [0, 4].
struct PaintFixture {
  PolygonFrame frame{{0, 0}, {4, 4}, {1, 0, 0}, {0, 0, 1}};
  DrawRecord triangle;
  IdMap<Vector3> colours;
  Uuid red = new_uuid();
  // World and local positions start out equal, so any difference between them in a record comes
  // from the split. Only red gets a colour; any other id acts as a material that no longer exists.
  PaintFixture(Vector3 a, Vector3 b, Vector3 c) {
    triangle.positions = {a, b, c};
    triangle.local_positions = {a, b, c};
    triangle.object_id = new_uuid();
    triangle.face_id = new_uuid();
    colours[red] = {1, 0, 0};
  }
  StoredGrid grid(std::uint64_t columns, std::uint64_t rows) const {
    StoredGrid g;
    g.columns = columns;
    g.rows = rows;
    g.subdivisions = std::max(columns, rows);
    // An empty optional is an unpainted cell. Cells are stored row after row, so a cell's index is
    // row * columns + column.
    g.cells.assign(columns * rows, std::nullopt);
    return g;
  }
};

class SceneGeometry : public ::testing::Test {
  ScopedSeededIds ids_{11};
};

TEST_F(SceneGeometry, TriangleInsideOnePaintedCellGetsACopyBelowAndAbove) {
  // Inside cell (1, 2) of a 4 x 4 grid over [0, 4]: x in [1, 2], z in [2, 3].
  PaintFixture fixture({1.2f, 0, 2.2f}, {1.2f, 0, 2.8f}, {1.8f, 0, 2.2f});
  StoredGrid grid = fixture.grid(4, 4);
  grid.cells[2 * 4 + 1] = fixture.red;
  std::vector<DrawRecord> records;
  // The last argument says whether the triangle lies on a side of the object's box: false gives
  // two copies, true only the outer one.
  split_paint_cells(records, fixture.triangle, grid, fixture.frame, fixture.colours, false);
  ASSERT_EQ(records.size(), 2u);
  const Vector3 normal{0, 1, 0};  // (b - a) x (c - a) of this winding
  for (std::size_t i = 0; i < 3; ++i) {
    // The copies are shifted 0.01 along the normal, one to each side. Only the world positions
    // move; the local ones stay on the face, which lets the area checks below measure them
    // directly.
    expect_near(records[0].positions[i], fixture.triangle.positions[i] - normal * 0.01f);
    expect_near(records[1].positions[i], fixture.triangle.positions[i] + normal * 0.01f);
    expect_near(records[0].local_positions[i], fixture.triangle.local_positions[i]);
  }
  EXPECT_EQ(records[0].material_id, fixture.red);
  EXPECT_EQ(records[0].face_id, fixture.triangle.face_id);
  // The material's red channel is 1, so the record's red is the shading factor itself, about
  // 0.7512. Green is 0 and stays exactly 0 under any factor, hence the exact compare.
  EXPECT_NEAR(records[0].color.x, 0.34f + 0.55f * 0.74763095f, 1e-5f);
  EXPECT_EQ(records[0].color.y, 0.0f);

  // On a side of the object's box only the outer copy is drawn.
  records.clear();
  split_paint_cells(records, fixture.triangle, grid, fixture.frame, fixture.colours, true);
  ASSERT_EQ(records.size(), 1u);
  expect_near(records[0].positions[0], fixture.triangle.positions[0] + normal * 0.01f);
}

TEST_F(SceneGeometry, PaintCellsThatCannotBeDrawnAreSkipped) {
  struct Case {
    const char* what;
    std::size_t cell;
    bool known_material;
    bool long_list;
    std::size_t records;
  };
  // The triangle covers x in [1, 2], z in [1.5, 2].
  const Case cases[] = {
      {"a cell the triangle covers", 1 * 4 + 1, true, false, 2},
      {"a cell only touching the triangle's box", 1 * 4 + 2, true, false, 0},
      {"a deleted material", 1 * 4 + 1, false, false, 0},
      {"a cell past the last row ends the split", 4 * 4 + 1, true, true, 0},
  };
  for (const Case& c : cases) {
    PaintFixture fixture({1, 0, 1.5f}, {2, 0, 1.5f}, {1, 0, 2});
    StoredGrid grid = fixture.grid(4, 4);
    // Six rows of storage while the grid still says four: index 17 is then a valid element to
    // write, yet lies in row 4, outside the declared rows 0 to 3.
    if (c.long_list) grid.cells.resize(6 * 4);
    grid.cells[c.cell] = c.known_material ? fixture.red : new_uuid();
    std::vector<DrawRecord> records;
    split_paint_cells(records, fixture.triangle, grid, fixture.frame, fixture.colours, false);
    EXPECT_EQ(records.size(), c.records) << c.what;
  }
}

TEST_F(SceneGeometry, PaintCellClippingFollowsTheTriangle) {
  // A triangle over four cells of a 2 x 2 grid: each painted cell keeps its
  // part of the triangle, and the parts cover the triangle.
  PaintFixture fixture({0, 0, 0}, {4, 0, 0}, {0, 0, 4});
  StoredGrid grid = fixture.grid(2, 2);
  for (auto& cell : grid.cells) cell = fixture.red;
  std::vector<DrawRecord> records;
  // Outer copies only; with both copies each part would be counted twice and the area would come
  // to 16.
  split_paint_cells(records, fixture.triangle, grid, fixture.frame, fixture.colours, true);
  double area = 0;
  for (const DrawRecord& record : records) {
    const Vector3 n = cross(record.local_positions[1] - record.local_positions[0],
                            record.local_positions[2] - record.local_positions[0]);
    area += 0.5 * std::sqrt(static_cast<double>(dot(n, n)));
    // The slanted side is x + z = 4, so a corner beyond it means a cell was not cut to the
    // triangle.
    for (const Vector3& p : record.local_positions) EXPECT_LE(p.x + p.z, 4.0f + 1e-4f);
  }
  // The cell at the origin lies wholly inside and gives 4, its two neighbours give half a cell, 2
  // each, and the far cell touches only at (2, 2): 4 + 2 + 2 + 0 = 8.
  EXPECT_NEAR(area, 8.0, 1e-4);
}

// The area of a triangle inside a rectangle (the plane's x and z), by
// clipping it to each side in turn.
double area_inside(std::array<Vector3, 3> triangle, double x0, double x1, double z0, double z1) {
  std::vector<std::array<double, 2>> polygon;
  for (const Vector3& p : triangle) polygon.push_back({p.x, p.z});
  // Keeps the part where sign * (coordinate - plane) is at least 0: sign 1 makes the plane a lower
  // bound, -1 an upper one. Points on the plane count as inside.
  const auto clip = [&](int axis, double plane, double sign) {
    std::vector<std::array<double, 2>> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      // The previous corner, wrapping from the first to the last. The size is added before
      // subtracting because the index is unsigned.
      const auto& a = polygon[(i + polygon.size() - 1) % polygon.size()];
      const auto& b = polygon[i];
      const bool in_a = sign * (a[axis] - plane) >= 0, in_b = sign * (b[axis] - plane) >= 0;
      if (in_a != in_b) {
        // One end is inside and the other outside, so the two coordinates differ and the division
        // is never by zero. From 1 to 5 with the plane at 4, t = 0.75.
        const double t = (plane - a[axis]) / (b[axis] - a[axis]);
        out.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
      }
      // The crossing goes in before the corner, which keeps the outline in order for the area sum
      // below.
      if (in_b) out.push_back(b);
    }
    polygon = out;
  };
  clip(0, x0, 1), clip(0, x1, -1), clip(1, z0, 1), clip(1, z1, -1);
  double twice = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const auto& a = polygon[i];
    const auto& b = polygon[(i + 1) % polygon.size()];
    twice += a[0] * b[1] - a[1] * b[0];
  }
  // The sum is negative for one winding, and random triangles come in both. A polygon clipped away
  // entirely gives 0.
  return std::abs(twice) / 2;
}

// The pieces of a grid cover the triangle where it lies in painted cells,
// whatever cells its box reaches: the split looks only at the rows and
// columns near the triangle, and must miss none.
TEST_F(SceneGeometry, PaintCellsCoverThePaintedPartOfTheTriangle) {
  std::mt19937 random(3);
  // Reaches past the grid's [0, 4] on each side, so triangles can hang over its border.
  std::uniform_real_distribution<float> coordinate(-0.3f, 4.3f);
  // Unequal counts, so mixing up rows and columns would put the painted cells in the wrong place.
  constexpr std::size_t kColumns = 37, kRows = 23;
  for (int round = 0; round < 40; ++round) {
    PaintFixture fixture({coordinate(random), 0, coordinate(random)}, {coordinate(random), 0, coordinate(random)},
                         {coordinate(random), 0, coordinate(random)});
    StoredGrid grid = fixture.grid(kColumns, kRows);
    double painted_area = 0;
    for (std::size_t i = 0; i < grid.cells.size(); ++i) {
      if (random() % 3 != 0) continue;
      grid.cells[i] = fixture.red;
      const double w = 4.0 / kColumns, h = 4.0 / kRows;
      // Index 40 is column 3 of row 1, as 40 = 1 * 37 + 3.
      const double x = static_cast<double>(i % kColumns) * w, z = static_cast<double>(i / kColumns) * h;
      painted_area += area_inside(fixture.triangle.positions, x, x + w, z, z + h);
    }
    std::vector<DrawRecord> records;
    split_paint_cells(records, fixture.triangle, grid, fixture.frame, fixture.colours, true);
    double area = 0;
    for (const DrawRecord& record : records) {
      const Vector3 n = cross(record.local_positions[1] - record.local_positions[0],
                              record.local_positions[2] - record.local_positions[0]);
      area += 0.5 * std::sqrt(static_cast<double>(dot(n, n)));
    }
    // The allowance grows with the area, since the pieces are in float while the reference is
    // clipped in double.
    EXPECT_NEAR(area, painted_area, 1e-3 + 1e-4 * painted_area) << round;
  }
}

TEST_F(SceneGeometry, InterpolationAcceptsPointsOnTheEdge) {
  const std::array<Vector2, 3> frame{Vector2{0, 0}, {1, 0}, {0, 1}};
  const std::array<Vector3, 3> world{Vector3{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  const std::array<Vector3, 3> local{Vector3{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const auto on_edge = interpolate_in_triangle(frame, world, local, {0.5f, -0.00005f});
  ASSERT_TRUE(on_edge);
  // The weights are not clamped to the triangle: a v of -0.00005 times the world height 2 gives y
  // = -0.0001, slightly outside. Twenty times further out, the next point is refused.
  expect_near(on_edge->world, {1, -0.0001f, 0});
  EXPECT_FALSE(interpolate_in_triangle(frame, world, local, {0.5f, -0.001f}));
  // Corners on one line enclose no area, so there are no weights to interpolate with.
  const std::array<Vector2, 3> flat{Vector2{0, 0}, {1, 0}, {2, 0}};
  EXPECT_FALSE(interpolate_in_triangle(flat, world, local, {0.5f, 0}));
  EXPECT_EQ(collect_cell_points_in_triangle(std::vector<Vector2>{{0.2f, 0.2f}, {2, 2}}, frame, world, local).size(),
            1u);
}

TEST_F(SceneGeometry, FirstPolygonNormalSkipsCollinearCorners) {
  // The first three corners lie on one line; the fourth is needed to find the plane.
  const std::vector<Vector3> quad{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, -1}};
  const auto normal = first_polygon_normal(quad);
  ASSERT_TRUE(normal);
  expect_near(*normal, {0, 1, 0});
  EXPECT_FALSE(first_polygon_normal(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}}));
  EXPECT_FALSE(first_polygon_normal(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
}

TEST_F(SceneGeometry, CentroidTakesAnyCount) {
  EXPECT_FALSE(points_centroid({}));
  EXPECT_EQ(points_centroid(std::vector<Vector3>{{1, 2, 3}}), (Vector3{1, 2, 3}));
  // Face handles of big meshes need centroids of more than 65,535 points.
  const std::vector<Vector3> many(65536, Vector3{0.5f, -1, 2});
  // An exact compare works because these sums (32768, -65536 and 131072) and the partial sums
  // before them fit a float without rounding.
  EXPECT_EQ(points_centroid(many), (Vector3{0.5f, -1, 2}));
}

TEST_F(SceneGeometry, ScreenSegmentQuads) {
  const ViewportRect rect{0, 0, 100, 100};
  std::vector<OverlayVertex> out;
  // A segment of no length has no direction to widen across, so nothing is added.
  push_screen_segment_quad(out, {10, 10, 0.5f}, {10, 10, 0.5f}, 2, {1, 1, 1}, rect);
  EXPECT_TRUE(out.empty());
  push_screen_segment_quad(out, {10, 50, 0}, {90, 50, 0}, 4, {1, 0, 0}, rect);
  ASSERT_EQ(out.size(), 6u);
  for (const OverlayVertex& v : out) {
    EXPECT_EQ(v.position.z, 0.0f);  // depth 0 stays 0
    EXPECT_EQ(v.alpha, 1.0f);
    // The rectangle's 100 pixels span 2 units, so 2 pixels are 0.04.
    EXPECT_NEAR(std::abs(v.position.y), 0.04f, 1e-6f);  // 2 pixels either side of the middle row
  }
  EXPECT_NEAR(out[0].position.x, -0.8f, 1e-6f);
  EXPECT_NEAR(out[1].position.x, 0.8f, 1e-6f);
  out.clear();
  push_screen_segment_quad(out, {0, 0, 0.5f}, {0, 10, 0.25f}, 1, {1, 0, 0}, rect);
  // Each end keeps its own depth, drawn 1e-6 nearer.
  EXPECT_NEAR(out[0].position.z, 0.5f - 1e-6f, 1e-9f);
  EXPECT_NEAR(out[1].position.z, 0.25f - 1e-6f, 1e-9f);
}

// Every corner is exactly the pixel offset put through screen_to_ndc_x and
// _y, on an offset rectangle, whatever the direction.
TEST_F(SceneGeometry, ScreenSegmentQuadCornersAreThePixelMapping) {
  const ViewportRect rect{7, 13, 333, 217};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pixel(-50.0f, 400.0f);
  std::uniform_real_distribution<float> depth(0.0f, 1.0f);
  for (int i = 0; i < 200; ++i) {
    const ScreenPoint a{pixel(rng), pixel(rng), depth(rng)};
    const ScreenPoint b{pixel(rng), pixel(rng), depth(rng)};
    const float width = 0.5f + depth(rng) * 4;
    std::vector<OverlayVertex> out;
    push_screen_segment_quad(out, a, b, width, {0.1f, 0.2f, 0.3f}, rect);
    ASSERT_EQ(out.size(), 6u);
    const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    // The direction turned a quarter and scaled to half the width. The corners are compared
    // exactly, so this arithmetic must keep its order of operations; an equivalent form could
    // round differently and fail.
    const float ox = -(b.y - a.y) / length * (width / 2);
    const float oy = (b.x - a.x) / length * (width / 2);
    const auto at = [&](float x, float y, float d) {
      return OverlayVertex{
          {screen_to_ndc_x(x, rect), screen_to_ndc_y(y, rect), std::max(d - 1e-6f, 0.0f)}, {0.1f, 0.2f, 0.3f}, 1.0f};
    };
    const OverlayVertex a_plus = at(a.x + ox, a.y + oy, a.depth);
    const OverlayVertex b_plus = at(b.x + ox, b.y + oy, b.depth);
    const OverlayVertex b_minus = at(b.x - ox, b.y - oy, b.depth);
    const OverlayVertex a_minus = at(a.x - ox, a.y - oy, a.depth);
    // Two triangles sharing the diagonal from a_plus to b_minus.
    EXPECT_EQ(out, (std::vector<OverlayVertex>{a_plus, b_plus, b_minus, a_plus, b_minus, a_minus}));
  }
}

TEST_F(SceneGeometry, ObjectBoundsFromDrawRecords) {
  const Uuid object = new_uuid();
  DrawRecord record;
  record.object_id = object;
  // Only the NaN coordinate is passed over: the same corner still supplies the largest x, 1, and
  // the smallest z, -2.
  record.positions = {Vector3{0, 0, 0}, {1, std::nanf(""), -2}, {0.5f, 3, 1}};
  const DrawList list = testing::list_of_records(std::span(&record, 1));
  const auto bounds = object_bounds_from_draw_records(list, object, std::nullopt);
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->min, (Vector3{0, 0, -2}));
  EXPECT_EQ(bounds->max, (Vector3{1, 3, 1}));
  const Bounds3 start{{-1, -1, -1}, {0, 0, 0}};
  // An object with no records returns the starting bounds unchanged, or nothing when there are
  // none.
  EXPECT_EQ(object_bounds_from_draw_records(list, new_uuid(), start), start);
  EXPECT_FALSE(object_bounds_from_draw_records(list, new_uuid(), std::nullopt));
}

TEST_F(SceneGeometry, DrawnObjectsFollowTheParentChain) {
  SceneObject a = object_with_mesh("A", Mesh{});
  SceneObject b = object_with_mesh("B", Mesh{});
  b.parent_id = a.id;
  a.parent_id = b.id;  // a cycle ends the walk
  std::vector<SceneObject> objects{a, b};
  EXPECT_TRUE(is_object_drawn(objects[1], index_objects_by_id(objects)));
  // The vector holds copies, so edits go to its elements, and the index is built again for each
  // check.
  objects[0].is_visible = false;
  EXPECT_FALSE(is_object_drawn(objects[1], index_objects_by_id(objects)));
  // A parent id that names no object ends the walk, so the hidden object no longer matters.
  objects[1].parent_id = new_uuid();
  EXPECT_TRUE(is_object_drawn(objects[1], index_objects_by_id(objects)));
  EXPECT_TRUE(is_object_drawn(objects[1], ObjectIndex{}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
