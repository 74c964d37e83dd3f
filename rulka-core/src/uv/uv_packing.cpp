#include "rulka/core/uv/uv_packing.hpp"

#include <algorithm>
#include <cmath>

#include "face_edge_table.hpp"
#include "mesh/work_steps.hpp"
#include "rulka/base/float.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/uv/uv_fan_area.hpp"
#include "uv_packing_detail.hpp"
#include "uv_shape_packing.hpp"
#include "uv_topology_detail.hpp"

namespace rulka {
namespace {

std::optional<UvRect> island_uv_bounds(const UvMap& map, const std::set<Uuid>& face_ids);

constexpr int kRegularAttempts = 48;
constexpr float kShrink = 0.9f;
constexpr int kRefineSteps = 6;
// Up to this many islands, this many more orders are tried.
constexpr std::size_t kMostShuffledIslands = 16;
constexpr int kShuffles = 64;
// Up to this many islands, their shapes are packed too, the scale searched
// in this many halvings of the range.
constexpr std::size_t kMostShapedIslands = 32;
constexpr int kShapeSteps = 6;
// No packing of shapes covers more of the square than this.
constexpr double kMostShapeCover = 0.8;

// An island's faces with their map entries, in id order; either may be
// missing.
template <class Uvs>
using IslandFaceList = std::vector<std::pair<const Face*, Uvs*>>;
using IslandEntries = IslandFaceList<std::vector<Vector2>>;

template <class Uvs>
std::optional<UvPackIsland> pack_island(const IslandFaceList<Uvs>& entries, const IdMap<Vector3>& positions,
                                        bool normalize, const Uuid& seed, const Face* first_face = nullptr,
                                        std::span<const float> face_area3 = {}) {
  UvRect bounds{INFINITY, INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  for (const auto& [face, uvs] : entries) {
    if (!uvs) continue;
    for (const Vector2& c : *uvs) {
      if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
      bounds = {std::min(bounds.x0, c.x), std::min(bounds.y0, c.y), std::max(bounds.x1, c.x), std::max(bounds.y1, c.y)};
      any = true;
    }
  }
  if (!any) return std::nullopt;
  float scale = 1;
  if (normalize) {
    float area3 = 0, area_uv = 0;
    std::vector<Vector3> corners;
    for (const auto& [face, uvs] : entries) {
      if (!face) continue;
      if (!face_area3.empty()) {
        area3 += face_area3[static_cast<std::size_t>(face - first_face)];
      } else {
        corners.clear();
        for (const Uuid& vertex : face->vertex_ids) {
          if (const auto p = positions.find(vertex); p != positions.end()) corners.push_back(p->second);
        }
        area3 += polygon_fan_area(corners);
      }
      if (uvs) area_uv += uv_fan_area(*uvs);
    }
    scale = std::sqrt(std::max(area3, 1e-6f) / std::max(area_uv, 1e-6f));
  }
  // std::max would turn a NaN extent into 1e-6; the extent stays NaN.
  const auto extent = [](float d) { return d < 1e-6f ? 1e-6f : d; };
  const float width = extent(bounds.x1 - bounds.x0);
  const float height = extent(bounds.y1 - bounds.y0);
  return UvPackIsland{bounds, {seed, {}}, {width * scale, height * scale}, scale};
}

IdMap<const Face*> faces_by_id(const Mesh& mesh) {
  IdMap<const Face*> faces;
  faces.reserve(mesh.faces.size());
  for (const Face& face : mesh.faces) faces.emplace(face.id, &face);
  return faces;
}

// A lower bound of the area the islands take at this scale and margin: when
// it exceeds the square, no attempt can fit and none is run.
bool surely_too_large(std::span<const UvPackIsland> islands, float scale, float margin) {
  constexpr double kRounding = 2.5e-7;  // two float steps near 1, per side
  double total = 0;
  for (const UvPackIsland& island : islands) {
    const double w = static_cast<double>(island.scaled_size.x) * scale + 2.0 * margin - kRounding;
    const double h = static_cast<double>(island.scaled_size.y) * scale + 2.0 * margin - kRounding;
    if (!(w > 0 && h > 0)) continue;
    total += w * h;
  }
  return total > 1.00001;
}

void write_placements(std::span<const UvPackIsland> islands, std::span<const IslandEntries> entries,
                      std::span<const UvPackPlacement> placements, float s, float m) {
  for (const UvPackPlacement& placement : placements) {
    const UvPackIsland& record = islands[placement.index];
    const float min_u = record.bounds.x0, min_v = record.bounds.y0, b = record.scale;
    const float x0 = placement.rect.x0, y0 = placement.rect.y0;
    for (const auto& [face, uvs] : entries[placement.index]) {
      if (!uvs) continue;
      for (Vector2& c : *uvs) {
        if (placement.rotated) {
          c = {(c.y - min_v) * b * s + x0 + m, (record.scaled_size.x - (c.x - min_u) * b) * s + y0 + m};
        } else {
          c = {(c.x - min_u) * b * s + x0 + m, (c.y - min_v) * b * s + y0 + m};
        }
      }
    }
  }
}

struct Arrangement {
  std::vector<UvPackPlacement> placements;  // indices into the sorted records
  float scale = 0;
};

// Sized by surface, the islands fit at some scale between a failed attempt
// and the next step of 0.9, and the largest-first order at the corners may
// leave much of the square empty. Other orders are tried too: islands laid
// lengthwise and taken by height fill rows, laid upright and taken by width
// fill columns. Each order searches its largest scale by bisection; the
// largest wins, and ties keep the earlier order, so the result depends on
// the island sizes and seed ids alone.
template <class Attempt>
Arrangement best_arrangement(std::span<const UvPackIsland> records, std::vector<UvPackPlacement> first, float fits,
                             bool allow_rotation, const Attempt& attempt) {
  const auto refine = [&](std::span<const UvPackIsland> order, float low, float high,
                          std::vector<UvPackPlacement>& placements) {
    for (int step = 0; step < kRefineSteps; ++step) {
      const float mid = 0.5f * (low + high);
      if (auto better = attempt(order, mid)) {
        low = mid;
        placements = std::move(*better);
      } else {
        high = mid;
      }
    }
    return low;
  };
  Arrangement best{std::move(first), 0};
  best.scale = refine(records, fits, fits / kShrink, best.placements);

  // Islands in the order `source`, each turned where `turned` says.
  const auto consider = [&](const std::vector<std::size_t>& source, const std::vector<bool>& turned) {
    // Sizes alone: the placement reads nothing else.
    std::vector<UvPackIsland> sorted;
    sorted.reserve(source.size());
    for (const std::size_t i : source) {
      const UvPackIsland& r = records[i];
      Vector2 size = r.scaled_size;
      if (turned[i]) std::swap(size.x, size.y);
      sorted.push_back({r.bounds, {r.island.seed_face_id, {}}, size, r.scale});
    }
    // Only a scale above the best so far can win: search between it and
    // the next step up.
    std::vector<UvPackPlacement> found;
    const float scale = refine(sorted, best.scale, best.scale / kShrink, found);
    if (found.empty() || !(scale > best.scale)) return;
    best.scale = scale;
    best.placements = std::move(found);
    for (UvPackPlacement& p : best.placements) {
      p.index = source[p.index];
      p.rotated = p.rotated != turned[p.index];
    }
  };

  enum class Lay { lengthwise, upright, as_is };
  for (const Lay lay : {Lay::lengthwise, Lay::upright, Lay::as_is}) {
    if (!allow_rotation && lay != Lay::as_is) continue;  // islands keep their turn
    std::vector<bool> turned;
    std::vector<Vector2> sizes;
    for (const UvPackIsland& r : records) {
      Vector2 size = r.scaled_size;
      const bool turn = lay == Lay::lengthwise ? size.y > size.x : lay == Lay::upright && size.x > size.y;
      if (turn) std::swap(size.x, size.y);
      turned.push_back(turn);
      sizes.push_back(size);
    }
    // Rows by height, columns by width, or the longest side first.
    const auto key = [&](std::size_t i) {
      const Vector2 size = sizes[i];
      return lay == Lay::lengthwise ? size.y : lay == Lay::upright ? size.x : std::max(size.x, size.y);
    };
    std::vector<std::size_t> source(records.size());
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = i;
    std::stable_sort(source.begin(), source.end(),
                     [&](std::size_t a, std::size_t b) { return total_order_compare(key(b), key(a)) < 0; });
    consider(source, turned);
  }

  // A few islands leave gaps that no rule of thumb closes: shuffled orders
  // and turns from a fixed sequence, so the result stays the same.
  if (records.size() <= kMostShuffledIslands) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      return state;
    };
    for (int round = 0; round < kShuffles; ++round) {
      std::vector<std::size_t> source(records.size());
      for (std::size_t i = 0; i < source.size(); ++i) source[i] = i;
      for (std::size_t i = source.size(); i > 1; --i) std::swap(source[i - 1], source[next() % i]);
      std::vector<bool> turned(records.size(), false);
      if (allow_rotation) {
        for (std::size_t i = 0; i < turned.size(); ++i) turned[i] = (next() & 1) != 0;
      }
      consider(source, turned);
    }
  }
  return best;
}

// Boxes leave the holes of rings and the hollows of bends empty: the
// islands' own shapes may pack at a larger scale than `boxed`, searched up
// to where they would fill the square. None when no larger scale fits.
std::optional<Arrangement> pack_by_shape(std::span<const UvPackIsland> records, std::span<const IslandEntries> entries,
                                         float boxed, float margin, bool allow_rotation,
                                         std::span<const UvRect> obstacles) {
  std::vector<uv_detail::IslandShape> shapes;
  shapes.reserve(records.size());
  double area = 0;
  std::vector<Vector2> corners;
  std::vector<std::uint32_t> starts;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const UvPackIsland& r = records[i];
    corners.clear();
    starts.assign(1, 0);
    for (const auto& [face, uvs] : entries[i]) {
      if (!uvs || uvs->size() < 3) continue;
      area += static_cast<double>(uv_fan_area(*uvs)) * r.scale * r.scale;
      for (const Vector2 c : *uvs) corners.push_back({(c.x - r.bounds.x0) * r.scale, (c.y - r.bounds.y0) * r.scale});
      starts.push_back(static_cast<std::uint32_t>(corners.size()));
    }
    shapes.push_back(uv_detail::island_shape(corners, starts));
  }
  if (!(area > 0)) return std::nullopt;
  float low = boxed;
  float high = std::min(static_cast<float>(std::sqrt(kMostShapeCover / area)), boxed * 1.6f);
  std::optional<Arrangement> found;
  for (int step = 0; step < kShapeSteps; ++step) {
    const float mid = 0.5f * (low + high);
    if (!(mid > low && mid < high)) break;
    if (auto placements = uv_detail::place_pack_shapes(records, shapes, mid, margin, allow_rotation, obstacles)) {
      low = mid;
      found = Arrangement{std::move(*placements), mid};
    } else {
      high = mid;
    }
  }
  return found;
}

}  // namespace

