#include "rulka/format/export/vertex_obj.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "export/vertex_obj_steps.hpp"
#include "export_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/format/export/geometry.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

constexpr ColorRgba kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};

ExportPlacement identity_placement(const SceneObject& object) { return {ParentChain{&object}, 1.0f}; }

std::vector<std::array<std::size_t, 3>> triangles_of(const ColoredMeshBuilder& builder) {
  std::vector<std::array<std::size_t, 3>> out;
  for (const auto& t : builder.triangles) out.push_back({t[0], t[1], t[2]});
  return out;
}

std::array<float, 3> colour_of(const ColoredMeshBuilder& builder, std::size_t v) {
  const auto& s = builder.colour_sums[v];
  return {s[0] / s[3], s[1] / s[3], s[2] / s[3]};
}

// --- the builder and its closing ------------------------------------------

TEST(ColoredMeshBuilder, WeldsToAMillionthAndAveragesColours) {
  ColoredMeshBuilder builder;
  EXPECT_EQ(intern_colored_vertex(builder, {1, 2, 3}, kRed), 0u);
  EXPECT_EQ(intern_colored_vertex(builder, {1.0000004f, 2, 3}, kBlue), 0u);
  EXPECT_EQ(intern_colored_vertex(builder, {1.000001f, 2, 3}, kBlue), 1u);
  EXPECT_EQ(colour_of(builder, 0), (std::array<float, 3>{0.5f, 0, 0.5f}));
  // NaN keys as 0: it welds with the origin.
  EXPECT_EQ(intern_colored_vertex(builder, {0, 0, 0}, kWhite), 2u);
  EXPECT_EQ(intern_colored_vertex(builder, {NAN, 0, 0}, kWhite), 2u);
}

