// Any bytes: the reference picture reader either refuses them or returns a
// picture fitted to the viewport's size, whose pixel list matches it.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rulka/ui/base/reference_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto picture = rulka::ui::decode_reference_image(std::span(data, size));
  if (!picture) {
    if (picture.error().message.empty()) std::abort();
    return 0;
  }
  const std::uint32_t w = picture->width;
  const std::uint32_t h = picture->height;
  if (w == 0 || h == 0 || w > rulka::ui::kReferenceImageFit || h > rulka::ui::kReferenceImageFit ||
      picture->pixels.size() != std::size_t{w} * h * 4) {
    std::abort();
  }
  return 0;
}
