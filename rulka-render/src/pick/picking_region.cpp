#include "rulka/render/pick/picking.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "frame/recent_projections.hpp"
#include "picking_internal.hpp"
#include "picking_occlusion.hpp"
#include "rulka/base/prefetch.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/gl/frame_memory.hpp"

// Region selection: the elements a drag path, box or lasso covers, those
// behind the surface left out unless x-ray.

namespace rulka::render {

using namespace pick_detail;

namespace {

// Region results are kept unique by (kind, object, element), in tables
// local to one call and never iterated, through the lookup tables' keyed id
// hash.
std::uint64_t pick_hash(const ViewportPick& pick) {
  static const std::uint64_t seed = table_seed();
  const std::uint64_t h = table_hash(seed, pick.object_id) * 0xC2B2AE3D27D4EB4Full ^
                          table_hash(seed ^ 0x9E3779B97F4A7C15ull, pick.element_id) ^
                          static_cast<std::uint64_t>(pick.kind);
  return h ^ (h >> 29);
}

// Open addressing over indices into the result list, each slot with the
// upper hash bits so that most probes never touch the list; grown at half
// load. The list must hold no repeats when the set is made.
class PickSet {
 public:
  explicit PickSet(const std::vector<ViewportPick>& list) : list_(list) {
    if (!list.empty()) grow();
  }
  // True when the pick was not yet listed (the caller then appends it).
  bool insert(const ViewportPick& pick) {
    if (2 * (list_.size() + 1) > slots_.size()) grow();
    const std::uint64_t h = pick_hash(pick);
    std::size_t i = h & (slots_.size() - 1);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    while (slots_[i].index != kEmpty) {
      if (slots_[i].tag == tag && list_[slots_[i].index] == pick) return false;
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = {static_cast<std::uint32_t>(list_.size()), tag};
    return true;
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t index = kEmpty;
    std::uint32_t tag = 0;
  };
  const std::vector<ViewportPick>& list_;
  std::vector<Slot> slots_;
  // Rebuilt from the list itself, so it also indexes a list given at
  // construction.
  void grow() {
    std::size_t size = std::max<std::size_t>(64, slots_.size() * 2);
    while (size < 2 * (list_.size() + 1)) size *= 2;
    slots_.assign(size, Slot{});
    for (std::size_t k = 0; k < list_.size(); ++k) {
      const std::uint64_t h = pick_hash(list_[k]);
      std::size_t i = h & (slots_.size() - 1);
      while (slots_[i].index != kEmpty) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = {static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(h >> 32)};
    }
  }
};

void add_once(std::vector<ViewportPick>& out, PickSet& seen, const ViewportPick& pick) {
  if (seen.insert(pick)) out.push_back(pick);
}

// Drops every pick listed earlier in `list`, keeping the first of each in
// place: what appending each unless already present gives, with the table's
// slots fetched ahead of their probes (a region over a large mesh inserts
// hundreds of thousands of picks into a table far larger than the caches).
void keep_first_of_each(std::vector<ViewportPick>& list) {
  const std::size_t n = list.size();
  if (n < 2) return;
  std::size_t size = 64;
  while (size < 2 * n) size *= 2;
  const std::size_t mask = size - 1;
  std::vector<std::uint64_t> hashes(n);
  for (std::size_t i = 0; i < n; ++i) hashes[i] = pick_hash(list[i]);
  struct Slot {
    std::uint32_t index = 0xFFFFFFFFu;
    std::uint32_t tag = 0;
  };
  std::vector<Slot> slots(size);
  constexpr std::size_t kAhead = 16;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) prefetch_for_read(&slots[hashes[i + kAhead] & mask]);
    const std::uint64_t h = hashes[i];
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    std::size_t s = h & mask;
    bool listed = false;
    while (slots[s].index != 0xFFFFFFFFu) {
      if (slots[s].tag == tag && list[slots[s].index] == list[i]) {
        listed = true;
        break;
      }
      s = (s + 1) & mask;
    }
    if (listed) continue;
    // Slots index the kept prefix, which later probes compare against.
    slots[s] = {static_cast<std::uint32_t>(kept), tag};
    list[kept++] = list[i];
  }
  list.resize(kept);
}

// A box region's sides, x min, x max, y min, y max (it has points).
std::array<float, 4> box_sides(const SelectionRegion& region) {
  const Vector2 f = region.points.front();
  const Vector2 l = region.points.back();
  return {std::min(f.x, l.x) - region.radius, std::max(f.x, l.x) + region.radius, std::min(f.y, l.y) - region.radius,
          std::max(f.y, l.y) + region.radius};
}

bool in_sides(const std::array<float, 4>& sides, Vector2 q) {
  return sides[0] <= q.x && q.x <= sides[1] && sides[2] <= q.y && q.y <= sides[3];
}

// Whether a ray from q towards +x crosses the lasso side from pi to pj.
bool ray_crosses(Vector2 q, Vector2 pi, Vector2 pj) {
  return (q.y < pi.y) != (q.y < pj.y) && q.x < (q.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x;
}

}  // namespace

bool region_contains_point(const SelectionRegion& region, Vector2 q) {
  const std::vector<Vector2>& points = region.points;
  switch (region.shape) {
    case RegionKind::drag:
      return std::any_of(points.begin(), points.end(), [&](Vector2 p) { return distance(p, q) <= region.radius; });
    case RegionKind::box: return !points.empty() && in_sides(box_sides(region), q);
    case RegionKind::lasso: {
      if (points.size() < 3) return false;
      bool inside = false;
      for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        if (ray_crosses(q, points[i], points[j])) inside = !inside;
      }
      if (inside) return true;
      float nearest = std::numeric_limits<float>::infinity();
      for (std::size_t i = 0; i < points.size(); ++i) {
        nearest = std::min(nearest, segment_distance(q, points[i], points[(i + 1) % points.size()]).first);
      }
      return nearest <= region.radius;
    }
    default: return false;
  }
}

