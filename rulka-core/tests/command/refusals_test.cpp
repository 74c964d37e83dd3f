/*
 * Runs a table of selections through command_refusal and then through the command itself, with a
 * new document per row, and checks that the two agree. A row with a reason expects that message id
 * and an unchanged outcome; a row with a null reason expects the command to act. The refusal is
 * asked for before the command runs, because it has to judge the document as the user left it. The
 * last check asks about resize alone and runs nothing.
 */
#include "rulka/core/command/refusals.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "command_fixtures.hpp"
#include "rulka/core/command/mesh_command_dispatch.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::edit_test_object;
using test::id_of;
using test::selection_of;

// The selections that did nothing without a word: each names why, and the
// reason is given exactly when the command then changes nothing.
TEST(CommandRefusals, NameWhyTheSelectionGivesNothing) {
  const SceneObject cube = edit_test_object(id_of(1), "Cube");  // closed
  // Both objects share one id, so each row can select id_of(1) whichever of them its document
  // holds.
  const SceneObject open = test::open_box_object(id_of(1), "Open");
  const Uuid cube_edge = cube.mesh.edges.front().id;
  const Uuid cube_face = cube.mesh.faces.front().id;
  // An edge of the open box's hole: a face on one side only.
  Uuid open_edge;
  {
    IdSet open_ids;
    collect_open_edge_ids(count_edge_face_uses(open.mesh.faces), edge_ids_by_key(open.mesh.edges), open_ids);
    ASSERT_FALSE(open_ids.empty());
    // Keeps the last open edge in mesh order; the rows need one such edge, no matter which.
    for (const Edge& edge : open.mesh.edges) {
      if (open_ids.contains(edge.id)) open_edge = edge.id;
    }
  }
  // The inner lambda copies the id, so it stays valid after this call returns.
  const auto mesh_command = [](CommandId id) {
    return [id](Document& d) { return run_mesh_command(d, static_cast<std::uint8_t>(id)); };
  };
  struct Case {
    const char* name;
    // A reference, so cube and open have to outlive the table; the loop builds each document from
    // a copy.
    const SceneObject& object;
    SelectionState selection;
    CommandId id;
    std::function<EditOutcome(Document&)> run;
    // Handed to command_refusal: the extrude rows repeat the amount their command commits, and the
    // mesh commands have none.
    std::optional<float> amount;
    const char* reason;  // null: the command acts
  };
  // The hole's edge is extruded once by 0.5 and once by 0, so the amount alone decides between
  // acting and tool-needs-amount.
  const Case cases[] = {
      {"extrude one edge of a closed mesh", cube, selection_of(SelectionMode::edge, {id_of(1)}, {}, {cube_edge}),
       CommandId::extrude, [](Document& d) { return commit_extrude(d, 0.5f, false); }, 0.5f,
       "extrude-needs-open-edges"},
      {"extrude an edge of a hole", open, selection_of(SelectionMode::edge, {id_of(1)}, {}, {open_edge}),
       CommandId::extrude, [](Document& d) { return commit_extrude(d, 0.5f, false); }, 0.5f, nullptr},
      {"extrude it by nothing", open, selection_of(SelectionMode::edge, {id_of(1)}, {}, {open_edge}),
       CommandId::extrude, [](Document& d) { return commit_extrude(d, 0.0f, false); }, 0.0f, "tool-needs-amount"},
      {"bridge one edge", cube, selection_of(SelectionMode::edge, {id_of(1)}, {}, {cube_edge}), CommandId::bridge,
       mesh_command(CommandId::bridge), std::nullopt, "bridge-needs-two"},
      {"fill one edge", cube, selection_of(SelectionMode::edge, {id_of(1)}, {}, {cube_edge}), CommandId::fill,
       mesh_command(CommandId::fill), std::nullopt, "fill-needs-open-border"},
      {"fill holes from one edge", cube, selection_of(SelectionMode::edge, {id_of(1)}, {}, {cube_edge}),
       CommandId::fill_holes, mesh_command(CommandId::fill_holes), std::nullopt, "fill-holes-needs-open-edges"},
      {"fill holes from an edge of the hole", open, selection_of(SelectionMode::edge, {id_of(1)}, {}, {open_edge}),
       CommandId::fill_holes, mesh_command(CommandId::fill_holes), std::nullopt, nullptr},
      {"merge one face", cube, selection_of(SelectionMode::face, {id_of(1)}, {}, {}, {cube_face}), CommandId::merge,
       mesh_command(CommandId::merge), std::nullopt, "merge-needs-two-faces"},
      {"merge one vertex", cube, selection_of(SelectionMode::vertex, {id_of(1)}, {cube.mesh.vertices.front().id}),
       CommandId::merge, mesh_command(CommandId::merge), std::nullopt, "merge-needs-two-vertices"},
      {"extrude in object mode", cube, selection_of(SelectionMode::object, {id_of(1)}), CommandId::extrude,
       [](Document& d) { return commit_extrude(d, 0.5f, false); }, 0.5f, "command-works-on-edges-or-faces"},
      {"fill with no edge", cube, selection_of(SelectionMode::edge, {id_of(1)}), CommandId::fill,
       mesh_command(CommandId::fill), std::nullopt, "command-needs-edges"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = test::document_with_objects({c.object});
    document.selection = c.selection;
    const CommandRefusal refusal = command_refusal(document, c.id, c.amount);
    const EditOutcome outcome = c.run(document);
    // Rows that act are judged by their effect alone, and continue skips the message checks below.
    if (c.reason == nullptr) {
      EXPECT_TRUE(test::changed(outcome));
      continue;
    }
    EXPECT_TRUE(test::unchanged(outcome));
    // Fatal on purpose of the next line: a std::string must not be built from a null pointer.
    ASSERT_NE(refusal.message_id, nullptr);
    EXPECT_EQ(std::string(refusal.message_id), c.reason);
  }
  // Size and Rotate are the gizmo's, in every mode.
  Document document = test::document_with_objects({cube});
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  EXPECT_EQ(std::string(command_refusal(document, CommandId::resize).message_id), "transform-size-rotate-in-gizmo");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
