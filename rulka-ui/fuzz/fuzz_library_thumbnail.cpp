// Any bytes a server sends as a thumbnail: refused, or an image within the
// side limit whose pixel list matches its size.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rulka/ui/library/library_thumbnail.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = rulka::ui::decode_library_thumbnail(std::span(data, size));
  if (!image) return 0;
  if (image->width == 0 || image->height == 0 || image->width > rulka::ui::kThumbnailMaxSide ||
      image->height > rulka::ui::kThumbnailMaxSide ||
      image->rgba.size() != std::size_t{image->width} * image->height * 4) {
    std::abort();
  }
  return 0;
}