namespace {

// region_contains_point with what a region's test needs worked out once: a
// box's sides; for a drag path its points, and for a lasso its sides, filed
// in the cells of a grid within reach of which they lie, and the lasso's
// sides also in bands of rows they span, so that a test reads only the few
// near it instead of the whole path. The answers are region_contains_point's
// own, the same comparisons made on fewer candidates: a point or side left
// out lies beyond the radius (or misses the point's row) by more than
// rounding can bridge. A region with a non-finite point or radius is handed
// to region_contains_point itself.
class RegionTest {
 public:
  explicit RegionTest(const SelectionRegion& region) : region_(region) {
    const std::vector<Vector2>& points = region.points;
    const float radius = region.radius;
    if (region.shape == RegionKind::box) {
      if (!points.empty()) box_ = box_sides(region);
      box_only_ = true;
      return;
    }
    if (region.shape != RegionKind::drag && region.shape != RegionKind::lasso) return;
    if (region.shape == RegionKind::lasso && points.size() < 3) return;
    float lo_x = std::numeric_limits<float>::infinity(), hi_x = -lo_x, lo_y = lo_x, hi_y = -lo_x;
    for (const Vector2 p : points) {
      if (!(std::isfinite(p.x) && std::isfinite(p.y))) {
        direct_ = true;
        return;
      }
      lo_x = std::min(lo_x, p.x);
      hi_x = std::max(hi_x, p.x);
      lo_y = std::min(lo_y, p.y);
      hi_y = std::max(hi_y, p.y);
    }
    if (!std::isfinite(radius) || points.empty()) {
      direct_ = true;
      return;
    }
    // Beyond the radius by this, no rounding of a distance brings a point
    // back within it.
    const float size = std::max({std::abs(lo_x), std::abs(hi_x), std::abs(lo_y), std::abs(hi_y), 1.0f});
    const float reach = std::max(radius, 0.0f) + 1e-2f + size * 1e-5f;
    box_ = {lo_x - reach, hi_x + reach, lo_y - reach, hi_y + reach};
    const std::size_t n = points.size();
    const double width = static_cast<double>(box_[1]) - box_[0];
    const double height = static_cast<double>(box_[3]) - box_[2];
    columns_ = static_cast<int>(std::clamp(std::sqrt(static_cast<double>(n) * width / height), 1.0, 256.0));
    rows_ = static_cast<int>(std::clamp(static_cast<double>(n) / columns_, 1.0, 256.0));
    x_scale_ = columns_ / width;
    y_scale_ = rows_ / height;
    // Drag: each point in the cells its reach touches. Lasso: each side, by
    // the index of its first end, in the cells its bounds' reach touches,
    // and in the bands of rows its ends span.
    std::vector<std::array<int, 4>> spans(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Vector2 a = points[i];
      const Vector2 b = region.shape == RegionKind::drag ? a : points[(i + 1) % n];
      spans[i] = {column_of(std::min(a.x, b.x) - reach), column_of(std::max(a.x, b.x) + reach),
                  row_of(std::min(a.y, b.y) - reach), row_of(std::max(a.y, b.y) + reach)};
    }
    // Long sides across the grid would fill it many times over: such a
    // lasso is tested as it comes.
    std::size_t filed = 0;
    for (const std::array<int, 4>& span : spans) {
      filed += static_cast<std::size_t>(span[1] - span[0] + 1) * static_cast<std::size_t>(span[3] - span[2] + 1);
    }
    if (filed > 16 * n + 4096) {
      direct_ = true;
      return;
    }
    file(cell_starts_, cell_items_, static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_),
         [&](auto&& add) {
           for (std::size_t i = 0; i < n; ++i) {
             for (int r = spans[i][2]; r <= spans[i][3]; ++r) {
               for (int c = spans[i][0]; c <= spans[i][1]; ++c) add(cell(c, r), i);
             }
           }
         });
    if (region.shape == RegionKind::lasso) {
      file(band_starts_, band_items_, static_cast<std::size_t>(rows_), [&](auto&& add) {
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
          const float top = std::min(points[i].y, points[j].y);
          const float bottom = std::max(points[i].y, points[j].y);
          for (int r = row_of(top); r <= row_of(bottom); ++r) add(static_cast<std::size_t>(r), i);
        }
      });
    }
  }

  // A box, the usual region, is tested here; the other shapes out of line.
  [[gnu::always_inline]] bool contains(Vector2 q) const { return box_only_ ? in_sides(box_, q) : path_contains(q); }
  // Whether contains is in_sides(box(), q).
  bool is_box() const { return box_only_; }
  const std::array<float, 4>& box() const { return box_; }

 private:
  [[gnu::noinline]] bool path_contains(Vector2 q) const {
    if (direct_) return region_contains_point(region_, q);
    const bool in_box = in_sides(box_, q);
    if (region_.shape == RegionKind::box || !in_box || cell_starts_.empty())
      return in_box && region_.shape == RegionKind::box;
    const std::vector<Vector2>& points = region_.points;
    const std::size_t n = points.size();
    const std::size_t at = cell(column_of(q.x), row_of(q.y));
    if (region_.shape == RegionKind::drag) {
      for (std::uint32_t k = cell_starts_[at]; k < cell_starts_[at + 1]; ++k) {
        if (distance(points[cell_items_[k]], q) <= region_.radius) return true;
      }
      return false;
    }
    // Every side the ray from q crosses spans q's row, so lies in its band.
    bool inside = false;
    const auto band = static_cast<std::size_t>(row_of(q.y));
    for (std::uint32_t k = band_starts_[band]; k < band_starts_[band + 1]; ++k) {
      const std::size_t i = band_items_[k];
      if (ray_crosses(q, points[i], points[i == 0 ? n - 1 : i - 1])) inside = !inside;
    }
    if (inside) return true;
    for (std::uint32_t k = cell_starts_[at]; k < cell_starts_[at + 1]; ++k) {
      const std::size_t i = cell_items_[k];
      if (segment_distance(q, points[i], points[(i + 1) % n]).first <= region_.radius) return true;
    }
    return false;
  }

  const SelectionRegion& region_;
  bool box_only_ = false;
  bool direct_ = false;
  // The box's sides; for the other shapes the path's bounds grown by the
  // reach (outside them nothing is within the radius, and a lasso's sides
  // cross a ray from there an even number of times).
  std::array<float, 4> box_{1, 0, 1, 0};
  int columns_ = 1;
  int rows_ = 1;
  double x_scale_ = 1;
  double y_scale_ = 1;
  std::vector<std::uint32_t> cell_starts_;
  std::vector<std::uint32_t> cell_items_;
  std::vector<std::uint32_t> band_starts_;
  std::vector<std::uint32_t> band_items_;

  // Monotone, so that bounds and points agree; values outside clamp.
  int column_of(float x) const {
    const double f = (static_cast<double>(x) - box_[0]) * x_scale_;
    if (!(f >= 0.0)) return 0;
    return f >= columns_ ? columns_ - 1 : static_cast<int>(f);
  }
  int row_of(float y) const {
    const double f = (static_cast<double>(y) - box_[2]) * y_scale_;
    if (!(f >= 0.0)) return 0;
    return f >= rows_ ? rows_ - 1 : static_cast<int>(f);
  }
  std::size_t cell(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
  }
  // Files items in slots by counting: `each` calls add(slot, item) for
  // every pair, and is called twice.
  template <class Each>
  static void file(std::vector<std::uint32_t>& starts, std::vector<std::uint32_t>& items, std::size_t slots,
                   Each&& each) {
    starts.assign(slots + 1, 0);
    each([&](std::size_t slot, std::size_t) { ++starts[slot + 1]; });
    for (std::size_t i = 0; i < slots; ++i) starts[i + 1] += starts[i];
    items.resize(starts[slots]);
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    each([&](std::size_t slot, std::size_t item) { items[fill[slot]++] = static_cast<std::uint32_t>(item); });
  }
};

