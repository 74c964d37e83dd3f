#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/pick/picking.hpp"
#include "support/pick_scenes.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using testing::head_on_camera;
using testing::quad_records;
using testing::record_of;

class Picking : public ::testing::Test {
 protected:
  ScopedSeededIds ids_{21};
  ViewportRenderer renderer;
  ViewportRect rect{0, 0, 200, 200};
  Uuid wall = new_uuid();
  Uuid wall_face = new_uuid();

  // The hand-made cage, made into the renderer's by set_cage.
  std::vector<DrawRecord> cage;

  void SetUp() override {
    renderer.camera = head_on_camera(1);
    // A wall on z = 0 over [-1, 1] x [-1, 1].
    cage = quad_records(wall, wall_face, {-1, -1, 0}, {2, 0, 0}, {0, 2, 0});
    set_cage();
  }
  void set_cage() { renderer.cage = testing::list_of_records(cage); }
  Vector2 screen(Vector3 p) const {
    const ScreenPoint s = project_to_screen(p, renderer.camera, rect);
    return {s.x, s.y};
  }
  VertexRecord vertex_at(Vector3 p) {
    VertexRecord v{new_uuid(), new_uuid(), p};
    renderer.vertex_records.push_back(v);
    return v;
  }
};

TEST_F(Picking, VertexBehindTheWallIsPickedOnlyWithXray) {
  const VertexRecord behind = vertex_at({0.2f, 0.2f, -4});
  const VertexRecord on_wall = vertex_at({-0.5f, -0.5f, 0});
  struct Case {
    const char* what;
    bool xray;
    std::uint8_t display_mode;
    bool studio;
    bool behind_picked;
  };
  const Case cases[] = {{"plain", false, 0, false, false},
                        {"component x-ray", true, 0, false, true},
                        {"wireframe", false, 1, false, true},
                        {"wireframe under the studio renderer", false, 1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer.component_xray = c.xray;
    renderer.display_mode = static_cast<ShadingMode>(c.display_mode);
    renderer.studio.settings.is_studio_renderer_enabled = c.studio;
    const ViewportPick pick = pick_element(renderer, rect, screen(behind.position), SelectionMode::vertex);
    EXPECT_EQ(pick.kind, c.behind_picked ? ViewportPick::Kind::vertex : ViewportPick::Kind::nothing);
    if (c.behind_picked) {
      EXPECT_EQ(pick.element_id, behind.vertex_id);
    }
    const ViewportPick front = pick_element(renderer, rect, screen(on_wall.position), SelectionMode::vertex);
    EXPECT_EQ(front.element_id, on_wall.vertex_id);
  }
}

// A click right on the far corner of a box, or on the middle of one of its
// far edges, does not reach through the box in either orbit view, whatever
// lies under the pointer; with x-ray it does.
TEST_F(Picking, FarCornerAndEdgeOfABoxAreHidden) {
  ProjectModel model = testing::empty_model();
  model.objects.push_back(testing::object_with_mesh("Box", testing::box_mesh(2)));
  sync_scene_snapshot(renderer, model);
  for (const std::uint8_t projection : {0, 1}) {
    SCOPED_TRACE(int(projection));
    renderer.camera = head_on_camera(projection);
    renderer.camera.yaw = 0.4f;
    renderer.camera.pitch = 0.5f;
    renderer.camera.distance = 6;
    const auto depth_of = [&](Vector3 p) { return project_to_screen(p, renderer.camera, rect).depth; };
    const auto deepest = [&](const auto& records, auto depth) {
      return std::max_element(records.begin(), records.end(),
                              [&](const auto& a, const auto& b) { return depth(a) < depth(b); });
    };
    const auto far_vertex =
        deepest(renderer.vertex_records, [&](const VertexRecord& v) { return depth_of(v.position); });
    const auto far_edge = deepest(
        renderer.edge_records, [&](const EdgeRecord& e) { return depth_of((e.positions[0] + e.positions[1]) * 0.5f); });
    const Vector2 at_vertex = screen(far_vertex->position);
    const Vector2 at_edge = (screen(far_edge->positions[0]) + screen(far_edge->positions[1])) * 0.5f;
    renderer.component_xray = false;
    EXPECT_NE(pick_element(renderer, rect, at_vertex, SelectionMode::vertex).element_id, far_vertex->vertex_id);
    EXPECT_NE(pick_element(renderer, rect, at_edge, SelectionMode::edge).element_id, far_edge->edge_id);
    renderer.component_xray = true;
    EXPECT_EQ(pick_element(renderer, rect, at_vertex, SelectionMode::vertex).element_id, far_vertex->vertex_id);
  }
}

TEST_F(Picking, EqualDistancesGoToTheNearerThenTheEarlierVertex) {
  renderer.component_xray = true;
  const VertexRecord far = vertex_at({0.1f, 0, -2});
  const VertexRecord near = vertex_at({0.1f, 0, 1});
  const VertexRecord near_again = vertex_at({0.1f, 0, 1});
  const Vector2 pointer = screen({0.1f, 0.05f, 0});
  EXPECT_EQ(pick_element(renderer, rect, pointer, SelectionMode::vertex).element_id, near.vertex_id);
  (void)far;
  (void)near_again;
}

TEST_F(Picking, PointerOnASharedEdgeTakesTheEarlierRecord) {
  // Two faces split along the quad's diagonal at one depth.
  const Uuid a = new_uuid();
  const Uuid b = new_uuid();
  cage = {record_of(wall, a, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}),
          record_of(wall, b, {-1, -1, 0}, {1, 1, 0}, {-1, 1, 0})};
  set_cage();
  EXPECT_EQ(pick_element(renderer, rect, {100, 100}, SelectionMode::face).element_id, a);
}

