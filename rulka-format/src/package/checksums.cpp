/*
 * Computes the CRC-32 sums of a package's parts, writes and reads them as a small JSON entry, and
 * decides whether sums that were read belong to the package at hand. On a load, read_checksums
 * parses the entry, match_checksums pairs its ids with the objects' placeholder ids, and
 * ExcludingCrc sums the manifest without the editor-state values. Damage is met at two levels: an
 * entry name a few edits off is still recognised, and an id one or two digits off can still find
 * its object.
 */
#include "package/checksums.hpp"

#include <isa-l/crc.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "rulka/format/json/json.hpp"
#include "rulka/format/json/reader.hpp"

namespace rulka::format {
namespace {

std::string crc_hex(std::uint32_t crc) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  // Fills from the right, four bits at a time, over a text of zeros, so 0x1a2 gives "000001a2".
  // The leading zeros matter: crc_from_hex refuses any other length than eight.
  for (int i = 7; i >= 0; --i, crc >>= 4) text[static_cast<std::size_t>(i)] = kDigits[crc & 0xF];
  return text;
}

std::optional<std::uint32_t> crc_from_hex(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t crc = 0;
  for (const char c : text) {
    // Upper-case digits give -1 and are refused, as crc_hex never writes them.
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    crc = crc << 4 | static_cast<std::uint32_t>(digit);
  }
  return crc;
}

}  // namespace

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  // Passing an earlier result as `crc` continues it: the sum of a part followed by another equals
  // one call over both.
  return crc32_gzip_refl(crc, bytes.data(), bytes.size());
}

std::uint32_t crc32_of(std::string_view text, std::uint32_t crc) {
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::uint32_t crc32_shifted(std::uint32_t crc, std::uint64_t zeros) {
  if (zeros == 0) return crc;
  // zlib's combine step shifts the first sum past the second message's length and xors in the
  // second sum. With 0 as the second, only the shifted sum is left.
  return static_cast<std::uint32_t>(crc32_combine_op(crc, 0, crc32_combine_gen64(static_cast<z_off64_t>(zeros))));
}

std::string checksums_text(const PackageChecksums& checksums) {
  JsonObject meshes;
  // Without spaces an entry takes 38 characters for the quoted id, 10 for the quoted sum and 2 for
  // colon and comma. These 50 stay within the 56 a mesh that checksums_text_bound allows, which a
  // change of the layout has to respect.
  for (const auto& [id, crc] : checksums.meshes) meshes.emplace(to_string(id), JsonValue(crc_hex(crc)));
  JsonObject root;
  root.emplace("manifest", JsonValue(crc_hex(checksums.manifest)));
  root.emplace("meshes", JsonValue(std::move(meshes)));
  return print_json(JsonValue(std::move(root)));
}

std::optional<PackageChecksums> read_checksums(std::string_view text) {
  JsonReader reader(text);
  const auto crc_here = [&]() -> std::optional<std::uint32_t> {
    // Asked first so that a number, null or nested value counts as damage.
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
      // A second "manifest" takes the same way out as an unreadable sum.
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
        // Parsed before crc_here reads on, because the key's view lasts only until the next read.
        const auto id = parse_uuid(**mesh);
        const auto crc = crc_here();
        // emplace reports false for an id already present, which is how a repeated id is caught,
        // even if its text differs in letter case.
        if (!id || !crc || !checksums.meshes.emplace(*id, *crc).second) return std::nullopt;
      }
    } else if (!reader.skip_value()) {
      return std::nullopt;
    }
  }
  // Both members are required, though "meshes" may be an empty object; text after the closing
  // brace also fails.
  if (!has_manifest || !has_meshes || !reader.finish()) return std::nullopt;
  return checksums;
}

