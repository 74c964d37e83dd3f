// PNG encoding: RGBA, 8 bits a channel, each row filtered by whichever of
// the five filters gives the smallest sum of absolute (signed) bytes, and
// the rows deflated by zlib at its fastest level into the file's IDAT
// chunks, a strip of about 1 MiB of rows at a time (png_stream.hpp) on the
// machine's cores. No filtered copy of the picture is kept, so a paint
// texture of 8192 x 8192 texels costs its compressed size and a few rows a
// core, and the filters run as plain loops the compiler vectorises.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "export/large_buffer.hpp"
#include "export/png_stream.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/format/export/export_file.hpp"

namespace rulka::format {
namespace {

constexpr std::size_t kPixelBytes = 4;
// IDAT chunks are closed at this size (a chunk's length is below 2^31).
constexpr std::size_t kMaxIdat = std::size_t{1} << 30;

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk's length and tag; its data follows, then the CRC of tag and data.
std::size_t open_chunk(std::vector<std::uint8_t>& out, const char* tag) {
  const std::size_t start = out.size();
  put_be32(out, 0);
  out.insert(out.end(), tag, tag + 4);
  return start;
}

void close_chunk(std::vector<std::uint8_t>& out, std::size_t start) {
  const std::size_t length = out.size() - start - 8;
  for (int k = 0; k < 4; ++k)
    out[start + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
  const uLong crc = ::crc32_z(0, out.data() + start + 4, length + 4);
  put_be32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

namespace detail {

// The filters touch every byte six times: optimise them even in debug
// builds, where they would otherwise dominate the tests of large textures.
#pragma GCC push_options
#pragma GCC optimize("O3")

// Paeth's predictor as selects the vectoriser can turn into blends.
inline int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const int ab = pa <= pb ? a : b;
  const int best = pa <= pb ? pa : pb;
  return best <= pc ? ab : c;
}

inline std::uint64_t absolute_sum(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int v = static_cast<std::int8_t>(bytes[i]);
    sum += static_cast<std::uint64_t>(v < 0 ? -v : v);
  }
  return sum;
}

// The five filtered forms of one row (each after its filter-type byte), and
// the one the heuristic picks.
class PngRowFilters {
 public:
  explicit PngRowFilters(std::size_t row_bytes) : row_bytes_(row_bytes) {
    for (auto& row : rows_) row.assign(row_bytes + 1, 0);
    for (std::size_t f = 0; f < rows_.size(); ++f) rows_[f][0] = static_cast<std::uint8_t>(f);
    repeated_.assign(row_bytes + 1, 0);
    repeated_[0] = 2;
  }

  // `previous` is the row above (zeros above the first).
  std::span<const std::uint8_t> filter(const std::uint8_t* row, const std::uint8_t* previous) {
    const std::size_t n = row_bytes_;
    // A row like the one above is all zeros under Up: no filter does better.
    if (std::memcmp(row, previous, n) == 0) return repeated_;
    std::uint8_t* none = rows_[0].data() + 1;
    std::uint8_t* sub = rows_[1].data() + 1;
    std::uint8_t* up = rows_[2].data() + 1;
    std::uint8_t* average = rows_[3].data() + 1;
    std::uint8_t* paeth_row = rows_[4].data() + 1;
    // One simple loop per filter, each summing as it goes, so that every
    // loop vectorises; the first pixel has nothing to its left. The row
    // itself is copied only if None wins.
    std::array<std::uint64_t, 5> sums{};
    sums[0] = absolute_sum(row, n);
    for (std::size_t i = 0; i < kPixelBytes; ++i) {
      sub[i] = row[i];
      average[i] = static_cast<std::uint8_t>(row[i] - previous[i] / 2);
      paeth_row[i] = static_cast<std::uint8_t>(row[i] - previous[i]);
    }
    for (std::size_t i = kPixelBytes; i < n; ++i) sub[i] = static_cast<std::uint8_t>(row[i] - row[i - kPixelBytes]);
    sums[1] = absolute_sum(sub, n);
    for (std::size_t i = 0; i < n; ++i) up[i] = static_cast<std::uint8_t>(row[i] - previous[i]);
    sums[2] = absolute_sum(up, n);
    for (std::size_t i = kPixelBytes; i < n; ++i) {
      average[i] = static_cast<std::uint8_t>(row[i] - ((row[i - kPixelBytes] + previous[i]) >> 1));
    }
    sums[3] = absolute_sum(average, n);
    for (std::size_t i = kPixelBytes; i < n; ++i) {
      paeth_row[i] =
          static_cast<std::uint8_t>(row[i] - paeth(row[i - kPixelBytes], previous[i], previous[i - kPixelBytes]));
    }
    sums[4] = absolute_sum(paeth_row, n);
    std::size_t best = 0;
    for (std::size_t f = 1; f < sums.size(); ++f) {
      if (sums[f] < sums[best]) best = f;
    }
    if (best == 0) std::memcpy(none, row, n);
    return rows_[best];
  }

 private:
  std::size_t row_bytes_;
  std::array<std::vector<std::uint8_t>, 5> rows_;
  std::vector<std::uint8_t> repeated_;  // Up of a row equal to the one above: all zeros
};

#pragma GCC pop_options

// One strip's filtered rows deflated as raw deflate data (no zlib header),
// ending on a byte boundary or, for the last strip, with the final block.
class StripDeflater {
 public:
  explicit StripDeflater(std::vector<std::uint8_t>& out) : out_(out) {
    ok_ = deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~StripDeflater() {
    if (ok_) deflateEnd(&stream_);
  }
  StripDeflater(const StripDeflater&) = delete;
  StripDeflater& operator=(const StripDeflater&) = delete;

  // Z_NO_FLUSH, then Z_SYNC_FLUSH or Z_FINISH once with no bytes.
  bool write(std::span<const std::uint8_t> bytes, int flush) {
    if (!ok_) return false;
    stream_.next_in = const_cast<Bytef*>(bytes.data());
    stream_.avail_in = static_cast<uInt>(bytes.size());
    while (true) {
      stream_.next_out = buffer_.data();
      stream_.avail_out = static_cast<uInt>(buffer_.size());
      const int status = deflate(&stream_, flush);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return ok_ = false;
      out_.insert(out_.end(), buffer_.data(), buffer_.data() + (buffer_.size() - stream_.avail_out));
      if (status == Z_STREAM_END) break;
      // Done once the input is in and the output did not fill.
      if (stream_.avail_in == 0 && stream_.avail_out != 0) break;
    }
    return true;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::array<std::uint8_t, 1 << 16> buffer_{};
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace detail

std::uint32_t detail::png_strip_rows(std::uint32_t width, std::uint32_t height) {
  const std::size_t row_bytes = std::max<std::size_t>(std::size_t{width} * kPixelBytes, 1);
  return static_cast<std::uint32_t>(
      std::clamp<std::size_t>((std::size_t{1} << 20) / row_bytes, 1, std::max(height, 1u)));
}

detail::PngStrips::PngStrips(std::uint32_t width, std::uint32_t height)
    : width_(width),
      height_(height),
      rows_per_strip_(png_strip_rows(width, height)),
      row_bytes_(std::size_t{width} * kPixelBytes) {
  strips_.resize(height == 0 ? 0 : (height + rows_per_strip_ - 1) / rows_per_strip_);
}

std::uint32_t detail::PngStrips::first_row(std::size_t strip) const {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{strip} * rows_per_strip_, height_));
}

void detail::PngStrips::encode(std::size_t p, std::span<const std::uint8_t> rows, const std::uint8_t* above) {
  Strip& strip = strips_[p];
  const std::size_t count = first_row(p + 1) - first_row(p);
  strip.done = true;
  if (rows.size() != count * row_bytes_ || (p == 0) != (above == nullptr)) {
    strip.failed = true;
    return;
  }
  PngRowFilters filters(row_bytes_);
  std::vector<std::uint8_t> zeros;
  if (above == nullptr) {
    zeros.assign(row_bytes_, 0);
    above = zeros.data();
  }
  strip.deflated.clear();
  // About what flat paint compresses to; the buffer grows as it needs.
  strip.deflated.reserve(rows.size() / 64 + 64);
  StripDeflater deflater(strip.deflated);
  uLong adler = adler32_z(0, Z_NULL, 0);
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint8_t* row = rows.data() + r * row_bytes_;
    const std::span<const std::uint8_t> filtered = filters.filter(row, above);
    adler = adler32_z(adler, filtered.data(), filtered.size());
    if (!deflater.write(filtered, Z_NO_FLUSH)) strip.failed = true;
    above = row;
  }
  if (!deflater.write({}, p + 1 == strips_.size() ? Z_FINISH : Z_SYNC_FLUSH)) strip.failed = true;
  strip.adler = static_cast<std::uint32_t>(adler);
  strip.filtered_bytes = std::uint64_t{count} * (row_bytes_ + 1);
}

std::expected<std::vector<std::uint8_t>, ExportError> detail::PngStrips::finish() {
  std::size_t data = 2 + 4;
  for (const Strip& strip : strips_) {
    if (!strip.done || strip.failed)
      return std::unexpected(ExportError{ExportErrorKind::image, "PNG compression failed"});
    data += strip.deflated.size();
  }
  std::vector<std::uint8_t> out;
  detail::reserve_large(out, 64 + data + 12 * (data / kMaxIdat + 1));
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  const std::size_t header = open_chunk(out, "IHDR");
  put_be32(out, width_);
  put_be32(out, height_);
  // 8 bits, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
  out.insert(out.end(), {8, 6, 0, 0, 0});
  close_chunk(out, header);
  // The zlib stream: its header (deflate, 32K window, fastest), the strips,
  // the Adler-32 of all filtered bytes; in IDAT chunks of at most kMaxIdat.
  std::size_t chunk = open_chunk(out, "IDAT");
  const auto append = [&](const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
      if (out.size() - chunk - 8 == kMaxIdat) {
        close_chunk(out, chunk);
        chunk = open_chunk(out, "IDAT");
      }
      const std::size_t take = std::min(n, kMaxIdat - (out.size() - chunk - 8));
      out.insert(out.end(), bytes, bytes + take);
      bytes += take;
      n -= take;
    }
  };
  static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};
  append(kZlibHeader, 2);
  uLong adler = adler32_z(0, Z_NULL, 0);
  for (const Strip& strip : strips_) {
    append(strip.deflated.data(), strip.deflated.size());
    adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filtered_bytes));
  }
  const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
                                   static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
  append(trailer, 4);
  close_chunk(out, chunk);
  close_chunk(out, open_chunk(out, "IEND"));
  strips_.clear();
  return out;
}