double uv_detail::covered_share(const UvMap& map, const std::set<Uuid>& face_ids) {
  // Both in id order: one walk.
  double covered = 0;
  auto entry = map.face_coordinates.begin();
  for (const Uuid& id : face_ids) {
    while (entry != map.face_coordinates.end() && entry->first < id) ++entry;
    if (entry == map.face_coordinates.end()) break;
    if (entry->first == id) covered += uv_fan_area(entry->second);
  }
  return covered;
}

float pack_margin(const UvPackOptions& options) {
  const auto resolution = std::clamp<std::uint32_t>(options.resolution, 16, 8192);
  return static_cast<float>(options.margin_pixels) / static_cast<float>(resolution);
}

namespace {

// Bounds of the finite corners of the listed faces' entries; none without any.
std::optional<UvRect> island_uv_bounds(const UvMap& map, const std::set<Uuid>& face_ids) {
  UvRect bounds{INFINITY, INFINITY, -INFINITY, -INFINITY};
  bool any = false;
  for (const Uuid& id : face_ids) {
    const auto it = map.face_coordinates.find(id);
    if (it == map.face_coordinates.end()) continue;
    for (const Vector2& c : it->second) {
      if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
      bounds = {std::min(bounds.x0, c.x), std::min(bounds.y0, c.y), std::max(bounds.x1, c.x), std::max(bounds.y1, c.y)};
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return bounds;
}

}  // namespace

std::optional<UvPackIsland> build_pack_island(const UvMap& map, const Mesh& mesh, bool normalize,
                                              const UvIsland& island) {
  const auto faces = faces_by_id(mesh);
  IslandFaceList<const std::vector<Vector2>> entries;
  for (const Uuid& id : island.face_ids) {
    const auto face = faces.find(id);
    const auto uvs = map.face_coordinates.find(id);
    entries.emplace_back(face == faces.end() ? nullptr : face->second,
                         uvs == map.face_coordinates.end() ? nullptr : &uvs->second);
  }
  auto record = pack_island(entries, index_vertex_positions(mesh.vertices), normalize, island.seed_face_id);
  if (record) record->island = island;
  return record;
}

namespace {

// The islands' bounds grown by the margin and clipped to the unit square.
std::vector<UvRect> collect_obstacle_rects(const UvMap& map, std::span<const UvIsland> islands, float margin) {
  std::vector<UvRect> rects;
  for (const UvIsland& island : islands) {
    const auto b = island_uv_bounds(map, island.face_ids);
    if (!b) continue;
    rects.push_back({std::max(b->x0 - margin, 0.0f), std::max(b->y0 - margin, 0.0f), std::min(b->x1 + margin, 1.0f),
                     std::min(b->y1 + margin, 1.0f)});
  }
  return rects;
}

}  // namespace

UvPackStatus pack_uv_islands(UvMap& map, const Mesh& mesh, const std::set<Uuid>* face_ids,
                             const UvPackOptions& options) {
  sync_uv_map(map, mesh);
  const std::set<Uuid> targets = uv_detail::face_id_set(mesh.faces, face_ids);
  if (targets.empty()) return UvPackStatus::nothing_to_pack;

  const auto table = uv_detail::build_face_edge_table(mesh.faces);
  const auto index = uv_detail::build_face_id_index(mesh.faces);
  return uv_detail::pack_on_tables(map, mesh, table, index, targets, options);
}

UvPackStatus uv_detail::pack_on_tables(UvMap& map, const Mesh& mesh, const FaceEdgeTable& table,
                                       const FaceIdIndex& index, const std::set<Uuid>& targets,
                                       const UvPackOptions& options) {
  const auto islands = uv_detail::compute_islands(table, index, mesh, map, &targets, true);
  return uv_detail::pack_given_islands(map, mesh, targets, islands, options, {}, &index);
}

UvPackStatus uv_detail::pack_given_islands(UvMap& map, const Mesh& mesh, const std::set<Uuid>& targets,
                                           std::span<const UvIsland> islands, const UvPackOptions& options,
                                           std::span<const float> face_area3, const FaceIdIndex* given_index) {
  const auto positions = index_vertex_positions(mesh.vertices);
  // Every face id with its first face and its map entry, in id order: one
  // walk instead of a lookup per face.
  const FaceIdIndex own_index = given_index ? FaceIdIndex{} : uv_detail::build_face_id_index(mesh.faces);
  const FaceIdIndex& index = given_index ? *given_index : own_index;
  std::vector<std::pair<Uuid, std::pair<const Face*, std::vector<Vector2>*>>> by_id;
  by_id.reserve(index.sorted.size());
  {
    auto entry = map.face_coordinates.begin();
    for (const auto& [id, f] : index.sorted) {
      while (entry != map.face_coordinates.end() && entry->first < id) ++entry;
      const bool has = entry != map.face_coordinates.end() && entry->first == id;
      by_id.push_back({id, {&mesh.faces[f], has ? &entry->second : nullptr}});
    }
  }
  std::vector<UvPackIsland> unsorted;
  std::vector<IslandEntries> unsorted_entries;
  unsorted.reserve(islands.size());
  for (std::size_t i = 0; i < islands.size(); ++i) {
    detail::outer_step(i, islands.size(), 0.0f, 0.3f);
    IslandEntries entries;
    entries.reserve(islands[i].face_ids.size());
    auto from = by_id.begin();
    for (const Uuid& id : islands[i].face_ids) {
      from = std::lower_bound(from, by_id.end(), id, [](const auto& e, const Uuid& value) { return e.first < value; });
      if (from != by_id.end() && from->first == id) {
        entries.push_back(from->second);
      } else {
        const auto uvs = map.face_coordinates.find(id);
        entries.emplace_back(nullptr, uvs == map.face_coordinates.end() ? nullptr : &uvs->second);
      }
    }
    if (auto record = pack_island(entries, positions, options.normalize, islands[i].seed_face_id, mesh.faces.data(),
                                  face_area3)) {
      unsorted.push_back(std::move(*record));
      unsorted_entries.push_back(std::move(entries));
    }
  }
  if (unsorted.empty()) return UvPackStatus::nothing_to_pack;
  std::vector<std::size_t> sorted(unsorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t i, std::size_t j) {
    const UvPackIsland& a = unsorted[i];
    const UvPackIsland& b = unsorted[j];
    const int order = total_order_compare(b.scaled_size.x * b.scaled_size.y, a.scaled_size.x * a.scaled_size.y);
    if (order != 0) return order < 0;
    return a.island.seed_face_id < b.island.seed_face_id;
  });
  std::vector<UvPackIsland> records;
  std::vector<IslandEntries> record_entries;
  records.reserve(sorted.size());
  record_entries.reserve(sorted.size());
  for (const std::size_t i : sorted) {
    records.push_back(std::move(unsorted[i]));
    record_entries.push_back(std::move(unsorted_entries[i]));
  }

  const float margin = pack_margin(options);
  std::vector<UvIsland> other_islands;
  if (options.pack_to_others) {
    const std::set<Uuid> all_faces = uv_detail::face_id_set(mesh.faces);
    std::set<Uuid> others;
    std::set_difference(all_faces.begin(), all_faces.end(), targets.begin(), targets.end(),
                        std::inserter(others, others.end()));
    if (!others.empty()) {
      const auto table = uv_detail::build_face_edge_table(mesh.faces);
      other_islands = uv_detail::compute_islands(table, index, mesh, map, &others, true);
    }
  }

  // Sized by surface, the islands start at the scale where their boxes
  // together would fill the square, however large or small the mesh: a
  // tiny mesh is not left in a corner, a large one needs fewer attempts.
  if (options.normalize) {
    double total = 0;
    for (const UvPackIsland& r : records) total += static_cast<double>(r.scaled_size.x) * r.scaled_size.y;
    if (std::isfinite(total) && total > 0) {
      const auto k = static_cast<float>(1.0 / std::sqrt(total));
      for (UvPackIsland& r : records) {
        r.scale *= k;
        r.scaled_size = r.scaled_size * k;
      }
    }
  }

  // One attempt at (scale, margin) for islands in the given order; the
  // area bound skips attempts that cannot succeed, whose placement would
  // fail anyway.
  const auto attempt_with = [&](std::span<const UvPackIsland> order, float s,
                                float m) -> std::optional<std::vector<UvPackPlacement>> {
    if (surely_too_large(order, s, m)) return std::nullopt;
    detail::stage_step(0.3f);
    const auto obstacles = collect_obstacle_rects(map, other_islands, m);
    return place_pack_islands(order, s, m, options.allow_rotation, obstacles);
  };
  const auto attempt = [&](float s, float m) { return attempt_with(records, s, m); };

  float s = 1.0f;
  for (int i = 0; i < kRegularAttempts; ++i, s *= kShrink) {
    auto placements = attempt(s, margin);
    if (!placements) continue;
    if (options.normalize && i > 0) {
      auto best = best_arrangement(
          records, *placements, s, options.allow_rotation,
          [&](std::span<const UvPackIsland> order, float scale) { return attempt_with(order, scale, margin); });
      s = best.scale;
      placements = std::move(best.placements);
      if (records.size() <= kMostShapedIslands) {
        const auto obstacles = collect_obstacle_rects(map, other_islands, margin);
        if (auto shaped = pack_by_shape(records, record_entries, s, margin, options.allow_rotation, obstacles)) {
          s = shaped->scale;
          placements = std::move(shaped->placements);
        }
      }
    }
    write_placements(records, record_entries, *placements, s, margin);
    return UvPackStatus::packed;
  }

  // Too many islands for the regular scales (or for the margin at any
  // scale): keep shrinking, and give up margin step by step, rather than
  // leave every island where it was, overlapping the others.
  std::vector<float> margins{margin};
  if (margin > 0) margins.insert(margins.end(), {margin * 0.5f, margin * 0.25f, margin * 0.125f, 0.0f});
  for (const float m : margins) {
    if (static_cast<double>(records.size()) * 4.0 * m * m > 1.0) continue;  // the margins alone overflow
    float scale = m == margin ? s : 1.0f;
    int real_tries = 0;
    for (int i = 0; i < 400 && real_tries < kRegularAttempts && scale > 0; ++i, scale *= kShrink) {
      if (surely_too_large(records, scale, m)) continue;
      ++real_tries;
      if (const auto placements = attempt(scale, m)) {
        write_placements(records, record_entries, *placements, scale, m);
        return UvPackStatus::packed_denser;
      }
    }
  }
  return UvPackStatus::did_not_fit;
}

}  // namespace rulka
