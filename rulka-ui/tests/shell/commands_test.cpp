// Command dispatch, tool commits and the keyboard stage, on a real UiState.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/scene/svg_shapes_import.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/frame_keys.hpp"
#include "rulka/ui/base/shortcut_keys.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/entry_points.hpp"
#include "rulka/ui/queued_requests.hpp"
#include "rulka/ui/shell/menus.hpp"
#include "rulka/ui/shell/shortcuts.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "tools/inset/inset.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Modifier bits as RawInputEvent carries them; they can be joined with | for a key held with both.
constexpr std::uint16_t kShift = 1, kCtrl = 2;

// The new document holds one box, already selected, with Move as the active tool. The viewport has
// the keyboard, since the viewport shortcuts are not run without it; tests of that rule switch the
// flag off.
UiState starter_state() {
  UiState ui = UiState::create(new_document());
  ui.view.viewport_keyboard = true;
  return ui;
}

// The same state without objects, for tests in which the first object created must be the only
// one.
UiState empty_state() {
  ProjectModel model = new_document();
  model.objects.clear();
  UiState ui = UiState::create(std::move(model));
  ui.view.viewport_keyboard = true;
  return ui;
}

// One key going down, with no release after it. The tests identify the key by its keycode, which
// for letters is the lowercase character; Shift is given in the modifier bits and does not change
// the keycode.
RawInputEvent key(int keycode, std::uint16_t mods = 0) {
  RawInputEvent e;
  e.kind = RawInputEvent::Kind::key;
  e.keycode = keycode;
  e.scancode = -1;
  e.pressed = true;
  e.modifier_bits = mods;
  return e;
}

// Both stages of the frame on one burst, then the commit step; the events
// afterwards.
FrameEvents press(UiState& ui, std::vector<RawInputEvent> burst, bool text_focus = false) {
  // The order matters. The always-live stage sees the events first and the viewport stage gets
  // what is left of the same events. Both mostly queue requests, so the document shows the effect
  // of a key only after commit_requests has run.
  FrameEvents events = frame_events_of(burst);
  run_always_live_shortcuts(ui, events, text_focus);
  run_viewport_shortcuts(ui, events, text_focus);
  commit_requests(ui);
  return events;
}

// Selects the first vertices of the first object. The mode is set before the ids, so that
// switching it cannot disturb the selection made here. The count must not exceed the vertices of
// the mesh, eight for the starter box; zero leaves the object selected with no vertex.
void select_vertices(UiState& ui, std::size_t count) {
  set_selection_mode(writable_document(ui), SelectionMode::vertex);
  const SceneObject& box = writable_document(ui).model.objects.front();
  writable_document(ui).selection.object_ids = {box.id};
  writable_document(ui).selection.vertex_ids.clear();
  for (std::size_t i = 0; i < count; ++i) writable_document(ui).selection.vertex_ids.insert(box.mesh.vertices[i].id);
}

TEST(ExecuteCommand, EveryIdKeepsTheRulesOfItsRow) {
  UiState ui = starter_state();
  // Kept as a copy, so that each id below starts from the same model whatever the ids before it
  // did.
  const ProjectModel model = writable_document(ui).model;
  // The table has 80 rows and the loop runs 82 ids, so at least two of them have no row and test
  // the unknown id.
  for (int id = 0; id <= 81; ++id) {
    writable_document(ui) = create_editor(model);
    // Marker values: a command that leaves the status line or the readout alone is told apart from
    // one that clears or rewrites it. They are set again for each id because the session outlives
    // the new document.
    ui.session.status_line = "previous";
    ui.session.ruler_readout_on = true;
    const CommandDescriptor* row = find_command(static_cast<std::uint8_t>(id));
    // Worked out before the command runs, since running it may change the selection or the
    // document the answer depends on.
    const bool available =
        row != nullptr && is_command_available(*row, writable_document(ui), writable_document(ui).selection);
    const std::uint64_t revision = writable_document(ui).revision;
    execute_command(ui, static_cast<CommandId>(id));
    SCOPED_TRACE(id);
    // An id without a row must do nothing at all: no new revision and no message.
    if (row == nullptr) {
      EXPECT_EQ(ui.document().revision, revision);
      EXPECT_EQ(ui.session.status_line, "previous");
      continue;
    }
    // The ruler comes before the general branches because it writes the status line and sets the
    // readout in both cases, which none of the rules below allow.
    if (id == 18) {
      // The ruler answers whether it can measure or not.
      EXPECT_EQ(ui.session.status_line, tr(ui.localizer, available ? "ruler-measured" : "ruler-needs-two-vertices"));
      EXPECT_EQ(ui.session.ruler_readout_on, available);
    } else if (!row->one_shot && ui.document().active_tool == row->id) {
      // A tool made active leaves the status and the readout.
      EXPECT_EQ(ui.session.status_line, "previous");
      EXPECT_TRUE(ui.session.ruler_readout_on);
    } else if (!row->one_shot || !available) {
      // An unavailable command, or a tool the selection does not take, says
      // why and leaves the readout.
      EXPECT_EQ(ui.session.status_line, refusal_text(ui.localizer, row->id, command_refusal(ui.document(), row->id)));
      EXPECT_TRUE(ui.session.ruler_readout_on);
    } else if (id != 14 && id != 69) {
      // An available command clears the status, and says why when it then
      // changes nothing.
      const bool acted = ui.document().revision != revision;
      EXPECT_EQ(ui.session.status_line,
                acted ? std::nullopt
                      : std::optional(refusal_text(ui.localizer, row->id, command_refusal(ui.document(), row->id))));
      EXPECT_FALSE(ui.session.ruler_readout_on);
    }
  }
}

