// A package's mesh blobs are decoded several at once, ahead of the loader,
// where the process has more than one core. Whatever the package holds, the
// outcome must be the one of a load that decodes them in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/full_project.hpp"
#include "package/json_edit.hpp"
#include "package/mesh_prefetch.hpp"
#include "rulka/base/cores.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/package/package_io.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/one_core.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

std::string outcome(const std::expected<LoadedPackage, PackageError>& loaded) {
  if (!loaded) return "error: " + package_error_text(loaded.error());
  std::string text = "opened";
  for (const PackageWarning& warning : loaded->warnings) text += "; " + package_warning_text(warning);
  return text;
}

TEST(MeshBlobsAhead, EveryPackageOpensAsWhenDecodedInOrder) {
  // Each object's first face holds a grid stored with one of its 64 x 64
  // cells, so every blob spends 4,095 cells of padding.
  constexpr std::uint64_t kPerBlob = 64 * 64 - 1;
  ProjectModel model = grid_project(6, 3);
  for (SceneObject& object : model.objects) object.mesh.faces[0].paint_grid = StoredGrid{1, 64, 64, {test_id(7)}};
  const Bytes clean = *save_package(model);
  PackageEntries damaged = entries_of(clean);
  damaged.at(mesh_blob_path(model.objects[3].id)) = Bytes{'A', 'R', 'M', 'E', 'S', 'H', '1', '\n', 'x'};
  // The loader takes the blobs in the objects' order, not the package's.
  ProjectModel reversed = model;
  std::ranges::reverse(reversed.objects);
  const Bytes bad_manifest = with_manifest(clean, "{\"model\": ");

  struct Case {
    const char* name;
    Bytes bytes;
    std::uint64_t padding;
    bool opens;
  };
  const Case cases[] = {
      {"room for all", clean, PackageLimits{}.paint_padding, true},
      {"exactly enough", clean, 6 * kPerBlob, true},
      {"the last blob one cell short", clean, 6 * kPerBlob - 1, false},
      {"room for two and a bit", clean, 2 * kPerBlob + 5, false},
      {"too little for the first", clean, 100, false},
      {"a damaged blob in the middle", package_of(damaged), PackageLimits{}.paint_padding, false},
      {"objects in another order than their blobs", *save_package(reversed), 3 * kPerBlob + 5, false},
      {"a manifest that does not parse", bad_manifest, PackageLimits{}.paint_padding, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageLimits limits;
    limits.paint_padding = c.padding;
    const auto ahead = load_package_with_warnings(c.bytes, limits);
    std::expected<LoadedPackage, PackageError> in_order;
    {
      const test::OneCore one_core;
      in_order = load_package_with_warnings(c.bytes, limits);
    }
    EXPECT_EQ(in_order.has_value(), c.opens) << outcome(in_order);
    EXPECT_EQ(outcome(ahead), outcome(in_order));
    if (ahead && in_order) {
      EXPECT_TRUE(ahead->model == in_order->model);
    }
  }
}

// Each object's blob among the saved `entries`, in the objects' order.
std::vector<std::span<const std::uint8_t>> object_blobs(const ProjectModel& model, const PackageEntries& entries) {
  std::vector<std::span<const std::uint8_t>> blobs;
  for (const SceneObject& object : model.objects) blobs.emplace_back(entries.at(mesh_blob_path(object.id)));
  return blobs;
}

// Blobs decoded before the loader knew its order, that no object names, are
// let go of: they would hold their meshes and their room in the window.
TEST(MeshBlobsAhead, BlobsNoObjectNamesAreLetGo) {
  if (usable_cores() < 2) GTEST_SKIP() << "no helpers on one core";
  const ProjectModel model = grid_project(3, 200);
  const PackageEntries entries = entries_of(*save_package(model));
  const std::vector<std::span<const std::uint8_t>> blobs = object_blobs(model, entries);
  MeshPrefetch prefetch(blobs, PaintCellBudget{PackageLimits{}.paint_padding});
  ASSERT_EQ(prefetch.held_when_idle(), 3u);
  prefetch.follow({1});
  EXPECT_EQ(prefetch.held_when_idle(), 1u);
  PaintCellBudget budget{PackageLimits{}.paint_padding};
  BlobScratch scratch;
  const auto mesh = prefetch.take(1, budget, scratch);
  ASSERT_TRUE(mesh.has_value());
  EXPECT_TRUE(mesh->mesh == model.objects[1].mesh);
  EXPECT_EQ(prefetch.held_when_idle(), 0u);
  // One let go of is still decoded, in order, when asked for.
  const auto left_out = prefetch.take(2, budget, scratch);
  ASSERT_TRUE(left_out.has_value());
  EXPECT_TRUE(left_out->mesh == model.objects[2].mesh);
}

// The blobs held ahead take at most a quarter of the memory the load may
// take, beyond two a thread; without a bound all of a small project's.
TEST(MeshBlobsAhead, MemoryBoundsTheBlobsHeldAhead) {
  if (usable_cores() < 2) GTEST_SKIP() << "no helpers on one core";
  const ProjectModel model = grid_project(20, 400);
  const PackageEntries entries = entries_of(*save_package(model));
  const std::vector<std::span<const std::uint8_t>> blobs = object_blobs(model, entries);
  const PaintCellBudget paint{PackageLimits{}.paint_padding};
  MeshPrefetch unbounded(blobs, paint);
  EXPECT_EQ(unbounded.held_when_idle(), 20u);
  MeshPrefetch bounded(blobs, paint, false, nullptr, {}, 4 * blobs.front().size());
  const std::size_t threads = std::min<std::size_t>(usable_cores(), 8);
  EXPECT_EQ(bounded.held_when_idle(), std::min<std::size_t>(20, 2 * threads));
}

// A big project's UV maps are brought in step with its faces on several
// cores; the maps made for objects that had none still take their ids from
// the opening thread's source, in object order.
TEST(UvMapsOnOpen, NewMapsTakeTheirIdsInObjectOrder) {
  const ProjectModel model = grid_project(4, 3'000);
  const Bytes bytes = edit_manifest(*save_package(model), [](JsonValue& manifest) {
    auto& objects = std::get<JsonArray>(at(manifest, {"model", "state", "scene", "objects"}).value);
    for (std::size_t i = 0; i < objects.size(); i += 2)
      at(objects[i], {"uvWorkspace", "maps"}) = JsonValue(JsonArray{});
  });
  const auto map_ids = [&] {
    const ScopedSeededIds ids(5);
    auto loaded = load_package(bytes);
    std::vector<Uuid> result;
    if (!loaded) return result;
    for (const SceneObject& object : loaded->objects)
      for (const UvMap& map : object.uv_workspace.maps) result.push_back(map.id);
    return result;
  };
  const std::vector<Uuid> all_cores = map_ids();
  std::vector<Uuid> one_core;
  {
    const test::OneCore held;
    one_core = map_ids();
  }
  ASSERT_EQ(all_cores.size(), model.objects.size());
  EXPECT_EQ(all_cores, one_core);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
