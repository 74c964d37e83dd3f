#pragma once
// A PNG of RGBA rows encoded a piece of rows at a time, pieces in any order
// and on any thread (the encoding of encode_png_rgba): a picture need never
// be held whole, and its pieces deflate side by side.
//
// The rows are cut into pieces of about 1 MiB each, by the width alone, so
// the file's bytes do not depend on who encodes which piece or how a caller
// holds its rows. Each piece is filtered (its first row against the row
// above it) and deflated on its own, ending on a byte boundary (an empty
// stored block), the last with the final block; joined, they are one zlib
// stream whose Adler-32 is combined from theirs (as pigz does).
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "rulka/format/export/export_file.hpp"

namespace rulka::format::detail {

// Rows per piece: about 1 MiB of them, at least 1, at most the height.
std::uint32_t png_piece_rows(std::uint32_t width, std::uint32_t height);

class PngPieces {
 public:
  PngPieces() : PngPieces(0, 0) {}
  PngPieces(std::uint32_t width, std::uint32_t height);

  std::size_t piece_count() const { return pieces_.size(); }
  // Rows [first_row(p), first_row(p + 1)) form piece p.
  std::uint32_t first_row(std::size_t piece) const;
  std::size_t row_bytes() const { return row_bytes_; }

  // Encodes piece p from its rows (row_bytes() each, tightly packed) and the
  // row above its first (null for piece 0). Distinct pieces may be encoded
  // at the same time.
  void encode(std::size_t piece, std::span<const std::uint8_t> rows, const std::uint8_t* above);

  // The file, once every piece was encoded; `image` when one was given rows
  // that did not match or compression failed.
  std::expected<std::vector<std::uint8_t>, ExportError> finish();

 private:
  struct Piece {
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::uint64_t filtered_bytes = 0;
    bool done = false;
    bool failed = false;
  };
  std::uint32_t width_, height_, rows_per_piece_;
  std::size_t row_bytes_;
  std::vector<Piece> pieces_;
};

}  // namespace rulka::format::detail
