/*
 * Reads and writes a flat package of named byte blocks: the magic, a 32-bit entry count, then for
 * each entry a 16-bit path length, the path, a 64-bit data length and the data, with integers low
 * byte first and no padding. parse_container_view does all the checking in one forward pass, and
 * parse_container runs it and then copies the result into storage of its own. write_container
 * emits the same layout in the map's order. The first problem met ends a call with an error and no
 * partial result.
 */
#include "rulka/format/container/container.hpp"

#include <limits>

#include "text/utf8.hpp"

namespace rulka::format {
namespace {

// Byte i supplies bits 8 * i and up, so the bytes 2C 01 read as 300. There is no bounds check: the
// caller must have made sure that at + width lies within bytes.
std::uint64_t read_le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

// Keeps only the low `width` bytes of value and drops the rest silently, so callers check the
// range first.
void append_le(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Leaves the error's path empty; DuplicatePath, whose texts show the path, is built by hand
// instead.
std::unexpected<ContainerError> fail(ContainerErrorKind kind) { return std::unexpected(ContainerError{kind, {}}); }

}  // namespace

std::string container_error_text(const ContainerError& error) {
  switch (error.kind) {
    case ContainerErrorKind::InvalidMagic: return "invalid Asteva Rulka container magic";
    case ContainerErrorKind::UnexpectedEnd: return "unexpected end of Asteva Rulka container";
    case ContainerErrorKind::InvalidPath: return "invalid Asteva Rulka container path";
    case ContainerErrorKind::DuplicatePath: return "duplicate container path: " + error.path;
    case ContainerErrorKind::TrailingData: return "unexpected trailing container data";
    case ContainerErrorKind::TooManyFiles: return "too many files in Asteva Rulka container";
    case ContainerErrorKind::PathTooLong: return "Asteva Rulka container path is too long";
    case ContainerErrorKind::FileTooLarge: return "Asteva Rulka container file is too large";
  }
  return "unknown Asteva Rulka container error";
}

std::string container_error_debug(const ContainerError& error) {
  switch (error.kind) {
    case ContainerErrorKind::InvalidMagic: return "InvalidMagic";
    case ContainerErrorKind::UnexpectedEnd: return "UnexpectedEnd";
    case ContainerErrorKind::InvalidPath: return "InvalidPath";
    case ContainerErrorKind::DuplicatePath: return "DuplicatePath(" + debug_quoted(error.path) + ")";
    case ContainerErrorKind::TrailingData: return "TrailingData";
    case ContainerErrorKind::TooManyFiles: return "TooManyFiles";
    case ContainerErrorKind::PathTooLong: return "PathTooLong";
    case ContainerErrorKind::FileTooLarge: return "FileTooLarge";
  }
  return "Unknown";
}

// Refuses a segment only when it is exactly "..": "a/../b" fails, "a/..b" passes.
bool is_valid_container_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::expected<PackageEntryViews, ContainerError> parse_container_view(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kContainerMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), kContainerMagic.size()) != kContainerMagic) {
    return fail(ContainerErrorKind::InvalidMagic);
  }
  // Input too short for the magic has already failed as InvalidMagic; UnexpectedEnd here means the
  // magic matched but the count is cut off.
  if (bytes.size() < 12) return fail(ContainerErrorKind::UnexpectedEnd);
  const auto count = static_cast<std::uint32_t>(read_le(bytes, 8, 4));
  std::size_t pos = 12;
  const std::size_t end = bytes.size();
  PackageEntryViews entries;
  // No reservation from `count`: each entry costs at least 10 input bytes, so
  // a lying count runs out of input long before it costs memory.
  for (std::uint32_t index = 0; index < count; ++index) {
    // pos never passes end, so end - pos cannot wrap. Comparing a length with what remains also
    // avoids adding an unchecked length to pos.
    if (end - pos < 2) return fail(ContainerErrorKind::UnexpectedEnd);
    const auto path_length = static_cast<std::size_t>(read_le(bytes, pos, 2));
    pos += 2;
    if (end - pos < path_length) return fail(ContainerErrorKind::UnexpectedEnd);
    const std::string_view path(reinterpret_cast<const char*>(bytes.data() + pos), path_length);
    if (!is_valid_utf8(path) || !is_valid_container_path(path)) return fail(ContainerErrorKind::InvalidPath);
    pos += path_length;
    if (end - pos < 8) return fail(ContainerErrorKind::UnexpectedEnd);
    const std::uint64_t data_length = read_le(bytes, pos, 8);
    pos += 8;
    // Compared in 64 bits before the cast to size_t below, so a huge stored length fails here and
    // is never narrowed.
    if (data_length > end - pos) return fail(ContainerErrorKind::UnexpectedEnd);
    // This span and the path point into bytes, so the input must outlive any views kept from it.
    const auto data = bytes.subspan(pos, static_cast<std::size_t>(data_length));
    if (!entries.try_emplace(path, data).second) {
      return std::unexpected(ContainerError{ContainerErrorKind::DuplicatePath, std::string(path)});
    }
    pos += data.size();
  }
  // The entries must use up the input exactly; even one extra byte is an error.
  if (pos != end) return fail(ContainerErrorKind::TrailingData);
  return entries;
}

std::expected<PackageEntries, ContainerError> parse_container(std::span<const std::uint8_t> bytes) {
  auto views = parse_container_view(bytes);
  if (!views) return std::unexpected(std::move(views.error()));
  PackageEntries entries;
  // The end hint only saves lookups when paths arrive in ascending order; it does not affect the
  // result.
  for (const auto& [path, data] : *views)
    entries.emplace_hint(entries.end(), std::string(path), Bytes(data.begin(), data.end()));
  return entries;
}

std::expected<Bytes, ContainerError> write_container(const PackageEntries& entries) {
  // The count field has 32 bits, and append_le would cut a larger number short.
  if (entries.size() > std::numeric_limits<std::uint32_t>::max()) return fail(ContainerErrorKind::TooManyFiles);
  std::size_t total = 12;
  // Ten bytes per entry are its two length fields, 2 + 8. One entry "a/b" with 5 data bytes makes
  // 12 + 10 + 3 + 5 = 30.
  for (const auto& [path, data] : entries) total += 10 + path.size() + data.size();
  Bytes out;
  out.reserve(total);
  out.insert(out.end(), kContainerMagic.begin(), kContainerMagic.end());
  append_le(out, entries.size(), 4);
  for (const auto& [path, data] : entries) {
    if (!is_valid_container_path(path)) return fail(ContainerErrorKind::InvalidPath);
    if (path.size() > std::numeric_limits<std::uint16_t>::max()) return fail(ContainerErrorKind::PathTooLong);
    if constexpr (sizeof(std::size_t) > sizeof(std::uint64_t)) {
      if (data.size() > std::numeric_limits<std::uint64_t>::max()) return fail(ContainerErrorKind::FileTooLarge);
    }
    append_le(out, path.size(), 2);
    out.insert(out.end(), path.begin(), path.end());
    append_le(out, data.size(), 8);
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

}  // namespace rulka::format
