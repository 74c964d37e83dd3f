// Any bytes: the Radiance reader either refuses them or returns an image
// whose pixel list matches its size, within the pixel cap.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "rulka/render/environment/environment.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<rulka::render::EnvironmentImage> image = rulka::render::parse_radiance_hdr(std::span(data, size));
  if (image) {
    const std::uint64_t pixels = std::uint64_t{image->width} * image->height;
    if (image->width == 0 || image->height == 0 || pixels > rulka::render::kEnvironmentPixelCap ||
        image->pixels.size() != pixels) {
      std::abort();
    }
  }
  return 0;
}
