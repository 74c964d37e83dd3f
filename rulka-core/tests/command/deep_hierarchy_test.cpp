// A parent chain 100,000 objects deep, as a damaged or hostile file can hold
// one (a walk up each object's chain is quadratic in the depth, and one with
// a search per step cubic: such a file once hung the program). Every query a
// frame asks of the hierarchy answers, and answers right. The timings are in
// bench/scene/deep_hierarchy_bench.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "rulka/core/command/transform_frame.hpp"
#include "rulka/core/command/transform_reference.hpp"
#include "rulka/core/command/transform_snapshot.hpp"
#include "rulka/core/command/visibility_commands.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/scene/object_world_transform.hpp"
#include "rulka/core/scene/scene_placement.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::placed_object;

constexpr int kDepth = 100'000;

// Objects 1..depth, each the parent of the next, listed leaf first so that
// every parent comes later; each a scene node one unit along X from its
// parent, so object k stands at (k, 0, 0). All selected, the leaf active.
Document deep_chain(int depth) {
  ProjectModel model;
  model.objects.reserve(static_cast<std::size_t>(depth));
  for (int i = depth; i >= 1; --i) {
    std::optional<std::uint64_t> parent;
    if (i > 1) parent = static_cast<std::uint64_t>(i - 1);
    Transform moved;
    moved.position = {1, 0, 0};
    SceneObject object = placed_object(static_cast<std::uint64_t>(i), moved, {}, parent);
    object.components = SceneComponents{};
    model.objects.push_back(std::move(object));
  }
  repair_object_hierarchy(model.objects);
  Document document = create_editor(std::move(model));
  for (const SceneObject& object : document.model.objects) document.selection.object_ids.insert(object.id);
  document.selection.active_object_id = document.model.objects.front().id;
  return document;
}

class DeepHierarchy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { document = new Document(deep_chain(kDepth)); }
  static void TearDownTestSuite() {
    delete document;
    document = nullptr;
  }
  static Document* document;
  const std::vector<SceneObject>& objects() const { return document->model.objects; }
  const SceneObject& leaf() const { return objects().front(); }
};
Document* DeepHierarchy::document = nullptr;

TEST_F(DeepHierarchy, VisibilityThroughTheWholeChain) {
  EXPECT_TRUE(is_object_visible(document->model, leaf()));
  const std::vector<std::uint8_t> visible = visible_objects(objects());
  EXPECT_EQ(std::count(visible.begin(), visible.end(), 1), kDepth);

  // The root hidden hides every object below it.
  Document hidden = *document;
  hidden.model.objects.back().is_visible = false;
  EXPECT_FALSE(is_object_visible(hidden.model, hidden.model.objects.front()));
  const std::vector<std::uint8_t> none = visible_objects(hidden.model.objects);
  EXPECT_EQ(std::count(none.begin(), none.end(), 0), kDepth);
}

TEST_F(DeepHierarchy, PlacementAndFramesOfEveryObject) {
  const ObjectIndex index = index_objects_by_id(objects());
  ScenePlacer placer(objects(), index);
  std::size_t framed = 0;
  for (const SceneObject& object : objects()) {
    if (!placer.is_drawn(object)) continue;
    const auto frame = compute_object_world_transform(placer, object);
    if (frame && frame->position.x == static_cast<float>(objects().size() - framed)) ++framed;
  }
  EXPECT_EQ(framed, objects().size());
  // The one-object forms, for the deepest object.
  EXPECT_EQ(compute_object_world_transform(objects(), leaf().id)->position, (Vector3{kDepth, 0, 0}));
  EXPECT_EQ(object_world_matrix(objects(), leaf().id)->t, (Vector3{kDepth, 0, 0}));
  EXPECT_EQ(world_matrices_of_objects(objects()).front()->t, (Vector3{kDepth, 0, 0}));
}

TEST_F(DeepHierarchy, TheGizmoOfTheWholeSelection) {
  EXPECT_EQ(find_transform_reference_object(*document), &leaf());
  // Only the root moves: every other object has a selected ancestor.
  const TransformSnapshot snapshot = capture_transform_snapshot(*document, TransformCenter::selection);
  ASSERT_EQ(snapshot.kind, TransformSnapshotKind::objects);
  EXPECT_EQ(snapshot.objects.size(), 1u);
  EXPECT_EQ(snapshot.center, (Vector3{1, 0, 0}));
  const auto frame = compute_transform_frame(*document, TransformCenter::selection, TransformAxisSpace::local, {});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pivot, (Vector3{1, 0, 0}));

  // A hidden active object gives way to the first visible selected one.
  Document hidden_leaf = *document;
  hidden_leaf.model.objects.front().is_visible = false;
  EXPECT_EQ(find_transform_reference_object(hidden_leaf), &hidden_leaf.model.objects[1]);
}

TEST_F(DeepHierarchy, SelectionAndRepairKeepEveryObject) {
  EXPECT_EQ(sanitize_selection(document->selection, document->model).object_ids.size(), objects().size());
  std::vector<SceneObject> repaired = objects();
  repair_object_hierarchy(repaired);
  EXPECT_EQ(repaired, objects());
}

TEST_F(DeepHierarchy, HidingTheUnselectedKeepsTheLeafsAncestors) {
  Document isolated = *document;
  isolated.model.objects.push_back(placed_object(kDepth + 1));  // outside the chain
  isolated.selection.object_ids = {leaf().id};
  EXPECT_TRUE(outcome_changed(hide_unselected(isolated)));
  const std::vector<std::uint8_t> visible = visible_objects(isolated.model.objects);
  EXPECT_EQ(std::count(visible.begin(), visible.end(), 1), kDepth);
  EXPECT_EQ(visible.back(), 0);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
