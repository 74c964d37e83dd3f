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
    std::optional<ScreenRect> controls, camera, orientation, history, node;
  };
  const float right = kView.max.x;
  const ScreenRect orientation = at(right - 180, 152, 168, 116);
  const ScreenRect history = at(right - 96, 280, 84, 48);
  const Case cases[] = {
      {"plain", kView, {}, at(763, 94, 365, 48), at(912, 152, 40, 40), orientation, history, std::nullopt},
      {"studio, two cameras",
       kView,
       {.studio = true, .scene_cameras = 2},
       at(598, 94, 530, 48),
       at(882, 152, 70, 40),
       orientation,
       history,
       std::nullopt},
      {"one camera",
       kView,
       {false, 1, false, false},
       at(763, 94, 365, 48),
       at(912, 152, 40, 40),
       orientation,
       history,
       std::nullopt},
      {"node HUD",
       kView,
       {false, 1, false, true},
       at(763, 94, 365, 48),
       at(912, 152, 40, 40),
       orientation,
       history,
       at(828, 340, 300, 436)},
      // The rows stand over the timeline: the node HUD ends above them.
      {"node HUD, timeline open",
       kView,
       {false, 1, true, true, 900.0f - 164.0f - 100.0f},
       at(763, 94, 365, 48),
       at(912, 152, 40, 40),
       orientation,
       history,
       at(828, 340, 300, 272)},
      // Too narrow for the studio bar on one line: it wraps.
      {"studio, wrapped",
       ScreenRect{ImVec2(0, 82), ImVec2(500, 900)},
       {.studio = true},
       at(226, 94, 262, 90),
       at(272, 194, 40, 40),
       at(320, 194, 168, 116),
       at(404, 322, 84, 48),
       std::nullopt},
      // No room for the bar; the camera control goes below the history row.
      {"narrow",
       ScreenRect{ImVec2(0, 82), ImVec2(200, 900)},
       {.scene_node = true},
       std::nullopt,
       at(148, 280, 40, 40),
       at(20, 92, 168, 116),
       at(104, 220, 84, 48),
       at(0, 332, 200, 444)},
      {"too narrow for anything",
       ScreenRect{ImVec2(0, 82), ImVec2(60, 900)},
       {},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"too low for the node HUD",
       ScreenRect{ImVec2(0, 82), ImVec2(1140, 382)},
       {.scene_node = true},
       at(763, 94, 365, 48),
       at(912, 152, 40, 40),
       orientation,
       history,
       std::nullopt},
  };
  const auto expect_area = [](const std::optional<ScreenRect>& got, const std::optional<ScreenRect>& want,
                              const std::string& what) {
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) expect_rect(*got, *want, what);
  };
  for (const Case& c : cases) {
    const HudLayout layout = hud_layout(c.view, c.in);
    expect_area(layout.viewport_controls, c.controls, std::string(c.name) + ", controls");
    expect_area(layout.scene_camera_control, c.camera, std::string(c.name) + ", camera");
    expect_area(layout.orientation_controls, c.orientation, std::string(c.name) + ", orientation");
    expect_area(layout.history_controls, c.history, std::string(c.name) + ", history");
    expect_area(layout.scene_node_hud, c.node, std::string(c.name) + ", node HUD");
  }
}

