// Where the HUD areas go, how they slide, and the scene areas: the pure
// placement rules, then whole frames of the interface in the headless GUI.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/entry_points.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/hud/hud_frames.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/scene_nodes.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// A scene node as the Add Scene Item menu asks for it, committed.
void add_scene_node(UiState& ui, std::string_view kind, std::uint8_t light_kind) {
  ui.session.requests.push(request::AddSceneObject{make_scene_node(ui.localizer, kind, light_kind)});
  commit_requests(ui);
}

const ScreenRect kView{ImVec2(0, 82), ImVec2(1140, 900)};

ScreenRect at(float x, float y, float w, float h) { return ScreenRect{ImVec2(x, y), ImVec2(x + w, y + h)}; }

void expect_rect(const ScreenRect& got, const ScreenRect& want, const std::string& what) {
  EXPECT_FLOAT_EQ(got.min.x, want.min.x) << what;
  EXPECT_FLOAT_EQ(got.min.y, want.min.y) << what;
  EXPECT_FLOAT_EQ(got.max.x, want.max.x) << what;
  EXPECT_FLOAT_EQ(got.max.y, want.max.y) << what;
}

TEST(HudLayout, AreaRectsPerCase) {
  struct Case {
    const char* name;
    ScreenRect view;
    HudLayoutInputs in;
    float controls_left, controls_width;
    float camera_left, camera_width;
    std::optional<ScreenRect> node;
  };
  const Case cases[] = {
      {"plain", kView, {}, 763, 365, 912, 40, std::nullopt},
      {"studio, two cameras", kView, {true, 2, false, false}, 598, 530, 882, 70, std::nullopt},
      {"one camera", kView, {false, 1, false, false}, 763, 365, 912, 40, std::nullopt},
      {"node HUD", kView, {false, 1, false, true}, 763, 365, 912, 40, at(828, 340, 300, 436)},
      {"node HUD, timeline open", kView, {false, 1, true, true}, 763, 365, 912, 40, at(828, 340, 300, 384)},
      {"narrow",
       ScreenRect{ImVec2(0, 82), ImVec2(200, 900)},
       {false, 0, false, true},
       -177,
       365,
       -28,
       40,
       at(0, 340, 200, 436)},
      {"too low for the node HUD",
       ScreenRect{ImVec2(0, 82), ImVec2(1140, 382)},
       {false, 0, false, true},
       763,
       365,
       912,
       40,
       std::nullopt},
  };
  for (const Case& c : cases) {
    const HudLayout layout = hud_layout(c.view, c.in);
    const float right = c.view.max.x;
    expect_rect(layout.viewport_controls, at(c.controls_left, 94, c.controls_width, 48), c.name);
    expect_rect(layout.scene_camera_control, at(c.camera_left, 152, c.camera_width, 40), c.name);
    expect_rect(layout.orientation_controls, at(right - 180, 152, 168, 116), c.name);
    expect_rect(layout.history_controls, at(right - 150, 280, 138, 48), c.name);
    ASSERT_EQ(layout.scene_node_hud.has_value(), c.node.has_value()) << c.name;
    if (c.node) expect_rect(*layout.scene_node_hud, *c.node, c.name);
  }
}

TEST(HudLayout, ViewportInfoWidth) {
  struct Case {
    const char* name;
    float right;  // of a viewport starting at 0
    float status, summary;
    float chip;  // each of the four
    float width;
  };
  const Case cases[] = {
      {"short texts get 300", 1140, 40, 60, 20, 300},
      {"a narrow viewport still gets 300", 250, 400, 100, 20, 300},
      {"texts, rounded up", 1140, 400.2f, 99.5f, 10, 531},
      {"chips", 1140, 40, 60, 100, 523},
      {"capped by the room beside the orientation controls", 1140, 2000, 60, 10, 936},
  };
  for (const Case& c : cases) {
    const std::array<float, 4> chips = {c.chip, c.chip, c.chip, c.chip};
    EXPECT_FLOAT_EQ(viewport_info_width(c.status, c.summary, chips, ScreenRect{ImVec2(0, 82), ImVec2(c.right, 900)}),
                    c.width)
        << c.name;
  }
}

// The info panel stays clear of the controls bar: at the top beside it, or
// below it where the two would meet.
TEST(HudLayout, ViewportInfoPanelClearsTheControlsBar) {
  struct Case {
    const char* name;
    float right;  // of a viewport starting at (100, 82)
    float width;
    bool studio;
    float top;
  };
  const Case cases[] = {
      {"wide view", 1240, 300, false, 94},
      {"wide view, studio bar", 1240, 300, true, 94},
      {"narrow view, studio bar", 830, 300, true, 152},
      {"narrow view", 690, 300, false, 152},
      {"long status text", 1240, 800, false, 152},
  };
  for (const Case& c : cases) {
    const ScreenRect viewport{ImVec2(100, 82), ImVec2(c.right, 900)};
    EXPECT_FLOAT_EQ(viewport_info_top(viewport, c.width, c.studio), c.top) << c.name;
  }
}

