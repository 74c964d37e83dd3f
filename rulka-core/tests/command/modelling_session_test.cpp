// A short modelling session against a real document: every step is a
// command the interface calls, each one undo step; undoing everything gives
// back the starting document and redoing everything the finished one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/create_primitive.hpp"
#include "rulka/core/command/duplicate_separate.hpp"
#include "rulka/core/command/material_commands.hpp"
#include "rulka/core/command/mesh_command_dispatch.hpp"
#include "rulka/core/command/object_commands.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "support/mesh_checks.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::outcome_is;

// The face of the object whose corners are all highest in y.
Uuid top_face(const SceneObject& object) {
  IdMap<float> height;
  for (const Vertex& vertex : object.mesh.vertices) height.insert_or_assign(vertex.id, vertex.position.y);
  const Face* best = nullptr;
  float best_height = -1e30f;
  for (const Face& face : object.mesh.faces) {
    float lowest = 1e30f;
    for (const Uuid& corner : face.vertex_ids) lowest = std::min(lowest, height.at(corner));
    if (lowest > best_height) best_height = lowest, best = &face;
  }
  return best->id;
}

const SceneObject& named(const Document& document, const std::string& name) {
  for (const SceneObject& object : document.model.objects) {
    if (object.name == name) return object;
  }
  ADD_FAILURE() << "no object " << name;
  static const SceneObject missing;
  return missing;
}

TEST(ModellingSession, UndoAllAndRedoAllRestoreBothEnds) {
  ScopedSeededIds ids(2026);
  Document document = create_editor(new_document());
  const ProjectModel start = document.model;

  // Create a box beside the starter box and pick its top face.
  ASSERT_TRUE(create_primitive(document, PrimitiveKind::box, 1, 0.25f, {4, 0, 0}).has_value());
  const SceneObject& created = named(document, "Box 2");
  const Uuid box = created.id;
  select_picked_element(document, {ViewportPick::Kind::face, box, top_face(created)}, SelectionOperation::replace);
  ASSERT_EQ(document.selection.mode, SelectionMode::face);
  ASSERT_EQ(document.selection.face_ids.size(), 1u);

  // Extrude the top up, inset its cap, subdivide the inner face.
  ASSERT_TRUE(outcome_is(commit_extrude(document, 1.0f, false), true));
  EXPECT_EQ(named(document, "Box 2").mesh.faces.size(), 10u);
  ASSERT_TRUE(outcome_is(commit_inset(document, 0.25f, false), true));
  EXPECT_EQ(named(document, "Box 2").mesh.faces.size(), 14u);
  ASSERT_TRUE(outcome_is(run_mesh_command(document, static_cast<std::uint8_t>(CommandId::subdivide)), true));
  EXPECT_GT(named(document, "Box 2").mesh.faces.size(), 14u);
  ASSERT_TRUE(test::is_sound_mesh(named(document, "Box 2").mesh));

  // Paint the selected faces with a new material, crease one edge.
  ASSERT_TRUE(add_paint_material(document).has_value());
  ASSERT_TRUE(outcome_is(apply_material(document), true));
  set_selection_mode(document, SelectionMode::edge);
  ASSERT_FALSE(document.selection.edge_ids.empty());
  ASSERT_TRUE(outcome_is(set_selected_edge_crease(document, 0.8f), true));

  // Object edits: preview level, duplicate, quarter turn, freeze the copy.
  select_object(document, box);
  ASSERT_TRUE(outcome_is(set_subdivision_level(document, 1), true));
  ASSERT_TRUE(outcome_is(duplicate_selection(document), true));
  const Uuid copy = *document.selection.active_object_id;
  EXPECT_EQ(named(document, "Box 3").id, copy);
  ASSERT_TRUE(outcome_is(rotate_objects_90(document, 1), true));
  ASSERT_TRUE(outcome_is(freeze_subdivision(document), true));
  EXPECT_EQ(named(document, "Box 3").subdivision_level, 0);
  EXPECT_EQ(named(document, "Box 2").subdivision_level, 1);
  // One level of Catmull-Clark makes one quad per corner.
  std::size_t corners = 0;
  for (const Face& face : named(document, "Box 2").mesh.faces) corners += face.vertex_ids.size();
  EXPECT_EQ(named(document, "Box 3").mesh.faces.size(), corners);
  ASSERT_TRUE(test::is_sound_mesh(named(document, "Box 3").mesh));

  const ProjectModel finished = document.model;
  const SelectionState finished_selection = document.selection;
  const std::size_t steps = document.undo_stack.size();
  EXPECT_EQ(steps, 11u);
  std::vector<std::string> names;
  for (const SceneObject& object : finished.objects) names.push_back(object.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Box", "Box 2", "Box 3"}));

  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(undo(document)) << i;
  EXPECT_FALSE(undo(document));
  EXPECT_EQ(document.model, start);
  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(redo(document)) << i;
  EXPECT_FALSE(redo(document));
  EXPECT_EQ(document.model, finished);
  EXPECT_EQ(document.selection, finished_selection);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
