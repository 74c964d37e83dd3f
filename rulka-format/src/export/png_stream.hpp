#pragma once
// A PNG of RGBA rows written one row at a time (the encoding of
// encode_png_rgba), so that a picture need never be held whole: the paint
// bake feeds it a band of rows at a time.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "rulka/format/export/export_file.hpp"

namespace rulka::format::detail {

class PngStream {
 public:
  // `expected_bytes`: room to reserve for the file.
  PngStream(std::uint32_t width, std::uint32_t height, std::size_t expected_bytes = 0);
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  // The next row from the top: width x 4 bytes.
  void add_row(std::span<const std::uint8_t> row);
  // The file, once every row was added; `image` when the rows did not
  // match or compression failed.
  std::expected<std::vector<std::uint8_t>, ExportError> finish();

 private:
  struct State;
  std::uint32_t height_;
  std::uint32_t rows_ = 0;
  bool failed_ = false;
  std::vector<std::uint8_t> previous_;
  std::vector<std::uint8_t> out_;
  std::unique_ptr<State> state_;
};

}  // namespace rulka::format::detail