TEST(HudLayout, ToolOptionsSlideStaysInTheViewport) {
  struct Case {
    float k;
    ImVec2 last_size;
    float top;
  };
  const Case cases[] = {
      {0.0f, {290, 200}, 580},  // bottom edge 120 above the viewport's
      {0.5f, {290, 200}, 680},  // half its height down
      {1.0f, {290, 200}, 700},  // held at the viewport's bottom
      {NAN, {290, 200}, 700},   // treated as out
      {0.0f, {0, 0}, 780},      // first frame: no size yet
      {0.0f, {290, 1000}, 82},  // taller than the viewport: top stays in view
  };
  for (const Case& c : cases) {
    const ImVec2 anchor = tool_options_anchor(kView, c.k, c.last_size.y);
    const ImVec2 corner = constrained_top_left(anchor, ImVec2(0.0f, 1.0f), c.last_size, kView);
    EXPECT_FLOAT_EQ(corner.x, 14.0f) << c.k;
    EXPECT_FLOAT_EQ(corner.y, c.top) << c.k << " " << c.last_size.y;
  }
}

TEST(SceneCameraToggle, ChoosesTheCamera) {
  const Uuid a{{1}};
  const Uuid b{{2}};
  const Uuid other{{3}};
  const std::vector<SceneCameraEntry> two = {{a, "A"}, {b, "B"}};
  struct Case {
    const char* name;
    std::optional<Uuid> snapshot, active, remembered;
    std::vector<SceneCameraEntry> cameras;
    std::optional<Uuid> view, remembered_after;
  };
  const Case cases[] = {
      {"the active camera wins over the remembered one", std::nullopt, b, a, two, b, a},
      {"else the remembered camera", std::nullopt, other, b, two, b, b},
      {"else the first camera", std::nullopt, std::nullopt, other, two, a, other},
      {"no camera: editor camera", std::nullopt, a, a, {}, std::nullopt, a},
      {"leaving a view remembers it", b, a, a, two, std::nullopt, b},
  };
  for (const Case& c : cases) {
    std::optional<Uuid> view = c.snapshot;
    std::optional<Uuid> remembered = c.remembered;
    toggle_scene_camera_view(view, remembered, c.snapshot, c.active, c.cameras);
    EXPECT_EQ(view, c.view) << c.name;
    EXPECT_EQ(remembered, c.remembered_after) << c.name;
  }
}

// Whole frames over a new document (a box), animations on.
struct AreaHarness {
  HeadlessGui gui;
  UiState ui = UiState::create(new_document());
  FrameInputs inputs;
  FrameOutput out;

  AreaHarness() { commit_after_each_frame(gui, ui); }

