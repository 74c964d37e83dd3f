#include "rulka/library_server/checks.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/codec.hpp"

namespace rulka::library_server {

namespace {

// Follows the escapes inside a JSON string, one character at a time.
struct JsonStringReader {
  enum class Step { Text, Escape, End };
  bool escaped = false;  // the character before was a backslash

  // Takes the next character inside a string and tells what it is: text of
  // the string, part of an escape (the backslash or what it escapes), or
  // the quote that ends the string.
  Step take(char c) {
    if (escaped) {
      escaped = false;
      return Step::Escape;
    }
    if (c == '\\') {
      escaped = true;
      return Step::Escape;
    }
    return c == '"' ? Step::End : Step::Text;
  }
};

}  // namespace

bool json_body_acceptable(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  JsonStringReader string;
  for (const char c : text) {
    if (c == '\0') return false;
    if (in_string) {
      if (string.take(c) == JsonStringReader::Step::End) in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::uint64_t json_tree_bytes(std::string_view text) {
  // What a tree node takes on the heap, with the allocator's own 16 bytes:
  // an array's vector and an object's map; each element of an array (its
  // storage grows by doubling); each member of an object (a map node with
  // its key and value); a string's own object, and its text when too long
  // to sit inside it. Keys are counted as strings as well.
  constexpr std::uint64_t kArray = 40 + 16;
  constexpr std::uint64_t kObject = 64;
  constexpr std::uint64_t kElement = 2 * 16;
  constexpr std::uint64_t kMember = 96;
  constexpr std::uint64_t kString = 48;
  constexpr std::size_t kInline = 15;
  std::uint64_t bytes = 16;  // the root
  std::vector<char> open;    // the containers around, '[' or '{'
  bool in_string = false;
  JsonStringReader string;
  bool in_scalar = false;
  std::size_t string_length = 0;
  const auto value_starts = [&] {
    if (!open.empty() && open.back() == '[') bytes += kElement;
  };
  for (const char c : text) {
    if (in_string) {
      switch (string.take(c)) {
        case JsonStringReader::Step::Text: ++string_length; break;
        case JsonStringReader::Step::Escape: break;
        case JsonStringReader::Step::End:
          in_string = false;
          if (string_length > kInline) bytes += string_length + 1 + 16;
          break;
      }
      continue;
    }
    const bool scalar =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' || c == '.';
    if (scalar) {
      if (!in_scalar) value_starts();
      in_scalar = true;
      continue;
    }
    in_scalar = false;
    switch (c) {
      case '"':
        value_starts();
        in_string = true;
        string_length = 0;
        bytes += kString;
        break;
      case '[':
      case '{':
        value_starts();
        bytes += c == '[' ? kArray : kObject;
        open.push_back(c);
        break;
      case ']':
      case '}':
        if (!open.empty()) open.pop_back();
        break;
      case ':': bytes += kMember; break;
      default: break;
    }
  }
  return bytes;
}

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::array<std::uint8_t, 12> kEnd = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
constexpr std::uint32_t kMaxSide = 1024;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Bit depths each PNG colour type allows.
bool valid_depth(std::uint8_t colour, std::uint8_t depth) {
  switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// The file's bytes as libpng reads them.
struct PngSource {
  std::span<const std::uint8_t> file;
  std::size_t at = 0;
};

// Called from libpng's C frames: nothing here may throw.
void read_png_bytes(png_structp png, png_bytep out, std::size_t length) noexcept {
  auto& source = *static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source.file.size() - source.at) png_error(png, "cut short");
  std::memcpy(out, source.file.data() + source.at, length);
  source.at += length;
}

// libpng's message is kept for the refusal (it names what is wrong).
struct PngNotes {
  bool warned = false;
  char message[128] = {};
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) noexcept {
  auto& notes = *static_cast<PngNotes*>(png_get_error_ptr(png));
  std::snprintf(notes.message, sizeof notes.message, "%s", message ? message : "unreadable");
  png_longjmp(png, 1);
}

// A warning is something libpng would let pass that a thumbnail served to
// everyone should not have.
void on_png_warning(png_structp png, png_const_charp message) noexcept {
  auto& notes = *static_cast<PngNotes*>(png_get_error_ptr(png));
  if (!notes.warned) std::snprintf(notes.message, sizeof notes.message, "%s", message ? message : "a warning");
  notes.warned = true;
}

// Bytes the image data inflates to: each row of each pass with its filter byte.
std::uint64_t inflated_size(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour,
                            bool interlaced) {
  const std::uint32_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  const auto rows = [&](std::uint64_t w, std::uint64_t h) -> std::uint64_t {
    if (w == 0 || h == 0) return 0;
    return h * (1 + (w * channels * depth + 7) / 8);
  };
  if (!interlaced) return rows(width, height);
  // Adam7: each pass's first column and row, and its steps.
  static constexpr std::uint32_t kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  static constexpr std::uint32_t kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  std::uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    const std::uint64_t w = width > kStart[p][0] ? (width - kStart[p][0] + kStep[p][0] - 1) / kStep[p][0] : 0;
    const std::uint64_t h = height > kStart[p][1] ? (height - kStart[p][1] + kStep[p][1] - 1) / kStep[p][1] : 0;
    total += rows(w, h);
  }
  return total;
}

// Whether the image data inflates to no more than `expected` bytes. libpng
// inflates all that follows the last row to see that nothing does, which a
// small file of a deflated run of zeros turns into seconds of work; this
// stops one byte past the image.
bool image_data_fits(std::span<const std::uint8_t> file, std::uint64_t expected) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  std::vector<std::uint8_t> out(64 << 10);
  std::uint64_t produced = 0;
  bool fits = true;
  bool ended = false;
  for (std::size_t at = 8; fits && !ended && at + 12 <= file.size();) {
    const std::uint32_t length = be32(file.data() + at);
    if (length > file.size() - at - 12) break;
    if (std::equal(file.data() + at + 4, file.data() + at + 8, "IDAT")) {
      z.next_in = const_cast<Bytef*>(file.data() + at + 8);
      z.avail_in = length;
      while (z.avail_in > 0 && fits && !ended) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        produced += out.size() - z.avail_out;
        if (produced > expected) fits = false;
        if (r == Z_STREAM_END)
          ended = true;
        else if (r != Z_OK)
          break;  // libpng names what is wrong with the stream
      }
    }
    at += std::size_t{12} + length;
  }
  inflateEnd(&z);
  return fits;
}

// What is wrong when libpng reads the file: every row of every pass and the
// chunks up to IEND, with no error or warning and nothing after it; and
// every palette index within the palette.
std::optional<std::string> decode_problem(std::span<const std::uint8_t> file) {
  // Set up before setjmp and not changed after it: a longjmp leaves them as they were.
  PngSource source{file, 0};
  // On the heap: what the handlers write must survive the longjmp.
  const auto notes = std::make_unique<PngNotes>();
  // The widest row there is: 1024 pixels of 16-bit RGBA.
  std::vector<png_byte> row(std::size_t{kMaxSide} * 8 + 1);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, notes.get(), on_png_error, on_png_warning);
  if (!png) return "cannot be read";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "cannot be read";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::string(notes->message);
  }
  png_set_read_fn(png, &source, read_png_bytes);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  // A file of 256 KiB could otherwise inflate text and profile chunks to
  // far more than itself.
  png_set_chunk_cache_max(png, 32);
  png_set_chunk_malloc_max(png, 1 << 20);
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_benign_errors(png, 0);
  png_read_info(png, info);
  const bool palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  int palette_size = 0;
  if (palette) {
    png_colorp entries = nullptr;
    if (png_get_PLTE(png, info, &entries, &palette_size) != PNG_INFO_PLTE) palette_size = 0;
    png_set_packing(png);  // an index a byte, whatever the depth
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  const std::uint32_t height = png_get_image_height(png, info);
  if (row_bytes > row.size()) png_error(png, "row too wide");
  for (int pass = 0; pass < passes; ++pass) {
    for (std::uint32_t y = 0; y < height; ++y) {
      png_read_row(png, row.data(), nullptr);
      // A viewer would read colours the palette does not have.
      if (palette) {
        for (std::size_t x = 0; x < row_bytes; ++x) {
          if (row[x] >= palette_size) {
            char note[96];
            std::snprintf(note, sizeof note, "palette index %u past a palette of %d colours", unsigned{row[x]},
                          palette_size);
            png_error(png, note);
          }
        }
      }
    }
  }
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  if (notes->warned) return std::string(notes->message);
  if (source.at != file.size()) return "bytes after its end";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> thumbnail_problem(std::span<const std::uint8_t> file) {
  // Signature, IHDR (length, type, 13 bytes, CRC), at least one more chunk, IEND.
  if (file.size() < kSignature.size() + 25 + 12 + kEnd.size()) return "too short for a PNG";
  if (!std::equal(kSignature.begin(), kSignature.end(), file.begin())) return "not a PNG (no PNG signature)";
  const std::uint8_t* ihdr = file.data() + kSignature.size();
  if (be32(ihdr) != 13 || !std::equal(ihdr + 4, ihdr + 8, "IHDR")) return "no IHDR chunk first";
  if (crc32(std::span(ihdr + 4, 17)) != be32(ihdr + 21)) return "IHDR CRC error";
  const std::uint32_t width = be32(ihdr + 8);
  const std::uint32_t height = be32(ihdr + 12);
  const std::uint8_t depth = ihdr[16];
  const std::uint8_t colour = ihdr[17];
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels, not 1 to 1024 a side";
  if (!valid_depth(colour, depth))
    return "bit depth " + std::to_string(depth) + " with colour type " + std::to_string(colour);
  if (ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] > 1) return "unknown compression, filter or interlace method";
  if (!std::equal(kEnd.begin(), kEnd.end(), file.end() - kEnd.size())) return "no IEND chunk last";
  if (!image_data_fits(file, inflated_size(width, height, depth, colour, ihdr[20] == 1)))
    return "image data inflates past the image's size";
  return decode_problem(file);
}

bool thumbnail_acceptable(std::span<const std::uint8_t> file) { return !thumbnail_problem(file); }

}  // namespace rulka::library_server
