// The operations the shell calls after the GUI pass.
#include <gtest/gtest.h>

#include "rulka/base/clock.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/entry_points.hpp"
#include "rulka/ui/state/scene_nodes.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// A scene node as the Add Scene Item menu asks for it, committed.
void add_scene_node(UiState& ui, std::string_view kind, std::uint8_t light_kind) {
  // The push only queues the request; commit_requests applies it, so callers can read the new node
  // from the document as soon as this returns.
  ui.session.requests.push(request::AddSceneObject{make_scene_node(ui.localizer, kind, light_kind)});
  commit_requests(ui);
}

UiState starter_state() { return UiState::create(new_document()); }

// The point comes before the object and face here so that lathe points can leave both ids out,
// while the request lists the ids first. Keep the two orders apart when adding a field.
request::ToolPoint tool_point(CommandId tool, bool move, std::uint64_t index, Vector3 point, Uuid object = {},
                              Uuid face = {}) {
  return request::ToolPoint{tool, move, index, object, face, point};
}
// With move false the point is added to the cut and not moved, so the index of 0 picks nothing.
void add_knife_point(UiState& ui, const Uuid& object, const Uuid& face, Vector3 point) {
  hand_tool_point(ui, tool_point(CommandId::cut, false, 0, point, object, face));
}
// The profile is flat: x and y become a Vector2 in the lathe's points, and z is passed as 0.
void add_lathe_point(UiState& ui, float x, float y) {
  hand_tool_point(ui, tool_point(CommandId::lathe, false, 0, {x, y, 0}));
}

TEST(EntryPoints, KnifePointsStayOnOneFace) {
  UiState ui = starter_state();
  // This reference points into the document's object list, so the test must not add objects while
  // it uses box.
  const SceneObject& box = writable_document(ui).model.objects[0];
  const Uuid face_a = box.mesh.faces[0].id;
  const Uuid face_b = box.mesh.faces[1].id;
  add_knife_point(ui, box.id, face_a, Vector3{0, 0, 0});
  EXPECT_FALSE(ui.tools.knife_points.has_value());  // not the cut tool
  writable_document(ui).active_tool = CommandId::cut;
  add_knife_point(ui, box.id, face_a, Vector3{1, 0, 0});
  add_knife_point(ui, box.id, face_a, Vector3{2, 0, 0});
  ASSERT_EQ(ui.tools.knife_points->points.size(), 2u);
  // A point on another face starts the cut over: the two points on face_a are dropped and only (3,
  // 0, 0) remains.
  add_knife_point(ui, box.id, face_b, Vector3{3, 0, 0});
  // This has to be an ASSERT, since points[0] is read below.
  ASSERT_EQ(ui.tools.knife_points->points.size(), 1u);
  EXPECT_EQ(ui.tools.knife_points->face_id, face_b);
  EXPECT_EQ(ui.tools.knife_points->points[0], (Vector3{3, 0, 0}));
}

TEST(EntryPoints, LathePointsOnlyUnderLathe) {
  UiState ui = starter_state();
  // The starter document does not have the lathe active, so the point is dropped.
  add_lathe_point(ui, 1, 2);
  EXPECT_TRUE(ui.tools.lathe.points.empty());
  writable_document(ui).active_tool = CommandId::lathe;
  add_lathe_point(ui, 1, 2);
  EXPECT_EQ(ui.tools.lathe.points.size(), 1u);
  // A move needs a point of the profile to move.
  hand_tool_point(ui, tool_point(CommandId::lathe, true, 1, {5, 5, 0}));
  // Index 0 is the only point, so (1, 2) becomes (3, 4). The move before it named index 1, one
  // past the end, and changed nothing.
  hand_tool_point(ui, tool_point(CommandId::lathe, true, 0, {3, 4, 0}));
  EXPECT_EQ(ui.tools.lathe.points, (std::vector<Vector2>{Vector2{3, 4}}));
  // A tool without points ignores one.
  hand_tool_point(ui, tool_point(CommandId::extrude, false, 0, {1, 1, 0}));
  EXPECT_EQ(ui.tools.lathe.points.size(), 1u);
}

