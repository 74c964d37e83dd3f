/*
 * Runs tool previews against documents built here and compares them with what the matching commit
 * produces. A table pairs a preview call with a commit call that takes the same parameters, and
 * both run from the same id seed, so their results can be compared id for id. The preview must
 * come first, on a document that then has to be unchanged; the commit works on a copy. Further
 * tests cover refused parameters, an empty selection, solidify without faces and an array preview
 * during an open interaction.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/core/command/tool_commits.hpp"
#include "rulka/core/command/tool_previews.hpp"
#include "rulka/core/edit/commit.hpp"
#include "tool_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using namespace test;

// Cube 1 with its top face selected, in the given mode, with some history.
Document preview_document(SelectionMode mode) {
  // Edge length 2, so the top face of cube 1 lies at y = 2, the coordinate looked up below.
  Document document = cubes_document(2, 2.0f);
  Transform moved;
  moved.position = {5, 0, 0};
  // The edit moves cube 2 rather than cube 1, which gives the history an entry while the cube
  // under test keeps its place.
  EXPECT_TRUE(commit_standalone_edit(document, edit::SetObjectTransform{id_of(2), moved}));
  // A key other than none, so a preview that cleared it would show up when the states are
  // compared.
  document.last_coalescing_key = CoalescingKey::gizmo_drag();
  const SceneObject& cube = document.model.objects[0];
  const Uuid top = face_at(cube.mesh, 1, 2.0f);
  IdSet edges;
  for (const Edge& edge : cube.mesh.edges) {
    const Vector3 a = position_of(cube.mesh, edge.vertex_ids[0]);
    const Vector3 b = position_of(cube.mesh, edge.vertex_ids[1]);
    // Both ends must be on the plane: a vertical edge has one end at y = 2 and is left out. Exact
    // float comparison works because the corners are built at exactly this coordinate.
    if (a.y == 2.0f && b.y == 2.0f) edges.insert(edge.id);  // the top ring
  }
  // Corners, ring edges and face are filled in for every mode, so one document serves vertex, edge
  // and face tools and the mode alone tells them apart.
  document.selection = selection_of(mode, {cube.id}, corner_vertex_ids_of_faces(cube.mesh, {top}), edges, {top});
  return document;
}

// One tool with its preview and its commit. Both lambdas must pass identical parameters, or the
// comparison of their models means nothing. shows_selection tells whether the preview is expected
// to carry a selection along with the model.
struct PreviewCase {
  std::string name;
  SelectionMode mode;
  bool shows_selection;
  std::function<std::optional<ToolPreview>(const Document&)> preview;
  std::function<EditOutcome(Document&)> commit;
};

std::vector<PreviewCase> preview_cases() {
  // The array lambdas capture these options by value, since this local is gone by the time they
  // run.
  ArrayOptions array;
  array.centre_kind = kArrayOffsetMode;
  array.vector = {3, 0, 0};
  return {
      {"arc", SelectionMode::face, true, [](const Document& d) { return preview_arc(d, 6, 0.5f, 0); },
       [](Document& d) { return commit_arc(d, 6, 0.5f, 0); }},
      {"array", SelectionMode::object, true, [=](const Document& d) { return preview_array(d, 3, array); },
       [=](Document& d) { return commit_array_copies(d, 3, array); }},
      {"inset", SelectionMode::face, true, [](const Document& d) { return preview_inset(d, 0.25f, false); },
       [](Document& d) { return commit_inset(d, 0.25f, false); }},
      {"extrude", SelectionMode::face, true, [](const Document& d) { return preview_extrude(d, 0.5f, false); },
       [](Document& d) { return commit_extrude(d, 0.5f, false); }},
      {"loop cut", SelectionMode::edge, true, [](const Document& d) { return preview_loop_cut(d, 0.5f, false); },
       [](Document& d) { return commit_loop_cut(d, 0.5f, false); }},
      {"offset", SelectionMode::face, false, [](const Document& d) { return preview_offset(d, 0.5f, 1); },
       [](Document& d) { return commit_offset(d, 0.5f, 1); }},
      // The top face's ring flattened onto the plane through its centre
      // across X: the box's top narrows to a line.
      {"flatten", SelectionMode::face, false, [](const Document& d) { return preview_flatten(d, FlattenMode::x); },
       [](Document& d) { return commit_flatten(d, FlattenMode::x); }},
      {"edge slide", SelectionMode::edge, true, [](const Document& d) { return preview_edge_slide(d, 0.3f); },
       [](Document& d) { return commit_edge_slide(d, 0.3f); }},
      {"push/pull", SelectionMode::face, false, [](const Document& d) { return preview_push_pull(d, 0.4f); },
       [](Document& d) { return commit_push_pull(d, 0.4f); }},
      {"solidify", SelectionMode::face, true, [](const Document& d) { return preview_solidify(d, 0.1f); },
       [](Document& d) { return commit_solidify(d, 0.1f); }},
  };
}

// Each case previews first and commits second, on equal documents and with equal seeds.
TEST(ToolPreviews, ShowWhatApplyCommitsAndLeaveTheDocumentAlone) {
  for (const PreviewCase& c : preview_cases()) {
    const Document document = preview_document(c.mode);
    const DocumentState before = state_of(document);
    std::optional<ToolPreview> preview;
    {
      // New elements take their ids from this source. Its scope closes before the commit opens
      // another one with seed 11, so both runs draw the same ids from the start; otherwise equal
      // shapes would still differ by id.
      ScopedSeededIds ids(11);
      preview = c.preview(document);
    }
    EXPECT_EQ(state_of(document), before) << c.name;
    // Checked separately because DocumentState has no field for the open interaction.
    EXPECT_FALSE(document.tool_interaction.has_value()) << c.name;
    ASSERT_TRUE(preview.has_value()) << c.name;
    EXPECT_EQ(preview->selection.has_value(), c.shows_selection) << c.name;

    // The commit gets its own copy, taken after the preview, so it starts from the state the
    // preview saw.
    Document applied = document;
    ScopedSeededIds ids(11);
    ASSERT_EQ(c.commit(applied), changed_outcome()) << c.name;
    if (c.name == "solidify") {
      // Its own steps replace the meshes only; Apply also brings the UV
      // workspaces up to date.
      ASSERT_EQ(preview->model.objects.size(), applied.model.objects.size());
      // The sizes were asserted equal above, which keeps the index valid in both models.
      for (std::size_t i = 0; i < applied.model.objects.size(); ++i) {
        EXPECT_EQ(preview->model.objects[i].mesh, applied.model.objects[i].mesh) << i;
      }
    } else {
      EXPECT_EQ(preview->model, applied.model) << c.name;
    }
    // Offset, flatten and push/pull give no selection, so there is nothing to compare for them.
    if (preview->selection) {
      EXPECT_EQ(*preview->selection, applied.selection) << c.name;
    }
  }
}

// A refused preview is an empty optional, not a preview of the unchanged model. The amounts cover
// exact zero and, for solidify, 1e-7, which is not zero but still too small.
TEST(ToolPreviews, RefusedParametersOrNoSelectionGiveNothing) {
  const Document face_mode = preview_document(SelectionMode::face);
  EXPECT_FALSE(preview_offset(face_mode, 0.0f, 0).has_value());
  EXPECT_FALSE(preview_solidify(face_mode, 1e-7f).has_value());
  EXPECT_FALSE(preview_push_pull(face_mode, 0.0f).has_value());
  EXPECT_FALSE(preview_bevel(face_mode, 0.0f, 1).has_value());
  EXPECT_FALSE(preview_flatten(face_mode, FlattenMode::y).has_value());  // the top face is flat already
  for (const PreviewCase& c : preview_cases()) {
    Document document = preview_document(c.mode);
    // Only the object ids are cleared. Face, edge and vertex ids stay behind, so leftovers without
    // a selected object must not be enough for a preview.
    document.selection.object_ids.clear();
    EXPECT_FALSE(c.preview(document).has_value()) << c.name;
  }
}

TEST(ToolPreviews, SolidifyWithoutSelectedFacesThickensTheWholeObject) {
  Document document = preview_document(SelectionMode::face);
  // The cube stays selected and the mode stays face; only the list of faces is empty.
  document.selection.face_ids.clear();
  const auto preview = preview_solidify(document, 0.2f);
  ASSERT_TRUE(preview.has_value());
  const SceneObject* cube = find_object(preview->model, id_of(1));
  ASSERT_NE(cube, nullptr);
  EXPECT_NE(cube->mesh, document.model.objects[0].mesh);
  EXPECT_EQ(preview->selection->mode, SelectionMode::face);
  EXPECT_EQ(preview->selection->object_ids, IdSet{id_of(1)});
  // Cube 2 is not selected, so it must come through whole, including the position set by the
  // fixture's edit.
  EXPECT_EQ(*find_object(preview->model, id_of(2)), document.model.objects[1]);
}

TEST(ToolPreviews, ArrayPreviewIgnoresAnOpenInteraction) {
  Document document = preview_document(SelectionMode::object);
  document.active_tool = CommandId::array;
  // Set up by hand with just the tool filled in, without going through begin_tool_interaction, so
  // the test depends on nothing but the presence of an interaction.
  ToolInteraction open;
  open.tool = CommandId::array;
  document.tool_interaction = open;
  ArrayOptions options;
  options.centre_kind = kArrayOffsetMode;
  const auto preview = preview_array(document, 2, options);
  ASSERT_TRUE(preview.has_value());
  EXPECT_TRUE(document.tool_interaction.has_value());
  // The count is the number of added copies, not the total: two cubes and a count of 2 give four
  // objects.
  EXPECT_EQ(preview->model.objects.size(), document.model.objects.size() + 2);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
