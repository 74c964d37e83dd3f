// The SVG importer on arbitrary bytes. Whatever it accepts must be sound:
// at least one solid, every solid closed (each face side shared by exactly
// two faces) with finite coordinates inside the requested width and depth,
// and each warning once. The options vary with the input's length, so the
// seeds stay plain SVG files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rulka/core/mesh/edges.hpp"
#include "rulka/format/svg/document.hpp"

namespace {

bool sound(const rulka::Mesh& mesh, float half_width, float half_depth) {
  if (mesh.faces.empty()) return false;
  // Rounding of the centring and scaling may put a point a few float steps out.
  const float x_limit = half_width * (1 + 1e-5f);
  const float z_limit = half_depth * (1 + 1e-5f);
  for (const rulka::Vertex& v : mesh.vertices) {
    if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z)) return false;
    if (std::fabs(v.position.x) > x_limit || std::fabs(v.position.z) > z_limit || v.position.y < 0) return false;
  }
  for (const auto& [key, uses] : rulka::count_edge_face_uses(mesh.faces)) {
    if (uses != 2) return false;
  }
  return rulka::count_edge_face_uses(mesh.faces).size() == mesh.edges.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rulka::format;
  constexpr std::array<float, 3> kWidths{0.1f, 4.0f, 100.0f};
  constexpr std::array<float, 3> kDepths{0.01f, 1.0f, 10.0f};
  const SvgImportOptions options{
      .curve_quality = size % 50, .width = kWidths[size % 3], .depth = kDepths[(size / 3) % 3]};
  const auto result = parse_svg_document(std::string_view(reinterpret_cast<const char*>(data), size), options);
  // Watertight is there exactly when shapes were dropped, on success and
  // when every shape was dropped alike.
  const auto warned_of_drops = [](const std::vector<SvgWarning>& warnings, std::size_t dropped) {
    const bool watertight = std::ranges::find(warnings, SvgWarning::Watertight) != warnings.end();
    return watertight == (dropped > 0);
  };
  if (!result) {
    const SvgImportFailure& failure = result.error();
    if (failure.error != SvgImportError::Empty && (!failure.warnings.empty() || failure.dropped_shapes != 0)) {
      std::abort();
    }
    if (!warned_of_drops(failure.warnings, failure.dropped_shapes)) std::abort();
    return 0;
  }
  if (result->solids.empty() || !warned_of_drops(result->warnings, result->dropped_shapes)) std::abort();
  for (const rulka::SvgSolid& solid : result->solids) {
    if (!sound(solid.mesh, options.width / 2, options.depth / 2)) std::abort();
  }
  for (std::size_t i = 0; i < result->warnings.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (result->warnings[i] == result->warnings[j]) std::abort();
    }
  }
  return 0;
}
