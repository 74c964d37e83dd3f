#include "rulka/core/modeling/symmetrize.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "geometry/cell_table.hpp"
#include "mesh/index_tables.hpp"
#include "mesh/work_steps.hpp"
#include "modeling/vertex_slots.hpp"
#include "modeling/weld_listed.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/modeling/degenerate_faces.hpp"
#include "rulka/core/modeling/mirror.hpp"
#include "rulka/core/modeling/weld.hpp"

namespace rulka {

using modeling_detail::kNoIndex;

namespace {

// The exact test: p within the tolerance of the segment's nearest point.
bool near_segment(Vector3 p, const CreasedSegment& segment, float limit) {
  const Vector3 along = segment.end - segment.start;
  const float length_squared = std::max(fused_length_squared(along), 1e-6f);
  const float u = std::clamp(fused_dot(p - segment.start, along) / length_squared, 0.0f, 1.0f);
  return fused_length_squared(p - (segment.start + along * u)) <= limit;
}

using Cell = detail::GridCell;

std::int64_t cell_of(double coordinate, double inverse_width) {
  const double t = std::floor(coordinate * inverse_width);
  if (t >= 9.0e18) return INT64_MAX;
  if (t <= -9.0e18) return INT64_MIN;
  return static_cast<std::int64_t>(t);
}

// The cells of the crease search: cubes of about the median segment's
// extent, each segment placed in those its box (grown by the reach of the
// test) covers; a segment that would cover many cells, or has an unplaced
// end, is tried for every edge instead.
struct SegmentBoxes {
  struct Box {
    Cell lo, hi;
    std::uint32_t segment;
  };
  double inverse_width = 1.0;
  std::vector<Box> boxes;
  std::vector<std::uint32_t> everywhere;

