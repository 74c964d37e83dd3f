// Build tool: turns one base64 EXR module of @pmndrs/assets ("export default
// 'data:application/exr;base64,...'") into a 1024 x 512 run-length Radiance
// file, the form the program embeds for its built-in environments.
//
// Usage: rulka-environment-convert INPUT.exr.js OUTPUT.hdr
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rulka/base/codec.hpp"

namespace {

// Lets OpenEXR read the decoded bytes straight from memory. It keeps a reference, so the vector
// must outlive the stream.
class MemoryStream : public Imf::IStream {
 public:
  explicit MemoryStream(const std::vector<std::uint8_t>& bytes) : Imf::IStream("environment"), bytes_(bytes) {}
  bool read(char c[], int n) override {
    // The negative test comes first because the cast would turn such a count into a huge one.
    // Throwing before the copy leaves the position where it was.
    if (n < 0 || position_ + static_cast<std::size_t>(n) > bytes_.size()) throw std::runtime_error("short EXR data");
    std::memcpy(c, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += static_cast<std::size_t>(n);
    // False once this read has consumed the last byte, though the read itself succeeded.
    return position_ < bytes_.size();
  }
  uint64_t tellg() override { return position_; }
  void seekg(uint64_t position) override { position_ = static_cast<std::size_t>(position); }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t position_ = 0;
};

struct Rgb {
  float r = 0, g = 0, b = 0;
};

// Radiance RGBE of one linear colour (Ward's encoding).
std::array<std::uint8_t, 4> rgbe(Rgb c) {
  // The three channels share one exponent, taken from the largest. For (1, 0.5, 0.25) frexp gives
  // 0.5 and e = 1, so m is 128 and the bytes are 128, 64, 32 and 129.
  const float v = std::max({c.r, c.g, c.b});
  // Written as a negated comparison so that NaN lands here too, along with zero, negative and tiny
  // values; all become black.
  if (!(v > 1e-32f) || !std::isfinite(v)) return {0, 0, 0, 0};
  int e = 0;
  // frexp returns a fraction from 0.5 up to but not including 1, so the largest channel scales to
  // at least 128 and below 256, keeping full precision in its byte.
  const float m = std::frexp(v, &e) * 256.0f / v;
  return {static_cast<std::uint8_t>(std::clamp(c.r * m, 0.0f, 255.0f)),
          static_cast<std::uint8_t>(std::clamp(c.g * m, 0.0f, 255.0f)),
          static_cast<std::uint8_t>(std::clamp(c.b * m, 0.0f, 255.0f)), static_cast<std::uint8_t>(e + 128)};
}

// One channel plane as run-length packets: runs of 3 or more repeat,
// the rest is copied in literal packets of at most 128 bytes.
void write_plane(const std::vector<std::uint8_t>& plane, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  const std::size_t n = plane.size();
  while (i < n) {
    // Capped at 127 because the packet's first byte is 128 + run and must fit in 255. The bytes 5
    // 5 5 5 7 8 become 132 5, then 2 7 8.
    std::size_t run = 1;
    while (i + run < n && run < 127 && plane[i + run] == plane[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<std::uint8_t>(128 + run));
      out.push_back(plane[i]);
      i += run;
      continue;
    }
    std::size_t start = i;
    std::size_t count = 0;
    // A literal's count byte stays at 128 or below, which tells it apart from a run packet.
    while (i < n && count < 128) {
      // Looks only far enough to see whether three equal bytes start here, which ends the literal.
      // This cannot happen on the first pass, as the outer loop has just ruled out such a run, so
      // a literal is never empty.
      std::size_t ahead = 1;
      while (i + ahead < n && ahead < 3 && plane[i + ahead] == plane[i]) ++ahead;
      if (ahead >= 3) break;
      ++i;
      ++count;
    }
    out.push_back(static_cast<std::uint8_t>(count));
    out.insert(out.end(), plane.begin() + static_cast<std::ptrdiff_t>(start),
               plane.begin() + static_cast<std::ptrdiff_t>(start + count));
  }
}

}  // namespace

// Returns 2 for wrong usage and 1 for input or output that fails.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rulka-environment-convert INPUT.exr.js OUTPUT.hdr\n");
    return 2;
  }
  // An input that cannot be opened leaves the text empty and is reported below as having no base64
  // data.
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t start = text.find("base64,");
  const std::size_t end = start == std::string::npos ? std::string::npos : text.find('\'', start);
  if (start == std::string::npos || end == std::string::npos) {
    std::fprintf(stderr, "%s: no base64 EXR data\n", argv[1]);
    return 1;
  }
  // The 7 is the length of "base64,". With the marker at 10 and the closing quote at 30, the data
  // is the 13 characters from 17.
  const auto bytes = rulka::base64_decode(std::string_view(text).substr(start + 7, end - start - 7));
  if (!bytes) {
    std::fprintf(stderr, "%s: the base64 data does not decode\n", argv[1]);
    return 1;
  }
  std::vector<Rgb> source;
  int sw = 0, sh = 0;
  try {
    MemoryStream stream(*bytes);
    Imf::RgbaInputFile file(stream);
    const Imath::Box2i window = file.dataWindow();
    // The window's corners are inclusive, hence the + 1, and its minimum need not be (0, 0).
    sw = window.max.x - window.min.x + 1;
    sh = window.max.y - window.min.y + 1;
    std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh));
    // OpenEXR finds pixel (x, y) at base + x + y * sw, so the base is shifted to put the window's
    // minimum at pixels[0]. With minimum (2, 3) and sw = 10 the shift is -32, which 2 + 30
    // cancels.
    file.setFrameBuffer(pixels.data() - window.min.x - window.min.y * sw, 1, static_cast<std::size_t>(sw));
    file.readPixels(window.min.y, window.max.y);
    source.reserve(pixels.size());
    for (const Imf::Rgba& p : pixels) source.push_back({p.r, p.g, p.b});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
  // Bilinear resampling to 1024 x 512, wrapping around in x.
  constexpr int kWidth = 1024, kHeight = 512;
  const auto at = [&](int x, int y) {
    // % keeps the sign of a negative x, so sw is added and the remainder taken again: -1 becomes
    // sw - 1. Rows are clamped instead, repeating the top and bottom edges.
    x = ((x % sw) + sw) % sw;
    y = std::clamp(y, 0, sh - 1);
    return source[static_cast<std::size_t>(y) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(x)];
  };
  std::vector<std::uint8_t> out;
  // The size is spelled out here and must agree with kWidth and kHeight; -Y first means rows run
  // from the top.
  const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 512 +X 1024\n";
  out.insert(out.end(), header.begin(), header.end());
  std::vector<std::uint8_t> planes[4];
  for (auto& plane : planes) plane.resize(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    // Maps pixel centres to pixel centres. With sh = 256, row 0 gives 0.25 - 0.5 = -0.25, so y0 is
    // -1 and fy 0.75; floor is needed because a plain cast would give 0.
    const float sy = (static_cast<float>(y) + 0.5f) * static_cast<float>(sh) / kHeight - 0.5f;
    const int y0 = static_cast<int>(std::floor(sy));
    const float fy = sy - static_cast<float>(y0);
    for (int x = 0; x < kWidth; ++x) {
      const float sx = (static_cast<float>(x) + 0.5f) * static_cast<float>(sw) / kWidth - 0.5f;
      const int x0 = static_cast<int>(std::floor(sx));
      const float fx = sx - static_cast<float>(x0);
      const Rgb a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
      const auto mix = [&](float p, float q, float r, float s) {
        return std::max(0.0f, (p * (1 - fx) + q * fx) * (1 - fy) + (r * (1 - fx) + s * fx) * fy);
      };
      const auto e = rgbe({mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b)});
      for (int k = 0; k < 4; ++k) planes[k][static_cast<std::size_t>(x)] = e[static_cast<std::size_t>(k)];
    }
    // Each row opens with 2, 2 and the width in two bytes, high byte first (4, 0 for 1024),
    // followed by its red, green, blue and exponent planes, each packed separately.
    out.insert(out.end(), {2, 2, kWidth >> 8, kWidth & 0xFF});
    for (const auto& plane : planes) write_plane(plane, out);
  }
  // Opened only after the whole picture is encoded, so bad input leaves an existing output file
  // untouched.
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
