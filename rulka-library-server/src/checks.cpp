#include "rulka/library_server/checks.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <vector>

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

// The file's bytes as libpng reads them.
struct PngSource {
  std::span<const std::uint8_t> file;
  std::size_t at = 0;
};

void read_png_bytes(png_structp png, png_bytep out, std::size_t length) {
  auto& source = *static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source.file.size() - source.at) png_error(png, "cut short");
  std::memcpy(out, source.file.data() + source.at, length);
  source.at += length;
}

[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// A warning is something libpng would let pass that a thumbnail served to
// everyone should not have.
void on_png_warning(png_structp png, png_const_charp) { *static_cast<bool*>(png_get_error_ptr(png)) = true; }

// Whether libpng reads the whole file, every row of every pass and the
// chunks up to IEND, with no error or warning and nothing after it.
bool decodes_whole(std::span<const std::uint8_t> file) {
  // Set up before setjmp and not changed after it: a longjmp leaves them as they were.
  PngSource source{file, 0};
  bool warned = false;
  // The widest row there is: 1024 pixels of 16-bit RGBA.
  std::vector<png_byte> row(std::size_t{kMaxSide} * 8 + 1);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &warned, on_png_error, on_png_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, read_png_bytes);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  // A file of 256 KiB could otherwise inflate text and profile chunks to
  // far more than itself.
  png_set_chunk_cache_max(png, 32);
  png_set_chunk_malloc_max(png, 1 << 20);
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_benign_errors(png, 0);
  png_read_info(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  const std::uint32_t height = png_get_image_height(png, info);
  if (row_bytes > row.size()) png_error(png, "row too wide");
  for (int pass = 0; pass < passes; ++pass)
    for (std::uint32_t y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  return !warned && source.at == file.size();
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
  if (!std::equal(kEnd.begin(), kEnd.end(), file.end() - kEnd.size())) return false;
  return decodes_whole(file);
}

}  // namespace rulka::library_server
