// The commit step: undo follows gestures, and a refused request says why
// and changes nothing.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/uv/uv_projection.hpp"
#include "rulka/format/export/obj.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/hud/transform_gizmo.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/sidebar/node_inspector.hpp"
#include "rulka/ui/sidebar/paint_panel.hpp"
#include "rulka/ui/state/frame_records.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::make_object;
using testing::mark;
using testing::object_id;
using testing::SidebarHarness;
using testing::state_with;

// A sidebar drawing `body` after which each frame's requests are committed,
// as the shell does. Every frame also hands the timeline's pose over, as the
// whole frame does, so each frame's requests hold more than the control's.
struct ControlDriver {
  ControlDriver(UiState& state, std::function<void()> draw)
      : ui(state), body([this, draw = std::move(draw)] {
          draw();
          apply_timeline_preview(ui);
        }) {
    commit_after_each_frame(harness.gui, ui);
  }
  UiState& ui;
  std::function<void()> body;
  SidebarHarness harness{300.0f, 1000.0f};

  void frame() { harness.frame(body); }
  // Scans down the column at `x` for the item whose id `make_id` gives.
  ImVec2 find(float x, const std::function<ImGuiID()>& make_id) {
    ImGuiID wanted = 0;
    for (float y = 2.0f; y < 990.0f; y += 3.0f) {
      harness.gui.input.mouse_pos = ImVec2(x, y);
      harness.frame([&] {
        body();
        wanted = make_id();
      });
      if (GImGui->HoveredId == wanted) return ImVec2(x, y + 2.0f);
    }
    ADD_FAILURE() << "control not found";
    return ImVec2(x, 0.0f);
  }
  // Presses at `at`, moves `step` in x on each of `frames_held` frames, releases.
  void drag(ImVec2 at, float step, int frames_held) {
    auto& input = harness.gui.input;
    input.mouse_pos = at;
    frame();
    input.mouse_down[0] = true;
    frame();
    for (int i = 0; i < frames_held; ++i) {
      input.mouse_pos.x += step;
      frame();
    }
    input.mouse_down[0] = false;
    frame();
    input.mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
    frame();
  }
  // Clicks into a text field, types `text` one character a frame, then
  // leaves the field with Return.
  void type(ImVec2 at, const std::u32string& text) {
    harness.click(at, body);
    for (char32_t c : text) {
      harness.gui.input.text = std::u32string(1, c);
      frame();
    }
    harness.gui.input.keys_down[ImGuiKey_Enter] = true;
    frame();
    harness.gui.input.keys_down[ImGuiKey_Enter] = false;
    frame();
  }
};

ImGuiID id_under(const char* scope, const char* label) {
  ImGui::PushID(scope);
  const ImGuiID id = ImGui::GetID(label);
  ImGui::PopID();
  return id;
}

UiState camera_state() {
  ProjectModel model;
  SceneObject camera = make_object(0, "Camera");
  SceneCamera lens;
  lens.near_clip = 0.01f;
  lens.far_clip = 1000.0f;
  camera.components.emplace().camera = lens;
  model.objects.push_back(std::move(camera));
  UiState ui = state_with(std::move(model));
  select_object(writable_document(ui), object_id(0));
  return ui;
}

UiState paint_state() {
  ProjectModel model;
  model.objects.push_back(make_object(0, "Box"));
  Material clay;
  clay.id = object_id(1000);
  clay.name = "Clay";
  clay.color = ColorRgba{0.2f, 0.4f, 0.6f, 1.0f};
  clay.roughness = 0.5f;
  model.materials.push_back(clay);
  UiState ui = state_with(std::move(model));
  writable_document(ui).active_material_id = clay.id;
  return ui;
}

void draw_paint_panel(UiState& ui) {
  std::optional<Material> copy = active_material_copy(ui.document());
  show_paint_panel(copy, ui.view, panel_context(ui));
}

