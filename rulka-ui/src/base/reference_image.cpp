/*
 * Turns the bytes of an image file into an RGBA picture scaled to a square of `fit` pixels. The
 * leading bytes choose libtiff, libjpeg or stb_image; each path learns the size first and passes
 * it through check_limits before the full pixels are decoded. The result then goes through
 * reference_fit_size and resample_rgba. Bad files come back as ReferenceImageError, while an
 * exception caught inside a libtiff callback is thrown again once libtiff has returned.
 */
#include "rulka/ui/base/reference_image.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "base/jpeg_decode.hpp"
#include "rulka/base/callback_guard.hpp"

// Private copy of the decoder: its symbols stay in this file.
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#include "internal/stb_image_private.hpp"

namespace rulka::ui {
namespace {

// The side test comes first, which keeps the 64-bit product below it from overflowing. Both are
// needed: 8192 x 8192 px passes the first but would take 256 MiB. 8192 x 4096 px is exactly 128
// MiB and still passes.
std::expected<void, ReferenceImageError> check_limits(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return std::unexpected(ReferenceImageError{"the image has no pixels"});
  if (width > kReferenceImageMaxSide || height > kReferenceImageMaxSide) {
    return std::unexpected(ReferenceImageError{"the image is " + std::to_string(width) + " x " +
                                               std::to_string(height) + " px, more than 8192 px a side"});
  }
  if (width * height * 4 > kReferenceImageMaxBytes) {
    return std::unexpected(ReferenceImageError{"the decoded image would take more than 128 MiB"});
  }
  return {};
}

// Byte order mark, then the number 42 in that order. BigTIFF carries 43, so it does not match and
// ends up in decode_stb.
bool is_tiff(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return false;
  return (bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
         (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42);
}

// libtiff over bytes in memory.
struct TiffSource {
  // Borrowed from the caller, so the bytes must stay alive until the TIFF handle is closed.
  std::span<const std::uint8_t> bytes;
  toff_t position = 0;
  std::string error;
  // What the error handler met (keeping the text may run out of memory):
  // libtiff fails the call, and the exception is thrown again after it.
  CallbackGuard guard;
};

tmsize_t tiff_read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  // A seek may have left the position past the end; without this test the subtraction below would
  // wrap to a huge count. At the end of the data the read returns 0, and near it a short count.
  if (size <= 0 || source->position >= source->bytes.size()) return 0;
  const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), source->bytes.size() - source->position);
  std::memcpy(buffer, source->bytes.data() + source->position, n);
  source->position += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
// SEEK_SET keeps the base at 0. The sum is unsigned, so a result below the base means overflow,
// and the position then stays as it was. Targets past the end are accepted, since tiff_read
// returns nothing there.
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->position;
  if (whence == SEEK_END) base = source->bytes.size();
  const std::uint64_t target = base + offset;
  if (target < base) return static_cast<toff_t>(-1);  // wrapped
  source->position = target;
  return source->position;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
// Returning 0 says that no mapping is available, so libtiff goes through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}
int tiff_message(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* source = static_cast<TiffSource*>(user);
  // Only the first message is kept, cut to 255 characters. The guard holds back an exception from
  // the string assignment, which must not unwind through libtiff's C frames.
  if (source != nullptr && source->error.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof(text), format, args);
    source->guard.run([&] { source->error = text; });
  }
  return 1;  // handled: nothing is printed
}
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::expected<RgbaPicture, ReferenceImageError> decode_tiff(std::span<const std::uint8_t> bytes) {
  // Declared before the options and the handle, so it is destroyed last: the handle keeps a
  // pointer to it, and TIFFClose may still call back.
  TiffSource source{bytes, 0, {}, {}};
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                           &TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &tiff_message, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &tiff_quiet, nullptr);
  // Caps each single allocation inside libtiff, so a damaged tag cannot ask for an enormous block.
  // It does not limit their sum.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kReferenceImageMaxBytes));
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(
      TIFFClientOpenExt("reference", "rm", &source, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                        tiff_unmap, options.get()),
      &TIFFClose);
  // Comes before the null test, so running out of memory while keeping a message surfaces as that
  // exception and not as an unreadable file.
  source.guard.rethrow();
  if (!tiff) return std::unexpected(ReferenceImageError{"not a readable TIFF image: " + source.error});
  // A tag the file lacks leaves its zero here, which check_limits refuses.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  if (auto ok = check_limits(width, height); !ok) return std::unexpected(ok.error());
  RgbaPicture picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  // ABGR words in memory order are R, G, B, A bytes on little-endian hosts.
  const int read = TIFFReadRGBAImageOriented(
      tiff.get(), width, height, reinterpret_cast<std::uint32_t*>(picture.pixels.data()), ORIENTATION_TOPLEFT, 0);
  source.guard.rethrow();
  if (read == 0) return std::unexpected(ReferenceImageError{"damaged TIFF image: " + source.error});
  return picture;
}

