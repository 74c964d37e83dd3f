/*
 * Drives gizmo drags from begin through apply to end or cancel and checks positions, mirror
 * partners and undo history. Beginning a drag takes a snapshot of the selected items and finds the
 * vertices that mirror them; later steps work from that snapshot, so their offsets are totals and
 * not increments. Applied steps share one undo entry until the drag ends, and a cancel puts back
 * the earlier state. The partner search is also compared with a plain scan of the mesh, and
 * selection extents and symmetry switches are checked on their own.
 */
#include "rulka/core/command/gizmo_drag.hpp"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "command_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/geometry/axis_combinations.hpp"

namespace rulka::test {
namespace RULKA_UNITY_ID {

TransformOperation translate(Vector3 offset) { return TransformOperation{TransformOperation::Translate{offset}}; }

// Vertices A (1, 2, 3) and its mirror B (-1, 2, 3), and C off the plane pair.
struct SymmetricPair {
  Document document;
  Uuid object = id_of(1);
  Uuid a, b;
};

// The offset shifts B along Y away from the exact mirror point of A, so a test can place it inside
// or outside the search tolerance.
SymmetricPair symmetric_pair(float partner_offset = 0.0f) {
  // The same seed in each call gives two pairs the same vertex ids. The test that compares the
  // models of two separate documents depends on this.
  ScopedSeededIds ids(7);
  Mesh mesh = mesh_from_polygons({{1, 2, 3}, {-1, 2 + partner_offset, 3}, {0, 0, 0}}, {{0, 1, 2}});
  SymmetricPair pair{document_with_objects({object_with_mesh(id_of(1), mesh)}), id_of(1), {}, {}};
  pair.a = mesh.vertices[0].id;
  pair.b = mesh.vertices[1].id;
  // A alone is selected; B can move only if the drag finds it as the mirror partner.
  pair.document.selection = selection_of(SelectionMode::vertex, {pair.object}, {pair.a});
  pair.document.model.symmetry.axes.insert(SymmetryAxis::x);
  return pair;
}

Vector3 position(const Document& document, const Uuid& object, const Uuid& vertex) {
  return position_of(object_of(document, object).mesh, vertex);
}

TEST(GizmoDrag, WholeDragIsOneUndoStepAndEndsWhereOneStepWould) {
  SymmetricPair many = symmetric_pair();
  SymmetricPair once = symmetric_pair();
  const ProjectModel before = many.document.model;

  const auto drag = begin_gizmo_drag(many.document, TransformCenter::selection);
  ASSERT_TRUE(drag);
  // The offset is the total since the start: step 10 passes 0.5 and A goes from 1 to 1.5. If steps
  // were added up, the sum would be 2.75.
  for (int step = 1; step <= 10; ++step) {
    ASSERT_TRUE(changed(apply_gizmo_drag(many.document, *drag, translate({0.05f * step, 0, 0}))));
  }
  end_gizmo_drag(many.document, *drag);
  const auto single = begin_gizmo_drag(once.document, TransformCenter::selection);
  // The offset is written as the loop's last step computes it, so rounding is the same and the
  // models can be compared exactly.
  ASSERT_TRUE(changed(apply_gizmo_drag(once.document, *single, translate({0.05f * 10, 0, 0}))));

  EXPECT_EQ(many.document.undo_stack.size(), 1u);
  // Every step starts from the drag's start values: no drift, and the mirror
  // partner, which the first step moved, keeps following.
  EXPECT_EQ(many.document.model, once.document.model);
  EXPECT_EQ(position(many.document, many.object, many.a), (Vector3{1.5f, 2, 3}));
  EXPECT_EQ(position(many.document, many.object, many.b), (Vector3{-1.5f, 2, 3}));

  ASSERT_TRUE(undo(many.document));
  EXPECT_EQ(many.document.model, before);
}

// The second drag has the same selection and the same kind of edit as the first, yet must not join
// its undo entry. Each drag ends 0.75 above its own start, so the box finishes at 0.75 + 0.75 =
// 1.5.
TEST(GizmoDrag, SuccessiveDragsAreSeparateStepsEvenInSceneMode) {
  ScopedSeededIds ids(3);
  Document document = document_with_objects({edit_test_object(id_of(1), "Box")});
  document.selection = selection_of(SelectionMode::scene, {id_of(1)});
  for (int drag_number = 1; drag_number <= 2; ++drag_number) {
    const auto drag = begin_gizmo_drag(document, TransformCenter::selection);
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->snapshot.kind, TransformSnapshotKind::objects);
    for (int step = 1; step <= 3; ++step) {
      ASSERT_TRUE(changed(apply_gizmo_drag(document, *drag, translate({0, 0.25f * step, 0}))));
    }
    end_gizmo_drag(document, *drag);
    EXPECT_EQ(document.undo_stack.size(), static_cast<std::size_t>(drag_number));
  }
  EXPECT_EQ(object_of(document, id_of(1)).transform.position, (Vector3{0, 1.5f, 0}));
}

TEST(GizmoDrag, CancelPutsTheDocumentAndHistoryBack) {
  SymmetricPair pair = symmetric_pair();
  Document& document = pair.document;
  // A redo entry from before the drag must come back.
  ASSERT_TRUE(commit_edit(document, edit::SetObjectTransform{pair.object, Transform{{0, 0, 1}, {}, {1, 1, 1}}},
                          CoalescingKey::none()));
  ASSERT_TRUE(undo(document));
  // A full copy, taken when the undone commit sits on the redo stack. New edits normally discard
  // redo entries, so the cancel has to restore that stack as well as the model.
  const Document before = document;

  const auto drag = begin_gizmo_drag(document, TransformCenter::selection);
  ASSERT_TRUE(drag);
  ASSERT_TRUE(changed(apply_gizmo_drag(document, *drag, translate({0.3f, 0, 0}))));
  ASSERT_TRUE(changed(apply_gizmo_drag(document, *drag, translate({0.6f, 0, 0}))));
  EXPECT_TRUE(cancel_gizmo_drag(document, *drag));
  EXPECT_EQ(document.model, before.model);
  EXPECT_EQ(document.undo_stack, before.undo_stack);
  EXPECT_EQ(document.redo_stack, before.redo_stack);
  EXPECT_EQ(document.selection, before.selection);
  EXPECT_TRUE(document.last_coalescing_key.is_none());
}

TEST(GizmoDrag, PartnerIsFoundWithinTheTolerance) {
  struct Case {
    float offset;
    bool found;
  };
  // The limit is a distance of 1e-4: an offset of 0.9e-4 is still found and 2e-4 is not.
  for (const Case c : {Case{0.0f, true}, Case{0.5e-4f, true}, Case{0.9e-4f, true}, Case{2e-4f, false}}) {
    SymmetricPair pair = symmetric_pair(c.offset);
    const auto drag = begin_gizmo_drag(pair.document, TransformCenter::selection);
    ASSERT_TRUE(drag);
    ASSERT_TRUE(changed(apply_gizmo_drag(pair.document, *drag, translate({0.5f, 0, 0}))));
    const Vector3 b = position(pair.document, pair.object, pair.b);
    if (c.found) {
      // A partner that was found lands on the exact mirror of A, with y = 2, so its small starting
      // offset disappears.
      EXPECT_EQ(b, (Vector3{-1.5f, 2, 3})) << c.offset;
    } else {
      EXPECT_EQ(b, (Vector3{-1, 2 + c.offset, 3})) << c.offset;
    }
  }
}

TEST(GizmoDrag, DraggingBothOfAPairMovesEachByTheOperation) {
  SymmetricPair pair = symmetric_pair();
  // With B selected too, it is moved by the operation itself: -1 + 0.5 = -0.5. Treated as a
  // partner it would end at -1.5.
  pair.document.selection.vertex_ids.insert(pair.b);
  const auto drag = begin_gizmo_drag(pair.document, TransformCenter::selection);
  ASSERT_TRUE(drag);
  EXPECT_TRUE(drag->partners.empty());
  ASSERT_TRUE(changed(apply_gizmo_drag(pair.document, *drag, translate({0.5f, 0, 0}))));
  EXPECT_EQ(position(pair.document, pair.object, pair.b), (Vector3{-0.5f, 2, 3}));
}

TEST(GizmoDrag, VanishedVertexFailsWithItsObjectAndChangesNothing) {
  SymmetricPair pair = symmetric_pair();
  const auto drag = begin_gizmo_drag(pair.document, TransformCenter::selection);
  ASSERT_TRUE(drag);
  // A is the first vertex of the mesh and the only one in the snapshot. It is removed after the
  // drag began, so the snapshot now names a vertex that does not exist.
  pair.document.model.objects[0].mesh.vertices.erase(pair.document.model.objects[0].mesh.vertices.begin());
  const ProjectModel before = pair.document.model;
  const EditOutcome outcome = apply_gizmo_drag(pair.document, *drag, translate({0.5f, 0, 0}));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().object_id, pair.object);
  EXPECT_EQ(pair.document.model, before);
  // Measuring with the same stale snapshot does not fail; with no vertex left to measure the
  // extent is 0.
  EXPECT_EQ(selection_extent_along_axis(pair.document, drag->snapshot, {1, 0, 0}), 0.0f);
}

