/*
 * Runs unwrapping, projection and packing on meshes whose flat layout can be worked out by hand,
 * and on larger ones where runs are compared with each other. Each operation fills a uv map from a
 * mesh, optionally for a set of faces, and returns the faces it handled along with a pack status
 * that is empty when no packing took place. Expected coordinates are the flattened shape scaled to
 * fit the unit square. Larger layouts are judged by whether their islands lie apart. The threading
 * test narrows the CPU mask of its own thread and must restore it.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>

#include "rulka/base/work_progress.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/uv/uv_packing.hpp"
#include "rulka/core/uv/uv_projection.hpp"
#include "rulka/core/uv/uv_unfolding.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"
#include "uv_ops_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// The size check guards the indexing below. A fatal assertion leaves just this helper, so the
// calling test carries on after a mismatch.
void expect_near_uvs(const std::vector<Vector2>& actual, const std::vector<Vector2>& expected,
                     float tolerance = 1e-5f) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << i;
  }
}

// Also handed to unwraps whose last argument is false; those do not pack. Tests that check spacing
// derive the gap from these options through pack_margin.
const UvPackOptions kPack{1024, 4, true, true, false};

Mesh rectangle() { return test::numbered_mesh({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}); }

TEST(UvUnwrap, FlatQuadIsLaidOutAndNormalised) {
  const Mesh mesh = rectangle();
  const auto laid = layout_face_in_plane(mesh.faces[0].vertex_ids, index_vertex_positions(mesh.vertices));
  ASSERT_TRUE(laid);
  // The plane layout keeps true lengths, with the first corner at the origin and the first side
  // along x. Scaling comes later.
  expect_near_uvs(*laid, {{0, 0}, {2, 0}, {2, 1}, {0, 1}});
  UvMap map;
  const auto result = unwrap_uv_map(map, mesh, nullptr, false, kPack, false);
  EXPECT_EQ(result.face_ids.size(), 1u);
  // The last argument was false, so there is no pack status.
  EXPECT_FALSE(result.pack);
  // The longer side, 2, is scaled to 1 and the other by the same factor: 2 x 1 becomes 1 x 0.5.
  expect_near_uvs(map.face_coordinates[id_of(1001)], {{0, 0}, {1, 0}, {1, 0.5f}, {0, 0.5f}});
}

// Unwrapping and packing a large mesh check for a cancel and report progress;
// a bound run lays out the same map as an unbound one.
TEST(UvUnwrap, UnwrapAndPackHonourTheBoundProgress) {
  const Mesh torus = test::quad_torus_mesh(48, 48);
  using Run = void (*)(UvMap&, const Mesh&);
  // Lambdas without captures convert to the plain function pointer type, so both operations can
  // share one loop.
  const std::pair<const char*, Run> runs[] = {
      {"unwrap and pack", [](UvMap& map, const Mesh& mesh) { unwrap_uv_map(map, mesh, nullptr, false, kPack, true); }},
      {"pack", [](UvMap& map, const Mesh& mesh) { (void)pack_uv_islands(map, mesh, nullptr, kPack); }},
  };
  // A common starting map, unwrapped but not packed. Each run works on a copy, so no run sees
  // another's result.
  UvMap unwrapped;
  unwrap_uv_map(unwrapped, torus, nullptr, false, kPack, false);
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    UvMap unbound = unwrapped;
    run(unbound, torus);
    {
      // The cancel is requested before the work starts, so the first check inside the run can
      // throw. The block ends this scope before the next progress is bound, and the scope is
      // destroyed before the progress it points to.
      WorkProgress progress;
      progress.request_cancel();
      WorkScope scope(&progress);
      UvMap map = unwrapped;
      EXPECT_THROW(run(map, torus), WorkCancelled);
    }
    WorkProgress progress;
    WorkScope scope(&progress);
    UvMap bound = unwrapped;
    run(bound, torus);
    // Binding progress must not alter the result, so the maps are compared exactly.
    EXPECT_EQ(bound, unbound);
    EXPECT_GT(progress.fraction(), 0.0f);
  }
}

// An island too large for one solve falls apart into bands flattened side
// by side on helper threads: on one core the layout is the same.
TEST(UvUnwrap, PiecesOfAnIslandLayOutTheSameOnOneCore) {
  const Mesh torus = test::quad_torus_mesh(120, 56);
  UvMap all_cores;
  unwrap_uv_map(all_cores, torus, nullptr, false, kPack, true);
  cpu_set_t saved, one;
  // Process id 0 means the calling thread. The saved mask is needed both to choose a core and to
  // undo the change.
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  CPU_ZERO(&one);
  // Takes the first core this thread may already use. A fixed core number could lie outside the
  // permitted set and make the next call fail.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  // Threads started from this one afterwards inherit the narrowed mask, which puts the helpers on
  // the same core.
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  UvMap one_core;
  unwrap_uv_map(one_core, torus, nullptr, false, kPack, true);
  // Restored before the comparisons, so later tests in the process get their cores back even if
  // these fail.
  sched_setaffinity(0, sizeof(saved), &saved);
  EXPECT_EQ(one_core, all_cores);
  // A torus is closed and cannot be flattened without cuts, so an empty seam set would mean the
  // comparison above proved little.
  EXPECT_GT(all_cores.seam_edges.size(), 0u);
}

TEST(UvUnwrap, FoldedSquaresUnfoldSideBySide) {
  // The second square stands upright on the edge between indices 1 and 2. Unfolded, the pair is 2
  // x 1 and is scaled by 0.5.
  const Mesh mesh = test::numbered_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}},
                                        {{0, 1, 2, 3}, {1, 4, 5, 2}});
  UvMap map;
  unwrap_uv_map(map, mesh, nullptr, false, kPack, false);
  expect_near_uvs(map.face_coordinates[id_of(1001)], {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}});
  expect_near_uvs(map.face_coordinates[id_of(1002)], {{0.5f, 0}, {1, 0}, {1, 0.5f}, {0.5f, 0.5f}});
  // Both faces agree along the fold at x = 0.5, so no cut is recorded.
  EXPECT_TRUE(map.seam_edges.empty());
}

TEST(UvUnwrap, ClosedRingGetsOneCutSeam) {
  const Mesh mesh = test::quad_tube_mesh(4, 1);
  UvMap map;
  unwrap_uv_map(map, mesh, nullptr, false, kPack, true);
  EXPECT_EQ(map.seam_edges.size(), 1u);
  // Where the ring closes the coordinates must jump, and the recorded seam has to be that very
  // edge.
  EXPECT_EQ(find_uv_discontinuity_edges(mesh.faces, map.face_coordinates), map.seam_edges);
  // Cutting a ring once leaves a chain, which is still connected through its other edges.
  EXPECT_EQ(compute_uv_islands(mesh, map, nullptr, true).size(), 1u);
}

TEST(UvUnwrap, SelectionBorderBecomesSeamsAndOtherFacesStay) {
  const Mesh mesh = test::quad_grid_mesh(3, 1);
  UvMap map;
  // Gives the unselected face coordinates beforehand, so that the comparison below has something
  // to hold on to.
  sync_uv_map(map, mesh);
  const UvMap before = map;
  const std::set<Uuid> selected{mesh.faces[0].id, mesh.faces[1].id};
  unwrap_uv_map(map, mesh, &selected, true, kPack, false);
  EXPECT_EQ(map.face_coordinates[mesh.faces[2].id], before.face_coordinates.at(mesh.faces[2].id));
  // Six outer edges of the two faces; the edge between them is not cut.
  EXPECT_EQ(map.seam_edges.size(), 6u);
  EXPECT_FALSE(map.seam_edges.contains(make_uv_edge_key(mesh.faces[0].vertex_ids[1], mesh.faces[0].vertex_ids[2])));
}

TEST(UvUnwrap, StartFaceIsTheLargestWithTiesToTheSmallerId) {
  // The second quad runs from x = 1 to x = 3, giving area 2 against 1, so it wins despite its
  // larger id.
  const Mesh mesh = test::numbered_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 0}, {3, 1, 0}},
                                        {{0, 1, 2, 3}, {1, 4, 5, 2}});
  const auto positions = index_vertex_positions(mesh.vertices);
  // The lookup holds pointers into mesh.faces, so the mesh must outlive it and its face list must
  // not be resized.
  UvFacesById faces{{mesh.faces[0].id, &mesh.faces[0]}, {mesh.faces[1].id, &mesh.faces[1]}};
  const std::set<Uuid> both{id_of(1001), id_of(1002)};
  EXPECT_EQ(pick_unfold_start_face(both, faces, positions), id_of(1002));
  // Here the second quad ends at x = 2, so both areas are 1 and the smaller id decides.
  const Mesh equal = test::numbered_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                                         {{0, 1, 2, 3}, {1, 4, 5, 2}});
  UvFacesById equal_faces{{equal.faces[0].id, &equal.faces[0]}, {equal.faces[1].id, &equal.faces[1]}};
  EXPECT_EQ(pick_unfold_start_face(both, equal_faces, index_vertex_positions(equal.vertices)), id_of(1001));
}

TEST(UvUnwrap, TwentyThousandSeparateFacesArePackedApart) {
  const Mesh mesh = test::separate_quads(20000);
  UvMap map;
  const auto result = unwrap_uv_map(map, mesh, nullptr, false, kPack, true);
  ASSERT_TRUE(result.pack);
  EXPECT_TRUE(pack_succeeded(*result.pack));
  std::vector<std::set<Uuid>> islands;
  // No two quads share an edge, so each face is an island of its own.
  for (const Face& face : mesh.faces) islands.push_back({face.id});
  // A gap of 0 is asked for here instead of pack_margin, so the check is for overlap and not for
  // spacing.
  EXPECT_TRUE(test::islands_packed_apart(map, islands, 0));
}

TEST(UvProjection, PlanarAndBoxAxes) {
  const Mesh mesh = rectangle();
  UvMap map;
  sync_uv_map(map, mesh);
  // Packing moves the result; check its shape through the packed box.
  project_uv_map(map, mesh, nullptr, {0, 2, 0}, {1024, 0, false, false, false});
  expect_near_uvs(map.face_coordinates[id_of(1001)], {{0, 0}, {1, 0}, {1, 0.5f}, {0, 0.5f}});

  // A face whose normal is (0.6, 0.8, 0) maps along Y as (x, z), then fills
  // its own box: 0.8 x 0.5 becomes 1 x 0.625.
  const Mesh tilted =
      test::numbered_mesh({{0, 0, 0}, {0.8f, -0.6f, 0}, {0.8f, -0.6f, 0.5f}, {0, 0, 0.5f}}, {{0, 1, 2, 3}});
  UvMap box;
  // The normal's y part, 0.8, outweighs its x part, 0.6, so y is dropped. The sloping side of
  // length 1 then counts as 0.8, and filling the box scales by 1 / 0.8 = 1.25.
  project_uv_map(box, tilted, nullptr, {1, 0, 0}, {1024, 0, false, false, false});
  expect_near_uvs(box.face_coordinates[id_of(1001)], {{0, 0}, {1, 0}, {1, 0.625f}, {0, 0.625f}}, 1e-4f);
}

TEST(UvProjection, WrapAnglesAndCylinderHeights) {
  const float d = 0.017453292f;
  // The face straddles the zero angle, from 350 to 10 degrees. Plain subtraction would give -340
  // and stretch it round almost the whole cylinder.
  const std::vector<Vector3> corners{{std::cos(350 * d), std::sin(350 * d), 2},
                                     {std::cos(10 * d), std::sin(10 * d), 2},
                                     {std::cos(10 * d), std::sin(10 * d), 6},
                                     {std::cos(350 * d), std::sin(350 * d), 6}};
  const auto angles = face_wrap_angles(corners, 2);
  EXPECT_NEAR(angles[0], 0, 1e-5);
  EXPECT_NEAR(angles[1], 20 * d, 1e-5);
  // x is the angle over a full turn, 20 / 360 = 0.0556. y is the height above 2 divided by 4, so
  // height 6 gives 1 and height 2 gives 0.
  const auto uvs = cylinder_face_uvs(corners, angles, 2, 2, 4);
  EXPECT_NEAR(uvs[1].x, 0.0556f, 1e-4);
  EXPECT_NEAR(uvs[2].y, 1, 1e-6);
  EXPECT_NEAR(uvs[0].y, 0, 1e-6);

  // The two poles and the centre itself, where there is no angle round the axis and, at the
  // centre, no direction at all.
  const std::vector<Vector3> poles{{0, 0, 1}, {0, 0, -1}, {0, 0, 0}};
  const auto sphere = sphere_face_uvs(poles, face_wrap_angles(poles, 2), 2);
  EXPECT_FLOAT_EQ(sphere[0].y, 1.0f);
  // The lower pole lands just below zero through float rounding. Clamping it to 0 or rearranging
  // the formula would fail this pair of checks.
  EXPECT_LT(sphere[1].y, 0.0f);
  EXPECT_GT(sphere[1].y, -1e-6f);
  EXPECT_FLOAT_EQ(sphere[2].y, 0.5f);
}

TEST(UvProjection, SharpEdgesAndSmartUv) {
  // Three quads: flat, then folded 10 degrees, then folded 90 degrees.
  const float d = 0.017453292f;
  // The third quad is upright, so its fold against the second is 80 degrees. A limit of 30
  // therefore falls between the two folds.
  const Mesh mesh = test::numbered_mesh({{0, 0, 0},
                                         {1, 0, 0},
                                         {1, 1, 0},
                                         {0, 1, 0},
                                         {1 + std::cos(10 * d), 0, std::sin(10 * d)},
                                         {1 + std::cos(10 * d), 1, std::sin(10 * d)},
                                         {1 + std::cos(10 * d), 0, std::sin(10 * d) + 1},
                                         {1 + std::cos(10 * d), 1, std::sin(10 * d) + 1}},
                                        {{0, 1, 2, 3}, {1, 4, 5, 2}, {4, 6, 7, 5}});
  const auto sharp = find_sharp_edges(mesh, 30);
  EXPECT_FALSE(sharp.contains(make_uv_edge_key(id_of(2), id_of(3))));
  EXPECT_TRUE(sharp.contains(make_uv_edge_key(id_of(5), id_of(6))));
  EXPECT_TRUE(sharp.contains(make_uv_edge_key(id_of(1), id_of(2))));  // open border
  // Three quads have 12 sides and two are shared, which leaves 10 edges; at a limit of 0 both
  // folds count along with the borders.
  EXPECT_EQ(find_sharp_edges(mesh, 0).size(), 10u);

  UvMap map;
  const std::set<Uuid> first_two{id_of(1001), id_of(1002)};
  // What a plain sync gives, kept as the reference for faces that a projection must leave alone.
  const UvMap synced = [&] {
    UvMap m;
    sync_uv_map(m, mesh);
    return m;
  }();
  const auto result = project_uv_map(map, mesh, &first_two, {4, 0, 30}, kPack);
  EXPECT_TRUE(map.seam_edges.contains(make_uv_edge_key(id_of(5), id_of(6))));
  // The map started empty, so the projection must also have filled in the unselected face with its
  // synced coordinates.
  EXPECT_EQ(map.face_coordinates[id_of(1003)], synced.face_coordinates.at(id_of(1003)));
  ASSERT_TRUE(result.pack);
  EXPECT_EQ(*result.pack, UvPackStatus::packed);
  // The 10 degree fold is below the limit, so the two selected faces are passed as a single
  // island.
  EXPECT_TRUE(test::islands_packed_apart(map, {first_two}, pack_margin(kPack)));

  UvMap untouched;
  const std::set<Uuid> none;
  const auto nothing = project_uv_map(untouched, mesh, &none, {0, 2, 0}, kPack);
  EXPECT_TRUE(nothing.face_ids.empty());
  EXPECT_FALSE(nothing.pack);
  // Even with nothing selected the map is still synced with the mesh, though no face is projected
  // or packed.
  EXPECT_EQ(untouched.face_coordinates, synced.face_coordinates);
}

TEST(UvProjection, BoxProjectedCubeIsPackedApart) {
  const Mesh mesh = test::cube_mesh(2);
  UvMap map;
  const auto result = project_uv_map(map, mesh, nullptr, {1, 0, 0}, kPack);
  ASSERT_TRUE(result.pack);
  EXPECT_EQ(*result.pack, UvPackStatus::packed);
  std::vector<std::set<Uuid>> islands;
  // The islands are read back from the finished layout, splitting where coordinates break, because
  // their number depends on how the projected faces happen to line up.
  for (const UvIsland& island : compute_uv_islands(mesh, map, nullptr, true)) islands.push_back(island.face_ids);
  // Faces whose boxes happen to agree along a shared edge stay joined.
  EXPECT_FALSE(islands.empty());
  EXPECT_TRUE(test::islands_packed_apart(map, islands, pack_margin(kPack)));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
