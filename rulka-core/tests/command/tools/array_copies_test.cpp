/*
 * Checks commit_array_copies, which repeats the selected objects or faces in a run of steps,
 * either along an offset or turning about a centre. A test builds a small document, sets its
 * selection, fills an ArrayOptions and commits, then reads the results by position in the object
 * list: the sources stay first, the copies follow step by step, and the new group comes last. The
 * selection is an input as much as the options are, so it must be set before the commit. The
 * instance count includes the source, so a count of 3 yields two copies. Further cases cover
 * naming, undo, refused input, aims, parents and cancelling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "rulka/base/work_progress.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "tool_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using namespace test;

// Angles are in radians; this is 90 degrees, so a radial run of four instances with this step
// fills one full circle.
constexpr float kQuarterTurn = 1.5707964f;

// The box is already selected in object mode, so a test can commit straight away or spoil a setup
// that would otherwise succeed.
Document box_document() {
  Document document = document_with_objects({edit_test_object(id_of(1), "Box")});
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  return document;
}

// In offset mode the vector is the step between neighbouring instances, so copy k stands k steps
// from the source.
ArrayOptions offset_options(Vector3 step) {
  ArrayOptions options;
  options.centre_kind = kArrayOffsetMode;
  options.vector = step;
  return options;
}

// For a radial run the tests use centre kind 0 for the world axis, 1 for the selection's centre
// and 2 for a centre read from the vector. The vector is zeroed here, so a test that needs another
// centre sets it afterwards.
ArrayOptions radial_options(std::int32_t centre_kind, std::uint8_t axis, float angle) {
  ArrayOptions options;
  options.centre_kind = centre_kind;
  options.axis = axis;
  options.angle = angle;
  options.vector = {};
  return options;
}

// Returns a reference into the document's object list, so it must not be kept across a commit that
// may grow that list. A missing name records a failure and falls back to the first object, because
// a reference has to refer to something; the list must therefore not be empty.
const SceneObject& named(const Document& document, const std::string& name) {
  for (const SceneObject& object : document.model.objects) {
    if (object.name == name) return object;
  }
  ADD_FAILURE() << "no object named " << name;
  return document.model.objects.front();
}

TEST(ArrayCopies, OffsetRunMakesNamedCopiesUnderAGroupOnANewLayer) {
  Document document = box_document();
  const ProjectModel original = document.model;
  // Three instances are the source and two copies, and the group makes four objects. Copy k lies
  // at k times the step, giving x 2 and 4.
  ASSERT_EQ(commit_array_copies(document, 3, offset_options({2, 0, 0})), changed_outcome());
  ASSERT_EQ(document.model.objects.size(), 4u);
  // These references point into the object list and are last used before the undo below, which may
  // replace the objects they refer to.
  const SceneObject& first = document.model.objects[1];
  const SceneObject& second = document.model.objects[2];
  const SceneObject& group = document.model.objects[3];
  EXPECT_EQ(first.name, "Box Array");
  EXPECT_EQ(second.name, "Box Array 2");
  EXPECT_EQ(group.name, "Array");
  EXPECT_EQ(first.transform.position, (Vector3{2, 0, 0}));
  EXPECT_EQ(second.transform.position, (Vector3{4, 0, 0}));
  EXPECT_EQ(group.children_ids, (std::vector<Uuid>{first.id, second.id}));
  EXPECT_TRUE(group.mesh.vertices.empty());
  EXPECT_TRUE(group.mesh.faces.empty());
  EXPECT_EQ(first.parent_id, group.id);
  ASSERT_EQ(document.model.layers.size(), 2u);
  const SceneLayer& layer = document.model.layers.back();
  EXPECT_EQ(layer.name, "Array");
  for (const SceneObject* object : {&first, &second, &group}) EXPECT_EQ(object->layer_id, layer.id);
  // Fresh element ids, same shape.
  EXPECT_NE(first.mesh.vertices[0].id, original.objects[0].mesh.vertices[0].id);
  EXPECT_EQ(first.mesh.vertices[0].position, original.objects[0].mesh.vertices[0].position);

  // The selection passes from the source to the copies, without the group, and the move tool
  // becomes active so that the fresh copies can be moved at once.
  EXPECT_EQ(document.selection.object_ids, (IdSet{first.id, second.id}));
  EXPECT_EQ(document.selection.active_object_id, first.id);
  EXPECT_EQ(document.active_tool, CommandId::move);
  ASSERT_EQ(document.undo_stack.size(), 1u);
  ASSERT_TRUE(undo(document));
  // One undo entry has to take back the copies, the group and the new layer together, hence the
  // comparison of the whole model.
  EXPECT_EQ(document.model, original);

  // A second run names its layer and group "Array 2".
  ASSERT_TRUE(redo(document));
  // The source is selected again by name of its id, so this run copies the box itself whatever
  // selection the redo left behind.
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  ASSERT_EQ(commit_array_copies(document, 2, offset_options({0, 2, 0})), changed_outcome());
  EXPECT_EQ(document.model.layers.back().name, "Array 2");
  EXPECT_EQ(document.model.objects.back().name, "Array 2");
  // The group is last, so the run's single copy is the one before it. Its number continues past
  // the names already taken, "Box Array" and "Box Array 2".
  EXPECT_EQ(document.model.objects[document.model.objects.size() - 2].name, "Box Array 3");
}

TEST(ArrayCopies, InstanceCountAndRefusals) {
  // Pairs of requested instances and resulting copies. Counts 0 and 1 leave nothing to add to the
  // source, while 200 is cut to 128 instances, which makes 127 copies.
  for (const auto& [count, copies] : {std::pair{0u, 0u}, std::pair{1u, 0u}, std::pair{2u, 1u}, std::pair{200u, 127u}}) {
    Document document = box_document();
    const EditOutcome outcome = commit_array_copies(document, count, offset_options({1, 0, 0}));
    EXPECT_EQ(outcome, copies == 0 ? unchanged_outcome() : changed_outcome()) << count;
    // A run that changes something adds the group as well, so 127 copies give 129 objects with the
    // source.
    const std::size_t expected_objects = copies == 0 ? 1 : copies + 2;
    EXPECT_EQ(document.model.objects.size(), expected_objects) << count;
  }
  // Each entry spoils one aspect of a setup that would otherwise commit, so a refusal can be put
  // down to that aspect.
  const std::vector<std::pair<std::string, std::function<void(Document&, ArrayOptions&)>>> refusals = {
      {"vertex mode", [](Document& d, ArrayOptions&) { d.selection.mode = SelectionMode::vertex; }},
      {"nothing selected", [](Document& d, ArrayOptions&) { d.selection.object_ids.clear(); }},
      {"face mode without faces", [](Document& d, ArrayOptions&) { d.selection.mode = SelectionMode::face; }},
      {"infinite offset", [](Document&, ArrayOptions& o) { o.vector.y = INFINITY; }},
      {"NaN angle", [](Document&, ArrayOptions& o) { o = radial_options(0, 1, NAN); }},
      {"NaN centre",
       [](Document&, ArrayOptions& o) {
         // Kind 2 reads its centre from the vector. The angle is finite here, which leaves the NaN
         // coordinate as the only reason to refuse.
         o = radial_options(2, 1, 1.0f);
         o.vector.z = NAN;
       }},
  };
  for (const auto& [name, spoil] : refusals) {
    Document document = box_document();
    ArrayOptions options = offset_options({1, 0, 0});
    spoil(document, options);
    // Comparing the state from before the call catches a refusal that still left a partial change
    // behind, which the outcome alone would not show.
    const DocumentState before = state_of(document);
    EXPECT_EQ(commit_array_copies(document, 3, options), unchanged_outcome()) << name;
    EXPECT_EQ(state_of(document), before) << name;
  }
}

TEST(ArrayCopies, RadialRunTurnsAboutTheWorldAxis) {
  Document document = box_document();
  document.model.objects[0].transform.position = {1, 0, 0};
  ASSERT_EQ(commit_array_copies(document, 4, radial_options(0, 1, kQuarterTurn)), changed_outcome());
  // A positive quarter turn about Y takes +X to -Z, so (1, 0, 0) goes to (0, 0, -1), then (-1, 0,
  // 0), then (0, 0, 1). A fourth turn would land on the source.
  const std::vector<Vector3> expected = {{0, 0, -1}, {-1, 0, 0}, {0, 0, 1}};
  for (std::size_t k = 0; k < 3; ++k) {
    const Transform& placed = document.model.objects[k + 1].transform;
    EXPECT_NEAR(placed.position.x, expected[k].x, 1e-6f) << k;
    EXPECT_NEAR(placed.position.z, expected[k].z, 1e-6f) << k;
    // The copies turn along with their positions. The third one reads 270 degrees, not the
    // equivalent -90.
    EXPECT_NEAR(placed.rotation.y, kQuarterTurn * static_cast<float>(k + 1), 1e-6f) << k;
  }

  // A source turned by 300 degrees: its first copy's 390 degrees wrap to 30.
  Document turned = box_document();
  // In radians 300 degrees is about 5.236; adding 1.571 gives 6.807, and taking off a full turn of
  // 6.283 leaves 0.524, which is 30 degrees.
  turned.model.objects[0].transform.rotation.y = 300.0f * 0.017453292f;
  ASSERT_EQ(commit_array_copies(turned, 2, radial_options(0, 1, kQuarterTurn)), changed_outcome());
  EXPECT_NEAR(turned.model.objects[1].transform.rotation.y, 30.0f * 0.017453292f, 1e-5f);
}

TEST(ArrayCopies, SelectionCentreIsTheMeanOfTheVertices) {
  // The unit cube at the origin: its vertices' mean is (0.5, 0.5, 0.5), not its origin.
  Document document = box_document();
  // The step is half a turn, so the second copy comes full circle to the source's place; the first
  // one shows where the centre lies.
  ASSERT_EQ(commit_array_copies(document, 3, radial_options(1, 1, kQuarterTurn * 2)), changed_outcome());
  // Half a turn about Y through (0.5, y, 0.5) takes the origin to (1, 0, 1).
  const Vector3 p = document.model.objects[1].transform.position;
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.z, 1.0f, 1e-6f);
}

TEST(ArrayCopies, FaceModeCopiesOnlyTheSelectedFaces) {
  Document document = box_document();
  SceneObject& box = document.model.objects[0];
  // The top at y 1 and the side at x 0 share an edge, so their copy needs 4 + 4 - 2 = 6 vertices
  // rather than 8.
  const Uuid top = face_at(box.mesh, 1, 1.0f);
  const Uuid side = face_at(box.mesh, 0, 0.0f);
  box.hidden_face_ids = {side};
  box.mesh.faces[0].uvs.assign(box.mesh.faces[0].vertex_ids.size(), Vector2{0.25f, 0.75f});
  // Taken by value before the commit: the new objects may move the list's storage, after which the
  // box reference must not be used.
  const Mesh source = box.mesh;
  document.selection = selection_of(SelectionMode::face, {box.id}, {}, {}, {top, side});
  ASSERT_EQ(commit_array_copies(document, 2, offset_options({3, 0, 0})), changed_outcome());
  EXPECT_EQ(object_of(document, id_of(1)).mesh, source);
  const SceneObject& copy = document.model.objects[1];
  ASSERT_EQ(copy.mesh.faces.size(), 2u);
  EXPECT_EQ(copy.mesh.vertices.size(), 6u);
  // Faces keep the source's order; the hidden one stays hidden.
  std::vector<Uuid> in_order;
  for (const Face& face : source.faces) {
    if (face.id == top || face.id == side) in_order.push_back(face.id);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    // The copied faces have new ids, so they are matched with their sources by position in the
    // face list. That works because both lists keep the same order.
    EXPECT_EQ(copy.hidden_face_ids.contains(copy.mesh.faces[i].id), in_order[i] == side);
  }
  EXPECT_EQ(copy.hidden_face_ids.size(), 1u);
  EXPECT_FALSE(copy.components.has_value());
}

TEST(ArrayCopies, CopiesComeStepByStepInSourceOrder) {
  Document document = cubes_document(2);
  // The ids are given in reverse on purpose: the copies must follow the order of the objects in
  // the document, not that of the selection.
  document.selection = selection_of(SelectionMode::object, {id_of(2), id_of(1)});
  ASSERT_EQ(commit_array_copies(document, 3, offset_options({0, 0, 1})), changed_outcome());
  std::vector<std::string> names;
  // Indices 0 and 1 are the sources and 6 is the group, which leaves the four copies at 2 to 5.
  for (std::size_t i = 2; i < 6; ++i) names.push_back(document.model.objects[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"Cube 1 Array", "Cube 2 Array", "Cube 1 Array 2", "Cube 2 Array 2"}));
}

TEST(ArrayCopies, AimsFollowTheCopiesOfTheSameStep) {
  SceneObject camera = edit_test_object(id_of(1), "Camera");
  SceneObject target = edit_test_object(id_of(2), "Target");
  SceneObject outsider = edit_test_object(id_of(3), "Outsider");
  camera.components = SceneComponents{};
  camera.components->aim = AimConstraint{target.id};
  SceneObject watcher = edit_test_object(id_of(4), "Watcher");
  watcher.components = SceneComponents{};
  watcher.components->aim = AimConstraint{outsider.id};
  Document document = document_with_objects({camera, target, outsider, watcher});
  // The outsider is left out of the selection, so it gets no copy and the watcher's copies have
  // nothing new to aim at.
  document.selection = selection_of(SelectionMode::object, {id_of(1), id_of(2), id_of(4)});
  ASSERT_EQ(commit_array_copies(document, 3, offset_options({1, 0, 0})), changed_outcome());
  for (int step = 1; step <= 2; ++step) {
    const std::string suffix = step == 1 ? " Array" : " Array 2";
    const SceneObject& camera_copy = named(document, "Camera" + suffix);
    // Both ends of this aim were copied, so the camera copy of step 2 has to look at the target
    // copy of step 2, not at the original or at step 1.
    EXPECT_EQ(camera_copy.components->aim->target_id, named(document, "Target" + suffix).id);
    // An aim at an object outside the run keeps its original target.
    EXPECT_EQ(named(document, "Watcher" + suffix).components->aim->target_id, id_of(3));
  }
}

// The group sits at the world origin: a source under a moved and turned
// parent keeps its world place in its copies instead of losing the parent.
TEST(ArrayCopies, CopiesOfAParentedSourceDoNotJump) {
  SceneObject parent = edit_test_object(id_of(1), "Parent");
  parent.transform.position = {5, 0, 0};
  parent.transform.rotation = {0, kQuarterTurn, 0};
  SceneObject child = edit_test_object(id_of(2), "Child");
  child.parent_id = parent.id;
  // The parent's quarter turn makes this offset (0, 2, -1), so the child stands at (5, 2, -1) in
  // the world and its first copy belongs at (5, 2, 2).
  child.transform.position = {1, 2, 0};
  Document document = document_with_objects({parent, child});
  document.selection = selection_of(SelectionMode::object, {id_of(2)});
  // A mesh corner is compared rather than the stored position, since the copy's transform is
  // relative to a different parent and its numbers differ from the source's.
  const Vector3 corner = document.model.objects[1].mesh.vertices[6].position;
  const auto source_world = world_position_of_object_point(document.model.objects, id_of(2), corner);
  ASSERT_TRUE(source_world.has_value());
  ASSERT_EQ(commit_array_copies(document, 3, offset_options({0, 0, 3})), changed_outcome());
  for (std::size_t k = 1; k <= 2; ++k) {
    const SceneObject& copy = document.model.objects[k + 1];
    const auto copy_world =
        world_position_of_object_point(document.model.objects, copy.id, copy.mesh.vertices[6].position);
    ASSERT_TRUE(copy_world.has_value());
    EXPECT_NEAR(copy_world->x, source_world->x, 1e-5f) << k;
    EXPECT_NEAR(copy_world->y, source_world->y, 1e-5f) << k;
    // The step runs along the world's Z. Taken in the turned parent's space it would have moved
    // the copies along X instead.
    EXPECT_NEAR(copy_world->z, source_world->z + 3.0f * static_cast<float>(k), 1e-5f) << k;
  }
}

// A long array checks for a cancel between its steps: cancelled, it leaves
// the document as it was; bound to live work it reports its steps.
TEST(ArrayCopies, HonoursTheBoundProgress) {
  Document document = box_document();
  const ProjectModel original = document.model;
  {
    WorkProgress progress;
    // The cancel is requested before the run starts, so the test does not depend on timing. The
    // inner block ends this binding before the second progress is bound.
    progress.request_cancel();
    WorkScope scope(&progress);
    EXPECT_THROW((void)commit_array_copies(document, 5, offset_options({2, 0, 0})), WorkCancelled);
  }
  EXPECT_EQ(document.model, original);
  EXPECT_TRUE(document.undo_stack.empty());
  WorkProgress progress;
  WorkScope scope(&progress);
  ASSERT_EQ(commit_array_copies(document, 5, offset_options({2, 0, 0})), changed_outcome());
  EXPECT_GT(progress.fraction(), 0.5f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
