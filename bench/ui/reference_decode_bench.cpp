// Decoding a project's reference picture: an 8192 x 4096 JPEG (the largest
// side allowed) read, limited and scaled into 2048 x 1024.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "rulka/ui/base/reference_image.hpp"

namespace {

// Draws an RGB gradient, compresses it to a JPEG held in memory, and times decode_reference_image
// on those bytes. The picture is made once, before the timing loop, so drawing and compressing
// stay out of the result and each iteration decodes the same input.
std::vector<std::uint8_t> gradient_jpeg(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // The cast keeps the low 8 bits, so the ramps repeat every 256 pixels: x = 300 gives 44.
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
    }
  }
  std::vector<std::uint8_t> bytes;
  // The writer hands its output over in pieces, so the callback appends to the vector passed as
  // context.
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* begin = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), begin, begin + size);
      },
      &bytes, width, height, 3, rgb.data(), 90);
  return bytes;
}

void BM_DecodeReferenceJpeg(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  // Twice as wide as high: an argument of 8192 gives 8192 x 4096.
  const std::vector<std::uint8_t> jpeg = gradient_jpeg(width, width / 2);
  for (auto _ : state) {
    auto picture = rulka::ui::decode_reference_image(jpeg);
    if (!picture) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_DecodeReferenceJpeg)->Arg(1024)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
