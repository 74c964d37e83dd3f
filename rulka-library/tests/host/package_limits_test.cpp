/*
 * Checks the gate that a package passes before it is accepted as a project. Small hand-written
 * manifests, wrapped in real containers, probe the limits on raw JSON without building a model. A
 * second test counts faces on a real model just either side of 500,000, and the last sends a saved
 * package through the whole gate.
 */
#include <gtest/gtest.h>

#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/library/host.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

// The container holds the manifest and no other entry, so the verdict depends on the manifest text
// alone.
std::vector<std::uint8_t> package_with_manifest(const std::string& manifest) {
  format::PackageEntries entries;
  entries["manifest.json"] = format::Bytes(manifest.begin(), manifest.end());
  return *format::write_container(entries);
}

// Joins the object texts with commas inside the nesting model, state, scene, objects. An empty
// list gives an empty array.
std::string manifest_with_objects(const std::vector<std::string>& objects) {
  std::string list;
  for (const auto& object : objects) list += (list.empty() ? "" : ",") + object;
  return R"({"model":{"state":{"scene":{"objects":[)" + list + "]}}}}";
}

std::vector<std::string> repeated(std::size_t n, const std::string& object = "{}") {
  return std::vector<std::string>(n, object);
}

TEST(PackageLimits, Table) {
  // One such atlas has 4096 x 4096 = 16,777,216 pixels. An object with it passes alone, but two
  // together are refused, so the limit is on the sum over objects and not just on each side.
  const std::string atlas4096 = R"({"uvWorkspace":{"materialAtlas":{"width":4096,"height":4096}}})";
  // Where a limit is a plain number, the rows take the last accepted value and the first refused
  // one: 1000 and 1001 objects, levels 3 and 4. Levels of -1 and 2.5 are expected to pass, as is a
  // null atlas, while an atlas with a missing or non-numeric side is refused.
  const struct {
    const char* name;
    std::string manifest;
    bool ok;
  } cases[] = {
      {"1000 objects", manifest_with_objects(repeated(1000)), true},
      {"1001 objects", manifest_with_objects(repeated(1001)), false},
      {"no objects key", R"({"model":{"state":{"scene":{}}}})", false},
      {"objects not an array", R"({"model":{"state":{"scene":{"objects":{}}}}})", false},
      {"level 3", manifest_with_objects({R"({"subdivisionLevel":3})"}), true},
      {"level 4", manifest_with_objects({R"({"subdivisionLevel":4})"}), false},
      {"level -1", manifest_with_objects({R"({"subdivisionLevel":-1})"}), true},
      {"level 2.5", manifest_with_objects({R"({"subdivisionLevel":2.5})"}), true},
      {"one full atlas", manifest_with_objects({atlas4096}), true},
      {"two full atlases", manifest_with_objects({atlas4096, atlas4096}), false},
      {"width 0", manifest_with_objects({R"({"uvWorkspace":{"materialAtlas":{"width":0,"height":4}}})"}), false},
      {"width 4097", manifest_with_objects({R"({"uvWorkspace":{"materialAtlas":{"width":4097,"height":4}}})"}), false},
      {"null atlas", manifest_with_objects({R"({"uvWorkspace":{"materialAtlas":null}})"}), true},
      {"no height", manifest_with_objects({R"({"uvWorkspace":{"materialAtlas":{"width":4}}})"}), false},
      {"height as text", manifest_with_objects({R"({"uvWorkspace":{"materialAtlas":{"width":4,"height":"4"}}})"}),
       false},
      {"not JSON", "{", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_package_limits(package_with_manifest(c.manifest)).has_value(), c.ok) << c.name;
  // A well-formed container without a manifest is refused, as are bytes that are no container.
  EXPECT_FALSE(check_package_limits(*format::write_container({})));
  const std::vector<std::uint8_t> garbage = {1, 2, 3};
  EXPECT_FALSE(check_package_limits(garbage));
  // Over 20 MiB is refused before anything is parsed.
  EXPECT_FALSE(check_package_limits(std::vector<std::uint8_t>(kPackageLimit + 1)));
}

TEST(PackageLimits, EvaluatedFaces) {
  ProjectModel model = new_document();
  ASSERT_FALSE(model.objects.empty());
  SceneObject object = model.objects.front();
  // Copied before the clear below, because the refill repeats these original faces in turn.
  const auto faces = object.mesh.faces;
  object.mesh.faces.clear();
  while (object.mesh.faces.size() < 7813) object.mesh.faces.push_back(faces[object.mesh.faces.size() % faces.size()]);
  // Each level splits a face in four, so level 3 multiplies by 64: 7813 x 64 = 500,032, and one
  // face fewer gives 7812 x 64 = 499,968.
  object.subdivision_level = 3;
  EXPECT_EQ(count_evaluated_faces(std::span(&object, 1)), 500032u);
  object.mesh.faces.pop_back();
  EXPECT_EQ(count_evaluated_faces(std::span(&object, 1)), 499968u);
  std::vector<SceneObject> two = {object, object};
  // At level 0 the faces count once, which adds 7812.
  two[1].subdivision_level = 0;
  two[1].is_visible = false;  // hidden objects count too
  EXPECT_EQ(count_evaluated_faces(two), 499968u + 7812u);
}

TEST(PackageLimits, WholeGateOnARealPackage) {
  const auto bytes = format::save_package(new_document());
  ASSERT_TRUE(bytes);
  const auto checked = check_library_package(*bytes);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->document.objects.size(), new_document().objects.size());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
