// Painted quads of the vertex-colour OBJ, cut into one polygon per paint
// cell without T-junctions: every point where a quad's grid lines cross one
// of its edges is recorded against that edge (matched by its corners' world
// positions), and every quad on the edge puts the same points into its
// outline.
//
// Notation: (u, v) are a quad's normalised corner coordinates; a millionth
// is 1/1,000,000 of that range, held as an integer so that the same point
// from two quads compares exactly.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "export/checked_math.hpp"
#include "export/large_buffer.hpp"
#include "export/vertex_obj_steps.hpp"
#include "rulka/base/float.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/format/export/geometry.hpp"

namespace rulka::format {
namespace {

std::array<Vector2, 4> normalized_quad_coordinates(const Face& face, std::span<const Vector3, 4> corners);

constexpr float kEpsilon = 1e-6f;
constexpr float kAlmostOne = 0.999999f;
constexpr Millionths kOne = 1'000'000;

// f x 1,000,000 in 32-bit floats, rounded half away from zero, saturated to
// 32 bits; NaN gives 0.
Millionths to_millionths(float f) {
  const float scaled = std::round(f * 1000000.0f);
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483648.0f) return std::numeric_limits<Millionths>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<Millionths>::min();
  return static_cast<Millionths>(scaled);
}

float from_millionths(Millionths m) { return static_cast<float>(m) / 1000000.0f; }

PositionKey corner_key(Vector3 world) { return position_key(world, 1000000.0f); }

bool key_less(const PositionKey& a, const PositionKey& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

// An edge shared by two quads: both corner keys, smaller first.
struct QuadEdgeKey {
  PositionKey smaller;
  PositionKey larger;
  friend constexpr bool operator==(const QuadEdgeKey&, const QuadEdgeKey&) = default;
};

struct QuadEdgeKeyHash {
  std::uint64_t seed = table_seed();
  std::size_t operator()(const QuadEdgeKey& k) const noexcept {
    std::uint64_t h = seed;
    for (const std::int64_t part : {k.smaller.x, k.smaller.y, k.smaller.z, k.larger.x, k.larger.y, k.larger.z}) {
      h = mix64(h ^ static_cast<std::uint64_t>(part));
    }
    return static_cast<std::size_t>(h);
  }
};

// One non-degenerate edge of a quad, corner i to corner i + 1.
struct QuadEdgeRecord {
  QuadEdgeKey key;
  bool starts_at_smaller = true;  // the start key is the edge's smaller key
  Vector2 start;                  // normalised coordinates of corner i
  Vector2 end;                    // ... and of corner i + 1
};

// A quad of an export mesh: its stored face, and its first corner (the
// others follow it).
struct Quad {
  const Face* face;
  std::uint32_t first;
};

std::vector<QuadEdgeRecord> quad_edge_records(const Quad& quad, const detail::ExportMesh& mesh,
                                              std::span<const Vector3> world) {
  const std::array<Vector3, 4> corners{mesh.corner_position(quad.first), mesh.corner_position(quad.first + 1),
                                       mesh.corner_position(quad.first + 2), mesh.corner_position(quad.first + 3)};
  const std::array<Vector2, 4> coordinates = normalized_quad_coordinates(*quad.face, corners);
  const auto world_of = [&](std::size_t i) { return world[mesh.flat.corner_vertices[quad.first + i]]; };
  std::vector<QuadEdgeRecord> records;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t j = (i + 1) % 4;
    const PositionKey a = corner_key(world_of(i));
    const PositionKey b = corner_key(world_of(j));
    if (a == b) continue;
    const bool a_smaller = key_less(a, b);
    records.push_back({a_smaller ? QuadEdgeKey{a, b} : QuadEdgeKey{b, a}, a_smaller, coordinates[i], coordinates[j]});
  }
  return records;
}

void sort_unique(std::vector<Millionths>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

// The grid lines of `count` columns (or rows): j / count in millionths for
// j = 1 ... count - 1, ascending.
std::vector<Millionths> grid_line_splits(std::uint64_t count) {
  std::vector<Millionths> splits;
  for (std::uint64_t j = 1; j < count; ++j) {
    const Millionths s = to_millionths(std::min(static_cast<float>(j) / static_cast<float>(count), 1.0f));
    if (splits.empty() || splits.back() != s) splits.push_back(s);
  }
  return splits;
}

// Where the splits of one axis cross the edge, as millionths along it from
// its smaller corner; only cuts strictly inside the edge.
void record_edge_cuts(const QuadEdgeRecord& record, std::span<const Millionths> splits, float start, float end,
                      std::vector<Millionths>& cuts) {
  const float d = end - start;
  if (std::fabs(d) <= kEpsilon) return;
  for (const Millionths s : splits) {
    float f = (from_millionths(s) - start) / d;
    if (!(kEpsilon < f && f < kAlmostOne)) continue;
    if (!record.starts_at_smaller) f = 1.0f - f;
    const Millionths c = to_millionths(std::clamp(f, 0.0f, 1.0f));
    if (c >= 1 && c <= kOne - 1) cuts.push_back(c);
  }
}

Millionths border_coordinate(float c) { return c > 1.0f ? kOne : to_millionths(std::fmax(c, 0.0f)); }

bool on_border_not_corner(Millionths u, Millionths v) {
  const bool u_edge = u == 0 || u == kOne;
  const bool v_edge = v == 0 || v == kOne;
  return u_edge != v_edge;
}

// --- cell outlines -----------------------------------------------------

// 0.0, every value from 1 to 999,999 as a fraction, 1.0: ascending.
std::vector<float> axis_cut_positions(std::span<const Millionths> values) {
  std::vector<float> cuts{0.0f};
  for (const Millionths v : values) {
    if (v >= 1 && v <= kOne - 1) cuts.push_back(from_millionths(v));
  }
  cuts.push_back(1.0f);
  return cuts;
}

// A quad's boundary points by side of the unit square, each side's points
// in set order (which is ascending along the side), so that a cell edge
// looks only near itself.
class BorderPointIndex {
 public:
  explicit BorderPointIndex(std::span<const std::pair<Millionths, Millionths>> points) : points_(points) {
    for (std::uint32_t rank = 0; rank < points.size(); ++rank) {
      const auto [u, v] = points[rank];
      if (v == 0) {
        sides_[0].push_back({u, rank});
      } else if (v == kOne) {
        sides_[1].push_back({u, rank});
      } else if (u == 0) {
        sides_[2].push_back({v, rank});
      } else if (u == kOne) {
        sides_[3].push_back({v, rank});
      }
    }
  }

  struct Hit {
    float t;
    std::uint32_t rank;
    Vector2 point;
  };

  // points_on_cell_edge: the points strictly inside the segment A -> B
  // (axis-aligned in (u, v)), in ascending t, equal t in set order.
  void points_on_cell_edge(Vector2 a, Vector2 b, std::vector<Hit>& hits) const {
    hits.clear();
    if (points_.empty()) return;
    const bool along_u = std::fabs(b.x - a.x) > kEpsilon;
    // Sides 0 and 1 run along u at v = 0 and v = 1; sides 2 and 3 along v at
    // u = 0 and u = 1. The window is a superset of the candidates; the exact
    // test below decides.
    for (std::size_t side = 0; side < 4; ++side) {
      if (sides_[side].empty()) continue;
      const bool side_along_u = side < 2;
      float low = 0, high = 0;
      if (side_along_u == along_u) {
        low = along_u ? std::min(a.x, b.x) : std::min(a.y, b.y);
        high = along_u ? std::max(a.x, b.x) : std::max(a.y, b.y);
      } else {
        low = high = along_u ? a.y : a.x;
      }
      const Millionths from = to_millionths(low) - 20;
      const Millionths to = to_millionths(high) + 20;
      const auto& list = sides_[side];
      auto it =
          std::lower_bound(list.begin(), list.end(), from,
                           [](const std::pair<Millionths, std::uint32_t>& p, Millionths m) { return p.first < m; });
      for (; it != list.end() && it->first <= to; ++it) test(a, b, along_u, it->second, hits);
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
      const int order = total_order_compare(x.t, y.t);
      return order != 0 ? order < 0 : x.rank < y.rank;
    });
  }

 private:
  void test(Vector2 a, Vector2 b, bool along_u, std::uint32_t rank, std::vector<Hit>& hits) const {
    const Vector2 p{from_millionths(points_[rank].first), from_millionths(points_[rank].second)};
    float t = 0;
    if (along_u) {
      if (!(std::fabs(p.y - a.y) <= kEpsilon)) return;
      t = (p.x - a.x) / (b.x - a.x);
    } else {
      if (!(std::fabs(p.x - a.x) <= kEpsilon)) return;
      t = (p.y - a.y) / (b.y - a.y);
    }
    if (kEpsilon < t && t < kAlmostOne) hits.push_back({t, rank, p});
  }

  std::span<const std::pair<Millionths, Millionths>> points_;
  std::array<std::vector<std::pair<Millionths, std::uint32_t>>, 4> sides_;
};

ColorRgba cell_colour(const Face& face, float ua, float ub, float va, float vb, const IdMap<ColorRgba>& colours,
                      ColorRgba default_colour) {
  const auto cell_of = [](std::uint64_t count, float a, float b) {
    const auto mid = static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) * 0.5);
    const float cell = std::floor(static_cast<float>(count) * mid);
    const std::uint64_t index = cell > 0 ? (cell < 1.8e19f ? static_cast<std::uint64_t>(cell) : UINT64_MAX) : 0;
    return std::min(index, count - 1);
  };
  if (face.paint_grid && face.paint_grid->columns > 0 && face.paint_grid->rows > 0) {
    const StoredGrid& grid = *face.paint_grid;
    const std::uint64_t column = cell_of(grid.columns, ua, ub);
    const std::uint64_t row = cell_of(grid.rows, va, vb);
    const auto index = detail::checked_add(detail::checked_mul(grid.columns, row), column);
    if (index && *index < grid.cells.size() && grid.cells[*index]) {
      const auto found = colours.find(*grid.cells[*index]);
      if (found != colours.end()) return found->second;
    }
  }
  if (face.material_id) {
    const auto found = colours.find(*face.material_id);
    if (found != colours.end()) return found->second;
  }
  return default_colour;
}

