// A parent chain 100,000 objects deep, every object a light: the scene's
// nodes and lights are read in one pass over the objects (a walk up each
// object's chain, with a search per step, once hung the program on such a
// file). Correctness only; no timing.
#include <gtest/gtest.h>

#include "rulka/core/document/hierarchy.hpp"
#include "rulka/render/scene/scene_records.hpp"
#include "rulka/render/studio/studio_records.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

Uuid id_of(std::uint64_t n) {
  Uuid id;
  for (int k = 0; k < 8; ++k) id.bytes[15 - k] = static_cast<std::uint8_t>(n >> (8 * k));
  return id;
}

// Objects 1..depth, each the parent of the next, listed leaf first; each a
// light one unit along X from its parent.
ProjectModel deep_chain_of_lights(std::uint64_t depth) {
  ProjectModel model;
  model.objects.reserve(depth);
  for (std::uint64_t i = depth; i >= 1; --i) {
    SceneObject object;
    object.id = id_of(i);
    if (i > 1) object.parent_id = id_of(i - 1);
    object.transform.position = {1, 0, 0};
    object.components = SceneComponents{};
    object.components->light = SceneLight{};
    model.objects.push_back(std::move(object));
  }
  repair_object_hierarchy(model.objects);
  model.render_settings.uses_scene_lights = true;
  model.render_settings.is_studio_renderer_enabled = true;
  return model;
}

TEST(DeepHierarchy, EveryNodeAndLightOfAHundredThousandDeepChain) {
  constexpr std::uint64_t kDepth = 100'000;
  ProjectModel model = deep_chain_of_lights(kDepth);
  const std::vector<SceneNodeRecord> nodes = collect_scene_node_records(model);
  ASSERT_EQ(nodes.size(), kDepth);
  EXPECT_EQ(nodes.front().world_transform.position, (Vector3{kDepth, 0, 0}));
  EXPECT_EQ(nodes.back().world_transform.position, (Vector3{1, 0, 0}));
  const std::vector<SceneLightRecord> lights = collect_scene_light_records(model);
  ASSERT_EQ(lights.size(), kDepth);
  EXPECT_EQ(lights.front().position_kind[0], static_cast<float>(kDepth));

  // The root hidden hides the whole chain.
  model.objects.back().is_visible = false;
  EXPECT_TRUE(collect_scene_node_records(model).empty());
  EXPECT_TRUE(collect_scene_light_records(model).empty());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