TEST_F(Picking, ObjectPicksPreferSceneNodesInFrontOfTheFarPlane) {
  SceneNodeRecord light;
  light.object_id = new_uuid();
  light.world_transform.position = {0, 0, 0.5f};
  light.components.light = SceneLight{};
  renderer.scene_nodes.push_back(light);
  const Vector2 node = screen(light.world_transform.position);
  const Vector2 pointer{node.x + 10, node.y};
  EXPECT_EQ(pick_object(renderer, rect, pointer), light.object_id);
  EXPECT_EQ(pick_element(renderer, rect, pointer, SelectionMode::object).object_id, light.object_id);

  // Beyond the far plane (depth 1 or more) the node is ignored.
  renderer.scene_nodes[0].world_transform.position = {0, 0, -500};
  EXPECT_EQ(pick_object(renderer, rect, screen({0, 0, -500})), wall);
  EXPECT_EQ(pick_element(renderer, rect, {100, 100}, static_cast<SelectionMode>(7)).object_id, wall);
}

TEST_F(Picking, ModesWithoutAnswer) {
  vertex_at({0, 0, 0});
  EXPECT_EQ(pick_element(renderer, rect, {100, 100}, SelectionMode::camera).kind, ViewportPick::Kind::nothing);
  EXPECT_EQ(pick_element(renderer, rect, {100, 100}, static_cast<SelectionMode>(255)).kind, ViewportPick::Kind::object);
  EXPECT_EQ(pick_element(renderer, {0, 0, 0, 200}, {100, 100}, SelectionMode::vertex).kind,
            ViewportPick::Kind::nothing);
  // Loose vertices only: no face anywhere, nothing picked.
  cage.clear();
  set_cage();
  EXPECT_EQ(pick_element(renderer, rect, {100, 100}, SelectionMode::vertex).kind, ViewportPick::Kind::nothing);
  EXPECT_EQ(pick_element(renderer, rect, {100, 100}, SelectionMode::face).kind, ViewportPick::Kind::nothing);
}

