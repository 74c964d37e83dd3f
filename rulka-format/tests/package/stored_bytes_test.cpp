// The bytes a package holds never change by accident: each case here is
// saved (with seeded ids) and compared with the package an earlier build
// wrote, byte for byte. A deliberate change of the stored form rewrites the
// files in tests/data/packages after a person has looked at the difference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include "package/full_project.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/json/json.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

Bytes stored(const char* name) {
  const char* data = std::getenv("RULKA_TEST_DATA");
  std::ifstream in(std::string(data != nullptr ? data : "tests/data") + "/packages/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

EditorState some_editor_state() {
  EditorState state;
  state.camera.distance = 9.5f;
  state.camera.yaw = 0.1f;
  state.grid.subdivisions = 8;
  state.selection.object_ids.insert(test_id(100));
  state.selection.active_object_id = test_id(100);
  return state;
}

// The first package, with a thumbnail and members this program does not
// know added at every level a save merges.
Bytes earlier_with_foreign_members(std::span<const std::uint8_t> package) {
  PackageEntries entries = entries_of(package);
  entries["previews/thumbnail.png"] = Bytes{0x89, 'P', 'N', 'G'};
  JsonValue manifest = *parse_json(manifest_text(package));
  auto& root = std::get<JsonObject>(manifest.value);
  root["custom"] = JsonValue(
      JsonObject{{"b", JsonValue(std::uint64_t{1})}, {"a", JsonValue(JsonArray{JsonValue(1.5), JsonValue("x")})}});
  auto& model = std::get<JsonObject>(root["model"].value);
  model["extra"] = JsonValue(true);
  auto& state = std::get<JsonObject>(model["state"].value);
  state["zzz"] = JsonValue(nullptr);
  std::get<JsonObject>(state["metadata"].value)["license"] = JsonValue("CC");
  auto& scene = std::get<JsonObject>(state["scene"].value);
  scene["notes"] = JsonValue("n");
  std::get<JsonObject>(scene["animation"].value)["fps"] = JsonValue(std::int64_t{-30});
  return with_manifest(package_of(entries), print_json(manifest));
}

// Values a file cannot spell and text that is not UTF-8.
ProjectModel hostile_project() {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  ProjectModel model = full_project();
  SceneObject& object = model.objects[0];
  object.mesh.vertices[0].position.x = nan;
  object.mesh.vertices[1].position.y = -inf;
  object.mesh.edges[0].crease = nan;
  object.uv_workspace.maps[1].face_coordinates.begin()->second[0].x = inf;
  object.transform.position.z = nan;
  object.transform.scale.x = inf;
  object.pivot.y = nan;
  model.materials[0].color.r = nan;
  model.materials[1].roughness = inf;
  model.render_settings.exposure = nan;
  model.render_settings.bloom_radius = inf;
  model.reference_image->opacity = nan;
  model.animation.clips[0].tracks[0].position_keys[0].value.x = nan;
  model.objects[1].components->camera->field_of_view = inf;
  model.objects[1].components->light->intensity = nan;
  model.metadata.created_at = JsonValue(std::numeric_limits<double>::quiet_NaN());
  model.reference_image->display_name = "caf\xE9.png";
  model.objects[0].name = "bad \xFF\xFE end";
  model.title = "trunc\xE2\x82";
  model.metadata.tags.push_back("\xC0\xAF");
  auto& extensions = model.objects[1].components->extensions;
  extensions["bad\xFFname"] = extensions.begin()->second;
  return model;
}

// The stored files predate the checksums entry: every other entry is as
// the file holds it, and the checksums are the only one added.
void expect_stored_as(std::span<const std::uint8_t> saved, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_TRUE(entries_of(saved).contains(std::string(kChecksumsEntry)));
  EXPECT_EQ(without_checksums(saved), stored(name));
}

TEST(StoredBytes, PackagesAreWrittenAsBefore) {
  Bytes first;
  {
    ScopedSeededIds ids(11);
    first = *save_package(full_project());
  }
  expect_stored_as(first, "full.astevarulka");

  const Bytes with_state = *write_editor_state(first, some_editor_state());
  expect_stored_as(with_state, "editor_state.astevarulka");

  const Bytes earlier = earlier_with_foreign_members(without_checksums(with_state));
  ASSERT_EQ(earlier, stored("merge_earlier.astevarulka"));
  {
    ScopedSeededIds ids(12);
    ProjectModel changed = full_project();
    changed.objects.pop_back();
    changed.title = "Renamed";
    expect_stored_as(*save_package(changed, earlier), "merged.astevarulka");
  }
  {
    ScopedSeededIds ids(13);
    expect_stored_as(*save_package(hostile_project()), "hostile.astevarulka");
  }
}

// Opening a package and saving it again over itself, with the same fresh
// ids, gives the same bytes.
TEST(StoredBytes, SaveOpenSaveIsIdentical) {
  for (const char* name : {"full.astevarulka", "editor_state.astevarulka", "merged.astevarulka"}) {
    const Bytes package = stored(name);
    auto model = load_package(package);
    ASSERT_TRUE(model) << name;
    const Bytes again = [&] {
      ScopedSeededIds ids(12);
      return *save_package(*model, package);
    }();
    auto reopened = load_package(again);
    ASSERT_TRUE(reopened) << name;
    ScopedSeededIds same(12);
    EXPECT_EQ(*save_package(*reopened, again), again) << name;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
