#include "rulka/library_server/checks.hpp"

#include <algorithm>
#include <array>

#include "rulka/base/codec.hpp"

namespace rulka::library_server {

bool json_body_acceptable(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (c == '\0') return false;
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::array<std::uint8_t, 12> kEnd = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
constexpr std::uint32_t kMaxSide = 1024;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Bit depths each PNG colour type allows.
bool valid_depth(std::uint8_t colour, std::uint8_t depth) {
  switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

}  // namespace

bool thumbnail_acceptable(std::span<const std::uint8_t> file) {
  // Signature, IHDR (length, type, 13 bytes, CRC), at least one more chunk, IEND.
  if (file.size() < kSignature.size() + 25 + 12 + kEnd.size()) return false;
  if (!std::equal(kSignature.begin(), kSignature.end(), file.begin())) return false;
  const std::uint8_t* ihdr = file.data() + kSignature.size();
  if (be32(ihdr) != 13 || !std::equal(ihdr + 4, ihdr + 8, "IHDR")) return false;
  if (crc32(std::span(ihdr + 4, 17)) != be32(ihdr + 21)) return false;
  const std::uint32_t width = be32(ihdr + 8);
  const std::uint32_t height = be32(ihdr + 12);
  const std::uint8_t depth = ihdr[16];
  const std::uint8_t colour = ihdr[17];
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
  if (!valid_depth(colour, depth) || ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] > 1) return false;
  return std::equal(kEnd.begin(), kEnd.end(), file.end() - kEnd.size());
}

}  // namespace rulka::library_server