TEST_F(Picking, AnObjectBehindTheEyeNeitherWinsNorHides) {
  renderer.camera = head_on_camera(0);  // eye at z = 5
  const Uuid ghost = new_uuid();
  // Wholly behind the eye, around the line of sight.
  cage.push_back(record_of(ghost, new_uuid(), {-1, -1, 6}, {1, -1, 6}, {0, 1, 6}));
  set_cage();
  const VertexRecord on_wall = vertex_at({0, 0, 0});
  EXPECT_EQ(pick_object(renderer, rect, {100, 100}), wall);
  EXPECT_EQ(pick_element(renderer, rect, {100, 100}, SelectionMode::face).element_id, wall_face);
  EXPECT_EQ(pick_element(renderer, rect, {100, 100}, SelectionMode::vertex).element_id, on_wall.vertex_id);
  SelectionRegion box{{{90, 90}, {110, 110}}, 1, RegionKind::box};
  const std::vector<ViewportPick> picked = pick_elements_in_region(renderer, rect, box, SelectionMode::vertex);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].element_id, on_wall.vertex_id);
}

TEST_F(Picking, ATriangleCutByTheNearPlaneKeepsItsPartInView) {
  renderer.camera = head_on_camera(0);
  // From behind the eye to beyond it; the line of sight meets it at z = -2.
  cage = {record_of(wall, wall_face, {0, -3, 10}, {-3, 0.75f, -5}, {3, 0.75f, -5})};
  set_cage();
  const std::vector<PickTriangle> triangles = project_pick_triangles(renderer.cage, renderer.camera);
  ASSERT_FALSE(triangles.empty());
  const std::optional<FrontHit> hit = front_most_triangle(triangles, {0, 0}, 0);
  ASSERT_TRUE(hit.has_value());
  const float expected = camera_view_to_ndc(camera_world_to_view({0, 0, -2}, renderer.camera), renderer.camera).depth;
  EXPECT_NEAR(hit->depth, expected, 1e-4f);
  EXPECT_EQ(pick_element(renderer, rect, {100, 100}, SelectionMode::face).element_id, wall_face);
}

// The front-most triangle found as each is projected is the one found in
// the whole projected list, on random soups with triangles in front of,
// across and behind the eye, shared edges and equal depths among them.
TEST_F(Picking, FrontMostRecordAsProjectedIsTheListsFrontMost) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int round = 0; round < 24; ++round) {
    renderer.camera = head_on_camera(static_cast<std::uint8_t>(round % 2));
    renderer.camera.yaw = 0.3f * unit(rng);
    cage.clear();
    const int count = 1 + 12 * round;
    for (int i = 0; i < count; ++i) {
      const auto point = [&] { return Vector3{2 * unit(rng), 2 * unit(rng), 7 * unit(rng)}; };
      DrawRecord r = record_of(i % 3 == 0 ? wall : new_uuid(), new_uuid(), point(), point(), point());
      if (i % 4 == 1 && !cage.empty()) {
        r.positions[0] = cage.back().positions[0];
        r.positions[1] = cage.back().positions[2];
        r.local_positions = r.positions;
      }
      cage.push_back(r);
    }
    set_cage();
    const std::vector<PickTriangle> triangles = project_pick_triangles(renderer.cage, renderer.camera);
    std::vector<Vector2> points;
    for (int i = 0; i < 60; ++i) points.push_back({1.2f * unit(rng), 1.2f * unit(rng)});
    for (const PickTriangle& t : triangles) points.push_back({t.corners[0].x, t.corners[0].y});
    for (const Vector2& p : points) {
      for (const float tolerance : {0.0f, -1e-4f}) {
        const std::optional<FrontHit> listed = front_most_triangle(triangles, p, tolerance);
        const std::optional<std::uint32_t> streamed = front_most_record(renderer.cage, renderer.camera, p, tolerance);
        ASSERT_EQ(listed.has_value(), streamed.has_value()) << round;
        if (listed) {
          ASSERT_EQ(triangles[listed->triangle].record, *streamed) << round;
        }
      }
    }
  }
}

