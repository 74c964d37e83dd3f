#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"
#include "rulka/render/scene/scene_records.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using testing::box_mesh;
using testing::empty_model;
using testing::object_with_mesh;

// Everything a drawn triangle shows or names.
void expect_same_list(const DrawList& kept, const DrawList& fresh, const std::string& list) {
  ASSERT_EQ(kept.meshes.size(), fresh.meshes.size()) << list;
  EXPECT_EQ(kept.first_triangle, fresh.first_triangle) << list;
  for (std::size_t m = 0; m < kept.meshes.size(); ++m) {
    const DrawnMesh& a = kept.meshes[m];
    const DrawnMesh& b = fresh.meshes[m];
    SCOPED_TRACE(list + " run " + std::to_string(m));
    EXPECT_EQ(a.object_id, b.object_id);
    EXPECT_EQ(a.stored_faces, b.stored_faces);
    EXPECT_EQ(a.face_ids_distinct, b.face_ids_distinct);
    EXPECT_EQ(a.vertex_base, b.vertex_base);
    EXPECT_EQ(a.range_colours, b.range_colours);
    EXPECT_EQ(a.paint_grids, b.paint_grids);
    ASSERT_EQ(a.triangle_count(), b.triangle_count());
    // Plain compares: a large run has tens of thousands of triangles.
    for (std::size_t k = 0; k < a.triangle_count(); ++k) {
      const DrawTriangle x = draw_triangle(a, k);
      const DrawTriangle y = draw_triangle(b, k);
      const bool same = x.positions == y.positions && x.local_positions == y.local_positions && x.uvs == y.uvs &&
                        x.vertices == y.vertices && x.face == y.face && x.source_face == y.source_face &&
                        triangle_face_id(a, x) == triangle_face_id(b, y) &&
                        triangle_material(a, x) == triangle_material(b, y) &&
                        triangle_color(a, x) == triangle_color(b, y);
      ASSERT_TRUE(same) << "triangle " << k << " differs";
    }
  }
}

void expect_same_pick_index(const SnapshotPickIndex& a, const SnapshotPickIndex& b) {
  EXPECT_EQ(a.cage_links, b.cage_links);
  EXPECT_EQ(a.faces, b.faces);
  EXPECT_EQ(a.edge_ends, b.edge_ends);
  EXPECT_EQ(a.vertex_count, b.vertex_count);
  EXPECT_EQ(a.built, b.built);
  EXPECT_EQ(a.vertex_ids_once, b.vertex_ids_once);
  EXPECT_EQ(a.edge_ids_once, b.edge_ids_once);
  EXPECT_EQ(a.face_runs_once, b.face_runs_once);
  EXPECT_EQ(a.object_runs_once, b.object_runs_once);
}

// The snapshot and the studio's scene of a renderer that has followed the
// document from revision to revision, against those of one that reads it
// for the first time.
void expect_same_scene(const ViewportRenderer& kept, const ViewportRenderer& fresh) {
  expect_same_list(kept.cage, fresh.cage, "cage");
  expect_same_list(kept.display, fresh.display, "display");
  EXPECT_EQ(kept.vertex_records, fresh.vertex_records);
  EXPECT_EQ(kept.edge_records, fresh.edge_records);
  EXPECT_EQ(kept.pivot_positions, fresh.pivot_positions);
  EXPECT_EQ(kept.pivot_frames, fresh.pivot_frames);
  EXPECT_EQ(kept.grid_extent, fresh.grid_extent);
  EXPECT_EQ(kept.scene_nodes, fresh.scene_nodes);
  expect_same_pick_index(kept.pick_index, fresh.pick_index);
  ASSERT_EQ(kept.studio.objects.size(), fresh.studio.objects.size());
  for (std::size_t o = 0; o < kept.studio.objects.size(); ++o) {
    const StudioObjectCpu& a = kept.studio.objects[o].cpu;
    const StudioObjectCpu& b = fresh.studio.objects[o].cpu;
    SCOPED_TRACE("studio object " + std::to_string(o));
    EXPECT_EQ(a.object_id, b.object_id);
    EXPECT_EQ(a.vertex_count, b.vertex_count);
    EXPECT_EQ(a.triangle_count, b.triangle_count);
    EXPECT_EQ(a.normals, b.normals);
  }
}

// A grid of n x n unit quads on y = 0.
Mesh grid_mesh(std::size_t n) {
  std::vector<Vector3> positions;
  for (std::size_t z = 0; z <= n; ++z) {
    for (std::size_t x = 0; x <= n; ++x) positions.push_back({static_cast<float>(x), 0, static_cast<float>(z)});
  }
  std::vector<std::vector<std::size_t>> faces;
  for (std::size_t z = 0; z < n; ++z) {
    for (std::size_t x = 0; x < n; ++x) {
      const std::size_t a = z * (n + 1) + x;
      faces.push_back({a, a + n + 1, a + n + 2, a + 1});
    }
  }
  return testing::mesh_of(positions, faces);
}