// At every width the areas at the top and right keep apart and inside the
// viewport, and the rows' ceiling lies below all of them.
TEST(HudLayout, AreasNeverMeetAtAnyWidth) {
  for (const bool studio : {false, true}) {
    for (const std::size_t cameras : {std::size_t{0}, std::size_t{2}}) {
      for (float width = 0.0f; width <= 1600.0f; width += 1.0f) {
        SCOPED_TRACE(std::to_string(width) + (studio ? ", studio" : "") + ", cameras " + std::to_string(cameras));
        const ScreenRect view{ImVec2(30, 82), ImVec2(30 + width, 900)};
        const HudLayout layout = hud_layout(view, {.studio = studio, .scene_cameras = cameras});
        std::vector<ScreenRect> areas;
        for (const auto& area : {layout.viewport_controls, layout.scene_camera_control, layout.orientation_controls,
                                 layout.history_controls}) {
          if (!area) continue;
          EXPECT_GE(area->min.x, view.min.x);
          EXPECT_LE(area->max.x, view.max.x);
          EXPECT_LE(area->max.y + 12.0f, layout.rows_ceiling + 0.001f);
          areas.push_back(*area);
        }
        for (std::size_t i = 0; i < areas.size(); ++i) {
          for (std::size_t j = i + 1; j < areas.size(); ++j) {
            const bool apart = areas[i].max.x <= areas[j].min.x || areas[j].max.x <= areas[i].min.x ||
                               areas[i].max.y <= areas[j].min.y || areas[j].max.y <= areas[i].min.y;
            EXPECT_TRUE(apart) << i << " and " << j;
          }
        }
      }
    }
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

// The info panel stays clear of the controls bar and the column at the
// right: at the top beside the bar, below the bar beside the column, below
// the column, or nowhere, where it meets the rows along the bottom.
TEST(HudLayout, ViewportInfoPanelClearsTheBarAndTheColumn) {
  struct Case {
    const char* name;
    float right;  // of a viewport starting at (100, 82)
    float bottom;
    ImVec2 size;
    bool studio;
    std::optional<ImVec2> place;
  };
  const Case cases[] = {
      {"wide view", 1240, 900, {300, 200}, false, ImVec2(112, 94)},
      {"wide view, studio bar", 1240, 900, {300, 200}, true, ImVec2(112, 94)},
      {"narrow view, studio bar", 830, 900, {300, 200}, true, ImVec2(112, 152)},
      {"narrow view", 690, 900, {300, 200}, false, ImVec2(112, 152)},
      {"long status text", 1240, 900, {800, 200}, false, ImVec2(112, 152)},
      {"beside nothing: below the column", 520, 900, {300, 200}, false, ImVec2(112, 338)},
      {"and there the rows come too close", 520, 600, {300, 200}, false, std::nullopt},
      {"wider than the view", 390, 900, {300, 200}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const ScreenRect viewport{ImVec2(100, 82), ImVec2(c.right, c.bottom)};
    HudLayoutInputs in;
    in.studio = c.studio;
    const HudLayout layout = hud_layout(viewport, in);
    const std::optional<ImVec2> place = viewport_info_place(viewport, layout, c.size, c.bottom - 100.0f);
    ASSERT_EQ(place.has_value(), c.place.has_value()) << c.name;
    if (!place) continue;
    EXPECT_FLOAT_EQ(place->x, c.place->x) << c.name;
    EXPECT_FLOAT_EQ(place->y, c.place->y) << c.name;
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
    const ImVec2 anchor = tool_options_anchor(kView, c.k, c.last_size.y, kView.max.y - 100.0f);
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

// The rows along the bottom rise with the timeline and stay over it, in
// reach: a mode button clicked while the timeline is open switches the mode.
TEST(HudAreas, TheRowsRiseWithTheTimelineAndStayInReach) {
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
      // The rows rise by as much as the timeline has, never under it.
      ASSERT_NE(rows, nullptr) << open << " " << i;
      // (window corners are whole points)
      EXPECT_NEAR(rows_y - rows->Pos.y, slide, 1.0f) << open << " " << i;
      if (timeline) {
        EXPECT_LE(rows->Pos.y + rows->Size.y, timeline->Pos.y) << open << " " << i;
      }
      if (slide > 0.0f && slide < kTimelineSlide) ++moving;
    }
    EXPECT_GE(moving, 5) << open;  // it moved over several frames
    if (open) {
      // The face mode button, the third of the row.
      const ImGuiWindow* rows = AreaHarness::shown("rulka_selection_modes");
      h.click(ImVec2(rows->Pos.x + 2.0f * 48.0f + 20.0f, rows->Pos.y + 18.0f));
      EXPECT_EQ(h.ui.document().selection.mode, SelectionMode::face);
    }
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