TEST_F(Picking, ProjectedRecordsGiveThreeVerticesEach) {
  const std::vector<OverlayVertex> vertices = project_draw_records_to_clip(renderer.cage, renderer.camera);
  ASSERT_EQ(vertices.size(), 6u);
  const NdcPoint corner =
      camera_view_to_ndc(camera_world_to_view(cage[1].positions[2], renderer.camera), renderer.camera);
  EXPECT_EQ(vertices[5].position, (Vector3{corner.x, corner.y, corner.depth}));
}

TEST_F(Picking, LatheProfilePoint) {
  renderer.camera = head_on_camera(0);
  const Vector2 pointer = screen({-0.3f, 1.2f, 0});
  const std::optional<Vector2> point = pick_lathe_profile_point(renderer, rect, pointer, 0.25f);
  ASSERT_TRUE(point.has_value());
  EXPECT_EQ(point->x, 0.0f);
  EXPECT_FLOAT_EQ(point->y, 1.25f);

  // Looking along x: the ray runs parallel to the plane.
  renderer.camera.yaw = 1.5707964f;
  EXPECT_FALSE(pick_lathe_profile_point(renderer, rect, {100, 100}, 0.25f).has_value());
  // Looking along +z from z = 4: the plane lies behind.
  renderer.camera.yaw = 3.1415927f;
  renderer.camera.target = {0, 1, 10};
  EXPECT_FALSE(pick_lathe_profile_point(renderer, rect, {100, 100}, 0.25f).has_value());
}

class FacePicking : public ::testing::Test {
 protected:
  ScopedSeededIds ids_{22};
  ProjectModel model = testing::empty_model();
  ViewportRenderer renderer;
  ViewportRect rect{0, 0, 400, 400};
  SelectionState selection;
  void SetUp() override {
    model.objects.push_back(testing::object_with_mesh(
        "Plate", testing::mesh_of({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}})));
    sync_scene_snapshot(renderer, model);
    renderer.camera = head_on_camera(0);
    renderer.camera.target = {0.5f, 0.5f, 0};
    renderer.camera.distance = 3;
    selection.mode = SelectionMode::face;
    selection.object_ids.insert(model.objects[0].id);
    selection.face_ids.insert(model.objects[0].mesh.faces[0].id);
  }
  Vector2 screen(Vector3 p) const {
    const ScreenPoint s = project_to_screen(p, renderer.camera, rect);
    return {s.x, s.y};
  }
};

