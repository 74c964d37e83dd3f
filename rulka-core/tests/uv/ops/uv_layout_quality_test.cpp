// Whole layouts of ordinary meshes through Unwrap, Smart UV and Box: the
// faces lie apart by the brush's own overlap test, no face is turned over or
// mirrored, and the seams and the covered share of the square stay within
// bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/object_bevel.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/primitives/lathe_builder.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/core/uv/uv_fan_area.hpp"
#include "rulka/core/uv/uv_projection.hpp"
#include "rulka/core/uv/uv_unfolding.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

const UvPackOptions kPack{1024, 8, true, true, false};

Mesh lathed(std::vector<Vector2> profile, std::uint32_t segments) {
  auto mesh = build_lathe_mesh(profile, segments, 0, true, true);
  EXPECT_TRUE(mesh);
  return mesh ? *mesh : Mesh{};
}

Mesh uv_sphere() {
  std::vector<Vector2> profile;
  for (int i = 0; i <= 16; ++i) {
    const float a = -1.5707963f + 3.1415927f * static_cast<float>(i) / 16;
    profile.push_back({std::cos(a), std::sin(a)});
  }
  return lathed(profile, 32);
}

Mesh vase() {
  return lathed({{0, 0}, {0.6f, 0}, {0.9f, 0.5f}, {0.7f, 1.2f}, {0.35f, 1.6f}, {0.45f, 2.0f}, {0.5f, 2.1f}}, 24);
}

// Turned about an odd axis and scaled.
Mesh turned(Mesh mesh, float scale) {
  const float c = std::cos(0.7f), s = std::sin(0.7f), c2 = std::cos(1.1f), s2 = std::sin(1.1f);
  for (Vertex& v : mesh.vertices) {
    const Vector3 p = v.position;
    const Vector3 q{c * p.x - s * p.y, s * p.x + c * p.y, p.z};
    v.position = Vector3{q.x, c2 * q.y - s2 * q.z, s2 * q.y + c2 * q.z} * scale;
  }
  return mesh;
}

Mesh bevelled_box() {
  auto result = bevel_object(build_box_mesh(2), 0.3f, 3);
  EXPECT_TRUE(result);
  return result ? result->mesh : Mesh{};
}

// A box with a round hole through it.
Mesh drilled_box() {
  Mesh cutter = build_cylinder_mesh(24);
  for (Vertex& v : cutter.vertices) v.position = {0.5f * v.position.x, 1.5f * v.position.y, 0.5f * v.position.z};
  const SubtractionResult result = subtract_mesh(build_box_mesh(2), cutter);
  EXPECT_TRUE(result.changed);
  return result.mesh;
}

struct Quality {
  PaintLayout layout = PaintLayout::missing;
  std::size_t turned_over = 0;  // faces whose UV winding disagrees with their 3-D winding
  double seam_length = 0;       // over the surface's own size (square root of its area)
  double coverage = 0;          // share of the square
};