TEST(ExecuteCommand, RulerReportsAndActivatesMove) {
  UiState ui = starter_state();
  select_vertices(ui, 2);
  execute_command(ui, CommandId::ruler);
  EXPECT_EQ(ui.session.status_line, "Ruler measured selected vertices.");
  EXPECT_TRUE(ui.session.ruler_readout_on);
  // The first two vertices of the box mesh are neighbours, so the distance is the edge length. The
  // comparison is exact because the coordinates are whole numbers.
  EXPECT_EQ(ui.session.ruler_readout, 2.0f);  // two corners of the 2-unit box share an edge
  EXPECT_EQ(ui.document().active_tool, CommandId::move);
  // With one or three vertices, or in another mode, it says what it needs
  // (its key reaches it there too) and shows no distance.
  for (const std::size_t count : {1u, 3u, 0u}) {
    select_vertices(ui, count);
    if (count == 0) set_selection_mode(writable_document(ui), SelectionMode::object);
    ui.session.status_line = "previous";
    // Turned on beforehand, so that the check below proves the refusal takes an old distance away
    // instead of merely not showing a new one.
    ui.session.ruler_readout_on = true;
    execute_command(ui, CommandId::ruler);
    SCOPED_TRACE(count);
    EXPECT_EQ(ui.session.status_line, "Ruler needs exactly two selected vertices.");
    EXPECT_FALSE(ui.session.ruler_readout_on);
  }
}

TEST(ExecuteCommand, BooleanStatusTexts) {
  const Localizer localizer = Localizer::create();
  EXPECT_EQ(csg_subtract_status_text(localizer, CsgSubtractStatus{CsgSubtractStatusKind::needs_two_objects}),
            "CSG Subtract needs exactly two selected objects.");
  EXPECT_EQ(csg_subtract_status_text(localizer, CsgSubtractStatus{CsgSubtractStatusKind::committed, 12, 3}),
            "CSG Subtract committed: 12 faces added, 3 faces removed.");
  CutThroughOutcome opened;
  opened.kind = CutThroughOutcome::Kind::committed;
  // The number of tunnel faces picks the text: none means the cut only opened the object, while
  // one or more are reported as created, in the singular for one.
  opened.tunnel_faces = 0;
  EXPECT_EQ(cut_through_status_text(localizer, opened), tr(localizer, "cut-through-opened"));
  CutThroughOutcome created = opened;
  created.tunnel_faces = 1;
  EXPECT_EQ(cut_through_status_text(localizer, created), "Cut Through committed: 1 tunnel face created.");
}

TEST(ExecuteCommand, CsgWithTwoObjectsReportsInBothLines) {
  UiState ui = starter_state();
  // The second object that the command requires; the starter box is the first.
  create_ui_primitive(ui, PrimitiveKind::box);
  for (const SceneObject& object : writable_document(ui).model.objects)
    writable_document(ui).selection.object_ids.insert(object.id);
  // With both objects selected, the active one tells the command which of the two has the special
  // role, so it is fixed here and not left to whichever was created last.
  writable_document(ui).selection.active_object_id = writable_document(ui).model.objects[0].id;
  execute_command(ui, CommandId::csg_subtract);
  ASSERT_TRUE(ui.session.status_line.has_value());
  // The status line and the sidebar's boolean line must carry the same text, whatever the outcome
  // of the subtraction was.
  EXPECT_EQ(ui.session.status_line, ui.session.boolean_panel_message);
}

