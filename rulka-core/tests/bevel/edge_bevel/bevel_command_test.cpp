/*
 * Runs the bevel command on whole documents: whether a selection is ready, what a commit changes,
 * how undo and redo treat it, which message is shown and how large the result may become. A
 * typical case builds a document, sets its selection, takes a snapshot, commits, and passes
 * outcome and snapshot to bevel_status_message. Readiness and snapshot belong before a commit that
 * succeeds, because it replaces meshes and can change the selection and its mode. Refusals get as
 * much attention as successes, since they must leave the objects and the undo stack alone.
 */
#include "rulka/core/command/bevel_command.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>

#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

constexpr std::uint8_t kReady = kBevelSelectionReady;
// Readiness is a single byte that holds either kBevelSelectionReady or the value of an issue, so
// the table below can keep both kinds in one field.
constexpr std::uint8_t issue(BevelSelectionIssue value) { return static_cast<std::uint8_t>(value); }

// Two cube objects, 1 and 2 (vertex indices as in test::cube_mesh).
Document two_cubes() {
  return test::document_with_objects({test::edit_test_object(id_of(1), "A"), test::edit_test_object(id_of(2), "B")});
}

// Turns pairs of vertex indices into edge ids of one object's mesh. The ids hold for the document
// passed in and for copies of it, so a selection has to be built from the document it will be used
// on.
IdSet cube_edges(const Document& document, std::uint64_t object,
                 std::initializer_list<std::pair<std::size_t, std::size_t>> pairs) {
  IdSet ids;
  const Mesh& mesh = test::object_of(document, id_of(object)).mesh;
  for (const auto& [a, b] : pairs) ids.insert(test::edge_between(mesh, a, b).id);
  return ids;
}

// Fields that are not passed keep the defaults of new_selection. Nothing checks that the edges or
// faces belong to the chosen objects, which lets the tests build stale selections on purpose.
SelectionState select(SelectionMode mode, IdSet objects, IdSet edges = {}, IdSet faces = {}) {
  SelectionState selection = new_selection();
  selection.mode = mode;
  selection.object_ids = std::move(objects);
  selection.edge_ids = std::move(edges);
  selection.face_ids = std::move(faces);
  return selection;
}

// The two cubes and object 3, an L-shaped solid whose top cap is two quads
// (three of each quad's sides lie on the cap's outline).
Document cubes_and_an_l() {
  SceneObject l_shape = test::edit_test_object(id_of(3), "L");
  // Saved before the mesh is replaced and put back afterwards, so the object's mesh keeps the id
  // it had when the fixture made it.
  const Uuid mesh_id = l_shape.mesh.id;
  l_shape.mesh =
      test::extruded_cap_mesh({{0.5f, 0.5f}, {3.5f, 0.5f}, {3.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 3.5f}, {0.5f, 3.5f}},
                              {{0, 1, 2, 3}, {3, 4, 5, 0}}, 0.25f);
  l_shape.mesh.id = mesh_id;
  return test::document_with_objects(
      {test::edit_test_object(id_of(1), "A"), test::edit_test_object(id_of(2), "B"), std::move(l_shape)});
}

// The edges of object 3's top cap outline.
IdSet l_cap_outline(const Document& document) {
  const Mesh& mesh = test::object_of(document, id_of(3)).mesh;
  IdSet ids;
  for (const Edge& edge : mesh.edges) {
    const Vector3 a = test::position_of(mesh, edge.vertex_ids[0]), b = test::position_of(mesh, edge.vertex_ids[1]);
    // The z test keeps the top cap. The side shared by its two quads runs from (0.5, 0.5) to (1.5,
    // 1.5), so both coordinates differ and it is left out, while the six sides of the outline each
    // run along an axis.
    if (a.z > 0 && b.z > 0 && (a.x == b.x || a.y == b.y)) ids.insert(edge.id);
  }
  return ids;
}

