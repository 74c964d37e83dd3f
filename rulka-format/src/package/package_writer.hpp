#pragma once
// Writes a container whose entries are partly bytes at hand and partly mesh
// blobs still to encode, straight into its output: the blobs are never held
// apart from the package. Into memory, the buffer is reserved once for an
// upper bound of the whole, so it is never copied while it grows (pages not
// written are never touched, and each entry's pages are mapped in at once
// before it is written); into a file, nothing of the package is held beyond
// the file's buffer.
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "plist/byte_output.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/format/container/container.hpp"

namespace rulka::format {

struct PendingEntry {
  std::span<const std::uint8_t> bytes;  // the entry's bytes, unless a mesh or a writer is given
  const Mesh* mesh = nullptr;           // encoded as a mesh blob when the entry is written
  // Writes the entry's bytes, whose length is known only once written (the
  // manifest text); `size_hint` is about that length.
  std::function<void(ByteOutput&)> write = {};
  std::uint64_t size_hint = 0;
  // `write` reads nothing the entries before it give (the manifest, unlike
  // the checksums): while helpers encode the mesh blobs, another thread
  // writes it into memory, to be copied in when its turn comes.
  bool write_ahead = false;
  // A mesh entry's CRC-32 goes here once the blob is written (checksums.hpp).
  std::uint32_t* crc = nullptr;
  // What the container of the entries that are not mesh blobs (`others`
  // of write_pending_entries) holds of this entry: appended to the second
  // argument, given the entry's bytes piece by piece in order. None: the
  // bytes themselves.
  std::function<void(std::span<const std::uint8_t>, ByteOutput&)> keep = {};
};
using PendingEntries = std::map<std::string, PendingEntry, std::less<>>;

// The checks and errors of write_container.
std::expected<Bytes, ContainerError> write_pending_entries(const PendingEntries& entries);
// The same bytes appended to `out`; on an error nothing is appended. When
// `others` is given, the container of the entries that are not mesh blobs
// (each as its `keep` gives it) is appended to it alongside, each entry
// written once for both.
std::expected<void, ContainerError> write_pending_entries(const PendingEntries& entries, ByteOutput& out,
                                                          ByteOutput* others = nullptr);

}  // namespace rulka::format