// The partners as a scan of the whole mesh finds them, one vertex at a time.
std::vector<SymmetryPartner> brute_force_partners(const ProjectModel& model, const TransformSnapshot& snapshot) {
  std::vector<std::uint8_t> masks;
  for (const auto& combination : enabled_axis_combinations(model.symmetry.axes)) {
    std::uint8_t mask = 0;
    // One bit per axis: axes 0 and 2 give 1 | 4 = 5, which flips x and z below.
    for (const auto axis : combination) mask |= static_cast<std::uint8_t>(1u << axis);
    masks.push_back(mask);
  }
  std::vector<SymmetryPartner> partners;
  // Maps an object and vertex to its place in partners, so a vertex reached by several mirrors is
  // listed once.
  std::map<std::pair<Uuid, Uuid>, std::size_t> slots;
  IdSet moved;
  for (const auto& entry : snapshot.vertices) moved.insert(entry.vertex_id);
  for (std::size_t i = 0; i < snapshot.vertices.size(); ++i) {
    const auto& entry = snapshot.vertices[i];
    const SceneObject* object = find_object(model, entry.object_id);
    for (const std::uint8_t mask : masks) {
      Vector3 m = entry.position;
      if (mask & 1) m.x = -m.x;
      if (mask & 2) m.y = -m.y;
      if (mask & 4) m.z = -m.z;
      for (const Vertex& v : object->mesh.vertices) {
        // Dragged vertices get the operation directly and must not also follow as partners.
        if (moved.contains(v.id)) continue;
        const float dx = v.position.x - m.x, dy = v.position.y - m.y, dz = v.position.z - m.z;
        // This compares squared lengths: 1e-8 is the square of the tolerance 1e-4. A vertex
        // exactly at the limit still counts.
        if (dx * dx + dy * dy + dz * dz > 1e-8f) continue;
        const SymmetryPartner partner{i, v.id, mask};
        const auto [slot, inserted] = slots.try_emplace({entry.object_id, v.id}, partners.size());
        if (inserted) {
          partners.push_back(partner);
        } else {
          // A later hit replaces the source and mask but keeps the place of the first hit, so the
          // order of the list comes from first hits and its content from last ones.
          partners[slot->second] = partner;
        }
        // The first match in mesh order wins, even if a nearer vertex follows. This leaves the
        // vertex loop alone; the next mask is still tried.
        break;
      }
    }
  }
  return partners;
}

