/*
 * Checks three helpers that keep a document consistent: repairing parent and child links, finding
 * unused names, and choosing the active object after a pick. Each test feeds in small hand-made
 * ids or names and compares the exact result.
 */
#include <gtest/gtest.h>

#include <limits>

#include "document/unique_name.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(Hierarchy, Repair) {
  SceneObject a = new_scene_object("A"), b = new_scene_object("B"), c = new_scene_object("C"),
              d = new_scene_object("D");
  // The list names d, which does not have a as its parent, and an id that belongs to no object.
  // Both must go.
  a.children_ids = {d.id, test::id_of(1)};
  b.parent_id = a.id;
  c.parent_id = a.id;
  d.parent_id = d.id;              // itself
  a.parent_id = test::id_of(404);  // missing
  std::vector<SceneObject> objects{a, b, c, d};
  repair_object_hierarchy(objects);
  // Child lists are rebuilt from the parent links, in the order of the objects: b and c point to
  // a, though its list named neither.
  EXPECT_EQ(objects[0].children_ids, (std::vector<Uuid>{b.id, c.id}));
  EXPECT_FALSE(objects[0].parent_id);
  EXPECT_FALSE(objects[3].parent_id);
  EXPECT_TRUE(objects[3].children_ids.empty());
}

TEST(UniqueNames, Counter) {
  std::unordered_set<std::string> taken{"Box"};
  EXPECT_EQ(unique_name_in_set(taken, "Box"), "Box 2");
  // Each call also adds its result to the set, which is why the same request now gives 3.
  EXPECT_EQ(unique_name_in_set(taken, "Box"), "Box 3");
  EXPECT_EQ(unique_name_in_set(taken, "Sphere"), "Sphere");
  EXPECT_TRUE(taken.contains("Sphere"));
  taken.insert("Box 2 2");
  // The counter is appended to the whole requested name, so "Box 2" is not continued as "Box 3".
  EXPECT_EQ(unique_name_in_set(taken, "Box 2"), "Box 2 3");
}

TEST(UniqueNames, CounterPastThe32BitRangeStillEnds) {
  // Every name up to the largest 32-bit counter taken: the next one is used
  // rather than retrying the last forever.
  const std::uint64_t last = std::numeric_limits<std::uint32_t>::max();
  std::unordered_set<std::string> taken{"N", "N " + std::to_string(last - 1), "N " + std::to_string(last)};
  // Starting at 4294967294, two names are taken and 4294967296 is used, which needs a 64-bit
  // counter.
  EXPECT_EQ(detail::unique_name_from(taken, "N", last - 1), "N " + std::to_string(last + 1));
}

TEST(ActiveAfterPick, Rules) {
  const Uuid a = test::id_of(1), b = test::id_of(2);
  // The arguments are the current active id, the picked id, the selection after the change, and
  // the kind of change.
  EXPECT_EQ(active_or_first_selected_id(std::nullopt, b, {a, b}, SelectionChange::replace), b);
  EXPECT_EQ(active_or_first_selected_id(a, b, {a}, SelectionChange::remove), a);
  EXPECT_EQ(active_or_first_selected_id(a, a, {b}, SelectionChange::remove), b);
  EXPECT_FALSE(active_or_first_selected_id(a, a, {}, SelectionChange::remove));
  // Without a picked id, a is not kept because it is no longer selected, so the first selected id
  // takes over.
  EXPECT_EQ(active_or_first_selected_id(a, std::nullopt, {b}, SelectionChange::add), b);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