class SceneSync : public ::testing::Test {
  ScopedSeededIds ids_{11};
};

using Edit = std::pair<const char*, std::function<void()>>;

// How the kept renderer reads each revision: here, or beside the frame on
// another thread and put in place.
enum class Reading { here, beside };

void read_scene(ViewportRenderer& renderer, const ProjectModel& model, std::uint64_t revision, Reading reading) {
  if (reading == Reading::here) {
    sync_scene(renderer, model, revision);
    return;
  }
  PreparedScene scene = begin_prepared_scene(renderer, revision);
  std::thread([&] { prepare_scene(scene, model); }).join();
  install_prepared_scene(renderer, std::move(scene), model);
}

// Each edit at its own revision: the renderer that keeps its flat, placed
// and studio forms between them draws what a renderer reading the edited
// document afresh draws.
void expect_edits_draw_as_fresh(ProjectModel& model, const std::vector<Edit>& edits, Reading reading = Reading::here) {
  ViewportRenderer kept;
  std::uint64_t revision = 1;
  sync_scene(kept, model, revision);
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    edit();
    ++revision;
    read_scene(kept, model, revision, reading);
    ViewportRenderer fresh;
    sync_scene(fresh, model, revision);
    expect_same_scene(kept, fresh);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
  }
}

// Edits as the program makes them; an undo brings back a mesh the caches saw
// revisions ago. Read here or beside the frame, each draws the same.
class SceneSyncReading : public SceneSync, public ::testing::WithParamInterface<Reading> {};
INSTANTIATE_TEST_SUITE_P(Readings, SceneSyncReading, ::testing::Values(Reading::here, Reading::beside));

TEST_P(SceneSyncReading, EachEditDrawsWhatAFreshSynchronisationDraws) {
  ProjectModel model = empty_model();
  model.objects.push_back(object_with_mesh("Plain", box_mesh(2)));
  model.objects.push_back(object_with_mesh("Smooth", box_mesh(1)));
  model.objects.push_back(object_with_mesh("Child", box_mesh(0.5f)));
  SceneObject& plain = model.objects[0];
  SceneObject& smooth = model.objects[1];
  SceneObject& child = model.objects[2];
  smooth.subdivision_level = 1;
  smooth.transform.position = {3, 0, 0};
  child.parent_id = plain.id;
  plain.children_ids = {child.id};
  child.transform.position = {0, 2, 0};
  const Mesh plain_before = plain.mesh;
  expect_edits_draw_as_fresh(
      model,
      {
          {"move a vertex",
           [&] {
             plain.mesh.vertices[0].position += Vector3{0, 0.5f, 0};
           }},
          {"subdivide every face", [&] { plain.mesh = *subdivide_all_faces(plain.mesh); }},
          {"move the parent",
           [&] {
             plain.transform.position += Vector3{0, 0, -1};
           }},
          {"unwrap the smooth box", [&] { smooth.uv_workspace = new_uv_workspace(smooth.mesh); }},
          {"raise the subdivision level", [&] { smooth.subdivision_level = 2; }},
          {"hide a face", [&] { smooth.hidden_face_ids = {smooth.mesh.faces[0].id}; }},
          {"hide the child", [&] { child.is_visible = false; }},
          {"undo back to the first box", [&] { plain.mesh = plain_before; }},
          {"show the child again", [&] { child.is_visible = true; }},
          {"remove a face", [&] { plain.mesh.faces.pop_back(); }},
      },
      GetParam());
}

// A UV map large enough to be read on helper threads: an edit of one entry
// is drawn.
TEST_F(SceneSync, EditsOfALargeUvMapDrawWhatAFreshSynchronisationDraws) {
  ProjectModel model = empty_model();
  model.objects.push_back(object_with_mesh("Grid", grid_mesh(142)));
  SceneObject& grid = model.objects[0];
  grid.uv_workspace = new_uv_workspace(grid.mesh);
  std::map<Uuid, std::vector<Vector2>>& entries = active_uv_map(grid.uv_workspace)->face_coordinates;
  const Uuid face = grid.mesh.faces[12345].id;
  expect_edits_draw_as_fresh(model, {
                                        {"move a corner", [&] { entries.at(face)[2].x += 0.25f; }},
                                        {"give an entry too few corners", [&] { entries.at(face).pop_back(); }},
                                        {"drop an entry", [&] { entries.erase(grid.mesh.faces[20000].id); }},
                                    });
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
