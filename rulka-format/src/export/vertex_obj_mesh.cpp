// The welded, coloured triangle mesh of one vertex-colour OBJ object, and
// the closing of its open boundaries.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "export/edge_groups.hpp"
#include "export/large_buffer.hpp"
#include "export/vertex_obj_steps.hpp"
#include "export/wide_vector.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/modeling/polygon_triangles.hpp"

namespace rulka::format {
namespace {

// Filling loops can leave or create boundary edges, so closing repeats; the limit makes it end on
// meshes that do not settle.
constexpr std::size_t kMaxClosingPasses = 4;

// A boundary edge: the one directed edge of an undirected edge that a single
// triangle uses.
struct BoundaryEdge {
  std::uint64_t start;
  std::uint64_t end;
  friend constexpr auto operator<=>(const BoundaryEdge&, const BoundaryEdge&) = default;
};

bool touches(const BoundaryEdge& edge, std::uint64_t v) { return edge.start == v || edge.end == v; }

// single_use_edges: the edges of the groups holding exactly one slot,
// ascending by start, then end (their positions in this list name them).
std::vector<BoundaryEdge> single_use_edges(const std::vector<ExportTriangle>& triangles,
                                           const detail::EdgeGroups& groups) {
  std::vector<BoundaryEdge> edges;
  for (std::size_t g = 0; g < groups.use_count.size(); ++g) {
    if (groups.use_count[g] != 1) continue;
    // A slot numbers a triangle's side as triangle * 3 + side. Slot 7 is side 1 of triangle 2,
    // running from t[1] to t[2]; side 2 wraps back to t[0].
    const std::uint32_t slot = groups.first_slot[g];
    const ExportTriangle& t = triangles[slot / 3];
    const std::size_t k = slot % 3;
    edges.push_back({t[k], t[k == 2 ? 0 : k + 1]});
  }
  // Sorting makes an edge's position independent of the order of the groups, and so the walks that
  // break ties by position.
  std::sort(edges.begin(), edges.end());
  return edges;
}

// The order key of a walk's start edge: the larger boundary degree of its
// ends, then its position (greater degree first, lower position first).
struct EdgeOrderKey {
  std::int32_t order;
  std::uint64_t position;
};

// An edge whose ends have degrees 2 and 4 gets order 4 and is started before an edge with 2 and 2.
// The degree is clamped so that it fits the signed field.
EdgeOrderKey compute_edge_order_key(std::span<const std::uint32_t> degrees, std::span<const BoundaryEdge> edges,
                                    std::uint64_t position) {
  const BoundaryEdge& e = edges[position];
  const std::uint32_t larger = std::max(degrees[e.start], degrees[e.end]);
  return {static_cast<std::int32_t>(std::min<std::uint32_t>(larger, INT32_MAX)), position};
}

bool starts_before(const EdgeOrderKey& a, const EdgeOrderKey& b) {
  return a.order != b.order ? a.order > b.order : a.position < b.position;
}

// Degrees do not change within a pass, so the keys are sorted once; the
// start edge is then the first remaining one in that order.
class StartEdgeOrder {
 public:
  StartEdgeOrder(std::span<const std::uint32_t> degrees, std::span<const BoundaryEdge> edges) {
    keys_.reserve(edges.size());
    for (std::uint64_t p = 0; p < edges.size(); ++p) keys_.push_back(compute_edge_order_key(degrees, edges, p));
    std::sort(keys_.begin(), keys_.end(), starts_before);
  }

  // select_start_edge: the remaining edge with the greatest key, or nothing.
  std::optional<std::uint64_t> select_start_edge(const std::vector<std::uint8_t>& removed) {
    while (next_ < keys_.size() && removed[keys_[next_].position]) ++next_;
    if (next_ == keys_.size()) return std::nullopt;
    return keys_[next_].position;
  }

