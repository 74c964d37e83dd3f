#pragma once
// Writes a container whose entries are partly bytes at hand and partly mesh
// blobs still to encode, straight into one buffer: the blobs are never held
// apart from the package, and the buffer is reserved once for an upper bound
// of the whole, so it is never copied while it grows (pages not written are
// never touched, and each entry's pages are mapped in at once before it is
// written).
#include <expected>
#include <map>
#include <span>
#include <string>

#include "rulka/core/document/mesh.hpp"
#include "rulka/format/container.hpp"

namespace rulka::format {

struct PendingEntry {
  std::span<const std::uint8_t> bytes;  // the entry's bytes, unless a mesh is given
  const Mesh* mesh = nullptr;           // encoded as a mesh blob when the entry is written
};
using PendingEntries = std::map<std::string, PendingEntry, std::less<>>;

// The checks and errors of write_container.
std::expected<Bytes, ContainerError> write_pending_entries(const PendingEntries& entries);

}  // namespace rulka::format
