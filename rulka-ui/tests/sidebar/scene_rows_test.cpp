/*
 * Checks the scene section's smaller parts, namely the add menu, the lights toggle, the view
 * camera menu and the help lookup, and then the section as a whole. Apart from the help lookup,
 * which is a plain function call, the tests draw one part per frame in a headless ImGui harness
 * and find items with find_item. They click and then read either the document, changed through the
 * commit hook, or local variables that the part writes by reference. Drawing without clicking must
 * leave the document and the render settings as they were.
 */
#include "rulka/ui/sidebar/scene_rows.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "rulka/base/id_source.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/sidebar/scene_section.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::make_object;
using testing::mark;
using testing::SidebarHarness;
using testing::state_with;

// Scans down the column at `x` for the item `id` drawn by `body`.
std::optional<ImVec2> find_item(SidebarHarness &harness, const std::function<void()> &body, const std::string &id,
                                float x = 40.0f) {
  for (float y = 2.0f; y < 400.0f; y += 3.0f) {
    harness.gui.input.mouse_pos = ImVec2(x, y);
    ImGuiID wanted = 0;
    harness.frame([&] {
      body();
      // The id is hashed in the window's own scope, so only items drawn outside any pushed id can
      // be found. `id` must be the full label, with both the visible text and the part after ##.
      wanted = ImGui::GetID(id.c_str());
    });
    if (GImGui->HoveredId == wanted) return harness.gui.input.mouse_pos;
  }
  return std::nullopt;
}

TEST(SceneRows, CreateHelpFollowsTheKindText) {
  const std::pair<const char *, const char *> cases[] = {
      {"empty", "scene-help-create"},
      {"camera", "scene-help-create-camera"},
      {"directional", "scene-help-create-light"},
      {"area", "scene-help-create-light"},
      {"Camera", "scene-help-create-light"},
      {"", "scene-help-create-light"},
  };
  // The match is exact and case-sensitive: "Camera" and the empty text fall through to the light
  // help, just as the light kinds do.
  for (const auto &[kind, help] : cases) EXPECT_EQ(scene_create_help_id(kind), help) << kind;
}

TEST(SceneRows, EachMenuEntryAddsOneNodeOfItsKind) {
  struct Case {
    const char *kind;
    bool camera;
    std::optional<SceneLightKind> light;
  };
  const Case cases[] = {
      {"empty", false, std::nullopt},
      {"camera", true, std::nullopt},
      {"directional", false, SceneLightKind::directional},
      {"point", false, SceneLightKind::point},
      {"spot", false, SceneLightKind::spot},
      {"area", false, SceneLightKind::area},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    const ScopedSeededIds ids(11);
    // Each kind starts from an empty project, so the new node is objects[0] and the counts below
    // start from zero.
    UiState ui = state_with(ProjectModel{});
    SidebarHarness harness;
    commit_after_each_frame(harness.gui, ui);
    const auto body = [&] { show_scene_add_menu(panel_context(ui)); };
    const std::string id = tr(ui.localizer, std::string("scene-node-") + c.kind) + "##" + c.kind;
    const auto at = find_item(harness, body, id);
    ASSERT_TRUE(at);
    harness.click(*at, body);
    ASSERT_EQ(ui.document().model.objects.size(), 1u);
    EXPECT_EQ(ui.document().undo_stack.size(), 1u);
    const SceneObject &node = writable_document(ui).model.objects[0];
    // Even the empty kind must carry a components record, one with neither camera nor light.
    ASSERT_TRUE(node.components);
    EXPECT_EQ(node.components->camera.has_value(), c.camera);
    // Comparing optionals catches both a missing light and an unexpected one: for "camera" both
    // sides must be nullopt, for "spot" both must hold spot.
    EXPECT_EQ(node.components->light ? std::optional(node.components->light->kind) : std::nullopt, c.light);
  }
}

TEST(SceneRows, SceneLightsTurnTheStudioRendererOnButNeverOff) {
  UiState ui = state_with(ProjectModel{});
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  // Both flags live outside the draw function and are passed in on each frame, so the second click
  // starts from what the first one left.
  bool uses = false;
  bool studio = false;
  const auto body = [&] { (void)show_scene_lights_toggle(uses, studio, ui.localizer); };
  const auto at = find_item(harness, body, tr(ui.localizer, "scene-node-lighting") + "##scene-node-lighting");
  ASSERT_TRUE(at);
  harness.click(*at, body);
  EXPECT_TRUE(uses);
  EXPECT_TRUE(studio);
  harness.click(*at, body);
  EXPECT_FALSE(uses);
  // Turning scene lights off clears only their own flag; the studio flag stays set from the first
  // click.
  EXPECT_TRUE(studio);
}

