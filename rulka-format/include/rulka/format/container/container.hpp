#pragma once
// The package container: an 8-byte magic, a 32-bit entry count and that many
// named entries (16-bit path length, path, 64-bit data length, data), all
// little-endian, with nothing after the last entry. The container knows
// nothing of what its entries hold.
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rulka::format {

using Bytes = std::vector<std::uint8_t>;

// Path -> entry bytes, iterated in ascending byte order of the paths (a
// prefix sorts first), never in insertion order.
using PackageEntries = std::map<std::string, Bytes, std::less<>>;

enum class ContainerErrorKind : std::uint8_t {
  InvalidMagic,
  UnexpectedEnd,
  InvalidPath,
  DuplicatePath,
  TrailingData,
  TooManyFiles,
  PathTooLong,
  FileTooLarge,
};

struct ContainerError {
  ContainerErrorKind kind = ContainerErrorKind::InvalidMagic;
  std::string path;  // only for DuplicatePath
  friend bool operator==(const ContainerError&, const ContainerError&) = default;
};

// The fixed English text shown to the user.
std::string container_error_text(const ContainerError& error);
// The kind's name, for diagnostics: `DuplicatePath("a/b")` for a duplicate.
std::string container_error_debug(const ContainerError& error);

inline constexpr std::string_view kContainerMagic{"ARPACK1\n", 8};

// A path is valid when it is not empty, does not start with '/', and no
// '/'-separated segment is exactly "..". Backslashes are ordinary characters.
bool is_valid_container_path(std::string_view path);

// Copies every entry out of `bytes`; the result does not borrow from it.
// Never allocates more than the input justifies, whatever its counts say.
std::expected<PackageEntries, ContainerError> parse_container(std::span<const std::uint8_t> bytes);

// The entries as views into `bytes`, which must outlive them: the checks and
// errors of parse_container without copying any entry.
using PackageEntryViews = std::map<std::string_view, std::span<const std::uint8_t>, std::less<>>;
std::expected<PackageEntryViews, ContainerError> parse_container_view(std::span<const std::uint8_t> bytes);

// Entries are stored in the map's (path byte) order.
std::expected<Bytes, ContainerError> write_container(const PackageEntries& entries);

}  // namespace rulka::format