// Whether the renderer's pick index still describes its lists.
bool pick_index_fits(const ViewportRenderer& renderer) {
  const SnapshotPickIndex& index = renderer.pick_index;
  return index.built && index.cage_links.size() == renderer.cage.triangle_count() &&
         index.edge_ends.size() == renderer.edge_records.size() && index.vertex_count == renderer.vertex_records.size();
}

}  // namespace

namespace {

// One region pick's work, in stages: the snapshot projected, every covered
// element listed in order (by index) with the place its occlusion is tested
// at, those hidden marked together, and the picks of the rest. Covered,
// unhidden elements are listed with repeats, which one pass then drops
// (keeping the first): the same list as adding each unless already present.
// The pass is left out when the snapshot knows its list names each element
// once.
class RegionPick {
 public:
  RegionPick(const ViewportRenderer& renderer, const ViewportRect& rect, const SelectionRegion& region,
             SelectionMode selection_mode)
      : renderer_(renderer),
        rect_(rect),
        mode_(selection_mode),
        see_through_(picks_see_through(renderer)),
        camera_(renderer.camera),
        cage_(renderer.cage),
        triangle_count_(cage_.triangle_count()),
        // With the index, every corner and edge end is a vertex record's
        // point: each is projected once, and the same projection serves the
        // triangles, the vertices, the edges and the faces.
        linked_(pick_index_fits(renderer)),
        links_(renderer.pick_index),
        in_region_(region),
        // Faces and objects are placed by their triangles' corners, which
        // the triangles' projection already gives.
        by_records_(selection_mode != SelectionMode::vertex && selection_mode != SelectionMode::edge),
        // With the index and a box, edges and records are placed four at a
        // time, each lane as the loops after have it: their divisions cost
        // as much for four as for one.
        by_lanes_(linked_ && in_region_.is_box()),
        rule_(renderer.camera) {}