  Cell cell_at(Vector3 p) const {
    return Cell{cell_of(p.x, inverse_width), cell_of(p.y, inverse_width), cell_of(p.z, inverse_width)};
  }
  template <class Visit>
  static void for_cells(const Box& box, Visit&& visit) {
    for (std::int64_t x = box.lo.x;; ++x) {
      for (std::int64_t y = box.lo.y;; ++y) {
        for (std::int64_t z = box.lo.z;; ++z) {
          visit(Cell{x, y, z});
          if (z == box.hi.z) break;
        }
        if (y == box.hi.y) break;
      }
      if (x == box.hi.x) break;
    }
  }
};

SegmentBoxes segment_boxes(std::span<const CreasedSegment> segments, float tolerance) {
  SegmentBoxes layout;
  const double reach = std::max(static_cast<double>(std::fabs(tolerance)), 1e-22) * 1.01;
  std::vector<double> extents;
  extents.reserve(segments.size());
  for (const CreasedSegment& s : segments) {
    if (!is_finite(s.start) || !is_finite(s.end)) continue;
    const Vector3 d = s.end - s.start;
    extents.push_back(std::max({std::fabs(static_cast<double>(d.x)), std::fabs(static_cast<double>(d.y)),
                                std::fabs(static_cast<double>(d.z))}));
  }
  double width = 4.0 * reach;
  if (!extents.empty()) {
    std::nth_element(extents.begin(), extents.begin() + extents.size() / 2, extents.end());
    width = std::max(width, extents[extents.size() / 2]);
  }
  layout.inverse_width = 1.0 / width;
  layout.boxes.reserve(segments.size());
  for (std::uint32_t i = 0; i < segments.size(); ++i) {
    const CreasedSegment& s = segments[i];
    if (!is_finite(s.start) || !is_finite(s.end)) {
      layout.everywhere.push_back(i);
      continue;
    }
    // The nearest point is computed in floats: allow for its rounding at
    // the size of the coordinates as well.
    const double magnitude = std::max({std::fabs(s.start.x), std::fabs(s.start.y), std::fabs(s.start.z),
                                       std::fabs(s.end.x), std::fabs(s.end.y), std::fabs(s.end.z)});
    const double grow = reach + 1e-6 * magnitude;
    const double inverse_width = layout.inverse_width;
    const auto low = [&](float a, float b) { return cell_of(std::min<double>(a, b) - grow, inverse_width); };
    const auto high = [&](float a, float b) { return cell_of(std::max<double>(a, b) + grow, inverse_width); };
    const Cell lo{low(s.start.x, s.end.x), low(s.start.y, s.end.y), low(s.start.z, s.end.z)};
    const Cell hi{high(s.start.x, s.end.x), high(s.start.y, s.end.y), high(s.start.z, s.end.z)};
    const double count = (static_cast<double>(hi.x) - static_cast<double>(lo.x) + 1) *
                         (static_cast<double>(hi.y) - static_cast<double>(lo.y) + 1) *
                         (static_cast<double>(hi.z) - static_cast<double>(lo.z) + 1);
    if (count > 64) {
      layout.everywhere.push_back(i);
      continue;
    }
    layout.boxes.push_back({lo, hi, i});
  }
  return layout;
}

// The segments of each cell of a layout together in one array (counted,
// then filled), found through an open-addressing table of cells.
class SegmentGrid {
 public:
  SegmentGrid(std::span<const CreasedSegment> segments, const SegmentBoxes& layout)
      : inverse_width_(layout.inverse_width), slots_(layout.boxes.size() * 4) {
    const std::vector<SegmentBoxes::Box>& boxes = layout.boxes;
    const auto for_cells = [](const SegmentBoxes::Box& box, auto&& visit) { SegmentBoxes::for_cells(box, visit); };
    // Each covered cell gets a group, numbered as first met; every (group,
    // segment) pair is noted in segment order while the groups are counted,
    // and then laid out by group without hashing again. Every slot look-up
    // of a large grid misses the cache: the cells of a box a few steps ahead
    // are fetched first.
    constexpr std::size_t kBoxesAhead = 4;
    const auto prefetch_box = [&](std::size_t b) {
      if (b < boxes.size()) {
        for_cells(boxes[b], [&](const Cell& cell) { slots_.prefetch(cell); });
      }
    };
    std::vector<std::array<std::uint32_t, 2>> pairs;
    pairs.reserve(boxes.size() * 8);
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      prefetch_box(b + kBoxesAhead);
      const std::uint32_t segment = boxes[b].segment;
      const float crease = segments[segment].crease;
      for_cells(boxes[b], [&](const Cell& cell) {
        const std::uint32_t g = insert(cell);
        Group& group = groups_[g];
        ++group.count;
        if (crease > group.highest) group.highest = crease;
        pairs.push_back({g, segment});
      });
    }
    std::vector<std::uint32_t> cursor(groups_.size(), 0);
    std::uint32_t start = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      groups_[g].begin = start;
      cursor[g] = start;
      start += groups_[g].count;
    }
    members_.resize(start);
    for (const auto& [g, segment] : pairs) members_[cursor[g]++] = segment;
  }

  // Starts loading the slot of the cell `p` lies in.
  void prefetch(Vector3 p) const { slots_.prefetch(cell_at(p)); }

  // Calls `visit` with every segment placed in the cell of `p`, unless the
  // highest of their creases is not above `crease`: none could raise it.
  template <class Visit>
  void for_candidates(Vector3 p, float crease, Visit visit) const {
    const Slot& slot = slots_[slots_.slot_of(cell_at(p))];
    if (slot.group == kNoGroup) return;
    const Group& group = groups_[slot.group];
    if (!(group.highest > crease)) return;
    for (std::uint32_t k = group.begin; k < group.begin + group.count; ++k) visit(members_[k]);
  }

 private:
  static constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;
  struct Slot {
    Cell cell;
    std::uint32_t group = kNoGroup;  // kNoGroup: empty
    bool empty() const { return group == kNoGroup; }
  };
  // A cell's segments: members_[begin .. begin + count).
  struct Group {
    std::uint32_t begin = 0;
    std::uint32_t count = 0;
    float highest = -INFINITY;  // the members' highest crease, NaN ones left out
  };

  Cell cell_at(Vector3 p) const {
    return Cell{cell_of(p.x, inverse_width_), cell_of(p.y, inverse_width_), cell_of(p.z, inverse_width_)};
  }
  // The cell's group, a fresh one when the cell is new.
  std::uint32_t insert(const Cell& cell) {
    std::size_t i = slots_.slot_of(cell);
    if (!slots_[i].empty()) return slots_[i].group;
    if ((groups_.size() + 1) * 2 > slots_.capacity()) {
      slots_.grow();
      i = slots_.slot_of(cell);
    }
    slots_[i] = {cell, static_cast<std::uint32_t>(groups_.size())};
    groups_.emplace_back();
    return slots_[i].group;
  }
  double inverse_width_ = 1.0;
  detail::CellTable<Slot> slots_;
  std::vector<Group> groups_;
  std::vector<std::uint32_t> members_;
};