Vector3 unit_normal(Vector3 p0, Vector3 p1, Vector3 p2) {
  const Vector3 n = cross(p1 - p0, p2 - p0);
  return n / std::max(std::sqrt(dot(n, n)), 1e-4f);
}

// The quad's normalised corner coordinates: its own four UVs, or
// planar_face_uvs of the corners, each axis rescaled to [0, 1].
std::array<Vector2, 4> normalized_quad_coordinates(const Face& face, std::span<const Vector3, 4> corners) {
  std::array<Vector2, 4> c{};
  if (face.uvs.size() == 4) {
    std::copy(face.uvs.begin(), face.uvs.end(), c.begin());
  } else {
    const std::vector<Vector2> planar = planar_face_uvs(corners);
    std::copy(planar.begin(), planar.end(), c.begin());
  }
  float min_u = INFINITY, max_u = -INFINITY, min_v = INFINITY, max_v = -INFINITY;
  for (const Vector2 p : c) {
    min_u = std::fmin(min_u, p.x);
    max_u = std::fmax(max_u, p.x);
    min_v = std::fmin(min_v, p.y);
    max_v = std::fmax(max_v, p.y);
  }
  const float extent_u = std::max(max_u - min_u, 1e-4f);
  const float extent_v = std::max(max_v - min_v, 1e-4f);
  for (Vector2& p : c) p = {(p.x - min_u) / extent_u, (p.y - min_v) / extent_v};
  return c;
}

}  // namespace