Quality quality_of(const UvMap& map, const Mesh& mesh) {
  Quality q;
  q.layout = paint_layout_of(map, mesh);
  const auto positions = index_vertex_positions(mesh.vertices);
  double area3 = 0;
  for (const Face& face : mesh.faces) {
    const auto corners = known_positions_of_ids(face.vertex_ids, positions);
    area3 += polygon_fan_area(corners);
    const auto it = map.face_coordinates.find(face.id);
    if (it == map.face_coordinates.end()) continue;
    q.coverage += uv_fan_area(it->second);
    // Signed UV area against the face's own normal: both positive for a
    // face laid out as seen from its front.
    double signed_uv = 0;
    const auto& uv = it->second;
    for (std::size_t i = 0; i < uv.size(); ++i) {
      const Vector2 a = uv[i], b = uv[(i + 1) % uv.size()];
      signed_uv += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    if (!(signed_uv > 0)) ++q.turned_over;
  }
  for (const UvEdgeKey& key : map.seam_edges) {
    const auto a = positions.find(key.first_vertex_id), b = positions.find(key.second_vertex_id);
    if (a == positions.end() || b == positions.end()) continue;
    const Vector3 d = a->second - b->second;
    q.seam_length += std::sqrt(static_cast<double>(dot(d, d)));
  }
  q.seam_length /= std::sqrt(area3);
  return q;
}

struct LayoutCase {
  const char* name;
  std::function<Mesh()> mesh;
  double max_seams;     // relative seam length, Unwrap
  double min_coverage;  // Unwrap and Smart
  double min_box_coverage;
  double max_smart_seams = 6.5;
};

const LayoutCase kCases[] = {
    {"subdivided cube", [] { return test::grid_cube_mesh(4); }, 7.0, 0.5, 0.59},
    {"uv sphere", uv_sphere, 7.2, 0.55, 0.5},
    {"torus", [] { return test::quad_torus_mesh(48, 24); }, 4.8, 0.66, 0.5},
    {"cylinder", [] { return build_cylinder_mesh(16); }, 6.2, 0.5, 0.67},
    {"vase", vase, 5.8, 0.5, 0.5},
    {"box", [] { return build_box_mesh(2); }, 4.6, 0.59, 0.59},
    {"small turned torus", [] { return turned(test::quad_torus_mesh(32, 16), 1e-3f); }, 4.3, 0.61, 0.5},
    {"large turned cube", [] { return turned(test::grid_cube_mesh(3), 1e3f); }, 6.4, 0.5, 0.6},
    {"torus of 10k faces", [] { return test::quad_torus_mesh(140, 70); }, 2.8, 0.6, 0.5},
    {"bevelled box", bevelled_box, 7.1, 0.5, 0.56, 7.1},
    {"drilled box", drilled_box, 7.5, 0.55, 0.7, 7.1},
};

void expect_layout(const Quality& q, double max_seams, double min_coverage) {
  EXPECT_EQ(q.layout, PaintLayout::apart);
  EXPECT_EQ(q.turned_over, 0u);
  EXPECT_LE(q.seam_length, max_seams);
  EXPECT_GE(q.coverage, min_coverage);
}

TEST(UvLayoutQuality, UnwrapSmartAndBoxLayOrdinaryMeshesApart) {
  const ScopedSeededIds ids(17);
  for (const LayoutCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Mesh mesh = c.mesh();
    {
      SCOPED_TRACE("unwrap");
      UvMap map;
      unwrap_uv_map(map, mesh, nullptr, false, kPack, true);
      const Quality q = quality_of(map, mesh);
      expect_layout(q, c.max_seams, c.min_coverage);
    }
    {
      SCOPED_TRACE("smart");
      UvMap map;
      project_uv_map(map, mesh, nullptr, {4, 0, 66}, kPack);
      const Quality q = quality_of(map, mesh);
      expect_layout(q, c.max_smart_seams, c.min_coverage);
    }
    {
      SCOPED_TRACE("box");
      UvMap map;
      project_uv_map(map, mesh, nullptr, {1, 0, 0}, kPack);
      const Quality q = quality_of(map, mesh);
      EXPECT_EQ(q.layout, PaintLayout::apart);
      EXPECT_EQ(q.turned_over, 0u);
      EXPECT_GE(q.coverage, c.min_box_coverage);
    }
  }
}

// The two usual loops marked by hand: the unwrap keeps them, adds few cuts
// of its own, and folds nothing over.
TEST(UvLayoutQuality, MarkedSeamLoopsOfATorusStay) {
  const ScopedSeededIds ids(23);
  const Mesh mesh = test::quad_torus_mesh(48, 24);
  UvMap map;
  // Vertex (ring r, side s) is vertices[r * 24 + s]: one loop around the
  // tube at ring 0, one around the hole at side 0.
  const auto vertex = [&](int r, int s) { return mesh.vertices[static_cast<std::size_t>((r % 48) * 24 + s % 24)].id; };
  for (int s = 0; s < 24; ++s) map.seam_edges.insert(make_uv_edge_key(vertex(0, s), vertex(0, s + 1)));
  for (int r = 0; r < 48; ++r) map.seam_edges.insert(make_uv_edge_key(vertex(r, 0), vertex(r + 1, 0)));
  const std::set<UvEdgeKey> marked = map.seam_edges;
  ASSERT_EQ(marked.size(), 72u);
  unwrap_uv_map(map, mesh, nullptr, false, kPack, true);
  for (const UvEdgeKey& key : marked) EXPECT_TRUE(map.seam_edges.contains(key));
  EXPECT_LE(map.seam_edges.size(), 2 * marked.size());
  const Quality q = quality_of(map, mesh);
  EXPECT_EQ(q.layout, PaintLayout::apart);
  EXPECT_EQ(q.turned_over, 0u);
}

// A ramp winding one and a half turns up, every face looking up: projected
// onto the top side it would cover itself, so it comes apart into pieces that
// do not.
TEST(UvLayoutQuality, BoxProjectionOfAWindingRampLiesApart) {
  std::vector<Vector3> positions;
  std::vector<std::vector<int>> faces;
  constexpr int kSteps = 54;
  for (int i = 0; i <= kSteps; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 36, z = 0.02f * static_cast<float>(i);
    positions.push_back({std::cos(a), std::sin(a), z});
    positions.push_back({2 * std::cos(a), 2 * std::sin(a), z});
  }
  for (int i = 0; i < kSteps; ++i) faces.push_back({2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2});
  const Mesh ramp = turned(test::mesh_from_polygons(positions, faces), 1);
  const Mesh upright = test::mesh_from_polygons(positions, faces);
  for (const Mesh* mesh : {&upright, &ramp}) {
    UvMap map;
    project_uv_map(map, *mesh, nullptr, {1, 0, 0}, kPack);
    const Quality q = quality_of(map, *mesh);
    EXPECT_EQ(q.layout, PaintLayout::apart);
    EXPECT_EQ(q.turned_over, 0u);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
