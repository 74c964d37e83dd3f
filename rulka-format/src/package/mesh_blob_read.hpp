#pragma once
#include <cstdint>
#include <expected>
#include <span>

#include "rulka/format/package/mesh_blob.hpp"

namespace rulka::format {

// Whether a big blob's lists may be read on helper threads, or only on the
// calling thread (when several blobs are already read at once).
enum class BlobThreads { Several, One };

// Where a blob comes from, as far as the caller can tell: `Saved` when its
// checksum is one the package holds for its meshes, so that it is most
// likely as this program wrote it. Such a blob is first read in its
// writer's layout (mesh_blob_layout.hpp), which gives what the checking
// reader gives, in a fraction of its time; anything else is read by the
// checking reader at once.
enum class BlobOrigin { Unknown, Saved };

std::expected<DecodedMesh, PackageError> decode_mesh_blob(std::span<const std::uint8_t> entry, PaintCellBudget& budget,
                                                          BlobThreads threads, BlobOrigin origin = BlobOrigin::Unknown);

}  // namespace rulka::format