std::expected<std::vector<std::uint8_t>, ExportError> encode_png_rgba(std::span<const std::uint8_t> pixels,
                                                                      std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 ||
      static_cast<std::uint64_t>(pixels.size()) != std::uint64_t{width} * std::uint64_t{height} * 4) {
    return std::unexpected(ExportError{ExportErrorKind::invalid_geometry, {}});
  }
  if (width > INT_MAX / kPixelBytes || height > INT_MAX) {
    return std::unexpected(ExportError{ExportErrorKind::image, "image too large for PNG"});
  }
  detail::PngStrips png(width, height);
  const std::size_t row_bytes = png.row_bytes();
  const std::size_t strips = png.strip_count();
  std::atomic<std::size_t> done{0};
  run_indexed(strips, helpers_for_pieces(strips), [&](std::size_t p) {
    check_cancelled();
    const std::size_t first = png.first_row(p), end = png.first_row(p + 1);
    png.encode(p, pixels.subspan(first * row_bytes, (end - first) * row_bytes),
               p == 0 ? nullptr : pixels.data() + (first - 1) * row_bytes);
    report_progress(static_cast<float>(++done) / static_cast<float>(strips));
  });
  return png.finish();
}

std::expected<std::vector<std::uint8_t>, ExportError> export_viewport_png(std::span<const std::uint8_t> pixels) {
  return encode_png_rgba(pixels, kViewportPngWidth, kViewportPngHeight);
}

}  // namespace rulka::format