TEST(CheckBevelSelection, ReadinessTable) {
  ScopedSeededIds ids(1);
  const Document base = cubes_and_an_l();
  const Uuid face_of_b = test::object_of(base, id_of(2)).mesh.faces[0].id;
  using M = SelectionMode;
  using I = BevelSelectionIssue;
  struct Case {
    const char* what;
    SelectionState selection;
    std::uint8_t expected;
  };
  // The mode decides what is looked for. Object mode needs an object; face mode needs face ids but
  // does not ask whose they are; edge mode needs edges that belong to selected objects. Edges must
  // then form a supported pattern: single edges, a chain of two, a whole corner or a closed
  // boundary pass, while a corner with a stray edge, or three sides of a quad, does not.
  const Case cases[] = {
      {"object mode, nothing", select(M::object, {}), issue(I::NeedsObjects)},
      {"object mode, an object", select(M::object, {id_of(1)}), kReady},
      {"face mode, nothing", select(M::face, {id_of(1)}), issue(I::NeedsFaces)},
      {"face mode, face of an unselected object", select(M::face, {id_of(1)}, {}, {face_of_b}), kReady},
      {"vertex mode", select(M::vertex, {id_of(1)}, cube_edges(base, 1, {{0, 1}})), issue(I::SupportedModes)},
      {"paint mode", select(M::paint, {id_of(1)}), issue(I::SupportedModes)},
      {"scene mode", select(M::scene, {id_of(1)}), issue(I::SupportedModes)},
      {"edge mode, no edges", select(M::edge, {id_of(1)}), issue(I::NeedsEdges)},
      {"edges, no object", select(M::edge, {}, cube_edges(base, 1, {{0, 1}})), issue(I::StaleEdges)},
      {"edges of an unselected object", select(M::edge, {id_of(1)}, cube_edges(base, 2, {{0, 1}})),
       issue(I::StaleEdges)},
      {"one edge", select(M::edge, {id_of(1)}, cube_edges(base, 1, {{0, 1}})), kReady},
      {"cube corner", select(M::edge, {id_of(1)}, cube_edges(base, 1, {{0, 1}, {0, 3}, {0, 4}})), kReady},
      {"L on one face", select(M::edge, {id_of(1)}, cube_edges(base, 1, {{0, 1}, {1, 2}})), kReady},
      {"corner plus a stray edge", select(M::edge, {id_of(1)}, cube_edges(base, 1, {{0, 1}, {0, 3}, {0, 4}, {6, 7}})),
       issue(I::SupportedEdges)},
      {"three sides of a quad", select(M::edge, {id_of(1)}, cube_edges(base, 1, {{0, 1}, {1, 2}, {2, 3}})),
       issue(I::PartialLoop)},
      {"all four sides", select(M::edge, {id_of(1)}, cube_edges(base, 1, {{0, 1}, {1, 2}, {2, 3}, {3, 0}})), kReady},
      {"two opposite sides", select(M::edge, {id_of(1)}, cube_edges(base, 1, {{0, 1}, {2, 3}})), kReady},
      // Each cap quad has three of its sides selected, yet together they
      // bound the cap.
      {"the outline of a cap of two faces", select(M::edge, {id_of(3)}, l_cap_outline(base)), kReady},
      {"first failing object decides",
       select(M::edge, {id_of(1), id_of(2)},
              [&] {
                // Object 1's single edge would be ready by itself, so the issue has to come from
                // object 2, where three sides of a quad make a partial loop.
                IdSet both = cube_edges(base, 1, {{0, 1}});
                IdSet bad = cube_edges(base, 2, {{0, 1}, {1, 2}, {2, 3}});
                both.insert(bad.begin(), bad.end());
                return both;
              }()),
       issue(I::PartialLoop)},
  };
  for (const Case& c : cases) {
    // The selections hold ids taken from base, and a copy keeps those ids, so the cases do not
    // affect one another.
    Document document = base;
    document.selection = c.selection;
    EXPECT_EQ(check_bevel_selection(document), c.expected) << c.what;
    const std::string id = bevel_selection_issue_message_id(c.expected);
    // An empty message id goes with ready alone; an issue without a message of its own would look
    // like a usable selection.
    EXPECT_EQ(id.empty(), c.expected == kReady) << c.what;
  }
}