TEST(SceneRows, ViewCameraMenuRemembersTheCameraInUse) {
  UiState ui = state_with(ProjectModel{});
  // The first name holds the ## marker and a format specifier, so a row that used the name as its
  // id or as a format string would misbehave.
  const std::vector<SceneCameraEntry> cameras = {{testing::object_id(1), "Cam ##%s"}, {testing::object_id(2), "B"}};
  const std::optional<Uuid> current = cameras[0].object_id;
  std::optional<Uuid> new_choice = current;
  std::optional<Uuid> remembered;
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  const auto body = [&] { show_view_camera_menu(current, new_choice, remembered, ui.localizer, cameras); };
  const auto editor = find_item(harness, body, tr(ui.localizer, "scene-node-editor") + "##scene-node-editor");
  ASSERT_TRUE(editor);
  harness.click(*editor, body);
  // No value stands for the editor's own view, and the camera that was in use goes to
  // `remembered`.
  EXPECT_EQ(new_choice, std::nullopt);
  EXPECT_EQ(remembered, cameras[0].object_id);

  // The second camera: its row's id comes from the object id.
  harness.click(ImVec2(editor->x, editor->y + 2.0f * ImGui::GetTextLineHeightWithSpacing()), body);
  EXPECT_EQ(new_choice, cameras[1].object_id);
  // `current` still names the first camera, so this value can only come from the row just clicked.
  EXPECT_EQ(remembered, cameras[1].object_id);
}

// Select All puts the selection in scene mode, whose command list has no
// Join; the panel's Join joins the objects all the same, in one step.
TEST(SceneRows, SelectAllThenJoinMakesOneObject) {
  ProjectModel model;
  model.objects.push_back(make_object(1, "Box"));
  model.objects.push_back(make_object(2, "Cylinder"));
  UiState ui = state_with(std::move(model));
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  const auto body = [&] {
    (void)show_scene_section({ui.session, ui.view, ui.library, ui.shell, ui.timeline, ui.localizer});
  };
  const auto select_all = find_item(harness, body, tr(ui.localizer, "scene-select-all") + "##scene-select-all");
  // Join is located before anything is selected and in a column further right, so the later click
  // relies on the button staying in place after Select All.
  const auto join = find_item(harness, body, tr(ui.localizer, "scene-join") + "##scene-join", 220.0f);
  ASSERT_TRUE(select_all && join);
  harness.click(*select_all, body);
  ASSERT_EQ(ui.document().selection.mode, SelectionMode::scene);
  ASSERT_EQ(ui.document().selection.object_ids.size(), 2u);
  harness.click(*join, body);
  ASSERT_EQ(ui.document().model.objects.size(), 1u);
  EXPECT_EQ(ui.document().model.objects[0].mesh.vertices.size(), 2u);
  // One step after both clicks means that selecting added none and joining added exactly one.
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
}

TEST(SceneRows, DrawingTheSceneSectionLeavesDocumentAndSettingsAlone) {
  ProjectModel model;
  SceneObject camera = make_object(1, "%s%n ##x", false);
  camera.components = SceneComponents{};
  camera.components->camera = SceneCamera{};
  model.objects.push_back(camera);
  model.objects.push_back(make_object(2, "Box"));
  model.render_settings.scene_camera_id = testing::object_id(99);  // names no camera
  UiState ui = state_with(std::move(model));
  // Session and document start with the same settings, including the camera id that matches
  // nothing; drawing must not clear or replace it.
  ui.session.render_settings = writable_document(ui).model.render_settings;
  const RenderSettingsWire settings = ui.session.render_settings;
  const DocumentMark before = mark(writable_document(ui));
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  harness.gui.input.mouse_pos = ImVec2(60.0f, 60.0f);
  // Several frames are drawn because a change made in one frame may only be committed after it.
  for (int i = 0; i < 5; ++i)
    harness.frame([&] {
      (void)show_scene_section({ui.session, ui.view, ui.library, ui.shell, ui.timeline, ui.localizer});
    });
  EXPECT_EQ(mark(ui.document()), before);
  EXPECT_EQ(ui.session.render_settings, settings);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
