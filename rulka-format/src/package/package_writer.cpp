#include "package/package_writer.hpp"

#include <array>
#include <limits>
#include <optional>

#include "export/large_buffer.hpp"
#include "package/mesh_blob_encoder.hpp"

namespace rulka::format {
namespace {

void put_entry_le(ByteOutput& out, std::uint64_t value, std::size_t width) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  out.append(std::span(bytes.data(), width));
}

std::unexpected<ContainerError> fail_pending(ContainerErrorKind kind) {
  return std::unexpected(ContainerError{kind, {}});
}

std::expected<std::uint64_t, ContainerError> checked_size_bound(const PendingEntries& entries) {
  if (entries.size() > std::numeric_limits<std::uint32_t>::max()) return fail_pending(ContainerErrorKind::TooManyFiles);
  std::uint64_t bound = 12;
  for (const auto& [path, entry] : entries) {
    if (!is_valid_container_path(path)) return fail_pending(ContainerErrorKind::InvalidPath);
    if (path.size() > std::numeric_limits<std::uint16_t>::max()) return fail_pending(ContainerErrorKind::PathTooLong);
    bound += 10 + path.size();
    if (entry.mesh != nullptr) {
      bound += mesh_blob_size_bound(*entry.mesh);
    } else if (entry.write) {
      bound += entry.size_hint;
    } else {
      bound += entry.bytes.size();
    }
  }
  return bound;
}

void write_length_at(ByteOutput& out, std::uint64_t at, std::uint64_t length) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
  out.overwrite(at, bytes);
}

// Appends to two outputs at once.
class TeeOutput final : public ByteOutput {
 public:
  TeeOutput(ByteOutput& first, ByteOutput& second)
      : first_(first), second_(second), first_start_(first.position()), second_start_(second.position()) {}
  void append(std::span<const std::uint8_t> bytes) override {
    first_.append(bytes);
    second_.append(bytes);
  }
  void overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) override {
    first_.overwrite(position, bytes);
    second_.overwrite(position - first_start_ + second_start_, bytes);
  }
  std::uint64_t position() const override { return first_.position(); }

 private:
  ByteOutput& first_;
  ByteOutput& second_;
  std::uint64_t first_start_;
  std::uint64_t second_start_;
};

void write_entry_head(ByteOutput& out, std::string_view path) {
  put_entry_le(out, path.size(), 2);
  out.append(std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
}

void write_checked_entries(const PendingEntries& entries, ByteOutput& out, ByteOutput* others) {
  const auto magic = std::span(reinterpret_cast<const std::uint8_t*>(kContainerMagic.data()), kContainerMagic.size());
  out.append(magic);
  put_entry_le(out, entries.size(), 4);
  if (others != nullptr) {
    std::size_t count = 0;
    for (const auto& [path, entry] : entries) count += entry.mesh == nullptr ? 1 : 0;
    others->append(magic);
    put_entry_le(*others, count, 4);
  }
  BinaryPlistCounter scratch;
  for (const auto& [path, entry] : entries) {
    if (entry.mesh != nullptr) {
      write_entry_head(out, path);
      const MeshBlobEncoder blob(*entry.mesh, scratch);
      put_entry_le(out, blob.size(), 8);
      out.expect(blob.size());
      blob.write_to(out);
      continue;
    }
    std::optional<TeeOutput> tee;
    if (others != nullptr) tee.emplace(out, *others);
    ByteOutput& both = tee ? static_cast<ByteOutput&>(*tee) : out;
    write_entry_head(both, path);
    if (entry.write) {
      // The length goes in once the entry is written.
      const std::uint64_t length_at = both.position();
      put_entry_le(both, 0, 8);
      entry.write(both);
      write_length_at(both, length_at, both.position() - length_at - 8);
    } else {
      put_entry_le(both, entry.bytes.size(), 8);
      out.expect(entry.bytes.size());
      both.append(entry.bytes);
    }
  }
}

}  // namespace

std::expected<void, ContainerError> write_pending_entries(const PendingEntries& entries, ByteOutput& out,
                                                          ByteOutput* others) {
  auto bound = checked_size_bound(entries);
  if (!bound) return std::unexpected(bound.error());
  write_checked_entries(entries, out, others);
  return {};
}

std::expected<Bytes, ContainerError> write_pending_entries(const PendingEntries& entries) {
  auto bound = checked_size_bound(entries);
  if (!bound) return std::unexpected(bound.error());
  Bytes out;
  detail::reserve_large(out, static_cast<std::size_t>(*bound));
  VectorOutput output(out);
  write_checked_entries(entries, output, nullptr);
  return out;
}

}  // namespace rulka::format