// A point of a clipped polygon.
struct ClipPoint {
  Vector3 position{};
  Vector2 uv{};
  // The face side (from corner `side` to the next) that the polygon's side
  // from this point runs along, when it runs along one: kNoIndex on the cut.
  std::uint32_t side = kNoIndex;
  // The face corner this point is (its position that corner's, maybe put
  // onto the plane), kNoIndex for a crossing.
  std::uint32_t corner = kNoIndex;
};

// Appends the point unless it lies within the tolerance of the last one.
void append_apart(std::vector<ClipPoint>& polygon, const ClipPoint& point, float limit) {
  if (!polygon.empty() && fused_length_squared(polygon.back().position - point.position) <= limit) return;
  polygon.push_back(point);
}

// The face clipped to the kept side of the plane into `polygon`; false (and
// `polygon` empty) when nothing of it is kept or what is kept is no proper
// polygon. `positions` is scratch space, reused across faces.
bool clip_face(std::span<const Vector3> corners, std::span<const Vector2> uvs, std::uint8_t axis, bool keep_positive,
               float tolerance, std::vector<ClipPoint>& polygon, std::vector<Vector3>& positions) {
  const float limit = tolerance * tolerance;
  const std::size_t n = corners.size();
  const auto side = [&](std::size_t i) {
    const float c = axis_coordinate(corners[i], axis);
    return keep_positive ? c : -c;
  };
  polygon.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t previous = (i + n - 1) % n;
    const float s_previous = side(previous);
    const float s_current = side(i);
    const bool kept_previous = s_previous >= -tolerance;
    const bool kept_current = s_current >= -tolerance;
    if (kept_previous != kept_current && std::fabs(s_previous - s_current) > 1e-6f) {
      // Where the line through the two corners meets the plane; for a
      // corner inside the band beyond the plane this lies past it.
      const float t = s_previous / (s_previous - s_current);
      ClipPoint crossing{corners[previous] + (corners[i] - corners[previous]) * t,
                         uvs[previous] + (uvs[i] - uvs[previous]) * t,
                         kept_current ? static_cast<std::uint32_t>(previous) : kNoIndex};
      axis_coordinate(crossing.position, axis) = 0.0f;
      append_apart(polygon, crossing, limit);
    }
    if (kept_current) {
      ClipPoint corner{corners[i], uvs[i], static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)};
      float& c = axis_coordinate(corner.position, axis);
      if (std::fabs(c) <= tolerance) c = 0.0f;
      append_apart(polygon, corner, limit);
    }
  }
  if (polygon.size() >= 2 && fused_length_squared(polygon.back().position - polygon.front().position) <= limit) {
    polygon.pop_back();
  }
  positions.clear();
  for (const ClipPoint& point : polygon) positions.push_back(point.position);
  if (polygon.size() <= 2 || !polygon_unit_normal(positions)) {
    polygon.clear();
    return false;
  }
  return true;
}

