// decode_mesh_blob on arbitrary payloads (binary, XML and old-style property
// lists): a clean error, or a mesh whose encoding decodes and re-encodes to
// the same bytes. A blob read as one whose checksum the package holds (in
// its writer's layout first) reads exactly as the checking reader reads it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "package/mesh_blob_read.hpp"
#include "rulka/base/id_source.hpp"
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

  // Edges made again for a blob without them take fresh ids: the same ones
  // for both reads.
  const auto read_as = [&](BlobOrigin origin, PaintCellBudget& budget) {
    const rulka::ScopedSeededIds ids(5);
    return decode_mesh_blob(blob, budget, BlobThreads::One, origin);
  };
  PaintCellBudget saved_budget;
  PaintCellBudget checked_budget;
  const auto saved = read_as(BlobOrigin::Saved, saved_budget);
  const auto checked = read_as(BlobOrigin::Unknown, checked_budget);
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
