#pragma once
// The occlusion pass of region selection: the covered elements' places are
// binned on a grid and each triangle visits the points under it, instead of
// a search per point (picking_occlusion.cpp); and the four-lane vectors it
// and the region's gathering of places share.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "picking_internal.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace rulka::render::pick_detail {

// The least and deepest finite depth noted, and whether one was not finite.
struct DepthRange {
  float least = std::numeric_limits<float>::infinity();
  float deepest = -std::numeric_limits<float>::infinity();
  bool odd = false;
  void note(float depth) {
    if (!std::isfinite(depth)) {
      odd = true;
      return;
    }
    least = std::min(least, depth);
    deepest = std::max(deepest, depth);
  }
};

// A covered element whose occlusion is to be decided, listed at the same
// index as in the list of covered elements: its place and its depth.
struct PendingPoint {
  Vector2 ndc;
  float depth = 0;
};

// Four lanes of floats and of their comparisons, through the compiler's
// vector types: each lane rounds as the scalar operation does.
using Floats4 = float __attribute__((vector_size(16)));
using Lanes4 = std::int32_t __attribute__((vector_size(16)));

inline Floats4 splat(float v) { return Floats4{v, v, v, v}; }

// Bit l set where lane l of a comparison holds.
inline unsigned lane_bits(Lanes4 m) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(std::bit_cast<__m128i>(m))));
#else
  return (m[0] != 0 ? 1u : 0u) | (m[1] != 0 ? 2u : 0u) | (m[2] != 0 ? 4u : 0u) | (m[3] != 0 ? 8u : 0u);
#endif
}

// The bounds of pending points' places with finite x and y (the others
// lie inside no triangle), gathered as they are listed.
struct PlaceBounds {
  float lo_x = std::numeric_limits<float>::infinity();
  float hi_x = -std::numeric_limits<float>::infinity();
  float lo_y = std::numeric_limits<float>::infinity();
  float hi_y = -std::numeric_limits<float>::infinity();
  void add(Vector2 p) {
    if (!(std::isfinite(p.x) && std::isfinite(p.y))) return;
    lo_x = std::min(lo_x, p.x);
    hi_x = std::max(hi_x, p.x);
    lo_y = std::min(lo_y, p.y);
    hi_y = std::max(hi_y, p.y);
  }
};

// The N corners of four elements, corner k of element l in lane l of
// x[k], y[k] and depth[k].
template <std::size_t N>
struct LaneCorners {
  std::array<Floats4, N> x;
  std::array<Floats4, N> y;
  std::array<Floats4, N> depth;
};

// `corners_of(l)` gives element l's N point indices into `points`.
template <std::size_t N, class CornersOf>
LaneCorners<N> lane_corners(const std::vector<ScreenPoint>& points, CornersOf&& corners_of) {
  std::array<std::array<float, 4>, N> x;
  std::array<std::array<float, 4>, N> y;
  std::array<std::array<float, 4>, N> depth;
  for (std::size_t l = 0; l < 4; ++l) {
    const auto& corners = corners_of(l);
    for (std::size_t k = 0; k < N; ++k) {
      const ScreenPoint& p = points[corners[k]];
      x[k][l] = p.x;
      y[k][l] = p.y;
      depth[k][l] = p.depth;
    }
  }
  LaneCorners<N> out;
  for (std::size_t k = 0; k < N; ++k) {
    std::memcpy(&out.x[k], x[k].data(), sizeof(Floats4));
    std::memcpy(&out.y[k], y[k].data(), sizeof(Floats4));
    std::memcpy(&out.depth[k], depth[k].data(), sizeof(Floats4));
  }
  return out;
}

// Sets hidden[k] to 1 for each pending point some triangle hides by the
// rule, 0 for the others, with every corner depth finite and within
// [least, deepest]: the answer of asking PickTriangleBins::hides per point.
void mark_points_hidden_by(std::span<const PendingPoint> pending, const PlaceBounds& places, std::vector<char>& hidden,
                           const OcclusionRule& rule, float least, float deepest,
                           std::span<const PickTriangle> triangles);
// The same over the cage records' triangles (project_pick_triangles'), made
// from the projections of their linked corners.
void mark_points_hidden_by_linked(std::span<const PendingPoint> pending, const PlaceBounds& places,
                                  std::vector<char>& hidden, const OcclusionRule& rule, float least, float deepest,
                                  std::span<const CageTriangleLinks> links, std::span<const CornerProjection> points,
                                  const CameraProjector& camera);

}  // namespace rulka::render::pick_detail
