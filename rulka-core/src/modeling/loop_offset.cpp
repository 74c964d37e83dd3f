#include "rulka/core/modeling/loop_offset.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "rulka/base/float.hpp"

namespace rulka {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Blocks per offset in the lower bound; loops shorter than two per block are
// summed in full.
constexpr std::size_t kBlocks = 16;

// cost(o) summed in j order, stopped (and returned, above `stop`) as soon as
// the partial sum passes `stop`: terms are never negative, so a float sum
// that passed it stays above it.
float offset_cost(std::span<const Vector3> loop, std::span<const Vector3> reference, std::size_t offset,
                  float stop = kInfinity) {
  const std::size_t n = loop.size();
  float sum = 0;
  std::size_t at = offset;
  for (std::size_t j = 0; j < n; ++j) {
    const Vector3 d = loop[at] - reference[j];
    sum += dot(d, d);
    if (sum > stop) return sum;
    if (++at == n) at = 0;
  }
  return sum;
}

// Summing every offset of every loop in full.
LoopMatch every_offset(std::span<const std::span<const Vector3>> loops, std::span<const Vector3> reference) {
  LoopMatch best{0, 0, offset_cost(loops[0], reference, 0)};
  for (std::size_t l = 0; l < loops.size(); ++l) {
    for (std::size_t o = 0; o < loops[l].size(); ++o) {
      const float cost = offset_cost(loops[l], reference, o);
      if (total_order_less(cost, best.cost)) best = {l, o, cost};
    }
  }
  return best;
}

bool all_finite(std::span<const Vector3> points) {
  return std::ranges::all_of(
      points, [](const Vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); });
}

// For every offset, a number that the float cost(o) is never below.
//
// Real cost S(o) = sum_j |d_j|^2 with d_j = loop[o + j] - reference[j]; per
// block of m terms sum |d_j|^2 >= |sum d_j|^2 / m. Block sums come from
// prefix sums in double; each coordinate of a block sum is off by at most
// about 8 (n + 1) 2^-53 (sum |loop| + sum |reference|) (doubled prefix of
// the loop, differences, one subtraction), so it is shrunk by twice that.
// The float sum rounds each of its non-negative terms at most n + 4 times
// (subtraction, squares, two additions, n - 1 accumulations), so it is at
// least (1 - (n + 8) 2^-24) S(o), less a trace for underflowed squares.
std::vector<double> offset_lower_bounds(std::span<const Vector3> loop, std::span<const Vector3> reference) {
  const std::size_t n = loop.size();
  const auto coords = [](const Vector3& p) { return std::array<double, 3>{p.x, p.y, p.z}; };
  std::vector<std::array<double, 3>> loop_prefix(2 * n + 1), reference_prefix(n + 1);
  std::array<double, 3> magnitude{};
  loop_prefix[0] = {};
  for (std::size_t i = 0; i < 2 * n; ++i) {
    const auto p = coords(loop[i % n]);
    for (std::size_t c = 0; c < 3; ++c) loop_prefix[i + 1][c] = loop_prefix[i][c] + p[c];
    if (i < n) {
      const auto r = coords(reference[i]);
      for (std::size_t c = 0; c < 3; ++c) {
        reference_prefix[i + 1][c] = reference_prefix[i][c] + r[c];
        magnitude[c] += std::fabs(p[c]) + std::fabs(r[c]);
      }
    }
  }
  const double unit = std::ldexp(1.0, -53);
  std::array<double, 3> slack{};
  for (std::size_t c = 0; c < 3; ++c) slack[c] = 16.0 * static_cast<double>(n + 2) * unit * magnitude[c];
  const double kept = (1.0 - 1e-9) * (1.0 - static_cast<double>(n + 8) * std::ldexp(1.0, -24));
  const double underflow = static_cast<double>(n) * std::ldexp(1.0, -120);

  std::array<std::size_t, kBlocks + 1> edge{};
  for (std::size_t b = 0; b <= kBlocks; ++b) edge[b] = b * n / kBlocks;
  std::array<std::array<double, 3>, kBlocks> reference_block{};
  for (std::size_t b = 0; b < kBlocks; ++b) {
    for (std::size_t c = 0; c < 3; ++c) {
      reference_block[b][c] = reference_prefix[edge[b + 1]][c] - reference_prefix[edge[b]][c];
    }
  }
  std::vector<double> lower(n);
  for (std::size_t o = 0; o < n; ++o) {
    double sum = 0;
    for (std::size_t b = 0; b < kBlocks; ++b) {
      double square = 0;
      for (std::size_t c = 0; c < 3; ++c) {
        const double v = (loop_prefix[o + edge[b + 1]][c] - loop_prefix[o + edge[b]][c]) - reference_block[b][c];
        const double shrunk = std::fabs(v) - slack[c];
        if (shrunk > 0) square += shrunk * shrunk;
      }
      sum += square / static_cast<double>(edge[b + 1] - edge[b]);
    }
    lower[o] = sum * kept - underflow;
  }
  return lower;
}

}  // namespace

std::optional<LoopMatch> best_loop_match(std::span<const std::span<const Vector3>> loops,
                                         std::span<const Vector3> reference) {
  if (loops.empty() || loops[0].empty()) return std::nullopt;
  const std::size_t n = loops[0].size();
  reference = reference.first(n);
  // Short loops, and loops too long for the rounding bound to mean anything,
  // are cheaper or only sound to sum in full; so are non-finite points,
  // whose costs may be NaN.
  const bool bounded =
      n >= 2 * kBlocks && n < (std::size_t{1} << 20) && all_finite(reference) &&
      std::ranges::all_of(loops, [&](const auto& loop) { return loop.size() == n && all_finite(loop); });
  if (!bounded) return every_offset(loops, reference);

  // (bound, loop, offset) in ascending order of bound.
  struct Entry {
    double lower;
    std::uint32_t loop;
    std::uint32_t offset;
  };
  std::vector<Entry> order;
  order.reserve(loops.size() * n);
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const std::vector<double> lower = offset_lower_bounds(loops[l], reference);
    for (std::size_t o = 0; o < n; ++o) {
      order.push_back({lower[o], static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(o)});
    }
  }
  std::ranges::stable_sort(order, [](const Entry& x, const Entry& y) { return x.lower < y.lower; });

  // Costs here are never NaN or negative zero, so plain comparisons agree
  // with the total order. An offset whose cost is above the least found so
  // far, in any loop, can be neither its loop's best nor the answer.
  std::vector<std::optional<LoopMatch>> best(loops.size());
  float least = kInfinity;
  for (const Entry& entry : order) {
    if (entry.lower > static_cast<double>(least)) break;  // and so are all later bounds
    const float cost = offset_cost(loops[entry.loop], reference, entry.offset, least);
    if (cost > least) continue;
    std::optional<LoopMatch>& mine = best[entry.loop];
    if (!mine || cost < mine->cost || (cost == mine->cost && entry.offset < mine->offset)) {
      mine = LoopMatch{entry.loop, entry.offset, cost};
    }
    least = std::min(least, cost);
  }
  std::optional<LoopMatch> answer;
  for (const auto& match : best) {
    if (match && (!answer || match->cost < answer->cost)) answer = match;
  }
  return answer;
}

}  // namespace rulka
