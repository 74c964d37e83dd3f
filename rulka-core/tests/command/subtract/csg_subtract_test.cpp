/*
 * Runs csg_subtract on small documents and checks the status it returns, the mesh it leaves and
 * how it undoes. The active object is the target and the other selected one the cutter; on success
 * the cutter is deleted and the target's placement is baked into its vertices, which leaves it an
 * identity transform. A refusal comes back as a status inside a successful result, and the
 * document must then be untouched. Expected meshes are judged by world position, enclosed volume
 * and outward winding. The command is one batch on the undo stack, so one undo must restore
 * everything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/csg_subtract.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/history_labels.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::document_with_objects;
using test::edit_test_object;
using test::id_of;
using test::object_of;

const Uuid kTarget = id_of(1);
const Uuid kCutter = id_of(2);
// No object has this id until a test adds one, so it can also stand for a stale selection entry.
const Uuid kThird = id_of(3);

// A 4-unit target cube (0..4) and a unit cutter poking out of its top face
// at (1..2, 1..2, 3.5..4.5), both selected, the target active.
Document overlapping_pair() {
  // The cubes overlap in 1 x 1 x 0.5, so the cut takes 0.5 from the target's 64; cuts of the same
  // size are behind the volume checks further down.
  SceneObject target = edit_test_object(kTarget, "Target", 4);
  SceneObject cutter = edit_test_object(kCutter, "Cutter", 1);
  cutter.transform.position = {1, 1, 3.5f};
  Document document = document_with_objects({std::move(target), std::move(cutter)});
  document.selection.object_ids = {kTarget, kCutter};
  document.selection.active_object_id = kTarget;
  return document;
}

// Gives write access to an object by id. The reference points into the vector, so it must be
// fetched after objects are pushed, since growth may move them; the callers here push first. A
// missing id is recorded as a failure, which does not stop the test, and the first object is
// returned so that there is something to refer to, which needs a non-empty list.
SceneObject& object_ref(Document& document, const Uuid& id) {
  for (SceneObject& o : document.model.objects) {
    if (o.id == id) return o;
  }
  ADD_FAILURE() << "no object";
  return document.model.objects.front();
}

// Each row alters a fresh overlapping pair through its setup and names the status expected. A
// wrong mode or number of ids comes out as needs_two_objects; the row with three ids includes one
// that no object has, so the count is judged before the lookup.
TEST(CsgSubtract, StatusTable) {
  struct Case {
    std::string name;
    std::function<void(Document&)> setup;
    CsgSubtractStatusKind expected;
  };
  const std::vector<Case> cases = {
      {"face mode", [](Document& d) { d.selection.mode = SelectionMode::face; },
       CsgSubtractStatusKind::needs_two_objects},
      {"one object", [](Document& d) { d.selection.object_ids = {kTarget}; }, CsgSubtractStatusKind::needs_two_objects},
      {"three objects", [](Document& d) { d.selection.object_ids.insert(kThird); },
       CsgSubtractStatusKind::needs_two_objects},
      {"stale id",
       [](Document& d) {
         d.selection.object_ids = {kTarget, kThird};
       },
       CsgSubtractStatusKind::missing_objects},
      {"hidden cutter", [](Document& d) { object_ref(d, kCutter).is_visible = false; },
       CsgSubtractStatusKind::needs_visible_objects},
      {"hidden ancestor of the cutter",
       [](Document& d) {
         // The cutter itself stays visible; only the parent is hidden, and that hides the cutter
         // as well.
         SceneObject parent = edit_test_object(kThird, "Parent", 1);
         parent.is_visible = false;
         d.model.objects.push_back(std::move(parent));
         object_ref(d, kCutter).parent_id = kThird;
       },
       CsgSubtractStatusKind::needs_visible_objects},
      {"cutter far away",
       [](Document& d) {
         object_ref(d, kCutter).transform.position = {10, 10, 10};
       },
       CsgSubtractStatusKind::cutter_misses_target},
      // Resting on the target from outside: nothing taken, whatever it touches.
      {"cutter touching a face from outside",
       [](Document& d) {
         // The cutter now spans x = 4..5 and shares only the plane x = 4 with the target. The next
         // two rows shrink the contact to a line at x = y = 4 and to the single point (4, 4, 4).
         object_ref(d, kCutter).transform.position = {4, 1, 1};
       },
       CsgSubtractStatusKind::cutter_misses_target},
      {"cutter touching an edge from outside",
       [](Document& d) {
         object_ref(d, kCutter).transform.position = {4, 4, 1};
       },
       CsgSubtractStatusKind::cutter_misses_target},
      {"cutter touching a corner from outside",
       [](Document& d) {
         object_ref(d, kCutter).transform.position = {4, 4, 4};
       },
       CsgSubtractStatusKind::cutter_misses_target},
      // A cylinder as wide and as tall as the box leaves four corner pieces
      // meeting along the lines where it touches the box's sides.
      {"cylinder touching the box's sides",
       [](Document& d) {
         object_ref(d, kTarget).mesh = default_box_mesh();
         object_ref(d, kCutter).mesh = build_cylinder_mesh(16);
         object_ref(d, kCutter).transform.position = {};
       },
       CsgSubtractStatusKind::result_not_solid},
      {"cutter inside out",
       [](Document& d) {
         // Reversing the vertex order turns each face's normal round, so the mesh is still closed
         // but encloses a negative volume.
         for (Face& face : object_ref(d, kCutter).mesh.faces)
           std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
       },
       CsgSubtractStatusKind::cutter_inside_out},
      {"cutter passing through itself",
       [](Document& d) {
         // A second box inside the same mesh, overlapping the first.
         Mesh& mesh = object_ref(d, kCutter).mesh;
         Mesh other = edit_test_object(id_of(77), "Other", 1).mesh;
         // The cutter's own cube spans 0..1 on each axis and the copy 0.5..1.5, 0.3..1.3 and
         // 0.2..1.2, so their faces cross instead of lying in shared planes.
         for (Vertex& v : other.vertices) v.position = v.position + Vector3{0.5f, 0.3f, 0.2f};
         mesh.vertices.insert(mesh.vertices.end(), other.vertices.begin(), other.vertices.end());
         mesh.faces.insert(mesh.faces.end(), other.faces.begin(), other.faces.end());
         mesh.edges.insert(mesh.edges.end(), other.edges.begin(), other.edges.end());
       },
       CsgSubtractStatusKind::cutter_self_intersecting},
      {"target inside out",
       [](Document& d) {
         for (Face& face : object_ref(d, kTarget).mesh.faces)
           std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
       },
       CsgSubtractStatusKind::target_inside_out},
      {"target parent missing", [](Document& d) { object_ref(d, kTarget).parent_id = id_of(99); },
       CsgSubtractStatusKind::subtraction_rejected},
      {"parent cycle, all visible",
       [](Document& d) {
         // The node and the cutter become each other's parent, so a walk up the ancestors that
         // waits for a root would never end. Visibility must still resolve and the cut must
         // commit.
         SceneObject node = edit_test_object(kThird, "Node", 1);
         node.mesh = Mesh{};
         node.parent_id = kCutter;
         d.model.objects.push_back(std::move(node));
         object_ref(d, kCutter).parent_id = kThird;
       },
       CsgSubtractStatusKind::committed},
      {"overlapping", [](Document&) {}, CsgSubtractStatusKind::committed},
      // Over the target's top edge: beyond the ring method, done exactly.
      {"overlapping an edge",
       [](Document& d) {
         // The cutter spans 3.5..4.5 in both x and z, so it straddles the edge where x = 4 and z =
         // 4 meet and opens two of the target's faces.
         object_ref(d, kCutter).transform.position = {3.5f, 1, 3.5f};
       },
       CsgSubtractStatusKind::committed},
      {"open cutter over an edge",
       [](Document& d) {
         object_ref(d, kCutter).transform.position = {3.5f, 1, 3.5f};
         object_ref(d, kCutter).mesh.faces.pop_back();
       },
       CsgSubtractStatusKind::cutter_not_closed},
      {"no active object: first in document order is the target",
       [](Document& d) { d.selection.active_object_id.reset(); }, CsgSubtractStatusKind::committed},
  };
  for (const Case& c : cases) {
    ScopedSeededIds ids(7);
    Document document = overlapping_pair();
    c.setup(document);
    const ProjectModel before = document.model;
    const SelectionState selection_before = document.selection;
    const auto result = csg_subtract(document);
    ASSERT_TRUE(result.has_value()) << c.name;
    EXPECT_EQ(result->kind, c.expected) << c.name;
    if (c.expected != CsgSubtractStatusKind::committed) {
      EXPECT_EQ(document.model, before) << c.name;
      EXPECT_EQ(document.selection, selection_before) << c.name;
      EXPECT_TRUE(document.undo_stack.empty()) << c.name;
      EXPECT_EQ(result->added, 0u) << c.name;
    } else {
      EXPECT_GT(result->added, 0u) << c.name;
      EXPECT_GT(result->removed, 0u) << c.name;
      EXPECT_EQ(document.model.objects.size(), before.objects.size() - 1) << c.name;
      EXPECT_EQ(document.selection.object_ids, IdSet{kTarget}) << c.name;
      // In the last row no object was active beforehand, and the target must be made active all
      // the same.
      EXPECT_EQ(document.selection.active_object_id, kTarget) << c.name;
    }
  }
  EXPECT_STREQ(csg_subtract_message_id(CsgSubtractStatusKind::committed), "csg-subtraction-committed");
  EXPECT_STREQ(csg_subtract_message_id(CsgSubtractStatusKind::cutter_inside_out), "csg-cutter-inside-out");
  EXPECT_STREQ(csg_subtract_message_id(CsgSubtractStatusKind::needs_visible_objects), "csg-needs-visible-objects");
  EXPECT_STREQ(csg_subtract_message_id(CsgSubtractStatusKind::result_not_solid), "csg-result-not-solid");
  // No row above produces this status, so only its message id is covered.
  EXPECT_STREQ(csg_subtract_message_id(CsgSubtractStatusKind::result_too_fine), "csg-result-too-fine");
}

TEST(CsgSubtract, OneUndoRestoresBothObjectsAndTheAnimation) {
  ScopedSeededIds ids(11);
  Document document = overlapping_pair();
  document.model.objects.push_back(edit_test_object(kThird, "Third", 1));
  TransformAnimationClip clip;
  clip.id = id_of(50);
  // One track per object, so the test can tell the removal of the cutter's track from the survival
  // of the others and their order.
  for (const Uuid& target : {kTarget, kCutter, kThird}) {
    ObjectTransformTrack track;
    track.id = new_uuid();
    track.target_object_id = target;
    clip.tracks.push_back(track);
  }
  document.model.animation.clips.push_back(clip);
  // Both move by 0.5 in x, so the overlap stays the same while the target gets a placement to
  // bake.
  object_ref(document, kTarget).transform.position = {0.5f, 0, 0};
  object_ref(document, kCutter).transform.position = {1.5f, 1, 3.5f};
  const ProjectModel before = document.model;
  const SelectionState selection_before = document.selection;

  const auto result = csg_subtract(document);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->kind, CsgSubtractStatusKind::committed);
  ASSERT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(undo_label(document), "history-edit");
  // Animation, UV state, mesh with placement, deletion: no children to keep.
  const edit::Batch* batch = document.undo_stack.back().forward.get_if<edit::Batch>();
  ASSERT_NE(batch, nullptr);
  ASSERT_EQ(batch->edits.size(), 4u);
  EXPECT_TRUE(batch->edits[0].is<edit::SetAnimation>());
  EXPECT_TRUE(batch->edits[1].is<edit::SetObjectUv>());
  EXPECT_TRUE(batch->edits[2].is<edit::SetMeshesAndTransforms>());
  EXPECT_TRUE(batch->edits[3].is<edit::DeleteObjects>());
  EXPECT_EQ(document.last_coalescing_key, CoalescingKey::none());
  const SceneObject& target = object_of(document, kTarget);
  EXPECT_EQ(target.transform, Transform{});
  EXPECT_EQ(target.pivot, Vector3{});
  // The old placement lives in the vertices now.
  float min_x = 100;
  // The cube's low side was at local x = 0 with position x = 0.5, and with the transform now
  // identity the vertices themselves must start at 0.5.
  for (const Vertex& v : target.mesh.vertices) min_x = std::min(min_x, v.position.x);
  EXPECT_FLOAT_EQ(min_x, 0.5f);
  ASSERT_EQ(document.model.animation.clips.size(), 1u);
  const auto& tracks = document.model.animation.clips[0].tracks;
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].target_object_id, kTarget);
  EXPECT_EQ(tracks[1].target_object_id, kThird);

  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.model, before);
  EXPECT_EQ(document.selection, selection_before);
}

// The 2-unit box minus the 16-sided cylinder scaled (0.5, 1.5, 0.5) through
// it, with either or both mirrored by their own scale or by a parent's: the
// cut is the same in the world, and the target's new mesh is wound outward
// in its own space.
TEST(CsgSubtract, MirroredTargetsAndCuttersCutAsTheyAreSeen) {
  struct Case {
    const char* name;
    Vector3 target_scale, cutter_scale;
    std::optional<Vector3> target_parent_scale, cutter_parent_scale;
  };
  const Case cases[] = {
      {"target mirrored in x", {-1, 1, 1}, {0.5f, 1.5f, 0.5f}, {}, {}},
      {"cutter mirrored in y", {1, 1, 1}, {0.5f, -1.5f, 0.5f}, {}, {}},
      {"target turned by two mirrors", {-1, -1, 1}, {0.5f, 1.5f, 0.5f}, {}, {}},
      {"both mirrored in all three axes", {-1, -1, -1}, {-0.5f, -1.5f, -0.5f}, {}, {}},
      {"target under a mirroring parent", {1, 1, 1}, {0.5f, 1.5f, 0.5f}, Vector3{-1, 1, 1}, {}},
      {"cutter under a mirroring parent", {1, 1, 1}, {0.5f, 1.5f, 0.5f}, {}, Vector3{1, 1, -1}},
  };
  for (const Case& c : cases) {
    ScopedSeededIds ids(23);
    SceneObject target = edit_test_object(kTarget, "Box", 1);
    target.mesh = default_box_mesh();
    target.transform.scale = c.target_scale;
    SceneObject cutter = edit_test_object(kCutter, "Cylinder", 1);
    cutter.mesh = build_cylinder_mesh(16);
    cutter.transform.scale = c.cutter_scale;
    // The cylinder's volume in the world, for the reference.
    Mesh cylinder_world = cutter.mesh;
    // The scale is written without signs, unlike c.cutter_scale: mirroring does not change how
    // much is removed, but an odd number of flips would turn the signed volume negative.
    for (Vertex& v : cylinder_world.vertices) {
      v.position = {v.position.x * 0.5f, v.position.y * 1.5f, v.position.z * 0.5f};
    }
    // The scaled cylinder is 3 units tall and the box 2, so two thirds of the cylinder's volume
    // lies inside the box and is removed.
    const double removed = test::signed_volume(cylinder_world) * 2.0 / 3.0;
    std::vector<SceneObject> objects;
    // A parent is created only in the rows that give a scale for it. The tuples point at the local
    // target and cutter, so the loop has to finish before these are moved into the list.
    for (const auto& [child, parent_scale, parent_id] :
         {std::tuple{&target, c.target_parent_scale, id_of(5)}, std::tuple{&cutter, c.cutter_parent_scale, id_of(6)}}) {
      if (!parent_scale) continue;
      SceneObject parent = edit_test_object(parent_id, "Mirror", 1);
      parent.mesh = Mesh{};
      parent.transform.scale = *parent_scale;
      child->parent_id = parent_id;
      objects.push_back(std::move(parent));
    }
    objects.push_back(std::move(target));
    objects.push_back(std::move(cutter));
    Document document = document_with_objects(std::move(objects));
    document.selection.object_ids = {kTarget, kCutter};
    document.selection.active_object_id = kTarget;
    const auto result = csg_subtract(document);
    ASSERT_TRUE(result.has_value()) << c.name;
    ASSERT_EQ(result->kind, CsgSubtractStatusKind::committed) << c.name;
    const Mesh& mesh = object_of(document, kTarget).mesh;
    EXPECT_TRUE(test::is_closed_outward_mesh(mesh)) << c.name;
    // The box holds 2 * 2 * 2 = 8. The target and its parent have scales of 1 or -1 here, so the
    // volume in the target's own space equals the one in the world.
    EXPECT_NEAR(test::signed_volume(mesh), 8.0 - removed, 1e-5) << c.name;
  }
}

// Where a vertex of `object` is in the world.
Vector3 world_of(const Document& document, const Uuid& object_id, Vector3 local) {
  const auto p = world_position_of_object_point(document.model.objects, object_id, local);
  EXPECT_TRUE(p.has_value());
  return p.value_or(Vector3{});
}

TEST(CsgSubtract, CutterUnderARotatedParentCutsWhereItIsSeen) {
  ScopedSeededIds ids(13);
  Document document = overlapping_pair();
  // A quarter turn about Z maps (x, y) to (-y, x): the cutter's local
  // placement (1..2, -3..-2) lands at (2..3, 1..2) in the world, inside the
  // target's top. Without the parent it would miss the target entirely.
  SceneObject parent = edit_test_object(kThird, "Turntable", 1);
  parent.mesh = Mesh{};
  parent.transform.rotation.z = 1.5707964f;
  document.model.objects.push_back(std::move(parent));
  object_ref(document, kCutter).parent_id = kThird;
  object_ref(document, kCutter).transform.position = {1, -3, 3.5f};

  const auto result = csg_subtract(document);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->kind, CsgSubtractStatusKind::committed);
  const Mesh& mesh = object_of(document, kTarget).mesh;
  EXPECT_TRUE(test::is_closed_outward_mesh(mesh));
  EXPECT_NEAR(test::signed_volume(mesh), 64.0 - 0.5, 1e-3);
  // The floor of the pocket sits under the seen cutter.
  int floor_corners = 0;
  // The target's own top and bottom lie at z = 4 and z = 0, so vertices at z = 3.5 belong to the
  // pocket floor. Each coordinate is compared with the nearer of its two expected values, for x 2
  // when below 2.5 and 3 otherwise.
  for (const Vertex& v : mesh.vertices) {
    if (std::fabs(v.position.z - 3.5f) < 1e-4f) {
      ++floor_corners;
      EXPECT_NEAR(v.position.x, v.position.x < 2.5f ? 2.0f : 3.0f, 1e-4f);
      EXPECT_NEAR(v.position.y, v.position.y < 1.5f ? 1.0f : 2.0f, 1e-4f);
    }
  }
  // The count keeps the loop from passing with no matching vertex, and shows that no extra points
  // were left on the floor.
  EXPECT_EQ(floor_corners, 4);
}

TEST(CsgSubtract, TargetUnderAParentStaysInPlaceAndItsChildrenDoNotMove) {
  ScopedSeededIds ids(17);
  Document document = overlapping_pair();
  SceneObject parent = edit_test_object(id_of(4), "Parent", 1);
  parent.mesh = Mesh{};
  parent.transform.position = {0, 0, 1};
  parent.transform.scale = {2, 2, 2};
  SceneObject child = edit_test_object(kThird, "Child", 1);
  child.transform.position = {5, 0, 0};
  child.transform.rotation.y = 0.3f;
  child.pivot = {0.5f, 0.5f, 0.5f};
  document.model.objects.push_back(std::move(parent));
  document.model.objects.push_back(std::move(child));
  SceneObject& target = object_ref(document, kTarget);
  target.parent_id = id_of(4);
  target.transform.position = {0.25f, 0, 0};
  target.transform.rotation.z = 0.1f;
  object_ref(document, kThird).parent_id = kTarget;
  repair_object_hierarchy(document.model.objects);
  // Put the cutter over the target's top in the world: the parent doubles
  // the 4-unit cube to 8 units and lifts it to z = 1 .. 9.
  object_ref(document, kCutter).transform.position = {3, 3, 8.5f};

  // Position and id are copied because the command replaces the mesh. The id is what finds the
  // same corner again, since its index may differ.
  const Vector3 corner = object_ref(document, kTarget).mesh.vertices[0].position;
  const Uuid corner_id = object_ref(document, kTarget).mesh.vertices[0].id;
  const Vector3 corner_world = world_of(document, kTarget, corner);
  // The child hangs from the target, whose transform is about to be reset, so its world matrix is
  // the thing that must not change.
  const Affine3 child_before = *object_world_matrix(document.model.objects, kThird);

  const auto result = csg_subtract(document);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->kind, CsgSubtractStatusKind::committed);
  const edit::Batch* batch = document.undo_stack.back().forward.get_if<edit::Batch>();
  ASSERT_NE(batch, nullptr);
  // One edit more than for a target without children: the children's transforms are rewritten
  // before the last edit, to make up for the target's reset.
  ASSERT_EQ(batch->edits.size(), 5u);
  EXPECT_TRUE(batch->edits[3].is<edit::SetObjectTransforms>());
  const SceneObject& after = object_of(document, kTarget);
  EXPECT_EQ(after.parent_id, id_of(4));
  EXPECT_EQ(after.transform, Transform{});
  const auto it = std::find_if(after.mesh.vertices.begin(), after.mesh.vertices.end(),
                               [&](const Vertex& v) { return v.id == corner_id; });
  ASSERT_NE(it, after.mesh.vertices.end());
  const Vector3 moved = world_of(document, kTarget, it->position);
  EXPECT_NEAR(moved.x, corner_world.x, 1e-4f);
  EXPECT_NEAR(moved.y, corner_world.y, 1e-4f);
  EXPECT_NEAR(moved.z, corner_world.z, 1e-4f);
  const Affine3 child_after = *object_world_matrix(document.model.objects, kThird);
  // Comparing all four vectors of the matrix covers rotation and scale as well as position.
  for (const auto& [a, b] : {std::pair{child_before.x, child_after.x}, std::pair{child_before.y, child_after.y},
                             std::pair{child_before.z, child_after.z}, std::pair{child_before.t, child_after.t}}) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
  }
  ASSERT_TRUE(undo(document));
  // Undo must also bring back the child's local position, which the command had rewritten.
  EXPECT_EQ(object_of(document, kThird).transform.position, (Vector3{5, 0, 0}));
}

// Deleting the cutter makes its children roots; a target parented to the
// cutter must come out where it was seen, not shifted by the lost parent.
TEST(CsgSubtract, TargetParentedToTheCutterKeepsItsPlace) {
  ScopedSeededIds ids(19);
  Document document = overlapping_pair();
  object_ref(document, kTarget).parent_id = kCutter;
  // Under the cutter at (1, 1, 3.5) this places the target at (-0.5, -0.5, 0) in the world, so the
  // cutter still enters its top by 0.5.
  object_ref(document, kTarget).transform.position = {-1.5f, -1.5f, -3.5f};
  repair_object_hierarchy(document.model.objects);
  const auto result = csg_subtract(document);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->kind, CsgSubtractStatusKind::committed);
  const SceneObject& target = object_of(document, kTarget);
  EXPECT_FALSE(target.parent_id.has_value());
  Vector3 lo{100, 100, 100}, hi{-100, -100, -100};
  for (const Vertex& v : target.mesh.vertices) {
    lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
    hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
  }
  // With the parent gone the vertices hold world positions, from (-0.5, -0.5, 0) to 4 units
  // further on each axis. These values are exact in binary, so they are compared without a
  // tolerance.
  EXPECT_EQ(lo, (Vector3{-0.5f, -0.5f, 0}));
  EXPECT_EQ(hi, (Vector3{3.5f, 3.5f, 4}));
  EXPECT_NEAR(test::signed_volume(target.mesh), 64.0 - 0.5, 1e-3);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
