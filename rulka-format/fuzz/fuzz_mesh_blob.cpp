// decode_mesh_blob on arbitrary payloads (binary, XML and old-style property
// lists): a clean error, or a mesh whose encoding decodes and re-encodes to
// the same bytes. A blob read as one whose checksum the package holds (in
// its writer's layout first) reads exactly as the checking reader reads it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "package/mesh_blob_read.hpp"
#include "rulka/format/package/mesh_blob.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rulka::format;
  std::vector<std::uint8_t> blob(kMeshBlobMagic.begin(), kMeshBlobMagic.end());
  blob.insert(blob.end(), data, data + size);
  auto mesh = decode_mesh_blob(blob);
  if (!mesh) {
    if (package_error_text(mesh.error()).empty()) std::abort();
  } else {
    auto encoded = encode_mesh_blob(*mesh);
    if (!encoded) std::abort();
    auto decoded = decode_mesh_blob(*encoded);
    if (!decoded) std::abort();
    auto reencoded = encode_mesh_blob(*decoded);
    if (!reencoded || *reencoded != *encoded) std::abort();
  }

  PaintCellBudget saved_budget;
  PaintCellBudget checked_budget;
  const auto saved = decode_mesh_blob(blob, saved_budget, BlobThreads::One, BlobOrigin::Saved);
  const auto checked = decode_mesh_blob(blob, checked_budget, BlobThreads::One, BlobOrigin::Unknown);
  if (saved.has_value() != checked.has_value() || saved_budget.padding_left != checked_budget.padding_left) {
    std::abort();
  }
  if (!checked) {
    if (saved.error() != checked.error()) std::abort();
  } else if (saved->repairs != checked->repairs || encode_mesh_blob(saved->mesh) != encode_mesh_blob(checked->mesh)) {
    std::abort();
  }

  // The property-list layer alone: whatever parses writes as binary and
  // reads back to the same encoding.
  auto tree = parse_plist(std::span(data, size));
  if (tree) {
    auto bytes = write_binary_plist(*tree);
    if (bytes) {
      auto back = parse_plist(*bytes);
      if (!back) std::abort();
      auto again = write_binary_plist(*back);
      if (!again || *again != *bytes) std::abort();
    }
  }
  return 0;
}