TEST_F(FacePicking, PointOnSelectedFaceSnapsToGridOrCorner) {
  struct Case {
    Vector3 under_pointer;
    Vector3 expected;
  };
  const Case cases[] = {{{0.3f, 0.62f, 0}, {0.25f, 0.5f, 0}}, {{0.05f, 0.95f, 0}, {0, 1, 0}}};
  for (const Case& c : cases) {
    const auto pick =
        pick_point_on_selected_face(renderer, model, std::nullopt, selection, rect, screen(c.under_pointer), 0.25f, 22);
    ASSERT_TRUE(pick.has_value());
    EXPECT_NEAR(pick->point.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(pick->point.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(pick->point.z, c.expected.z, 1e-5f);
    EXPECT_EQ(pick->face_id, model.objects[0].mesh.faces[0].id);
  }
  // An unselected face, or another mode, gives nothing.
  SelectionState other = selection;
  other.face_ids.clear();
  EXPECT_FALSE(
      pick_point_on_selected_face(renderer, model, std::nullopt, other, rect, screen({0.3f, 0.6f, 0}), 0.25f, 22));
  other = selection;
  other.mode = SelectionMode::vertex;
  EXPECT_FALSE(
      pick_point_on_selected_face(renderer, model, std::nullopt, other, rect, screen({0.3f, 0.6f, 0}), 0.25f, 22));
}

// With the revision the snapshot was read at, the point is found among the
// snapshot's faces and nothing is built; any other revision, or none, reads
// the model given.
TEST_F(FacePicking, PointOnSelectedFaceReadsTheSnapshotOnlyAtItsRevision) {
  ProjectModel moved = model;
  moved.objects[0].transform.position = {40, 0, 0};
  sync_scene_snapshot(renderer, moved, 3);
  const Vector2 pointer = screen({0.3f, 0.62f, 0});
  EXPECT_FALSE(pick_point_on_selected_face(renderer, moved, 3, selection, rect, pointer, 0.25f, 22));
  EXPECT_FALSE(pick_point_on_selected_face(renderer, model, 3, selection, rect, pointer, 0.25f, 22))
      << "the snapshot, read at revision 3, holds the moved plate";
  EXPECT_TRUE(pick_point_on_selected_face(renderer, model, 4, selection, rect, pointer, 0.25f, 22));
  EXPECT_TRUE(pick_point_on_selected_face(renderer, model, std::nullopt, selection, rect, pointer, 0.25f, 22));
  sync_scene_snapshot(renderer, model, 4);
  EXPECT_TRUE(pick_point_on_selected_face(renderer, model, 4, selection, rect, pointer, 0.25f, 22));
}

TEST_F(FacePicking, SurfacePickGivesThePointAndItsPlaceInTheFace) {
  const std::optional<SurfacePick> pick = pick_surface(renderer, model, rect, screen({0.25f, 0.75f, 0}));
  ASSERT_TRUE(pick.has_value());
  EXPECT_NEAR(pick->point.x, 0.25f, 1e-4f);
  EXPECT_NEAR(pick->point.y, 0.75f, 1e-4f);
  const std::vector<Vector3> corners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const PolygonFrame frame = *compute_polygon_frame(corners);
  const Vector3 point{0.25f, 0.75f, 0};
  EXPECT_NEAR(pick->face_uv.x, (dot(point, frame.u_axis) - frame.origin.x) / frame.extent.x, 1e-3f);
  EXPECT_NEAR(pick->face_uv.y, (dot(point, frame.v_axis) - frame.origin.y) / frame.extent.y, 1e-3f);
  EXPECT_FALSE(pick_surface(renderer, model, rect, screen({1.5f, 0.5f, 0})).has_value());
}

// The surface pick reads a face's corners by the rule (the first face of
// the id, its corners by the positions of their vertices) whether it finds
// them through the triangle's face or by the id: a strip of quads whose
// materials reorder the flat triangles, one face given a second face's id
// (its own corners then do not count), one with a corner that names no
// vertex (nothing).
TEST_F(FacePicking, SurfacePickFindsTheFaceAsItsIdNamesIt) {
  Mesh strip =
      testing::mesh_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1.5f, 0}, {3, 1, 0}},
                       {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}});
  const Uuid red = new_uuid();
  strip.faces[0].material_id = red;
  strip.faces[2].material_id = red;
  struct Case {
    const char* what;
    int repeat_id_of;  // the face whose id face 1 takes, or -1
    bool damaged;      // face 1 names a vertex that does not exist
    Vector3 pointer;
    bool found;
  };
  const Case cases[] = {
      {"a face between faces of another material", -1, false, {1.5f, 0.5f, 0}, true},
      {"a face after the reordered ones", -1, false, {2.5f, 0.5f, 0}, true},
      {"a face with the first face's id", 0, false, {1.5f, 0.5f, 0}, true},
      {"a face with a corner that names no vertex", -1, true, {1.5f, 0.5f, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectModel shown = testing::empty_model();
    Mesh mesh = strip;
    if (c.repeat_id_of >= 0) mesh.faces[1].id = mesh.faces[c.repeat_id_of].id;
    if (c.damaged) mesh.faces[1].vertex_ids.push_back(new_uuid());
    shown.objects.push_back(testing::object_with_mesh("Strip", mesh));
    ViewportRenderer view;
    sync_scene_snapshot(view, shown);
    view.camera = head_on_camera(0);
    view.camera.target = {1.5f, 0.5f, 0};
    view.camera.distance = 5;
    const ScreenPoint s = project_to_screen(c.pointer, view.camera, rect);
    const std::optional<SurfacePick> pick = pick_surface(view, shown, rect, {s.x, s.y});
    ASSERT_EQ(pick.has_value(), c.found);
    if (!pick) continue;
    // The rule: the first face of the picked id and its corners' positions.
    const SceneObject& object = shown.objects[0];
    const auto face = std::find_if(object.mesh.faces.begin(), object.mesh.faces.end(),
                                   [&](const Face& f) { return f.id == pick->face_id; });
    ASSERT_NE(face, object.mesh.faces.end());
    const std::vector<Vector3> corners =
        *collect_vertex_positions(face->vertex_ids, index_vertex_positions(object.mesh.vertices));
    const PolygonFrame frame = *compute_polygon_frame(corners);
    EXPECT_NEAR(pick->face_uv.x, (dot(pick->point, frame.u_axis) - frame.origin.x) / frame.extent.x, 1e-4f);
    EXPECT_NEAR(pick->face_uv.y, (dot(pick->point, frame.v_axis) - frame.origin.y) / frame.extent.y, 1e-4f);
  }
}

// A click on a subdivided box beside its front face, on the smooth surface
// that has turned towards the side, selects the side face: the cage's front
// face covers that pixel in the cage, the side face's smooth patch in the
// picture.
TEST(SmoothPicking, AFaceIsPickedOnTheSmoothSurfaceShown) {
  ScopedSeededIds ids{33};
  // The least size the parallel view frames (0.04 across) down to 1e3.
  for (const float size : {2.0f, 0.05f, 2e3f}) {
    SceneObject box = testing::object_with_mesh("Box", testing::box_mesh(size));
    box.subdivision_level = 2;
    box.transform.rotation = {0.03f, -0.02f, 0};
    ProjectModel model = testing::empty_model();
    model.objects.push_back(box);
    ViewportRenderer renderer;
    sync_scene_snapshot(renderer, model);
    renderer.camera = head_on_camera(1);
    renderer.camera.distance = 2.5f * std::max(size, 1.0f);  // beyond the near plane
    renderer.camera.orthographic_scale = 1.2f * size;
    const ViewportRect rect{0, 0, 200, 200};
    // The face whose corners all lie at the largest x: the side the
    // turned box shows on the right.
    const Mesh& mesh = model.objects[0].mesh;
    const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
    const auto side = std::find_if(mesh.faces.begin(), mesh.faces.end(), [&](const Face& face) {
      return std::all_of(face.vertex_ids.begin(), face.vertex_ids.end(),
                         [&](const Uuid& v) { return positions.at(v).x > 0.4f * size; });
    });
    ASSERT_NE(side, mesh.faces.end());
    // The rightmost pixel of the middle row that shows the surface.
    std::optional<float> edge;
    for (float x = 199.5f; x > 100 && !edge; x -= 1) {
      if (pick_element(renderer, rect, {x, 100.5f}, SelectionMode::face).kind == ViewportPick::Kind::face) edge = x;
    }
    ASSERT_TRUE(edge) << size;
    const ViewportPick pick = pick_element(renderer, rect, {*edge - 6, 100.5f}, SelectionMode::face);
    EXPECT_EQ(pick.kind, ViewportPick::Kind::face) << size;
    EXPECT_EQ(pick.object_id, box.id) << size;
    EXPECT_EQ(pick.element_id, side->id) << size;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