 private:
  std::vector<EdgeOrderKey> keys_;
  // All keys before this index belong to removed edges. It only moves forward, which is right as
  // long as a removed flag is not cleared during the pass.
  std::size_t next_ = 0;
};

// Boundary edge positions by vertex, ascending; removed edges are dropped
// from a vertex's list as it is read.
class EdgesAtVertex {
 public:
  EdgesAtVertex(std::span<const BoundaryEdge> edges, std::size_t vertex_count) {
    // One entry longer than the vertex count: degrees are counted one place to the right, so the
    // running sum turns them into list starts. Degrees 2, 1, 2 are stored as 0, 2, 1, 2 and become
    // 0, 2, 3, 5.
    detail::assign_large(begin_, vertex_count + 1, std::size_t{0});
    detail::assign_large(length_, vertex_count, std::size_t{0});
    for (const BoundaryEdge& e : edges) {
      ++begin_[e.start + 1];
      ++begin_[e.end + 1];
    }
    for (std::size_t v = 0; v < vertex_count; ++v) begin_[v + 1] += begin_[v];
    detail::assign_large(positions_, begin_[vertex_count], std::uint64_t{0});
    for (std::uint64_t p = 0; p < edges.size(); ++p) {
      // length_ serves as the fill cursor and ends up as the list's length. Edges are visited by
      // rising position, which leaves every list ascending without a sort.
      positions_[begin_[edges[p].start] + length_[edges[p].start]++] = p;
      positions_[begin_[edges[p].end] + length_[edges[p].end]++] = p;
    }
  }

  // edges_at_vertex: the remaining edges at `v`, ascending.
  std::span<const std::uint64_t> edges_at_vertex(std::uint64_t v, const std::vector<std::uint8_t>& removed) {
    // The list is compacted in place, so the returned span holds only until the next call for the
    // same vertex. A removed edge is skipped once and not met again there.
    std::uint64_t* list = positions_.data() + begin_[v];
    std::size_t kept = 0;
    for (std::size_t i = 0; i < length_[v]; ++i) {
      if (!removed[list[i]]) list[kept++] = list[i];
    }
    length_[v] = kept;
    return {list, kept};
  }

