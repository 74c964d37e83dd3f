// Every command either acts or says why it does not: the table is the
// command registry itself, so a command added to it is checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/refusals.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/command_dispatch.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Commands whose status comes from their own messages (cut through, CSG
// subtract, bevel, the ruler's reading, the preview budget).
bool speaks_for_itself(CommandId id) {
  switch (id) {
    case CommandId::cut_through:
    case CommandId::csg_subtract:
    case CommandId::bevel:
    case CommandId::ruler:
    case CommandId::subdivision_preview: return true;
    default: return false;
  }
}

struct Fixture {
  const char* name;
  SelectionMode mode;
  // The selection on the starter box (a closed cube), as a user makes it.
  std::function<SelectionState(const SceneObject&)> selection;
};

SelectionState in_mode(SelectionMode mode, const SceneObject& box, bool with_box = true) {
  SelectionState selection = new_selection();
  selection.mode = mode;
  if (with_box) {
    selection.object_ids.insert(box.id);
    selection.active_object_id = box.id;
  }
  return selection;
}

const Fixture kFixtures[] = {
    {"nothing", SelectionMode::object,
     [](const SceneObject& box) { return in_mode(SelectionMode::object, box, false); }},
    {"the box", SelectionMode::object, [](const SceneObject& box) { return in_mode(SelectionMode::object, box); }},
    {"no vertex", SelectionMode::vertex, [](const SceneObject& box) { return in_mode(SelectionMode::vertex, box); }},
    {"one vertex", SelectionMode::vertex,
     [](const SceneObject& box) {
       SelectionState s = in_mode(SelectionMode::vertex, box);
       s.vertex_ids.insert(box.mesh.vertices.front().id);
       s.active_vertex_id = box.mesh.vertices.front().id;
       return s;
     }},
    {"no edge", SelectionMode::edge, [](const SceneObject& box) { return in_mode(SelectionMode::edge, box); }},
    {"one edge", SelectionMode::edge,
     [](const SceneObject& box) {
       SelectionState s = in_mode(SelectionMode::edge, box);
       s.edge_ids.insert(box.mesh.edges.front().id);
       s.active_edge_id = box.mesh.edges.front().id;
       return s;
     }},
    {"every vertex", SelectionMode::vertex,
     [](const SceneObject& box) {
       SelectionState s = in_mode(SelectionMode::vertex, box);
       for (const Vertex& v : box.mesh.vertices) s.vertex_ids.insert(v.id);
       return s;
     }},
    {"two far corners", SelectionMode::vertex,
     [](const SceneObject& box) {
       SelectionState s = in_mode(SelectionMode::vertex, box);
       const Vertex& first = box.mesh.vertices.front();
       const Vertex* far = &first;
       for (const Vertex& v : box.mesh.vertices) {
         if (fused_length_squared(v.position - first.position) > fused_length_squared(far->position - first.position))
           far = &v;
       }
       s.vertex_ids = IdSet{first.id, far->id};
       return s;
     }},
    {"every edge", SelectionMode::edge,
     [](const SceneObject& box) {
       SelectionState s = in_mode(SelectionMode::edge, box);
       for (const Edge& e : box.mesh.edges) s.edge_ids.insert(e.id);
       return s;
     }},
    {"no face", SelectionMode::face, [](const SceneObject& box) { return in_mode(SelectionMode::face, box); }},
    {"every face", SelectionMode::face,
     [](const SceneObject& box) {
       SelectionState s = in_mode(SelectionMode::face, box);
       for (const Face& f : box.mesh.faces) s.face_ids.insert(f.id);
       return s;
     }},
    {"two faces apart", SelectionMode::face,
     [](const SceneObject& box) {
       // The first face and one that shares no corner with it: the opposite side.
       SelectionState s = in_mode(SelectionMode::face, box);
       const Face& first = box.mesh.faces.front();
       for (const Face& f : box.mesh.faces) {
         bool shares = false;
         for (const Uuid& v : f.vertex_ids) {
           shares = shares || std::find(first.vertex_ids.begin(), first.vertex_ids.end(), v) != first.vertex_ids.end();
         }
         if (!shares) s.face_ids = IdSet{first.id, f.id};
       }
       return s;
     }},
    {"one face", SelectionMode::face,
     [](const SceneObject& box) {
       SelectionState s = in_mode(SelectionMode::face, box);
       s.face_ids.insert(box.mesh.faces.front().id);
       s.active_face_id = box.mesh.faces.front().id;
       return s;
     }},
};

// Runs `row` as a key press does (a tool is made active, then applied when
// it has an Apply) and checks that it acted (the revision, or for the
// selection commands the selected elements, for Copy UV the clipboard,
// changed; a tool without Apply is open)
// or explained itself in the status line with a message of its own.
void check_acts_or_explains(UiState& ui, const Document& start, const ToolOptions& tools,
                            const CommandDescriptor& row) {
  writable_document(ui) = start;
  ui.tools = tools;
  const std::uint64_t revision = ui.document().revision;
  const SelectionState selection = ui.document().selection;
  ui.session.status_line.reset();
  ui.session.requests.push(request::RunCommand{row.id});
  (void)commit_requests(ui);
  // A selection acts when it shows something else: letting go of the active
  // element alone leaves it looking the same.
  const SelectionState& now = ui.document().selection;
  const bool selection_shows_more = now.mode != selection.mode || now.object_ids != selection.object_ids ||
                                    now.vertex_ids != selection.vertex_ids || now.edge_ids != selection.edge_ids ||
                                    now.face_ids != selection.face_ids;
  bool acted =
      ui.document().revision != revision || selection_shows_more || ui.document().uv_clipboard != start.uv_clipboard;
  if (!acted && !row.one_shot && ui.document().active_tool == row.id) {
    if (!tool_has_apply(row.id)) return;  // open: it acts through the viewport
    ui.session.requests.push(request::ApplyTool{});
    (void)commit_requests(ui);
    acted = ui.document().revision != revision;
  }
  if (acted) return;
  ASSERT_TRUE(ui.session.status_line.has_value()) << "did nothing and said nothing";
  const std::string& shown = *ui.session.status_line;
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown.find("\u27E6"), std::string::npos) << shown;  // a message missing from the resource
  if (speaks_for_itself(row.id)) return;
  const CommandRefusal refusal =
      command_refusal(ui.document(), row.id, row.one_shot ? std::nullopt : applied_tool_amount(ui, row.id));
  ASSERT_NE(refusal.message_id, nullptr);
  EXPECT_STRNE(refusal.message_id, kUnexplainedRefusal) << "no reason named";
  EXPECT_TRUE(has_message(ui.localizer, refusal.message_id)) << refusal.message_id;
  EXPECT_EQ(shown, refusal_text(ui.localizer, row.id, refusal));
}

TEST(Refusals, EveryCommandActsOrSaysWhyInEveryMode) {
  UiState ui = UiState::create(new_document());
  const Document fresh = ui.document();
  const ToolOptions tools = ui.tools;
  for (const Fixture& fixture : kFixtures) {
    writable_document(ui) = fresh;
    ui.session.requests.push(request::SetSelection{fixture.selection(fresh.model.objects.front())});
    (void)commit_requests(ui);
    ASSERT_EQ(ui.document().selection.mode, fixture.mode) << fixture.name;
    const Document start = ui.document();
    for (const CommandDescriptor& row : command_table()) {
      SCOPED_TRACE(std::string(fixture.name) + ", " + std::string(get_command_identifier(row.id)));
      check_acts_or_explains(ui, start, tools, row);
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
