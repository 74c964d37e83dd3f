#include "package/checksums.hpp"

#include <isa-l/crc.h>
#include <zlib.h>

#include <algorithm>

#include "rulka/format/json/json.hpp"

namespace rulka::format {
namespace {

std::string crc_hex(std::uint32_t crc) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, crc >>= 4) text[static_cast<std::size_t>(i)] = kDigits[crc & 0xF];
  return text;
}

std::optional<std::uint32_t> crc_from_hex(const JsonValue& value) {
  const auto* text = std::get_if<std::string>(&value.value);
  if (text == nullptr || text->size() != 8) return std::nullopt;
  std::uint32_t crc = 0;
  for (const char c : *text) {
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
  auto value = parse_json(text);
  if (!value) return std::nullopt;
  const auto* root = std::get_if<JsonObject>(&value->value);
  if (root == nullptr) return std::nullopt;
  const auto manifest = root->find("manifest");
  const auto meshes = root->find("meshes");
  if (manifest == root->end() || meshes == root->end()) return std::nullopt;
  PackageChecksums checksums;
  const auto manifest_crc = crc_from_hex(manifest->second);
  const auto* mesh_sums = std::get_if<JsonObject>(&meshes->second.value);
  if (!manifest_crc || mesh_sums == nullptr) return std::nullopt;
  checksums.manifest = *manifest_crc;
  for (const auto& [key, sum] : *mesh_sums) {
    const auto id = parse_uuid(key);
    const auto crc = crc_from_hex(sum);
    if (!id || !crc) return std::nullopt;
    checksums.meshes.emplace(*id, *crc);
  }
  return checksums;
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
