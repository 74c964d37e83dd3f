/*
 * Checks the functions that read an object's present state out of the model for a list of entries,
 * and the one that works out parent and child links for a move in the hierarchy. For the
 * snapshots, an entry's object id picks what is read, while the other values in the entry are
 * placeholders that must not come back. Vertex entries are the exception: their positions are the
 * input that gets transformed. Results are read by index, so the order of the output is part of
 * what is tested.
 */
#include <gtest/gtest.h>

#include "rulka/core/edit/snapshots.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

const Uuid kA = id_of(1), kB = id_of(2), kC = id_of(3), kM = id_of(4), kMissing = id_of(99);

// A has children M and B; C is at the top level.
Document family() {
  SceneObject m = test::edit_test_object(kM, "M");
  m.parent_id = kA;
  SceneObject b = test::edit_test_object(kB, "B");
  b.parent_id = kA;
  // The model order is A, M, B, C, at indices 0 to 3, and the tests use these indices directly. M
  // stands before B although its id has the higher number.
  return test::document_with_objects({test::edit_test_object(kA, "A"), m, b, test::edit_test_object(kC, "C")});
}

TEST(Snapshots, UnknownObjectFailsWithItsId) {
  const Document document = family();
  // The unknown id sits between two known ones, so the call must fail as a whole instead of
  // returning the entries it could read.
  const std::vector<ObjectMeshEntry> entries{{Mesh{}, kA}, {Mesh{}, kMissing}, {Mesh{}, kB}};
  const auto snapshot = snapshot_object_meshes(document.model, entries);
  ASSERT_FALSE(snapshot.has_value());
  EXPECT_EQ(snapshot.error().object_id, kMissing);
}

TEST(Snapshots, RepeatedEntriesGiveEqualSnapshots) {
  const Document document = family();
  // The two entries carry different hidden sets but name the same object. Equal results show that
  // the sets come from the model and not from the entries.
  const std::vector<HiddenFacesEntry> entries{{IdSet{}, kB}, {IdSet{id_of(7)}, kB}};
  const auto snapshot = snapshot_hidden_faces(document.model, entries);
  ASSERT_TRUE(snapshot.has_value());
  ASSERT_EQ(snapshot->size(), 2u);
  EXPECT_EQ((*snapshot)[0], (*snapshot)[1]);
}

TEST(Snapshots, PlacementsCopyMeshTransformAndPivot) {
  Document document = family();
  document.model.objects[3].pivot = {1, 2, 3};
  document.model.objects[3].transform.position = {4, 5, 6};
  // Empty mesh, default transform and zero pivot: if any of them were passed through, the
  // comparison with C's real values below would fail.
  const std::vector<ObjectMeshPlacement> entries{{Mesh{}, kC, Transform{}, {}}};
  const auto snapshot = snapshot_meshes_and_transforms(document.model, entries);
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ((*snapshot)[0],
            (ObjectMeshPlacement{document.model.objects[3].mesh, kC, document.model.objects[3].transform, {1, 2, 3}}));
}

TEST(Snapshots, DeletedObjectsKeepTheirPositionsAndAreTakenOnce) {
  const Document document = family();
  const std::vector<Uuid> ids{kC, kM, kC};
  const auto snapshot = snapshot_deleted_objects(document.model, ids);
  ASSERT_TRUE(snapshot.has_value());
  // C, M, C gives two results in the order of first mention, C at index 3 and then M at index 1.
  // They are not sorted by index.
  ASSERT_EQ(snapshot->size(), 2u);
  EXPECT_EQ((*snapshot)[0].object.id, kC);
  EXPECT_EQ((*snapshot)[0].index, 3u);
  EXPECT_EQ((*snapshot)[1].object, document.model.objects[1]);
  EXPECT_EQ((*snapshot)[1].index, 1u);
}

TEST(Snapshots, VertexEntriesThroughTheObjectsOwnPlacement) {
  SceneObject child = test::edit_test_object(kB, "B");
  child.parent_id = kA;
  // Scale, then rotation, then translation: (1, 0, 0) becomes (2, 0, 0), a quarter turn about z
  // makes it (0, 2, 0), and the move by 1 in x gives (1, 2, 0). With the parent applied x would be
  // 101.
  child.transform = Transform{{1, 0, 0}, {0, 0, 1.5707964f}, {2, 2, 2}};
  Document document = test::document_with_objects({test::edit_test_object(kA, "A"), child});
  document.model.objects[0].transform.position = {100, 0, 0};  // the parent is not applied
  const std::vector<VertexPositionEntry> entries{{kB, id_of(7), {1, 0, 0}}};
  const auto positions = vertex_entry_world_positions(document.model, entries);
  ASSERT_TRUE(positions.has_value());
  EXPECT_NEAR((*positions)[0].x, 1, 1e-6);
  EXPECT_NEAR((*positions)[0].y, 2, 1e-6);
  EXPECT_NEAR((*positions)[0].z, 0, 1e-6);
  const std::vector<VertexPositionEntry> missing{{kMissing, id_of(7), {}}};
  EXPECT_EQ(vertex_entry_world_positions(document.model, missing).error().object_id, kMissing);
}

TEST(ReparentHierarchyEntries, MovesUnderTheNewParent) {
  const Document document = family();
  // Under A again: listed once, at the end.
  const auto same = reparent_hierarchy_entries(document.model, kM, kA);
  EXPECT_EQ(same[0], (ObjectHierarchyLinks{{kB, kM}, kA, std::nullopt}));
  EXPECT_EQ(same[1], (ObjectHierarchyLinks{{}, kM, kA}));

  const auto moved = reparent_hierarchy_entries(document.model, kM, kC);
  // One entry for each object in model order. B is listed too, although its own links do not
  // change.
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved[0], (ObjectHierarchyLinks{{kB}, kA, std::nullopt}));
  EXPECT_EQ(moved[1], (ObjectHierarchyLinks{{}, kM, kC}));
  EXPECT_EQ(moved[2], (ObjectHierarchyLinks{{}, kB, kA}));
  EXPECT_EQ(moved[3], (ObjectHierarchyLinks{{kM}, kC, std::nullopt}));

  // Without a new parent M becomes a top-level object: it leaves A's children and joins no other
  // list, so C's entry stays without children.
  const auto cleared = reparent_hierarchy_entries(document.model, kM, std::nullopt);
  EXPECT_EQ(cleared[0], (ObjectHierarchyLinks{{kB}, kA, std::nullopt}));
  EXPECT_EQ(cleared[1], (ObjectHierarchyLinks{{}, kM, std::nullopt}));
  EXPECT_EQ(cleared[3], (ObjectHierarchyLinks{{}, kC, std::nullopt}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