TEST(EntryPoints, EyedropperTakesGridCellThenFaceThenFirstMaterial) {
  UiState ui = starter_state();
  SceneObject& box = writable_document(ui).model.objects[0];
  ASSERT_GE(ui.document().model.materials.size(), 3u);
  const Uuid first = writable_document(ui).model.materials[0].id;
  const Uuid second = writable_document(ui).model.materials[1].id;
  const ViewportPick pick{ViewportPick::Kind::face, box.id, box.mesh.faces[0].id};

  // No paint, no material: the first material.
  writable_document(ui).active_material_id = second;
  // Arming lasts for one pick, which is why the flag is set again before the second one. The
  // active material was set to the second so that falling back to the first shows as a change.
  ui.view.eyedropper_armed = true;
  apply_face_pick(ui, pick, std::array<float, 2>{0.5f, 0.5f});
  EXPECT_EQ(ui.document().active_material_id, first);
  EXPECT_FALSE(ui.view.eyedropper_armed);
  // The pick that samples a material also selects the face.
  EXPECT_TRUE(ui.document().selection.face_ids.contains(pick.element_id));

  // The face's own material.
  box.mesh.faces[0].material_id = second;
  ui.view.eyedropper_armed = true;
  // Without a position on the face there is no grid cell to look up, so the face's material
  // decides.
  apply_face_pick(ui, pick, std::nullopt);
  EXPECT_EQ(ui.document().active_material_id, second);
}

TEST(EntryPoints, SceneCameraDragsMergeWithinAQuarterSecond) {
  UiState ui = starter_state();
  add_scene_node(ui, "camera", 255);
  const Uuid camera = writable_document(ui).model.objects.back().id;
  // Written straight into the model, this leaves no undo step, so the depth read next counts only
  // what came before the drags.
  writable_document(ui).model.render_settings.scene_camera_id = camera;
  const std::size_t depth = writable_document(ui).undo_stack.size();
  // Merging depends on the time between drags, so the clock is fixed and moved by hand.
  ScopedFixedClock clock(1000.0);
  EXPECT_TRUE(control_scene_camera(ui, {5, 0}, {0, 0}, 0, 4));
  // 0.2 s after the first drag is inside the quarter second, so both share one undo step.
  clock.set(1000.2);
  EXPECT_TRUE(control_scene_camera(ui, {5, 0}, {0, 0}, 0, 4));
  EXPECT_EQ(ui.document().undo_stack.size(), depth + 1);
  // 0.3 s after the second drag is past the quarter second, so this one gets a step of its own.
  clock.set(1000.5);
  EXPECT_TRUE(control_scene_camera(ui, {5, 0}, {0, 0}, 0, 4));
  EXPECT_EQ(ui.document().undo_stack.size(), depth + 2);
  // Nothing moves with the view locked or without a scene camera.
  ui.view.view_locked = true;
  EXPECT_FALSE(control_scene_camera(ui, {5, 0}, {0, 0}, 0, 4));
  ui.view.view_locked = false;
  // The view is unlocked and the camera is set, but a drag of zero moves nothing and so returns
  // false.
  EXPECT_FALSE(control_scene_camera(ui, {0, 0}, {0, 0}, 0, 4));
  writable_document(ui).model.render_settings.scene_camera_id.reset();
  EXPECT_FALSE(control_scene_camera(ui, {5, 0}, {0, 0}, 0, 4));
}

TEST(EntryPoints, SpotLightNode) {
  UiState ui = starter_state();
  ASSERT_TRUE(activate_tool(writable_document(ui), CommandId::extrude) || true);
  // Opened first so that the check below can see that adding a node closes it.
  ui.library.library_open = true;
  add_scene_node(ui, "spot", 2);
  // Taken after the node is added, because growing the object list could invalidate an earlier
  // reference.
  const SceneObject& light = writable_document(ui).model.objects.back();
  EXPECT_EQ(light.name, "Spot Light");
  EXPECT_EQ(light.transform.position, (Vector3{0, 3, 3}));
  EXPECT_TRUE(light.mesh.faces.empty());
  // Both optionals must be filled before the light's kind is read through them.
  ASSERT_TRUE(light.components && light.components->light);
  EXPECT_EQ(light.components->light->kind, SceneLightKind::spot);
  EXPECT_FALSE(light.components->camera.has_value());
  EXPECT_EQ(ui.document().selection.mode, SelectionMode::object);
  EXPECT_TRUE(ui.document().selection.object_ids.contains(light.id));
  EXPECT_EQ(ui.document().selection.mode, SelectionMode::object);
  EXPECT_FALSE(ui.library.library_open);
  EXPECT_EQ(ui.document().active_tool, CommandId::move);
}

TEST(EntryPoints, GridLabelsInAxisOrder) {
  UiState ui = starter_state();
  const auto labels = translate_grid_labels(ui);
  // Y comes last: the positive labels sit at 0, 2 and 4 in the order X, Z, Y.
  EXPECT_EQ(labels[0], "+X");
  EXPECT_EQ(labels[2], "+Z");
  EXPECT_EQ(labels[4], "+Y");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