std::expected<RgbaPicture, ReferenceImageError> decode_stb(std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    return std::unexpected(ReferenceImageError{"the image file is too large"});
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  // Reads only the dimensions, so the limits hold before stb_image allocates the picture.
  if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
    return std::unexpected(ReferenceImageError{std::string("not a recognised image: ") + stbi_failure_reason()});
  }
  if (auto ok =
          check_limits(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0)));
      !ok) {
    return std::unexpected(ok.error());
  }
  // The 4 asks for RGBA whatever the file holds; `channels` still receives the file's own count.
  // The buffer is stb_image's, so stbi_image_free releases it after the copy below, and both
  // buffers exist for a moment.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(data, length, &width, &height, &channels, 4), &stbi_image_free);
  if (!pixels) return std::unexpected(ReferenceImageError{std::string("damaged image: ") + stbi_failure_reason()});
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  return RgbaPicture{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                     std::vector<std::uint8_t>(pixels.get(), pixels.get() + size)};
}

// Per output index along one axis: the source span it averages (shrinking)
// or the two neighbours it blends (growing).
struct Tap {
  std::uint32_t first;
  std::uint32_t count;    // shrinking: pixels averaged
  float weight_next = 0;  // growing: weight of first + 1
};

// Maps each of `to` output positions to its source pixels; `from` must not be 0. The same `from >=
// to` test has to be used by the reader of the taps, because it decides whether count or
// weight_next applies.
std::vector<Tap> axis_taps(std::uint32_t from, std::uint32_t to) {
  std::vector<Tap> taps(to);
  const double scale = static_cast<double>(from) / to;
  for (std::uint32_t i = 0; i < to; ++i) {
    if (from >= to) {
      const auto a = static_cast<std::uint32_t>(std::floor(i * scale));
      // At least one pixel, so the average never divides by zero, and never past the end.
      // Shrinking 10 to 4 has scale 2.5 and gives the spans 0-2, 2-4, 5-7 and 7-9; a pixel on a
      // border counts fully in both. At equal sizes each span is one pixel, which copies the
      // image.
      const auto b = std::max(a + 1, std::min(from, static_cast<std::uint32_t>(std::ceil((i + 1) * scale))));
      taps[i] = {a, b - a, 0};
    } else {
      // Lines up pixel centres. Growing 2 to 4 gives centres 0, 0.25, 0.75 and 1 after clamping.
      const double center = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(from - 1));
      const auto a = static_cast<std::uint32_t>(center);
      const auto frac = static_cast<float>(center - a);
      // The last source pixel has no neighbour, so its weight is 0 and the reader does not touch
      // first + 1.
      taps[i] = {a, 1, a + 1 < from ? frac : 0.0f};
    }
  }
  return taps;
}

}  // namespace

// Takes the smaller ratio, so both sides fit and the shape is kept; small images grow. 100 x 50
// with fit 400 becomes 400 x 200. The source sides must not be 0. A very thin image keeps at least
// one pixel: 8192 x 4 with fit 256 rounds to a height of 0, raised to 1.
void reference_fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t& fit_width, std::uint32_t& fit_height,
                        std::uint32_t fit) {
  const double ratio = std::min(static_cast<double>(fit) / width, static_cast<double>(fit) / height);
  fit_width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::llround(width * ratio)));
  fit_height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::llround(height * ratio)));
}