TEST(GizmoDrag, SpatialHashFindsWhatAFullScanFinds) {
  ScopedSeededIds ids(11);
  std::mt19937 rng(5);
  // Points on a fine lattice near the mirror planes, with near-duplicates,
  // so that cells, neighbours and the first-in-mesh-order rule all matter.
  std::uniform_int_distribution<int> lattice(-6, 6);
  std::vector<Vector3> points;
  for (int i = 0; i < 600; ++i) {
    // The spacing is below the tolerance, so near misses and several candidates occur: a point one
    // step off (0.6e-4) matches, and one two steps off (1.2e-4) does not. Y is centred on 1, so
    // mirrors that flip Y land near -1, where there are no points.
    points.push_back(Vector3{lattice(rng) * 0.6e-4f, lattice(rng) * 0.6e-4f + 1.0f, lattice(rng) * 0.6e-4f});
  }
  Mesh mesh = mesh_from_polygons(points, {{0, 1, 2}});
  Document document = document_with_objects({object_with_mesh(id_of(1), mesh)});
  document.model.symmetry.axes = SymmetryAxisSet{SymmetryAxis::x, SymmetryAxis::y, SymmetryAxis::z};
  IdSet dragged;
  // Every third vertex is dragged; the others remain as possible partners.
  for (std::size_t i = 0; i < mesh.vertices.size(); i += 3) dragged.insert(mesh.vertices[i].id);
  document.selection = selection_of(SelectionMode::vertex, {id_of(1)}, dragged);
  const TransformSnapshot snapshot = capture_transform_snapshot(document, TransformCenter::selection);
  const std::vector<SymmetryPartner> expected = brute_force_partners(document.model, snapshot);
  // Without this check, two empty lists would compare equal and the test would prove nothing.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(find_symmetry_partners(document.model, snapshot), expected);
}

