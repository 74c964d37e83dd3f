// PNG encoding through stb_image_write, compiled here privately (static
// functions, so no clash with another copy in the program) with zlib's
// deflate at its fastest level in place of stb's own compressor.
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "export/large_buffer.hpp"
#include "rulka/format/export/export_file.hpp"

namespace {

// stb's compressor hook: the returned block is released with free().
unsigned char* deflate_fast(const unsigned char* data, int data_len, int* out_len, int /*quality*/) {
  if (data_len < 0) return nullptr;
  uLongf capacity = compressBound(static_cast<uLong>(data_len));
  auto* out = static_cast<unsigned char*>(std::malloc(capacity));
  if (out == nullptr) return nullptr;
  if (compress2(out, &capacity, data, static_cast<uLong>(data_len), Z_BEST_SPEED) != Z_OK || capacity > INT_MAX) {
    std::free(out);
    return nullptr;
  }
  *out_len = static_cast<int>(capacity);
  return out;
}

// stb's working blocks (the filtered image is as large as the picture)
// with the same advice as every large export buffer.
void* codec_malloc(std::size_t bytes) {
  void* block = std::malloc(bytes);
  if (block != nullptr) rulka::format::detail::advise_large_buffer(block, bytes);
  return block;
}

}  // namespace

// The codec touches every byte several times (it tries five row filters);
// optimise it even in debug builds, where it would otherwise dominate.
#pragma GCC push_options
#pragma GCC optimize("O2")
#define STBIW_ZLIB_COMPRESS deflate_fast
#define STBIW_MALLOC(bytes) codec_malloc(bytes)
#define STBIW_REALLOC(block, bytes) std::realloc(block, bytes)
#define STBIW_FREE(block) std::free(block)
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC pop_options

namespace rulka::format {

std::expected<std::vector<std::uint8_t>, ExportError> encode_png_rgba(std::span<const std::uint8_t> pixels,
                                                                      std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 ||
      static_cast<std::uint64_t>(pixels.size()) != std::uint64_t{width} * std::uint64_t{height} * 4) {
    return std::unexpected(ExportError{ExportErrorKind::invalid_geometry, {}});
  }
  // The codec counts the filtered rows in an int.
  if ((std::uint64_t{width} * 4 + 1) * std::uint64_t{height} > INT_MAX) {
    return std::unexpected(ExportError{ExportErrorKind::image, "image too large for the PNG encoder"});
  }
  int length = 0;
  const std::unique_ptr<unsigned char, decltype(&std::free)> encoded(
      stbi_write_png_to_mem(pixels.data(), static_cast<int>(width) * 4, static_cast<int>(width),
                            static_cast<int>(height), 4, &length),
      &std::free);
  if (!encoded || length < 0) {
    return std::unexpected(ExportError{ExportErrorKind::image, "PNG encoding failed"});
  }
  return std::vector<std::uint8_t>(encoded.get(), encoded.get() + length);
}

std::expected<std::vector<std::uint8_t>, ExportError> export_viewport_png(std::span<const std::uint8_t> pixels) {
  return encode_png_rgba(pixels, kViewportPngWidth, kViewportPngHeight);
}

}  // namespace rulka::format