 private:
  std::vector<std::size_t> begin_;
  std::vector<std::size_t> length_;
  std::vector<std::uint64_t> positions_;
};

// A fan around the loop's centre: average position, average colour. A loop
// without area (a crack along a straight edge: the edge's two ends and the
// points splitting it on the other side) is fanned from its own first vertex
// instead: the centre would land on the edge, where a second vertex meets
// the mesh only for importers that weld by position.
void fill_loop(ColoredMeshBuilder& builder, std::span<const std::uint64_t> loop) {
  const auto k = static_cast<float>(loop.size());
  Vector3 sum{};
  std::array<float, 3> colour{};
  for (const std::uint64_t v : loop) {
    sum += builder.positions[v];
    const auto& s = builder.colour_sums[v];
    // Each vertex's sum is divided by its own count first; otherwise a corner shared by many faces
    // would outweigh the others in the centre's colour.
    for (std::size_t c = 0; c < 3; ++c) colour[c] += s[c] / s[3];
  }
  const std::uint64_t centre =
      detail::loop_without_area(builder.positions, loop)
          ? loop.front()
          : builder.append_unwelded(sum * (1.0f / k), {colour[0] / k, colour[1] / k, colour[2] / k, 1.0f});
  for (std::size_t j = 0; j < loop.size(); ++j) {
    // The fan runs each loop edge backwards: loop 4, 5, 6 with centre c gives (c, 5, 4), (c, 6, 5)
    // and (c, 4, 6). Against a loop walked along its faces' winding this is the matching
    // direction, but a walk may run the other way, so orientation follows later.
    const std::uint64_t a = loop[(j + 1) % loop.size()], b = loop[j];
    // When the centre is the loop's first vertex, the two edges touching it give no triangle, so a
    // loop of four vertices yields two triangles instead of four.
    if (centre == a || centre == b || a == b) continue;
    builder.triangles.push_back({centre, a, b});
  }
}

// One pass. When the mesh has no boundary edge it is left as it is and the
// groups of its edges come back.
std::optional<detail::EdgeGroups> close_pass(ColoredMeshBuilder& builder, std::optional<detail::EdgeGroups> given,
                                             const detail::VertexPairs* kept_open) {
  const std::size_t vertex_count = builder.positions.size();
  detail::EdgeGroups groups = given ? std::move(*given) : detail::group_triangle_edges(builder.triangles, vertex_count);
  std::vector<BoundaryEdge> edges = single_use_edges(builder.triangles, groups);
  if (kept_open != nullptr && !kept_open->empty()) {
    std::erase_if(edges, [&](const BoundaryEdge& e) {
      // The search needs kept_open sorted and each pair stored with its smaller vertex first, as
      // mesh_boundary_edges returns them.
      return std::binary_search(kept_open->begin(), kept_open->end(),
                                std::pair{std::min(e.start, e.end), std::max(e.start, e.end)});
    });
  }
  // Also reached when all boundary edges left are ones to keep open. No triangle was added, so the
  // groups still describe the mesh.
  if (edges.empty()) return groups;
  std::vector<std::uint32_t> degrees;
  detail::assign_large(degrees, vertex_count, 0u);
  // Counted after the kept edges are erased, so those influence neither the start order nor the
  // walks.
  for (const BoundaryEdge& e : edges) {
    ++degrees[e.start];
    ++degrees[e.end];
  }
  StartEdgeOrder start_order(degrees, edges);
  EdgesAtVertex at_vertex(edges, vertex_count);
  std::vector<std::uint8_t> removed(edges.size(), 0);
  // Where a vertex first stands in the current walk's path, valid when its
  // stamp is the walk's.
  std::vector<std::uint64_t> path_index, stamp;
  detail::assign_large(path_index, vertex_count, std::uint64_t{0});
  detail::assign_large(stamp, vertex_count, std::uint64_t{0});
  std::uint64_t walk = 0;
  std::vector<std::uint64_t> path;

  while (const auto start = start_order.select_start_edge(removed)) {
    // Counting from 1 keeps the initial zero stamps from matching, and a new number invalidates
    // the previous walk's stamps without clearing the arrays.
    ++walk;
    removed[*start] = 1;
    const BoundaryEdge& first_edge = edges[*start];
    path.clear();
    // The path begins at the end with the larger degree and continues from the other one; on a tie
    // it follows the edge's own direction.
    if (degrees[first_edge.end] <= degrees[first_edge.start]) {
      path = {first_edge.start, first_edge.end};
    } else {
      path = {first_edge.end, first_edge.start};
    }
    for (std::size_t i = 0; i < 2; ++i) {
      stamp[path[i]] = walk;
      path_index[path[i]] = i;
    }
    while (true) {
      const std::uint64_t last = path.back();
      const std::uint64_t before_last = path[path.size() - 2];
      std::optional<std::uint64_t> back_to_start, not_turning, any;
      for (const std::uint64_t p : at_vertex.edges_at_vertex(last, removed)) {
        if (!any) any = p;
        if (!back_to_start && touches(edges[p], path.front())) back_to_start = p;
        if (!not_turning && !touches(edges[p], before_last)) not_turning = p;
      }
      if (!any) break;
      // Closing the loop at the path's first vertex comes first, then an edge that does not lead
      // back to the vertex just left, then whatever remains. Within each choice the lowest
      // position wins, because the list is ascending.
      const std::uint64_t chosen = back_to_start ? *back_to_start : (not_turning ? *not_turning : *any);
      removed[chosen] = 1;
      const std::uint64_t next = edges[chosen].start != last ? edges[chosen].start : edges[chosen].end;
      if (stamp[next] == walk) {
        // Only the part from the repeated vertex on is a loop. With path 3, 7, 9, 12 and next
        // vertex 7 the loop is 7, 9, 12, and the edge from 3 to 7 is left out.
        const std::span<const std::uint64_t> loop(path.data() + path_index[next], path.size() - path_index[next]);
        if (loop.size() >= 3) fill_loop(builder, loop);
        break;
      }
      stamp[next] = walk;
      path_index[next] = path.size();
      path.push_back(next);
    }
  }
  return std::nullopt;
}

}  // namespace

// Makes room in the vertex and triangle lists and grows the weld table, which does not shrink. The
// table size doubles from 64 until it holds at least two slots per vertex, so 100 vertices get
// 256. It must stay a power of two, because slot_of wraps with a bit mask.
void ColoredMeshBuilder::reserve(std::size_t vertex_count, std::size_t triangle_count) {
  detail::reserve_large(positions, vertex_count);
  detail::reserve_large(colour_sums, vertex_count);
  detail::reserve_large(triangles, triangle_count);
  std::size_t capacity = 64;
  while (capacity < vertex_count * 2) capacity *= 2;
  if (capacity <= slots_.size()) return;
  if (slots_.empty()) seed_ = table_seed();
  std::vector<Slot> old = std::move(slots_);
  detail::assign_large(slots_, capacity, Slot{});
  for (const Slot& slot : old) {
    // The mask has changed, so each used slot is placed anew. Keys in the old table are distinct,
    // so the probe ends at an empty slot.
    if (slot.vertex != 0) slots_[slot_of(slot.key)] = slot;
  }
}

// Every use of a vertex by a corner adds one colour and one to the count; the mean is taken only
// when the sum is read.
void ColoredMeshBuilder::add_colour(std::uint64_t vertex, ColorRgba colour) {
  auto& sum = colour_sums[vertex];
  sum[0] += colour.r;
  sum[1] += colour.g;
  sum[2] += colour.b;
  sum[3] += 1.0f;
}

// Returns the vertex already stored under the position's key, or adds one. A welded vertex keeps
// the position it was first given; later corners with the same key contribute only their colour.
std::uint64_t ColoredMeshBuilder::intern(Vector3 position, ColorRgba colour) {
  const PositionKey key = position_key(position, 1000000.0f);
  // Has to come before the slot reference is taken, since growing replaces the table. Keeping it
  // at most half full guarantees the empty slot at which a probe stops: with 64 slots it grows
  // once 32 vertices are welded.
  if ((welded_ + 1) * 2 > slots_.size()) grow();
  Slot& slot = slots_[slot_of(key)];
  if (slot.vertex != 0) {
    add_colour(slot.vertex - 1, colour);
    return slot.vertex - 1;
  }
  const std::uint64_t index = positions.size();
  positions.push_back(position);
  colour_sums.push_back({colour.r, colour.g, colour.b, 1.0f});
  // The index is stored plus one, so that 0 can mark an empty slot even though vertex 0 exists.
  slot = {key, index + 1};
  ++welded_;
  return index;
}

std::optional<std::uint64_t> ColoredMeshBuilder::find(Vector3 position) const {
  // Without a table the mask in slot_of would wrap round to all ones and the probe would read out
  // of bounds.
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slot_of(position_key(position, 1000000.0f))];
  if (slot.vertex == 0) return std::nullopt;
  return slot.vertex - 1;
}

