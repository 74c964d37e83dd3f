// A large generated document keeps its bytes through save, open and save,
// and every blob in a package is the blob its mesh encodes to alone, however
// the meshes before it were sized.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "package/full_project.hpp"
#include "rulka/base/codec.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/format/records/record.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/one_core.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Objects of very different sizes, so that a small mesh follows a large one
// and a large one a small one. The grids share their vertex ids, as copies
// of one object do.
ProjectModel mixed_size_project() {
  ProjectModel model = new_document();
  model.objects.clear();
  const std::size_t sizes[] = {1500, 2500, 12, 2000, 0, 400};
  std::uint32_t n = 0;
  for (const std::size_t faces : sizes) {
    SceneObject object;
    object.id = test_id(900'000 + n);
    object.name = "Grid " + std::to_string(n);
    object.mesh = faces > 0 ? large_mesh(faces) : Mesh{};
    object.mesh.id = test_id(800'000 + n);
    if (!object.mesh.vertices.empty()) {
      // Floats whose text takes every digit, and the extremes of the range.
      object.mesh.vertices[0].position = {-0.0f, std::numeric_limits<float>::denorm_min(),
                                          std::numeric_limits<float>::max()};
      object.mesh.vertices[1].position = {1.0f / 3.0f, -123456.789f, 1e-20f};
    }
    object.uv_workspace = new_uv_workspace(object.mesh);
    object.transform.position = {float(n) * 0.3f, 0, 0};
    model.objects.push_back(std::move(object));
    ++n;
  }
  return model;
}

TEST(LargePackage, SaveOpenSaveKeepsEveryByte) {
  const ProjectModel model = mixed_size_project();
  const Bytes first = [&] {
    ScopedSeededIds ids(5);
    return *save_package(model);
  }();
  auto opened = load_package(first);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->objects.size(), model.objects.size());
  for (std::size_t i = 0; i < model.objects.size(); ++i) {
    EXPECT_EQ(opened->objects[i].mesh, model.objects[i].mesh) << i;
  }
  ScopedSeededIds ids(5);
  EXPECT_TRUE(*save_package(*opened, first) == first);  // no dump of megabytes
}

TEST(LargePackage, EachBlobIsItsMeshAlone) {
  const ProjectModel model = mixed_size_project();
  const PackageEntries entries = entries_of(*save_package(model));
  for (const SceneObject& object : model.objects) {
    const std::string path = "geometry/" + to_upper_uuid_string(object.id) + ".armesh";
    ASSERT_TRUE(entries.contains(path)) << path;
    EXPECT_TRUE(entries.at(path) == *encode_mesh_blob(object.mesh)) << path;
  }
}

// Pinned from an earlier build: the stored bytes and the project hash of a
// document with lists long enough to leave any small working buffer, and of
// the mixed sizes above.
TEST(LargePackage, BytesAndHashAsBefore) {
  ScopedSeededIds ids(7);
  ProjectModel model = mixed_size_project();
  model.metadata.created_at = JsonValue(1.5);
  model.metadata.modified_at = JsonValue(2.5);
  SceneObject long_lists;
  long_lists.id = test_id(910'000);
  long_lists.name = "Long lists";
  long_lists.mesh = large_mesh(6000);
  long_lists.uv_workspace = new_uv_workspace(long_lists.mesh);
  model.objects.push_back(std::move(long_lists));
  // Every entry as before the checksums were added beside them.
  const Bytes package = without_checksums(*save_package(model));
  EXPECT_EQ(package.size(), 7473812u);
  EXPECT_EQ(to_hex(sha256(package)), "6fe5e9c6b8980ba17bac06488d6a5bd6c92d61ef3c43338bb8f55cc31594e530");
  EXPECT_EQ(project_hash(model), 14047139729134699538ull);
}

// Enough faces for the meshes to be encoded by helper threads ahead of the
// writing one: the bytes are those of a save on one core.
TEST(LargePackage, SavedAlikeOnAnyNumberOfCores) {
  ProjectModel model = mixed_size_project();
  for (const std::size_t faces : {6'000, 9'000, 2'500}) {
    SceneObject object;
    object.id = test_id(920'000 + static_cast<std::uint32_t>(faces));
    object.name = "More " + std::to_string(faces);
    object.mesh = large_mesh(faces);
    object.uv_workspace = new_uv_workspace(object.mesh);
    model.objects.push_back(std::move(object));
  }
  const auto saved = [&] {
    ScopedSeededIds ids(9);
    return *save_package(model);
  };
  const Bytes spread = saved();
  const Bytes alone = [&] {
    const test::OneCore one_core;
    return saved();
  }();
  EXPECT_EQ(spread.size(), alone.size());
  EXPECT_TRUE(spread == alone);  // no dump of megabytes
}

// Enough faces for the UV states to be checked beside the outline of the
// earlier package: an object whose faces left its active map is stored in
// step, as a save from scratch stores it.
TEST(LargePackage, SavedOverAnEarlierPackageAsAfresh) {
  ProjectModel model = mixed_size_project();
  for (const std::size_t faces : {9'000, 9'000}) {
    SceneObject object;
    object.id = test_id(930'000 + static_cast<std::uint32_t>(model.objects.size()));
    object.name = "Big " + std::to_string(model.objects.size());
    object.mesh = large_mesh(faces);
    object.uv_workspace = new_uv_workspace(object.mesh);
    model.objects.push_back(std::move(object));
  }
  Face& strayed = model.objects.back().mesh.faces[7];
  strayed.uvs[0].x += 0.5f;
  const Bytes fresh = [&] {
    ScopedSeededIds ids(5);
    return *save_package(model);
  }();
  const Bytes over = [&] {
    ScopedSeededIds ids(5);
    return *save_package(model, fresh);
  }();
  EXPECT_TRUE(over == fresh);  // no dump of megabytes
  const auto opened = load_package(over);
  ASSERT_TRUE(opened);
  const SceneObject& stored = opened->objects.back();
  EXPECT_EQ(stored.mesh.faces[7].uvs, stored.uv_workspace.maps[0].face_coordinates.at(strayed.id));
  EXPECT_NE(stored.mesh.faces[7].uvs, strayed.uvs);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