UiState box_selected() {
  UiState ui = UiState::create(new_document());
  select_object(writable_document(ui), ui.document().model.objects.at(0).id);
  return ui;
}

// The box selected with a clip keyed at frame 0.
UiState keyed_box() {
  UiState ui = box_selected();
  create_clip_for_selection(ui.timeline, panel_context(ui));
  commit_requests(ui);
  return ui;
}

struct GestureCase {
  const char* control;
  std::function<UiState()> make;
  std::function<void(UiState&)> gesture;  // one whole gesture, committed frame by frame
};

TEST(GestureUndo, EachGestureOfEachControlIsOneStep) {
  const GestureCase cases[] = {
      {"inspector field drag", camera_state,
       [](UiState& ui) {
         ControlDriver d(
             ui, [&ui] { show_scene_node_inspector(ui.session.render_settings, ui.timeline, panel_context(ui)); });
         const ImVec2 at = d.find(250.0f, [] { return id_under("scene-node-inspector", "##scene-node-far"); });
         // The slider takes the pointer's place, so a second gesture ends
         // somewhere else or it would change nothing.
         const bool first = ui.document().model.objects.at(0).components->camera->far_clip == 1000.0f;
         d.drag(ImVec2(at.x - 40.0f, at.y), first ? 3.0f : -2.0f, 10);
       }},
      {"material slider drag", paint_state,
       [](UiState& ui) {
         ControlDriver d(ui, [&ui] { draw_paint_panel(ui); });
         const ImVec2 at = d.find(250.0f, [] { return ImGui::GetID("##paint-roughness"); });
         const bool first = ui.document().model.materials.at(0).roughness == 0.5f;
         d.drag(ImVec2(at.x - 30.0f, at.y), first ? 2.0f : -2.0f, 10);
       }},
      {"colour pick", paint_state,
       [](UiState& ui) {
         ControlDriver d(ui, [&ui] { draw_paint_panel(ui); });
         // The red channel of the colour row.
         const ImVec2 at = d.find(30.0f, [] { return id_under("##paint-material-color", "##X"); });
         d.drag(at, 3.0f, 10);
       }},
      {"material rename", paint_state,
       [](UiState& ui) {
         ControlDriver d(ui, [&ui] { draw_paint_panel(ui); });
         const ImVec2 at = d.find(150.0f, [] { return ImGui::GetID("##paint-material-name"); });
         d.type(at, U"wet");
       }},
      {"key drag", keyed_box,
       [](UiState& ui) {
         const Uuid key = ui.document().model.animation.clips.at(0).tracks.at(0).position_keys.at(0).id;
         const std::int32_t frame = ui.document().model.animation.clips.at(0).tracks.at(0).position_keys.at(0).frame;
         begin_key_drag(ui.timeline, panel_context(ui), key, frame);
         commit_requests(ui);
         for (float dx : {30.0f, 60.0f, 90.0f}) {
           update_key_drag(ui.timeline, ui.session.requests, dx, 900.0f);
           commit_requests(ui);
         }
         end_key_drag(ui.timeline, ui.session.requests);
         commit_requests(ui);
       }},
      {"gizmo drag", box_selected,
       [](UiState& ui) {
         const GizmoHandle handle{GizmoHandleKind::move, 1, 0};
         const TransformFrame frame;
         (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, true, true, false},
                                 handle, ImVec2(1, 0), 100.0f, frame, ImVec2(0, 0));
         commit_requests(ui);
         for (int i = 0; i < 5; ++i) {
           (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, false, true, false},
                                   handle, ImVec2(1, 0), 100.0f, frame, ImVec2(30, 0));
           commit_requests(ui);
         }
         (void)drag_gizmo_handle(ui.tools, ui.view, ui.session.requests, HandleResponse{true, false, false, true},
                                 handle, ImVec2(1, 0), 100.0f, frame, ImVec2(0, 0));
         commit_requests(ui);
       }},
  };
  for (const GestureCase& c : cases) {
    UiState ui = c.make();
    const std::size_t depth = ui.document().undo_stack.size();
    const std::uint64_t revision = ui.document().revision;
    c.gesture(ui);
    EXPECT_GT(ui.document().revision, revision + 1) << c.control << ": the gesture changed it on several frames";
    EXPECT_EQ(ui.document().undo_stack.size(), depth + 1) << c.control;
    c.gesture(ui);
    EXPECT_EQ(ui.document().undo_stack.size(), depth + 2) << c.control << ": the second gesture is its own step";
    ASSERT_TRUE(undo(writable_document(ui))) << c.control;
    ASSERT_TRUE(undo(writable_document(ui))) << c.control;
    EXPECT_EQ(ui.document().undo_stack.size(), depth) << c.control;
  }
}