// The caller must pass width * height * 4 bytes and source sides above 0. Filtering the axes one
// after the other costs the sum of the two spans per pixel, not their product. Alpha is filtered
// like the colours.
std::vector<std::uint8_t> resample_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t new_width, std::uint32_t new_height) {
  const std::vector<Tap> xs = axis_taps(width, new_width);
  const std::vector<Tap> ys = axis_taps(height, new_height);
  const bool shrink_x = width >= new_width;
  const bool shrink_y = height >= new_height;
  // Rows first into floats, then columns.
  std::vector<float> rows(static_cast<std::size_t>(new_width) * height * 4);
  // The first pass narrows or widens each source row, keeping the source height. Floats hold the
  // fractions, so rounding happens once, at the end.
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = pixels.data() + static_cast<std::size_t>(y) * width * 4;
    float* dst = rows.data() + static_cast<std::size_t>(y) * new_width * 4;
    for (std::uint32_t x = 0; x < new_width; ++x) {
      const Tap& t = xs[x];
      for (int c = 0; c < 4; ++c) {
        float v = 0;
        if (shrink_x) {
          for (std::uint32_t k = 0; k < t.count; ++k) v += src[(t.first + k) * 4 + c];
          v /= static_cast<float>(t.count);
        } else {
          const float a = src[t.first * 4 + c];
          const float b = t.weight_next > 0 ? src[(t.first + 1) * 4 + c] : a;
          v = a + (b - a) * t.weight_next;
        }
        dst[x * 4 + c] = v;
      }
    }
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(new_width) * new_height * 4);
  const std::size_t row = static_cast<std::size_t>(new_width) * 4;
  // The second pass mixes whole rows, so a row is simply new_width * 4 independent values and
  // needs no channel loop.
  for (std::uint32_t y = 0; y < new_height; ++y) {
    const Tap& t = ys[y];
    for (std::size_t i = 0; i < row; ++i) {
      float v = 0;
      if (shrink_y) {
        for (std::uint32_t k = 0; k < t.count; ++k) v += rows[(t.first + k) * row + i];
        v /= static_cast<float>(t.count);
      } else {
        const float a = rows[t.first * row + i];
        const float b = t.weight_next > 0 ? rows[(t.first + 1) * row + i] : a;
        v = a + (b - a) * t.weight_next;
      }
      out[y * row + i] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
  }
  return out;
}

namespace {

std::expected<RgbaPicture, ReferenceImageError> decode_jpeg_picture(std::span<const std::uint8_t> bytes) {
  // Parses the header alone, so an oversized picture is refused before its pixels are decoded.
  const auto size = read_jpeg_size(bytes);
  if (!size) return std::unexpected(ReferenceImageError{"damaged image: " + size.error()});
  if (auto ok = check_limits(size->width, size->height); !ok) return std::unexpected(ok.error());
  // Coefficients take 2 bytes each, so a progressive file may need more than its decoded picture.
  // At 8192 x 4096 px, three full-size components need about 193 MiB, which fits the 256 MiB
  // allowed here.
  auto decoded = decode_jpeg(bytes, kReferenceImageMaxBytes * 2);
  if (!decoded) return std::unexpected(ReferenceImageError{"damaged image: " + decoded.error()});
  return std::move(*decoded);
}

}  // namespace

std::expected<RgbaPicture, ReferenceImageError> decode_reference_image(std::span<const std::uint8_t> bytes,
                                                                       std::uint32_t fit) {
  auto decoded = is_tiff(bytes)           ? decode_tiff(bytes)
                 : looks_like_jpeg(bytes) ? decode_jpeg_picture(bytes)
                                          : decode_stb(bytes);
  // Past this point both sides are above 0, as the scaling below requires.
  if (!decoded) return decoded;
  RgbaPicture picture;
  reference_fit_size(decoded->width, decoded->height, picture.width, picture.height, fit);
  picture.pixels = resample_rgba(decoded->pixels, decoded->width, decoded->height, picture.width, picture.height);
  return picture;
}

}  // namespace rulka::ui
