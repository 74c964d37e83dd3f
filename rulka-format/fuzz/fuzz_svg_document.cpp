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
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rulka/core/document/mesh.hpp"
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
  // Every face side as vertex numbers, smaller first, sorted: each must
  // occur exactly twice, and the edges be as many as the distinct sides.
  // Numbers instead of ids, found through a table keyed by the ids' first
  // bytes (random already): hashing or comparing whole ids for every side
  // was a good part of the sanitized run.
  struct FirstBytes {
    std::size_t operator()(const rulka::Uuid& id) const {
      std::uint64_t word;
      std::memcpy(&word, id.bytes.data(), sizeof word);
      return static_cast<std::size_t>(word);
    }
  };
  std::unordered_map<rulka::Uuid, std::uint32_t, FirstBytes> number;
  number.reserve(mesh.vertices.size());
  for (const rulka::Vertex& v : mesh.vertices) number.emplace(v.id, static_cast<std::uint32_t>(number.size()));
  std::vector<std::uint64_t> sides;
  for (const rulka::Face& face : mesh.faces) {
    for (std::size_t k = 0; k < face.vertex_ids.size(); ++k) {
      const auto a = number.find(face.vertex_ids[k]);
      const auto b = number.find(face.vertex_ids[(k + 1) % face.vertex_ids.size()]);
      if (a == number.end() || b == number.end()) return false;
      const std::uint64_t low = std::min(a->second, b->second), high = std::max(a->second, b->second);
      sides.push_back(low << 32 | high);
    }
  }
  std::ranges::sort(sides);
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < sides.size(); i += 2, ++distinct) {
    if (i + 1 >= sides.size() || sides[i + 1] != sides[i]) return false;
    if (i + 2 < sides.size() && sides[i + 2] == sides[i]) return false;
  }
  return distinct == mesh.edges.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rulka::format;
  constexpr std::array<float, 3> kWidths{0.1f, 4.0f, 100.0f};
  constexpr std::array<float, 3> kDepths{0.01f, 1.0f, 10.0f};
  const SvgImportOptions options{.curve_quality = size % 50,
                                 .width = kWidths[size % 3],
                                 .depth = kDepths[(size / 3) % 3],
                                 .combine = (size / 9) % 2 == 1};
  const auto result = parse_svg_document(std::string_view(reinterpret_cast<const char*>(data), size), options);
  // Each drop's warning is there exactly when shapes were dropped that way,
  // on success and when every shape was dropped alike; a refused shape is
  // named.
  const auto warned_of_drops = [](const std::vector<SvgWarning>& warnings, std::size_t watertight_count,
                                  const SvgDroppedShapes& dropped) {
    const auto has = [&](SvgWarning w) { return std::ranges::find(warnings, w) != warnings.end(); };
    return has(SvgWarning::Watertight) == (watertight_count > 0) && watertight_count == dropped.watertight &&
           has(SvgWarning::Complex) == (dropped.complex > 0) && has(SvgWarning::Small) == (dropped.small > 0) &&
           dropped.complex_shape.empty() == (dropped.complex == 0);
  };
  if (!result) {
    const SvgImportFailure& failure = result.error();
    const bool dropping = failure.error == SvgImportError::Empty || failure.error == SvgImportError::Complex;
    if (!dropping && (!failure.warnings.empty() || failure.dropped_shapes != 0)) std::abort();
    if ((failure.error == SvgImportError::Complex) != (failure.dropped.complex > 0)) std::abort();
    if (!warned_of_drops(failure.warnings, failure.dropped_shapes, failure.dropped)) std::abort();
    return 0;
  }
  if (result->solids.empty() || !warned_of_drops(result->warnings, result->dropped_shapes, result->dropped)) {
    std::abort();
  }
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
