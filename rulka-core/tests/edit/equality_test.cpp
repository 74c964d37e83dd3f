/*
 * Pins down what counts as equal when two document edits are compared with edits_equal. A table of
 * small edits covers kinds, order, sets, floats, JSON numbers and empty payloads, and a second
 * test covers whole meshes. Small builders supply payloads that differ in one chosen value, so a
 * failing row points at that value.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "rulka/core/document/document_edit.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// The expected result holds for both directions, a against b and b against a. The name is printed
// when a row fails.
struct Case {
  std::string name;
  DocumentEdit a;
  DocumentEdit b;
  bool equal;
};

// The id and the bytes are fixed, so two overlays from here can differ in opacity alone.
ReferenceImageOverlay overlay_with(float opacity) {
  ReferenceImageOverlay overlay;
  overlay.id = id_of(40);
  overlay.image_data = SharedBytes({1, 2, 3});  // separate allocations with equal bytes
  overlay.opacity = opacity;
  return overlay;
}

// Takes a JSON value and not a number, so that a row can set the integer 5 against the float 5.0.
edit::SetProjectMetadata metadata_created_at(JsonValue created) {
  ProjectMetadata metadata;
  metadata.created_at = std::move(created);
  return {"T", metadata};
}

// Ids go in as listed, which lets two rows build the same set in opposite orders. The active id is
// not checked against the set.
SelectionState selection_of(std::vector<std::uint64_t> objects, std::optional<std::uint64_t> active) {
  SelectionState selection;
  for (const std::uint64_t n : objects) selection.object_ids.insert(id_of(n));
  if (active) selection.active_object_id = id_of(*active);
  return selection;
}

TEST(EditsEqual, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Uuid a = id_of(1), b = id_of(2);
  const Transform t{{1, 2, 3}, {}, {1, 1, 1}};
  Transform zero_plus{}, zero_minus{};
  // Under IEEE rules -0 equals +0 although the bits differ, and NaN is unequal even to itself. A
  // comparison of raw bytes would get both rows wrong.
  zero_minus.position.x = -0.0f;
  Transform with_nan = t;
  with_nan.rotation.y = nan;
  IdSet forwards, backwards;
  for (std::uint64_t n = 1; n <= 30; ++n) forwards.insert(id_of(n));
  // The counter is unsigned, but the loop stops at 0 before it could wrap. Both sets end with the
  // same thirty ids, inserted in opposite orders.
  for (std::uint64_t n = 30; n >= 1; --n) backwards.insert(id_of(n));

  // Order matters in lists and batches but not in sets. Two edits of different kinds are unequal
  // even when both are empty or would do the same. Positions compare without tolerance: floats
  // near 3 lie about 0.00000024 apart, so 3.0000002f is the very next value after 3 and already
  // makes a difference.
  const std::vector<Case> cases{
      {"same kind, same payload", edit::SetObjectTransform{a, t}, edit::SetObjectTransform{a, t}, true},
      {"different kinds, same effect", edit::SetObjectTransform{a, t}, edit::SetObjectTransforms{{{a, t}}}, false},
      {"different object", edit::SetObjectTransform{a, t}, edit::SetObjectTransform{b, t}, false},
      {"-0 equals +0", edit::SetObjectTransform{a, zero_plus}, edit::SetObjectTransform{a, zero_minus}, true},
      {"NaN equals nothing", edit::SetObjectTransform{a, with_nan}, edit::SetObjectTransform{a, with_nan}, false},
      {"hidden faces compare as sets", edit::SetHiddenFaces{{{forwards, a}}}, edit::SetHiddenFaces{{{backwards, a}}},
       true},
      {"delete lists compare in order", edit::DeleteObjects{{a, b}}, edit::DeleteObjects{{b, a}}, false},
      {"batch members compare in order", edit::Batch{{edit::RenameObject{"x", a}, edit::RenameObject{"y", b}}},
       edit::Batch{{edit::RenameObject{"y", b}, edit::RenameObject{"x", a}}}, false},
      {"nested batches", edit::Batch{{edit::Batch{{edit::DeleteObjects{{a}}}}}},
       edit::Batch{{edit::Batch{{edit::DeleteObjects{{a}}}}}}, true},
      {"no overlay equals no overlay", edit::SetReferenceImage{}, edit::SetReferenceImage{}, true},
      {"same picture bytes", edit::SetReferenceImage{overlay_with(0.5f)}, edit::SetReferenceImage{overlay_with(0.5f)},
       true},
      {"same picture, other opacity", edit::SetReferenceImage{overlay_with(0.5f)},
       edit::SetReferenceImage{overlay_with(0.6f)}, false},
      {"integer against float time", metadata_created_at(JsonValue(std::uint64_t{5})),
       metadata_created_at(JsonValue(5.0)), false},
      {"equal float times", metadata_created_at(JsonValue(5.0)), metadata_created_at(JsonValue(5.0)), true},
      {"empty batches", edit::Batch{}, edit::Batch{}, true},
      {"empty lists of a kind", edit::SetObjectTransforms{}, edit::SetObjectTransforms{}, true},
      {"empty lists of two kinds", edit::SetObjectTransforms{}, edit::SetObjectVisibilities{}, false},
      {"merge selections as sets", edit::MergeProject{{}, selection_of({1, 2, 3}, 1)},
       edit::MergeProject{{}, selection_of({3, 2, 1}, 1)}, true},
      {"merge selections, other active", edit::MergeProject{{}, selection_of({1, 2}, 1)},
       edit::MergeProject{{}, selection_of({1, 2}, 2)}, false},
      {"vertex positions", edit::SetVertexPositions{{{a, b, {1, 2, 3}}}},
       edit::SetVertexPositions{{{a, b, {1, 2, 3.0000002f}}}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edits_equal(c.a, c.b), c.equal) << c.name;
    // Swapping the sides catches a comparison that looks only at what its first argument holds.
    EXPECT_EQ(edits_equal(c.b, c.a), c.equal) << c.name << " (swapped)";
  }
}

TEST(EditsEqual, WholeMeshesCompareElementByElement) {
  const Mesh mesh = test::cube_mesh();
  // The changes sit in the last vertex and the last edge, so a comparison that stops early or
  // skips the edges would miss them.
  Mesh moved = mesh;
  moved.vertices.back().position.z += 0.5f;
  Mesh creased = mesh;
  creased.edges.back().crease = 0.5f;
  const Uuid a = id_of(1);
  EXPECT_TRUE(edits_equal(edit::SetObjectMeshes{{{mesh, a}}}, edit::SetObjectMeshes{{{mesh, a}}}));
  EXPECT_FALSE(edits_equal(edit::SetObjectMeshes{{{mesh, a}}}, edit::SetObjectMeshes{{{moved, a}}}));
  EXPECT_FALSE(edits_equal(edit::SetObjectMeshes{{{mesh, a}}}, edit::SetObjectMeshes{{{creased, a}}}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
