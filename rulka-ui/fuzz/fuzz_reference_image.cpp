// Any bytes: the reference picture reader either refuses them or returns a
// picture fitted to the size asked for, whose pixel list matches it. The
// size is small: resampling to the viewport's 2048 px took nearly all of
// each run, which left the decoders a few runs a second.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rulka/ui/base/reference_image.hpp"

namespace {
constexpr std::uint32_t kFit = 32;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto picture = rulka::ui::decode_reference_image(std::span(data, size), kFit);
  if (!picture) {
    if (picture.error().message.empty()) std::abort();
    return 0;
  }
  const std::uint32_t w = picture->width;
  const std::uint32_t h = picture->height;
  if (w == 0 || h == 0 || w > kFit || h > kFit || picture->pixels.size() != std::size_t{w} * h * 4) {
    std::abort();
  }
  return 0;
}
