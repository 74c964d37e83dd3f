/*
 * Checks the list of overlay vertices built from a renderer's records, selection, camera and
 * display mode, without a GL context. Component lines, vertex squares and node figures come first,
 * up to component_vertex_count, and the pivot arrows follow. A line or square takes six vertices
 * and an arrow twelve, so the expected sizes are multiples of these. The fixture's tests draw one
 * box, and the last test compares face outlines on random triangles with a plain search through
 * all of them.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "rulka/base/id_source.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"
#include "support/pick_scenes.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using testing::head_on_camera;

// Elements of six vertices, by colour.
std::map<std::array<float, 3>, int> elements_by_colour(const std::vector<OverlayVertex>& vertices, std::size_t first,
                                                       std::size_t last) {
  // Only the first vertex of each six is read, so the range must begin at the start of an element.
  // An array serves as the key because the map has to order its colours.
  std::map<std::array<float, 3>, int> out;
  for (std::size_t i = first; i < last; i += 6) {
    ++out[{vertices[i].color.x, vertices[i].color.y, vertices[i].color.z}];
  }
  return out;
}

class Overlays : public ::testing::Test {
 protected:
  // Declared ahead of the model, so the seeded ids are already in force when the model is made.
  ScopedSeededIds ids_{51};
  ProjectModel model = testing::empty_model();
  ViewportRenderer renderer;
  ViewportRect rect{0, 0, 300, 200};
  void SetUp() override {
    model.objects.push_back(testing::object_with_mesh("Box", testing::box_mesh(2)));
    sync_scene_snapshot(renderer, model);
    renderer.camera = head_on_camera(0);
    // Turned away from head-on, so that none of the box's axes points straight at the viewer and
    // all three pivot arrows can be drawn. The aspect set below is that of the 300 x 200
    // rectangle.
    renderer.camera.yaw = 0.5f;
    renderer.camera.pitch = 0.4f;
    renderer.camera.aspect = 1.5f;
  }
  // The reference points into model.objects and ends when that vector reallocates.
  const SceneObject& box() const { return model.objects[0]; }
};

TEST_F(Overlays, WireLinesFollowDisplayModeAndSelection) {
  renderer.selection_copy = default_selection_for(model);
  struct Case {
    const char* what;
    std::uint8_t display_mode;
    bool studio;
    std::size_t lines;
  };
  const Case cases[] = {{"shaded", 0, false, 0},
                        {"wireframe", 1, false, 12},
                        {"wire over shading", 2, false, 12},
                        {"wireframe under the studio renderer", 1, true, 0}};
  for (const Case& c : cases) {
    renderer.display_mode = static_cast<ShadingMode>(c.display_mode);
    renderer.studio.settings.is_studio_renderer_enabled = c.studio;
    const OverlayList list = build_overlay_list(renderer, rect);
    // The whole list is measured, so the box's 12 edges must give exactly 72 vertices, with no
    // pivot or other element among them.
    EXPECT_EQ(list.vertices.size(), 6 * c.lines) << c.what;
    if (c.lines != 0) {
      // The selected object's wires are highlighted.
      EXPECT_EQ(list.vertices[0].color, (Vector3{1.0f, 0.84f, 0.2f})) << c.what;
    }
  }
}

TEST_F(Overlays, VertexSquaresShowSelectionActiveAndHover) {
  const Mesh& mesh = box().mesh;
  renderer.selection_copy.mode = SelectionMode::vertex;
  renderer.selection_copy.vertex_ids = {mesh.vertices[0].id, mesh.vertices[1].id};
  renderer.selection_copy.active_vertex_id = mesh.vertices[0].id;
  // This vertex is hovered but not selected, which shows that hover alone gives the white colour
  // and the large square.
  renderer.hover_pick = {ViewportPick::Kind::vertex, box().id, mesh.vertices[2].id};
  const OverlayList list = build_overlay_list(renderer, rect);
  ASSERT_EQ(list.vertices.size(), 6u * 8u);
  const auto half_size = [&](std::size_t element) {
    const OverlayVertex& a = list.vertices[6 * element];
    const OverlayVertex& b = list.vertices[6 * element + 1];
    // The first two vertices lie a full square's width apart in normalised coordinates, where the
    // viewport spans 2. A difference of 0.08 on 300 pixels is 0.08 / 2 * 300 = 12 pixels, so the
    // half size is 6.
    return (b.position.x - a.position.x) / 2.0f * static_cast<float>(rect.width) / 2.0f;
  };
  // Vertex records follow the mesh's vertex order.
  EXPECT_EQ(list.vertices[0].color, (Vector3{1, 1, 1}));
  EXPECT_NEAR(half_size(0), 6.0f, 1e-3f);
  EXPECT_EQ(list.vertices[6].color, (Vector3{0.345f, 1.0f, 1.0f}));
  EXPECT_EQ(list.vertices[12].color, (Vector3{1, 1, 1}));
  EXPECT_NEAR(half_size(2), 6.0f, 1e-3f);
  EXPECT_EQ(list.vertices[18].color, (Vector3{0.72f, 0.92f, 1.0f}));
  EXPECT_NEAR(half_size(3), 3.5f, 1e-3f);
  const ScreenPoint p = project_to_screen(mesh.vertices[3].position, renderer.camera, rect);
  // Squares are pulled slightly towards the viewer so that they win the depth test against the
  // surface they sit on, and the clamp keeps a depth near 0 from going negative.
  EXPECT_FLOAT_EQ(list.vertices[18].position.z, std::max(p.depth - 0.0005f, 0.0f));
}

TEST_F(Overlays, FaceModeOutlinesSelectedFacesAndTheActiveOneInWhite) {
  const Mesh& mesh = box().mesh;
  // Two faces that share an edge.
  const Face& first = mesh.faces[0];
  const Face* neighbour = nullptr;
  for (const Face& f : mesh.faces) {
    if (&f == &first) continue;
    int shared = 0;
    // On a box two different faces have either two vertices in common, which makes an edge, or
    // none when they are opposite.
    for (const Uuid& v : f.vertex_ids) shared += std::count(first.vertex_ids.begin(), first.vertex_ids.end(), v);
    if (shared == 2) {
      neighbour = &f;
      break;
    }
  }
  ASSERT_NE(neighbour, nullptr);
  renderer.selection_copy.mode = SelectionMode::face;
  renderer.selection_copy.face_ids = {first.id, neighbour->id};
  renderer.selection_copy.active_face_id = first.id;
  const OverlayList list = build_overlay_list(renderer, rect);
  const auto colours = elements_by_colour(list.vertices, 0, list.component_vertex_count);
  // Two quads with a common edge have 4 + 4 - 1 = 7 edges. The shared one is drawn once, in the
  // active face's colour, which leaves 3 for the other face.
  EXPECT_EQ((colours.at({1, 1, 1})), 4);  // the active face's edges, the shared one included
  EXPECT_EQ((colours.at({1, 1, 0.37f})), 3);
  // The active face id stays set here: without a selected face it draws nothing by itself.
  renderer.selection_copy.face_ids.clear();
  EXPECT_TRUE(build_overlay_list(renderer, rect).vertices.empty());
}

TEST_F(Overlays, ZeroSizedViewportKeepsNodesAndPivots) {
  SceneNodeRecord node;
  node.object_id = new_uuid();
  node.world_transform = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  renderer.scene_nodes.push_back(node);
  renderer.selection_copy = default_selection_for(model);
  renderer.display_mode = ShadingMode::wireframe;
  renderer.show_pivots = true;
  // With a width of 0 the 12 wire lines of the wireframe mode are left out, while the node's 3
  // segments and the 3 arrows still come, 18 + 36 = 54 vertices.
  const OverlayList list = build_overlay_list(renderer, {0, 0, 0, 200});
  EXPECT_EQ(list.component_vertex_count, 6u * 3u);  // cross and direction of a plain node
  EXPECT_EQ(list.vertices.size(), 6u * 3u + 12u * 3u);
}

TEST_F(Overlays, PivotArrowsLeaveOutAnAxisPointingAtTheViewer) {
  // Replaces the turned camera of SetUp, so that one axis of the box runs along the view and has
  // no length on the screen.
  renderer.camera = head_on_camera(0);
  renderer.selection_copy = default_selection_for(model);
  renderer.show_pivots = true;
  OverlayList list = build_overlay_list(renderer, rect);
  EXPECT_EQ(list.vertices.size() - list.component_vertex_count, 12u * 2u);
  // Each arrow is 30 pixels long: its head's tip.
  const OverlayVertex& tip = list.vertices[list.component_vertex_count + 6];
  // The length is measured in pixels from the projected origin of the pivot frame, the first entry
  // of the object's frame.
  const ScreenPoint o = project_to_screen(renderer.pivot_frames.at(box().id)[0], renderer.camera, rect);
  const Vector2 t = ndc_to_screen(tip.position.x, tip.position.y, rect);
  EXPECT_NEAR(std::hypot(t.x - o.x, t.y - o.y), 30.0f, 1e-3f);

  // Pivots belong to selected objects, so with show_pivots still on an empty selection leaves no
  // arrows.
  renderer.selection_copy.object_ids.clear();
  list = build_overlay_list(renderer, rect);
  EXPECT_EQ(list.vertices.size(), list.component_vertex_count);
}

TEST_F(Overlays, NodeFiguresDropSegmentsOutsideTheDepthRange) {
  struct Case {
    const char* what;
    SceneComponents components;
    std::size_t segments;
  };
  SceneComponents camera;
  camera.camera = SceneCamera{};
  SceneComponents spot;
  spot.light = SceneLight{SceneLightKind::spot};
  SceneComponents area;
  area.light = SceneLight{SceneLightKind::area};
  const Case cases[] = {{"camera", camera, 11}, {"spot", spot, 11}, {"area", area, 7}, {"plain", {}, 3}};
  for (const Case& c : cases) {
    SceneNodeRecord node;
    node.world_transform = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    node.components = c.components;
    // These are the segments before projection, so the camera and the depth range have no part in
    // the counts.
    EXPECT_EQ(scene_node_gizmo_segments(node, 1.5f).size(), c.segments) << c.what;
  }
  // A camera straddling the eye plane: the segments reaching behind vanish.
  renderer.camera = head_on_camera(0);
  SceneNodeRecord node;
  // The last axis is reversed from the nodes above, so the figure reaches back towards the eye and
  // past it. Of the camera's 11 segments only the 2 of the cross remain.
  node.world_transform = {{0, 0, 4.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  node.components = camera;
  renderer.scene_nodes = {node};
  const OverlayList list = build_overlay_list(renderer, rect);
  EXPECT_EQ(list.vertices.size(), 6u * 2u);  // the cross alone lies in front
}

TEST_F(Overlays, UploadCountsWithoutGl) {
  renderer.selection_copy.mode = SelectionMode::vertex;
  build_viewport_overlays(renderer, rect);
  // Nothing is selected, yet vertex mode draws a square for each of the box's 8 vertices, and 8 *
  // 6 = 48.
  EXPECT_EQ(renderer.overlay_vertex_count, 48u);
  EXPECT_EQ(renderer.component_vertex_count, 48u);
  EXPECT_GE(renderer.overlay_vertex_capacity, 48u);
}

// The indexed face-mode test against its direct form (every edge against
// every selected triangle) on random small scenes.
TEST(FaceModeOverlayFastForm, EqualsTheDirectRule) {
  ScopedSeededIds ids(61);
  std::mt19937 rng(5);
  for (int round = 0; round < 10; ++round) {
    // A new renderer each round, so that no index built in an earlier round can answer for this
    // one.
    ViewportRenderer renderer;
    renderer.camera = head_on_camera(1);
    const ViewportRect rect{0, 0, 120, 90};
    std::vector<Uuid> vertex_ids(8);
    for (Uuid& id : vertex_ids) id = new_uuid();
    const std::array<Uuid, 2> objects{new_uuid(), new_uuid()};
    std::vector<Uuid> faces(6);
    for (Uuid& id : faces) id = new_uuid();
    std::uniform_int_distribution<std::size_t> any_vertex(0, 7);
    std::uniform_int_distribution<std::size_t> any_face(0, 5);
    std::uniform_int_distribution<std::size_t> any_object(0, 1);
    std::vector<DrawRecord> records;
    for (int i = 0; i < 12; ++i) {
      DrawRecord t =
          testing::record_of(objects[any_object(rng)], faces[any_face(rng)], {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
      // The three picks are independent, so a triangle may name one vertex twice. Objects and
      // faces are also drawn separately, so one face id can occur under both objects.
      t.vertex_ids = {vertex_ids[any_vertex(rng)], vertex_ids[any_vertex(rng)], vertex_ids[any_vertex(rng)]};
      records.push_back(t);
    }
    // Each object's vertices are the pool, as vertex records; a run of
    // consecutive triangles of one object names them.
    for (const Uuid& object : objects) {
      // The first object's vertices take records 0 to 7 and the second's 8 to 15, in the order of
      // the pool; the vertex_base of each run below relies on this.
      for (const Uuid& id : vertex_ids) renderer.vertex_records.push_back({object, id, {}});
    }
    // Each run of neighbouring records with one object becomes one drawn mesh, so an object may
    // have several runs, all with the same vertex_base.
    for (std::size_t begin = 0; begin < records.size();) {
      std::size_t end = begin + 1;
      while (end < records.size() && records[end].object_id == records[begin].object_id) ++end;
      Mesh mesh;
      for (const Uuid& id : vertex_ids) mesh.vertices.push_back({id, {}});
      auto face_ids = std::make_shared<std::vector<Uuid>>();
      for (std::size_t r = begin; r < end; ++r) {
        mesh.faces.push_back(Face{records[r].face_id,
                                  {records[r].vertex_ids.begin(), records[r].vertex_ids.end()},
                                  std::nullopt,
                                  {},
                                  std::nullopt});
        // One id per face, in step with mesh.faces, so that a triangle can be traced back to its
        // face.
        face_ids->push_back(records[r].face_id);
      }
      auto placed = std::make_shared<PlacedMesh>();
      placed->flat = std::make_shared<const FlatMesh>(flatten_mesh(mesh));
      // Positions may all be zero, because the outlines take their end points from the edge
      // records.
      placed->world.assign(vertex_ids.size(), Vector3{});
      DrawnMesh run;
      run.object_id = records[begin].object_id;
      run.placed = placed;
      run.face_ids = face_ids;
      run.vertex_base = records[begin].object_id == objects[0] ? 0u : static_cast<std::uint32_t>(vertex_ids.size());
      // The cage gets its copy first, since the move into the display gives the run's contents
      // away.
      renderer.cage.append(run);
      renderer.display.append(std::move(run));
      begin = end;
    }
    for (int i = 0; i < 30; ++i) {
      // Every edge gets its own x, from 0 to 1.45, so a missing, extra or misplaced edge changes
      // the resulting list. Both ends may be the same vertex.
      const float x = static_cast<float>(i) * 0.05f;
      renderer.edge_records.push_back({{vertex_ids[any_vertex(rng)], vertex_ids[any_vertex(rng)]},
                                       objects[any_object(rng)],
                                       new_uuid(),
                                       {Vector3{x, 0, 0}, Vector3{x, 1, 0}}});
    }
    renderer.selection_copy.mode = SelectionMode::face;
    renderer.selection_copy.face_ids = {faces[0], faces[1], faces[2]};
    // Faces 0 to 2 are selected but face 3 is not, so rounds 3 and 7 have an active face outside
    // the selection, which must turn no edge white.
    renderer.selection_copy.active_face_id = faces[round % 4];

    std::vector<OverlayVertex> expected;
    for (const EdgeRecord& e : renderer.edge_records) {
      bool member = false;
      bool active = false;
      for (const DrawRecord& t : records) {
        const auto has = [&](const Uuid& v) {
          return std::find(t.vertex_ids.begin(), t.vertex_ids.end(), v) != t.vertex_ids.end();
        };
        // The object must match too, since both objects use the same vertex ids. An edge whose
        // ends are one vertex needs only that vertex in the triangle.
        if (t.object_id != e.object_id || !renderer.selection_copy.face_ids.contains(t.face_id) ||
            !has(e.vertex_ids[0]) || !has(e.vertex_ids[1])) {
          continue;
        }
        member = true;
        // The search goes on after the first match, because a later triangle may belong to the
        // active face and turn the edge white.
        active = active || t.face_id == *renderer.selection_copy.active_face_id;
      }
      if (!member) continue;
      push_screen_segment_quad(expected, project_to_screen(e.positions[0], renderer.camera, rect),
                               project_to_screen(e.positions[1], renderer.camera, rect), 2.0f,
                               active ? Vector3{1, 1, 1} : Vector3{1, 1, 0.37f}, rect);
    }
    // The order counts as well: quads must follow the edge records. No index has been built ahead
    // at this point.
    EXPECT_EQ(build_overlay_list(renderer, rect).vertices, expected) << "round " << round;
    // The same through an index built ahead, as a synchronisation does.
    build_edge_triangle_index(renderer.cage, renderer.vertex_records, renderer.edge_records, renderer.edge_triangles);
    // Makes sure that the index fits these records; otherwise the comparison below would not show
    // that a prebuilt index gives the same list.
    ASSERT_TRUE(edge_triangle_index_matches(renderer.edge_triangles, renderer.cage, renderer.edge_records));
    EXPECT_EQ(build_overlay_list(renderer, rect).vertices, expected) << "round " << round;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