// Typing into a field and leaving it with Escape puts the value back, and
// leaves no undo step behind: the gesture came back where it began.
TEST(GestureUndo, TypingThenEscapeLeavesNoStep) {
  UiState ui = paint_state();
  ControlDriver d(ui, [&ui] { draw_paint_panel(ui); });
  const ImVec2 at = d.find(150.0f, [] { return ImGui::GetID("##paint-material-name"); });
  const std::size_t depth = ui.document().undo_stack.size();
  d.harness.click(at, d.body);
  for (char32_t c : std::u32string(U"wet")) {
    d.harness.gui.input.text = std::u32string(1, c);
    d.frame();
  }
  d.harness.gui.input.keys_down[ImGuiKey_Escape] = true;
  d.frame();
  d.harness.gui.input.keys_down[ImGuiKey_Escape] = false;
  d.frame();
  d.frame();
  EXPECT_EQ(ui.document().model.materials.at(0).name, "Clay");
  EXPECT_EQ(ui.document().undo_stack.size(), depth);
}

// The whole frame as the program runs it: each frame's events reach the GUI
// (keys held, text typed) and the frame's own key list, and the commit step
// runs after the frame, as the shell runs it.
class WholeFrame {
 public:
  WholeFrame() {
    ui.view.preferences.animated_buttons = false;
    gui.after_frame = [this] { (void)commit_requests(ui); };
  }
  UiState ui = UiState::create(new_document());
  HeadlessGui gui;