// Every edge, in list order, with a crease above 0 and two placed ends
// (`slots` numbers the mesh's vertices, `face_corners` its faces' corners);
// the ends' slots go to `ends`.
std::vector<CreasedSegment> collect_creased_edge_segments(const Mesh& mesh, const modeling_detail::VertexSlots& slots,
                                                          const modeling_detail::FaceCorners& face_corners,
                                                          std::vector<std::uint64_t>& ends) {
  std::vector<CreasedSegment> segments;
  ends.clear();
  if (std::none_of(mesh.edges.begin(), mesh.edges.end(), [](const Edge& edge) { return edge.crease > 0; })) {
    return segments;
  }
  // Edges are usually listed in the order the faces first walk their sides
  // (as edge regeneration lists them): an edge whose ids are those of the
  // side walked when it comes up takes that side's corner slots. The rest
  // are looked up by id.
  std::vector<std::array<std::uint32_t, 2>> walked;
  walked.reserve(mesh.edges.size());
  for (std::size_t f = 0; f < mesh.faces.size() && walked.size() < mesh.edges.size(); ++f) {
    const std::vector<Uuid>& ids = mesh.faces[f].vertex_ids;
    const std::span<const std::uint32_t> at = face_corners.of(f);
    bool walking = true;
    for (std::size_t i = 0; i < ids.size() && walked.size() < mesh.edges.size(); ++i) {
      const std::vector<Uuid>& edge = mesh.edges[walked.size()].vertex_ids;
      if (edge.size() != 2) {
        walking = false;
        break;
      }
      const std::size_t j = i + 1 == ids.size() ? 0 : i + 1;
      if (edge[0] == ids[i] && edge[1] == ids[j]) {
        walked.push_back({at[i], at[j]});
      } else if (edge[0] == ids[j] && edge[1] == ids[i]) {
        walked.push_back({at[j], at[i]});
      }
    }
    if (!walking) break;
  }
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    const Edge& edge = mesh.edges[e];
    if (!(edge.crease > 0) || edge.vertex_ids.size() != 2) continue;
    const std::uint32_t a = e < walked.size() ? walked[e][0] : slots.find(edge.vertex_ids[0]);
    const std::uint32_t b = e < walked.size() ? walked[e][1] : slots.find(edge.vertex_ids[1]);
    if (a == kNoIndex || b == kNoIndex) continue;
    segments.push_back({mesh.vertices[a].position, mesh.vertices[b].position, edge.crease});
    ends.push_back(detail::PairIndexTable::key(a, b));
  }
  return segments;
}

// Edges by the cell of a point, for walking the segments' boxes against a
// few edges; sized once for `count` edges.
class EdgesByCell {
 public:
  explicit EdgesByCell(std::size_t count) : slots_(detail::table_capacity(count)) { entries_.reserve(count); }
  void add(const Cell& cell, std::uint32_t edge) {
    Slot& slot = slots_[slots_.slot_of(cell)];
    const auto entry = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({edge, slot.head});
    slot.cell = cell;
    slot.head = entry;
  }
  template <class Visit>
  void visit(const Cell& cell, Visit&& visit) const {
    for (std::uint32_t k = slots_[slots_.slot_of(cell)].head; k != kNoIndex; k = entries_[k].next) {
      visit(entries_[k].edge);
    }
  }

 private:
  struct Slot {
    Cell cell;
    std::uint32_t head = kNoIndex;  // kNoIndex: empty
    bool empty() const { return head == kNoIndex; }
  };
  struct Entry {
    std::uint32_t edge;
    std::uint32_t next;
  };
  // Never more than half full: sized for every edge.
  detail::CellTable<Slot> slots_;
  std::vector<Entry> entries_;
};

