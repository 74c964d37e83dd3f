#include "package/package_writer.hpp"

#include <limits>

#include "export/large_buffer.hpp"
#include "package/mesh_blob_encoder.hpp"

namespace rulka::format {
namespace {

void append_le(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::unexpected<ContainerError> fail(ContainerErrorKind kind) { return std::unexpected(ContainerError{kind, {}}); }

}  // namespace

std::expected<Bytes, ContainerError> write_pending_entries(const PendingEntries& entries) {
  if (entries.size() > std::numeric_limits<std::uint32_t>::max()) return fail(ContainerErrorKind::TooManyFiles);
  std::uint64_t bound = 12;
  for (const auto& [path, entry] : entries) {
    if (!is_valid_container_path(path)) return fail(ContainerErrorKind::InvalidPath);
    if (path.size() > std::numeric_limits<std::uint16_t>::max()) return fail(ContainerErrorKind::PathTooLong);
    bound += 10 + path.size() + (entry.mesh != nullptr ? mesh_blob_size_bound(*entry.mesh) : entry.bytes.size());
  }
  Bytes out;
  detail::reserve_large(out, static_cast<std::size_t>(bound));
  out.insert(out.end(), kContainerMagic.begin(), kContainerMagic.end());
  append_le(out, entries.size(), 4);
  BinaryPlistCounter scratch;
  for (const auto& [path, entry] : entries) {
    append_le(out, path.size(), 2);
    out.insert(out.end(), path.begin(), path.end());
    if (entry.mesh != nullptr) {
      const MeshBlobEncoder blob(*entry.mesh, scratch);
      append_le(out, blob.size(), 8);
      detail::prefault_large_buffer(out.data() + out.size(), static_cast<std::size_t>(blob.size()));
      blob.append_to(out);
    } else {
      append_le(out, entry.bytes.size(), 8);
      detail::prefault_large_buffer(out.data() + out.size(), entry.bytes.size());
      out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
    }
  }
  return out;
}

}  // namespace rulka::format
