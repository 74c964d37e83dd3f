#include "rulka/format/export/stl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>

#include "export/fixed_text.hpp"
#include "export_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/object_bevel.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

StlFile export_stl(const ProjectModel& model, float factor = 1.0f, std::string_view base = "part") {
  const auto file = write_stl(model, base, factor);
  EXPECT_TRUE(file.has_value());
  std::string error;
  const auto stl = read_stl(text_of(*file), &error);
  EXPECT_TRUE(stl.has_value()) << error;
  return stl.value_or(StlFile{});
}

TEST(WriteStl, UnitCubeInMillimetresAndInches) {
  ScopedSeededIds ids(1);
  const ProjectModel model = model_with({object_with("Cube", unit_cube_mesh())});
  for (const float factor : {1.0f, 25.4f}) {
    const StlFile stl = export_stl(model, factor);
    ASSERT_EQ(stl.facets.size(), 12u);
    for (const StlFacet& facet : stl.facets) {
      const Vector3 n = facet.normal;
      EXPECT_EQ(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f);
      Vector3 centre{};
      for (const Vector3 p : facet.corners) {
        for (const float c : {p.x, p.y, p.z}) EXPECT_TRUE(c == 0.0f || c == factor) << c;
        centre += p * (1.0f / 3.0f);
      }
      // Outward: the normal points away from the cube's centre.
      EXPECT_GT(dot(n, centre - Vector3{0.5f, 0.5f, 0.5f} * factor), 0.0f);
    }
  }
  const std::string text = text_of(*write_stl(model, "part", 25.4f));
  EXPECT_NE(text.find("      vertex 25.400000 0.000000 25.400000\n"), std::string::npos);
}

TEST(WriteStl, InwardCubeComesOutOutward) {
  ScopedSeededIds ids(2);
  const StlFile stl = export_stl(model_with({object_with("Cube", unit_cube_mesh(true))}));
  std::vector<Vector3> positions;
  const auto triangles = stl_triangles(stl, &positions);
  EXPECT_TRUE(is_closed(triangles));
  EXPECT_NEAR(signed_volume(triangles, positions), 1.0, 1e-6);
}

