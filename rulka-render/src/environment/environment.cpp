// Radiance HDR environments and the image-based lighting tables built from
// them. The prefiltering and the BRDF table follow the split-sum
// approximation (Karis, "Real Shading in Unreal Engine 4", 2013): GGX
// importance samples over a Hammersley set of 32 points.
#include "rulka/render/environment/environment.hpp"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "rulka/base/atomic_write.hpp"
#include "rulka/base/float.hpp"
#include "rulka/platform/user_folders.hpp"

namespace rulka::render {
namespace {

// A vector no longer than kFloatEpsilon, or with a NaN length, comes back as zero instead of being
// divided.
Vector3 normalized(Vector3 v) {
  const float l = length_of(v);
  return l > kFloatEpsilon ? v / l : Vector3{};
}

// Reads the sequence length from the lead byte, rebuilds the code point from the continuation
// bytes, then refuses overlong forms, surrogates and values above 0x10FFFF. Empty input is valid.
bool valid_utf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, code = b & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so that index must exist: a three-byte
    // sequence at 5 needs at least 8 bytes.
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // The smallest code point that needs this many bytes. C0 AF decodes to 0x2F, below 0x80, and
    // is refused as an overlong slash.
    const std::uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

bool valid_utf8(std::string_view text) {
  return valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Accepts digits with at most one leading plus. The range check after each digit keeps value
// within 32 bits before the next multiplication, so the 64-bit sum cannot overflow however long
// the token is.
std::optional<std::uint32_t> parse_dimension(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The tokens are views into line, so its storage must outlive them. Repeated blanks give no empty
// tokens.
std::vector<std::string_view> split_whitespace(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !space(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Only the text after the last dot counts, in either case: "a.b.HDR" passes, while "hdr" without a
// dot does not.
bool has_hdr_extension(std::string_view name) {
  const std::size_t dot_at = name.rfind('.');
  return dot_at != std::string_view::npos && ascii_iequals(name.substr(dot_at + 1), "hdr");
}

// Through the shared reader: it opens without blocking and refuses what is
// not a regular file, so a FIFO named like a map cannot hold the window.
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path, std::error_code& error,
                                                   std::uint64_t limit) {
  auto bytes = read_file_bytes(path, limit);
  if (!bytes) {
    error = bytes.error();
    return std::nullopt;
  }
  return std::move(*bytes);
}

// A Radiance file cannot be larger than its pixels, 4 bytes each at the
// cap, plus a header; anything larger is refused before it is read.
constexpr std::uint64_t kMaximumHdrBytes = 4 * kEnvironmentPixelCap + 65536;

// Mirrors the 32 bits of j by swapping halves, single bits, pairs, nibbles and bytes, then scales
// by about 2^-32. Samples 1, 2 and 3 give 0.5, 0.25 and 0.75, so any first few samples already
// spread over the range.
float radical_inverse(std::uint32_t j) {
  j = (j << 16) | (j >> 16);
  j = ((j & 0x55555555u) << 1) | ((j & 0xAAAAAAAAu) >> 1);
  j = ((j & 0x33333333u) << 2) | ((j & 0xCCCCCCCCu) >> 2);
  j = ((j & 0x0F0F0F0Fu) << 4) | ((j & 0xF0F0F0F0u) >> 4);
  j = ((j & 0x00FF00FFu) << 8) | ((j & 0xFF00FF00u) >> 8);
  return static_cast<float>(j) * 2.3283064e-10f;
}

}  // namespace

// Skips header lines up to the resolution line, then decodes row by row, run-length coded or raw,
// into linear colours. Malformed or truncated input gives nullopt, never a partial image; bytes
// after the last row are ignored.
std::optional<EnvironmentImage> parse_radiance_hdr(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  std::string_view resolution;
  for (;;) {
    const auto* begin = bytes.data() + at;
    const auto* end = bytes.data() + bytes.size();
    const auto* newline = std::find(begin, end, std::uint8_t{10});
    // Header lines must end in a newline, the resolution line too. Running out of them is also
    // what ends this loop when no line starts with "-Y ".
    if (newline == end) return std::nullopt;
    const std::span<const std::uint8_t> line(begin, newline);
    if (!valid_utf8(line)) return std::nullopt;
    at = static_cast<std::size_t>(newline - bytes.data()) + 1;
    const std::string_view text(reinterpret_cast<const char*>(line.data()), line.size());
    if (text.size() >= 3 && text.starts_with("-Y ")) {
      resolution = text;
      break;
    }
  }
  const std::vector<std::string_view> tokens = split_whitespace(resolution);
  // Only rows from top to bottom with columns from left to right are accepted, as in "-Y 512 +X
  // 1024"; the other axis orders are refused.
  if (tokens.size() != 4 || tokens[0] != "-Y" || tokens[2] != "+X") return std::nullopt;
  const std::optional<std::uint32_t> height = parse_dimension(tokens[1]);
  const std::optional<std::uint32_t> width = parse_dimension(tokens[3]);
  if (!height || !width || *height == 0 || *width == 0) return std::nullopt;
  // Widened before multiplying so that two large 32-bit sizes cannot wrap to a small product. The
  // cap has to be checked before the reserve below.
  const std::uint64_t pixels = static_cast<std::uint64_t>(*width) * *height;
  if (pixels > kEnvironmentPixelCap) return std::nullopt;
  EnvironmentImage image;
  image.width = *width;
  image.height = *height;
  image.pixels.reserve(pixels);
  const std::size_t w = *width;
  std::vector<std::uint8_t> scanline(w * 4);
  std::vector<std::uint8_t> planes(w * 4);
  for (std::uint32_t row = 0; row < *height; ++row) {
    // Both row forms need at least four bytes: a run-length marker or one raw pixel. at never
    // passes bytes.size(), so the subtraction cannot wrap.
    if (bytes.size() - at < 4) return std::nullopt;
    const std::uint8_t* p = bytes.data() + at;
    // A run-length row starts with 2, 2 and the width as a big-endian number below 32768: 2 2 4 0
    // announces 4 * 256 + 0 = 1024 pixels. Anything else is taken as raw pixels.
    if (p[0] == 2 && p[1] == 2 && p[2] < 128) {
      if (static_cast<std::size_t>(p[2]) * 256 + p[3] != w) return std::nullopt;
      at += 4;
      // The row holds its four channels one after another, each coded separately, so each fills
      // its own plane of w bytes.
      for (int channel = 0; channel < 4; ++channel) {
        std::uint8_t* plane = planes.data() + static_cast<std::size_t>(channel) * w;
        std::size_t x = 0;
        while (x < w) {
          if (at >= bytes.size()) return std::nullopt;
          const std::uint8_t count = bytes[at++];
          // A zero count would leave x where it is, so it is refused.
          if (count == 0) return std::nullopt;
          // Above 128 the count means a run of one repeated byte, up to 128 it means that many
          // literal bytes: 130 repeats the next byte twice, 3 copies the next three. Neither may
          // cross the end of the row.
          if (count > 128) {
            const std::size_t run = count - 128u;
            if (x + run > w || at >= bytes.size()) return std::nullopt;
            std::memset(plane + x, bytes[at++], run);
            x += run;
          } else {
            if (x + count > w || bytes.size() - at < count) return std::nullopt;
            std::memcpy(plane + x, bytes.data() + at, count);
            at += count;
            x += count;
          }
        }
      }
      // Back from separate planes to four bytes per pixel, the layout decode_rgbe_pixels reads.
      for (std::size_t x = 0; x < w; ++x) {
        for (std::size_t c = 0; c < 4; ++c) scanline[x * 4 + c] = planes[c * w + x];
      }
    } else {
      // Here the four bytes inspected above are the first pixel, not a marker, so at has not moved
      // and the copy starts at p.
      if ((bytes.size() - at) / 4 < w) return std::nullopt;
      std::memcpy(scanline.data(), p, w * 4);
      at += w * 4;
    }
    decode_rgbe_pixels(scanline, image.pixels);
  }
  return image;
}

// Appends to out without clearing it, which lets the parser call it once per row. Fewer than four
// bytes at the end are ignored.
void decode_rgbe_pixels(std::span<const std::uint8_t> rgbe, std::vector<Vector3>& out) {
  for (std::size_t i = 0; i + 3 < rgbe.size(); i += 4) {
    const std::uint8_t e = rgbe[i + 3];
    // A zero exponent marks black, whatever the other three bytes hold.
    if (e == 0) {
      out.push_back({});
      continue;
    }
    // The shared exponent has a bias of 128, and 8 more turns the byte mantissas into fractions.
    // With e = 129 the scale is 2^-7, so a byte of 128 becomes 1.0.
    const float scale = std::ldexp(1.0f, static_cast<int>(e) - 136);
    out.push_back({rgbe[i] * scale, rgbe[i + 1] * scale, rgbe[i + 2] * scale});
  }
}

std::optional<std::filesystem::path> environments_folder() {
  std::optional<std::filesystem::path> base = platform::user_settings_folder();
  if (!base) return std::nullopt;
  return *base / "Environments";
}

// Turns "user:Sky.hdr" into the path of Sky.hdr in the environments folder. It does not look
// whether the file exists; a name that does not qualify gives nullopt.
std::optional<std::filesystem::path> user_environment_path(std::string_view identifier) {
  if (!identifier.starts_with("user:")) return std::nullopt;
  const std::string_view name = identifier.substr(5);
  // Together with the slash check below, refusing "." and ".." keeps the result a direct entry of
  // the folder.
  if (name.empty() || !valid_utf8(name) || name == "." || name == "..") return std::nullopt;
  // A NUL would cut the path short once it is handed to the system as a C string.
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return std::nullopt;
  if (!has_hdr_extension(name)) return std::nullopt;
  std::optional<std::filesystem::path> folder = environments_folder();
  if (!folder) return std::nullopt;
  return *folder / std::filesystem::path(std::string(name));
}

// Returns identifiers that user_environment_path accepts. A missing or unreadable folder gives an
// empty list, and the maps are not parsed here.
std::vector<std::string> list_user_environments() {
  std::vector<std::string> out;
  const std::optional<std::filesystem::path> folder = environments_folder();
  if (!folder) return out;
  std::error_code error;
  std::filesystem::directory_iterator it(*folder, error);
  if (error) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code status_error;
    // symlink_status does not follow links, so a link is seen as a link and left out, even when it
    // leads to a map.
    const std::filesystem::file_status status = it->symlink_status(status_error);
    if (status_error || std::filesystem::is_directory(status) || std::filesystem::is_symlink(status)) continue;
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || !valid_utf8(name) || !has_hdr_extension(name)) continue;
    out.push_back("user:" + name);
  }
  // Directory order is unspecified; sorting by bytes makes the list repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// Copies the source bytes unchanged into the environments folder and returns the new "user:"
// identifier. The whole file is parsed first, so a map that cannot be decoded leaves nothing on
// disk.
std::expected<std::string, std::error_code> import_hdr_environment(const std::filesystem::path& source) {
  std::error_code error;
  const std::optional<std::vector<std::uint8_t>> bytes = read_file(source, error, kMaximumHdrBytes);
  if (!bytes) return std::unexpected(error);
  if (!parse_radiance_hdr(*bytes)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  const std::optional<std::filesystem::path> folder = environments_folder();
  if (!folder) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  std::filesystem::create_directories(*folder, error);
  if (error) return std::unexpected(error);
  std::string base = source.stem().string();
  if (!valid_utf8(base)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  // Trimming ASCII white space stands in for Unicode white space here.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  // Serves only to refuse a stem made of nothing but white space; the file name is still built
  // from base.
  std::string_view trimmed = base;
  while (!trimmed.empty() && blank(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && blank(trimmed.back())) trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  // An existing map is never overwritten: importing Sky.hdr three times gives "Sky.hdr", "Sky
  // 2.hdr" and "Sky 3.hdr".
  for (std::uint64_t number = 1;; ++number) {
    const std::string name = number == 1 ? base + ".hdr" : base + " " + std::to_string(number) + ".hdr";
    const std::filesystem::path target = *folder / name;
    // Exclusive creation: "x" fails when the file exists.
    std::FILE* file = std::fopen(target.c_str(), "wbx");
    if (file == nullptr) {
      // Only a taken name moves on to the next number. Other errors, such as a full disk or
      // missing permission, would repeat for every name and end the import.
      if (errno == EEXIST) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    // The order matters: fflush hands the stdio buffer to the system before fsync forces it to
    // disk, and a failure skips the steps after it.
    const bool written = std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size() &&
                         std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    // Saved before fclose and remove, which may change errno.
    const int write_errno = errno;
    std::fclose(file);
    if (!written) {
      // Removes the partial file so that it does not show up in the list. A failure to remove it
      // is ignored in favour of the write error.
      std::filesystem::remove(target, error);
      return std::unexpected(std::error_code(write_errno != 0 ? write_errno : EIO, std::generic_category()));
    }
    return "user:" + name;
  }
}

// Built-in names come first, and one that matches never falls through to the user folder. Each
// failure gives nullopt, which prefilter_environment_texels replaces with the fallback colour.
std::optional<EnvironmentImage> load_environment_image(std::string_view identifier) {
  const std::span<const std::uint8_t> builtin = builtin_environment_file(identifier);
  if (!builtin.empty()) return parse_radiance_hdr(builtin);
  const std::optional<std::filesystem::path> path = user_environment_path(identifier);
  if (!path) return std::nullopt;
  std::error_code error;
  const std::optional<std::vector<std::uint8_t>> bytes = read_file(*path, error, kMaximumHdrBytes);
  if (!bytes) return std::nullopt;
  return parse_radiance_hdr(*bytes);
}

// Looks up a latitude-longitude map with bilinear filtering: +X falls on the middle column, +Y on
// the top edge. The image must have at least one pixel, since the wrap below divides by its width.
Vector3 sample_environment(const EnvironmentImage& image, Vector3 direction) {
  const Vector3 d = normalized(direction);
  const float two_pi = 2.0f * std::numbers::pi_v<float>;
  float u = std::fmod(std::atan2(d.z, d.x) / two_pi + 0.5f, 1.0f);
  if (u < 0) u += 1.0f;
  // Adding 1 to a tiny negative u can round to exactly 1, which belongs to column 0. The negated
  // comparison catches NaN as well.
  if (!(u < 1.0f)) u = 0.0f;
  const float v = std::clamp(std::asin(std::clamp(d.y, -1.0f, 1.0f)) / -std::numbers::pi_v<float> + 0.5f, 0.0f, 1.0f);
  const auto w = static_cast<std::int64_t>(image.width);
  const auto h = static_cast<std::int64_t>(image.height);
  // Texel centres lie at half positions. In a map 4 wide, u = 0 gives s = -0.5, so columns 3 and 0
  // are mixed half and half and the seam does not show.
  const float s = u * static_cast<float>(image.width) - 0.5f;
  const float sf = std::floor(s);
  // The remainder keeps the sign of x in C++, so w is added once more: for w = 4, -1 becomes 3.
  const auto wrap = [w](std::int64_t x) { return ((x % w) + w) % w; };
  const std::int64_t x0 = wrap(static_cast<std::int64_t>(sf));
  const std::int64_t x1 = wrap(static_cast<std::int64_t>(sf) + 1);
  const float fx = s - sf;
  const float t = v * static_cast<float>(image.height) - 0.5f;
  const float tf = std::floor(t);
  const std::int64_t y0 = std::clamp<std::int64_t>(static_cast<std::int64_t>(tf), 0, h - 1);
  // Rows do not wrap as columns do. In an image of one row y0 and y1 are both 0, which lets the 1
  // x 1 fallback pass through the same code.
  const std::int64_t y1 = std::min<std::int64_t>(y0 + 1, h - 1);
  const float fy = t - tf;
  const auto at = [&](std::int64_t x, std::int64_t y) { return image.pixels[static_cast<std::size_t>(y * w + x)]; };
  const Vector3 top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
  const Vector3 bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
  Vector3 c = top * (1 - fy) + bottom * fy;
  // Scales the three channels together so that the hue stays: (16, 8, 4) becomes (8, 4, 2).
  // Without the limit one very bright texel could outweigh the rest of a 32-sample average.
  const float peak = std::max({c.x, c.y, c.z});
  if (peak > 8.0f) c = c * (8.0f / peak);
  return c;
}

// Rounds to the nearest half, ties to even. 1.0 has exponent 127, so e is 15 and the result is
// 0x3C00.
std::uint16_t float_to_half(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t sign = (bits >> 16) & 0x8000u;
  const std::uint32_t exponent = (bits >> 23) & 0xFFu;
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  // A NaN keeps one fixed mantissa bit: shifting its payload down could leave zero, which would
  // read as infinity.
  if (exponent == 0xFF) return static_cast<std::uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0u));
  const int e = static_cast<int>(exponent) - 127 + 15;
  if (e >= 31) return static_cast<std::uint16_t>(sign | 0x7C00u);
  // Too small for a normal half: the implicit leading one becomes an explicit bit and is shifted
  // down with the rest. Below 2^-25 only a signed zero remains; exactly 2^-25 is a tie that goes
  // to even, also zero.
  if (e <= 0) {
    if (e < -10) return static_cast<std::uint16_t>(sign);
    mantissa |= 0x800000u;
    const int shift = 14 - e;
    std::uint32_t half = mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1u << shift) - 1);
    const std::uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  std::uint32_t half = (static_cast<std::uint32_t>(e) << 10) | (mantissa >> 13);
  const std::uint32_t rest = mantissa & 0x1FFFu;
  // A carry out of the mantissa moves into the exponent, up to infinity.
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
  return static_cast<std::uint16_t>(sign | half);
}

// Exact, since each finite half fits in a float. Subnormals are counts of 2^-24; normal exponents
// are moved by 127 - 15 = 112, which takes 0x3C00 back to 1.0.
float half_to_float(std::uint16_t value) {
  const std::uint32_t sign = (value & 0x8000u) << 16;
  const std::uint32_t exponent = (value >> 10) & 0x1Fu;
  const std::uint32_t mantissa = value & 0x3FFu;
  if (exponent == 0) {
    const float m = std::ldexp(static_cast<float>(mantissa), -24);
    return sign ? -m : m;
  }
  if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

namespace {

// GGX half vector of sample j around the unit normal n.
Vector3 ggx_half_vector(std::uint32_t j, float r, Vector3 n) {
  // The floor keeps the distribution from collapsing to a single direction at r = 0.
  const float alpha = std::max(r * r, 0.0001f);
  // The set size of 32 is fixed here, so callers must run j from 0 to 31; another loop count needs
  // this divisor changed too.
  const float xi1 = static_cast<float>(j) / 32.0f;
  const float xi2 = radical_inverse(j);
  const float phi = 2.0f * std::numbers::pi_v<float> * xi1;
  // Inverts the GGX distribution, so smaller r pulls samples towards n. For j = 1, xi2 is 0.5: r =
  // 1 gives a cosine of about 0.707, r = 0.5 about 0.970. Sample 0 is n itself.
  const float cos_theta = std::sqrt(std::max((1 - xi2) / (1 + (alpha * alpha - 1) * xi2), 0.0f));
  const float sin_theta = std::sqrt(std::max(1 - cos_theta * cos_theta, 0.0f));
  // Near the Z axis the cross product with Z would almost vanish and normalized could return zero,
  // so X takes over.
  const Vector3 up = std::fabs(n.z) < 0.999f ? Vector3{0, 0, 1} : Vector3{1, 0, 0};
  const Vector3 t = normalized(cross(up, n));
  const Vector3 b = cross(n, t);
  return normalized(t * (sin_theta * std::cos(phi)) + b * (sin_theta * std::sin(phi)) + n * cos_theta);
}

// Faces run +X, -X, +Y, -Y, +Z, -Z in the OpenGL cube map orientation, with a and b from -1 to 1
// across columns and rows. The result is not unit length.
Vector3 face_direction(int face, float a, float b) {
  switch (face) {
    case 0: return {1, -b, -a};
    case 1: return {-1, -b, a};
    case 2: return {a, 1, b};
    case 3: return {a, -1, -b};
    case 4: return {a, -b, 1};
    default: return {-a, -b, -1};
  }
}

}  // namespace

PrefilteredEnvironment prefilter_environment_texels(const std::optional<EnvironmentImage>& loaded) {
  EnvironmentImage fallback{1, 1, {kFallbackEnvironment}};
  // An image without pixels counts as not loaded, because sampling it would divide by a zero
  // width.
  const EnvironmentImage& image = loaded && !loaded->pixels.empty() ? *loaded : fallback;
  // The 32 half vectors depend only on the level: build them around +Z once
  // and rotate into each texel's frame.
  PrefilteredEnvironment out;
  for (std::uint32_t m = 0; m < 7; ++m) {
    const std::uint32_t s = kEnvironmentCubeSize >> m;
    // Roughness grows evenly over the seven levels, from 0 for mirror reflections to 1: level 3
    // holds 0.5. A shader picking a level has to use the same mapping.
    const float r = static_cast<float>(m) / 6.0f;
    std::vector<std::uint16_t>& level = out.levels[m];
    level.resize(static_cast<std::size_t>(6) * s * s * 4);
    std::size_t o = 0;
    for (int f = 0; f < 6; ++f) {
      for (std::uint32_t y = 0; y < s; ++y) {
        for (std::uint32_t x = 0; x < s; ++x) {
          // Texel centres mapped to -1..1: with s = 4, columns 0 to 3 give -0.75, -0.25, 0.25 and
          // 0.75.
          const float a = (static_cast<float>(x) + 0.5f) * 2.0f / static_cast<float>(s) - 1.0f;
          const float b = (static_cast<float>(y) + 0.5f) * 2.0f / static_cast<float>(s) - 1.0f;
          const Vector3 n = normalized(face_direction(f, a, b));
          Vector3 colour{};
          if (m == 0) {
            colour = sample_environment(image, n);
          } else {
            float total = 0;
            for (std::uint32_t j = 0; j < 32; ++j) {
              const Vector3 h = ggx_half_vector(j, r, n);
              // Reflects n about h, which takes the view direction to be the normal itself; that
              // is why one cube serves all view angles.
              const Vector3 l = normalized(h * (2.0f * dot(n, h)) - n);
              const float w = std::max(dot(n, l), 0.0f);
              // Directions below the surface add neither colour nor weight. Sample 0 reflects to n
              // with weight 1, so total does not stay at zero.
              if (w <= 0) continue;
              colour += sample_environment(image, l) * w;
              total += w;
            }
            colour = colour / std::max(total, 0.0001f);
          }
          level[o++] = float_to_half(colour.x);
          level[o++] = float_to_half(colour.y);
          level[o++] = float_to_half(colour.z);
          level[o++] = float_to_half(1.0f);
        }
      }
    }
  }
  return out;
}

// Two halves per texel, a scale and a bias for the specular colour F0, as in F0 * a + b. Columns
// run over the cosine between normal and view, rows over roughness.
std::vector<std::uint16_t> build_brdf_lut_texels() {
  std::vector<std::uint16_t> out(96 * 96 * 2);
  const Vector3 n{0, 0, 1};
  for (int j = 0; j < 96; ++j) {
    const float r = (static_cast<float>(j) + 0.5f) / 96.0f;
    const float k = r * r / 2.0f;
    for (int i = 0; i < 96; ++i) {
      const float c = (static_cast<float>(i) + 0.5f) / 96.0f;
      // With n along +Z, the cosine of a unit vector with n is just its z, and v is built so that
      // its z is c.
      const Vector3 v{std::sqrt(1 - c * c), 0, c};
      float a = 0, b = 0;
      // The view half of the Smith shadowing term does not depend on the sample, so it is computed
      // once per texel.
      const float gv = c / std::max(c * (1 - k) + k, 0.0001f);
      for (std::uint32_t s = 0; s < 32; ++s) {
        const Vector3 h = ggx_half_vector(s, r, n);
        const Vector3 l = normalized(h * (2.0f * dot(v, h)) - v);
        const float nl = l.z;
        if (nl <= 0) continue;
        const float nh = std::max(h.z, 0.0f);
        const float vh = std::max(dot(v, h), 0.0f);
        const float g = gv * nl / std::max(nl * (1 - k) + k, 0.0001f);
        // The GGX density of the samples cancels the distribution term of the BRDF, leaving only
        // this weight.
        const float visible = g * vh / std::max(nh * c, 0.0001f);
        // Schlick's Fresnel is F0 * (1 - fc) + fc, so the part multiplied by F0 goes to a and the
        // rest to b.
        const float fc = std::pow(1 - vh, 5.0f);
        a += (1 - fc) * visible;
        b += fc * visible;
      }
      const std::size_t at = (static_cast<std::size_t>(j) * 96 + static_cast<std::size_t>(i)) * 2;
      // Divides by all 32 samples, with skipped ones counting as zero, unlike the prefilter, which
      // divides by the summed weights.
      out[at] = float_to_half(a / 32.0f);
      out[at + 1] = float_to_half(b / 32.0f);
    }
  }
  return out;
}

}  // namespace rulka::render
