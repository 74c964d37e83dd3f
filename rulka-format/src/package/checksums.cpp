#include "package/checksums.hpp"

#include <isa-l/crc.h>
#include <zlib.h>

#include <algorithm>
#include <array>

#include "rulka/format/json/json.hpp"
#include "rulka/format/json/reader.hpp"

namespace rulka::format {
namespace {

std::string crc_hex(std::uint32_t crc) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, crc >>= 4) text[static_cast<std::size_t>(i)] = kDigits[crc & 0xF];
  return text;
}

std::optional<std::uint32_t> crc_from_hex(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t crc = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    crc = crc << 4 | static_cast<std::uint32_t>(digit);
  }
  return crc;
}

}  // namespace

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  return crc32_gzip_refl(crc, bytes.data(), bytes.size());
}

std::uint32_t crc32_of(std::string_view text, std::uint32_t crc) {
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::uint32_t crc32_shifted(std::uint32_t crc, std::uint64_t zeros) {
  if (zeros == 0) return crc;
  return static_cast<std::uint32_t>(crc32_combine_op(crc, 0, crc32_combine_gen64(static_cast<z_off64_t>(zeros))));
}

std::string checksums_text(const PackageChecksums& checksums) {
  JsonObject meshes;
  for (const auto& [id, crc] : checksums.meshes) meshes.emplace(to_string(id), JsonValue(crc_hex(crc)));
  JsonObject root;
  root.emplace("manifest", JsonValue(crc_hex(checksums.manifest)));
  root.emplace("meshes", JsonValue(std::move(meshes)));
  return print_json(JsonValue(std::move(root)));
}

std::optional<PackageChecksums> read_checksums(std::string_view text) {
  JsonReader reader(text);
  const auto crc_here = [&]() -> std::optional<std::uint32_t> {
    if (reader.peek() != JsonReader::Next::String) return std::nullopt;
    auto hex = reader.read_string_view();
    return hex ? crc_from_hex(*hex) : std::nullopt;
  };
  PackageChecksums checksums;
  bool has_manifest = false;
  bool has_meshes = false;
  if (reader.peek() != JsonReader::Next::Object || !reader.begin_object("an object")) return std::nullopt;
  while (true) {
    auto key = reader.next_key();
    if (!key) return std::nullopt;
    if (!*key) break;
    if (**key == "manifest") {
      const auto crc = has_manifest ? std::nullopt : crc_here();
      if (!crc) return std::nullopt;
      checksums.manifest = *crc;
      has_manifest = true;
    } else if (**key == "meshes") {
      if (has_meshes || reader.peek() != JsonReader::Next::Object || !reader.begin_object("an object")) {
        return std::nullopt;
      }
      has_meshes = true;
      while (true) {
        auto mesh = reader.next_key();
        if (!mesh) return std::nullopt;
        if (!*mesh) break;
        const auto id = parse_uuid(**mesh);
        const auto crc = crc_here();
        if (!id || !crc || !checksums.meshes.emplace(*id, *crc).second) return std::nullopt;
      }
    } else if (!reader.skip_value()) {
      return std::nullopt;
    }
  }
  if (!has_manifest || !has_meshes || !reader.finish()) return std::nullopt;
  return checksums;
}

bool is_near_checksums_name(std::string_view path) {
  const std::string_view name = kChecksumsEntry;
  if (path == name) return false;
  const std::string_view longer = path.size() > name.size() ? path : name;
  const std::string_view shorter = path.size() > name.size() ? name : path;
  if (longer.size() - shorter.size() > 1) return false;
  std::size_t head = 0;  // the bytes both begin with
  while (head < shorter.size() && shorter[head] == longer[head]) ++head;
  // One changed byte: the rest alike; one added or left out: the rest of
  // the longer one, past it, is the rest of the shorter.
  const std::size_t skip = longer.size() == shorter.size() ? 1 : 0;
  return shorter.substr(std::min(head + skip, shorter.size())) == longer.substr(head + 1);
}

namespace {

// The number of hexadecimal digits in which two ids differ.
int digits_apart(const Uuid& a, const Uuid& b) {
  int apart = 0;
  for (std::size_t i = 0; i < a.bytes.size(); ++i) {
    const unsigned differ = a.bytes[i] ^ b.bytes[i];
    apart += ((differ & 0xF0) != 0) + ((differ & 0x0F) != 0);
  }
  return apart;
}

// The first or the last eight bytes of an id: two ids a digit apart share
// one of them.
std::uint64_t half_of(const Uuid& id, bool last) {
  std::uint64_t half = 0;
  for (std::size_t i = 0; i < 8; ++i) half = half << 8 | id.bytes[(last ? 8 : 0) + i];
  return half;
}

}  // namespace

ChecksumMatch match_checksums(const PackageChecksums& checksums, std::span<const Uuid> placeholders) {
  ChecksumMatch match;
  match.sums.resize(placeholders.size());
  bool any_named = false;
  // The objects in placeholder order, walked beside the sums (in id order).
  std::vector<std::size_t> order(placeholders.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::sort(order, {}, [&](std::size_t i) { return placeholders[i]; });
  std::vector<std::pair<Uuid, std::uint32_t>> unmatched;
  auto object = order.begin();
  for (const auto& [id, crc] : checksums.meshes) {
    while (object != order.end() && placeholders[*object] < id) ++object;
    bool named = false;
    for (; object != order.end() && placeholders[*object] == id; ++object) {
      match.sums[*object] = crc;
      named = true;
    }
    any_named = any_named || named;
    if (named) continue;
    unmatched.emplace_back(id, crc);
    match.unmatched.push_back(id);
  }
  // A damaged id leaves a sum and an object without each other, a digit
  // apart. A stale copy names as many objects as the earlier save had, none
  // of them near; more of them than objects are not looked at.
  bool any_near = false;
  if (!unmatched.empty() && unmatched.size() <= placeholders.size()) {
    std::array<std::vector<std::pair<std::uint64_t, std::size_t>>, 2> by_half;  // of objects without a sum
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
      if (match.sums[i]) continue;
      for (const bool last : {false, true}) by_half[last].emplace_back(half_of(placeholders[i], last), i);
    }
    for (auto& halves : by_half) std::ranges::sort(halves);
    for (const auto& [id, crc] : unmatched) {
      std::optional<std::size_t> near;
      bool several = false;
      for (const bool last : {false, true}) {
        const auto& halves = by_half[last];
        auto at = std::ranges::lower_bound(halves, std::pair{half_of(id, last), std::size_t{0}});
        for (; at != halves.end() && at->first == half_of(id, last); ++at) {
          if (digits_apart(placeholders[at->second], id) != 1) continue;
          if (near && *near != at->second) several = true;
          near = at->second;
        }
      }
      if (!near || several || match.sums[*near]) continue;
      any_near = true;
      match.sums[*near] = crc;
    }
  }
  match.own = any_named || any_near;
  return match;
}

void ExcludingCrc::add(std::string_view piece) {
  const std::uint64_t begin = offset_;
  const std::uint64_t end = begin + piece.size();
  std::uint64_t at = begin;
  for (const ValueRange& span : spans_) {
    if (at >= end) break;
    const std::uint64_t span_end = span.end == kOpen ? end : span.end;
    if (span_end <= at) continue;
    if (span.begin > at) {
      const std::uint64_t stop = std::min<std::uint64_t>(span.begin, end);
      crc_ = crc32_of(piece.substr(static_cast<std::size_t>(at - begin), static_cast<std::size_t>(stop - at)), crc_);
      at = stop;
    }
    at = std::max(at, std::min(span_end, end));
  }
  if (at < end) crc_ = crc32_of(piece.substr(static_cast<std::size_t>(at - begin)), crc_);
  offset_ = end;
}

std::uint32_t crc32_excluding(std::string_view text, const std::vector<ValueRange>& spans) {
  ExcludingCrc crc(spans);
  crc.add(text);
  return crc.crc();
}

}  // namespace rulka::format