TEST(GizmoDrag, ObjectDragsIgnoreSymmetryAndExtentMeasuresAlongTheAxis) {
  ScopedSeededIds ids(3);
  Document document = document_with_objects({edit_test_object(id_of(1), "Box", 2.0f)});
  document.model.symmetry.axes.insert(SymmetryAxis::x);
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  const auto drag = begin_gizmo_drag(document, TransformCenter::origin);
  ASSERT_TRUE(drag);
  EXPECT_TRUE(drag->partners.empty());
  // The axis has length 3 but the result is the cube's size of 2, not 6: the length of the axis
  // must not scale the extent.
  EXPECT_FLOAT_EQ(selection_extent_along_axis(document, drag->snapshot, {0, 3, 0}), 2.0f);
  // A zero axis has no direction to measure along, and the answer is 0.
  EXPECT_EQ(selection_extent_along_axis(document, drag->snapshot, {0, 0, 0}), 0.0f);
}

// A resize of a group measures the objects it holds: an empty's own mesh
// has no vertices, and a length of 0 made the least drag scale it thousands
// of times.
TEST(GizmoDrag, ExtentOfAnEmptyIsThatOfItsDescendants) {
  ScopedSeededIds ids(3);
  SceneObject group = edit_test_object(id_of(1), "Group");
  group.mesh = new_empty_mesh();
  group.children_ids = {id_of(2)};
  SceneObject child = edit_test_object(id_of(2), "Box", 2.0f);
  child.parent_id = id_of(1);
  child.transform.position = {3, 0, 0};
  child.children_ids = {id_of(3)};
  SceneObject grandchild = edit_test_object(id_of(3), "Small", 0.5f);
  grandchild.parent_id = id_of(2);
  grandchild.transform.position = {0, 0, -6};
  // The grandchild is listed before its ancestors and the child after the group, so the
  // descendants have to be found through their ids and not by list order.
  Document document = document_with_objects({grandchild, group, child});
  document.selection = selection_of(SelectionMode::object, {id_of(1)});
  const auto drag = begin_gizmo_drag(document, TransformCenter::origin);
  ASSERT_TRUE(drag);
  // The extent is the greatest distance from the group's origin, not the width. The child spans x
  // from 3 to 5, which gives 5 and not 2; along Z the cubes reach from -6 to 2, which gives 6 and
  // not 8.
  EXPECT_FLOAT_EQ(selection_extent_along_axis(document, drag->snapshot, {1, 0, 0}), 5.0f);
  EXPECT_FLOAT_EQ(selection_extent_along_axis(document, drag->snapshot, {0, 0, 1}),
                  6.0f);  // cubes span 0 to their size
}

TEST(GizmoDrag, SymmetrySwitchRaisesTheRevisionOnlyOnChange) {
  ScopedSeededIds ids(3);
  Document document = document_with_objects({edit_test_object(id_of(1), "Box")});
  const std::uint64_t revision = document.revision;
  EXPECT_TRUE(set_symmetry_axis(document, 0, true));
  // Setting an axis to the state it already has reports no change, and so does index 7, which
  // names no axis. Of the four calls, the first alone raises the revision.
  EXPECT_FALSE(set_symmetry_axis(document, 0, true));
  EXPECT_FALSE(set_symmetry_axis(document, 1, false));
  EXPECT_FALSE(set_symmetry_axis(document, 7, true));
  EXPECT_EQ(document.revision, revision + 1);
  // Symmetry switches raise the revision but make no undo entry, so undo does not bring the
  // earlier setting back.
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_TRUE(disable_symmetry(document));
  EXPECT_FALSE(disable_symmetry(document));
  EXPECT_EQ(document.revision, revision + 2);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::test