  std::vector<ViewportPick> run() {
    if (linked_) project_vertex_records();
    if (!linked_ && (!see_through_ || by_records_)) project_runs();
    // At most one per element: room made once, as a region over a large mesh
    // covers most of them.
    const std::size_t elements = mode_ == SelectionMode::vertex ? renderer_.vertex_records.size()
                                 : mode_ == SelectionMode::edge ? renderer_.edge_records.size()
                                                                : triangle_count_;
    covered_.reserve(elements);
    if (!see_through_) pending_.reserve(elements);
    if (mode_ == SelectionMode::vertex) {
      cover_vertices();
    } else if (mode_ == SelectionMode::edge) {
      cover_edges();
    } else {
      cover_records();
    }
    mark_hidden();
    return picks_of_covered();
  }

 private:
  const ViewportRenderer& renderer_;
  const ViewportRect& rect_;
  const SelectionMode mode_;
  const bool see_through_;
  const CameraProjector camera_;
  const DrawList& cage_;
  const std::size_t triangle_count_;
  const bool linked_;
  const SnapshotPickIndex& links_;
  const RegionTest in_region_;
  const bool by_records_;
  const bool by_lanes_;
  const OcclusionRule rule_;

  std::vector<CornerProjection> points_;  // per vertex record, with the index
  std::vector<ScreenPoint> screen_;       // per point: project_to_screen's answer
  // The triangles' depth range, for the table of the rule's limits (pieces
  // cut at the near plane may fall outside it; the table then asks the
  // rule), and whether some depth is not finite.
  DepthRange corner_depths_;
  std::vector<std::array<ScreenPoint, 3>> record_ndc_;  // per cage triangle, without the index
  std::vector<PickTriangle> triangles_;                 // that hide, without the index
  // Every covered element in order (by index); unless x-ray, where its
  // occlusion is tested, and the bounds of those places.
  std::vector<std::uint32_t> covered_;
  std::vector<PendingPoint> pending_;
  PlaceBounds places_;
  std::vector<char> hidden_;
  bool once_ = false;  // whether the picks can hold no repeats

