#pragma once
// A PNG of RGBA rows encoded a strip of rows at a time, strips in any order
// and on any thread (the encoding of encode_png_rgba): a picture need never
// be held whole, and its strips deflate side by side.
//
// The rows are cut into strips of about 1 MiB each, by the width alone, so
// the file's bytes do not depend on who encodes which strip or how a caller
// holds its rows. Each strip is filtered (its first row against the row
// above it) and deflated on its own, ending on a byte boundary (an empty
// stored block), the last with the final block; joined, they are one zlib
// stream whose Adler-32 is combined from theirs (as pigz does).
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "rulka/format/export/export_file.hpp"

namespace rulka::format::detail {

// Rows per strip: about 1 MiB of them, at least 1, at most the height.
std::uint32_t png_strip_rows(std::uint32_t width, std::uint32_t height);

class PngStrips {
 public:
  PngStrips() : PngStrips(0, 0) {}
  PngStrips(std::uint32_t width, std::uint32_t height);

  std::size_t strip_count() const { return strips_.size(); }
  // Rows [first_row(p), first_row(p + 1)) form strip p.
  std::uint32_t first_row(std::size_t strip) const;
  std::size_t row_bytes() const { return row_bytes_; }

  // Encodes strip p from its rows (row_bytes() each, tightly packed) and the
  // row above its first (null for strip 0). Distinct strips may be encoded
  // at the same time.
  void encode(std::size_t strip, std::span<const std::uint8_t> rows, const std::uint8_t* above);

  // The file, once every strip was encoded; `image` when one was given rows
  // that did not match or compression failed.
  std::expected<std::vector<std::uint8_t>, ExportError> finish();

 private:
  struct Strip {
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::uint64_t filtered_bytes = 0;
    bool done = false;
    bool failed = false;
  };
  std::uint32_t width_, height_, rows_per_strip_;
  std::size_t row_bytes_;
  std::vector<Strip> strips_;
};

}  // namespace rulka::format::detail