// A message belongs to the step that made it: undo, redo, the next command
// and a mode change take it (and the sidebar's boolean line) away; a
// selection change or a view change does not.
TEST(ExecuteCommand, MessagesEndWithTheirStep) {
  struct Case {
    const char* name;
    DocumentRequest next;
    bool kept;
  };
  // Each row names the request that follows the subtraction and whether both messages outlive it.
  // The last two rows are the exceptions: a selection change and the timeline's preview pose are
  // not steps of their own.
  const Case cases[] = {
      {"undo", request::Undo{}, false},
      {"redo", request::Redo{}, false},
      {"another command", request::RunCommand{CommandId::duplicate}, false},
      {"a mode change", request::SwitchSelectionMode{SelectionMode::vertex}, false},
      {"a tool key", request::ActivateTool{CommandId::move}, false},
      {"a selection change", request::ClearSelection{}, true},
      {"the timeline's pose", request::TimelinePreview{}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiState ui = starter_state();
    create_ui_primitive(ui, PrimitiveKind::box);
    for (const SceneObject& object : writable_document(ui).model.objects)
      writable_document(ui).selection.object_ids.insert(object.id);
    writable_document(ui).selection.active_object_id = writable_document(ui).model.objects[0].id;
    // Goes through the queue and the commit step, not straight to execute_command, because the
    // commit step is where the following request meets the old message.
    ui.session.requests.push(request::RunCommand{CommandId::csg_subtract});
    commit_requests(ui);
    ASSERT_TRUE(ui.session.status_line.has_value());
    ASSERT_TRUE(ui.session.boolean_panel_message.has_value());
    if (std::holds_alternative<request::Redo>(c.next)) {
      ui.session.requests.push(request::Undo{});
      commit_requests(ui);
      ui.session.status_line = "undone";
      ui.session.boolean_panel_message = "undone";
    }
    ui.session.requests.push(c.next);
    commit_requests(ui);
    EXPECT_EQ(ui.session.status_line.has_value(), c.kept);
    EXPECT_EQ(ui.session.boolean_panel_message.has_value(), c.kept);
  }
  // The ruler's refusal goes with a mode change too.
  UiState ui = starter_state();
  // The key 9 runs the ruler. In the starter state no vertices are selected, so it answers with
  // its refusal, and the key 2 then switches to edge mode.
  press(ui, {key('9')});
  ASSERT_EQ(ui.session.status_line, "Ruler needs exactly two selected vertices.");
  press(ui, {key('2')});
  EXPECT_FALSE(ui.session.status_line);
}

// The first primitive in an empty scene stands at the origin, raised by 1 so that it rests on the
// ground.
TEST(ExecuteCommand, PrimitivesStandOneGridCellOut) {
  UiState ui = empty_state();
  execute_command(ui, CommandId::create_cylinder);
  ASSERT_EQ(ui.document().model.objects.size(), 1u);
  EXPECT_EQ(ui.document().model.objects[0].transform.position, (Vector3{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(ui.document().selection.mode, SelectionMode::object);
  // Both spheres land on the same place, 0.25 along x and z: the step to the side is taken once
  // when the scene has objects and does not add up with their number.
  for (int i = 0; i < 2; ++i) create_ui_primitive(ui, PrimitiveKind::sphere);
  ASSERT_EQ(ui.document().model.objects.size(), 3u);
  EXPECT_EQ(ui.document().model.objects[1].transform.position, (Vector3{0.25f, 1.0f, 0.25f}));
  EXPECT_EQ(ui.document().model.objects[2].transform.position, (Vector3{0.25f, 1.0f, 0.25f}));
  EXPECT_EQ(ui.document().model.objects[0].name, "Cylinder");
}

TEST(ExecuteCommand, ActivatingAToolSetsItsFlagEachTime) {
  UiState ui = starter_state();
  set_selection_mode(writable_document(ui), SelectionMode::face);
  writable_document(ui).selection.object_ids = {writable_document(ui).model.objects[0].id};
  // Extrude takes a face selection; without one the command would be refused and the tool would
  // not become active.
  writable_document(ui).selection.face_ids = {writable_document(ui).model.objects[0].mesh.faces[0].id};
  ui.tools.pending_change(PendingTool::extrude) = false;
  execute_command(ui, CommandId::extrude);
  EXPECT_EQ(ui.document().active_tool, CommandId::extrude);
  EXPECT_TRUE(ui.tools.pending_change(PendingTool::extrude));
  // Lowered again by hand, so that the last check sees the second activation raise it. A tool that
  // is already active must still mark its change as pending.
  ui.tools.pending_change(PendingTool::extrude) = false;
  execute_command(ui, CommandId::extrude);
  EXPECT_TRUE(ui.tools.pending_change(PendingTool::extrude));
}

TEST(ToolCommit, InsetAmountIsClampedIntoItsLimit) {
  UiState ui = starter_state();
  // Below the range: -1 is raised to 0. The upper end is tried further down, where 10 comes back
  // as 4.
  ui.tools.inset.amount = -1.0f;
  ui.tools.inset.per_face = false;
  const InsetAmount inset = clamp_inset_amount(ui.tools.inset, ui.document());
  EXPECT_EQ(inset.amount, 0.0f);
  // The result states the choice the other way round from the option: per_face off means the faces
  // are inset as one region.
  EXPECT_TRUE(inset.as_region);
  ui.tools.inset.amount = 10.0f;  // nothing selected in face mode: no limit, 4.0
  EXPECT_EQ(clamp_inset_amount(ui.tools.inset, ui.document()).amount, 4.0f);
}

TEST(ToolCommit, SolidifyInwardCommitsTheNegatedThickness) {
  // An inward shell keeps the outer box where it was: every new vertex lies
  // inside the unit half-extent.
  UiState ui = starter_state();
  // Asserted because commit_active_tool works on whichever tool is active; if the activation
  // failed, the commit would test something else.
  ASSERT_TRUE(activate_tool(writable_document(ui), CommandId::solidify));
  // The option stays positive and the separate flag turns the direction. Without the negation the
  // shell would grow outward, from the half-extent of 1 to about 1.2.
  ui.tools.solidify.thickness = 0.2f;
  ui.tools.solidify.inward = true;
  commit_active_tool(ui);
  const Mesh& mesh = writable_document(ui).model.objects[0].mesh;
  // More than the eight corners of the box proves that a shell was made. Without this check an
  // unchanged box would pass the extent test below.
  ASSERT_GT(mesh.vertices.size(), 8u);
  float max_extent = 0.0f;
  for (const auto& vertex : mesh.vertices) max_extent = std::max(max_extent, std::fabs(vertex.position.x));
  // The small allowance is for rounding in the new positions. The box is symmetric, so measuring
  // along x is enough.
  EXPECT_LE(max_extent, 1.0001f);
  // The commit also lowers the flag, so the same change is not committed a second time.
  EXPECT_FALSE(ui.tools.pending_change(PendingTool::solidify));
}

// Fills the state of several tools at once: a live inset drag, knife points, lathe points and a
// hover point. The reset has to clear them all, not only those of the active tool, and it must do
// so even when the switch to Move fails.
TEST(ToolCommit, ResetKeepsTheToolWhenMoveIsRefused) {
  UiState ui = starter_state();
  ui.tools.handle_drag(HandleDragTool::inset).live = true;
  ui.tools.knife_points = KnifePoints{};
  ui.tools.lathe.points.push_back(Vector2{1.0f, 2.0f});
  ui.tools.lathe.hover_point = Vector2{1.0f, 2.0f};
  // Written directly, past activate_tool, because the test needs the tool active whether or not
  // the selection would allow it.
  writable_document(ui).active_tool = CommandId::bevel;
  writable_document(ui).selection.object_ids.clear();  // move needs a selection
  reset_active_tool(ui);
  EXPECT_EQ(ui.document().active_tool, CommandId::bevel);
  EXPECT_FALSE(ui.tools.handle_drag(HandleDragTool::inset).live);
  EXPECT_FALSE(ui.tools.knife_points.has_value());
  EXPECT_TRUE(ui.tools.lathe.points.empty());
  EXPECT_FALSE(ui.tools.lathe.hover_point.has_value());
  // The pending changes of all tools are dropped too, so nothing left from before the reset is
  // committed later.
  for (bool flag : ui.tools.pending_changes) EXPECT_FALSE(flag);
}

TEST(ToolCommit, BevelInEdgeModeWithoutEdgesSaysSo) {
  UiState ui = starter_state();
  // Edge mode with no edge selected: the commit has nothing to bevel and must say what is missing
  // rather than end silently.
  set_selection_mode(writable_document(ui), SelectionMode::edge);
  writable_document(ui).active_tool = CommandId::bevel;
  commit_active_tool(ui);
  EXPECT_EQ(ui.session.status_line, tr(ui.localizer, "bevel-needs-edges"));
}

TEST(ToolCommit, CollapseDoesNothingUnderInset) {
  UiState ui = starter_state();
  select_vertices(ui, 3);
  writable_document(ui).active_tool = CommandId::inset;
  // Three selected vertices could be collapsed, so an unchanged revision under Inset is due to the
  // tool alone. The second half repeats the call on the same selection with Move active and
  // expects a new revision.
  const std::uint64_t revision = writable_document(ui).revision;
  collapse_selection_to_center(ui);
  EXPECT_EQ(ui.document().revision, revision);
  writable_document(ui).active_tool = CommandId::move;
  collapse_selection_to_center(ui);
  EXPECT_GT(ui.document().revision, revision);
}

// --- Keys --------------------------------------------------------------------

TEST(Shortcuts, FileKeysAreAlwaysLive) {
  struct Case {
    std::vector<RawInputEvent> burst;
    bool text_focus;
    std::optional<FileCommandKind> expected;
  };
  const Case cases[] = {
      {{key('s', kCtrl | kShift)}, true, FileCommandKind::SaveAs},
      {{key('s', kCtrl)}, false, FileCommandKind::Save},
      {{key('n', kCtrl)}, false, FileCommandKind::New},
      {{key('o', kCtrl)}, true, FileCommandKind::Open},
      {{key('w', kCtrl)}, false, FileCommandKind::Close},
      {{key('q', kCtrl)}, false, FileCommandKind::Quit},
      {{key('s')}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    UiState ui = starter_state();
    ui.help.help_mode = true;
    press(ui, c.burst, c.text_focus);
    if (c.expected) {
      ASSERT_TRUE(queued<FileCommand>(ui.shell).has_value());
      EXPECT_EQ(queued<FileCommand>(ui.shell)->kind, *c.expected);
    } else {
      EXPECT_FALSE(queued<FileCommand>(ui.shell).has_value());
    }
  }
}

TEST(Shortcuts, HistoryKeys) {
  UiState ui = starter_state();
  create_ui_primitive(ui, PrimitiveKind::box);
  create_ui_primitive(ui, PrimitiveKind::box);
  ASSERT_EQ(ui.document().model.objects.size(), 3u);
  // The count goes from 3 to 2 with the undo and back to 3 with the redo. Were Shift ignored, the
  // second press would undo again and leave 1.
  press(ui, {key('z', kCtrl)});
  EXPECT_EQ(ui.document().model.objects.size(), 2u);
  ui.help.help_mode = true;
  press(ui, {key('z', kCtrl | kShift)});  // redoes, does not undo
  EXPECT_EQ(ui.document().model.objects.size(), 3u);
  // The redo used up the only undone step, so nothing is left to redo.
  EXPECT_TRUE(ui.document().redo_stack.empty());
}

// A step undone or redone brings back the selection mode it was made in,
// which the mode row shows.
TEST(Shortcuts, HistoryKeysBringBackTheModeOfTheStep) {
  UiState ui = starter_state();
  ASSERT_EQ(ui.document().selection.mode, SelectionMode::object);
  create_ui_primitive(ui, PrimitiveKind::box);
  // Switching the mode is not a step in the history: the undo below takes back the created box,
  // not this switch, and returns to object mode because the box was made in it.
  switch_selection_mode(ui, SelectionMode::edge);
  ASSERT_EQ(ui.document().selection.mode, SelectionMode::edge);
  press(ui, {key('z', kCtrl)});
  EXPECT_EQ(ui.document().selection.mode, SelectionMode::object);
  // Moves away from object mode again; otherwise the redo could do nothing to the mode and the
  // check would still pass.
  switch_selection_mode(ui, SelectionMode::vertex);
  press(ui, {key('z', kCtrl | kShift)});
  EXPECT_EQ(ui.document().selection.mode, SelectionMode::object);
}

// Each row presses its keys in one frame and gives the mode and tool expected afterwards. Move is
// active at the start, so Move in the last column means that no tool was activated. The first row
// shows that a mode key ends the frame's key handling: E, pressed in the same burst, is not
// carried into the new mode.
TEST(Shortcuts, PressTable) {
  struct Case {
    const char* name;
    std::vector<RawInputEvent> burst;
    bool viewport_keyboard;
    SelectionMode mode_before;
    SelectionMode mode_after;
    CommandId tool_after;
  };
  // clang-format off
  const Case cases[] = {
      {"2 then E: edge mode, E not run", {key('2'), key('e')}, true, SelectionMode::object, SelectionMode::edge,
       CommandId::move},
      {"Shift+Ctrl+F is not flatten", {key('f', kShift | kCtrl)}, true, SelectionMode::object,
       SelectionMode::object, CommandId::move},
      {"Shift+F is flatten", {key('f', kShift)}, true, SelectionMode::object, SelectionMode::object,
       CommandId::flatten},
      {"E off the viewport", {key('e')}, false, SelectionMode::face, SelectionMode::face, CommandId::move},
      {"Space in scene mode", {key(' ')}, true, SelectionMode::scene, SelectionMode::vertex, CommandId::move},
      {"Space in face mode", {key(' ')}, true, SelectionMode::face, SelectionMode::object, CommandId::move},
      {"P", {key('p')}, true, SelectionMode::object, SelectionMode::paint, CommandId::move},
      {"4", {key('4')}, true, SelectionMode::vertex, SelectionMode::object, CommandId::move},
      {"S: resize is never available", {key('s')}, true, SelectionMode::object, SelectionMode::object,
       CommandId::move},
      {"C does nothing", {key('c')}, true, SelectionMode::object, SelectionMode::object, CommandId::move},
      {"Shift+1 is not vertex mode", {key('1', kShift)}, true, SelectionMode::object, SelectionMode::object,
       CommandId::move},
  };
  // clang-format on
  for (const Case& c : cases) {
    UiState ui = starter_state();
    // Replaces the value from starter_state, so that a row can also press its key while the
    // pointer is off the viewport.
    ui.view.viewport_keyboard = c.viewport_keyboard;
    set_selection_mode(writable_document(ui), c.mode_before);
    press(ui, c.burst);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui.document().selection.mode, c.mode_after);
    EXPECT_EQ(ui.document().active_tool, c.tool_after);
  }
}

// Size and Rotate are handles of the Move gizmo, listed greyed: S and R
// leave the tool as it is and say where sizing and rotating are.
TEST(Shortcuts, SizeAndRotateKeysSayWhereTheyAre) {
  // The answer must be the same in object and in face mode, so each key is tried in both, on a
  // fresh state so that no message is left from the key before.
  for (const SelectionMode mode : {SelectionMode::object, SelectionMode::face}) {
    for (const int k : {'s', 'r'}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(mode) << char(k));
      UiState ui = starter_state();
      set_selection_mode(writable_document(ui), mode);
      press(ui, {key(k)});
      EXPECT_EQ(ui.document().active_tool, CommandId::move);
      EXPECT_EQ(ui.session.status_line, tr(ui.localizer, "transform-size-rotate-in-gizmo"));
    }
  }
  UiState ui = starter_state();
  // The counter-check: the key of a tool that can be activated leaves no message.
  press(ui, {key('m')});
  EXPECT_FALSE(ui.session.status_line);
}

// The actions list shows "Del" beside Delete; the key used to do nothing.
TEST(Shortcuts, DeleteRemovesTheSelectionWhileThePointerIsOnTheViewport) {
  UiState ui = starter_state();
  ASSERT_EQ(ui.document().model.objects.size(), 1u);
  // Something must be selected, or the presses that are expected to delete nothing would prove
  // nothing.
  ASSERT_FALSE(ui.document().selection.object_ids.empty());
  ui.view.viewport_keyboard = false;
  press(ui, {key(kKeyDelete)});
  EXPECT_EQ(ui.document().model.objects.size(), 1u) << "off the viewport";
  ui.view.viewport_keyboard = true;
  press(ui, {key(kKeyDelete, kShift)});
  EXPECT_EQ(ui.document().model.objects.size(), 1u) << "only the plain key";
  // The same key as in the first press, now plain and over the viewport; with both conditions met
  // the box goes.
  press(ui, {key(kKeyDelete)});
  EXPECT_TRUE(ui.document().model.objects.empty());
}

TEST(Shortcuts, SymbolLinesFireTogether) {
  UiState ui = starter_state();
  select_vertices(ui, 1);
  // Three symbols in one burst. On a US layout Shift turns = into +, 1 into ! and the comma into
  // <. Unlike a mode key, a symbol key does not stop the ones after it. A press that a shortcut
  // took is no longer found in the events, which is how the checks below tell taken from ignored.
  const FrameEvents events = press(ui, {key('=', kShift), key('1', kShift), key(',', kShift)});
  // "+" and "!" were both taken; "<" is no symbol here.
  EXPECT_FALSE(has_key_press(events, U'+'));
  EXPECT_FALSE(has_key_press(events, U'!'));
  EXPECT_TRUE(has_key_press(events, U'<'));
  // Only one vertex was selected before, so a larger number shows that the grow command was really
  // carried out and not merely its key taken.
  EXPECT_GT(ui.document().selection.vertex_ids.size(), 1u);  // grown
}

// The key press a shortcut text names on a US layout: "Del", "Ctrl+1",
// "Shift+F", a letter, or a symbol with or without Shift.
std::optional<RawInputEvent> press_named_by(std::string_view text) {
  if (text == "Del") return key(kKeyDelete);
  std::uint16_t mods = 0;
  if (text.starts_with("Ctrl+")) {
    mods = kCtrl;
    text.remove_prefix(5);
  } else if (text.starts_with("Shift+")) {
    mods = kShift;
    text.remove_prefix(6);
  }
  // One character must be left once the prefix is gone. "Ctrl++" works too: after the five
  // characters of the prefix the plus sign remains.
  if (text.size() != 1) return std::nullopt;
  const char c = text[0];
  // Labels show letters in upper case while keycodes are lower case: "F" becomes f without Shift,
  // and only "Shift+F" adds the modifier.
  if (c >= 'A' && c <= 'Z') return key(c - 'A' + 'a', mods);
  // The keys of a US keyboard's main block; symbols come from them.
  constexpr std::string_view kKeyboard = "0123456789-=[]\\;',./`";
  // Looks for the key that yields the symbol, first without Shift and then with it. "5" matches
  // the plain key at once; "!" has no plain key and is found as 1 with Shift, so Shift joins the
  // modifiers.
  for (const bool shift : {false, true}) {
    for (const char code : kKeyboard) {
      if (key_of_sdl_keycode(code, shift) == static_cast<Key>(c)) {
        return key(code, static_cast<std::uint16_t>(mods | (shift ? kShift : 0)));
      }
    }
  }
  return std::nullopt;
}

// Which commands the requests of one frame's keys reach.
std::vector<CommandId> commands_reached(UiState& ui, const RawInputEvent& press) {
  const std::vector<RawInputEvent> burst{press};
  FrameEvents events = frame_events_of(burst);
  run_always_live_shortcuts(ui, events, false);
  run_viewport_shortcuts(ui, events, false);
  std::vector<CommandId> reached;
  for (const DocumentRequest& request : ui.session.requests.items) {
    // Commands arrive in two forms, run once or activated as a tool, and both count. Other
    // requests are passed over, so a key that leads only to those gives an empty list.
    if (const auto* run = std::get_if<request::RunCommand>(&request)) reached.push_back(run->id);
    if (const auto* tool = std::get_if<request::ActivateTool>(&request)) reached.push_back(tool->id);
  }
  // Emptied so that the next call on the same state does not count these requests again. This is
  // what lets one state serve the whole table.
  ui.session.requests.items.clear();
  return reached;
}

// Every shortcut the menus, the actions list and help show is a key that
// reaches its command over the viewport; a text of the command table that
// is not shown names a key that does not.
TEST(Shortcuts, EveryShownShortcutReachesItsCommand) {
  UiState ui = starter_state();
  std::size_t shown = 0;
  for (const CommandDescriptor& row : command_table()) {
    const std::optional<std::string_view> label = shortcut_label(row);
    // A row whose text is shown is tested by its label; a row that has a text but no label is
    // tested for the opposite, that its key does not reach it. Rows with neither are skipped.
    const std::optional<std::string_view> text = label ? label : row.shortcut;
    if (!text) continue;
    SCOPED_TRACE(std::string(*text) + " for command " + std::to_string(static_cast<int>(row.id)));
    const std::optional<RawInputEvent> press = press_named_by(*text);
    ASSERT_TRUE(press.has_value());
    const std::vector<CommandId> reached = commands_reached(ui, *press);
    if (label) {
      ++shown;
      // The whole list is compared, so a key that reaches its command and a second one as well
      // fails here.
      EXPECT_EQ(reached, std::vector<CommandId>{row.id});
    } else {
      // The key may well belong to another command, so only this row's id has to be absent.
      EXPECT_EQ(std::count(reached.begin(), reached.end(), row.id), 0);
    }
  }
  // Guards the test against passing on too few rows, for instance if labels went missing. A
  // shortcut added to or taken from the display changes this number.
  EXPECT_EQ(shown, 53u);
  // These commands must show no shortcut, as pressing it would not run them. They are named one by
  // one so that giving one of them a label is noticed here.
  for (const CommandId dead : {CommandId::push_pull, CommandId::inset, CommandId::arc, CommandId::cut,
                               CommandId::cut_through, CommandId::edge_slide}) {
    EXPECT_FALSE(shortcut_label(*find_command(dead)).has_value()) << static_cast<int>(dead);
  }
}

// The copy meant is the render settings held in the session. The old value is read first, so the
// test holds whichever renderer is the default.
TEST(Shortcuts, TabFlipsTheWorkingCopy) {
  UiState ui = starter_state();
  const bool before = ui.session.render_settings.is_studio_renderer_enabled;
  press(ui, {key('\t')});
  EXPECT_NE(ui.session.render_settings.is_studio_renderer_enabled, before);
}

TEST(Shortcuts, EscapeRestoresALiveDragFirst) {
  UiState ui = starter_state();
  writable_document(ui).active_tool = CommandId::push_pull;
  ui.tools.push_pull.amount = 0.7f;
  // Lowered first, so that the check below sees Escape raise it: the restored amount is a change
  // that still has to be applied.
  ui.tools.pending_change(PendingTool::push_pull) = false;
  // Sets up a drag halfway through: it began at 0.3 and has reached 0.7. The slot keeps the
  // starting amount, which is what Escape writes back.
  HandleDragSlot& slot = ui.tools.handle_drag(HandleDragTool::push_pull);
  slot.live = true;
  slot.start_amount = 0.3f;
  press(ui, {key(27)});
  EXPECT_EQ(ui.tools.push_pull.amount, 0.3f);
  EXPECT_TRUE(ui.tools.pending_change(PendingTool::push_pull));
  EXPECT_FALSE(ui.tools.handle_drag(HandleDragTool::push_pull).live);
  EXPECT_EQ(ui.document().active_tool, CommandId::push_pull);
  // The first press ended the drag, so no drag is live any more and the same key now goes on to
  // its other meaning.
  press(ui, {key(27)});  // the second one leaves the tool
  EXPECT_EQ(ui.document().active_tool, CommandId::move);
}

// Every tool with a handle puts back what its drag started from, the
// bevel's segments with its amount.
TEST(Shortcuts, EscapeRestoresTheLiveDragOfEachTool) {
  struct Case {
    CommandId tool;
    HandleDragTool slot;
    PendingTool pending;
    // Finds the dragged value in the options, since tools name it differently: solidify drags its
    // thickness, the others an amount. It returns a reference, so the test can both set and read
    // the value through it.
    float& (*value)(ToolOptions&);
  };
  const Case cases[] = {
      {CommandId::push_pull, HandleDragTool::push_pull, PendingTool::push_pull,
       [](ToolOptions& t) -> float& { return t.push_pull.amount; }},
      {CommandId::extrude, HandleDragTool::extrude, PendingTool::extrude,
       [](ToolOptions& t) -> float& { return t.extrude.amount; }},
      {CommandId::inset, HandleDragTool::inset, PendingTool::inset,
       [](ToolOptions& t) -> float& { return t.inset.amount; }},
      {CommandId::arc, HandleDragTool::arc, PendingTool::arc, [](ToolOptions& t) -> float& { return t.arc.amount; }},
      {CommandId::bevel, HandleDragTool::bevel, PendingTool::bevel,
       [](ToolOptions& t) -> float& { return t.bevel.amount; }},
      {CommandId::solidify, HandleDragTool::solidify, PendingTool::solidify,
       [](ToolOptions& t) -> float& { return t.solidify.thickness; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tool));
    UiState ui = starter_state();
    writable_document(ui).active_tool = c.tool;
    c.value(ui.tools) = 0.7f;
    // The options hold 5 segments and the slot 2. Only the bevel may take the 2 back; for the
    // other tools the 5 must survive, which shows that the slot's segments are ignored there.
    ui.tools.bevel.segments = 5;
    // All flags are lowered, so the one checked below can only have been raised by Escape.
    ui.tools.pending_changes.fill(false);
    HandleDragSlot& slot = ui.tools.handle_drag(c.slot);
    slot.live = true;
    slot.start_amount = 0.3f;
    slot.start_segments = 2;
    press(ui, {key(27)});
    EXPECT_EQ(c.value(ui.tools), 0.3f);
    EXPECT_EQ(ui.tools.bevel.segments, c.tool == CommandId::bevel ? 2 : 5);
    EXPECT_TRUE(ui.tools.pending_change(c.pending));
    EXPECT_FALSE(ui.tools.handle_drag(c.slot).live);
    EXPECT_EQ(ui.document().active_tool, c.tool);
  }
}

// --- Menus and history texts ----------------------------------------------------

TEST(Menus, SixActionsAreAlwaysDisabled) {
  // Pins the size of the table, so that adding or removing a command leads the maintainer to this
  // count and the one below.
  EXPECT_EQ(command_table().size(), 80u);
  int disabled = 0;
  // Each true answer adds 1, which makes the sum the number of disabled rows.
  for (const CommandDescriptor& row : command_table()) disabled += action_always_disabled(row.id);
  EXPECT_EQ(disabled, 6);
}

TEST(Menus, UndoAndRedoTextsNameTheStep) {
  UiState ui = starter_state();
  // With an empty history the text is the bare word; a step adds its name. After the undo the step
  // moves over, so the undo text is bare again and the redo text carries the name.
  EXPECT_EQ(undo_step_text(ui.document(), ui.localizer), "Undo");
  create_ui_primitive(ui, PrimitiveKind::box);
  EXPECT_EQ(undo_step_text(ui.document(), ui.localizer), "Undo Create Primitive");
  ASSERT_TRUE(undo(writable_document(ui)));
  EXPECT_EQ(undo_step_text(ui.document(), ui.localizer), "Undo");
  EXPECT_EQ(redo_step_text(ui.document(), ui.localizer), "Redo Create Primitive");
}

// The undo text names the command that made the step, whatever kind of
// edit it committed: Subdivide's new meshes bring the UV maps along, and
// the step still reads as a mesh edit.
TEST(Menus, UndoTextsNameTheCommand) {
  struct Case {
    const char* name;
    SelectionMode mode;
    DocumentRequest request;
    const char* undo_text;
  };
  // The same wording covers several commands: subdivide and triangulate both read as a mesh edit,
  // and duplicate as creating a primitive. Each row sets the selection mode its command works in.
  const Case cases[] = {
      {"subdivide", SelectionMode::object, request::RunCommand{CommandId::subdivide}, "Undo Edit Mesh"},
      {"triangulate", SelectionMode::face, request::RunCommand{CommandId::triangulate}, "Undo Edit Mesh"},
      {"flip U", SelectionMode::face, request::RunCommand{CommandId::flip_u}, "Undo Edit UVs"},
      {"duplicate", SelectionMode::object, request::RunCommand{CommandId::duplicate}, "Undo Create Primitive"},
      {"delete", SelectionMode::object, request::RunCommand{CommandId::delete_selection}, "Undo Delete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiState ui = starter_state();
    Document& document = writable_document(ui);
    // The reference is used only to set up the selection. The commit below may replace or remove
    // objects, so it must not be read after that.
    const SceneObject& box = document.model.objects.front();
    set_selection_mode(document, c.mode);
    document.selection.object_ids = {box.id};
    document.selection.active_object_id = box.id;
    if (c.mode == SelectionMode::face) document.selection.face_ids = {box.mesh.faces.front().id};
    ui.session.requests.push(c.request);
    (void)commit_requests(ui);
    // One command must leave exactly one step, however many parts of the document it touched;
    // otherwise a single undo would take back only some of them.
    ASSERT_EQ(undo_depth(ui.document()), 1u);
    EXPECT_EQ(undo_step_text(ui.document(), ui.localizer), c.undo_text);
    ASSERT_TRUE(undo(writable_document(ui)));
    // Swaps the first four letters, so "Undo Edit Mesh" becomes "Redo Edit Mesh": both texts must
    // name the step alike.
    EXPECT_EQ(redo_step_text(ui.document(), ui.localizer), std::string(c.undo_text).replace(0, 4, "Redo"));
  }
}

TEST(Menus, SvgStatusCountsShapes) {
  struct Case {
    std::size_t shapes;
    bool combine;
    const char* status;
  };
  // The first row asks to combine a single shape. There is nothing to join, so the status uses the
  // wording for created objects, in the singular.
  for (const Case& c : {Case{1, true, "Imported SVG: 1 object created."},
                        Case{5, true, "Imported SVG: 5 paths combined into one object."},
                        Case{5, false, "Imported SVG: 5 objects created."}}) {
    UiState ui = starter_state();
    std::vector<SvgSolid> shapes(c.shapes);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      // A box mesh stands in for each outline, as only the number of shapes matters to the status
      // text.
      shapes[i].mesh = *build_primitive_mesh(PrimitiveKind::box, 16, 0.28f);
      shapes[i].source_index = i;
    }
    ASSERT_TRUE(commit_svg_import(ui, shapes, "logo", c.combine).has_value());
    EXPECT_EQ(ui.session.status_line, c.status);
    // An import ends like a created primitive, in object mode with Move active, ready for the new
    // objects to be placed.
    EXPECT_EQ(ui.document().selection.mode, SelectionMode::object);
    EXPECT_EQ(ui.document().active_tool, CommandId::move);
  }
}

TEST(Messages, EveryIdUsedIsInTheResource) {
  const Localizer localizer = Localizer::create();
  // A list kept by hand: nothing ties it to the places that use the ids, so an id newly used in
  // the interface has to be added here to be covered.
  const char* ids[] = {
      "ruler-measured",
      "ruler-needs-two-vertices",
      "csg-needs-two-objects",
      "csg-subtraction-committed",
      "cut-through-created",
      "cut-through-opened",
      "bevel-committed-faces",
      "bevel-committed-objects",
      "bevel-failed-objects",
      "bevel-failed-edges",
      "bevel-failed-faces",
      "bevel-amount-too-small",
      "menu-file",
      "menu-edit",
      "menu-interface",
      "menu-animated-buttons",
      "menu-viewport-info",
      "menu-video-feedback",
      "menu-mode",
      "menu-edit-mode",
      "menu-toggle-studio",
      "menu-cycle-components",
      "selection-vertex",
      "selection-edge",
      "selection-face",
      "selection-object",
      "selection-paint",
      "selection-camera",
      "menu-actions",
      "menu-merge-to-center",
      "shortcut-collapse-center",
      "shortcut-collapse-center-help",
      "menu-grid",
      "menu-grid-subdivision",
      "file-new",
      "file-open",
      "file-open-recent",
      "file-clear-recent",
      "file-close",
      "file-save",
      "file-save-as",
      "file-revert",
      "file-quit",
      "menu-export",
      "menu-export-obj",
      "menu-export-obj-colors",
      "menu-export-usdz",
      "menu-export-stl",
      "menu-export-glb",
      "toolbar-import-export",
      "svg-import",
      "export-obj-texture",
      "export-obj-colors",
      "export-usdz",
      "export-stl",
      "export-glb",
      "export-viewport-png",
      "svg-fill",
      "svg-shape",
      "svg-error-document",
      "svg-status-combined",
      "svg-status-created",
      "menu-undo",
      "menu-redo",
      "history-undo-action",
      "history-redo-action",
      "history-title",
      "toolbar-create-box",
      "toolbar-create-cylinder",
      "toolbar-create-sphere",
      "toolbar-create-capsule",
      "toolbar-create-torus",
      "toolbar-cylinder",
      "toolbar-sphere",
      "toolbar-capsule",
      "toolbar-torus",
      "primitive-segments",
      "primitive-thickness",
      "primitive-create-summary",
      "subdivision-level",
      "subdivision-off",
      "toolbar-subdivision-summary",
      "toolbar-subdivision",
      "help-hide",
      "toolbar-help",
      "renderer-import-hdr",
      "renderer-hdr-file",
      "renderer-import-error",
      "offset-apply",
      "flatten-apply",
      "circlify-apply",
      "push-pull-apply",
      "extrude-apply",
      "inset-apply",
      "arc-apply",
      "cut-apply",
      "loop-cut-apply",
      "edge-slide-apply",
      "solidify-apply",
      "bevel-apply",
      "array-apply",
      "tool-done",
  };
  // Expects rather than asserts, so that one run lists all the missing ids by name.
  for (const char* id : ids) EXPECT_TRUE(has_message(localizer, id)) << id;
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
