#pragma once
// HDR environments: the six built-in Radiance files, the user folder of
// imported ones, the Radiance reader, the equirectangular lookup, and the
// CPU halves of the studio's image-based lighting tables (the prefiltered
// cube and the integrated BRDF), as 16-bit floats ready to upload.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "rulka/base/vector.hpp"

namespace rulka::render {

// Linear RGB, row by row from the top row (the file's first scanline).
struct EnvironmentImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Vector3> pixels;
};

inline constexpr std::uint64_t kEnvironmentPixelCap = 33'554'432;
inline constexpr Vector3 kFallbackEnvironment{0.7f, 0.78f, 0.9f};

// The built-in identifiers in list order.
inline constexpr std::array<std::string_view, 6> kBuiltinEnvironments{
    "studio_small_01_1k",      "studio_small_02_1k",   "ferndale_studio_09_1k",
    "voortrekker_interior_1k", "farmland_overcast_1k", "museum_of_history_1k"};
// The embedded Radiance file of a built-in name; empty for other names.
std::span<const std::uint8_t> builtin_environment_file(std::string_view identifier);

// Nothing for a file that breaks any rule of the format (no message).
std::optional<EnvironmentImage> parse_radiance_hdr(std::span<const std::uint8_t> bytes);
void decode_rgbe_pixels(std::span<const std::uint8_t> rgbe, std::vector<Vector3>& out);

// "Environments" in the program's user folder; nothing without one.
std::optional<std::filesystem::path> environments_folder();
// The file of "user:<name>.hdr"; nothing for other identifiers or folder
// parts in the name.
std::optional<std::filesystem::path> user_environment_path(std::string_view identifier);
std::vector<std::string> list_user_environments();
// Copies a Radiance file byte for byte into the folder under a free name
// and returns its identifier. Error kinds: the read's own,
// invalid_argument for data that is not a Radiance image (also one larger
// than the pixel cap allows), no_such_file_or_directory without a user
// folder, invalid_argument for a name that is empty once trimmed, or the
// file system's.
std::expected<std::string, std::error_code> import_hdr_environment(const std::filesystem::path& source);
// A built-in or user image; nothing when it cannot be read or parsed.
std::optional<EnvironmentImage> load_environment_image(std::string_view identifier);
// Bilinear equirectangular lookup; +Y is the top row; peaks limited to 8.
Vector3 sample_environment(const EnvironmentImage& image, Vector3 direction);

// IEEE 754 binary16, round to nearest, ties to even.
std::uint16_t float_to_half(float value);
float half_to_float(std::uint16_t value);

// The prefiltered cube: levels 0..6 (96 >> level per side), each six faces
// (+X, -X, +Y, -Y, +Z, -Z) of RGBA halves, rows from the top.
struct PrefilteredEnvironment {
  std::array<std::vector<std::uint16_t>, 7> levels;  // level m: 6 * s * s * 4 halves
};
inline constexpr std::uint32_t kEnvironmentCubeSize = 96;
PrefilteredEnvironment prefilter_environment_texels(const std::optional<EnvironmentImage>& image);
// 96 x 96 RG halves: column = view cosine, row = roughness (top first).
std::vector<std::uint16_t> build_brdf_lut_texels();

}  // namespace rulka::render