// The vertex does not enter the weld table, so neither intern nor find can return it, even for the
// same position. The caller supplies the colour sum together with its count.
std::uint64_t ColoredMeshBuilder::append_unwelded(Vector3 position, std::array<float, 4> colour_sum) {
  positions.push_back(position);
  colour_sums.push_back(colour_sum);
  return positions.size() - 1;
}

// Linear probing: returns the slot holding the key or, failing that, the empty slot where it
// belongs. The table must exist and have a free slot, or the loop would not end.
std::size_t ColoredMeshBuilder::slot_of(const PositionKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  std::uint64_t h = seed_;
  h = mix64(h ^ static_cast<std::uint64_t>(key.x));
  h = mix64(h ^ static_cast<std::uint64_t>(key.y));
  h = mix64(h ^ static_cast<std::uint64_t>(key.z));
  std::size_t slot = static_cast<std::size_t>(h) & mask;
  while (slots_[slot].vertex != 0 && !(slots_[slot].key == key)) slot = (slot + 1) & mask;
  return slot;
}

// Passing the slot count as the vertex count doubles the table: 64 slots become 128. An empty
// table starts at 64.
void ColoredMeshBuilder::grow() { reserve(std::max<std::size_t>(slots_.size(), 32), 0); }

namespace {

// The polygon (vertices `q` at `corners`) as triangles that cover it once
// (polygon_triangles), leaving out triangles that weld two corners
// together.
void append_fan(ColoredMeshBuilder& builder, std::span<const std::uint64_t> q, std::span<const Vector3> corners) {
  thread_local std::vector<std::array<std::uint32_t, 3>> triangles;
  polygon_triangles(corners, triangles);
  for (const auto& t : triangles) {
    const std::uint64_t a = q[t[0]], b = q[t[1]], c = q[t[2]];
    if (a == b || b == c || a == c) continue;
    builder.triangles.push_back({a, b, c});
  }
}

}  // namespace

void detail::add_placed_polygon(ColoredMeshBuilder& builder, std::span<const Vector3> placed_corners,
                                ColorRgba colour) {
  // intern_polygon_vertices: every corner, also when no triangle results.
  std::vector<std::uint64_t> q(placed_corners.size());
  for (std::size_t i = 0; i < placed_corners.size(); ++i) q[i] = builder.intern(placed_corners[i], colour);
  append_fan(builder, q, placed_corners);
}

