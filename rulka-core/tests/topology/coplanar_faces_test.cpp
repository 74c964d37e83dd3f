/*
 * Checks which faces `collect_coplanar_faces` returns for a selected face and a distance
 * tolerance, using small hand-placed meshes. The result is built from the faces that fit the
 * plane, not from the selection, so a selected face can be absent from it.
 */
#include <gtest/gtest.h>

#include "rulka/core/topology/coplanar_faces.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(CollectCoplanarFaces, TakesBothFacingsAndRespectsTheTolerance) {
  // 0: the selected square in z = 0; 1: beside it, facing down; 2: parallel
  // at z = 0.002; 3: tilted so one corner is 0.0008 above the plane; 4: a
  // face across the plane.
  const Mesh mesh = test::mesh_from_polygons({{0, 0, 0},
                                              {1, 0, 0},
                                              {1, 1, 0},
                                              {0, 1, 0},
                                              {2, 0, 0},
                                              {2, 1, 0},
                                              {0, 0, 0.002f},
                                              {1, 0, 0.002f},
                                              {1, 1, 0.002f},
                                              {3, 0, 0},
                                              {4, 0, 0},
                                              {4, 1, 0.0008f},
                                              {0, 0, 1}},
                                             {{0, 1, 2, 3}, {1, 2, 5, 4}, {6, 7, 8}, {9, 10, 11}, {0, 1, 12}});
  // At tolerance 0.001 the corner 0.0008 off the plane passes and the face at 0.002 does not. Face
  // 3 shares no vertex with the selected one, so faces need not be connected. Face 4 has two
  // corners on the plane, but its third is 1 away.
  const IdSet result = collect_coplanar_faces(mesh, {mesh.faces[0].id}, 0.001f);
  EXPECT_EQ(result, (IdSet{mesh.faces[0].id, mesh.faces[1].id, mesh.faces[3].id}));
  // No selection means no plane to compare with, and the answer is empty.
  EXPECT_TRUE(collect_coplanar_faces(mesh, {}, 0.001f).empty());
}

TEST(CollectCoplanarFaces, ANonFlatSelectedFaceNeedNotQualifyItself) {
  // Lifting one corner by 0.5 leaves no plane within 0.001 of all four corners.
  const Mesh bent = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0}}, {{0, 1, 2, 3}});
  EXPECT_TRUE(collect_coplanar_faces(bent, {bent.faces[0].id}, 0.001f).empty());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