TEST(CommitBevel, TheOutlineOfACapOfSeveralFacesCommits) {
  ScopedSeededIds ids(3);
  for (const std::uint8_t segments : {1, 2, 3}) {
    // Built anew for each segment count, because a commit replaces the mesh and with it the
    // outline edges to select.
    Document document = cubes_and_an_l();
    document.selection = select(SelectionMode::edge, {id_of(3)}, l_cap_outline(document));
    ASSERT_EQ(check_bevel_selection(document), kReady);
    // Cast to int because a uint8_t would be streamed as a character.
    ASSERT_TRUE(outcome_changed(commit_bevel(document, 0.1f, segments))) << int(segments);
    EXPECT_TRUE(test::is_sound_mesh(test::object_of(document, id_of(3)).mesh));
    EXPECT_FALSE(document.selection.face_ids.empty());
  }
}

TEST(CommitBevel, CubeCornerCommitsOneStepAndUndoRestoresTheEdges) {
  ScopedSeededIds ids(2);
  Document document = two_cubes();
  const IdSet corner = cube_edges(document, 1, {{0, 1}, {0, 3}, {0, 4}});
  document.selection = select(SelectionMode::edge, {id_of(1)}, corner);
  const SelectionState before_selection = document.selection;
  const Mesh before_mesh = test::object_of(document, id_of(1)).mesh;
  const Mesh other_mesh = test::object_of(document, id_of(2)).mesh;
  // Taken before the commit, since bevel_status_message is later given the document as it stands
  // after the change.
  const auto snapshot = snapshot_bevel_objects(document);
  const std::uint8_t readiness = check_bevel_selection(document);
  ASSERT_EQ(readiness, kReady);

  const EditOutcome outcome = commit_bevel(document, 0.2f, 1);
  ASSERT_TRUE(outcome_changed(outcome));
  EXPECT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(document.selection.mode, SelectionMode::face);
  EXPECT_EQ(document.selection.object_ids, IdSet{id_of(1)});
  // With one segment, each of the three edges yields one face and their shared corner a fourth.
  EXPECT_EQ(document.selection.face_ids.size(), 4u);
  EXPECT_TRUE(document.selection.edge_ids.empty());
  EXPECT_FALSE(document.selection.active_object_id);
  // A committed edge bevel leaves its new faces selected with the move tool active; in object
  // mode, tested further down, the bevel tool stays.
  EXPECT_EQ(document.active_tool, CommandId::move);
  const Mesh after = test::object_of(document, id_of(1)).mesh;
  // The geometry is replaced inside the same mesh, so whatever refers to the mesh by id still
  // finds it.
  EXPECT_EQ(after.id, before_mesh.id);
  EXPECT_TRUE(test::is_sound_mesh(after));
  EXPECT_EQ(test::object_of(document, id_of(2)).mesh, other_mesh);

  // Readiness and mode are the values from before the commit; the document itself is in face mode
  // by now.
  const BevelStatusMessage message = bevel_status_message(document, readiness, SelectionMode::edge, outcome, snapshot);
  EXPECT_EQ(message.message_id, "bevel-committed-faces");
  EXPECT_EQ(message.count, 4u);

  ASSERT_TRUE(undo(document));
  EXPECT_EQ(test::object_of(document, id_of(1)).mesh, before_mesh);
  // The selected edges exist again only because the old mesh is back, so mesh and selection have
  // to return in the same undo step.
  EXPECT_EQ(document.selection, before_selection);
  ASSERT_TRUE(redo(document));
  EXPECT_EQ(test::object_of(document, id_of(1)).mesh, after);
  EXPECT_EQ(document.selection.mode, SelectionMode::face);
  EXPECT_EQ(document.selection.face_ids.size(), 4u);
}