// The corners index both placed and welded. A mesh vertex is hashed only the first time it is
// used; later uses take its builder index from welded and just add their colour, which gives the
// same mean as interning every corner.
void detail::add_mesh_polygon(ColoredMeshBuilder& builder, std::span<const std::uint32_t> corners,
                              std::span<const Vector3> placed, std::vector<std::uint64_t>& welded,
                              std::vector<std::uint64_t>& scratch, ColorRgba colour) {
  scratch.resize(corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    std::uint64_t& vertex = welded[corners[i]];
    if (vertex == kNotWelded) {
      vertex = builder.intern(placed[corners[i]], colour);
    } else {
      builder.add_colour(vertex, colour);
    }
    scratch[i] = vertex;
  }
  thread_local std::vector<Vector3> corner_positions;
  corner_positions.clear();
  // Triangulation works on the placed corners themselves, not on the positions of the vertices
  // they were welded to.
  for (const std::uint32_t c : corners) corner_positions.push_back(placed[c]);
  append_fan(builder, scratch, corner_positions);
}

// Takes corners in the object's local space and brings them to export space before welding, so
// that they share keys with vertices placed earlier.
void add_colored_polygon(ColoredMeshBuilder& builder, std::span<const Vector3> local_corners, ColorRgba colour,
                         const ExportPlacement& placement) {
  std::vector<Vector3> placed;
  placed.reserve(local_corners.size());
  for (const Vector3 corner : local_corners) placed.push_back(to_export_space(placement, corner));
  detail::add_placed_polygon(builder, placed, colour);
}

namespace {

using detail::widen;
using detail::WideVector;

// A boundary vertex found on the inside of a boundary edge of `triangle`
// (its edge `side`, from corner side to corner side + 1), `along` its length.
struct EdgeSplit {
  // The member order is the sort order: split_t_junctions needs the splits grouped by triangle,
  // then by side, then by distance along the side.
  std::uint32_t triangle;
  std::uint32_t side;
  double along;
  std::uint64_t vertex;
  friend constexpr auto operator<=>(const EdgeSplit&, const EdgeSplit&) = default;
};

// Boundary vertices sorted by the cell of a uniform grid they fall in.
class BoundaryVertexGrid {
 public:
  BoundaryVertexGrid(std::span<const Vector3> positions, std::vector<std::uint64_t> vertices, double cell)
      : positions_(positions), vertices_(std::move(vertices)), cell_(cell) {
    low_ = {INFINITY, INFINITY, INFINITY};
    for (const std::uint64_t v : vertices_) {
      const Vector3 p = positions[v];
      low_ = {std::fmin(low_.x, p.x), std::fmin(low_.y, p.y), std::fmin(low_.z, p.z)};
    }
    cells_.reserve(vertices_.size());
    for (const std::uint64_t v : vertices_) cells_.push_back({key_of(widen(positions[v])), v});
    // Ordered by cell, then by vertex, so that near_box can find a cell by binary search and read
    // its vertices in one run.
    std::sort(cells_.begin(), cells_.end());
  }

  // Every boundary vertex within `margin` of the box from `a` to `b` (and
  // perhaps a few more).
  template <class Visit>
  void near_box(WideVector a, WideVector b, double margin, Visit&& visit) const {
    const CellKey lo =
        key_of({std::fmin(a.x, b.x) - margin, std::fmin(a.y, b.y) - margin, std::fmin(a.z, b.z) - margin});
    const CellKey hi =
        key_of({std::fmax(a.x, b.x) + margin, std::fmax(a.y, b.y) + margin, std::fmax(a.z, b.z) + margin});
    // Computed in double because the product of three large extents would overflow an integer.
    // Beyond 4096 cells, or if the product is not a number, visiting all vertices replaces the
    // cell search; callers test the distance themselves.
    const double span = double(hi[0] - lo[0] + 1) * double(hi[1] - lo[1] + 1) * double(hi[2] - lo[2] + 1);
    if (!(span <= 4096)) {
      for (const std::uint64_t v : vertices_) visit(v);
      return;
    }
    for (std::int64_t x = lo[0]; x <= hi[0]; ++x) {
      for (std::int64_t y = lo[1]; y <= hi[1]; ++y) {
        for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
          const CellKey key{x, y, z};
          // Vertex 0 is the smallest possible partner of the key, so the search lands on the
          // cell's first entry.
          auto at = std::lower_bound(cells_.begin(), cells_.end(), std::pair<CellKey, std::uint64_t>{key, 0});
          for (; at != cells_.end() && at->first == key; ++at) visit(at->second);
        }
      }
    }
  }