  void project_vertex_records() {
    // Appended rather than zeroed and then overwritten: the lists run to
    // megabytes.
    const std::span<const VertexRecord> vertices = renderer_.vertex_records;
    points_.reserve(vertices.size());
    screen_.reserve(vertices.size());
    const auto add = [&](const CornerProjection& p) {
      points_.push_back(p);
      const Vector2 pixel = ndc_to_screen(p.ndc.x, p.ndc.y, rect_);
      screen_.push_back({pixel.x, pixel.y, p.ndc.depth});
    };
    // Four at a time, each lane as project_corner has it: its divisions cost
    // as much for four as for one. The depth range of the corners in front
    // of the near plane is taken on the way.
    Floats4 least4 = splat(std::numeric_limits<float>::infinity());
    Floats4 deepest4 = -least4;
    Lanes4 odd4{};
    std::size_t i = 0;
    for (; i + 4 <= vertices.size(); i += 4) {
      Coords3<Floats4> world;
      for (std::size_t l = 0; l < 4; ++l) {
        const Vector3& p = vertices[i + l].position;
        world.x[l] = p.x;
        world.y[l] = p.y;
        world.z[l] = p.z;
      }
      const Coords3<Floats4> view = camera_.to_view(world);
      const Coords3<Floats4> ndc = camera_.to_ndc(view);
      const Lanes4 front = camera_.in_front(view);
      const Lanes4 finite = (ndc.z - ndc.z) == 0.0f;
      const Lanes4 counted = front & finite;
      odd4 |= front & ~finite;
      least4 = counted & (ndc.z < least4) ? ndc.z : least4;
      deepest4 = counted & (deepest4 < ndc.z) ? ndc.z : deepest4;
      for (std::size_t l = 0; l < 4; ++l) {
        add({{view.x[l], view.y[l], view.z[l]}, {ndc.x[l], ndc.y[l], ndc.z[l]}, front[l] != 0 ? 1u : 0u});
      }
    }
    for (std::size_t l = 0; l < 4; ++l) {
      corner_depths_.least = std::min(corner_depths_.least, least4[l]);
      corner_depths_.deepest = std::max(corner_depths_.deepest, deepest4[l]);
      corner_depths_.odd = corner_depths_.odd || odd4[l] != 0;
    }
    for (; i < vertices.size(); ++i) {
      add(project_corner(vertices[i].position, camera_));
      if (points_.back().front != 0) corner_depths_.note(points_.back().ndc.depth);
    }
  }