namespace {

// The edits (a byte changed, added, left out, or two neighbours swapped)
// that make `a` into `b`, counted up to three.
int edits_apart(std::string_view a, std::string_view b) {
  constexpr int kMost = 3;
  // A length difference above three already needs more than three edits. Returning early also
  // keeps the table small when a path is very long.
  if (a.size() > b.size() + kMost || b.size() > a.size() + kMost) return kMost;
  // d[i][j] is the number of edits that turn the first i bytes of `a` into the first j of `b`; the
  // first row and column stand for an empty side.
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int changed = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
      // Two neighbours in swapped order cost one edit instead of two changes: "ab" to "ba" takes
      // d[0][0] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return std::min(d[a.size()][b.size()], kMost);
}

std::string lower_case(std::string_view text) {
  std::string lower(text);
  // Touches ASCII letters only, so the bytes of other UTF-8 characters stay as they are, whatever
  // the locale.
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

}  // namespace

bool is_near_checksums_name(std::string_view path) {
  const std::string_view name = kChecksumsEntry;
  if (path == name) return false;
  // Two bytes changed, or the letters' case, or a folder before it or a
  // suffix after it (as copying or backing up leaves it).
  if (edits_apart(path, name) <= 2) return true;
  const std::string lower = lower_case(path);
  const std::string_view text = lower;
  if (text == name) return true;
  // "backup/mesh-checksums.json" passes, "old-mesh-checksums.json" does not, as a slash has to
  // come right before the name. The size test keeps the index from wrapping below zero.
  if (text.size() > name.size() && text.ends_with(name) && text[text.size() - name.size() - 1] == '/') return true;
  return text.starts_with(name);
}

namespace {

// The number of hexadecimal digits in which two ids differ.
int digits_apart(const Uuid& a, const Uuid& b) {
  int apart = 0;
  for (std::size_t i = 0; i < a.bytes.size(); ++i) {
    const unsigned differ = a.bytes[i] ^ b.bytes[i];
    // Each half of a byte is one digit: 0x3a against 0x3f differ by 0x05, which counts one.
    apart += ((differ & 0xF0) != 0) + ((differ & 0x0F) != 0);
  }
  return apart;
}

// A quarter of an id: two ids two digits apart share at least two of them.
std::uint32_t quarter_of(const Uuid& id, std::size_t quarter) {
  std::uint32_t part = 0;
  for (std::size_t i = 0; i < 4; ++i) part = part << 8 | id.bytes[quarter * 4 + i];
  return part;
}

}  // namespace

ChecksumMatch match_checksums(const PackageChecksums& checksums, std::span<const Uuid> placeholders) {
  ChecksumMatch match;
  match.sums.resize(placeholders.size());
  bool any_named = false;
  // The objects in placeholder order, walked beside the sums (in id order).
  std::vector<std::size_t> order(placeholders.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorted through the indices, so that `sums` can stay in object order.
  std::ranges::sort(order, {}, [&](std::size_t i) { return placeholders[i]; });
  std::vector<std::pair<Uuid, std::uint32_t>> unmatched;
  auto object = order.begin();
  for (const auto& [id, crc] : checksums.meshes) {
    while (object != order.end() && placeholders[*object] < id) ++object;
    bool named = false;
    // Objects that share a placeholder all receive its sum. Moving past them loses nothing, as
    // each id occurs once in the map.
    for (; object != order.end() && placeholders[*object] == id; ++object) {
      match.sums[*object] = crc;
      named = true;
    }
    any_named = any_named || named;
    if (named) continue;
    unmatched.emplace_back(id, crc);
    match.unmatched.push_back(id);
  }
  // A damaged id leaves a sum and an object without each other, a digit or
  // two apart. A stale copy names as many objects as the earlier save had,
  // none of them near; more of them than objects are not looked at.
  bool any_near = false;
  if (!unmatched.empty() && unmatched.size() <= placeholders.size()) {
    std::array<std::vector<std::pair<std::uint32_t, std::size_t>>, 4> by_quarter;  // of objects without a sum
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
      // Objects that already have a sum are left out, so a stray sum cannot compete for them.
      if (match.sums[i]) continue;
      for (std::size_t q = 0; q < 4; ++q) by_quarter[q].emplace_back(quarter_of(placeholders[i], q), i);
    }
    for (auto& quarters : by_quarter) std::ranges::sort(quarters);
    for (const auto& [id, crc] : unmatched) {
      std::optional<std::size_t> near;
      bool several = false;
      for (std::size_t q = 0; q < 4; ++q) {
        const auto& quarters = by_quarter[q];
        const std::uint32_t part = quarter_of(id, q);
        // Pairs sort by quarter and then by object index, so index 0 finds the first object with
        // this quarter.
        auto at = std::ranges::lower_bound(quarters, std::pair{part, std::size_t{0}});
        for (; at != quarters.end() && at->first == part; ++at) {
          if (digits_apart(placeholders[at->second], id) > 2) continue;
          // One object can turn up through several quarters: an id with only its last digit
          // damaged is found by the first three. Only a different object makes the match
          // ambiguous.
          if (near && *near != at->second) several = true;
          near = at->second;
        }
      }
      // The lists were built before this loop, so an object may have received a sum from an
      // earlier round; the first one stays.
      if (!near || several || match.sums[*near]) continue;
      any_near = true;
      match.sums[*near] = crc;
    }
  }
  // This program never writes an entry without sums: an empty map is one
  // whose sums were lost.
  if (checksums.meshes.empty()) any_named = true;
  match.own = any_named || any_near;
  return match;
}

void ExcludingCrc::add(std::string_view piece) {
  const std::uint64_t begin = offset_;
  const std::uint64_t end = begin + piece.size();
  std::uint64_t at = begin;
  // Walked from the start on each call, since the caller may add a span or close an open one
  // between pieces. `at` is the first byte of the piece not yet dealt with.
  for (const ValueRange& span : spans_) {
    if (at >= end) break;
    // A span still open covers the rest of this piece.
    const std::uint64_t span_end = span.end == kOpen ? end : span.end;
    if (span_end <= at) continue;
    if (span.begin > at) {
      const std::uint64_t stop = std::min<std::uint64_t>(span.begin, end);
      // Left-out bytes are not replaced by anything: with ten bytes and a span from 3 to 6, bytes
      // 0 to 2 and 6 to 9 are summed as if they were adjacent.
      crc_ = crc32_of(piece.substr(static_cast<std::size_t>(at - begin), static_cast<std::size_t>(stop - at)), crc_);
      at = stop;
    }
    // max keeps the position from moving back, min keeps it within the piece when the span reaches
    // further.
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
