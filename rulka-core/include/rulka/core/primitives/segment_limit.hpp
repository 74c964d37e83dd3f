#pragma once
// The bound on segment counts. Counts reach the builders from the interface
// as 8-, 16- or 32-bit values; the largest of them would make a grid-capped
// cylinder or a quad sphere of hundreds of millions of vertices, so a count
// above the bound is refused instead of built. The interface offers at most
// 96 segments for primitives and 64 for the lathe.
#include <cstdint>
#include <string_view>

namespace rulka {

inline constexpr std::uint32_t kMaxSegmentCount = 256;

enum class MeshBuildError : std::uint8_t {
  too_many_segments,  // above kMaxSegmentCount
  unknown_primitive,  // a primitive kind outside the five
};

// "segment count above 256", "unknown primitive kind".
std::string_view mesh_build_error_text(MeshBuildError error);

}  // namespace rulka