  void frame() {
    gui.frame([&] { out = show_frame(ui, inputs); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void click(ImVec2 p) {
    gui.click(p, [&] { out = show_frame(ui, inputs); });
  }
  ScreenRect viewport() const {
    return ScreenRect{ImVec2(out.viewport_rect[0], out.viewport_rect[1]),
                      ImVec2(out.viewport_rect[2], out.viewport_rect[3])};
  }
  // The window drawn in the last frame, or null.
  static const ImGuiWindow* shown(const std::string& name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
    return window != nullptr && window->Active ? window : nullptr;
  }
  void select_face_tool(CommandId tool) {
    const SceneObject& box = writable_document(ui).model.objects.at(0);
    set_selection_mode(writable_document(ui), SelectionMode::face);
    writable_document(ui).selection.object_ids = {box.id};
    writable_document(ui).selection.face_ids = {box.mesh.faces.at(0).id};
    writable_document(ui).active_tool = tool;
  }
};

float bottom(const ImGuiWindow& window) { return window.Pos.y + window.Size.y; }

TEST(HudAreas, SwitchingToolsSlidesTheOldPanelOutAndTheNewOneIn) {
  AreaHarness h;
  h.select_face_tool(CommandId::extrude);
  h.frames(3);
  const std::string old_id = "rulka_tool_options##9";
  const std::string new_id = "rulka_tool_options##68";
  const float settled = h.viewport().max.y - 120.0f;
  ASSERT_TRUE(AreaHarness::shown(old_id));
  EXPECT_FLOAT_EQ(bottom(*AreaHarness::shown(old_id)), settled);
  EXPECT_FLOAT_EQ(AreaHarness::shown(old_id)->Pos.x, h.viewport().min.x + 14.0f);

  writable_document(h.ui).active_tool = CommandId::bevel;
  h.frames(2);  // a new area measures itself in a first, hidden frame
  float old_bottom = bottom(*AreaHarness::shown(old_id));
  float new_bottom = bottom(*AreaHarness::shown(new_id));
  EXPECT_GT(old_bottom, settled);
  EXPECT_GT(new_bottom, settled);
  for (int i = 0; i < 6; ++i) {
    h.frame();
    const ImGuiWindow* incoming = AreaHarness::shown(new_id);
    ASSERT_TRUE(incoming);
    // Only the incoming panel's rectangle is kept for the routing.
    ASSERT_TRUE(h.ui.view.tool_options_rect);
    EXPECT_FLOAT_EQ(h.ui.view.tool_options_rect->min.y, incoming->Pos.y);
    EXPECT_LE(bottom(*incoming), new_bottom);
    new_bottom = bottom(*incoming);
    if (const ImGuiWindow* outgoing = AreaHarness::shown(old_id)) {
      EXPECT_GE(bottom(*outgoing), old_bottom);
      old_bottom = bottom(*outgoing);
    }
  }
  h.frames(8);  // past 0.18 s
  EXPECT_FALSE(AreaHarness::shown(old_id));
  EXPECT_FLOAT_EQ(bottom(*AreaHarness::shown(new_id)), settled);

  // The open timeline hides the tool options.
  h.ui.timeline.timeline_open = true;
  h.frames(14);
  EXPECT_FALSE(AreaHarness::shown(new_id));
  EXPECT_FALSE(h.ui.view.tool_options_rect);
}

TEST(HudAreas, ToolOptionsInHelpModeAskForHelpAndChangeNothing) {
  AreaHarness h;
  h.select_face_tool(CommandId::extrude);
  h.frames(3);
  const ImGuiWindow* area = AreaHarness::shown("rulka_tool_options##9");
  ASSERT_TRUE(area);
  // The "Extrude Each Face" checkbox is the panel's last row.
  const ImVec2 checkbox(area->Pos.x + 24.0f, area->Pos.y + area->Size.y - 22.0f);
  const bool before = h.ui.tools.extrude.per_face;
  h.click(checkbox);
  ASSERT_NE(h.ui.tools.extrude.per_face, before);  // the point hits the checkbox
  h.ui.help.help_mode = true;
  h.frames(2);
  h.click(checkbox);
  EXPECT_NE(h.ui.tools.extrude.per_face, before);  // unchanged by the help-mode click
}

TEST(HudAreas, TimelineRisesWhileTheRowsUnderItSink) {
  AreaHarness h;
  h.frames(2);
  const float max_y = h.viewport().max.y;
  const float rows_y = AreaHarness::shown("rulka_selection_modes")->Pos.y;
  EXPECT_FALSE(AreaHarness::shown("rulka_timeline"));
  for (const bool open : {true, false}) {
    h.ui.timeline.timeline_open = open;
    int moving = 0;
    for (int i = 0; i < 14; ++i) {
      h.frame();
      const ImGuiWindow* timeline = AreaHarness::shown("rulka_timeline");
      const ImGuiWindow* rows = AreaHarness::shown("rulka_selection_modes");
      const float slide = timeline ? max_y - timeline->Pos.y : 0.0f;
      EXPECT_GE(slide, 0.0f);
      EXPECT_LE(slide, kTimelineSlide);
      // The rows sink by as much as the timeline has risen, until it is up.
      if (rows) {
        // (window corners are whole points)
        EXPECT_NEAR(rows->Pos.y - rows_y, slide, 1.0f) << open << " " << i;
      } else {
        EXPECT_FLOAT_EQ(slide, kTimelineSlide);
      }
      if (slide > 0.0f && slide < kTimelineSlide) ++moving;
    }
    EXPECT_GE(moving, 5) << open;  // it moved over several frames
  }
  EXPECT_FALSE(AreaHarness::shown("rulka_timeline"));
  EXPECT_FLOAT_EQ(AreaHarness::shown("rulka_selection_modes")->Pos.y, rows_y);
}

TEST(HudAreas, CameraControlEntersAndLeavesTheCameraView) {
  AreaHarness h;
  add_scene_node(h.ui, "camera", 255);
  const Uuid first = writable_document(h.ui).model.objects.back().id;
  h.frames(2);
  const ImGuiWindow* control = AreaHarness::shown("rulka_scene_camera_control");
  ASSERT_TRUE(control);
  EXPECT_FLOAT_EQ(control->Size.x, 40.0f);
  EXPECT_FLOAT_EQ(control->Pos.x, h.viewport().max.x - 228.0f);

  add_scene_node(h.ui, "camera", 255);
  const Uuid second = writable_document(h.ui).model.objects.back().id;
  h.frames(2);
  control = AreaHarness::shown("rulka_scene_camera_control");
  EXPECT_FLOAT_EQ(control->Size.x, 70.0f);
  const ImVec2 toggle(control->Pos.x + 20.0f, control->Pos.y + 20.0f);

  // The selected camera is viewed, as one undo step.
  const std::size_t depth = writable_document(h.ui).undo_stack.size();
  h.click(toggle);
  EXPECT_EQ(h.ui.document().model.render_settings.scene_camera_id, second);
  EXPECT_EQ(h.ui.document().undo_stack.size(), depth + 1);

  h.click(toggle);
  EXPECT_FALSE(h.ui.document().model.render_settings.scene_camera_id);
  EXPECT_EQ(h.ui.view.remembered_scene_camera, second);

  // With the first camera selected it wins over the remembered one.
  writable_document(h.ui).selection.object_ids = {first};
  writable_document(h.ui).selection.active_object_id = first;
  h.frame();
  h.click(toggle);
  EXPECT_EQ(h.ui.document().model.render_settings.scene_camera_id, first);
}

TEST(HudAreas, CameraChooserPicksACameraAndRemembersIt) {
  AreaHarness h;
  add_scene_node(h.ui, "camera", 255);
  const Uuid first = writable_document(h.ui).model.objects.back().id;
  add_scene_node(h.ui, "camera", 255);
  h.frames(2);
  const ImGuiWindow* control = AreaHarness::shown("rulka_scene_camera_control");
  ASSERT_TRUE(control);
  h.click(ImVec2(control->Pos.x + 56.0f, control->Pos.y + 20.0f));  // the arrow
  h.frames(2);
  const ImGuiWindow* menu = nullptr;
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (window->Active && (window->Flags & ImGuiWindowFlags_Popup) != 0) menu = window;
  }
  ASSERT_TRUE(menu);
  // Under the arrow, clear of the orientation controls to its right.
  EXPECT_GE(menu->Pos.y, control->Pos.y + control->Size.y);
  EXPECT_LE(menu->Pos.x + menu->Size.x, control->Pos.x + control->Size.x + 1.0f);
  // Entries: the editor camera, then the cameras in document order.
  const float line = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
  h.click(ImVec2(menu->Pos.x + 20.0f, menu->Pos.y + 8.0f + line + ImGui::GetFontSize() * 0.5f));
  EXPECT_EQ(h.ui.document().model.render_settings.scene_camera_id, first);
  EXPECT_EQ(h.ui.view.remembered_scene_camera, first);
}

TEST(HudAreas, NodeHudForCamerasAndLightsOutsidePaintMode) {
  AreaHarness h;
  h.frames(2);
  EXPECT_FALSE(AreaHarness::shown("rulka_scene_node_hud"));  // the box
  add_scene_node(h.ui, "point", 1);
  h.frames(2);
  const ImGuiWindow* hud = AreaHarness::shown("rulka_scene_node_hud");
  ASSERT_TRUE(hud);
  const ScreenRect view = h.viewport();
  EXPECT_FLOAT_EQ(hud->Pos.x, std::max(view.max.x - 312.0f, view.min.x));
  EXPECT_FLOAT_EQ(hud->Pos.y, view.min.y + 258.0f);
  EXPECT_FLOAT_EQ(bottom(*hud), view.max.y - 124.0f);
  set_selection_mode(writable_document(h.ui), SelectionMode::paint);
  h.frames(2);
  EXPECT_FALSE(AreaHarness::shown("rulka_scene_node_hud"));
}

// Drawing never changes the document: the scene areas, both tool options
// areas of a switch, the timeline slide and a camera view in use.
TEST(HudAreas, DrawingTheAreasChangesNothing) {
  AreaHarness h;
  add_scene_node(h.ui, "camera", 255);
  add_scene_node(h.ui, "camera", 255);
  add_scene_node(h.ui, "spot", 2);
  h.frames(2);
  const ImVec2 control = AreaHarness::shown("rulka_scene_camera_control")->Pos;
  h.click(ImVec2(control.x + 20.0f, control.y + 20.0f));
  ASSERT_TRUE(h.ui.document().model.render_settings.scene_camera_id);
  const std::uint64_t revision = writable_document(h.ui).revision;
  const std::size_t depth = writable_document(h.ui).undo_stack.size();
  const ProjectModel model = writable_document(h.ui).model;
  h.gui.input.mouse_pos = {600, 500};
  h.frames(3);
  writable_document(h.ui).active_tool = CommandId::bevel;
  h.frames(3);
  writable_document(h.ui).active_tool = CommandId::extrude;
  h.frames(3);
  h.ui.timeline.timeline_open = true;
  h.frames(4);
  h.ui.timeline.timeline_open = false;
  h.frames(4);
  h.ui.help.help_mode = true;
  h.frames(3);
  EXPECT_EQ(h.ui.document().revision, revision);
  EXPECT_EQ(h.ui.document().undo_stack.size(), depth);
  EXPECT_EQ(h.ui.document().model, model);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
