#include "picking_occlusion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// What hides an element behind the surface in front of it: the rule, the
// triangles binned for a search per point, and the pass that settles many
// points at once.

namespace rulka::render {

using namespace pick_detail;

namespace {

// What hides an element: see OcclusionRule. The least step keeps rounding of
// interpolated depths (a few units in the last place near 1) from hiding a
// point that lies on the surface.
constexpr double kHiddenFraction = 0.01;
constexpr float kLeastDepthSlack = 2e-6f;

// Interpolating inside a triangle rounds below its least corner depth by
// less than a millionth of it (weights that sum to 1 within a few units in
// the last place, three products, two sums): a bound under every depth the
// triangle gives. It must stay below the least step of hiding.
float interpolation_floor(float least) {
  if (!(least < std::numeric_limits<float>::infinity())) return least;
  return least - (std::abs(least) * 1e-6f + 1e-30f);
}

// The same above the greatest corner depth.
float interpolation_ceiling(float most) {
  if (!(most > -std::numeric_limits<float>::infinity())) return most;
  return most + (std::abs(most) * 1e-6f + 1e-30f);
}

// A triangle's bounds grown a little, so that a point its weights accept
// through rounding on a border still falls inside: x min, x max, y min,
// y max. Bounds of NaN corners contain nothing (min above max).
[[gnu::always_inline]] inline std::array<float, 4> padded_bounds(const std::array<ScreenPoint, 3>& c) {
  const float x_min = std::min({c[0].x, c[1].x, c[2].x});
  const float x_max = std::max({c[0].x, c[1].x, c[2].x});
  const float y_min = std::min({c[0].y, c[1].y, c[2].y});
  const float y_max = std::max({c[0].y, c[1].y, c[2].y});
  if (!(x_min <= x_max && y_min <= y_max)) return {1, 0, 1, 0};
  const float pad_x = (x_max - x_min) * 1e-4f + 1e-6f;
  const float pad_y = (y_max - y_min) * 1e-4f + 1e-6f;
  return {x_min - pad_x, x_max + pad_x, y_min - pad_y, y_max + pad_y};
}

}  // namespace

PickTriangleBins::PickTriangleBins(std::span<const PickTriangle> triangles) : triangles_(triangles) {
  // The grid spans the triangles' bounds within a margin around the
  // viewport (what lies outside falls into the border bins), with about one
  // triangle per bin: a framed mesh often fills only a band of the screen.
  float lo_x = 1.5f, hi_x = -1.5f, lo_y = 1.5f, hi_y = -1.5f;
  for (const PickTriangle& t : triangles) {
    for (const ScreenPoint& c : t.corners) {
      if (!(std::abs(c.x) <= 1.5f && std::abs(c.y) <= 1.5f)) continue;
      lo_x = std::min(lo_x, c.x);
      hi_x = std::max(hi_x, c.x);
      lo_y = std::min(lo_y, c.y);
      hi_y = std::max(hi_y, c.y);
    }
  }
  if (!(lo_x < hi_x && lo_y < hi_y)) {
    lo_x = lo_y = -1.0f;
    hi_x = hi_y = 1.0f;
  }
  const double target_bins = std::clamp(static_cast<double>(triangles.size()), 1.0, 4.0e6);
  const double aspect = static_cast<double>(hi_x - lo_x) / static_cast<double>(hi_y - lo_y);
  columns_ = static_cast<int>(std::clamp(std::sqrt(target_bins * aspect), 1.0, 2048.0));
  rows_ = static_cast<int>(std::clamp(target_bins / columns_, 1.0, 2048.0));
  x0_ = lo_x;
  y0_ = lo_y;
  x_scale_ = static_cast<float>(columns_) / (hi_x - lo_x);
  y_scale_ = static_cast<float>(rows_) / (hi_y - lo_y);
  packed_.resize(triangles.size());

  // Bounds grown a little, so that a point the weights accept through
  // rounding on a border still reaches the triangle's bins.
  floor_columns_ = (columns_ + 1) / 2;
  depth_floor_.assign(static_cast<std::size_t>(floor_columns_) * static_cast<std::size_t>((rows_ + 1) / 2),
                      std::numeric_limits<float>::infinity());
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const auto& c = triangles[i].corners;
    std::array<float, 4>& b = packed_[i].bounds;
    for (const ScreenPoint& corner : c) odd_depths_ = odd_depths_ || !std::isfinite(corner.depth);
    b = padded_bounds(c);
    if (!(b[0] <= b[1] && b[2] <= b[3])) continue;  // NaN corners contain nothing
    // Interpolated depths can round a few units in the last place below
    // the least corner; the floor stays under them.
    float least = std::numeric_limits<float>::infinity();
    for (const ScreenPoint& corner : c) least = corner.depth < least ? corner.depth : least;
    const float floor = interpolation_floor(least);
    const int c1 = column_of(b[1]) / 2;
    const int r1 = row_of(b[3]) / 2;
    for (int r = row_of(b[2]) / 2; r <= r1; ++r) {
      float* row = depth_floor_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(floor_columns_);
      for (int col = column_of(b[0]) / 2; col <= c1; ++col) row[col] = std::min(row[col], floor);
    }
  }
}