  void frame(std::vector<RawInputEvent> events = {}) {
    gui.frame([&] {
      FrameInputs inputs;
      inputs.events = events;
      (void)show_frame(ui, inputs);
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // A key as SDL delivers it: pressed in one frame, released in the next.
  void key(int keycode, int scancode, int imgui_key, bool ctrl = false) {
    gui.input.ctrl = ctrl;
    gui.input.keys_down[static_cast<std::size_t>(imgui_key)] = true;
    frame({key_event(keycode, scancode, true, ctrl)});
    gui.input.keys_down[static_cast<std::size_t>(imgui_key)] = false;
    frame({key_event(keycode, scancode, false, ctrl)});
    gui.input.ctrl = false;
  }
  // A character typed: its key's press comes with its text input, the
  // release in the next frame.
  void type(char c, int scancode) {
    gui.input.text = std::u32string(1, static_cast<char32_t>(c));
    frame({key_event(c, scancode, true, false)});
    frame({key_event(c, scancode, false, false)});
  }
  void double_click(ImVec2 at) {
    gui.input.mouse_pos = at;
    frame();
    for (int i = 0; i < 2; ++i) {
      gui.input.mouse_down[0] = true;
      frame();
      gui.input.mouse_down[0] = false;
      frame();
    }
  }

 private:
  static RawInputEvent key_event(int keycode, int scancode, bool pressed, bool ctrl) {
    RawInputEvent e;
    e.kind = RawInputEvent::Kind::key;
    e.keycode = keycode;
    e.scancode = scancode;
    e.pressed = pressed;
    e.modifier_bits = ctrl ? 2 : 0;
    return e;
  }
};

// Where the Details panel draws its Position X field: the topmost box drawn
// in the X axis colour in the sidebar (Scale and Rotation come below it).
std::optional<ImVec2> position_x_field(const ImDrawData& drawn) {
  const ImGuiWindow* sidebar = ImGui::FindWindowByName("rulka_right_sidebar");
  if (sidebar == nullptr) return std::nullopt;
  constexpr ImU32 kAxisX = IM_COL32(231, 76, 60, 255);
  float top = FLT_MAX;
  std::vector<ImVec2> red;
  for (int l = 0; l < drawn.CmdListsCount; ++l) {
    for (const ImDrawVert& v : drawn.CmdLists[l]->VtxBuffer) {
      if (v.col != kAxisX || v.pos.x < sidebar->Pos.x) continue;
      red.push_back(v.pos);
      top = std::min(top, v.pos.y);
    }
  }
  if (red.empty()) return std::nullopt;
  ImVec2 min(FLT_MAX, top), max(-FLT_MAX, top);
  for (const ImVec2& p : red) {
    if (p.y > top + 40.0f) continue;
    min.x = std::min(min.x, p.x);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
  }
  return ImVec2((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f);
}

// The keys of the program's window, whole frame and all: V over the
// viewport adds a cylinder, a double click on Position X makes it a text
// field, 7.5 is typed and Escape puts the value back. That leaves no undo
// step: Ctrl+Z takes the cylinder away at once.
TEST(GestureUndo, EscapeInTypedPositionLeavesNoStep) {
  constexpr int kEscape = 27, kScanEscape = 41, kScanV = 25, kScanZ = 29;
  WholeFrame w;
  w.gui.input.mouse_pos = ImVec2(600.0f, 450.0f);  // over the viewport
  w.frames(3);
  const std::size_t objects = w.ui.document().model.objects.size();
  w.key('v', kScanV, ImGuiKey_V);
  ASSERT_EQ(w.ui.document().model.objects.size(), objects + 1) << "V made no cylinder";
  const Uuid cylinder = w.ui.document().model.objects.back().id;
  const float x = w.ui.document().model.objects.back().transform.position.x;
  const std::size_t depth = undo_depth(w.ui.document());

  w.ui.view.transform_details_open = true;  // the Details header, clicked open
  w.frames(2);
  const std::optional<ImVec2> field = position_x_field(*w.gui.draw_data());
  ASSERT_TRUE(field.has_value()) << "no Position X field in the sidebar";
  w.double_click(*field);
  w.type('7', 36);
  w.type('.', 55);
  w.type('5', 34);
  ASSERT_EQ(w.ui.document().model.objects.back().transform.position.x, 7.5f) << "the typing did not reach the field";
  w.key(kEscape, kScanEscape, ImGuiKey_Escape);
  w.frames(3);

  EXPECT_EQ(w.ui.document().model.objects.back().transform.position.x, x);
  EXPECT_EQ(undo_depth(w.ui.document()), depth);
  EXPECT_EQ(redo_depth(w.ui.document()), 0u);
  w.gui.input.mouse_pos = ImVec2(600.0f, 450.0f);
  w.frame();
  w.key('z', kScanZ, ImGuiKey_Z, true);
  EXPECT_EQ(w.ui.document().model.objects.size(), objects) << "the first Ctrl+Z did not take the cylinder away";
  EXPECT_NE(w.ui.document().model.objects.back().id, cylinder);
}

// Every refusal reaches the status line; the document, its history and its
// revision stay as they were.
TEST(CommitStep, ARefusedRequestSaysWhyAndChangesNothing) {
  const Uuid missing = object_id(4242);
  struct Case {
    const char* request;
    std::function<void(UiState&)> prepare;
    DocumentRequest request_made;
    const char* message_id;  // the command's own message, or null for the error's text
    std::size_t refused;     // what the report counts: the core's errors
  };
  const Case cases[] = {
      {"rename of a missing object", [](UiState&) {}, request::RenameObject{missing, "Lost"}, nullptr, 1},
      {"edit of a missing object", [](UiState&) {},
       request::Edit{DocumentEdit{edit::SetObjectVisibility{false, missing}}}, nullptr, 1},
      {"bevel without edges",
       [](UiState& ui) {
         set_selection_mode(writable_document(ui), SelectionMode::edge);
         writable_document(ui).active_tool = CommandId::bevel;
       },
       request::ApplyTool{}, "bevel-needs-edges", 0},
      {"the paint panel's Clear Paint with no paint", [](UiState&) {},
       request::AppearanceCommand{CommandId::clear_paint}, "clear-paint-nothing", 0},
      {"Extrude applied to an edge with faces on both sides",
       [](UiState& ui) {
         const SceneObject& box = ui.document().model.objects.front();
         SelectionState edge = ui.document().selection;
         edge.mode = SelectionMode::edge;
         edge.edge_ids = IdSet{box.mesh.edges.front().id};
         assign_sanitized_selection(writable_document(ui), edge);
         writable_document(ui).active_tool = CommandId::extrude;
       },
       request::ApplyTool{}, "extrude-needs-open-edges", 0},
  };
  for (const Case& c : cases) {
    UiState ui = box_selected();
    c.prepare(ui);
    ui.session.status_line.reset();
    const DocumentMark before = mark(ui.document());
    ui.session.requests.items.push_back(c.request_made);
    const CommitReport report = commit_requests(ui);
    EXPECT_EQ(report.refused, c.refused) << c.request;
    EXPECT_FALSE(report.document_changed) << c.request;
    EXPECT_EQ(mark(ui.document()), before) << c.request;
    ASSERT_TRUE(ui.session.status_line.has_value()) << c.request;
    EXPECT_FALSE(ui.session.status_line->empty()) << c.request;
    if (c.message_id != nullptr) {
      EXPECT_EQ(*ui.session.status_line, tr(ui.localizer, c.message_id)) << c.request;
    }
    EXPECT_TRUE(ui.session.requests.items.empty()) << c.request;
  }
}

// The shell's own requests commit the same way and tell it how they went:
// an accepted one raises the revision, a knife point moved onto another face
// or past the list's end is dropped.
TEST(CommitStep, TheShellsRequestsReportAChangeAndDropStalePoints) {
  UiState ui = box_selected();
  const Uuid box = ui.document().model.objects.front().id;
  const Uuid face = ui.document().model.objects.front().mesh.faces.front().id;
  const Uuid other_face = ui.document().model.objects.front().mesh.faces.back().id;
  ui.session.requests.push(request::Edit{DocumentEdit{edit::SetObjectVisibility{false, box}}});
  CommitReport report = commit_requests(ui);
  EXPECT_TRUE(report.document_changed);
  EXPECT_EQ(report.refused, 0u);

  writable_document(ui).active_tool = CommandId::cut;
  const auto knife = [](bool move, std::uint64_t index, Uuid object, Uuid on, Vector3 p) {
    return request::ToolPoint{CommandId::cut, move, index, object, on, p};
  };
  ui.session.requests.push(knife(false, 0, box, face, Vector3{1, 0, 0}));
  ui.session.requests.push(knife(true, 0, box, other_face, Vector3{9, 9, 9}));
  ui.session.requests.push(knife(true, 1, box, face, Vector3{9, 9, 9}));
  report = commit_requests(ui);
  EXPECT_FALSE(report.document_changed);
  ASSERT_TRUE(ui.tools.knife_points.has_value());
  EXPECT_EQ(ui.tools.knife_points->points, (std::vector<Vector3>{Vector3{1, 0, 0}}));
  ui.session.requests.push(knife(true, 0, box, face, Vector3{2, 0, 0}));
  (void)commit_requests(ui);
  EXPECT_EQ(ui.tools.knife_points->points, (std::vector<Vector3>{Vector3{2, 0, 0}}));
}

// The texture coordinates ("vt" lines) of the model's textured OBJ.
std::vector<std::string> obj_texture_coordinates(const ProjectModel& model) {
  const auto files = format::write_obj_textured(model, "Box", 1.0f, std::nullopt);
  EXPECT_TRUE(files.has_value());
  std::vector<std::string> lines;
  if (!files) return lines;
  for (const format::ExportFile& file : *files) {
    if (!file.name.ends_with(".obj")) continue;
    std::istringstream text(std::string(file.bytes.begin(), file.bytes.end()));
    for (std::string line; std::getline(text, line);) {
      if (line.starts_with("vt ")) lines.push_back(line);
    }
  }
  return lines;
}

// The first stroke on a map with no layout lays one out, and says so; on a
// planar projection (front and back stacked) it lays one out and says the
// faces overlapped; on a map the user unwrapped or box-projected (its faces
// apart) it paints as the map is, says nothing, and the textured OBJ keeps
// the map's coordinates.
TEST(CommitStep, TheFirstBrushStrokeSaysWhenItLaysOutTheMap) {
  enum class Before { never_laid_out, planar_projected, box_projected, unwrapped };
  for (const Before first :
       {Before::never_laid_out, Before::planar_projected, Before::box_projected, Before::unwrapped}) {
    const bool unwrap = first == Before::unwrapped;
    const bool kept = unwrap || first == Before::box_projected;
    SCOPED_TRACE(unwrap                              ? "unwrapped first"
                 : first == Before::box_projected    ? "box-projected"
                 : first == Before::planar_projected ? "planar-projected"
                                                     : "never laid out");
    UiState ui = box_selected();
    const SceneObject& box = ui.document().model.objects.front();
    const UvPackOptions pack{1024, 4, true, true, false};
    if (unwrap) {
      ui.session.requests.push(request::RunUvAction{uv_action::Unwrap{pack, true, false}});
      ASSERT_TRUE(commit_requests(ui).document_changed);
    } else if (first != Before::never_laid_out) {
      const auto kind = first == Before::box_projected ? UvProjectionKind::box : UvProjectionKind::planar;
      const UvProjection projection{static_cast<std::uint8_t>(kind), 2, 66};
      ui.session.requests.push(request::RunUvAction{uv_action::Project{projection, pack, false}});
      ASSERT_TRUE(commit_requests(ui).document_changed);
    }
    const UvMap before = box.uv_workspace.maps.front();
    const std::vector<std::string> unwrapped_vt = obj_texture_coordinates(ui.document().model);
    const Face& face = box.mesh.faces.front();
    Vector3 centre{};
    for (const Uuid& id : face.vertex_ids) {
      for (const Vertex& vertex : box.mesh.vertices) {
        if (vertex.id == id) centre = centre + vertex.position * 0.25f;
      }
    }
    ui.session.status_line.reset();
    ui.session.requests.push(request::PaintBrushStroke{box.id, face.id, centre});
    ui.session.requests.push(request::FinishPaintStroke{});
    ASSERT_TRUE(commit_requests(ui).document_changed);
    const UvMap& after = ui.document().model.objects.front().uv_workspace.maps.front();
    if (kept) {
      EXPECT_EQ(after.face_coordinates, before.face_coordinates);
      EXPECT_FALSE(ui.session.status_line.has_value());
      EXPECT_FALSE(unwrapped_vt.empty());
      EXPECT_EQ(obj_texture_coordinates(ui.document().model), unwrapped_vt);
    } else {
      EXPECT_NE(after.face_coordinates, before.face_coordinates);
      EXPECT_EQ(ui.session.status_line,
                tr(ui.localizer, first == Before::planar_projected ? "paint-layout-overlapped" : "paint-layout-made"));
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