// restore_segment_creases, where `first_try[e]` (when given for edge e) is
// the segment most likely to raise edge e: it is tried first, and a grid
// cell whose segments cannot raise the crease any further is passed over.
// Which segment comes first never changes the outcome (the highest near
// crease), only how soon the rest can be passed over.
void restore_creases_trying(Mesh& mesh, std::span<const CreasedSegment> segments, float tolerance,
                            std::span<const std::uint32_t> first_try) {
  if (mesh.edges.empty() || mesh.vertices.empty() || segments.empty()) return;
  const float limit = tolerance * tolerance;
  const modeling_detail::VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  const auto raise = [&](Edge& edge, Vector3 p, Vector3 q, std::uint32_t i) {
    const CreasedSegment& segment = segments[i];
    // Only a higher crease changes the edge (a NaN one never is).
    if (!(segment.crease > edge.crease)) return;
    if (near_segment(p, segment, limit) && near_segment(q, segment, limit)) {
      edge.crease = std::max(edge.crease, segment.crease);
    }
  };
  // First every edge's ends (kNoIndex: not two placed ends), with the
  // likely segment tried at once.
  constexpr std::size_t kAhead = 8;
  std::vector<std::array<std::uint32_t, 2>> ends(mesh.edges.size(), {kNoIndex, kNoIndex});
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    if (e + kAhead < mesh.edges.size()) {
      for (const Uuid& id : mesh.edges[e + kAhead].vertex_ids) slots.prefetch(id);
    }
    Edge& edge = mesh.edges[e];
    if (edge.vertex_ids.size() != 2) continue;
    const std::uint32_t a = slots.find(edge.vertex_ids[0]);
    const std::uint32_t b = slots.find(edge.vertex_ids[1]);
    if (a == kNoIndex || b == kNoIndex) continue;
    ends[e] = {a, b};
    if (e < first_try.size() && first_try[e] < segments.size()) {
      raise(edge, mesh.vertices[a].position, mesh.vertices[b].position, first_try[e]);
    }
  }
  // Only edges below the highest crease can still be raised.
  float highest = -INFINITY;
  for (const CreasedSegment& segment : segments) {
    if (segment.crease > highest) highest = segment.crease;
  }
  std::vector<std::uint32_t> open;
  for (std::uint32_t e = 0; e < mesh.edges.size(); ++e) {
    if (ends[e][0] != kNoIndex && highest > mesh.edges[e].crease) open.push_back(e);
  }
  if (open.empty()) return;
  const auto raise_by = [&](std::uint32_t e, std::uint32_t i) {
    raise(mesh.edges[e], mesh.vertices[ends[e][0]].position, mesh.vertices[ends[e][1]].position, i);
  };
  // A handful of segments, or a limit the grid cannot cover: test them all.
  if (segments.size() <= 16 || !std::isfinite(limit)) {
    for (const std::uint32_t e : open) {
      for (std::uint32_t i = 0; i < segments.size(); ++i) raise_by(e, i);
    }
    return;
  }
  const SegmentBoxes layout = segment_boxes(segments, tolerance);
  // Under a finite limit an unplaced end is near nothing.
  std::erase_if(open, [&](std::uint32_t e) { return !is_finite(mesh.vertices[ends[e][0]].position); });
  for (const std::uint32_t e : open) {
    for (const std::uint32_t i : layout.everywhere) raise_by(e, i);
  }
  // Each edge meets the segments whose boxes cover the cell of its first
  // end. With few edges left, the boxes are walked once against a table of
  // those edges by cell, which is small and stays cached; otherwise each
  // edge looks up its cell in a grid of all the segments.
  if (open.size() * 8 <= layout.boxes.size()) {
    EdgesByCell by_cell(open.size());
    Cell lo{INT64_MAX, INT64_MAX, INT64_MAX}, hi{INT64_MIN, INT64_MIN, INT64_MIN};
    for (const std::uint32_t e : open) {
      const Cell cell = layout.cell_at(mesh.vertices[ends[e][0]].position);
      by_cell.add(cell, e);
      lo = {std::min(lo.x, cell.x), std::min(lo.y, cell.y), std::min(lo.z, cell.z)};
      hi = {std::max(hi.x, cell.x), std::max(hi.y, cell.y), std::max(hi.z, cell.z)};
    }
    for (const SegmentBoxes::Box& box : layout.boxes) {
      if (box.hi.x < lo.x || box.lo.x > hi.x || box.hi.y < lo.y || box.lo.y > hi.y || box.hi.z < lo.z ||
          box.lo.z > hi.z) {
        continue;
      }
      SegmentBoxes::for_cells(
          box, [&](const Cell& cell) { by_cell.visit(cell, [&](std::uint32_t e) { raise_by(e, box.segment); }); });
    }
    return;
  }
  const SegmentGrid grid(segments, layout);
  for (std::size_t k = 0; k < open.size(); ++k) {
    if (k + kAhead < open.size()) grid.prefetch(mesh.vertices[ends[open[k + kAhead]][0]].position);
    const std::uint32_t e = open[k];
    Edge& edge = mesh.edges[e];
    grid.for_candidates(mesh.vertices[ends[e][0]].position, edge.crease, [&](std::uint32_t i) { raise_by(e, i); });
  }
}

// The edges of a mesh whose faces own their vertices, edge c the side from
// corner c with the id ids[c].
std::vector<Edge> listed_side_edges(std::span<const Face> faces, std::span<const Uuid> ids) {
  std::vector<Edge> edges;
  edges.reserve(ids.size());
  for (const Face& face : faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      Edge& edge = edges.emplace_back();
      edge.id = ids[edges.size() - 1];
      edge.vertex_ids = {face.vertex_ids[i], face.vertex_ids[i + 1 == n ? 0 : i + 1]};
    }
  }
  return edges;
}

