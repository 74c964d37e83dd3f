#pragma once
#include <cstdint>
#include <expected>
#include <span>

#include "rulka/format/package/mesh_blob.hpp"

namespace rulka::format {

// Whether a big blob's lists may be read on helper threads, or only on the
// calling thread (when several blobs are already read at once).
enum class BlobThreads { Several, One };

std::expected<DecodedMesh, PackageError> decode_mesh_blob(std::span<const std::uint8_t> entry, PaintCellBudget& budget,
                                                          BlobThreads threads);

}  // namespace rulka::format
