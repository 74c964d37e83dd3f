// Damaged manifests fail cleanly: truncations and byte changes all over a
// full manifest either read or give an error, never crash or read past the
// text (the sanitizers watch). Strides keep the sweep quick; they are prime
// so the cuts fall at every kind of token.
#include <gtest/gtest.h>

#include "records/fixtures.hpp"
#include "rulka/format/manifest/manifest.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Every kind of record, with the empty meshes a stored manifest holds.
std::string full_manifest_text() {
  Manifest manifest = manifest_for_model(rich_project());
  for (SceneObject& object : manifest.model.state.scene.objects) object.mesh = Mesh{object.mesh.id, {}, {}, {}};
  manifest.mesh_paths_by_object_id["00000000-0000-4000-8000-00000000001D"] = "geometry/x.armesh";
  return write_manifest_text(manifest);
}

TEST(DamagedManifest, TruncationsFailWithAPlacedError) {
  const std::string text = full_manifest_text();
  ASSERT_TRUE(read_manifest(text));
  ASSERT_GT(text.size(), 4000u);
  for (std::size_t length = 0; length < text.size(); length += 3) {
    // A view into a buffer of exactly that size, so reading past it is caught.
    const std::string prefix = text.substr(0, length);
    auto manifest = read_manifest(prefix);
    ASSERT_FALSE(manifest) << length;
    EXPECT_GT(manifest.error().line, 0u);
  }
}

TEST(DamagedManifest, ChangedBytesNeverCrashTheReader) {
  const std::string text = full_manifest_text();
  const char replacements[] = {'\0', '"', '{', ']', ',', '9', '\\'};
  std::size_t accepted = 0;
  for (std::size_t at = 0; at < text.size(); at += 23) {
    for (char replacement : replacements) {
      std::string damaged = text;
      damaged[at] = replacement;
      if (read_manifest(damaged)) ++accepted;
    }
  }
  EXPECT_GT(accepted, 0u);  // some changes (a digit in a number) still read
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