TEST(CommitBevel, RefusalsChangeNothingButTheTool) {
  ScopedSeededIds ids(3);
  const Document base = [] {
    Document document = two_cubes();
    document.selection = select(SelectionMode::edge, {id_of(1)}, cube_edges(document, 1, {{0, 1}}));
    return document;
  }();
  // NaN needs its own case: it compares false with everything, so a test for amount <= 0 alone
  // would let it through.
  for (const float amount :
       {0.0f, -0.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    Document document = base;
    const EditOutcome outcome = commit_bevel(document, amount, 1);
    // A refused amount is not an error. The outcome holds a value whose changed flag is false, so
    // has_value alone does not tell whether anything was beveled.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->changed);
    EXPECT_EQ(document.model.objects, base.model.objects);
    EXPECT_EQ(document.selection, base.selection);
    EXPECT_TRUE(document.undo_stack.empty());
    // The one trace a refusal leaves: the bevel tool is active, with no undo entry for it.
    EXPECT_EQ(document.active_tool, CommandId::bevel);
    EXPECT_EQ(bevel_status_message(document, kReady, SelectionMode::edge, outcome, {}).message_id,
              "bevel-failed-edges");
  }
  // A selection issue: only the tool changes, in edge mode.
  Document partial = base;
  partial.selection.edge_ids = cube_edges(partial, 1, {{0, 1}, {1, 2}, {2, 3}});
  const std::uint8_t readiness = check_bevel_selection(partial);
  const EditOutcome outcome = commit_bevel(partial, 0.1f, 1);
  EXPECT_FALSE(outcome_changed(outcome));
  EXPECT_EQ(partial.active_tool, CommandId::bevel);
  // The readiness passed in picks the message. An equally unchanged outcome with kReady gave
  // "bevel-failed-edges" above.
  EXPECT_EQ(bevel_status_message(partial, readiness, SelectionMode::edge, outcome, {}).message_id,
            "bevel-partial-loop");
  // Face mode whose faces belong to no selected object: ready, but nothing to bevel.
  Document stray = two_cubes();
  stray.selection = select(SelectionMode::face, {id_of(1)}, {}, {test::object_of(stray, id_of(2)).mesh.faces[0].id});
  EXPECT_EQ(check_bevel_selection(stray), kReady);
  const EditOutcome none = commit_bevel(stray, 0.1f, 1);
  EXPECT_FALSE(outcome_changed(none));
  EXPECT_EQ(bevel_status_message(stray, kReady, SelectionMode::face, none, {}).message_id, "bevel-failed-faces");
}

TEST(CommitBevel, ObjectModeBevelsOnlyRootsAndCountsChangedObjects) {
  ScopedSeededIds ids(4);
  SceneObject parent = test::edit_test_object(id_of(1), "Parent");
  SceneObject child = test::edit_test_object(id_of(2), "Child");
  // The link is set from both ends, here and in the parent's children_ids, so the hierarchy agrees
  // whichever way it is read.
  child.parent_id = id_of(1);
  parent.children_ids = {id_of(2)};
  Document document = test::document_with_objects({parent, child, test::edit_test_object(id_of(3), "Other")});
  document.selection = select(SelectionMode::object, {id_of(1), id_of(2), id_of(3)});
  document.selection.active_object_id = id_of(2);
  const Mesh child_mesh = test::object_of(document, id_of(2)).mesh;
  const auto snapshot = snapshot_bevel_objects(document);

  const EditOutcome outcome = commit_bevel(document, 0.1f, 2);
  ASSERT_TRUE(outcome_changed(outcome));
  // Object 2 is selected too, but so is its parent. Only the roots 1 and 3 are beveled, which
  // gives the count of 2 below, and the child drops out of the selection.
  EXPECT_EQ(test::object_of(document, id_of(2)).mesh, child_mesh);
  EXPECT_EQ(document.selection.mode, SelectionMode::object);
  EXPECT_EQ(document.selection.object_ids, (IdSet{id_of(1), id_of(3)}));
  EXPECT_FALSE(document.selection.active_object_id);  // the active child is no longer selected
  EXPECT_EQ(document.active_tool, CommandId::bevel);
  const BevelStatusMessage message = bevel_status_message(document, kReady, SelectionMode::object, outcome, snapshot);
  EXPECT_EQ(message.message_id, "bevel-committed-objects");
  EXPECT_EQ(message.count, 2u);
}

TEST(CommitBevel, OneRefusedObjectLeavesTheOtherCommitted) {
  ScopedSeededIds ids(5);
  Document document = two_cubes();
  IdSet edges = cube_edges(document, 1, {{0, 1}});
  // Object 2 lost a vertex its faces still use, so no builder takes it.
  SceneObject& flat = document.model.objects[1];
  edges.insert(test::edge_between(flat.mesh, 0, 1).id);
  // Vertex 6 is not an end of the selected edge 0-1, so the edge itself stays intact; what makes
  // the mesh unusable is the faces that still name the missing vertex.
  flat.mesh.vertices.erase(flat.mesh.vertices.begin() + 6);
  document.selection = select(SelectionMode::edge, {id_of(1), id_of(2)}, edges);
  const Mesh untouched = flat.mesh;
  const EditOutcome outcome = commit_bevel(document, 0.1f, 1);
  ASSERT_TRUE(outcome_changed(outcome));
  EXPECT_EQ(test::object_of(document, id_of(2)).mesh, untouched);
  // Objects are decided one by one. Object 2 keeps its mesh and leaves the selection, while the
  // outcome still counts as changed and fills one undo step.
  EXPECT_EQ(document.selection.object_ids, IdSet{id_of(1)});
  EXPECT_EQ(document.undo_stack.size(), 1u);
}

// An amount too small for the cubes' corners to be built changes nothing and
// names, as a short decimal, the smallest amount that bevels them closed.
TEST(CommitBevel, AnAmountTooSmallForTheCornersNamesTheSmallestThatServes) {
  ScopedSeededIds ids(6);
  Document document = two_cubes();
  document.selection = select(SelectionMode::object, {id_of(1), id_of(2)});
  const Document before = document;
  const auto snapshot = snapshot_bevel_objects(document);
  // Filled by commit_bevel through its last argument. The outcome just says that nothing changed;
  // the amount that would work travels here and has to be handed on to bevel_status_message.
  BevelRefusal refusal;
  const EditOutcome outcome = commit_bevel(document, 5e-4f, 2, &refusal);
  const float smallest = refusal.smallest_amount;
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->changed);
  EXPECT_EQ(document.model.objects, before.model.objects);
  EXPECT_TRUE(document.undo_stack.empty());
  ASSERT_GT(smallest, 0.0f);
  const BevelStatusMessage message =
      bevel_status_message(document, kReady, SelectionMode::object, outcome, snapshot, refusal);
  EXPECT_EQ(message.message_id, "bevel-amount-too-small");
  ASSERT_TRUE(message.amount);
  EXPECT_EQ(*message.amount, 0.00074);
  // The message carries a double and the command takes a float. The two must meet exactly, or an
  // amount typed in from the message could fall just below the limit and be refused again.
  EXPECT_EQ(static_cast<float>(*message.amount), smallest);
  // Without the amount the bevel named, the message is the plain failure.
  EXPECT_EQ(bevel_status_message(document, kReady, SelectionMode::object, outcome, snapshot).message_id,
            "bevel-failed-objects");

  BevelRefusal again;
  // The named amount must itself be accepted, not merely larger ones. After a success
  // smallest_amount is 0, so no amount is named.
  ASSERT_TRUE(outcome_changed(commit_bevel(document, smallest, 2, &again)));
  EXPECT_EQ(again.smallest_amount, 0.0f);
  // Judged at 2 units, the size the program's tolerances for faces are set
  // for: the unit cubes doubled.
  for (const SceneObject& object : document.model.objects) {
    Mesh doubled = object.mesh;
    for (Vertex& vertex : doubled.vertices) vertex.position = vertex.position * 2.0f;
    EXPECT_TRUE(test::is_sound_mesh(doubled));
  }
}