// Whether remove_degenerate_faces leaves the numbered mesh as it is: its
// corners are distinct and placed, so only the normals can be missing.
bool all_faces_have_normals(const Mesh& mesh, const FaceListedNumbering& numbering) {
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const std::uint32_t begin = numbering.first[f];
    const std::size_t n = numbering.first[f + 1] - begin;
    if (n < 3) return false;
    const auto at = [&](std::size_t i) { return mesh.vertices[numbering.corners[begin + i]].position; };
    if (!polygon_has_normal_at(n, at)) return false;
  }
  return true;
}

// Whether mirror_mesh(half, axis, tolerance) of a welded half can be built
// from its numbering: a finite limit, finite positions, and every vertex on
// the plane or on the kept side, farther from it than the tolerance even
// squared in floats. The weld left the half's vertices pairwise farther
// apart than the tolerance, and an image is at least as far from any vertex
// as the larger of the two's distances to the plane, so the mirror's weld
// joins each image of a vertex on the plane to that vertex and nothing else.
bool mirrors_by_numbering(const Mesh& half, std::uint8_t axis, bool keep_positive, float tolerance) {
  const float limit = tolerance * tolerance;
  if (!std::isfinite(limit)) return false;
  for (const Vertex& vertex : half.vertices) {
    if (!is_finite(vertex.position)) return false;
    const float c = axis_coordinate(vertex.position, axis);
    if (c == 0.0f) continue;
    if (!(keep_positive ? c > 0.0f : c < 0.0f) || !(c * c > limit)) return false;
  }
  return true;
}

// mirror_mesh(half, axis, tolerance) where mirrors_by_numbering holds and the
// half's edges are those of its numbering in order, as its weld made them:
// the same ids drawn and the same mesh, without the general weld and edge
// rebuild. Images are reversed faces, so the image of the side from corner
// s + 1 to corner s of a face comes j-th in its image, s = k - 2 - j (mod k).
Mesh mirror_by_numbering(Mesh half, const FaceListedNumbering& numbering, std::uint8_t axis) {
  const std::size_t n = half.vertices.size();
  const std::size_t face_count = half.faces.size();
  const std::size_t edge_count = half.edges.size();
  // As mirror_mesh draws them: every vertex's image, every face's, every edge's.
  std::vector<Uuid> vertex_images(n);
  for (Uuid& id : vertex_images) id = new_uuid();
  // An image on the plane is welded to its vertex; when none is, nothing is
  // welded and mirror_mesh gives its faces as they were.
  bool welds = false;
  std::vector<std::uint32_t> image_at(n);
  Mesh out;
  out.id = half.id;
  out.vertices = std::move(half.vertices);
  out.vertices.reserve(2 * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Vector3 p = out.vertices[i].position;
    float& c = axis_coordinate(p, axis);
    if (c == 0.0f) {
      welds = true;
      image_at[i] = i;
      continue;
    }
    c = -c;
    image_at[i] = static_cast<std::uint32_t>(out.vertices.size());
    out.vertices.push_back({vertex_images[i], p});
  }
  out.faces = std::move(half.faces);
  out.faces.reserve(2 * face_count);
  for (std::size_t f = 0; f < face_count; ++f) {
    detail::outer_step(f, face_count, 0.0f, 0.5f);
    Face& face = out.faces[f];
    const std::uint32_t begin = numbering.first[f];
    const std::size_t k = numbering.first[f + 1] - begin;
    Face image;
    image.id = new_uuid();
    image.vertex_ids.reserve(k);
    for (std::size_t i = k; i-- > 0;)
      image.vertex_ids.push_back(out.vertices[image_at[numbering.corners[begin + i]]].id);
    image.material_id = face.material_id;
    image.uvs = face_corner_uvs(face);
    std::reverse(image.uvs.begin(), image.uvs.end());
    image.paint_grid = face.paint_grid;
    // The weld gives every face its corner UVs.
    if (welds && face.uvs.size() != k) face.uvs = face_corner_uvs(face);
    if (welds && image.uvs.size() != k) image.uvs = face_corner_uvs(image);
    out.faces.push_back(std::move(image));
  }
  std::vector<Uuid> edge_images(edge_count);
  for (Uuid& id : edge_images) id = new_uuid();
  out.edges = std::move(half.edges);
  out.edges.reserve(2 * edge_count);
  std::vector<char> seen(edge_count, 0);
  for (std::size_t f = 0; f < face_count; ++f) {
    detail::outer_step(f, face_count, 0.5f, 1.0f);
    const std::uint32_t begin = numbering.first[f];
    const std::size_t k = numbering.first[f + 1] - begin;
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t s = (2 * k - 2 - j) % k;
      const std::uint32_t e = numbering.side_edges[begin + s];
      if (seen[e]) continue;
      seen[e] = 1;
      const std::uint32_t a = image_at[numbering.corners[begin + (s + 1 == k ? 0 : s + 1)]];
      const std::uint32_t b = image_at[numbering.corners[begin + s]];
      // Both ends welded: the side is the vertex's own edge, which comes first.
      if (a < n && b < n) continue;
      const float crease = out.edges[e].crease;
      Edge& edge = out.edges.emplace_back();
      edge.id = edge_images[e];
      edge.vertex_ids = {out.vertices[a].id, out.vertices[b].id};
      edge.crease = crease;
    }
  }
  return out;
}

}  // namespace