 private:
  using CellKey = std::array<std::int64_t, 3>;
  CellKey key_of(WideVector p) const {
    const auto index = [&](double value, double low) {
      // With a cell size of 2 and a lowest value of 1, the coordinate 6.5 gives 2.75 and so cell
      // 2. The clamp keeps far-off values within what the integer conversion can represent.
      const double c = std::floor((value - low) / cell_);
      return static_cast<std::int64_t>(std::clamp(c, -1e15, 1e15));
    };
    return {index(p.x, low_.x), index(p.y, low_.y), index(p.z, low_.z)};
  }

  std::span<const Vector3> positions_;
  std::vector<std::uint64_t> vertices_;
  double cell_;
  WideVector low_;
  std::vector<std::pair<CellKey, std::uint64_t>> cells_;
};

}  // namespace

// Looks for boundary vertices lying on the inside of another triangle's boundary edge and cuts
// that triangle there, so that both sides share the same edges. The edge groups come back only if
// no triangle was changed; an empty result tells the caller to group again.
std::optional<detail::EdgeGroups> detail::split_t_junctions(ColoredMeshBuilder& builder) {
  std::vector<ExportTriangle>& triangles = builder.triangles;
  const std::span<const Vector3> positions = builder.positions;
  // Slots are 32-bit and three are needed per triangle, so a larger mesh is left unsplit.
  if (triangles.empty() || triangles.size() > std::numeric_limits<std::uint32_t>::max() / 3) return std::nullopt;
  EdgeGroups groups = group_triangle_edges(triangles, positions.size());
  std::vector<std::uint32_t> open_slots;
  for (std::size_t g = 0; g < groups.use_count.size(); ++g) {
    if (groups.use_count[g] == 1) open_slots.push_back(groups.first_slot[g]);
  }
  if (open_slots.empty()) return groups;
  const auto ends = [&](std::uint32_t slot) {
    const ExportTriangle& t = triangles[slot / 3];
    const std::size_t k = slot % 3;
    return std::pair<std::uint64_t, std::uint64_t>{t[k], t[k == 2 ? 0 : k + 1]};
  };
  std::vector<std::uint64_t> vertices;
  double total_length = 0;
  for (const std::uint32_t slot : open_slots) {
    const auto [a, b] = ends(slot);
    vertices.push_back(a);
    vertices.push_back(b);
    total_length += length_of(widen(positions[b]) - widen(positions[a]));
  }
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
  // The mean length of the boundary edges serves as cell size, so that the box around a typical
  // edge covers few cells.
  const double cell = total_length / static_cast<double>(open_slots.size());
  if (!(cell > 0) || !std::isfinite(cell)) return groups;
  const BoundaryVertexGrid grid(positions, std::move(vertices), cell);

  std::vector<EdgeSplit> splits;
  for (const std::uint32_t slot : open_slots) {
    const auto [a, b] = ends(slot);
    const WideVector pa = widen(positions[a]), pb = widen(positions[b]);
    const WideVector ab = pb - pa;
    const double squared = dot(ab, ab);
    if (!(squared > 0)) continue;
    // Relative to the edge, so the result does not depend on the model's scale: an edge 200 long
    // accepts points up to 0.002 away.
    const double tolerance = 1e-5 * std::sqrt(squared);
    grid.near_box(pa, pb, tolerance, [&](std::uint64_t v) {
      if (v == a || v == b) return;
      const WideVector av = widen(positions[v]) - pa;
      const double along = dot(av, ab) / squared;
      // Leaves out points practically at the ends, which would cut off slivers. The negated form
      // also rejects a value that is not a number.
      if (!(along > 1e-6 && along < 1 - 1e-6)) return;
      const WideVector off = av - ab * along;
      if (dot(off, off) > tolerance * tolerance) return;
      splits.push_back({slot / 3, slot % 3, along, v});
    });
  }
  if (splits.empty()) return groups;
  std::sort(splits.begin(), splits.end());

  // Each split triangle becomes the polygon of its corners and the points on
  // its sides, in its own winding: a fan from the corner facing the one split
  // side, or around its centroid when points lie on more than one side.
  std::vector<std::uint64_t> polygon;
  for (auto run = splits.begin(); run != splits.end();) {
    const std::uint32_t t = run->triangle;
    auto run_end = run;
    while (run_end != splits.end() && run_end->triangle == t) ++run_end;
    const ExportTriangle corners = triangles[t];
    polygon.clear();
    bool one_side = true;
    for (std::uint32_t side = 0; side < 3; ++side) {
      polygon.push_back(corners[side]);
      // The run is sorted by side and distance, so the points enter the polygon in winding order.
      // Corners 0, 1, 2 with vertex 7 on side 1 become 0, 1, 7, 2.
      for (auto s = run; s != run_end; ++s) {
        if (s->side != side) continue;
        if (s->side != run->side) one_side = false;
        polygon.push_back(s->vertex);
      }
    }
    std::vector<ExportTriangle> pieces;
    if (one_side) {
      // Rotate so that the split side runs from polygon[0]; its opposite
      // corner is then the last point.
      const auto first = std::find(polygon.begin(), polygon.end(), corners[run->side]);
      std::rotate(polygon.begin(), first, polygon.end());
      const std::uint64_t apex = polygon.back();
      // Polygon 0, 1, 7, 2 split on side 1 was rotated to 1, 7, 2, 0, so the apex is 0 and the
      // pieces are (0, 1, 7) and (0, 7, 2).
      for (std::size_t i = 0; i + 2 < polygon.size(); ++i) pieces.push_back({apex, polygon[i], polygon[i + 1]});
    } else {
      Vector3 sum{};
      std::array<float, 4> colour{};
      // `positions` is gone once a centre is appended: read the builder.
      for (const std::uint64_t v : corners) {
        sum += builder.positions[v];
        const auto& c = builder.colour_sums[v];
        for (std::size_t k = 0; k < 3; ++k) colour[k] += c[k] / c[3] / 3.0f;
      }
      // The sums were already divided by their counts, so the centre enters as a single colour.
      colour[3] = 1.0f;
      const std::uint64_t centre = builder.append_unwelded(sum * (1.0f / 3.0f), colour);
      for (std::size_t i = 0; i < polygon.size(); ++i) {
        pieces.push_back({centre, polygon[i], polygon[(i + 1) % polygon.size()]});
      }
    }
    // The first piece takes the old triangle's place and the others go to the end, which keeps the
    // triangle numbers in the remaining splits valid.
    triangles[t] = pieces.front();
    triangles.insert(triangles.end(), pieces.begin() + 1, pieces.end());
    run = run_end;
  }
  // The groups were made before the cuts and no longer match the triangles.
  return std::nullopt;
}
bool detail::loop_without_area(std::span<const Vector3> positions, std::span<const std::uint64_t> loop) {
  // Measuring from the loop's first vertex keeps the products small for objects far from the
  // origin. The loop must not be empty.
  const WideVector first = widen(positions[loop.front()]);
  WideVector twice_area{};
  double perimeter = 0;
  for (std::size_t j = 0; j < loop.size(); ++j) {
    const WideVector a = widen(positions[loop[j]]) - first;
    const WideVector b = widen(positions[loop[(j + 1) % loop.size()]]) - first;
    twice_area = twice_area + cross(a, b);
    perimeter += length_of(b - a);
  }
  // Comparing with the squared perimeter makes the test independent of scale. A unit square has 2
  // against a limit of 0.00016 and counts as having area; a loop shrunk to one point has 0 against
  // 0 and does not.
  return length_of(twice_area) <= 1e-5 * perimeter * perimeter;
}

