// PNG encoding: RGBA, 8 bits a channel, each row filtered by whichever of
// the five filters gives the smallest sum of absolute (signed) bytes, and
// the rows deflated by zlib at its fastest level straight into the file's
// IDAT chunks. Streaming the rows keeps no filtered copy of the picture, so
// a paint texture of 8192 x 8192 texels costs its compressed size and a few
// rows, and the filters run as plain loops the compiler vectorises.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "export/large_buffer.hpp"
#include "export/png_stream.hpp"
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
  }

  // `previous` is the row above (zeros above the first).
  std::span<const std::uint8_t> filter(const std::uint8_t* row, const std::uint8_t* previous) {
    const std::size_t n = row_bytes_;
    // A row like the one above is all zeros under Up: no filter does better.
    if (std::memcmp(row, previous, n) == 0) {
      std::memset(rows_[2].data() + 1, 0, n);
      return rows_[2];
    }
    std::uint8_t* none = rows_[0].data() + 1;
    std::uint8_t* sub = rows_[1].data() + 1;
    std::uint8_t* up = rows_[2].data() + 1;
    std::uint8_t* average = rows_[3].data() + 1;
    std::uint8_t* paeth_row = rows_[4].data() + 1;
    // One simple loop per filter, each summing as it goes, so that every
    // loop vectorises; the first pixel has nothing to its left.
    std::array<std::uint64_t, 5> sums{};
    std::memcpy(none, row, n);
    sums[0] = absolute_sum(none, n);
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
    return rows_[best];
  }

 private:
  std::size_t row_bytes_;
  std::array<std::vector<std::uint8_t>, 5> rows_;
};

#pragma GCC pop_options

// deflate into the open IDAT chunk, closing and opening chunks as they fill
// and growing the output as it needs.
class PngIdatStream {
 public:
  explicit PngIdatStream(std::vector<std::uint8_t>& out) : out_(out) {
    stream_.zalloc = Z_NULL;
    stream_.zfree = Z_NULL;
    stream_.opaque = Z_NULL;
    ok_ = deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    chunk_ = open_chunk(out_, "IDAT");
  }
  ~PngIdatStream() {
    if (ok_) deflateEnd(&stream_);
  }
  PngIdatStream(const PngIdatStream&) = delete;
  PngIdatStream& operator=(const PngIdatStream&) = delete;

  bool write(std::span<const std::uint8_t> bytes, bool last) {
    if (!ok_) return false;
    stream_.next_in = const_cast<Bytef*>(bytes.data());
    stream_.avail_in = static_cast<uInt>(bytes.size());
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    while (true) {
      stream_.next_out = buffer_.data();
      stream_.avail_out = static_cast<uInt>(buffer_.size());
      const int status = deflate(&stream_, flush);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return ok_ = false;
      append(std::span<const std::uint8_t>(buffer_.data(), buffer_.size() - stream_.avail_out));
      if (status == Z_STREAM_END) break;
      if (!last && stream_.avail_in == 0 && stream_.avail_out != 0) break;
    }
    if (last) close_chunk(out_, chunk_);
    return true;
  }

 private:
  void append(std::span<const std::uint8_t> bytes) {
    if (out_.size() - chunk_ - 8 + bytes.size() > kMaxIdat) {
      close_chunk(out_, chunk_);
      chunk_ = open_chunk(out_, "IDAT");
    }
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }

  std::vector<std::uint8_t>& out_;
  std::array<std::uint8_t, 1 << 16> buffer_{};
  z_stream stream_{};
  std::size_t chunk_ = 0;
  bool ok_ = false;
};

}  // namespace detail

struct detail::PngStream::State {
  explicit State(std::size_t row_bytes, std::vector<std::uint8_t>& out) : filters(row_bytes), idat(out) {}
  detail::PngRowFilters filters;
  detail::PngIdatStream idat;
};

detail::PngStream::PngStream(std::uint32_t width, std::uint32_t height, std::size_t expected_bytes)
    : height_(height), previous_(std::size_t{width} * kPixelBytes, 0) {
  detail::reserve_large(out_, 4096 + expected_bytes);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out_.insert(out_.end(), kSignature, kSignature + 8);
  const std::size_t header = open_chunk(out_, "IHDR");
  put_be32(out_, width);
  put_be32(out_, height);
  // 8 bits, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
  out_.insert(out_.end(), {8, 6, 0, 0, 0});
  close_chunk(out_, header);
  state_ = std::make_unique<State>(previous_.size(), out_);
}

detail::PngStream::~PngStream() = default;

void detail::PngStream::add_row(std::span<const std::uint8_t> row) {
  if (failed_ || rows_ >= height_ || row.size() != previous_.size()) {
    failed_ = true;
    return;
  }
  ++rows_;
  if (!state_->idat.write(state_->filters.filter(row.data(), previous_.data()), rows_ == height_)) failed_ = true;
  std::memcpy(previous_.data(), row.data(), row.size());
}

std::expected<std::vector<std::uint8_t>, ExportError> detail::PngStream::finish() {
  state_.reset();
  if (failed_ || rows_ != height_) {
    return std::unexpected(ExportError{ExportErrorKind::image, "PNG compression failed"});
  }
  close_chunk(out_, open_chunk(out_, "IEND"));
  return std::move(out_);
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
  const std::size_t row_bytes = std::size_t{width} * kPixelBytes;
  // About what flat paint compresses to; large pictures grow as they need.
  detail::PngStream png(width, height, pixels.size() / 64);
  for (std::uint32_t y = 0; y < height; ++y) png.add_row(pixels.subspan(std::size_t{y} * row_bytes, row_bytes));
  return png.finish();
}

std::expected<std::vector<std::uint8_t>, ExportError> export_viewport_png(std::span<const std::uint8_t> pixels) {
  return encode_png_rgba(pixels, kViewportPngWidth, kViewportPngHeight);
}

}  // namespace rulka::format