void restore_segment_creases(Mesh& mesh, std::span<const CreasedSegment> segments, float tolerance) {
  restore_creases_trying(mesh, segments, tolerance, {});
}

std::optional<Mesh> symmetrize_mesh(const Mesh& mesh, std::uint8_t axis, bool keep_positive, float tolerance) {
  if (mesh.vertices.empty() || mesh.faces.empty()) return std::nullopt;
  const modeling_detail::VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  std::vector<std::uint64_t> creased_ends;
  const modeling_detail::FaceCorners face_corners(mesh.faces, slots);
  std::vector<CreasedSegment> creased = collect_creased_edge_segments(mesh, slots, face_corners, creased_ends);
  // Every vertex of the half lies on the kept side or within the tolerance
  // beyond it, so a segment lying wholly further beyond (with room for the
  // rounding of the distance test) is near none of its edges.
  if (std::isfinite(tolerance)) {
    const float band = std::fabs(tolerance);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < creased.size(); ++i) {
      const CreasedSegment& s = creased[i];
      const float a = axis_coordinate(s.start, axis), b = axis_coordinate(s.end, axis);
      const float beyond = keep_positive ? std::max(a, b) : -std::min(a, b);
      const float magnitude = std::max({std::fabs(s.start.x), std::fabs(s.start.y), std::fabs(s.start.z),
                                        std::fabs(s.end.x), std::fabs(s.end.y), std::fabs(s.end.z)});
      if (beyond < -(3.0f * band + 1e-5f * magnitude)) continue;
      creased[kept] = s;
      creased_ends[kept++] = creased_ends[i];
    }
    creased.resize(kept);
    creased_ends.resize(kept);
  }
  // The segment of each creased edge by its ends' slots (the first of a
  // pair listed twice), for guessing which segment a rebuilt edge runs along.
  std::optional<detail::PairIndexTable> segment_of_ends;
  if (!creased.empty()) {
    segment_of_ends.emplace(creased.size());
    for (std::uint32_t i = 0; i < creased.size(); ++i) segment_of_ends->find_or_insert(creased_ends[i], i);
  }
  // Per vertex of the half (so per listed side, which starts there): that
  // guess, kNoIndex for none.
  std::vector<std::uint32_t> likely_segment;

  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  vertices.reserve(mesh.vertices.size() + mesh.faces.size());
  faces.reserve(mesh.faces.size());
  std::vector<Vector3> corners;
  std::vector<Vector3> points;
  std::vector<ClipPoint> polygon;
  std::vector<Vector2> fallback_uvs;
  // Kept face k's vertices are vertices[first[k] .. first[k + 1]).
  std::vector<std::uint32_t> first{0};
  first.reserve(mesh.faces.size() + 1);
  // A corner kept by several faces gets the same position in each: the
  // weld takes the later copies' survivor from the first one's.
  std::vector<std::uint32_t> first_copy(mesh.vertices.size(), kNoIndex);
  std::vector<std::uint32_t> copy_of;
  copy_of.reserve(mesh.vertices.size() + mesh.faces.size());
  // Progress: the clipped faces to 0.3, the weld and repair to 0.6, the
  // mirror image after.
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    detail::outer_step(f, mesh.faces.size(), 0.0f, 0.3f);
    const Face& face = mesh.faces[f];
    if (face.vertex_ids.size() < 3 || !face_corners.resolved[f]) continue;
    const std::span<const std::uint32_t> corner_slots = face_corners.of(f);
    corners.clear();
    for (const std::uint32_t slot : corner_slots) corners.push_back(mesh.vertices[slot].position);
    const bool own_uvs = face.uvs.size() == face.vertex_ids.size();
    if (!own_uvs) fallback_uvs = face_corner_uvs(face);
    if (!clip_face(corners, own_uvs ? face.uvs : fallback_uvs, axis, keep_positive, tolerance, polygon, points)) {
      continue;
    }

    // Each kept face gets vertices of its own; the weld below joins them.
    Face kept;
    kept.id = face.id;
    kept.material_id = face.material_id;
    kept.paint_grid = face.paint_grid;
    kept.vertex_ids.reserve(polygon.size());
    kept.uvs.reserve(polygon.size());
    for (const ClipPoint& point : polygon) {
      std::uint32_t copy = kNoIndex;
      if (point.corner != kNoIndex) {
        std::uint32_t& seen = first_copy[corner_slots[point.corner]];
        copy = seen;
        if (seen == kNoIndex) seen = static_cast<std::uint32_t>(vertices.size());
      }
      copy_of.push_back(copy);
      kept.vertex_ids.push_back(new_uuid());
      vertices.push_back({kept.vertex_ids.back(), point.position});
    }
    if (segment_of_ends) {
      for (const ClipPoint& point : polygon) {
        std::uint32_t likely = kNoIndex;
        if (point.side != kNoIndex) {
          const std::uint32_t a = corner_slots[point.side];
          const std::uint32_t b = corner_slots[point.side + 1 == corner_slots.size() ? 0 : point.side + 1];
          likely = segment_of_ends->find(detail::PairIndexTable::key(a, b));
        }
        likely_segment.push_back(likely);
      }
    }
    for (const ClipPoint& point : polygon) kept.uvs.push_back(point.uv);
    faces.push_back(std::move(kept));
    first.push_back(static_cast<std::uint32_t>(vertices.size()));
  }
  if (faces.empty()) return std::nullopt;

  // Every kept face has vertices of its own, so its sides are distinct
  // edges in face and corner order: what rebuild_mesh_edges would list,
  // without numbering the ids. Only their ids are drawn here (the weld makes
  // the edges it keeps); its draw of a mesh id is kept, so the ids drawn
  // after stay as they were.
  Mesh half;
  half.vertices = std::move(vertices);
  half.faces = std::move(faces);
  std::vector<Uuid> edge_ids(half.vertices.size());
  for (Uuid& id : edge_ids) id = new_uuid();
  (void)new_uuid();
  half.id = mesh.id;
  FaceListedNumbering numbering;
  {
    ProgressStage stage(0.3f, 0.6f);
    std::vector<std::uint32_t> kept_edges;
    if (auto welded = weld_face_listed_mesh(half, first, tolerance, segment_of_ends ? &kept_edges : nullptr, copy_of,
                                            edge_ids, &numbering)) {
      half = std::move(*welded);
      // Each edge keeps the guess of the listed side it came from.
      for (std::uint32_t& e : kept_edges) e = e == kNoIndex ? kNoIndex : likely_segment[e];
      likely_segment = std::move(kept_edges);
    } else {
      half.edges = listed_side_edges(half.faces, edge_ids);
      numbering.first = std::move(first);
      numbering.corners.resize(half.vertices.size());
      for (std::uint32_t c = 0; c < numbering.corners.size(); ++c) numbering.corners[c] = c;
      numbering.side_edges = numbering.corners;
    }
  }
  const bool repaired = !all_faces_have_normals(half, numbering);
  if (repaired) {
    if (auto without = remove_degenerate_faces(half)) half = std::move(without->mesh);
    likely_segment.clear();
  }
  restore_creases_trying(half, creased, tolerance, likely_segment);
  ProgressStage stage(0.6f, 1.0f);
  if (!repaired && !half.faces.empty() && mirrors_by_numbering(half, axis, keep_positive, tolerance)) {
    return mirror_by_numbering(std::move(half), numbering, axis);
  }
  return mirror_mesh(half, axis, tolerance);
}

}  // namespace rulka