// The member lists, built at the first point that needs them: a region whose
// elements all lie near the front surface never does.
void PickTriangleBins::build_members() const {
  if (members_built_) return;
  members_built_ = true;
  const auto bins = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  for (std::size_t i = 0; i < triangles_.size(); ++i) packed_[i].corners = triangles_[i].corners;
  const auto each_bin = [&](std::size_t i, auto&& visit) {
    const std::array<float, 4>& b = packed_[i].bounds;
    if (!(b[0] <= b[1] && b[2] <= b[3])) return;
    const int c1 = column_of(b[1]);
    const int r1 = row_of(b[3]);
    for (int r = row_of(b[2]); r <= r1; ++r) {
      for (int col = column_of(b[0]); col <= c1; ++col) visit(static_cast<std::size_t>(r * columns_ + col));
    }
  };
  std::vector<std::uint32_t> counts(bins, 0);
  for (std::size_t i = 0; i < triangles_.size(); ++i) each_bin(i, [&](std::size_t bin) { ++counts[bin]; });
  starts_.assign(bins + 1, 0);
  for (std::size_t b = 0; b < bins; ++b) starts_[b + 1] = starts_[b] + counts[b];
  members_.resize(starts_[bins]);
  std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < triangles_.size(); ++i) {
    each_bin(i, [&](std::size_t bin) { members_[fill[bin]++] = static_cast<std::uint32_t>(i); });
  }
}

// Monotone in x (NaN and infinities clamp), so bounds and points agree.
int PickTriangleBins::column_of(float x) const {
  const float f = (x - x0_) * x_scale_;
  if (!(f >= 0.0f)) return 0;
  if (f >= static_cast<float>(columns_)) return columns_ - 1;
  return static_cast<int>(f);
}

int PickTriangleBins::row_of(float y) const {
  const float f = (y - y0_) * y_scale_;
  if (!(f >= 0.0f)) return 0;
  if (f >= static_cast<float>(rows_)) return rows_ - 1;
  return static_cast<int>(f);
}

std::optional<float> PickTriangleBins::front_depth(Vector2 p) const {
  return front_depth_in(static_cast<std::size_t>(row_of(p.y) * columns_ + column_of(p.x)), p);
}

bool PickTriangleBins::hides(Vector2 p, float depth, const OcclusionRule& rule) const {
  const int row = row_of(p.y);
  const int column = column_of(p.x);
  const auto bin = static_cast<std::size_t>(row * columns_ + column);
  const auto cell = static_cast<std::size_t>((row / 2) * floor_columns_ + column / 2);
  // Every front depth D here is at least the floor, so depth <=
  // hidden_beyond(floor) <= hidden_beyond(D) (it is monotone): not hidden.
  // A NaN depth is never hidden, either way.
  if (!(depth > rule.hidden_beyond(depth_floor_[cell]))) return false;
  if (odd_depths_) return rule.hides(front_depth_in(bin, p), depth);
  return hidden_in(bin, p, depth, rule);
}

