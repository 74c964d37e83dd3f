// The project hash reads the model and holds only a few pieces of its text:
// however big the model, the hash needs a few megabytes, so that it can be
// taken (after a save, before a quit) when memory is short.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "rulka/base/siphash.hpp"
#include "rulka/core/document/reference_image.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/testing/failing_allocator.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/one_core.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using rulka::testing::AllocationFailures;
using rulka::testing::AllocationRule;
using testing::large_mesh;
using testing::test_id;

constexpr std::size_t kMostHeld = std::size_t{8} << 20;
constexpr std::size_t kLittleMemory = std::size_t{256} << 10;

TEST(ProjectHashMemory, HoldsAFewMegabytesWhateverTheModelsSize) {
  ProjectModel model;
  model.id = test_id(1);
  for (std::uint32_t i = 0; i < 2; ++i) {
    SceneObject& object = model.objects.emplace_back();
    object.id = test_id(2 + i);
    object.mesh = large_mesh(30'000);
    object.uv_workspace = new_uv_workspace(object.mesh);
  }
  // A picture and a paint atlas each larger than the bound.
  model.reference_image = new_reference_image_overlay("a.png", std::vector<std::uint8_t>(3 * kMostHeld / 2, 7));
  MaterialAtlas atlas;
  atlas.width = 2048;
  atlas.height = 2048;
  atlas.texels.assign(std::size_t{atlas.width} * atlas.height, 3);
  model.objects[0].uv_workspace.material_atlas = std::move(atlas);
  SipHasher13 text_hasher(0, 0);
  std::size_t text_bytes = 0;
  ASSERT_TRUE(write_project_hash_json(model, [&](std::string_view bytes) -> std::expected<void, ByteSinkError> {
    text_hasher.write(bytes);
    text_bytes += bytes.size();
    return {};
  }));
  ASSERT_GT(text_bytes, 4 * kMostHeld);
  const std::uint64_t expected = text_hasher.finish();
  for (const int cores : {1, 2, 8}) {
    const test::FirstCores held(cores);
    // As it runs, and with less memory than its threads would take.
    for (const std::size_t limit : {std::numeric_limits<std::size_t>::max(), kLittleMemory}) {
      std::uint64_t value = 0;
      bool ran_out = false;
      std::size_t most = 0;
      {
        const AllocationFailures failures(AllocationRule{.fail_beyond_held_bytes = limit},
                                          AllocationFailures::Threads::every_one);
        try {
          value = project_hash(model);
        } catch (const std::bad_alloc&) {
          ran_out = true;
        }
        most = failures.most_held();
      }
      EXPECT_FALSE(ran_out) << cores << " cores, limit " << limit;
      EXPECT_EQ(value, expected) << cores << " cores, limit " << limit;
      EXPECT_LE(most, kMostHeld) << cores << " cores, limit " << limit;
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
