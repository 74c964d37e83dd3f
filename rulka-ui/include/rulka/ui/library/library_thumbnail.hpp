#pragma once
// Thumbnails of library records: the bytes a thumbnail reply carries, decoded
// within fixed limits. The bytes come from the network, so the size is read
// from the header first and the decoder's memory is capped.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rulka::ui {

inline constexpr std::uint32_t kThumbnailMaxSide = 1024;
inline constexpr std::size_t kThumbnailDecoderBudget = 8u << 20;  // bytes the decoder may hold at once

struct ThumbnailImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // 8-bit RGBA, unmultiplied, rows top to bottom
};

// PNG or JPEG, recognised by content, at most 1024 pixels a side; nothing for
// an unknown format, damaged data, a side over the limit or a decoder that
// would need more than the budget.
[[nodiscard]] std::optional<ThumbnailImage> decode_library_thumbnail(std::span<const std::uint8_t> bytes);

}  // namespace rulka::ui