  // Without the index, one pass over the runs gives the triangles' corners
  // and, unless x-ray, the triangles that hide.
  void project_runs() {
    if (by_records_) record_ndc_.resize(triangle_count_);
    std::vector<PickTriangle> pieces;
    std::vector<PickTriangle>& kept = see_through_ ? pieces : triangles_;
    for_each_projected_run(
        cage_, camera_,
        [&](const std::vector<CornerProjection>& projections, const DrawnMesh& mesh, std::size_t first) {
          for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
            const auto c = corners_of(mesh, k, projections);
            const std::size_t i = first + k;
            if (by_records_) record_ndc_[i] = {c[0]->ndc, c[1]->ndc, c[2]->ndc};
            if (see_through_) kept.clear();
            append_projected(kept, *c[0], *c[1], *c[2], static_cast<std::uint32_t>(i), camera_);
          }
        });
  }

  // An element covered at a place in normalised device coordinates.
  void list(std::size_t element, Vector2 ndc, float depth) {
    if (!see_through_) {
      pending_.push_back({ndc, depth});
      places_.add(ndc);
    }
    covered_.push_back(static_cast<std::uint32_t>(element));
  }
  void cover(std::size_t element, Vector2 pixel, float depth) { list(element, ndc_of_pointer(pixel, rect_), depth); }
  Lanes4 in_box(Floats4 x, Floats4 y) const {
    const std::array<float, 4>& box = in_region_.box();
    return (x >= box[0]) & (x <= box[1]) & (y >= box[2]) & (y <= box[3]);
  }
  void cover_lanes(std::size_t first, Lanes4 in, Floats4 x, Floats4 y, Floats4 depth) {
    const Floats4 ndc_x = screen_to_ndc_x(x, rect_);
    const Floats4 ndc_y = screen_to_ndc_y(y, rect_);
    for (unsigned lanes = lane_bits(in); lanes != 0; lanes &= lanes - 1) {
      const auto l = static_cast<std::size_t>(std::countr_zero(lanes));
      list(first + l, {ndc_x[l], ndc_y[l]}, depth[l]);
    }
  }
  std::array<ScreenPoint, 3> corners_of_record(std::size_t i) const {
    std::array<ScreenPoint, 3> c;
    if (linked_) {
      for (std::size_t k = 0; k < 3; ++k) c[k] = screen_[links_.cage_links[i].corners[k]];
    } else {
      for (std::size_t k = 0; k < 3; ++k) {  // project_to_screen's points
        const ScreenPoint& ndc = record_ndc_[i][k];
        const Vector2 pixel = ndc_to_screen(ndc.x, ndc.y, rect_);
        c[k] = {pixel.x, pixel.y, ndc.depth};
      }
    }
    return c;
  }

  void cover_vertices() {
    once_ = linked_ && links_.vertex_ids_once;
    for (std::size_t i = 0; i < renderer_.vertex_records.size(); ++i) {
      const ScreenPoint p =
          linked_ ? screen_[i] : project_to_screen(renderer_.vertex_records[i].position, camera_, rect_);
      if (in_region_.contains(pixel_of(p))) cover(i, pixel_of(p), p.depth);
    }
  }

