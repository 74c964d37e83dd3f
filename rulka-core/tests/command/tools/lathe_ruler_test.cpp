/*
 * Checks a group of modelling commands on small cube documents: lathe creation, the ruler
 * distance, the inset limit with its memo, collapsing vertices to their centre, and moving an
 * object's origin to its mesh centre. The commands take their input from the document's selection,
 * so a test sets the mode and ids first and then compares the returned outcome or value with a
 * hand-worked figure. Commands that change something report a changed outcome, while unsuitable
 * input must leave things as they were. The queries return an empty optional where there is
 * nothing to measure or limit.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <vector>

#include "rulka/core/command/lathe_object.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/modeling/inset_limits.hpp"
#include "rulka/core/primitives/lathe_builder.hpp"
#include "support/mesh_checks.hpp"
#include "tool_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using namespace test;

TEST(LatheObject, TwoPointsMakeAnOpenTubeAndTheToolStays) {
  Document document = cubes_document(1);
  document.active_tool = CommandId::lathe;
  // A profile point holds the distance from the axis in x and the height in y, so these two points
  // describe a wall of radius 1 and height 2.
  const std::vector<Vector2> profile = {{1, 0}, {1, 2}};
  ASSERT_EQ(create_lathe_array_object(document, profile, 16, 1, false, false), changed_outcome());
  const SceneObject& tube = document.model.objects.back();
  EXPECT_EQ(tube.name, "Lathe");
  EXPECT_EQ(tube.mesh.faces.size(), build_lathe_mesh(profile, 16, 1, false, false)->faces.size());
  EXPECT_GT(open_side_count(tube.mesh), 0u);
  EXPECT_EQ(document.selection.object_ids, IdSet{tube.id});
  EXPECT_EQ(document.selection.active_object_id, tube.id);
  // Unlike an array run, which switches to the move tool, the lathe stays active after making its
  // object.
  EXPECT_EQ(document.active_tool, CommandId::lathe);
  EXPECT_EQ(document.undo_stack.size(), 1u);

  // This commit adds an object and may move the list's storage, so the tube reference is not used
  // again and the new object is looked up afresh.
  ASSERT_EQ(create_lathe_array_object(document, profile, 16, 1, true, true), changed_outcome());
  EXPECT_EQ(document.model.objects.back().name, "Lathe 2");
}

TEST(LatheObject, TooFewSegmentsGiveThree) {
  for (std::uint16_t segments : {0, 1, 2, 3}) {
    Document document = cubes_document(1);
    const std::vector<Vector2> profile = {{1, 0}, {1, 2}};
    ASSERT_EQ(create_lathe_array_object(document, profile, segments, 0, false, false), changed_outcome());
    // The same profile built directly with three segments is the yardstick; counts of 0, 1 and 2
    // must be raised to it.
    const Mesh three = *build_lathe_mesh(profile, 3, 0, false, false);
    EXPECT_EQ(document.model.objects.back().mesh.vertices.size(), three.vertices.size()) << segments;
    // Two profile points form one span, and one face per span and segment gives 1 x 3 faces.
    EXPECT_EQ(three.faces.size(), 3u);
  }
}

TEST(LatheObject, NoProfileChangesNothing) {
  Document document = cubes_document(1);
  const DocumentState before = state_of(document);
  const std::vector<Vector2> one = {{1, 0}};
  // A single point has no span to turn, and a profile lying wholly on the axis has radius 0 and
  // sweeps no surface.
  const std::vector<Vector2> on_axis = {{0, 0}, {0, 2}};
  EXPECT_EQ(create_lathe_array_object(document, one, 16, 1, true, true), unchanged_outcome());
  EXPECT_EQ(create_lathe_array_object(document, on_axis, 16, 1, true, true), unchanged_outcome());
  EXPECT_EQ(state_of(document), before);
}

TEST(Ruler, MeasuresBetweenPlacedVertices) {
  Document document = cubes_document(2);
  SceneObject& cube = document.model.objects[0];
  cube.transform.scale = {2, 2, 2};
  cube.mesh.vertices[0].position = {0, 0, 0};
  cube.mesh.vertices[1].position = {3, 4, 0};
  const Uuid a = cube.mesh.vertices[0].id;
  const Uuid b = cube.mesh.vertices[1].id;
  document.selection = selection_of(SelectionMode::vertex, {cube.id}, {a, b});
  // The local distance between (0, 0, 0) and (3, 4, 0) is 5. The object's scale of 2 makes it 10,
  // so the ruler measures placed points, not mesh coordinates.
  EXPECT_EQ(measure_ruler_distance(document), 10.0f);

  // Vertices of two selected objects, each placed by its own transform.
  SceneObject& other = document.model.objects[1];
  // The first vertex sits at its object's origin, where the scale does not move it, so the
  // distance is just this shift of 6.
  other.transform.position = {0, 0, 6};
  const Uuid origin = vertex_at(other.mesh, {0, 0, 0});
  document.selection = selection_of(SelectionMode::vertex, {id_of(1), id_of(2)}, {a, origin});
  EXPECT_EQ(measure_ruler_distance(document), 6.0f);
}

TEST(Ruler, NeedsExactlyTwoSelectedVerticesOfSelectedObjects) {
  Document document = cubes_document(2);
  const Mesh& mesh = document.model.objects[0].mesh;
  const Uuid a = mesh.vertices[0].id;
  const Uuid b = mesh.vertices[1].id;
  const Uuid c = mesh.vertices[2].id;
  // Two suitable vertices are selected here, so the edge mode alone makes the ruler decline.
  document.selection = selection_of(SelectionMode::edge, {id_of(1)}, {a, b});
  EXPECT_FALSE(measure_ruler_distance(document).has_value());
  document.selection = selection_of(SelectionMode::vertex, {id_of(1)}, {a});
  EXPECT_FALSE(measure_ruler_distance(document).has_value());
  document.selection = selection_of(SelectionMode::vertex, {id_of(1)}, {a, b, c});
  EXPECT_FALSE(measure_ruler_distance(document).has_value());
  document.selection = selection_of(SelectionMode::vertex, {id_of(2)}, {a, b});  // their object is not selected
  EXPECT_FALSE(measure_ruler_distance(document).has_value());
}

TEST(InsetLimit, TheSmallestLimitOfTheSelectedObjects) {
  Document document = cubes_document(3);
  document.model.objects[1].mesh = test::cube_mesh(4.0f);
  // Cleared before the face ids are gathered. An object without selected faces must be passed
  // over, not counted as a limit of zero.
  document.model.objects[2].mesh.faces.clear();  // gives no limit
  IdSet faces;
  for (const SceneObject& object : document.model.objects) {
    for (const Face& face : object.mesh.faces) faces.insert(face.id);
  }
  document.selection = selection_of(SelectionMode::face, {id_of(1), id_of(2), id_of(3)}, {}, {}, faces);
  const auto small = max_inset_for_faces(document.model.objects[0].mesh, faces, false);
  const auto large = max_inset_for_faces(document.model.objects[1].mesh, faces, false);
  ASSERT_TRUE(small && large);
  // The two limits have to differ, or the equality below would also hold for an answer taken from
  // the larger cube.
  ASSERT_LT(*small, *large);
  EXPECT_EQ(max_inset_amount(document, false), small);

  document.selection.mode = SelectionMode::vertex;
  EXPECT_FALSE(max_inset_amount(document, false).has_value());
  // Without a limit the amount is capped at 4. A limit of 0 still lets 1e-4 through, negative
  // amounts rise to 0, and 0.25 under a limit of 0.5 passes unchanged.
  EXPECT_EQ(clamp_inset_amount(9.0f, std::nullopt), 4.0f);
  EXPECT_EQ(clamp_inset_amount(9.0f, 0.0f), 1e-4f);
  EXPECT_EQ(clamp_inset_amount(-1.0f, 0.5f), 0.0f);
  EXPECT_EQ(clamp_inset_amount(0.25f, 0.5f), 0.25f);
}

// The memo answers again only for the revision, region flag and selection it
// was filled for; a change of any of them asks the document afresh.
TEST(InsetLimit, MemoFollowsSelectionRegionAndRevision) {
  Document document = cubes_document(2);
  document.model.objects[1].mesh = test::cube_mesh(4.0f);
  IdSet small_faces;
  IdSet large_faces;
  for (const Face& face : document.model.objects[0].mesh.faces) small_faces.insert(face.id);
  for (const Face& face : document.model.objects[1].mesh.faces) large_faces.insert(face.id);
  document.selection = selection_of(SelectionMode::face, {id_of(2)}, {}, {}, large_faces);
  InsetLimitMemo memo;
  // The first call fills the memo for the large cube, so the next step starts with an answer that
  // would be wrong if it were reused.
  EXPECT_EQ(max_inset_amount(memo, document, false), max_inset_amount(document, false));
  const std::uint64_t revision = document.revision;
  // The steps build on one another: the second edits the mesh whose faces the first one selected.
  const auto steps = std::to_array<std::function<void()>>({
      [&] { document.selection = selection_of(SelectionMode::face, {id_of(1)}, {}, {}, small_faces); },
      [&] {
        document.model.objects[0].mesh = test::cube_mesh(0.5f);
        // The mesh is edited directly, without a commit, so the revision is raised by hand; the
        // memo relies on it to notice a changed mesh.
        ++document.revision;
      },
      [&] { document.selection.mode = SelectionMode::edge; },
  });
  for (const auto& step : steps) {
    step();
    // Both flags are asked after each step, so the second call finds a memo just filled for the
    // other flag.
    for (bool region : {false, true})
      EXPECT_EQ(max_inset_amount(memo, document, region), max_inset_amount(document, region));
  }
  EXPECT_NE(document.revision, revision);
}

TEST(CollapseToCenter, VertexModeOnly) {
  Document document = cubes_document(1);
  const Mesh& mesh = document.model.objects[0].mesh;
  const Uuid a = vertex_at(mesh, {0, 0, 0});
  const Uuid b = vertex_at(mesh, {1, 0, 0});
  const Uuid c = vertex_at(mesh, {1, 1, 0});
  // The vertex ids are the same as in the run that succeeds below; only the mode differs.
  document.selection = selection_of(SelectionMode::edge, {id_of(1)}, {a, b, c});
  EXPECT_EQ(collapse_selected_vertices_to_center(document), unchanged_outcome());

  document.selection.mode = SelectionMode::vertex;
  ASSERT_EQ(collapse_selected_vertices_to_center(document), changed_outcome());
  const Mesh& merged = object_of(document, id_of(1)).mesh;
  // Three vertices become one, so 8 - 2 = 6 remain, and the survivor is what stays selected.
  EXPECT_EQ(merged.vertices.size(), 6u);
  ASSERT_EQ(document.selection.vertex_ids.size(), 1u);
  const Vector3 kept = position_of(merged, *document.selection.vertex_ids.begin());
  // The mean of (0, 0, 0), (1, 0, 0) and (1, 1, 0) is (2/3, 1/3, 0).
  EXPECT_NEAR(kept.x, 2.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(kept.y, 1.0f / 3.0f, 1e-6f);
  EXPECT_EQ(kept.z, 0.0f);

  EXPECT_TRUE(collapse_shortcut_allowed(CommandId::move));
  EXPECT_FALSE(collapse_shortcut_allowed(CommandId::array));
  EXPECT_FALSE(collapse_shortcut_allowed(CommandId::edge_slide));
}

TEST(CenterOrigin, MovesTheOriginToTheMeshCentre) {
  Document document = cubes_document(1);
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  ASSERT_EQ(move_origin_to_mesh_center(document), changed_outcome());
  EXPECT_EQ(object_of(document, id_of(1)).transform.position, (Vector3{0.5f, 0.5f, 0.5f}));
  // The origin already lies at the centre after the first call, so a repeat has nothing to move
  // and must report no change.
  EXPECT_EQ(move_origin_to_mesh_center(document), unchanged_outcome());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