// With finite corner depths, the front-most depth D at a point hides
// `depth` exactly when some triangle there does (hidden_beyond is monotone
// and D is one of them), so the search stops at the first.
bool PickTriangleBins::hidden_in(std::size_t bin, Vector2 p, float depth, const OcclusionRule& rule) const {
  build_members();
  const auto hides_at = [&](std::uint32_t i) {
    const std::array<ScreenPoint, 3>& c = packed_[i].corners;
    const auto w = weights_in(c, p);
    if (!w || !((*w)[0] >= 0.0f && (*w)[1] >= 0.0f && (*w)[2] >= 0.0f)) return false;
    return depth > rule.hidden_beyond((*w)[0] * c[0].depth + (*w)[1] * c[1].depth + (*w)[2] * c[2].depth);
  };
  for (std::uint32_t k = starts_[bin]; k < starts_[bin + 1]; ++k) {
    const std::uint32_t i = members_[k];
    const std::array<float, 4>& b = packed_[i].bounds;
    if (!(p.x >= b[0] && p.x <= b[1] && p.y >= b[2] && p.y <= b[3])) continue;
    if (hides_at(i)) return true;
  }
  return false;
}

OcclusionRule::OcclusionRule(const ViewportCamera& camera) {
  const ClipPlanes planes = camera_clip_planes(camera);
  near_ = planes.near_plane;
  far_ = planes.far_plane;
  parallel_ = camera_is_parallel(camera);
  if (parallel_) {
    // Depth is linear in distance: (1 + distance / f) / 2 for the orbit
    // view, (distance - n) / (f - n) for a scene camera.
    const double per_unit = camera.scene_view ? 1.0 / (far_ - near_) : 0.5 / far_;
    const auto slack = static_cast<float>(kHiddenFraction * camera_parallel_half_height(camera) * per_unit);
    parallel_slack_ = std::max(slack, kLeastDepthSlack);
  } else {
    slack_per_distance_ = kHiddenFraction * std::tan(static_cast<double>(camera_half_fov(camera)));
  }
}

float OcclusionRule::hidden_beyond(float surface) const {
  if (parallel_ || std::isnan(surface)) return surface + parallel_slack_;
  // Depth f/(f-n) - fn/((f-n)w) at distance w, inverted.
  const double f = far_;
  const double n = near_;
  const double rest = f - static_cast<double>(surface) * (f - n);    // fn / w
  if (!(rest > 0.0)) return std::numeric_limits<float>::infinity();  // at or past infinity
  const double beyond = f * n / rest * (1.0 + slack_per_distance_);
  const auto depth = static_cast<float>(f / (f - n) - f * n / ((f - n) * beyond));
  return std::max(depth, surface + kLeastDepthSlack);
}

std::optional<float> PickTriangleBins::front_depth_in(std::size_t bin, Vector2 p) const {
  build_members();
  std::optional<float> best;
  for (std::uint32_t k = starts_[bin]; k < starts_[bin + 1]; ++k) {
    const Packed& t = packed_[members_[k]];
    const std::array<float, 4>& b = t.bounds;
    if (!(p.x >= b[0] && p.x <= b[1] && p.y >= b[2] && p.y <= b[3])) continue;
    const std::array<ScreenPoint, 3>& c = t.corners;
    const auto w = weights_in(c, p);
    if (!w || !((*w)[0] >= 0.0f && (*w)[1] >= 0.0f && (*w)[2] >= 0.0f)) continue;
    const float depth = (*w)[0] * c[0].depth + (*w)[1] * c[1].depth + (*w)[2] * c[2].depth;
    if (!best || depth_less(depth, *best)) best = depth;
  }
  return best;
}