  // Inside when an end or the midpoint is; tested at the midpoint.
  void cover_edges() {
    once_ = linked_ && links_.edge_ids_once;
    detail::RecentProjections<ScreenPoint> recent_ends;
    const auto to_screen = [&](const Vector3& p) { return project_to_screen(p, camera_, rect_); };
    const std::vector<EdgeRecord>& edges = renderer_.edge_records;
    std::size_t i = 0;
    if (by_lanes_) {
      for (; i + 4 <= edges.size(); i += 4) {
        const LaneCorners<2> ends = lane_corners<2>(screen_, [&](std::size_t l) { return links_.edge_ends[i + l]; });
        const Floats4 m_x = (ends.x[0] + ends.x[1]) * 0.5f;
        const Floats4 m_y = (ends.y[0] + ends.y[1]) * 0.5f;
        cover_lanes(i, in_box(ends.x[0], ends.y[0]) | in_box(ends.x[1], ends.y[1]) | in_box(m_x, m_y), m_x, m_y,
                    (ends.depth[0] + ends.depth[1]) * 0.5f);
      }
    }
    for (; i < edges.size(); ++i) {
      const EdgeRecord& record = edges[i];
      const ScreenPoint a = linked_ ? screen_[links_.edge_ends[i][0]] : recent_ends.get(record.positions[0], to_screen);
      const ScreenPoint b = linked_ ? screen_[links_.edge_ends[i][1]] : recent_ends.get(record.positions[1], to_screen);
      const Vector2 m = (pixel_of(a) + pixel_of(b)) * 0.5f;
      if (in_region_.contains(pixel_of(a)) || in_region_.contains(pixel_of(b)) || in_region_.contains(m)) {
        cover(i, m, (a.depth + b.depth) * 0.5f);
      }
    }
  }

  // Inside when the centroid or a corner is; tested at the centroid.
  void cover_records() {
    std::size_t i = 0;
    if (by_lanes_) {
      for (; i + 4 <= triangle_count_; i += 4) {
        const LaneCorners<3> c =
            lane_corners<3>(screen_, [&](std::size_t l) { return links_.cage_links[i + l].corners; });
        const Floats4 g_x = (c.x[0] + c.x[1] + c.x[2]) / 3.0f;
        const Floats4 g_y = (c.y[0] + c.y[1] + c.y[2]) / 3.0f;
        cover_lanes(i, in_box(g_x, g_y) | in_box(c.x[0], c.y[0]) | in_box(c.x[1], c.y[1]) | in_box(c.x[2], c.y[2]), g_x,
                    g_y, (c.depth[0] + c.depth[1] + c.depth[2]) / 3.0f);
      }
    }
    for (; i < triangle_count_; ++i) {
      const std::array<ScreenPoint, 3> c = corners_of_record(i);
      const Vector2 g{(c[0].x + c[1].x + c[2].x) / 3.0f, (c[0].y + c[1].y + c[2].y) / 3.0f};
      if (in_region_.contains(g) || in_region_.contains(pixel_of(c[0])) || in_region_.contains(pixel_of(c[1])) ||
          in_region_.contains(pixel_of(c[2]))) {
        cover(i, g, (c[0].depth + c[1].depth + c[2].depth) / 3.0f);
      }
    }
  }

  // Unless x-ray, which covered elements lie behind a surface at their place.
  void mark_hidden() {
    hidden_.assign(covered_.size(), 0);
    if (pending_.empty()) return;
    if (!linked_) {
      for (const PickTriangle& t : triangles_) {
        for (const ScreenPoint& c : t.corners) corner_depths_.note(c.depth);
      }
    }
    const float least = corner_depths_.least;
    const float deepest = corner_depths_.deepest;
    if (corner_depths_.odd) {
      // The search per point, which orders non-finite depths as the rule
      // does.
      if (linked_) {
        triangles_.reserve(triangle_count_);
        for (std::size_t i = 0; i < triangle_count_; ++i) {
          const std::array<std::uint32_t, 3>& l = links_.cage_links[i].corners;
          append_projected(triangles_, points_[l[0]], points_[l[1]], points_[l[2]], static_cast<std::uint32_t>(i),
                           camera_);
        }
      }
      const PickTriangleBins bins(triangles_);
      for (std::size_t k = 0; k < pending_.size(); ++k) {
        hidden_[k] = bins.hides(pending_[k].ndc, pending_[k].depth, rule_) ? 1 : 0;
      }
    } else if (linked_) {
      mark_points_hidden_by_linked(pending_, places_, hidden_, rule_, least, deepest, links_.cage_links, points_,
                                   camera_);
    } else {
      mark_points_hidden_by(pending_, places_, hidden_, rule_, least, deepest, triangles_);
    }
  }

