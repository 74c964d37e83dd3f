/*
 * Checks how a cut carries a face's look over to new geometry: UV interpolation, fallback UV
 * coordinates, the limit on paint resampling, and the ring of faces built around a hole. The tests
 * share one square of side 2 whose UVs run from 0 to 1, so the expected UV at a point in it is
 * simply x / 2, y / 2. The ring tests rely on this to check the finished mesh corner by corner.
 */
#include <gtest/gtest.h>

#include "rulka/base/id_source.hpp"
#include "rulka/core/csg/cut_ring_faces.hpp"
#include "rulka/core/csg/cut_uv_source.hpp"
#include "rulka/core/modeling/cut_appearance.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

const std::vector<Vector3> kSquare{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
const std::vector<Vector2> kSquareUvs{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(InterpolateCutUv, InterpolatesInsideAndTakesTheNearestCornerOutside) {
  const auto source = cut_uv_source(kSquare, kSquareUvs);
  ASSERT_TRUE(source);
  struct Case {
    Vector3 point;
    Vector2 uv;
  };
  // The first two points lie inside and on an edge and are interpolated. (5, 5, 0) is outside and
  // takes the UV of corner (2, 2, 0), and (0, 0, 3) hovers over the first corner and takes its UV.
  const Case cases[] = {{{1, 1, 0}, {0.5f, 0.5f}}, {{2, 1, 0}, {1, 0.5f}}, {{5, 5, 0}, {1, 1}}, {{0, 0, 3}, {0, 0}}};
  for (const Case& c : cases) {
    const Vector2 uv = interpolate_cut_uv(*source, c.point);
    EXPECT_NEAR(uv.x, c.uv.x, 1e-6f);
    EXPECT_NEAR(uv.y, c.uv.y, 1e-6f);
  }
  // No source is made when the UV count differs from the corner count, or when the corners lie on
  // one line and enclose no area.
  EXPECT_FALSE(cut_uv_source(kSquare, {{0, 0}, {1, 0}}));
  const std::vector<Vector3> line{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_FALSE(cut_uv_source(line, {{0, 0}, {1, 0}, {1, 1}}));
}

TEST(FaceCoordinatesForUvMap, KeepsOwnUvsElseStartsAtTheBottom) {
  Face face;
  face.vertex_ids = {id_of(1), id_of(2), id_of(3), id_of(4)};
  // Without UVs the corners are spread over a circle of radius 0.5 about (0.5, 0.5), starting at
  // the bottom and going counterclockwise in quarter turns.
  const std::vector<Vector2> expected{{0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}};
  const auto uvs = face_coordinates_for_uv_map(face);
  ASSERT_EQ(uvs.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(uvs[i].x, expected[i].x, 1e-6f);
    EXPECT_NEAR(uvs[i].y, expected[i].y, 1e-6f);
  }
  face.uvs = kSquareUvs;
  EXPECT_EQ(face_coordinates_for_uv_map(face), kSquareUvs);
  face.vertex_ids.resize(2);
  face.uvs.clear();
  EXPECT_EQ(face_coordinates_for_uv_map(face), (std::vector<Vector2>{{0, 0}, {1, 0}}));
}

TEST(ResampleCutFacePaint, RefusesGridsAboveTheCap) {
  StoredGrid huge;
  // Even one byte for each of 2^40 subdivisions would be a tebibyte, so the refusal has to come
  // before any such storage is set aside.
  huge.subdivisions = 1ull << 40;
  huge.columns = 1;
  huge.rows = 1;
  huge.cells = {id_of(9)};
  const std::vector<Vector3> corners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPECT_FALSE(resample_cut_face_paint(huge, corners, kSquareUvs));
}

TEST(BuildCutRingFaces, CutsAHoleThatContinuesTheFaceLook) {
  ScopedSeededIds ids(7);
  Mesh mesh = test::mesh_from_polygons(kSquare, {{0, 1, 2, 3}});
  Face& face = mesh.faces[0];
  face.material_id = id_of(50);
  face.uvs = kSquareUvs;
  face.paint_grid = StoredGrid{2, 2, 2, {id_of(60), id_of(61), id_of(62), id_of(63)}};
  // Scrambled, and with one more point than the face has corners.
  const std::vector<Vector3> outline{{1.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {1.5f, 1.5f, 0}, {0.5f, 1.5f, 0}, {1, 1.7f, 0}};
  const auto cut = build_cut_ring_faces(mesh, face.id, outline, CutRingBand::bridged);
  ASSERT_TRUE(cut);
  const Mesh& out = cut->mesh;
  EXPECT_EQ(out.id, mesh.id);
  EXPECT_EQ(out.faces.back().id, cut->cap_face_id);
  // The cap comes last and has one corner for each outline point, five here against the face's
  // four.
  EXPECT_EQ(out.faces.back().vertex_ids.size(), 5u);
  for (const Face& f : out.faces) {
    EXPECT_EQ(f.material_id, id_of(50));
    ASSERT_EQ(f.uvs.size(), f.vertex_ids.size());
    for (std::size_t i = 0; i < f.uvs.size(); ++i) {
      const Vector3 p = test::position_of(out, f.vertex_ids[i]);
      // The outline point (1, 1.7) must get (0.5, 0.85), the same UV the uncut face had there, so
      // the texture runs on across the cut.
      EXPECT_NEAR(f.uvs[i].x, p.x / 2, 1e-5f);
      EXPECT_NEAR(f.uvs[i].y, p.y / 2, 1e-5f);
    }
  }
  EXPECT_FALSE(build_cut_ring_faces(mesh, id_of(999), outline, CutRingBand::bridged));
  // Two points cannot enclose a hole, so no cut is made.
  EXPECT_FALSE(build_cut_ring_faces(mesh, face.id, std::span(outline).first(2), CutRingBand::bridged));
}

TEST(BuildCutRingFaces, EqualCountOutlineIsTurnedToFaceTheCorners) {
  ScopedSeededIds ids(8);
  const Mesh mesh = test::mesh_from_polygons(kSquare, {{0, 1, 2, 3}});
  const std::vector<Vector3> outline{{1.5f, 1.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 1.5f, 0}, {1.5f, 0.5f, 0}};
  const auto cut = build_cut_ring_faces(mesh, mesh.faces[0].id, outline, CutRingBand::bridged);
  ASSERT_TRUE(cut);
  // Four band faces, one per side of the square, plus the cap.
  ASSERT_EQ(cut->mesh.faces.size(), 5u);
  const Face& cap = cut->mesh.faces.back();
  // The scrambled points come out in order around the square, starting with the one nearest the
  // face's first corner, so that each cap corner faces the face corner of the same index.
  const Vector3 expected[] = {{0.5f, 0.5f, 0}, {1.5f, 0.5f, 0}, {1.5f, 1.5f, 0}, {0.5f, 1.5f, 0}};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(test::position_of(cut->mesh, cap.vertex_ids[i]), expected[i]);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