// A document of one selected object with `mesh`, the real limits.
Document document_of_mesh(Mesh mesh) {
  SceneObject object = test::edit_test_object(id_of(1), "A");
  object.mesh = std::move(mesh);
  // Made from object.mesh after the move: the fixture's workspace was for its own cube, and the
  // parameter has been moved from by this point.
  object.uv_workspace = new_uv_workspace(object.mesh);
  return test::document_with_objects({std::move(object)});
}

// A second bevel too large for the first one's narrow faces changes nothing
// and names the largest amount that works, which then commits; one whose
// faces are too small at every amount says that fewer segments are needed.
TEST(CommitBevel, ASecondBevelNamesTheLargestAmountOrFewerSegments) {
  ScopedSeededIds ids(9);
  // bevel_object works on a bare mesh, so the first bevel leaves no undo entry and no selection in
  // the document this test starts from.
  Document document = document_of_mesh(bevel_object(test::cone_mesh(8), 0.02f, 8)->mesh);
  document.selection = select(SelectionMode::object, {id_of(1)});
  const auto snapshot = snapshot_bevel_objects(document);
  BevelRefusal refusal;
  const EditOutcome outcome = commit_bevel(document, 0.05f, 5, &refusal);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->changed);
  const BevelStatusMessage message =
      bevel_status_message(document, kReady, SelectionMode::object, outcome, snapshot, refusal);
  EXPECT_EQ(message.message_id, "bevel-amount-too-large");
  ASSERT_TRUE(message.amount);
  EXPECT_EQ(static_cast<float>(*message.amount), refusal.largest_amount);
  // The amount was named for 5 segments, so the retry keeps that count. The limit is inclusive:
  // the value itself has to commit.
  EXPECT_TRUE(outcome_changed(commit_bevel(document, refusal.largest_amount, 5)));

  // Built again from the cone, because the first document has now been beveled a second time.
  Document fine = document_of_mesh(bevel_object(test::cone_mesh(8), 0.02f, 8)->mesh);
  fine.selection = select(SelectionMode::object, {id_of(1)});
  BevelRefusal too_fine;
  // Mesh and amount are the same as in the first attempt; going from 5 to 12 segments is what
  // turns the advice from a smaller amount into fewer segments.
  const EditOutcome unchanged = commit_bevel(fine, 0.05f, 12, &too_fine);
  // Here the snapshot may be taken after the commit, because a refusal leaves the objects as they
  // were.
  const BevelStatusMessage fewer =
      bevel_status_message(fine, kReady, SelectionMode::object, unchanged, snapshot_bevel_objects(fine), too_fine);
  EXPECT_EQ(fewer.message_id, "bevel-faces-too-small");
  EXPECT_FALSE(fewer.amount);
}