Vector3 bilinear_quad_point(std::span<const Vector3, 4> corners, std::span<const Vector2, 4> coordinates,
                            Vector2 point) {
  const auto nearest = [&](Vector2 target) {
    std::size_t best = 0;
    float best_distance = INFINITY;
    for (std::size_t i = 0; i < 4; ++i) {
      const Vector2 d = coordinates[i] - target;
      const float distance = d.x * d.x + d.y * d.y;
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    return corners[best];
  };
  const Vector3 p00 = nearest({0, 0}), p10 = nearest({1, 0}), p01 = nearest({0, 1}), p11 = nearest({1, 1});
  const float u = std::fmin(std::fmax(point.x, 0.0f), 1.0f);
  const float v = std::fmin(std::fmax(point.y, 0.0f), 1.0f);
  const Vector3 a = p00 + (p10 - p00) * u;
  const Vector3 b = p01 + (p11 - p01) * u;
  return a + (b - a) * v;
}

std::expected<detail::FaceQuadSplits, ExportError> detail::prepare_quad_splits(const ExportMesh& mesh,
                                                                               std::span<const Face> stored_faces,
                                                                               std::span<const Vector3> world) {
  // Subdivision quads carry no paint grid: nothing cuts them.
  if (mesh.subdivided) return FaceQuadSplits{};
  // Step 1: the quads in face order, and the grid lines of the painted ones.
  std::vector<Quad> quads;
  std::vector<std::uint32_t> face_of_quad;
  std::vector<std::uint32_t> splits_of;  // quad -> entry of `splits`, or kNoQuadSplits
  std::vector<QuadPaintSplits> splits;
  for (std::size_t f = 0; f < mesh.face_count(); ++f) {
    if (mesh.corner_count(f) != 4) continue;
    const Face& face = stored_faces[mesh.source_face(f)];
    std::uint32_t entry = kNoQuadSplits;
    if (face.paint_grid) {
      const auto cells = checked_mul(face.paint_grid->columns, face.paint_grid->rows);
      if (!cells || *cells > kMaxQuadPaintCells) return std::unexpected(ExportError{ExportErrorKind::too_large, {}});
      QuadPaintSplits own{grid_line_splits(face.paint_grid->columns), grid_line_splits(face.paint_grid->rows), {}};
      if (!own.empty()) {
        entry = static_cast<std::uint32_t>(splits.size());
        splits.push_back(std::move(own));
      }
    }
    quads.push_back({&face, mesh.first_corner(f)});
    face_of_quad.push_back(static_cast<std::uint32_t>(f));
    splits_of.push_back(entry);
  }
  if (splits.empty()) return FaceQuadSplits{};

  // Step 2: every painted quad's grid lines cut its edges.
  std::unordered_map<QuadEdgeKey, std::vector<Millionths>, QuadEdgeKeyHash> edge_cuts;
  for (std::size_t q = 0; q < quads.size(); ++q) {
    if (splits_of[q] == kNoQuadSplits) continue;
    const QuadPaintSplits& own = splits[splits_of[q]];
    for (const QuadEdgeRecord& record : quad_edge_records(quads[q], mesh, world)) {
      std::vector<Millionths> cuts;
      record_edge_cuts(record, own.u_splits, record.start.x, record.end.x, cuts);
      record_edge_cuts(record, own.v_splits, record.start.y, record.end.y, cuts);
      if (cuts.empty()) continue;
      auto& set = edge_cuts[record.key];
      set.insert(set.end(), cuts.begin(), cuts.end());
    }
  }
  for (auto& [key, cuts] : edge_cuts) sort_unique(cuts);

  // Step 3: every quad on a cut edge takes the cuts as boundary points.
  if (!edge_cuts.empty()) {
    for (std::size_t q = 0; q < quads.size(); ++q) {
      for (const QuadEdgeRecord& record : quad_edge_records(quads[q], mesh, world)) {
        const auto found = edge_cuts.find(record.key);
        if (found == edge_cuts.end()) continue;
        for (const Millionths c : found->second) {
          float f = from_millionths(c);
          if (!record.starts_at_smaller) f = 1.0f - f;
          const Vector2 p = record.start + (record.end - record.start) * f;
          const Millionths u = border_coordinate(p.x);
          const Millionths v = border_coordinate(p.y);
          if (!on_border_not_corner(u, v)) continue;
          if (splits_of[q] == kNoQuadSplits) {
            splits_of[q] = static_cast<std::uint32_t>(splits.size());
            splits.emplace_back();
          }
          splits[splits_of[q]].boundary_points.push_back({u, v});
        }
      }
    }
  }

  FaceQuadSplits result;
  assign_large(result.entry_of_face, mesh.face_count(), kNoQuadSplits);
  for (std::size_t q = 0; q < quads.size(); ++q) {
    if (splits_of[q] == kNoQuadSplits) continue;
    QuadPaintSplits& entry = splits[splits_of[q]];
    auto& points = entry.boundary_points;
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    result.entry_of_face[face_of_quad[q]] = static_cast<std::uint32_t>(result.entries.size());
    result.entries.push_back(std::move(entry));
  }
  return result;
}

std::expected<QuadSplitMap, ExportError> prepare_quad_splits(const Mesh& mesh, const ExportPlacement& placement) {
  const detail::ExportMesh flat = {evaluate_flat_faces(mesh, 0, {}), false};
  const std::vector<Vector3> world = detail::world_vertex_positions(flat, placement);
  auto splits = detail::prepare_quad_splits(flat, mesh.faces, world);
  if (!splits) return std::unexpected(splits.error());
  QuadSplitMap result;
  for (std::size_t f = 0; f < flat.face_count(); ++f) {
    const Uuid& id = mesh.faces[flat.source_face(f)].id;
    if (const QuadPaintSplits* entry = splits->find(f)) {
      result.insert_or_assign(id, *entry);
    } else if (flat.corner_count(f) == 4 && !result.empty()) {
      result.erase(id);
    }
  }
  return result;
}

void emit_painted_quad(ColoredMeshBuilder& builder, const Face& face, std::span<const Vector3, 4> local_corners,
                       const QuadPaintSplits& splits, const IdMap<ColorRgba>& colours, ColorRgba default_colour,
                       const ExportPlacement& placement) {
  const std::array<Vector2, 4> coordinates = normalized_quad_coordinates(face, local_corners);
  const Vector3 face_normal = unit_normal(local_corners[0], local_corners[1], local_corners[2]);
  const std::vector<float> u_cuts = axis_cut_positions(splits.u_splits);
  const std::vector<float> v_cuts = axis_cut_positions(splits.v_splits);
  const BorderPointIndex border(splits.boundary_points);

  std::vector<BorderPointIndex::Hit> hits;
  std::vector<Vector3> outline;
  for (std::size_t j = 0; j + 1 < v_cuts.size(); ++j) {
    const float va = v_cuts[j], vb = v_cuts[j + 1];
    for (std::size_t i = 0; i + 1 < u_cuts.size(); ++i) {
      const float ua = u_cuts[i], ub = u_cuts[i + 1];
      const ColorRgba colour = cell_colour(face, ua, ub, va, vb, colours, default_colour);
      const Vector2 cell[4] = {{ua, va}, {ub, va}, {ub, vb}, {ua, vb}};
      outline.clear();
      for (std::size_t k = 0; k < 4; ++k) {
        outline.push_back(bilinear_quad_point(local_corners, coordinates, cell[k]));
        border.points_on_cell_edge(cell[k], cell[(k + 1) % 4], hits);
        for (const auto& hit : hits) outline.push_back(bilinear_quad_point(local_corners, coordinates, hit.point));
      }
      if (dot(unit_normal(outline[0], outline[1], outline[2]), face_normal) < 0) {
        std::reverse(outline.begin(), outline.end());
      }
      add_colored_polygon(builder, outline, colour, placement);
    }
  }
}

}  // namespace rulka::format