namespace {

// The rule's limits at sampled surfaces between the least and the deepest
// depth of the triangles, so that most comparisons with a limit need no
// division: hidden_beyond is monotone, so for a surface between samples
// s_j and s_j+1 its limit lies between theirs. With a few samples per hiding
// step (depths of a framed scene span a small range), the bounds settle
// nearly every comparison; the rest ask the rule.
class HidingTable {
 public:
  HidingTable(const OcclusionRule& rule, float least, float deepest) : rule_(rule) {
    if (!(std::isfinite(least) && std::isfinite(deepest) && least < deepest)) return;
    first_ = least;
    scale_ = static_cast<double>(kSamples) / (static_cast<double>(deepest) - least);
    surfaces_.resize(kSamples + 2);
    limits_.resize(kSamples + 2);
    for (std::size_t j = 0; j < surfaces_.size(); ++j) {
      surfaces_[j] = static_cast<float>(first_ + static_cast<double>(j) / scale_);
      limits_[j] = rule.hidden_beyond(surfaces_[j]);
    }
  }
  // Exactly `depth > rule.hidden_beyond(surface)`.
  bool hides(float surface, float depth) const {
    const std::size_t j = bracket(surface);
    if (j != kNone) {
      if (!(depth > limits_[j])) return false;
      if (depth > limits_[j + 1]) return true;
    }
    return depth > rule_.hidden_beyond(surface);
  }
  // At most the rule's limit behind the surface: what nothing at or above
  // can be hidden by.
  float limit_below(float surface) const {
    const std::size_t j = bracket(surface);
    return j != kNone ? limits_[j] : rule_.hidden_beyond(surface);
  }
  // At least the rule's limit behind the surface: what everything beyond
  // is hidden by.
  float limit_above(float surface) const {
    const std::size_t j = bracket(surface);
    return j != kNone ? limits_[j + 1] : rule_.hidden_beyond(surface);
  }

 private:
  static constexpr std::size_t kSamples = 4096;
  static constexpr std::size_t kNone = ~std::size_t{0};
  const OcclusionRule& rule_;
  double first_ = 0;
  double scale_ = 0;
  std::vector<float> surfaces_;  // ascending
  std::vector<float> limits_;    // the rule's at each, so ascending too
  // The sample j with s_j <= surface <= s_j+1 (checked, so rounding of
  // the index cannot matter), else kNone.
  std::size_t bracket(float surface) const {
    const double f = (static_cast<double>(surface) - first_) * scale_;
    if (!(f >= 0.0 && f < static_cast<double>(kSamples))) return kNone;
    const auto j = static_cast<std::size_t>(f);
    return surfaces_[j] <= surface && surface <= surfaces_[j + 1] ? j : kNone;
  }
};

// The greater of each lane, for values that are never NaN.
Floats4 lane_max(Floats4 a, Floats4 b) {
#if defined(__SSE2__)
  return std::bit_cast<Floats4>(_mm_max_ps(std::bit_cast<__m128>(a), std::bit_cast<__m128>(b)));
#else
  return a > b ? a : b;
#endif
}

// A grid over the pending points' bounds. Monotone, with NaN and
// out-of-grid values clamped, so a triangle's bounds and the points agree.
struct PointGrid {
  float lo_x = 0, lo_y = 0, x_scale = 0, y_scale = 0;
  float last_column = 0, last_row = 0;
  int columns = 1, rows = 1;
  // Each rounding step is monotone.
  int column_of(float x) const { return static_cast<int>(std::min(last_column, std::max(0.0f, (x - lo_x) * x_scale))); }
  int row_of(float y) const { return static_cast<int>(std::min(last_row, std::max(0.0f, (y - lo_y) * y_scale))); }
};

// The pending points filed in bins of a grid over their bounds (which must
// not be empty), for mark_hidden_points.
struct BinnedPoints {
  PointGrid grid;
  std::vector<std::uint32_t> starts;  // bin b's points are [starts[b], starts[b + 1])
  // Each bin's points in one run, a list per field, with room for a last
  // group of four read past the end (depth -inf: never tested).
  std::unique_ptr<float[]> xs, ys, depths;
  std::unique_ptr<std::uint32_t[]> slots;  // the point's index in the pending list
  std::size_t count = 0;
  // Per bin, apart from its run (most visits read nothing else): at least
  // the depth of its deepest point still to settle, -inf when none.
  std::vector<float> deepest;
};

BinnedPoints bin_pending_points(std::span<const PendingPoint> pending, const PlaceBounds& places) {
  const float lo_x = places.lo_x, hi_x = places.hi_x, lo_y = places.lo_y, hi_y = places.hi_y;
  const double width = std::max(static_cast<double>(hi_x) - lo_x, 1e-9);
  const double height = std::max(static_cast<double>(hi_y) - lo_y, 1e-9);
  const double cells = std::clamp(static_cast<double>(pending.size()), 1.0, 4.0e6);
  BinnedPoints out;
  PointGrid& grid = out.grid;
  grid.columns = static_cast<int>(std::clamp(1.4 * std::sqrt(cells * width / height), 1.0, 2048.0));
  grid.rows = static_cast<int>(std::clamp(cells / grid.columns, 1.0, 2048.0));
  grid.lo_x = lo_x;
  grid.lo_y = lo_y;
  grid.x_scale = static_cast<float>(grid.columns / width);
  grid.y_scale = static_cast<float>(grid.rows / height);
  grid.last_column = static_cast<float>(grid.columns - 1);
  grid.last_row = static_cast<float>(grid.rows - 1);
  const auto bins = static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows);
  std::vector<std::uint32_t>& starts = out.starts;
  starts.assign(bins + 1, 0);
  std::vector<std::uint32_t> bin_of(pending.size(), 0xFFFFFFFFu);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const Vector2 p = pending[i].ndc;
    // Outside every triangle, or never deeper than a limit.
    if (!(std::isfinite(p.x) && std::isfinite(p.y)) || !(pending[i].depth > -std::numeric_limits<float>::infinity())) {
      continue;
    }
    bin_of[i] = static_cast<std::uint32_t>(grid.row_of(p.y) * grid.columns + grid.column_of(p.x));
    ++starts[bin_of[i] + 1];
  }
  for (std::size_t b = 0; b < bins; ++b) starts[b + 1] += starts[b];
  // Filled below, so left unset here: they run to megabytes.
  const std::size_t count = starts[bins];
  out.count = count;
  out.xs = std::make_unique_for_overwrite<float[]>(count + 3);
  out.ys = std::make_unique_for_overwrite<float[]>(count + 3);
  out.depths = std::make_unique_for_overwrite<float[]>(count + 3);
  out.slots = std::make_unique_for_overwrite<std::uint32_t[]>(count);
  float* const xs = out.xs.get();
  float* const ys = out.ys.get();
  float* const depths = out.depths.get();
  std::uint32_t* const slots = out.slots.get();
  for (std::size_t k = count; k < count + 3; ++k) {
    xs[k] = 0.0f;
    ys[k] = 0.0f;
    depths[k] = -std::numeric_limits<float>::infinity();
  }
  std::vector<float>& deepest = out.deepest;
  deepest.assign(bins + 3, -std::numeric_limits<float>::infinity());
  {
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (bin_of[i] == 0xFFFFFFFFu) continue;
      const std::uint32_t k = fill[bin_of[i]]++;
      xs[k] = pending[i].ndc.x;
      ys[k] = pending[i].ndc.y;
      depths[k] = pending[i].depth;
      slots[k] = static_cast<std::uint32_t>(i);
      deepest[bin_of[i]] = std::max(deepest[bin_of[i]], depths[k]);
    }
  }
  return out;
}