  std::vector<ViewportPick> picks_of_covered() {
    std::vector<ViewportPick> out;
    if (mode_ == SelectionMode::vertex) {
      out.reserve(covered_.size());
      for (std::size_t k = 0; k < covered_.size(); ++k) {
        if (hidden_[k] != 0) continue;
        const VertexRecord& record = renderer_.vertex_records[covered_[k]];
        out.push_back({ViewportPick::Kind::vertex, record.object_id, record.vertex_id});
      }
    } else if (mode_ == SelectionMode::edge) {
      out.reserve(covered_.size());
      for (std::size_t k = 0; k < covered_.size(); ++k) {
        if (hidden_[k] != 0) continue;
        const EdgeRecord& record = renderer_.edge_records[covered_[k]];
        out.push_back({ViewportPick::Kind::edge, record.object_id, record.edge_id});
      }
    } else {
      picks_of_covered_records(out);
    }
    if (!once_) keep_first_of_each(out);
    return out;
  }

  void picks_of_covered_records(std::vector<ViewportPick>& out) {
    const bool faces = mode_ == SelectionMode::face || mode_ == SelectionMode::paint;
    once_ = linked_ && (faces ? links_.face_runs_once : links_.object_runs_once);
    if (faces) out.reserve(covered_.size());
    // With the index, a triangle's face is known by its place in the index's
    // faces, which names its run and stored face: the triangle is not looked
    // up.
    const bool by_index = faces && linked_;
    std::uint32_t listed_face = 0xFFFFFFFFu;
    for (std::size_t k = 0; k < covered_.size(); ++k) {
      if (hidden_[k] != 0) continue;
      const std::uint32_t i = covered_[k];
      // A face's triangles come one after another: once one is listed, the
      // rest would only repeat it.
      if (by_index) {
        const std::uint32_t face = links_.cage_links[i].face;
        if (face == listed_face) continue;
        listed_face = face;
        const PickFace& named = links_.faces[face];
        const DrawnMesh& mesh = cage_.meshes[named.mesh];
        out.push_back({ViewportPick::Kind::face, mesh.object_id, (*mesh.face_ids)[named.source_face]});
        continue;
      }
      const TriangleIds ids = triangle_ids(cage_, i);
      const ViewportPick pick =
          faces ? ViewportPick{ViewportPick::Kind::face, ids.object_id, ids.face_id.value_or(Uuid{})}
                : ViewportPick{ViewportPick::Kind::object, ids.object_id, Uuid{}};
      if (!out.empty() && out.back() == pick) continue;
      out.push_back(pick);
    }
  }
};

}  // namespace

std::vector<ViewportPick> pick_elements_in_region(const ViewportRenderer& renderer, const ViewportRect& rect,
                                                  const SelectionRegion& region, SelectionMode selection_mode) {
  allocation_checkpoint(FrameStage::picking);
  std::vector<ViewportPick> out;
  if (has_area(rect) && !region.points.empty() && !renderer.cage.empty() && selection_mode != SelectionMode::camera) {
    out = RegionPick(renderer, rect, region, selection_mode).run();
  }
  // Object and scene modes find the scene nodes too, whatever the rectangle.
  if (pick_kind_for_mode(selection_mode) == ViewportPick::Kind::object) {
    PickSet seen(out);
    const CameraProjector camera(renderer.camera);
    for (const SceneNodeRecord& node : renderer.scene_nodes) {
      const ScreenPoint p = project_to_screen(node.world_transform.position, camera, rect);
      if (!(p.depth >= 0.0f && p.depth < 1.0f) || !region_contains_point(region, pixel_of(p))) continue;
      add_once(out, seen, {ViewportPick::Kind::object, node.object_id, Uuid{}});
    }
  }
  return out;
}

}  // namespace rulka::render
