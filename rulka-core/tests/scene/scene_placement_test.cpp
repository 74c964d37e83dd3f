#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/scene/object_world_transform.hpp"
#include "rulka/core/scene/scene_placement.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::near_vector;
using test::placed_object;

bool same_bits(Vector3 a, Vector3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Random hierarchies with missing parents, cycles, repeated ids and hidden
// objects: visibility equals the walk per object, and shallow chains place
// bit for bit as the step-by-step walk does.
TEST(ScenePlacement, EqualsThePerObjectWalksOnRandomHierarchies) {
  std::mt19937 rng(17);
  for (int round = 0; round < 40; ++round) {
    ProjectModel model;
    const int count = 2 + static_cast<int>(rng() % 14);
    for (int i = 0; i < count; ++i) {
      // Ids 1..count, a few repeated; parents among them or 99 (missing).
      const std::uint64_t id = rng() % 8 == 0 ? 1 + rng() % count : static_cast<std::uint64_t>(i + 1);
      std::optional<std::uint64_t> parent;
      if (rng() % 4 != 0) parent = rng() % 10 == 0 ? 99 : 1 + rng() % count;
      SceneObject object = placed_object(id, test::random_transform(rng), test::random_point(rng), parent);
      object.is_visible = rng() % 5 != 0;
      model.objects.push_back(object);
    }
    const ObjectIndex index = index_objects_by_id(model.objects);
    ScenePlacer placer(model.objects, index);
    const std::vector<std::uint8_t> visible = visible_objects(model.objects);
    for (const SceneObject& object : model.objects) {
      SCOPED_TRACE(testing::Message() << "round " << round << " object " << (&object - model.objects.data()));
      EXPECT_EQ(placer.is_drawn(object), is_object_visible(model, object));
      EXPECT_EQ(visible[&object - model.objects.data()] != 0, is_object_visible(model, object));
      // The list form frames the first object with the id.
      if (index.at(object.id) == &object) {
        EXPECT_EQ(compute_object_world_transform(placer, object),
                  compute_object_world_transform(model.objects, object.id));
      }
      const auto chain = resolve_parent_chain_of(index, object);
      const auto placement = placer.place(object);
      ASSERT_EQ(placement.has_value(), chain.has_value());
      if (!chain) continue;
      ASSERT_FALSE(placement->matrix);  // no chain here is longer than the exact walk
      const Vector3 p = test::random_point(rng);
      EXPECT_EQ(placement_point_to_world(*placement, p), chain_point_to_world(*chain, p));
      EXPECT_EQ(placement_direction_to_world(*placement, p), chain_direction_to_world(*chain, p));
      // Many points placed at once come out bit for bit as each alone.
      const PointPlacer place(*placement);
      for (const float scale : {1e-3f, 1.0f, 1e3f}) {
        const Vector3 q = p * scale;
        EXPECT_TRUE(same_bits(place(q), placement_point_to_world(*placement, q))) << scale;
      }
    }
  }
}

// Chains longer than the exact walk go through the world matrices: the same
// places up to rounding; a missing root still places nothing, and a hidden
// root hides the whole chain.
TEST(ScenePlacement, DeepChainsPlaceThroughWorldMatrices) {
  struct Case {
    const char* name;
    bool missing_root;
    bool hidden_root;
    bool cycle_at_top;
  };
  for (const Case& c : {Case{"plain", false, false, false}, Case{"missing root", true, false, false},
                        Case{"hidden root", false, true, false}, Case{"cycle at the top", false, false, true}}) {
    SCOPED_TRACE(c.name);
    constexpr std::uint64_t depth = 40;
    std::vector<SceneObject> objects;
    for (std::uint64_t i = 1; i <= depth; ++i) {
      Transform t;
      t.position = {0.25f, 0.5f, -0.125f};
      t.rotation = {0.02f, 0.03f * static_cast<float>(i % 3), 0.01f};
      std::optional<std::uint64_t> parent;
      if (i > 1) parent = i - 1;
      if (i == 1 && c.missing_root) parent = 999;
      if (i == 1 && c.cycle_at_top) parent = 5;
      objects.push_back(placed_object(i, t, {0.1f, 0, 0}, parent));
    }
    if (c.hidden_root) objects[0].is_visible = false;
    const ObjectIndex index = index_objects_by_id(objects);
    ScenePlacer placer(objects, index);
    ProjectModel model;
    model.objects = objects;
    for (const SceneObject& object : objects) {
      EXPECT_EQ(placer.is_drawn(object), is_object_visible(model, object));
      const auto chain = resolve_parent_chain_of(index, object);
      const auto placement = placer.place(object);
      ASSERT_EQ(placement.has_value(), chain.has_value());
      if (!chain) continue;
      EXPECT_EQ(placement->matrix.has_value(), chain->size() > kExactChainLength);
      EXPECT_TRUE(
          near_vector(placement_point_to_world(*placement, {1, 2, 3}), chain_point_to_world(*chain, {1, 2, 3}), 1e-4f));
      EXPECT_TRUE(same_bits(PointPlacer(*placement)({1, 2, 3}), placement_point_to_world(*placement, {1, 2, 3})));
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