TEST(WriteStl, QuadFanAndDegenerateNormal) {
  ScopedSeededIds ids(3);
  // A quad in z = 0 (volume 0 about the origin: winding kept) and a
  // triangle of collinear points.
  const Mesh quad = polygon_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
                                 {{0, 1, 2, 3}, {4, 5, 6}});
  const StlFile stl = export_stl(model_with({object_with("Quad", quad)}));
  ASSERT_EQ(stl.facets.size(), 3u);
  EXPECT_EQ(stl.facets[0].corners, (std::array<Vector3, 3>{Vector3{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
  EXPECT_EQ(stl.facets[1].corners, (std::array<Vector3, 3>{Vector3{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  EXPECT_EQ(stl.facets[0].normal, (Vector3{0, 0, 1}));
  EXPECT_EQ(stl.facets[2].normal, (Vector3{0, 0, 0}));
}

// Facet normals have unit length however small the part: a fine sphere 0.1
// mm across (triangle sides of a few micrometres) points every facet
// outward, and a sliver far thinner than it is long still has its normal;
// only a triangle without area gets 0 0 0 (above).
TEST(WriteStl, SmallFineTrianglesKeepUnitNormals) {
  ScopedSeededIds ids(6);
  SceneObject sphere = object_with("Bead", *build_sphere_mesh(96, false));
  sphere.transform.scale = {0.05f, 0.05f, 0.05f};
  sphere.transform.position = {3, 0, 0};
  const StlFile stl = export_stl(model_with({sphere}));
  ASSERT_EQ(stl.facets.size(), 2u * 6 * 32 * 32);
  for (const StlFacet& facet : stl.facets) {
    ASSERT_NEAR(length_of(facet.normal), 1.0f, 4e-6f);
    const Vector3 centre = (facet.corners[0] + facet.corners[1] + facet.corners[2]) / 3.0f - Vector3{3, 0, 0};
    ASSERT_GT(dot(facet.normal, centre), 0.0f);
  }
  const Mesh sliver = polygon_mesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 1e-6f, 0}}, {{0, 1, 2}});
  const StlFile thin = export_stl(model_with({object_with("Sliver", sliver)}));
  ASSERT_EQ(thin.facets.size(), 1u);
  EXPECT_EQ(thin.facets[0].normal, (Vector3{0, 0, 1}));
  // A needle whose third corner lies a hair below the line of the other
  // two, and above it once printed to six digits: the normal follows the
  // printed corners, as a reader checks it.
  const Mesh needle = polygon_mesh({{0, 0, 0}, {1, 1.4e-6f, 0}, {0.5f, 0.6e-6f, 0}}, {{0, 1, 2}});
  const StlFile printed = export_stl(model_with({object_with("Needle", needle)}));
  ASSERT_EQ(printed.facets.size(), 1u);
  const auto& c = printed.facets[0].corners;
  EXPECT_GT(dot(cross(c[1] - c[0], c[2] - c[0]), printed.facets[0].normal), 0.0f);
}

TEST(WriteStl, HiddenObjectsAndNames) {
  ScopedSeededIds ids(4);
  SceneObject parent = object_with("Parent", unit_cube_mesh());
  parent.is_visible = false;
  SceneObject child = object_with("Child", unit_cube_mesh());
  child.parent_id = parent.id;
  SceneObject other = object_with("Other", unit_quad_mesh());
  const auto file = write_stl(model_with({parent, child, other}), "my part", 1.0f);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->name, "my_part.stl");
  const std::string text = text_of(*file);
  EXPECT_EQ(text.substr(0, 14), "solid my_part\n");
  EXPECT_EQ(text.substr(text.size() - 17), "endsolid my_part\n");
  EXPECT_EQ(export_stl(model_with({parent, child, other})).facets.size(), 2u) << "only the quad";
}

TEST(WriteStl, ClosedInputsStayClosed) {
  ScopedSeededIds ids(5);
  SceneObject sphere = object_with("Sphere", *build_sphere_mesh(8, false));
  sphere.subdivision_level = 1;
  const SubtractionResult cut = subtract_mesh(box_mesh({0, 0, 0}, {2, 2, 1}), box_mesh({0.5f, 0.5f, -1}, {1, 1.5f, 2}));
  ASSERT_TRUE(cut.changed);
  const auto bevelled = bevel_object(unit_cube_mesh(), 0.1f, 2);
  ASSERT_TRUE(bevelled.has_value());
  const std::pair<const char*, SceneObject> cases[] = {
      {"box", object_with("Box", unit_cube_mesh())},
      {"subdivided sphere", sphere},
      {"boolean", object_with("Cut", cut.mesh)},
      {"bevel", object_with("Bevel", bevelled->mesh)},
  };
  for (const auto& [name, object] : cases) {
    const StlFile stl = export_stl(model_with({object}));
    std::vector<Vector3> positions;
    const auto triangles = stl_triangles(stl, &positions);
    EXPECT_TRUE(is_closed(triangles)) << name;
    EXPECT_GT(signed_volume(triangles, positions), 0.0) << name;
  }
}

// The Subtract result whose T-junctions leave open edges that split it into
// many pieces: every facet keeps the stored face's winding, whether or not
// the origin lies inside the solid.
TEST(WriteStl, OpenSubtractResultKeepsItsStoredWinding) {
  SceneObject cut = load_test_package("subtract_t_junctions.astevarulka").objects.at(0);
  const auto stored = fan_triangles(cut.mesh);
  for (const Vector3 position : {Vector3{0, 0, 0}, Vector3{5, -3, 2}, Vector3{-0.9f, 0.2f, 0.9f}}) {
    cut.transform.position = position;
    const StlFile stl = export_stl(model_with({cut}), 25.4f);
    ASSERT_EQ(stl.facets.size(), stored.size());
    std::size_t agreeing = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const auto& t = stored[i];
      const Vector3 a = cut.mesh.vertices[t[0]].position, b = cut.mesh.vertices[t[1]].position,
                    c = cut.mesh.vertices[t[2]].position;
      if (dot(cross(b - a, c - a), stl.facets[i].normal) > 0) ++agreeing;
    }
    EXPECT_EQ(agreeing, stored.size()) << "at " << position.x << ", " << position.y << ", " << position.z;
  }
}

// Faces the fan from their first corner does not cover: an L-shaped cap
// starting at the corner beside its inner corner (the fan would lay a
// triangle outside the L, turned against it) and a top with a vertex on a
// straight side just after its first corner (a fan triangle of no area).
// Each face comes out as triangles covering it once: the solid is closed,
// no two facets share their corners, none is flat or turned against its
// face, and the volume is right.
TEST(WriteStl, FacesTheFanDoesNotCoverComeOutCoveredOnce) {
  ScopedSeededIds ids(7);
  // L-prism: outline (2,1) (1,1) (1,2) (0,2) (0,0) (2,0), z from 0 to 1.
  const std::vector<Vector3> l_points{{2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0},
                                      {2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {0, 2, 1}, {0, 0, 1}, {2, 0, 1}};
  std::vector<std::vector<int>> l_faces{{6, 7, 8, 9, 10, 11}, {1, 0, 5, 4, 3, 2}};
  for (int i = 0; i < 6; ++i) l_faces.push_back({i, (i + 1) % 6, 6 + (i + 1) % 6, 6 + i});
  // A unit box whose top and front share a vertex at (0.5, 0, 1), second
  // corner of the top.
  const std::vector<Vector3> box_points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},   {0, 0, 1},
                                        {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5f, 0, 1}};
  const std::vector<std::vector<int>> box_faces{{4, 8, 5, 6, 7}, {0, 3, 2, 1}, {0, 1, 5, 8, 4},
                                                {1, 2, 6, 5},    {2, 3, 7, 6}, {3, 0, 4, 7}};
  const std::tuple<const char*, Mesh, double, std::size_t> cases[] = {
      {"L-prism", polygon_mesh(l_points, l_faces), 3.0, 2 * 4 + 6 * 2},
      {"box with a vertex on a side", polygon_mesh(box_points, box_faces), 1.0, 3 + 2 + 3 + 2 + 2 + 2},
  };
  for (const auto& [name, mesh, volume, facets] : cases) {
    for (const bool mirrored : {false, true}) {
      const std::string label = std::string(name) + (mirrored ? ", mirrored" : "");
      SceneObject object = object_with(name, mesh);
      if (mirrored) object.transform.scale = {-1, 1, 1};
      const StlFile stl = export_stl(model_with({object}));
      EXPECT_EQ(stl.facets.size(), facets) << label;
      std::vector<Vector3> positions;
      const auto triangles = stl_triangles(stl, &positions);
      EXPECT_TRUE(is_closed(triangles)) << label;
      EXPECT_NEAR(signed_volume(triangles, positions), volume, 1e-6) << label;
      std::set<std::array<std::size_t, 3>> seen;
      for (auto t : triangles) {
        std::sort(t.begin(), t.end());
        EXPECT_TRUE(seen.insert(t).second) << label << ": two facets on one set of corners";
      }
      for (const StlFacet& facet : stl.facets) {
        EXPECT_NEAR(length_of(facet.normal), 1.0f, 1e-6f) << label;
        // Facets of the caps face up at the top and down at the bottom.
        const auto& c = facet.corners;
        if (c[0].z == c[1].z && c[1].z == c[2].z) {
          EXPECT_EQ(facet.normal, (Vector3{0, 0, c[0].z == 1.0f ? 1.0f : -1.0f})) << label;
        }
      }
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