// Marks the pending points some triangle hides. The points are binned on a
// grid over their bounds and each triangle visits the points under its
// padded bounds (as PickTriangleBins pads them), so every point meets every
// triangle that can contain it: with finite corner depths the same answer
// as asking PickTriangleBins::hides per point, at a pass over the triangles
// instead of a search per point. Points are tested four at a time, without
// branches per point or per hidden point (which one would mispredict): a
// point once hidden gets depth -inf, so no triangle tests it again, and the
// hidden are read off at the end. A row of bins under a triangle is skipped
// or tested whole, in one loop over its points (the bins of a row lie one
// after another), since each loop's end is a branch the processor cannot
// foresee. So rows cost more than columns: about one bin per point, each
// twice as tall as wide.
template <class ForEachTriangle>
void mark_hidden_points(std::span<const PendingPoint> pending, const PlaceBounds& places, std::vector<char>& hidden,
                        const HidingTable& limits, ForEachTriangle&& for_each_triangle) {
  const float lo_x = places.lo_x, hi_x = places.hi_x, lo_y = places.lo_y, hi_y = places.hi_y;
  if (!(lo_x <= hi_x && lo_y <= hi_y)) return;
  BinnedPoints binned = bin_pending_points(pending, places);
  const PointGrid& grid = binned.grid;
  const std::size_t count = binned.count;
  const std::vector<std::uint32_t>& starts = binned.starts;
  std::vector<float>& deepest = binned.deepest;
  const auto& depths = binned.depths;
  const auto& xs = binned.xs;
  const auto& ys = binned.ys;
  const auto& slots = binned.slots;
  // Held by value in the visit and copied there into locals: its stores
  // copy bytes, which could reach the closure's fields.
  float* const bin_deepest = deepest.data();
  const std::uint32_t* const runs = starts.data();
  float* const point_depths = depths.get();
  const float* const point_xs = xs.get();
  const float* const point_ys = ys.get();
  const float grid_lo_x = lo_x, grid_hi_x = hi_x, grid_lo_y = lo_y, grid_hi_y = hi_y;
  const Lanes4 kLaneIndex{0, 1, 2, 3};
  for_each_triangle([=, &limits](const std::array<ScreenPoint, 3>& c) {
    float* const deepest_of = bin_deepest;
    float* const depths_of = point_depths;
    const float* const xs_of = point_xs;
    const float* const ys_of = point_ys;
    const std::uint32_t* const runs_of = runs;
    const auto [b0, b1, b2, b3] = padded_bounds(c);
    if (!(b0 <= b1 && b2 <= b3)) return;                                                      // NaN corners
    if (!(b0 <= grid_hi_x && b1 >= grid_lo_x && b2 <= grid_hi_y && b3 >= grid_lo_y)) return;  // misses every point
    // No depth the triangle gives lies below the interpolation floor, and
    // hidden_beyond is monotone: no point at or above its limit there is
    // hidden here, which for most triangles at the back is every point.
    // The limit starts at a bound below it and is looked up, with the rest
    // of the set-up, at the first row with a point beyond that.
    const float floor = interpolation_floor(std::min({c[0].depth, c[1].depth, c[2].depth}));
    float limit = floor + kLeastDepthSlack;
    bool set_up = false;
    Floats4 a_x{}, a_y{}, ab_x{}, ab_y{}, ac_x{}, ac_y{}, areas{};
    // Beyond the rule's limit at the ceiling every point the triangle holds
    // is hidden, with no need of its depth there.
    Floats4 sure{};
    const int col0 = grid.column_of(b0);
    const int col1 = grid.column_of(b1);
    const int row0 = grid.row_of(b2);
    const int row1 = grid.row_of(b3);
    const auto span = static_cast<std::size_t>(col1 - col0 + 1);
    const Lanes4 in_span = kLaneIndex < static_cast<std::int32_t>(span);
    for (int r = row0; r <= row1; ++r) {
      const std::size_t first =
          static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.columns) + static_cast<std::size_t>(col0);
      // The deepest of the row's bins under the triangle, four read at once
      // when they fit (the list has room past its end).
      Floats4 bounds4;
      std::memcpy(&bounds4, deepest_of + first, sizeof bounds4);
      float row_deepest = -std::numeric_limits<float>::infinity();
      if (span <= 4) {
        const Floats4 in = in_span ? bounds4 : splat(-std::numeric_limits<float>::infinity());
        row_deepest = std::max(std::max(in[0], in[1]), std::max(in[2], in[3]));
      } else {
        for (std::size_t j = 0; j < span; ++j) row_deepest = std::max(row_deepest, deepest_of[first + j]);
      }
      if (!(row_deepest > limit)) continue;
      if (!set_up) {
        set_up = true;
        // The weights' set-up as weights_in makes it.
        const Vector2 a{c[0].x, c[0].y};
        const Vector2 ab = Vector2{c[1].x, c[1].y} - a;
        const Vector2 ac = Vector2{c[2].x, c[2].y} - a;
        const float area = cross2(ab, ac);
        if (!(std::abs(area) > kFloatEpsilon)) return;  // its weights accept no point
        a_x = splat(a.x), a_y = splat(a.y), ab_x = splat(ab.x), ab_y = splat(ab.y);
        ac_x = splat(ac.x), ac_y = splat(ac.y), areas = splat(area);
        limit = std::max(limit, limits.limit_below(floor));
        sure = splat(limits.limit_above(interpolation_ceiling(std::max({c[0].depth, c[1].depth, c[2].depth}))));
        if (!(row_deepest > limit)) continue;
      }
      // The row's bins lie one after another, and so do their runs: one
      // loop over all their points. Lanes past the end hold the next bins'
      // points (or padding at -inf): a hide there is as right as anywhere,
      // and their depths only loosen the bound kept below.
      const std::uint32_t end = runs_of[first + span];
      const Floats4 limits4 = splat(limit);
      Floats4 most = splat(-std::numeric_limits<float>::infinity());
      for (std::uint32_t k = runs_of[first]; k < end; k += 4) {
        Floats4 depth;
        std::memcpy(&depth, depths_of + k, sizeof depth);
        Floats4 x;
        Floats4 y;
        std::memcpy(&x, xs_of + k, sizeof x);
        std::memcpy(&y, ys_of + k, sizeof y);
        // weights_in's arithmetic, lane by lane.
        const Floats4 ap_x = x - a_x;
        const Floats4 ap_y = y - a_y;
        const Floats4 w1 = (ap_x * ac_y - ap_y * ac_x) / areas;
        const Floats4 w2 = (ab_x * ap_y - ab_y * ap_x) / areas;
        const Floats4 w0 = 1.0f - w1 - w2;
        const Lanes4 inside = (depth > limits4) & (w0 >= 0.0f) & (w1 >= 0.0f) & (w2 >= 0.0f);
        // Points short of the sure limit ask the rule, rarely.
        const Lanes4 hides = inside & (depth > sure);
        const Floats4 kept = hides ? splat(-std::numeric_limits<float>::infinity()) : depth;
        std::memcpy(depths_of + k, &kept, sizeof kept);
        most = lane_max(most, kept);
        unsigned ask = lane_bits(inside & ~hides);
        if (ask == 0) [[likely]]
          continue;
        const Floats4 d = w0 * c[0].depth + w1 * c[1].depth + w2 * c[2].depth;
        for (; ask != 0; ask &= ask - 1) {
          const auto l = static_cast<std::uint32_t>(std::countr_zero(ask));
          if (limits.hides(d[l], depth[l])) depths_of[k + l] = -std::numeric_limits<float>::infinity();
        }
      }
      // Nothing left in these bins lies deeper than what was kept (the rule
      // may since have hidden some): a bound for each, without a branch.
      const float left = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
      if (span <= 4) {
        const Floats4 lowered = in_span & (splat(left) < bounds4) ? splat(left) : bounds4;
        std::memcpy(deepest_of + first, &lowered, sizeof lowered);
      } else {
        for (std::size_t j = 0; j < span; ++j) deepest_of[first + j] = std::min(deepest_of[first + j], left);
      }
    }
  });
  // A point is hidden once its depth is -inf: binned points had more. Each
  // slot is binned once at most.
  for (std::size_t k = 0; k < count; ++k)
    hidden[slots[k]] = depths[k] > -std::numeric_limits<float>::infinity() ? 0 : 1;
}

}  // namespace