std::optional<detail::EdgeGroups> detail::close_boundary_loops_grouped(ColoredMeshBuilder& builder,
                                                                       std::optional<EdgeGroups> groups,
                                                                       const VertexPairs* kept_open) {
  for (std::size_t pass = 0; pass < kMaxClosingPasses; ++pass) {
    // Only the first pass can use the given groups, as each pass that goes on to another may have
    // added triangles. A mesh closed by one pass is confirmed by the next, so the result can be
    // empty although the fourth pass closed the last loop.
    if (auto closed = close_pass(builder, pass == 0 ? std::move(groups) : std::nullopt, kept_open)) return closed;
  }
  return std::nullopt;
}

// Finds the sides that just one face uses and returns the builder's boundary edges lying along
// them. The two are matched by geometry, because cutting a triangle or quad may have divided one
// side into several edges. Face f has its corners in the range from first[f] to first[f + 1].
detail::VertexPairs detail::mesh_boundary_edges(const ColoredMeshBuilder& builder,
                                                std::span<const std::uint64_t> corners,
                                                std::span<const std::size_t> first) {
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  // The faces' sides that one face uses.
  std::vector<Pair> sides;
  for (std::size_t f = 0; f + 1 < first.size(); ++f) {
    const std::size_t n = first[f + 1] - first[f];
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t a = corners[first[f] + k], b = corners[first[f] + (k + 1) % n];
      // Smaller vertex first, so that two faces running along a side in opposite directions give
      // equal pairs. A side welded to one point is no side.
      if (a != b) sides.emplace_back(std::min(a, b), std::max(a, b));
    }
  }
  std::sort(sides.begin(), sides.end());
  std::vector<Pair> open;
  for (std::size_t i = 0; i < sides.size();) {
    std::size_t j = i;
    while (j < sides.size() && sides[j] == sides[i]) ++j;
    // After sorting, equal sides stand together; a run of one is a side without a neighbouring
    // face.
    if (j - i == 1) open.push_back(sides[i]);
    i = j;
  }
  if (open.empty()) return {};

  // The builder's boundary edges, by vertex.
  const std::vector<ExportTriangle>& triangles = builder.triangles;
  const std::span<const Vector3> positions = builder.positions;
  const EdgeGroups groups = group_triangle_edges(triangles, positions.size());
  const std::vector<BoundaryEdge> edges = single_use_edges(triangles, groups);
  if (edges.empty()) return {};
  std::vector<std::vector<std::uint32_t>> at_vertex(positions.size());
  std::vector<std::uint64_t> boundary_vertices;
  for (std::uint32_t e = 0; e < edges.size(); ++e) {
    for (const std::uint64_t v : {edges[e].start, edges[e].end}) {
      // An empty list means that the vertex is met for the first time, which keeps
      // boundary_vertices free of duplicates.
      if (at_vertex[v].empty()) boundary_vertices.push_back(v);
      at_vertex[v].push_back(e);
    }
  }
  double total_length = 0;
  for (const BoundaryEdge& e : edges) total_length += length_of(widen(positions[e.end]) - widen(positions[e.start]));
  const double cell = total_length / static_cast<double>(edges.size());
  std::vector<std::uint8_t> kept(edges.size(), 0);
  std::vector<std::uint64_t> stamp(positions.size(), 0);
  std::vector<std::uint64_t> on_side;
  // Keeps each boundary edge that has both ends on the marked side. For side 2 to 9 with vertex 5
  // on it, the edges 2 to 5 and 5 to 9 are kept, while one from 5 to a vertex elsewhere is not.
  const auto keep_within = [&](std::uint64_t mark) {
    for (const std::uint64_t u : on_side) {
      for (const std::uint32_t e : at_vertex[u]) {
        const std::uint64_t other = edges[e].start == u ? edges[e].end : edges[e].start;
        if (stamp[other] == mark) kept[e] = 1;
      }
    }
  };
  if (!(cell > 0) || !std::isfinite(cell)) {
    // No lengths to measure by: the sides themselves only.
    for (std::uint64_t s = 0; s < open.size(); ++s) {
      on_side = {open[s].first, open[s].second};
      for (const std::uint64_t v : on_side) stamp[v] = s + 1;
      keep_within(s + 1);
    }
  } else {
    const BoundaryVertexGrid grid(positions, boundary_vertices, cell);
    for (std::uint64_t s = 0; s < open.size(); ++s) {
      const auto [a, b] = open[s];
      on_side = {a, b};
      const WideVector pa = widen(positions[a]), pb = widen(positions[b]);
      const WideVector ab = pb - pa;
      const double squared = dot(ab, ab);
      if (squared > 0) {
        const double tolerance = 1e-5 * std::sqrt(squared);
        grid.near_box(pa, pb, tolerance, [&](std::uint64_t v) {
          if (v == a || v == b) return;
          const WideVector av = widen(positions[v]) - pa;
          const double along = dot(av, ab) / squared;
          if (!(along > 0 && along < 1)) return;
          const WideVector off = av - ab * along;
          if (dot(off, off) <= tolerance * tolerance) on_side.push_back(v);
        });
      }
      // Marks start at 1 since 0 means unmarked. All vertices on the side need their stamp before
      // keep_within runs, as it checks an edge's other end.
      for (const std::uint64_t v : on_side) stamp[v] = s + 1;
      keep_within(s + 1);
    }
  }
  VertexPairs out;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (kept[e]) out.emplace_back(std::min(edges[e].start, edges[e].end), std::max(edges[e].start, edges[e].end));
  }
  // close_pass looks these pairs up by binary search and relies on this order.
  std::sort(out.begin(), out.end());
  return out;
}

// Gives no groups, so the first pass works them out itself, and drops the resulting ones; callers
// wanting to reuse them call the grouped form.
void close_boundary_loops(ColoredMeshBuilder& builder) { detail::close_boundary_loops_grouped(builder, std::nullopt); }

}  // namespace rulka::format