// The edges of the mesh that hold vertex `v` (in vertex-list order).
IdSet edges_at_vertex(const Mesh& mesh, std::size_t v) {
  IdSet ids;
  for (const Edge& edge : mesh.edges) {
    for (const Uuid& id : edge.vertex_ids) {
      if (id == mesh.vertices[v].id) ids.insert(edge.id);
    }
  }
  return ids;
}

// The edges along the sides of face `f`.
IdSet edges_of_face(const Mesh& mesh, std::size_t f) {
  const Face& face = mesh.faces[f];
  IdSet ids;
  for (std::size_t i = 0; i < face.vertex_ids.size(); ++i) {
    // The modulo closes the ring: in a quad, i = 3 pairs corner 3 with corner 0. Keys are compared
    // instead of id pairs because a face may walk an edge against the order its ends are stored
    // in.
    const EdgeKey key = make_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % face.vertex_ids.size()]);
    for (const Edge& edge : mesh.edges) {
      // The size test comes first so that the two reads after it stay within the list.
      if (edge.vertex_ids.size() == 2 && make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) == key)
        ids.insert(edge.id);
    }
  }
  return ids;
}

// The check before computing bounds every measure of what the bevel makes,
// in every mode, at every segment count of the panel and past it: object
// bevels of boxes, tori and cylinders, edge bevels of one edge, a chain, a
// shared corner and a face's boundary, face bevels of one face and of all.
TEST(BevelResultBound, NeverBelowWhatTheBevelMakes) {
  ScopedSeededIds ids(7);
  struct Row {
    const char* name;
    Mesh mesh;
    SelectionMode mode;
    // Called with the mesh already inside the document, so the ids it picks are the ones the
    // commit will look up. Mode and object are set before it runs.
    std::function<void(SelectionState&, const Mesh&)> pick;
  };
  const auto nothing = [](SelectionState&, const Mesh&) {};
  const auto one_edge = [](SelectionState& s, const Mesh& m) { s.edge_ids = {m.edges.front().id}; };
  const auto chain = [](SelectionState& s, const Mesh& m) {
    const IdSet sides = edges_of_face(m, 0);
    auto it = sides.begin();
    s.edge_ids = {*it, *std::next(it)};
  };
  // Selects all edges at vertex 0, so the strips of several edges meet there and a corner has to
  // be filled between them.
  const auto corner = [](SelectionState& s, const Mesh& m) { s.edge_ids = edges_at_vertex(m, 0); };
  const auto boundary = [](SelectionState& s, const Mesh& m) { s.edge_ids = edges_of_face(m, 0); };
  const auto one_face = [](SelectionState& s, const Mesh& m) { s.face_ids = {m.faces.front().id}; };
  const auto all_faces = [](SelectionState& s, const Mesh& m) {
    for (const Face& face : m.faces) s.face_ids.insert(face.id);
  };
  using M = SelectionMode;
  // The meshes differ in how many edges meet at a vertex and in how many sides a face has, since
  // both affect how much a bevel adds. The torus also covers a closed surface with a hole.
  const Row rows[] = {
      {"box", build_box_mesh(2.0f), M::object, nothing},
      {"grid cube", test::grid_cube_mesh(2), M::object, nothing},
      {"torus", test::quad_torus_mesh(8, 6), M::object, nothing},
      {"cylinder", build_cylinder_mesh(8), M::object, nothing},
      {"box, one edge", build_box_mesh(2.0f), M::edge, one_edge},
      {"box, chain", build_box_mesh(2.0f), M::edge, chain},
      {"box, corner", build_box_mesh(2.0f), M::edge, corner},
      {"box, face boundary", build_box_mesh(2.0f), M::edge, boundary},
      {"cylinder, one edge", build_cylinder_mesh(8), M::edge, one_edge},
      {"cylinder, corner", build_cylinder_mesh(8), M::edge, corner},
      {"torus, one edge", test::quad_torus_mesh(8, 6), M::edge, one_edge},
      {"box, one face", build_box_mesh(2.0f), M::face, one_face},
      {"box, all faces", build_box_mesh(2.0f), M::face, all_faces},
      {"cylinder, cap", build_cylinder_mesh(8), M::face, one_face},
      {"torus, one face", test::quad_torus_mesh(8, 6), M::face, one_face},
  };
  for (const Row& row : rows) {
    for (const std::uint8_t segments : {1, 2, 3, 4, 5, 6, 7, 8, 12, 20}) {
      // Names the row and the segment count in any failure reported from the rest of the loop
      // body.
      SCOPED_TRACE(::testing::Message() << row.name << ", " << int(segments) << " segments");
      // Starts from a copy of the row's mesh for each segment count, not from the result of the
      // bevel before it.
      Document document = document_of_mesh(row.mesh);
      document.selection = select(row.mode, {id_of(1)});
      row.pick(document.selection, document.model.objects.front().mesh);
      // Has to be computed before the commit, which replaces the mesh the bound is worked out
      // from.
      const DocumentSize bound = bevel_result_bound(document, document.model.objects.front(), segments);
      const EditOutcome outcome = commit_bevel(document, 0.1f, segments);
      ASSERT_TRUE(outcome.has_value());
      // A refused combination makes nothing, so there is no new size to hold against the bound.
      if (!outcome->changed) continue;
      const DocumentSize made = object_size(document.model.objects.front());
      // The bound may be higher than the real size but not lower: if it were too low, a bevel past
      // a document limit could pass the check made before computing. The loop index doubles as the
      // DocumentMeasure value, so the enum has to follow the order of counts.
      for (std::size_t i = 0; i < kDocumentMeasureCount; ++i) {
        EXPECT_GE(bound.counts[i], made.counts[i]) << document_measure_name(static_cast<DocumentMeasure>(i));
      }
    }
  }
}

