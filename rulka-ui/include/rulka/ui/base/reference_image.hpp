#pragma once
// The reference picture of a project, decoded for the GUI: PNG, JPEG, TIFF,
// GIF or BMP bytes to 8-bit RGBA scaled to fit 2048 x 2048 (aspect kept, the
// longer side always 2048, the shorter at least 1).
//
// The bytes come from outside (a project file, a file the user picked), so
// the size is read from the header first: more than 8192 px a side or more
// than 128 MiB of decoded pixels is refused before anything is decoded.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace rulka::ui {

inline constexpr std::uint32_t kReferenceImageMaxSide = 8192;
inline constexpr std::uint64_t kReferenceImageMaxBytes = 128ull * 1024 * 1024;
inline constexpr std::uint32_t kReferenceImageFit = 2048;

struct RgbaPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // unmultiplied sRGBA, row by row
};

struct ReferenceImageError {
  std::string message;
};

// `fit` is the side the picture is scaled to; only the fuzzer asks for a
// smaller one, so that its inputs are decoded rather than resampled.
[[nodiscard]] std::expected<RgbaPicture, ReferenceImageError> decode_reference_image(
    std::span<const std::uint8_t> bytes, std::uint32_t fit = kReferenceImageFit);

// The size the picture is scaled to: ratio = min(fit / w, fit / h) in
// double precision, each side rounded, at least 1.
void reference_fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t& fit_width, std::uint32_t& fit_height,
                        std::uint32_t fit = kReferenceImageFit);

// Resamples RGBA pixels: an area average where the picture shrinks along an
// axis, linear interpolation where it grows.
std::vector<std::uint8_t> resample_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t new_width, std::uint32_t new_height);

}  // namespace rulka::ui