namespace pick_detail {

void mark_points_hidden_by(std::span<const PendingPoint> pending, const PlaceBounds& places, std::vector<char>& hidden,
                           const OcclusionRule& rule, float least, float deepest,
                           std::span<const PickTriangle> triangles) {
  const HidingTable limits(rule, interpolation_floor(least), deepest);
  mark_hidden_points(pending, places, hidden, limits, [&](auto&& visit) {
    for (const PickTriangle& t : triangles) visit(t.corners);
  });
}

void mark_points_hidden_by_linked(std::span<const PendingPoint> pending, const PlaceBounds& places,
                                  std::vector<char>& hidden, const OcclusionRule& rule, float least, float deepest,
                                  std::span<const CageTriangleLinks> links, std::span<const CornerProjection> points,
                                  const CameraProjector& camera) {
  const HidingTable limits(rule, interpolation_floor(least), deepest);
  std::vector<PickTriangle> pieces;
  mark_hidden_points(pending, places, hidden, limits, [&](auto&& visit) {
    for (const CageTriangleLinks& l : links) {  // project_pick_triangles' triangles
      const CornerProjection& c0 = points[l.corners[0]];
      const CornerProjection& c1 = points[l.corners[1]];
      const CornerProjection& c2 = points[l.corners[2]];
      if ((c0.front & c1.front & c2.front) != 0) {
        visit(std::array<ScreenPoint, 3>{c0.ndc, c1.ndc, c2.ndc});
        continue;
      }
      pieces.clear();
      append_projected(pieces, c0, c1, c2, 0, camera);
      for (const PickTriangle& piece : pieces) visit(piece.corners);
    }
  });
}

}  // namespace pick_detail

}  // namespace rulka::render