// Eight segments of a 52,488-face torus would make 4,251,528 faces, past the
// document's 4,194,304: refused before any of it is computed, naming both.
TEST(BevelResultBound, EightSegmentsOfALargeTorusAreRefusedAtOnce) {
  Document document = document_of_mesh(test::quad_torus_mesh(162, 324));
  document.selection = select(SelectionMode::object, {id_of(1)});
  // Asks for the refusal directly, without a commit, so the answer rests on the bound and the mesh
  // is not beveled here.
  const auto refused = bevel_refusal(document, 0.01f, 8);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, CommandFailureKind::beyond_limit);
  EXPECT_EQ(refused->limit.measure, DocumentMeasure::faces);
  // A closed grid of quads has one vertex and two edges for each face. With n segments a face
  // leaves 1 face, its two edges 2n and its vertex n², together (n + 1)². For 8 segments that is
  // 81 per face, and 52,488 * 81 = 4,251,528.
  EXPECT_EQ(refused->limit.size, 162u * 324u * 81u);
  EXPECT_EQ(refused->limit.limit, kDocumentLimits.faces);
  // Seven segments give 64 faces for each old one, 52,488 * 64 = 3,359,232, which stays under the
  // limit. The pair of calls pins the refusal to the step from 7 to 8.
  EXPECT_FALSE(bevel_refusal(document, 0.01f, 7));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
