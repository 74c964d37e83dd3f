/*
 * Turns downloaded JPEG or PNG bytes into a small RGBA image, or nothing when they are malformed,
 * too large or too costly. Both paths read the dimensions before decoding any pixels. JPEG goes to
 * the shared decoder with the budget as an argument; PNG goes to a private stb_image whose
 * allocations are counted per thread by the budget functions.
 */
#include "rulka/ui/library/library_thumbnail.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/jpeg_decode.hpp"

namespace rulka::ui {
namespace {

// Bytes the decoder holds now on this thread, and whether it asked past the
// budget. Each block carries its size in front of it.
thread_local std::size_t decoder_bytes = 0;
thread_local bool decoder_refused = false;
// The size prefix takes a full maximum alignment, so the pointer handed out stays aligned for any
// ordinary type.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* budget_malloc(std::size_t size) {
  // The subtraction is unsigned and would wrap if the count were above the budget; the second test
  // refuses that case.
  if (size > kThumbnailDecoderBudget - decoder_bytes || decoder_bytes > kThumbnailDecoderBudget) {
    decoder_refused = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof(size));
  decoder_bytes += size;
  return block + kHeader;
}

void budget_free(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof(size));
  decoder_bytes -= size;
  std::free(block);
}

void* budget_realloc(void* pointer, std::size_t new_size) {
  if (pointer == nullptr) return budget_malloc(new_size);
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  std::size_t old_size = 0;
  std::memcpy(&old_size, block, sizeof(old_size));
  // Only growth is checked: with 10 bytes left, going from 20 to 35 is refused. The old block then
  // stays valid and counted, as realloc's contract demands.
  if (new_size > old_size && new_size - old_size > kThumbnailDecoderBudget - decoder_bytes) {
    decoder_refused = true;
    return nullptr;
  }
  auto* grown = static_cast<unsigned char*>(std::realloc(block, new_size + kHeader));
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, &new_size, sizeof(new_size));
  decoder_bytes = decoder_bytes - old_size + new_size;
  return grown + kHeader;
}

}  // namespace
}  // namespace rulka::ui

// Private copy of the PNG decoder, allocating from the budget above.
#define STBI_ONLY_PNG
// These must be defined before the include, and all three together, because free and realloc
// expect the size prefix that malloc writes.
#define STBI_MALLOC(size) ::rulka::ui::budget_malloc(size)
#define STBI_REALLOC(pointer, size) ::rulka::ui::budget_realloc(pointer, size)
#define STBI_FREE(pointer) ::rulka::ui::budget_free(pointer)
#include "internal/stb_image_private.hpp"

namespace rulka::ui {

namespace {

bool fits_thumbnail(std::uint32_t width, std::uint32_t height) {
  return width > 0 && height > 0 && width <= kThumbnailMaxSide && height <= kThumbnailMaxSide;
}

std::optional<ThumbnailImage> decode_jpeg_thumbnail(std::span<const std::uint8_t> bytes) {
  const auto size = read_jpeg_size(bytes);
  if (!size || !fits_thumbnail(size->width, size->height)) return std::nullopt;
  auto decoded = decode_jpeg(bytes, kThumbnailDecoderBudget);
  if (!decoded) return std::nullopt;
  return ThumbnailImage{decoded->width, decoded->height, std::move(decoded->pixels)};
}

}  // namespace

std::optional<ThumbnailImage> decode_library_thumbnail(std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int, so larger inputs are refused before the cast.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  if (looks_like_jpeg(bytes)) return decode_jpeg_thumbnail(bytes);
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) return std::nullopt;
  // Negative sizes become 0, which fits_thumbnail rejects.
  if (!fits_thumbnail(static_cast<std::uint32_t>(std::max(width, 0)),
                      static_cast<std::uint32_t>(std::max(height, 0)))) {
    return std::nullopt;
  }
  // A refusal left from an earlier picture on this thread would otherwise reject this one.
  decoder_bytes = 0;
  decoder_refused = false;
  // Four channels are always asked for, whatever the file holds, which is why the copy below
  // counts width * height * 4 bytes.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(data, length, &width, &height, &channels, 4), &stbi_image_free);
  if (!pixels || decoder_refused) return std::nullopt;
  ThumbnailImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.assign(pixels.get(),
                    pixels.get() + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  return image;
}

}  // namespace rulka::ui
