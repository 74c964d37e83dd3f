/*
 * Checks how UV workspaces follow a mesh: default layouts, synchronising, copying coordinates
 * between the active map and the faces, and remapping onto a copied mesh. Data flows both ways: a
 * sync or an apply lets the maps decide the faces' uvs, whereas a reset fills the active map from
 * the faces. Several tests compare a combined or fast routine with a plain face-by-face reference
 * run from the same starting state. Meshes with many faces are included because the routines take
 * other paths there, and repeated ids because the last face must win in a reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "rulka/base/id_source.hpp"

#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// The size check must come first, since the loop indexes both lists by the length of one. A failed
// ASSERT leaves only this helper, not the calling test. The tolerance suits expected values
// written with three decimals, such as 0.933.
void expect_near_uvs(const std::vector<Vector2>& actual, const std::vector<Vector2>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3f) << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3f) << i;
  }
}

// The face has ids and corners but no uvs, so whatever coordinates a function returns for it come
// from that function's fallback.
Face bare_face(std::size_t corners) {
  Face face;
  face.id = new_uuid();
  for (std::size_t i = 0; i < corners; ++i) face.vertex_ids.push_back(test::id_of(i + 1));
  return face;
}

TEST(UvLayouts, MapDefaultAndPolygon) {
  // Corners lie on a circle of radius 0.5 around (0.5, 0.5), starting at (0.5, 0). For three
  // corners the second is 120 degrees on, at 30 degrees: x = 0.5 + 0.5 * 0.866 = 0.933 and y = 0.5
  // + 0.5 * 0.5 = 0.75.
  expect_near_uvs(map_default_uv_layout(3), {{0.5f, 0}, {0.933f, 0.75f}, {0.067f, 0.75f}});
  expect_near_uvs(map_default_uv_layout(4), {{0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}});
  // Below three corners there is no polygon, so fixed points are used instead of the circle.
  EXPECT_EQ(map_default_uv_layout(1), (std::vector<Vector2>{{0, 0}}));
  EXPECT_EQ(map_default_uv_layout(2), (std::vector<Vector2>{{0, 0}, {1, 0}}));
  EXPECT_TRUE(map_default_uv_layout(0).empty());

  const Face two = bare_face(2);
  // The two fallbacks differ. face_corner_uvs starts its circle at (1, 0.5) and uses it even for
  // two corners, while a map without an entry for the face gives the map default.
  expect_near_uvs(face_corner_uvs(two), {{1, 0.5f}, {0, 0.5f}});
  EXPECT_EQ(face_uv_coordinates(UvMap{}, two), (std::vector<Vector2>{{0, 0}, {1, 0}}));
  Face quad = bare_face(4);
  expect_near_uvs(face_corner_uvs(quad), {{1, 0.5f}, {0.5f, 1}, {0, 0.5f}, {0.5f, 0}});
  // With one coordinate for each corner, the face's own uvs are returned untouched, even outside
  // the 0 to 1 range.
  quad.uvs = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  EXPECT_EQ(face_corner_uvs(quad), quad.uvs);
}

TEST(UvWorkspace, NewAndSync) {
  Mesh mesh = test::quad_mesh();
  mesh.faces[0].uvs[1].x = std::numeric_limits<float>::quiet_NaN();
  const UvWorkspace workspace = new_uv_workspace(mesh);
  ASSERT_EQ(workspace.maps.size(), 1u);
  EXPECT_EQ(workspace.maps[0].name, "UVMap");
  EXPECT_EQ(workspace.active_map_id, workspace.maps[0].id);
  EXPECT_FALSE(workspace.material_atlas);
  EXPECT_TRUE(std::isnan(workspace.maps[0].face_coordinates.at(mesh.faces[0].id)[1].x));  // copied as is

  // A workspace without maps is a valid input: the sync makes one map, activates it and fills it
  // from the mesh's single face.
  UvWorkspace empty;
  sync_uv_workspace(empty, mesh);
  ASSERT_EQ(empty.maps.size(), 1u);
  EXPECT_EQ(empty.active_map_id, empty.maps[0].id);
  EXPECT_EQ(empty.maps[0].face_coordinates.size(), 1u);
}

TEST(UvWorkspace, SyncFollowsTheMesh) {
  Mesh cube = test::cube_mesh();
  UvWorkspace workspace = new_uv_workspace(cube);
  UvMap& map = workspace.maps[0];
  // Corners 0 and 2 lie diagonally across the quad, so both vertices exist although no edge joins
  // them.
  const Uuid a = cube.faces[0].vertex_ids[0], b = cube.faces[0].vertex_ids[2];
  // The key ignores the order of its two vertices, so the first two inserts store one seam. With
  // the third, the set holds two.
  insert_seam_edge(map, make_uv_edge_key(b, a));
  insert_seam_edge(map, make_uv_edge_key(a, b));
  insert_seam_edge(map, make_uv_edge_key(a, test::id_of(9)));
  EXPECT_EQ(map.seam_edges.size(), 2u);
  // An entry for a face the cube lacks, followed by an active id that names no map. The sync has
  // to drop the first and point the second at an existing map.
  map.face_coordinates[test::id_of(5)] = {{0, 0}};
  workspace.active_map_id = test::id_of(6);

  // Face 1 loses a corner; face 5 is deleted.
  cube.faces[1].vertex_ids.pop_back();
  // The stored entry still has four coordinates for a face of three corners, and the face now has
  // none of its own to offer, so only the default layout is left.
  cube.faces[1].uvs.clear();
  const Uuid deleted = cube.faces[5].id;
  cube.faces.pop_back();
  sync_uv_workspace(workspace, cube);
  const UvMap& synced = workspace.maps[0];
  EXPECT_EQ(workspace.active_map_id, synced.id);
  // Six faces less the deleted one; the entry added for id 5 is gone too.
  EXPECT_EQ(synced.face_coordinates.size(), 5u);
  EXPECT_FALSE(synced.face_coordinates.contains(deleted));
  expect_near_uvs(synced.face_coordinates.at(cube.faces[1].id), map_default_uv_layout(3));
  // A seam survives as long as both its vertices exist. The one to vertex 9 is dropped.
  EXPECT_EQ(synced.seam_edges, (std::set<UvEdgeKey>{make_uv_edge_key(a, b)}));  // no edge a-b; kept anyway

  // A second sync on the same mesh must find nothing left to do.
  const UvWorkspace again = workspace;
  sync_uv_workspace(workspace, cube);
  EXPECT_EQ(workspace, again);
}

TEST(UvWorkspace, ApplyAndReset) {
  Mesh cube = test::cube_mesh();
  UvWorkspace workspace = new_uv_workspace(cube);
  UvMap second = workspace.maps[0];
  second.id = test::id_of(2);
  // One constant value that differs from the cube's own coordinates, so it is plain which map was
  // written to the faces.
  for (auto& [face, coordinates] : second.face_coordinates) coordinates.assign(coordinates.size(), {0.25f, 0.75f});
  workspace.maps.push_back(second);
  workspace.active_map_id = second.id;

  Mesh drawn = cube;
  apply_active_uv_map_to_faces(workspace, drawn);
  EXPECT_EQ(drawn.faces[3].uvs, std::vector<Vector2>(4, {0.25f, 0.75f}));
  Mesh untouched = cube;
  // Without a map there is nothing to apply, and the faces must keep the uvs they have.
  apply_active_uv_map_to_faces(UvWorkspace{}, untouched);
  EXPECT_EQ(untouched, cube);

  // The opposite direction: here the cube's faces overwrite the active map. The active id must
  // stay on the second map.
  reset_active_map_face_uvs(workspace, cube);
  EXPECT_EQ(workspace.maps[1].face_coordinates.at(cube.faces[3].id), cube.faces[3].uvs);
  EXPECT_EQ(active_uv_map(workspace)->id, second.id);
}

// The reset builds the active map from the faces alone; it must equal the
// sync followed by setting every face's entry in face order (a repeated id
// takes its last face), with stale entries and seams gone and the other
// map only synced.
TEST(UvWorkspace, ResetEqualsSyncThenSettingEveryFaceEntry) {
  Mesh mesh = test::cube_mesh();
  // Faces 1 and 4 now share an id, and face 4 comes later, so its coordinates must win. Face 2 has
  // no uvs and face 3 is one short, so both take the default layout.
  mesh.faces[4].id = mesh.faces[1].id;
  mesh.faces[4].uvs = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
  mesh.faces[2].uvs.clear();
  mesh.faces[3].uvs.pop_back();
  // Takes the workspace by value, so the caller's stays untouched as the common start for the
  // reference and both reset forms.
  const auto reference_of = [&](UvWorkspace workspace) {
    sync_uv_workspace(workspace, mesh);
    UvMap& active = *active_uv_map(workspace);
    for (const Face& face : mesh.faces) {
      // Assignment overwrites, which is what makes the last face of a repeated id win.
      active.face_coordinates[face.id] =
          face.uvs.size() == face.vertex_ids.size() ? face.uvs : map_default_uv_layout(face.vertex_ids.size());
    }
    return workspace;
  };
  // Entries of another cube's faces (stale here), a seam of a vertex the
  // mesh lacks, and a second, active map.
  UvWorkspace workspace = new_uv_workspace(test::cube_mesh());
  // One coordinate for a face of four corners, so the sync cannot keep this entry as it is in the
  // map that is not active.
  workspace.maps[0].face_coordinates[mesh.faces[0].id] = {{0.5f, 0.5f}};
  // The first seam names a vertex that is not in the mesh and must go; the second joins two
  // existing vertices and must stay.
  workspace.maps[0].seam_edges = {make_uv_edge_key(mesh.vertices[0].id, new_uuid()),
                                  make_uv_edge_key(mesh.vertices[0].id, mesh.vertices[1].id)};
  UvMap second = workspace.maps[0];
  second.id = test::id_of(2);
  workspace.maps.push_back(second);
  // An active id naming no map makes the first map the active one.
  for (const std::optional<Uuid> active :
       {std::optional<Uuid>{}, std::optional{test::id_of(2)}, std::optional{test::id_of(9)}}) {
    workspace.active_map_id = active;
    const UvWorkspace expected = reference_of(workspace);
    UvWorkspace reset = workspace;
    reset_active_map_face_uvs(reset, mesh);
    EXPECT_EQ(reset, expected);
    // The copying form, which leaves the old active entries behind.
    EXPECT_EQ(reset_active_map_face_uvs_of_copy(workspace, mesh), expected);
  }
  // Without maps: one is made (with a fresh id) and filled from the faces.
  UvWorkspace synced, reset;
  {
    // The same seed is set for each run, so the newly made map gets the same id in all three and
    // whole workspaces can be compared.
    ScopedSeededIds ids(4);
    synced = reference_of(UvWorkspace{});
  }
  {
    ScopedSeededIds ids(4);
    reset_active_map_face_uvs(reset, mesh);
  }
  EXPECT_EQ(reset, synced);
  {
    ScopedSeededIds ids(4);
    EXPECT_EQ(reset_active_map_face_uvs_of_copy(UvWorkspace{}, mesh), synced);
  }
  EXPECT_EQ(reset.maps.size(), 1u);
}

// A big mesh's fresh map is made in pieces of consecutive ids: the repeated
// id that straddles two pieces still takes its last face, and faces with
// and without their own complete uvs get theirs or the default layout.
TEST(UvWorkspace, FreshMapOfABigMeshEqualsOneBuiltFaceByFace) {
  constexpr std::size_t kFaces = 70'001;
  Mesh mesh;
  mesh.faces.reserve(kFaces);
  for (std::size_t f = 0; f < kFaces; ++f) {
    Face face;
    face.id = test::id_of(f + 1);
    face.vertex_ids = {test::id_of(1), test::id_of(2), test::id_of(3)};
    // Every third face, starting with face 0, has no uvs and takes the default layout. In the
    // others the second corner depends on f, so an entry taken from the wrong face shows up.
    if (f % 3 != 0) face.uvs = {{0.5f, 0}, {static_cast<float>(f) * 1e-5f, 1}, {0, 0.25f}};
    mesh.faces.push_back(std::move(face));
  }
  // The last face repeats the first id, so in id order face f comes at
  // f + 1 and the two pieces (of 70'001 / 2 faces) meet between faces
  // 34'998 and 34'999, which share an id.
  mesh.faces[kFaces - 1].id = mesh.faces[0].id;
  mesh.faces[34'999].id = mesh.faces[34'998].id;
  // Face 34'998 would otherwise have no uvs. Giving it nines makes the winner visible: the shared
  // id must end with the coordinates of face 34'999, whose second corner has x = 0.34999, and no
  // nines may remain.
  mesh.faces[34'998].uvs = {{9, 9}, {9, 9}, {9, 9}};

  UvWorkspace workspace;
  // The map exists already and has a fixed id, so no new id is drawn and the expected workspace
  // can start as a plain copy.
  workspace.maps.emplace_back().id = test::id_of(7);
  workspace.active_map_id = test::id_of(7);
  UvWorkspace expected = workspace;
  for (const Face& face : mesh.faces) {
    expected.maps[0].face_coordinates[face.id] =
        face.uvs.size() == face.vertex_ids.size() ? face.uvs : map_default_uv_layout(face.vertex_ids.size());
  }
  reset_active_map_face_uvs(workspace, mesh);
  EXPECT_EQ(workspace, expected);
  // Two ids occur twice, so 70'001 faces give 69'999 entries.
  EXPECT_EQ(workspace.maps[0].face_coordinates.size(), kFaces - 2);
}

// The one-pass form must leave workspace and faces exactly as the sync
// followed by the apply does.
TEST(UvWorkspace, SyncAndFacesEqualsSyncThenApply) {
  const Mesh cube = test::cube_mesh();
  // Adds a map whose coordinates are all (0.25, 0.75), so the faces' uvs show which of the two
  // maps was taken as active.
  const auto second_of = [&](UvWorkspace workspace) {
    UvMap second = workspace.maps[0];
    second.id = test::id_of(2);
    for (auto& [face, coordinates] : second.face_coordinates) coordinates.assign(coordinates.size(), {0.25f, 0.75f});
    workspace.maps.push_back(second);
    return workspace;
  };
  struct Case {
    const char* name;
    UvWorkspace workspace;
    Mesh mesh;
  };
  std::vector<Case> cases;
  cases.push_back({"empty workspace", UvWorkspace{}, cube});
  cases.push_back({"fresh", new_uv_workspace(cube), cube});
  {
    UvWorkspace two = second_of(new_uv_workspace(cube));
    two.active_map_id = test::id_of(2);
    cases.push_back({"second map active", two, cube});
    two.active_map_id = test::id_of(7);
    cases.push_back({"unknown active id", two, cube});
    two.active_map_id.reset();
    cases.push_back({"no active id", two, cube});
    // Both maps answer to id 2 but hold different coordinates. The two routes must therefore agree
    // on which one they pick, or the faces will differ.
    UvWorkspace twins = two;
    twins.maps[0].id = test::id_of(2);
    twins.maps[0].face_coordinates.begin()->second.assign(4, {0.5f, 0.5f});
    twins.active_map_id = test::id_of(2);
    cases.push_back({"two maps share the active id", twins, cube});
  }
  {
    UvWorkspace stale = second_of(new_uv_workspace(cube));
    stale.active_map_id = test::id_of(2);
    // An entry for an unknown face, an entry one coordinate short and a missing entry, all in the
    // active map.
    stale.maps[1].face_coordinates[test::id_of(9)] = {{0, 0}};
    stale.maps[1].face_coordinates[cube.faces[2].id].pop_back();
    stale.maps[1].face_coordinates.erase(cube.faces[4].id);
    Mesh changed = cube;
    // Face 1 no longer matches its entry's length and has no uvs of its own. Face 3 has also lost
    // its uvs, but its entry is whole and can restore them.
    changed.faces[1].vertex_ids.pop_back();
    changed.faces[1].uvs.clear();
    changed.faces[3].uvs.clear();
    changed.faces.push_back(changed.faces[0]);  // a repeated face id
    changed.faces.back().uvs.assign(4, {0.1f, 0.2f});
    cases.push_back({"stale, short and missing entries", stale, changed});
  }
  for (const Case& c : cases) {
    // Each route starts from its own copy of the case, so neither sees the other's changes.
    UvWorkspace expected_workspace = c.workspace;
    Mesh expected_mesh = c.mesh;
    sync_uv_workspace(expected_workspace, expected_mesh);
    apply_active_uv_map_to_faces(expected_workspace, expected_mesh);
    UvWorkspace workspace = c.workspace;
    Mesh mesh = c.mesh;
    sync_uv_workspace_and_faces(workspace, mesh);
    // Fresh map ids differ between the two runs; compare the rest.
    if (c.workspace.maps.empty()) {
      ASSERT_EQ(workspace.maps.size(), 1u) << c.name;
      // The active id names the fresh map, so it has to be carried over together with the map's
      // id.
      workspace.maps[0].id = expected_workspace.maps[0].id;
      workspace.active_map_id = expected_workspace.active_map_id;
    }
    EXPECT_EQ(workspace, expected_workspace) << c.name;
    EXPECT_EQ(mesh, expected_mesh) << c.name;
  }
}

// A big mesh's reset orders its faces by their ids' leading bits first: it
// must still give each id the entry of its last face, with random ids,
// ids that share their leading bits and repeated ids mixed.
TEST(UvWorkspace, ResetOfABigMeshTakesEachIdsLastFace) {
  Mesh mesh = test::quad_torus_mesh(100, 100);
  ASSERT_GE(mesh.faces.size(), 10'000u);
  {
    // The seed is confined to this block and keeps the random ids the same on every run.
    ScopedSeededIds ids(7);
    for (Face& face : mesh.faces) face.id = new_uuid();
  }
  // Every 13th face trades its random id for one from the counted range, which mixes closely
  // related ids in with the scattered ones.
  for (std::size_t f = 0; f < mesh.faces.size(); f += 13) mesh.faces[f].id = test::id_of(900'000 + f);
  // Face f + 40 repeats the id of face f, so 45 repeats 5 and 142 repeats 102. The loop bound
  // keeps f + 40 inside the list.
  for (std::size_t f = 5; f + 40 < mesh.faces.size(); f += 97) mesh.faces[f + 40].id = mesh.faces[f].id;
  // The face's index is stored as x, so an entry taken from the wrong face of a repeated id cannot
  // match.
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) mesh.faces[f].uvs.assign(4, {float(f), 0.25f});
  // This comes after the assignment above, which would refill the list. Some repeated ids are hit:
  // faces 490 and 530 share an id and 530 is one short, so the default layout is expected although
  // 490 has complete uvs.
  for (std::size_t f = 3; f < mesh.faces.size(); f += 17) mesh.faces[f].uvs.pop_back();  // default layout
  std::map<Uuid, std::vector<Vector2>> expected;
  for (const Face& face : mesh.faces) {
    expected[face.id] =
        face.uvs.size() == face.vertex_ids.size() ? face.uvs : map_default_uv_layout(face.vertex_ids.size());
  }
  // The workspace comes from a different mesh, so its old entries must disappear as well.
  UvWorkspace workspace = new_uv_workspace(test::cube_mesh());
  reset_active_map_face_uvs(workspace, mesh);
  EXPECT_TRUE(active_uv_map(workspace)->face_coordinates == expected);
}

TEST(UvWorkspace, SyncOfABigMeshGivesEachFaceItsEntry) {
  // Big enough for the loops that ask for ids and entries ahead.
  Mesh mesh = test::quad_torus_mesh(200, 200);
  ASSERT_GE(mesh.faces.size(), 40'000u);
  UvWorkspace workspace = new_uv_workspace(mesh);
  UvMap& map = workspace.maps[0];
  // Holds the face's index, so an entry handed to the wrong face is noticed.
  const auto marked = [](std::size_t f) { return std::vector<Vector2>(4, {float(f), 0.5f}); };
  // The faces cycle through a marked, a missing and a short entry, then two left as they were.
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    switch (f % 5) {
      case 0: map.face_coordinates[mesh.faces[f].id] = marked(f); break;
      case 1: map.face_coordinates.erase(mesh.faces[f].id); break;       // missing
      case 2: map.face_coordinates[mesh.faces[f].id].pop_back(); break;  // short
      default: break;
    }
  }
  // These make the map's entries outnumber those that belong to faces, and the size check after
  // the sync proves they were removed.
  for (std::uint32_t k = 0; k < 1000; ++k) map.face_coordinates[test::id_of(500'000 + k)] = {{0, 0}};  // stale
  // The sync overwrites the faces' uvs, but the expected fallback depends on what they were
  // before.
  const Mesh before = mesh;
  sync_uv_workspace_and_faces(workspace, mesh);
  ASSERT_EQ(map.face_coordinates.size(), mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    // A face without a whole entry gets its own coordinates, or the default.
    const Face& old = before.faces[f];
    const std::vector<Vector2> own =
        old.uvs.size() == old.vertex_ids.size() ? old.uvs : map_default_uv_layout(old.vertex_ids.size());
    const std::vector<Vector2> expected = f % 5 == 0 ? marked(f) : own;
    // Map and face are compared first, then the value itself: agreeing with each other is not
    // enough if both are wrong.
    ASSERT_EQ(map.face_coordinates.at(face.id), face.uvs) << f;
    ASSERT_EQ(face.uvs, expected) << f;
  }
}

// In step only where synchronising would change nothing; on a small mesh
// and on one big enough for the loops that ask ahead.
TEST(UvWorkspace, InStepOnlyWhereSyncWouldChangeNothing) {
  // A change edits the workspace, the mesh or both, and in_step is the answer expected afterwards.
  struct Case {
    const char* name;
    std::function<void(UvWorkspace&, Mesh&)> change;
    bool in_step;
    bool on_big_mesh = false;  // decided in the loops that ask ahead
  };
  // The faces have to match the active map only. That is why an altered entry of the second map
  // still counts as in step, while an altered uv of a face does not.
  const std::vector<Case> cases{
      {"as synchronised", [](UvWorkspace&, Mesh&) {}, true, true},
      {"no maps", [](UvWorkspace& w, Mesh&) { w.maps.clear(); }, false},
      {"no active map", [](UvWorkspace& w, Mesh&) { w.active_map_id.reset(); }, false},
      {"unknown active map", [](UvWorkspace& w, Mesh&) { w.active_map_id = test::id_of(900'001); }, false},
      {"an entry of another id in place of a face's",
       [](UvWorkspace& w, Mesh& m) {
         // One entry is taken out and another put in, so the number of entries still equals the
         // number of faces and only looking up the ids reveals the difference.
         w.maps[1].face_coordinates.erase(m.faces.back().id);
         w.maps[1].face_coordinates[test::id_of(900'002)] = {{0, 0}};
       },
       false, true},
      {"an extra entry",
       [](UvWorkspace& w, Mesh&) {
         // Every face still finds its entry here; it is the count that gives the extra one away.
         w.maps[0].face_coordinates[test::id_of(900'003)] = {{0, 0}};
       },
       false},
      {"a short entry", [](UvWorkspace& w, Mesh& m) { w.maps[1].face_coordinates[m.faces[3].id].pop_back(); }, false,
       true},
      {"a face's uvs not the active map's", [](UvWorkspace&, Mesh& m) { m.faces.back().uvs[0].x += 0.25f; }, false,
       true},
      {"another map's entry not the face's",
       [](UvWorkspace& w, Mesh& m) { w.maps[1].face_coordinates[m.faces[2].id][1].y += 0.5f; }, true},
      {"a repeated face id", [](UvWorkspace&, Mesh& m) { m.faces[1].id = m.faces[0].id; }, false},
      {"a seam to a missing vertex",
       [](UvWorkspace& w, Mesh& m) {
         // One end of the seam is a real vertex, so both ends have to be looked up.
         w.maps[1].seam_edges.insert(make_uv_edge_key(m.vertices[0].id, test::id_of(900'004)));
       },
       false},
  };
  // The grids have 12 and 32'768 faces.
  for (const Mesh& shape : {test::quad_torus_mesh(4, 3), test::quad_torus_mesh(128, 256)}) {
    Mesh base = shape;
    UvWorkspace workspace = new_uv_workspace(base);
    UvMap second = workspace.maps[0];
    second.id = test::id_of(900'000);
    // Shifts one corner of each entry, so the second map differs from the first, which stays
    // active. A check that compared the faces with the wrong map would fail the unchanged case.
    for (auto& [id, coordinates] : second.face_coordinates) coordinates[0].y += 1.0f;
    insert_seam_edge(second, make_uv_edge_key(base.vertices[0].id, base.vertices[1].id));
    workspace.maps.push_back(second);
    // Brings maps and faces into step once, so each case below departs from that state by its own
    // change alone.
    sync_uv_workspace_and_faces(workspace, base);
    for (const Case& c : cases) {
      // On the large grid, only the cases marked for it are run.
      if (base.faces.size() > 100 && !c.on_big_mesh) continue;
      UvWorkspace w = workspace;
      Mesh m = base;
      c.change(w, m);
      EXPECT_EQ(uv_workspace_in_sync(w, m), c.in_step) << c.name << " at " << m.faces.size() << " faces";
      if (c.in_step) {  // then synchronising indeed changes nothing
        UvWorkspace synced = w;
        Mesh synced_mesh = m;
        sync_uv_workspace_and_faces(synced, synced_mesh);
        EXPECT_EQ(synced, w) << c.name;
        EXPECT_EQ(synced_mesh, m) << c.name;
      }
    }
  }
}

TEST(UvWorkspace, RemapToACopyOfSomeFaces) {
  const Mesh source = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                                               {{0, 1, 4, 3}, {1, 2, 5, 4}});
  UvWorkspace workspace = new_uv_workspace(source);
  workspace.material_atlas = MaterialAtlas{{test::id_of(1)}, {0xFFFF}, 1, 1};
  const Face& kept = source.faces[1];
  // This seam lies on the kept face. The next one joins vertices 0 and 3 of the source, neither of
  // which the kept face uses, so it has nowhere to go in the copy.
  insert_seam_edge(workspace.maps[0], make_uv_edge_key(kept.vertex_ids[0], kept.vertex_ids[1]));
  insert_seam_edge(workspace.maps[0], make_uv_edge_key(source.faces[0].vertex_ids[0], source.faces[0].vertex_ids[3]));

  // The copy: face 1 alone with fresh vertex ids.
  Mesh copy;
  copy.id = new_uuid();
  Face copied = kept;
  copied.id = new_uuid();
  // The loop variable is a reference, so the face itself gets the fresh id. The old id is needed
  // to look up the position and must be overwritten last.
  for (auto& id : copied.vertex_ids) {
    const Uuid fresh = new_uuid();
    copy.vertices.push_back({fresh, test::position_of(source, id)});
    id = fresh;
  }
  copy.faces = {copied};
  // Restricts the remap to the source face that was copied; the other face has no counterpart in
  // the copy.
  const IdSet only{kept.id};
  const UvWorkspace remapped = remap_uv_workspace(workspace, source, copy, &only);
  ASSERT_EQ(remapped.maps.size(), 1u);
  // Maps keep their ids, so the active id still names the right map without being translated.
  EXPECT_EQ(remapped.maps[0].id, workspace.maps[0].id);
  EXPECT_EQ(remapped.maps[0].name, "UVMap");
  EXPECT_EQ(remapped.active_map_id, workspace.active_map_id);
  EXPECT_EQ(remapped.material_atlas, workspace.material_atlas);
  EXPECT_EQ(remapped.maps[0].face_coordinates.size(), 1u);
  // The coordinates are now filed under the copied face's id, with their values unchanged.
  EXPECT_EQ(remapped.maps[0].face_coordinates.at(copied.id), kept.uvs);
  EXPECT_EQ(remapped.maps[0].seam_edges,
            (std::set<UvEdgeKey>{make_uv_edge_key(copied.vertex_ids[0], copied.vertex_ids[1])}));
}

TEST(PolygonFrame, Fits) {
  const std::vector<Vector3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The square faces +z and gets u along +x and v along +y, so u cross v gives the normal. The
  // next polygon faces +y and keeps that rule with u along +z and v along +x.
  const auto frame = compute_polygon_frame(square);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->u_axis, (Vector3{1, 0, 0}));
  EXPECT_EQ(frame->v_axis, (Vector3{0, 1, 0}));
  EXPECT_EQ(frame->origin, (Vector2{0, 0}));
  EXPECT_EQ(frame->extent, (Vector2{1, 1}));

  const std::vector<Vector3> up{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};  // normal +y
  const auto up_frame = compute_polygon_frame(up);
  ASSERT_TRUE(up_frame);
  EXPECT_EQ(up_frame->u_axis, (Vector3{0, 0, 1}));
  EXPECT_EQ(up_frame->v_axis, (Vector3{1, 0, 0}));

  // Points on one line enclose no area and so define no normal. A fallback direction still gives a
  // frame, unlike a coordinate that is not finite or a list of fewer than three points.
  const std::vector<Vector3> line{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  ASSERT_TRUE(compute_polygon_frame(line));  // takes the normal +y
  EXPECT_EQ(compute_polygon_frame(line)->u_axis, (Vector3{0, 0, 1}));
  const std::vector<Vector3> bad{{0, 0, 0}, {1, 0, 0}, {std::numeric_limits<float>::infinity(), 1, 0}};
  EXPECT_FALSE(compute_polygon_frame(bad));
  EXPECT_FALSE(compute_polygon_frame(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}}));
}

TEST(UvIds, CollectInOrder) {
  const Mesh cube = test::cube_mesh();
  // The result follows the order of the faces, not of the set: 4 and 1 are asked for, 1 and 4 come
  // back. An id that belongs to no face is skipped.
  EXPECT_EQ(collect_face_ids_in_set(cube.faces, {cube.faces[4].id, cube.faces[1].id, test::id_of(3)}),
            (std::vector<Uuid>{cube.faces[1].id, cube.faces[4].id}));
  EXPECT_TRUE(collect_face_ids_in_set(cube.faces, {}).empty());
  std::vector<SceneObject> objects{new_scene_object("a"), new_scene_object("b")};
  EXPECT_EQ(collect_object_ids_in_set(objects, {objects[1].id}), std::vector<Uuid>{objects[1].id});
  // The mapping reverses the order of the ids: 1 becomes 20 and 2 becomes 10. The remapped key
  // must be put in order again, giving (10, 20).
  std::map<Uuid, Uuid> vertex_map{{test::id_of(1), test::id_of(20)}, {test::id_of(2), test::id_of(10)}};
  EXPECT_EQ(remap_seam_edge_key(vertex_map, {test::id_of(1), test::id_of(2)}),
            (UvEdgeKey{test::id_of(10), test::id_of(20)}));
  // Vertex 3 has no counterpart, and a seam with only one mapped end yields no key.
  EXPECT_FALSE(remap_seam_edge_key(vertex_map, {test::id_of(1), test::id_of(3)}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