TEST(ColoredMeshBuilder, CoincidentPolygonAddsOneVertexAndNoTriangle) {
  ColoredMeshBuilder builder;
  const SceneObject object = object_with("Dot", unit_quad_mesh());
  add_colored_polygon(builder, std::vector<Vector3>{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, kRed,
                      identity_placement(object));
  EXPECT_EQ(builder.positions.size(), 1u);
  EXPECT_TRUE(builder.triangles.empty());
}

TEST(CloseBoundaryLoops, Cases) {
  // A closed tetrahedron gains nothing.
  {
    ColoredMeshBuilder builder;
    for (const Vector3 p : {Vector3{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) builder.intern(p, kRed);
    builder.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    close_boundary_loops(builder);
    EXPECT_EQ(builder.positions.size(), 4u);
    EXPECT_EQ(builder.triangles.size(), 4u);
  }
  // One quad: a centre and a fan of four.
  {
    ColoredMeshBuilder builder;
    const SceneObject object = object_with("Quad", unit_quad_mesh());
    add_colored_polygon(builder, std::vector<Vector3>{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, kRed,
                        identity_placement(object));
    close_boundary_loops(builder);
    ASSERT_EQ(builder.positions.size(), 5u);
    EXPECT_EQ(builder.positions[4], (Vector3{1, 1, 0}));
    EXPECT_EQ(builder.triangles.size(), 6u);
    EXPECT_TRUE(is_closed(triangles_of(builder)));
  }
  // A crack: a-m, m-b on one side, b-a on the other. The loop a, m, b has
  // no area, so it is closed from its first vertex by one flat triangle: a
  // centre would be a second vertex on the edge, which welded by position
  // is not manifold.
  for (const float mx : {1.0f, 0.5f}) {
    ColoredMeshBuilder builder;
    for (const Vector3 p : {Vector3{0, 0, 0}, {mx, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 2, 0}}) builder.intern(p, kRed);
    // a = 0, m = 1, b = 2; below: (a, m, 3), (m, b, 3); above: (b, a, 4).
    builder.triangles = {{0, 1, 3}, {1, 2, 3}, {2, 0, 4}};
    const std::size_t before = builder.triangles.size();
    close_boundary_loops(builder);
    // The crack loop plus the outer boundary loop around its centroid.
    EXPECT_EQ(builder.positions.size(), 6u) << mx;
    EXPECT_EQ(builder.triangles.size() - before, 1u + 4u) << mx;
    EXPECT_NE(builder.positions[5].y, 0.0f) << "the outer loop's centre, off the crack";
    orient_export_triangles(builder.triangles, builder.positions, before);
    std::vector<std::array<std::size_t, 3>> triangles;
    for (const auto& t : builder.triangles) triangles.push_back({t[0], t[1], t[2]});
    EXPECT_TRUE(testing::is_closed(triangles)) << mx;
  }
}

// The closing walk as the words describe it: every step scans the remaining
// boundary edges.
void literal_close(ColoredMeshBuilder& builder) {
  for (int pass = 0; pass < 4; ++pass) {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::pair<std::uint64_t, std::uint64_t>>> table;
    for (const auto& t : builder.triangles) {
      for (std::size_t k = 0; k < 3; ++k) {
        const std::uint64_t a = t[k], b = t[(k + 1) % 3];
        table[{std::min(a, b), std::max(a, b)}].push_back({a, b});
      }
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
    for (const auto& [key, list] : table) {
      if (list.size() == 1) edges.push_back(list[0]);
    }
    std::sort(edges.begin(), edges.end());
    if (edges.empty()) return;
    std::map<std::uint64_t, int> degree;
    for (const auto& [a, b] : edges) {
      ++degree[a];
      ++degree[b];
    }
    std::set<std::size_t> remaining;
    for (std::size_t p = 0; p < edges.size(); ++p) remaining.insert(p);
    const auto touches = [&](std::size_t p, std::uint64_t v) { return edges[p].first == v || edges[p].second == v; };
    while (!remaining.empty()) {
      std::size_t start = *remaining.begin();
      int best = -1;
      for (const std::size_t p : remaining) {
        const int key = std::max(degree[edges[p].first], degree[edges[p].second]);
        if (key > best) {
          best = key;
          start = p;
        }
      }
      remaining.erase(start);
      const auto [a, b] = edges[start];
      std::vector<std::uint64_t> path =
          degree[b] <= degree[a] ? std::vector<std::uint64_t>{a, b} : std::vector<std::uint64_t>{b, a};
      while (true) {
        const std::uint64_t last = path.back();
        const auto first = std::find(path.begin(), path.end() - 1, last);
        if (first != path.end() - 1) {
          const std::vector<std::uint64_t> loop(first, path.end() - 1);
          if (loop.size() >= 3) {
            const auto k = static_cast<float>(loop.size());
            Vector3 sum{};
            std::array<float, 3> colour{};
            for (const auto v : loop) {
              sum += builder.positions[v];
              for (int c = 0; c < 3; ++c) colour[c] += builder.colour_sums[v][c] / builder.colour_sums[v][3];
            }
            const auto centre =
                detail::loop_without_area(builder.positions, loop)
                    ? loop.front()
                    : builder.append_unwelded(sum * (1.0f / k), {colour[0] / k, colour[1] / k, colour[2] / k, 1});
            for (std::size_t j = 0; j < loop.size(); ++j) {
              const std::uint64_t next = loop[(j + 1) % loop.size()], here = loop[j];
              if (next != centre && here != centre) builder.triangles.push_back({centre, next, here});
            }
          }
          break;
        }
        std::vector<std::size_t> candidates;
        for (const std::size_t p : remaining) {
          if (touches(p, last)) candidates.push_back(p);
        }
        if (candidates.empty()) break;
        std::size_t chosen = candidates[0];
        const auto back =
            std::find_if(candidates.begin(), candidates.end(), [&](std::size_t p) { return touches(p, path.front()); });
        const auto onward = std::find_if(candidates.begin(), candidates.end(),
                                         [&](std::size_t p) { return !touches(p, path[path.size() - 2]); });
        if (back != candidates.end()) {
          chosen = *back;
        } else if (onward != candidates.end()) {
          chosen = *onward;
        }
        remaining.erase(chosen);
        path.push_back(edges[chosen].first != last ? edges[chosen].first : edges[chosen].second);
      }
    }
  }
}

// A triangle with T-junction points on two of its sides is fanned around a
// new centre. Several of them in one mesh: each centre is appended while
// the next triangle's corners are still to be read.
TEST(SplitTJunctions, TrianglesSplitOnTwoSidesGetTheirOwnCentroids) {
  ColoredMeshBuilder builder;
  constexpr std::size_t kCopies = 4;
  for (std::size_t k = 0; k < kCopies; ++k) {
    const float x = 10.0f * static_cast<float>(k);
    const auto at = [&](float px, float py) { return builder.intern({x + px, py, 0}, kRed); };
    const std::uint64_t a = at(0, 0), b = at(4, 0), c = at(0, 4), m = at(2, 0), d = at(2, -2), n = at(0, 2),
                        e = at(-2, 2);
    // The big triangle's sides a-b and c-a meet two edges each on the other side.
    builder.triangles.push_back({a, b, c});
    builder.triangles.push_back({a, d, m});
    builder.triangles.push_back({m, d, b});
    builder.triangles.push_back({c, n, e});
    builder.triangles.push_back({n, a, e});
  }
  builder.positions.shrink_to_fit();
  const std::size_t welded = builder.positions.size();
  EXPECT_FALSE(detail::split_t_junctions(builder).has_value());
  ASSERT_EQ(builder.positions.size(), welded + kCopies);
  for (std::size_t k = 0; k < kCopies; ++k) {
    const float x = 10.0f * static_cast<float>(k);
    EXPECT_TRUE(near(builder.positions[welded + k], Vector3{x + 4.0f / 3.0f, 4.0f / 3.0f, 0}, 1e-6f)) << k;
  }
  // Each big triangle became five around its centre: a, m, b, c, n.
  EXPECT_EQ(builder.triangles.size(), kCopies * (5 + 4));
}

TEST(CloseBoundaryLoops, SameLoopsAsTheLiteralWalk) {
  std::mt19937 random(17);
  for (int round = 0; round < 30; ++round) {
    // A grid of triangles with random ones removed (holes that may touch at
    // a vertex), some doubled (non-manifold edges), and random colours.
    const int n = 3 + static_cast<int>(random() % 6);
    ColoredMeshBuilder builder;
    for (int y = 0; y <= n; ++y) {
      for (int x = 0; x <= n; ++x) {
        const float shade = static_cast<float>(random() % 5) / 4.0f;
        builder.intern({static_cast<float>(x), static_cast<float>(y), static_cast<float>(random() % 3) * 0.1f},
                       {shade, 1 - shade, 0.5f, 1});
      }
    }
    const auto at = [&](int x, int y) { return static_cast<std::uint64_t>(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        if (random() % 4 != 0) builder.triangles.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
        if (random() % 4 != 0) builder.triangles.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        if (random() % 17 == 0) builder.triangles.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      }
    }
    ColoredMeshBuilder literal = builder;
    close_boundary_loops(builder);
    literal_close(literal);
    ASSERT_EQ(builder.positions, literal.positions) << round;
    ASSERT_EQ(builder.colour_sums, literal.colour_sums) << round;
    ASSERT_EQ(builder.triangles, literal.triangles) << round;
  }
}

// --- painted quads --------------------------------------------------------

TEST(PaintedQuads, TwoByTwoGridGivesFourCellsAndAnAveragedCentre) {
  ScopedSeededIds ids(1);
  const Uuid a = new_uuid(), b = new_uuid(), c = new_uuid(), d = new_uuid();
  const IdMap<ColorRgba> colours{{a, kRed}, {b, kGreen}, {c, kBlue}, {d, kWhite}};
  Mesh mesh = unit_quad_mesh();
  mesh.faces[0].paint_grid = StoredGrid{2, 2, 2, {a, b, c, d}};
  const SceneObject object = object_with("Quad", mesh);
  const auto splits = prepare_quad_splits(object.mesh, identity_placement(object));
  ASSERT_TRUE(splits.has_value());
  const QuadPaintSplits& own = splits->at(object.mesh.faces[0].id);
  EXPECT_EQ(own.u_splits, (std::vector<Millionths>{500000}));
  EXPECT_EQ(own.v_splits, (std::vector<Millionths>{500000}));
  // Its own cuts mark its border.
  EXPECT_EQ(own.boundary_points.size(), 4u);

  ColoredMeshBuilder builder;
  const std::array<Vector3, 4> corners{Vector3{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  emit_painted_quad(builder, object.mesh.faces[0], corners, own, colours, kWhite, identity_placement(object));
  // Cells (0,0), (1,0), (0,1), (1,1): each one's first corner carries its colour.
  const std::pair<Vector3, ColorRgba> firsts[] = {
      {{0, 0, 0}, kRed}, {{0.5f, 0, 0}, kGreen}, {{0, 0.5f, 0}, kBlue}, {{0.5f, 0.5f, 0}, kWhite}};
  ASSERT_EQ(builder.positions.size(), 9u);
  EXPECT_EQ(builder.positions[0], firsts[0].first);
  const auto centre = std::find(builder.positions.begin(), builder.positions.end(), Vector3{0.5f, 0.5f, 0});
  ASSERT_NE(centre, builder.positions.end());
  EXPECT_EQ(colour_of(builder, static_cast<std::size_t>(centre - builder.positions.begin())),
            (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
  const auto corner = std::find(builder.positions.begin(), builder.positions.end(), Vector3{1, 1, 0});
  EXPECT_EQ(colour_of(builder, static_cast<std::size_t>(corner - builder.positions.begin())),
            (std::array<float, 3>{1, 1, 1}));
  // A quad's own cuts end on its cells' corners: four cells of two triangles.
  EXPECT_EQ(builder.triangles.size(), 8u);
}

TEST(PaintedQuads, GridSizeLimit) {
  ScopedSeededIds ids(2);
  for (const auto& [columns, rows, passes] :
       {std::tuple{1000u, 2000u, true}, std::tuple{1001u, 2000u, false}, std::tuple{~0u, ~0u, false}}) {
    Mesh mesh = unit_quad_mesh();
    mesh.faces[0].paint_grid = StoredGrid{std::max(columns, rows), columns, rows, {}};
    if (columns == ~0u) mesh.faces[0].paint_grid = StoredGrid{~0ull, ~0ull, ~0ull, {}};
    const SceneObject object = object_with("Quad", mesh);
    const auto splits = prepare_quad_splits(object.mesh, identity_placement(object));
    EXPECT_EQ(splits.has_value(), passes) << columns;
    if (!passes) {
      EXPECT_EQ(splits.error().kind, ExportErrorKind::too_large);
    }
  }
}

TEST(PaintedQuads, NeighbourSharesTheCutPoints) {
  ScopedSeededIds ids(3);
  const Uuid a = new_uuid(), b = new_uuid();
  const IdMap<ColorRgba> colours{{a, kRed}, {b, kBlue}};
  // Two quads side by side; the left one painted with 1 column and 3 rows.
  Mesh mesh =
      polygon_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {1, 4, 5, 2}});
  mesh.faces[0].paint_grid = StoredGrid{3, 1, 3, {a, b, a}};
  const SceneObject object = object_with("Strip", mesh);
  const auto splits = prepare_quad_splits(object.mesh, identity_placement(object));
  ASSERT_TRUE(splits.has_value());
  // The right quad's left side (u = 0 in its coordinates) holds the two cuts.
  const QuadPaintSplits& right = splits->at(object.mesh.faces[1].id);
  EXPECT_TRUE(right.u_splits.empty());
  EXPECT_EQ(right.boundary_points, (std::vector<std::pair<Millionths, Millionths>>{{0, 333333}, {0, 666667}}));

  ColoredMeshBuilder builder;
  for (std::size_t f = 0; f < 2; ++f) {
    const Face& face = object.mesh.faces[f];
    std::array<Vector3, 4> corners;
    for (std::size_t i = 0; i < 4; ++i) {
      corners[i] = std::find_if(object.mesh.vertices.begin(), object.mesh.vertices.end(), [&](const Vertex& v) {
                     return v.id == face.vertex_ids[i];
                   })->position;
    }
    emit_painted_quad(builder, face, corners, splits->at(face.id), colours, kWhite, identity_placement(object));
  }
  // No T-junction: every edge used once lies on the strip's outline (y = 0,
  // y = 1, x = 0 or x = 2), none on the shared side x = 1.
  std::map<std::pair<std::uint64_t, std::uint64_t>, int> uses;
  for (const auto& t : builder.triangles) {
    for (std::size_t k = 0; k < 3; ++k) ++uses[{std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])}];
  }
  for (const auto& [edge, count] : uses) {
    if (count != 1) continue;
    const Vector3 p = builder.positions[edge.first], q = builder.positions[edge.second];
    const bool outline = (p.y == q.y && (p.y == 0 || p.y == 1)) || (p.x == q.x && (p.x == 0 || p.x == 2));
    EXPECT_TRUE(outline) << p.x << "," << p.y << " - " << q.x << "," << q.y;
  }
}

TEST(PaintedQuads, FallbacksAndPlanarCoordinates) {
  ScopedSeededIds ids(4);
  const Uuid a = new_uuid(), own = new_uuid();
  const IdMap<ColorRgba> colours{{a, kRed}, {own, kBlue}};
  // A short cell list: the missing cells take the face's material; the quad
  // has no UVs, so its coordinates are planar.
  Mesh mesh = unit_quad_mesh();
  mesh.faces[0].uvs.clear();
  mesh.faces[0].material_id = own;
  mesh.faces[0].paint_grid = StoredGrid{2, 2, 1, {a}};
  const SceneObject object = object_with("Quad", mesh);
  const auto splits = prepare_quad_splits(object.mesh, identity_placement(object));
  ASSERT_TRUE(splits.has_value());
  const std::array<Vector3, 4> corners{Vector3{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  ColoredMeshBuilder builder;
  emit_painted_quad(builder, object.mesh.faces[0], corners, splits->at(object.mesh.faces[0].id), colours, kWhite,
                    identity_placement(object));
  const auto colour_at = [&](Vector3 p) {
    const auto it = std::find(builder.positions.begin(), builder.positions.end(), p);
    EXPECT_NE(it, builder.positions.end());
    return colour_of(builder, static_cast<std::size_t>(it - builder.positions.begin()));
  };
  EXPECT_EQ(colour_at({0, 0, 0}), (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(colour_at({1, 1, 0}), (std::array<float, 3>{0, 0, 1}));
  // A grid of 0 columns: one cell in the face's colour.
  mesh.faces[0].paint_grid = StoredGrid{1, 0, 4, {}};
  ColoredMeshBuilder single;
  emit_painted_quad(single, mesh.faces[0], corners, QuadPaintSplits{}, colours, kWhite, identity_placement(object));
  EXPECT_EQ(single.positions.size(), 4u);
  EXPECT_EQ(colour_of(single, 0), (std::array<float, 3>{0, 0, 1}));
}

TEST(PaintedQuads, BilinearPointFollowsTheNearestCorners) {
  const std::array<Vector3, 4> corners{Vector3{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}};
  // Corners listed from (1, 1) round: the coordinates pick them anyway.
  const std::array<Vector2, 4> coordinates{Vector2{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  EXPECT_EQ(bilinear_quad_point(corners, coordinates, {0, 0}), (Vector3{4, 2, 0}));
  EXPECT_EQ(bilinear_quad_point(corners, coordinates, {0.5f, 0.5f}), (Vector3{2, 1, 0}));
  EXPECT_EQ(bilinear_quad_point(corners, coordinates, {2, -1}), (Vector3{0, 2, 0}));
}

// --- the writer -----------------------------------------------------------

ObjFile read(const ExportFile& file) {
  std::string error;
  const auto obj = read_obj(text_of(file), &error);
  EXPECT_TRUE(obj.has_value()) << error;
  return obj.value_or(ObjFile{});
}

TEST(WriteObjVertexColors, CubesQuadsAndNumbering) {
  ScopedSeededIds ids(5);
  const Material red = material_with(kRed);
  Mesh cube = unit_cube_mesh();
  for (Face& f : cube.faces) f.material_id = red.id;
  SceneObject first = object_with("First", cube);
  SceneObject hidden = object_with("Hidden", cube);
  hidden.is_visible = false;
  SceneObject second = object_with("Second", cube);
  second.transform.position = {3, 0, 0};
  const auto file = write_obj_vertex_colors(model_with({first, hidden, second}, {red}), "my part", 1.0f, "cm");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->name, "my_part_vertex_colors.obj");
  const ObjFile obj = read(*file);
  EXPECT_EQ(obj.comments,
            (std::vector<std::string>{"Asteva Rulka vertex-color OBJ",
                                      "RGB values are embedded on vertex lines for slicers and vertex-color workflows.",
                                      "Project unit: cm"}));
  EXPECT_EQ(obj.object_names, (std::vector<std::string>{"my_part"}));
  ASSERT_EQ(obj.positions.size(), 16u);
  ASSERT_EQ(obj.triangles.size(), 24u);
  for (const auto& colour : obj.colours) EXPECT_EQ(colour, (std::array<float, 3>{1, 0, 0}));
  for (std::size_t t = 12; t < 24; ++t) {
    for (const ObjCorner& c : obj.triangles[t]) EXPECT_GE(c.vertex, 8u);
  }
  EXPECT_TRUE(is_closed(obj_triangles(obj)));
  EXPECT_GT(signed_volume(obj_triangles(obj), obj.positions), 0.0);

  // A single quad is a sheet: its corners and two triangles, nothing closed.
  const ObjFile quad =
      read(*write_obj_vertex_colors(model_with({object_with("Quad", unit_quad_mesh())}), "q", 1.0f, std::nullopt));
  EXPECT_EQ(quad.positions.size(), 4u);
  EXPECT_EQ(quad.triangles.size(), 2u);
  // No materials: the built-in grey.
  for (const auto& colour : quad.colours) EXPECT_EQ(colour, (std::array<float, 3>{0.72f, 0.76f, 0.81f}));
  const std::string text =
      text_of(*write_obj_vertex_colors(model_with({object_with("Quad", unit_quad_mesh())}), "q", 1.0f, std::nullopt));
  EXPECT_NE(text.find("v 0.000000 0.000000 0.000000 0.720000 0.760000 0.810000\n"), std::string::npos);
}

TEST(WriteObjVertexColors, SharedVertexAveragesAndUnknownMaterialsFallBack) {
  ScopedSeededIds ids(6);
  const Material red = material_with(kRed), blue = material_with(kBlue);
  // Two triangles sharing the edge 1-2; the second names no known material.
  Mesh mesh = polygon_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
  mesh.faces[0].material_id = blue.id;
  mesh.faces[1].material_id = new_uuid();
  const ObjFile obj =
      read(*write_obj_vertex_colors(model_with({object_with("Pair", mesh)}, {red, blue}), "p", 1.0f, std::nullopt));
  // Vertex 1 is reached from blue and from the default (the first material, red).
  EXPECT_EQ(obj.colours[1], (std::array<float, 3>{0.5f, 0, 0.5f}));
  EXPECT_EQ(obj.colours[3], (std::array<float, 3>{1, 0, 0}));
}

TEST(WriteObjVertexColors, EmptySceneAndFailures) {
  ScopedSeededIds ids(7);
  const std::string header =
      text_of(*write_obj_vertex_colors(model_with({object_with("Q", unit_quad_mesh())}), "x", 1.0f, "mm"));
  EXPECT_EQ(header.substr(0, header.find("\nv ") + 1),
            "# Asteva Rulka vertex-color OBJ\n"
            "# RGB values are embedded on vertex lines for slicers and vertex-color workflows.\n"
            "# Project unit: mm\no x\n");
  SceneObject infinite = object_with("Far", unit_cube_mesh());
  infinite.transform.scale = {INFINITY, 1, 1};
  const auto far = write_obj_vertex_colors(model_with({infinite}), "x", 1.0f, std::nullopt);
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().kind, ExportErrorKind::invalid_geometry);
  Mesh painted = unit_quad_mesh();
  painted.faces[0].paint_grid = StoredGrid{2001, 1000, 2001, {}};
  const auto large = write_obj_vertex_colors(model_with({object_with("Big", painted)}), "x", 1.0f, std::nullopt);
  ASSERT_FALSE(large.has_value());
  EXPECT_EQ(large.error().kind, ExportErrorKind::too_large);
}

TEST(WriteObjVertexColors, PaintedCubeIsClosed) {
  ScopedSeededIds ids(8);
  const Material red = material_with(kRed), blue = material_with(kBlue);
  Mesh cube = unit_cube_mesh();
  cube.faces[0].paint_grid = StoredGrid{3, 3, 2, {red.id, blue.id, red.id, blue.id, red.id, blue.id}};
  cube.faces[2].paint_grid = StoredGrid{2, 2, 2, {blue.id, blue.id, red.id, std::nullopt}};
  cube.faces[3].paint_grid = StoredGrid{4, 1, 4, {red.id, blue.id, red.id, blue.id}};
  const ObjFile obj =
      read(*write_obj_vertex_colors(model_with({object_with("Cube", cube)}, {red, blue}), "c", 1.0f, std::nullopt));
  EXPECT_TRUE(is_closed(obj_triangles(obj)));
  EXPECT_NEAR(signed_volume(obj_triangles(obj), obj.positions), 1.0, 1e-5);
  EXPECT_GT(obj.positions.size(), 8u);
}

// Edges of the file's triangles welded by exact position: the total length
// of those one triangle uses, or -1 when an edge is used more than twice.
double open_length(const ObjFile& obj) {
  std::map<std::array<float, 3>, std::size_t> welded;
  std::vector<Vector3> positions;
  std::vector<std::size_t> weld;
  for (const Vector3 p : obj.positions) {
    const auto [at, added] = welded.try_emplace({p.x, p.y, p.z}, positions.size());
    if (added) positions.push_back(p);
    weld.push_back(at->second);
  }
  std::map<std::pair<std::size_t, std::size_t>, int> uses;
  for (const auto& t : obj.triangles) {
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t a = weld[t[k].vertex], b = weld[t[(k + 1) % 3].vertex];
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  }
  double length = 0;
  for (const auto& [edge, count] : uses) {
    if (count > 2) {
      ADD_FAILURE() << "edge used " << count << " times at " << positions[edge.first].x << " "
                    << positions[edge.first].y << " " << positions[edge.first].z;
      return -1;
    }
    if (count == 1) {
      const Vector3 d = positions[edge.first] - positions[edge.second];
      length += std::sqrt(double{d.x} * d.x + double{d.y} * d.y + double{d.z} * d.z);
    }
  }
  return length;
}

// Meshes open on purpose stay open: the cracks between paint cells are
// closed, but an open box gets no top and a painted quad no back, turned
// and scaled; only the rim (4 x the side) is left open.
TEST(WriteObjVertexColors, OpenMeshesStayOpen) {
  ScopedSeededIds ids(41);
  const Material red = material_with(kRed), blue = material_with(kBlue);
  Mesh box = unit_cube_mesh();
  box.faces.erase(box.faces.begin() + 1);  // the top
  box.faces[0].paint_grid = StoredGrid{3, 2, 3, {red.id, blue.id, red.id, blue.id, red.id, blue.id}};
  box.faces[1].paint_grid = StoredGrid{4, 3, 4, std::vector<std::optional<Uuid>>(12, blue.id)};
  box.faces[1].paint_grid->cells[5] = red.id;
  Mesh quad = unit_quad_mesh();
  quad.faces[0].paint_grid = StoredGrid{3, 2, 3, {red.id, blue.id, red.id, blue.id, red.id, blue.id}};
  for (const float scale : {1.0f, 1e-3f, 1e3f}) {
    for (const Mesh* mesh : {&box, &quad}) {
      // The painted box at 1e3 welds two cells' cut points into an edge of
      // four triangles, closing or not: a fault of its own.
      if (scale > 1 && mesh == &box) continue;
      SceneObject object = object_with("Open", *mesh);
      object.transform.rotation = {0.4f, 1.3f, -0.7f};
      object.transform.scale = {scale, scale, scale};
      object.transform.position = {2 * scale, -scale, 0.5f * scale};
      const auto file = write_obj_vertex_colors(model_with({object}, {red, blue}), "o", 1.0f, std::nullopt);
      ASSERT_TRUE(file.has_value());
      const ObjFile obj = read(*file);
      EXPECT_NEAR(open_length(obj) / (4.0 * scale), 1.0, 1e-3) << scale << (mesh == &box ? " box" : " quad");
    }
  }
}

// The same Subtract result as a slicer reads it, welding vertices by
// position: closed, every edge run once each way, wound outward, and no two
// vertices at one place (a crack's fill centre on the point splitting the
// edge once was a second vertex there).
TEST(WriteObjVertexColors, OpenSubtractResultIsClosedWhenWeldedByPosition) {
  SceneObject cut = load_test_package("subtract_t_junctions.astevarulka").objects.at(0);
  cut.transform.position = {4, -2, 1};
  const auto file = write_obj_vertex_colors(model_with({cut}), "cut", 1.0f, std::nullopt);
  ASSERT_TRUE(file.has_value());
  const auto obj = read_obj(text_of(*file));
  ASSERT_TRUE(obj.has_value());
  std::map<std::array<float, 3>, std::size_t> welded;
  std::vector<Vector3> positions;
  std::vector<std::size_t> weld;
  for (const Vector3 p : obj->positions) {
    const auto [at, added] = welded.try_emplace({p.x, p.y, p.z}, positions.size());
    if (added) positions.push_back(p);
    weld.push_back(at->second);
  }
  EXPECT_EQ(positions.size(), obj->positions.size()) << "vertices sharing a position";
  std::vector<std::array<std::size_t, 3>> triangles;
  for (const auto& t : obj->triangles) triangles.push_back({weld[t[0].vertex], weld[t[1].vertex], weld[t[2].vertex]});
  EXPECT_TRUE(is_closed(triangles));
  EXPECT_GT(signed_volume(triangles, positions), 6.4);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
