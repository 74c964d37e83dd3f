// The bake's packing: which layout the scene takes, where each face goes in
// it, the texture's size and every face's atlas coordinates.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "export/checked_math.hpp"
#include "export/export_errors.hpp"
#include "export/large_buffer.hpp"
#include "export/png_stream.hpp"
#include "export/polygon_rows.hpp"
#include "export/texture_layout.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/format/export/geometry.hpp"

namespace rulka::format::detail {

// Builds a throwaway hash table from face id to map entry, then joins the points of all faces into
// one list with offsets. The table holds pointers into `map` and dies with the constructor, while
// the points are copied, so the finished lookup does not depend on the map.
ObjectFaceUvs::ObjectFaceUvs(const UvMap& map, std::span<const Face> faces) {
  const std::uint64_t seed = table_seed();
  // A power of two, so that `mask` can stand in for a modulo, and at least twice the entry count,
  // so that a free slot remains and every probe ends. 20 entries need 40, which gives 64.
  std::size_t capacity = 16;
  while (capacity < map.face_coordinates.size() * 2) capacity *= 2;
  const std::size_t mask = capacity - 1;
  struct Slot {
    Uuid key;
    const std::vector<Vector2>* entry = nullptr;
  };
  std::vector<Slot> slots(capacity);
  // Linear probing: returns the slot that holds `id`, or the free slot where the probe ended.
  // Filling and lookup both use it, so a face without an entry lands on a slot whose `entry` is
  // null.
  const auto slot_of = [&](const Uuid& id) {
    std::size_t at = static_cast<std::size_t>(table_hash(seed, id)) & mask;
    while (slots[at].entry != nullptr && slots[at].key != id) at = (at + 1) & mask;
    return at;
  };
  for (const auto& [face_id, coordinates] : map.face_coordinates) slots[slot_of(face_id)] = {face_id, &coordinates};
  // The points are copied into one list, faces in order: every later pass
  // (the range and overlap tests, the coordinates, the painting) reads
  // them in sequence instead of chasing each face's own allocation.
  std::size_t corners = 0;
  for (const Face& face : faces) corners += face.vertex_ids.size();
  detail::reserve_large(points_, corners);
  first_.reserve(faces.size() + 1);
  // The leading 0 lets operator[] read first_[f] and first_[f + 1] for every face, the last one
  // included.
  first_.push_back(0);
  for (const Face& face : faces) {
    const std::vector<Vector2>* entry = slots[slot_of(face.id)].entry;
    if (entry != nullptr && entry->size() == face.vertex_ids.size()) {
      points_.insert(points_.end(), entry->begin(), entry->end());
    } else {
      const std::vector<Vector2> fallback = face_uv_coordinates(map, face);
      points_.insert(points_.end(), fallback.begin(), fallback.end());
    }
    first_.push_back(points_.size());
  }
}

namespace {

// Both ends are inclusive, so a map that fills its tile exactly passes. Rejecting NaN and infinity
// here matters to the later float to integer conversions, which are undefined for them.
bool in_unit_range(Vector2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

// Counts hidden faces too, so it is an upper bound on the points when each face that gets
// coordinates has one per corner.
std::size_t corner_total(const Mesh& mesh) {
  std::size_t corners = 0;
  for (const Face& face : mesh.faces) corners += face.vertex_ids.size();
  return corners;
}

bool is_hidden(const SceneObject& object, const Face& face) {
  return !object.hidden_face_ids.empty() && object.hidden_face_ids.contains(face.id);
}

// No two non-hidden faces claim one cell of a 256 x 256 grid over UV space.
bool uvs_free_of_overlap(const SceneObject& object, const ObjectFaceUvs& face_uvs) {
  // A face claims the cells whose centres it contains, so an overlap that covers no centre goes
  // unnoticed. Callers must have checked that the coordinates are finite, because the bounds
  // become integer indices.
  constexpr std::int64_t kGrid = 256;
  std::vector<std::uint8_t> claimed(kGrid * kGrid, 0);
  for (std::size_t f = 0; f < object.mesh.faces.size(); ++f) {
    const Face& face = object.mesh.faces[f];
    if (is_hidden(object, face)) continue;
    const std::span<const Vector2> uvs = face_uvs[f];
    // Fewer than three points enclose no area, and the bounds of an empty list are infinite, which
    // must not reach floor_index.
    if (uvs.size() < 3) continue;
    const UvBounds b = bounds_of(uvs);
    // The end is exclusive: v from 0.25 to 0.5 visits rows 64 to 127, and a maximum of 1 gives
    // 256, making row 255 the last.
    const std::int64_t row_end = std::min(ceil_index(b.max_v * 256.0f), kGrid);
    const std::int64_t column_end = std::min(ceil_index(b.max_u * 256.0f), kGrid);
    for (std::int64_t row = std::max<std::int64_t>(floor_index(b.min_v * 256.0f), 0); row < row_end; ++row) {
      // The crossings are worked out once per row, at the height of its cell centres, and then
      // tested against each column's centre.
      detail::RowCrossings crossings(uvs, (static_cast<float>(row) + 0.5f) / 256.0f);
      for (std::int64_t column = std::max<std::int64_t>(floor_index(b.min_u * 256.0f), 0); column < column_end;
           ++column) {
        if (!crossings.contains((static_cast<float>(column) + 0.5f) / 256.0f)) continue;
        std::uint8_t& cell = claimed[static_cast<std::size_t>(row * kGrid + column)];
        if (cell) return false;
        cell = 1;
      }
    }
  }
  return true;
}

// The object's lookup when its active map can take the UV-map layout.
std::optional<ObjectFaceUvs> usable_uv_map(const SceneObject& object) {
  // One face that fails rejects the whole map. The loop below does not skip hidden faces, so a
  // hidden face with a coordinate outside the unit square also sends the scene to the cell layout.
  const UvMap* map = active_uv_map(object.uv_workspace);
  if (map == nullptr) return std::nullopt;
  ObjectFaceUvs lookup(*map, object.mesh.faces);
  for (std::size_t f = 0; f < object.mesh.faces.size(); ++f) {
    const Face& face = object.mesh.faces[f];
    const std::span<const Vector2> uvs = lookup[f];
    // The fallback inside ObjectFaceUvs can yield another number of points than the face has
    // corners; such a face cannot be given one coordinate per corner.
    if (uvs.size() != face.vertex_ids.size()) return std::nullopt;
    if (!std::all_of(uvs.begin(), uvs.end(), in_unit_range)) return std::nullopt;
  }
  // Has to follow the range test, since the overlap test turns coordinates into grid indices. An
  // object with a material atlas may have overlapping faces and skips it.
  if (!object.uv_workspace.material_atlas && !uvs_free_of_overlap(object, lookup)) return std::nullopt;
  return lookup;
}

// The side of the square tile an object asks for.
std::expected<std::uint64_t, ExportError> tile_wish(const SceneObject& object) {
  std::optional<std::uint64_t> wish;
  if (const auto& atlas = object.uv_workspace.material_atlas) {
    // The longer side decides, rounded up: an atlas of 600 x 300 asks for a tile of 1024.
    wish = next_power_of_two(std::max<std::uint64_t>(atlas->width, atlas->height));
  } else {
    // Without an atlas the wish follows the area: 256 texels (16 x 16) per paint cell, one cell
    // for a face without a grid. Ten such faces need 2560 texels, whose root rounds up to 51 and
    // then to a side of 64.
    std::optional<std::uint64_t> texels = 0;
    for (const Face& face : object.mesh.faces) {
      std::optional<std::uint64_t> cells = 1;
      if (face.paint_grid) {
        cells = checked_mul(std::max<std::uint64_t>(face.paint_grid->columns, 1),
                            std::max<std::uint64_t>(face.paint_grid->rows, 1));
      }
      // Must come before the multiplication below: under 2^56 cells, times 256 stays under 2^64
      // and cannot wrap.
      if (!cells || *cells >= (std::uint64_t{1} << 56)) return std::unexpected(too_large());
      texels = checked_add(*texels, *cells * 256);
      if (!texels) return std::unexpected(too_large());
    }
    wish = next_power_of_two(std::max<std::uint64_t>(ceil_sqrt(*texels), 32));
  }
  if (!wish) return std::unexpected(too_large());
  // An oversized wish is clipped, not refused; plan_uv_tiles may shrink the tile further to fit
  // all objects.
  return std::min<std::uint64_t>(*wish, kMaxPaintTextureSide);
}

// Arranges the objects in a nearly square grid of equal tiles, sized by the largest wish.
// `objects` must not be empty, or the row count would divide by zero; plan_bake checks this.
std::expected<UvTilePlan, ExportError> plan_uv_tiles(const std::vector<const SceneObject*>& objects,
                                                     std::vector<ObjectFaceUvs> lookups, std::uint64_t& width,
                                                     std::uint64_t& height) {
  const std::uint64_t n = objects.size();
  // Five objects give 3 columns and (5 + 2) / 3 = 2 rows.
  const std::uint64_t columns = ceil_sqrt(n);
  const std::uint64_t rows = (n + columns - 1) / columns;
  // Keeps the division for `tile` below from reaching 0.
  if (std::max(columns, rows) > kMaxPaintTextureSide) return std::unexpected(too_large());
  std::uint64_t largest = 32;
  for (const SceneObject* object : objects) {
    const auto wish = tile_wish(*object);
    if (!wish) return std::unexpected(wish.error());
    largest = std::max(largest, *wish);
  }
  // The tile need not be a power of two; only the texture's sides are. With a limit of 8192, five
  // objects wishing for 4096 get 8192 / 3 = 2730, and 3 x 2730 = 8190 texels round up to a width
  // of 8192.
  const std::uint64_t tile = std::min(largest, kMaxPaintTextureSide / std::max(columns, rows));
  width = *next_power_of_two(tile * columns);
  height = *next_power_of_two(tile * rows);
  if (width > kMaxPaintTextureSide || height > kMaxPaintTextureSide) return std::unexpected(too_large());
  // The three empty lists are filled later: the face rows by assign_uv_tiles, the window index by
  // index_faces_by_window.
  return UvTilePlan{std::move(lookups), columns, tile, {}, {}, {}};
}

void assign_uv_tiles(const std::vector<const SceneObject*>& objects, UvTilePlan& plan, std::uint64_t width,
                     std::uint64_t height, std::vector<FaceAtlasCoordinates>& coordinates) {
  std::size_t faces = 0;
  for (const SceneObject* object : objects) faces += object->mesh.faces.size();
  // Equal ends mean no rows, which is what hidden and degenerate faces keep when the loop skips
  // them.
  detail::assign_large(plan.face_rows, faces, std::array<std::int32_t, 2>{0, 0});
  coordinates.resize(objects.size());
  const auto t = static_cast<std::int64_t>(plan.tile);
  const auto tile_f = static_cast<float>(plan.tile);
  // Runs over the faces of all objects in turn and advances for skipped faces too;
  // index_faces_by_window walks `face_rows` with the same count.
  std::size_t next = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const SceneObject& object = *objects[i];
    coordinates[i].start(object.mesh.faces.size(), corner_total(object.mesh));
    for (std::size_t f = 0; f < object.mesh.faces.size(); ++f, ++next) {
      const Face& face = object.mesh.faces[f];
      if (is_hidden(object, face)) continue;
      const std::span<const Vector2> uvs = plan.lookups[i][f];
      if (uvs.size() < 3) continue;
      // Tiles go row by row: with 3 columns, object 4 sits in column 1 of tile row 1.
      coordinates[i].assign(
          f, tile_uvs(uvs, (i % plan.columns) * plan.tile, (i / plan.columns) * plan.tile, plan.tile, width, height));
      const UvBounds b = bounds_of(uvs);
      // Rows count downwards while v grows upwards, so the largest v gives the first row. In a
      // tile of 64, v from 0.25 to 0.5 covers rows 32 to 47. The rows are relative to the tile;
      // index_faces_by_window adds the tile's own offset.
      const std::int64_t begin = std::max<std::int64_t>(floor_index((1.0f - b.max_v) * tile_f), 0);
      const std::int64_t end = std::min(ceil_index((1.0f - b.min_v) * tile_f), t);
      // A face flattened onto a row boundary has begin equal to end and keeps its empty range.
      if (begin < end) plan.face_rows[next] = {static_cast<std::int32_t>(begin), static_cast<std::int32_t>(end)};
    }
    coordinates[i].finish();
  }
}

// The faces each window meets, by counting sort: a face goes to every window
// whose rows it shares (the row above a strip included).
void index_faces_by_window(const std::vector<const SceneObject*>& objects, const RowWindows& windows,
                           UvTilePlan& plan) {
  const std::size_t count = windows.count();
  // The first pass counts window w's faces in entry w + 1, which leaves entry 0 at zero for the
  // running sum.
  plan.window_start.assign(count + 1, 0);
  // Shared by the counting and the filling pass, so that both visit the same windows and the
  // filling stays within the counted ranges.
  const auto for_each_window = [&](std::size_t object, std::array<std::int32_t, 2> rows, auto&& each) {
    if (rows[0] >= rows[1]) return;
    const std::uint64_t y0 = (object / plan.columns) * plan.tile;
    const std::uint64_t begin = y0 + static_cast<std::uint64_t>(rows[0]),
                        end = y0 + static_cast<std::uint64_t>(rows[1]);
    const std::size_t last = static_cast<std::size_t>((end - 1) / windows.rows);
    // With strips of 100 rows, a face on rows 150 to 199 starts and ends in window 1. Its end,
    // 200, is also where strip 2 begins, and window 2 includes row 199, so the face is listed
    // there too.
    for (std::size_t w = static_cast<std::size_t>(begin / windows.rows); w <= last && w < count; ++w) each(w);
    // The last row of a strip is the row above the next one.
    if (last + 1 < count && end == windows.first(last + 1)) each(last + 1);
  };
  std::size_t next = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    for (std::size_t f = 0; f < objects[i]->mesh.faces.size(); ++f, ++next) {
      for_each_window(i, plan.face_rows[next], [&](std::size_t w) { ++plan.window_start[w + 1]; });
    }
  }
  // Turns counts into starts: counts of 2, 0 and 3 become 0, 2, 2, 5. The last entry is the total,
  // which sizes `faces`.
  for (std::size_t w = 0; w < count; ++w) plan.window_start[w + 1] += plan.window_start[w];
  plan.faces.resize(plan.window_start.back());
  // A write cursor per window, copied so that `window_start` keeps the starts. The final entry is
  // left out because it is an end, not a start.
  std::vector<std::uint32_t> fill(plan.window_start.begin(), plan.window_start.end() - 1);
  next = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    for (std::size_t f = 0; f < objects[i]->mesh.faces.size(); ++f, ++next) {
      // Repeating the walk in the same order keeps each window's faces in object and face order.
      for_each_window(i, plan.face_rows[next], [&](std::size_t w) {
        plan.faces[fill[w]++] = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(f)};
      });
    }
  }
}

// Every visible face's rectangle placed in shelves, or `too_large` when the
// texture would exceed its limits at this scale.
std::expected<std::vector<BakeCell>, ExportError> place_cells(const std::vector<const SceneObject*>& objects,
                                                              CellScale scale, std::uint64_t& width,
                                                              std::uint64_t& height) {
  // Below 2^60 cells a side, 16 texels per cell plus both gutters still fits in 64 bits, so the
  // sizes cannot wrap before they are compared with the texture limit.
  constexpr std::uint64_t kGridLimit = std::uint64_t{1} << 60;
  std::vector<BakeCell> cells;
  std::optional<std::uint64_t> total = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const SceneObject& object = *objects[i];
    for (std::size_t f = 0; f < object.mesh.faces.size(); ++f) {
      const Face& face = object.mesh.faces[f];
      if (is_hidden(object, face)) continue;
      // A face without a grid, or with a zero dimension, counts as one cell: at full scale a
      // rectangle of 16 + 2 x 2 = 20 texels a side.
      std::uint64_t gc = 1, gr = 1;
      if (face.paint_grid) {
        gc = std::max<std::uint64_t>(face.paint_grid->columns, 1);
        gr = std::max<std::uint64_t>(face.paint_grid->rows, 1);
      }
      if (gc >= kGridLimit || gr >= kGridLimit) return std::unexpected(too_large());
      const std::uint64_t w = scale.texels * gc + 2 * scale.gutter;
      const std::uint64_t h = scale.texels * gr + 2 * scale.gutter;
      if (w > kMaxPaintTextureSide || h > kMaxPaintTextureSide) return std::unexpected(too_large());
      total = checked_add(total, w * h);
      if (!total) return std::unexpected(too_large());
      // Cells stay in object and face order, unsorted by height; assign_cells depends on this
      // order.
      cells.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(f), &face, w, h});
    }
  }
  // Aims at a square: ten rectangles of 20 x 20 cover 4000 texels, whose root rounds up to 64, so
  // a shelf takes three of them. The minimum of 1 covers a scene with no visible face.
  const auto shelf_width = next_power_of_two(ceil_sqrt(std::max<std::uint64_t>(*total, 1)));
  if (!shelf_width) return std::unexpected(too_large());
  std::uint64_t x = 0, y = 0, shelf_height = 0, extent_x = 1, extent_y = 1;
  for (BakeCell& cell : cells) {
    // The test for x != 0 keeps a rectangle wider than the shelf from opening an empty shelf
    // first; it is placed at the left edge and runs past the shelf's width.
    if (x != 0 && x + cell.width > *shelf_width) {
      y += shelf_height;
      x = 0;
      shelf_height = 0;
    }
    cell.x = x;
    cell.y = y;
    x += cell.width;
    shelf_height = std::max(shelf_height, cell.height);
    extent_x = std::max(extent_x, x);
    extent_y = std::max(extent_y, y + cell.height);
  }
  // The size comes from the extent reached, because a wide rectangle can pass the shelf width. Ten
  // squares of 20 reach 60 x 80 and take 64 x 128.
  const auto w = next_power_of_two(extent_x);
  const auto h = next_power_of_two(extent_y);
  if (!w || !h || *w > kMaxPaintTextureSide || *h > kMaxPaintTextureSide) return std::unexpected(too_large());
  // Written only on success, so a failed scale leaves the caller's size alone.
  width = *w;
  height = *h;
  return cells;
}

// A change of y starts a new shelf, which works because every rectangle has a height above zero.
// Ten squares of 20, three to a shelf, give ends 3, 6, 9, 10 and bottoms 20, 40, 60, 80.
void index_shelves(CellPlan& plan) {
  for (std::size_t k = 0; k < plan.cells.size(); ++k) {
    const BakeCell& cell = plan.cells[k];
    if (k == 0 || cell.y != plan.cells[k - 1].y) {
      plan.shelf_end.push_back(k);
      plan.shelf_bottom.push_back(cell.y);
    }
    plan.shelf_end.back() = k + 1;
    plan.shelf_bottom.back() = std::max(plan.shelf_bottom.back(), cell.y + cell.height);
  }
}

std::expected<CellPlan, ExportError> plan_cells(const std::vector<const SceneObject*>& objects, std::uint64_t& width,
                                                std::uint64_t& height) {
  // One scale serves the whole scene, and the first that fits wins. A grid 600 cells wide needs
  // 9604 texels at 16 per cell, over the 8192 limit, but 4804 at 8 per cell.
  for (const CellScale scale : kCellScales) {
    if (auto cells = place_cells(objects, scale, width, height)) {
      CellPlan plan{std::move(*cells), scale, {}, {}};
      index_shelves(plan);
      return plan;
    }
  }
  return std::unexpected(too_large());
}

// A face's own coordinates where they fit its corners, else planar_face_uvs
// of its corners as drawn (a face that is not drawn, for want of corners,
// gets none).
void assign_cells(const CellPlan& plan, const StoredExportScene& scene, std::uint64_t width, std::uint64_t height,
                  std::vector<FaceAtlasCoordinates>& coordinates) {
  coordinates.resize(scene.objects.size());
  // Moves on through all objects without resetting, relying on the cells being in object order. An
  // object without cells still gets its start and finish, and so a complete set of empty ranges.
  std::size_t cell = 0;
  std::vector<Vector2> planar;
  std::vector<Vector3> corners;
  for (std::size_t i = 0; i < scene.objects.size(); ++i) {
    const Mesh& stored = scene.objects[i]->mesh;
    const ExportMesh& mesh = scene.meshes[i];
    coordinates[i].start(stored.faces.size(), corner_total(stored));
    // Drawn faces have their own numbering, and source_face leads back to the stored index. Moving
    // only forward suffices while both sequences ascend.
    std::size_t drawn = 0;  // the first drawn face not before the cell's
    for (; cell < plan.cells.size() && plan.cells[cell].object == i; ++cell) {
      const BakeCell& c = plan.cells[cell];
      const Face& face = *c.face_record;
      std::span<const Vector2> uvs = face.uvs;
      if (face.uvs.size() != face.vertex_ids.size()) {
        while (drawn < mesh.face_count() && mesh.source_face(drawn) < c.face) ++drawn;
        const bool is_drawn = drawn < mesh.face_count() && mesh.source_face(drawn) == c.face;
        // Cleared for each face, so that one that is not drawn is assigned an empty list and not
        // the coordinates of the face before it.
        planar.clear();
        if (is_drawn) {
          mesh.corner_positions(drawn, corners);
          planar = planar_face_uvs(corners);
        }
        // A view into `planar`, valid until the next face reuses it; the assignment below has to
        // happen within this iteration.
        uvs = planar;
      }
      coordinates[i].assign(c.face,
                            tile_uvs_with_gutter(uvs, c.x, c.y, c.width, c.height, width, height, plan.scale.gutter));
    }
    coordinates[i].finish();
  }
}

std::expected<SwatchPlan, ExportError> plan_swatches(const std::vector<const SceneObject*>& objects,
                                                     const MaterialResolver& resolver, std::uint64_t& width,
                                                     std::uint64_t& height,
                                                     std::vector<FaceAtlasCoordinates>& coordinates) {
  // Works in two passes: the first gives each visible face a swatch number, and the second, once
  // the texture's size is known, turns the numbers into coordinates.
  SwatchPlan plan;
  std::vector<std::uint32_t> swatch_of_face;
  for (const SceneObject* object : objects) {
    for (const Face& face : object->mesh.faces) {
      if (is_hidden(*object, face)) continue;
      // The dominant material comes first; if it is absent or its id is unknown, the face's own
      // material is used, then the fallback.
      const Material* material = resolver.find(dominant_face_material(face));
      if (material == nullptr) material = &resolver.face_default(face);
      // Swatches are told apart by address, not by colour. The plan keeps these pointers into the
      // model and the resolver, so both must outlive it.
      auto found = std::find(plan.swatches.begin(), plan.swatches.end(), material);
      if (found == plan.swatches.end()) found = plan.swatches.insert(plan.swatches.end(), material);
      swatch_of_face.push_back(static_cast<std::uint32_t>(found - plan.swatches.begin()));
    }
  }
  // The minimum of 1 avoids dividing by zero when no face is visible. Five swatches take 3 columns
  // and 2 rows, 12 x 8 texels, rounded up to 16 x 8.
  plan.columns = std::max<std::uint64_t>(ceil_sqrt(plan.swatches.size()), 1);
  const std::uint64_t rows = std::max<std::uint64_t>((plan.swatches.size() + plan.columns - 1) / plan.columns, 1);
  const auto w = next_power_of_two(plan.columns * kSwatch);
  const auto h = next_power_of_two(rows * kSwatch);
  if (!w || !h || *w > kMaxPaintTextureSide || *h > kMaxPaintTextureSide) return std::unexpected(too_large());
  width = *w;
  height = *h;
  coordinates.resize(objects.size());
  std::size_t next = 0;
  std::vector<Vector2> uvs;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const Mesh& mesh = objects[i]->mesh;
    coordinates[i].start(mesh.faces.size(), corner_total(mesh));
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
      const Face& face = mesh.faces[f];
      if (is_hidden(*objects[i], face)) continue;
      // Valid only while this loop skips the same faces as the first pass, as hidden faces have no
      // entry.
      const std::uint32_t s = swatch_of_face[next++];
      // Swatch 4 of 3 columns has its centre at texel (6, 6); in a 16 x 8 texture that is u =
      // 0.375 and, with v counted from the bottom, 0.25.
      const Vector2 centre{
          static_cast<float>((s % plan.columns) * kSwatch + kSwatch / 2) / static_cast<float>(width),
          1.0f - static_cast<float>((s / plan.columns) * kSwatch + kSwatch / 2) / static_cast<float>(height)};
      uvs.assign(face.vertex_ids.size(), centre);
      coordinates[i].assign(f, uvs);
    }
    coordinates[i].finish();
  }
  return plan;
}

// The narrowing casts lose nothing, because each layout keeps both sides within
// kMaxPaintTextureSide.
RowWindows row_windows(std::uint64_t width, std::uint64_t height) {
  return {height, detail::png_strip_rows(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))};
}

}  // namespace

std::expected<BakePlan, ExportError> plan_bake(const StoredExportScene& scene, const MaterialResolver& resolver) {
  BakePlan plan;
  // The plan points at the scene's own list, so `scene` must outlive the plan.
  plan.objects = &scene.objects;
  const std::vector<const SceneObject*>& objects = scene.objects;
  // The UV-map layout when every visible object passes; the first that fails
  // selects the cell layout.
  std::vector<ObjectFaceUvs> lookups;
  for (const SceneObject* object : objects) {
    auto lookup = usable_uv_map(*object);
    if (!lookup) break;
    lookups.push_back(std::move(*lookup));
  }
  // An object that failed above leaves `lookups` shorter than `objects`. An empty scene is kept
  // out too, since plan_uv_tiles cannot divide it into columns.
  if (!objects.empty() && lookups.size() == objects.size()) {
    // A failure here is not reported: control falls through to the cells, which set the width and
    // height afresh. `lookups` has been moved from by then and is not read again.
    if (auto tiles = plan_uv_tiles(objects, std::move(lookups), plan.width, plan.height)) {
      assign_uv_tiles(objects, *tiles, plan.width, plan.height, plan.face_coordinates);
      plan.windows = row_windows(plan.width, plan.height);
      // Needs both earlier steps: the face rows from assign_uv_tiles and the windows, which depend
      // on the final height.
      index_faces_by_window(objects, plan.windows, *tiles);
      plan.layout = std::move(*tiles);
      return plan;
    }
  }
  if (auto cells = plan_cells(objects, plan.width, plan.height)) {
    plan.windows = row_windows(plan.width, plan.height);
    assign_cells(*cells, scene, plan.width, plan.height, plan.face_coordinates);
    // Any scale but the first has fewer texels per paint cell, which the caller learns through
    // `detail`.
    if (cells->scale.texels != kCellScales[0].texels) plan.detail = PaintDetail::reduced;
    plan.layout = std::move(*cells);
    return plan;
  }
  // Too large for any cell size: a colour per face, which always fits.
  auto swatches = plan_swatches(objects, resolver, plan.width, plan.height, plan.face_coordinates);
  // The last layout tried, so its error is the one the caller receives.
  if (!swatches) return std::unexpected(swatches.error());
  plan.detail = PaintDetail::material_colours;
  plan.windows = row_windows(plan.width, plan.height);
  plan.layout = std::move(*swatches);
  return plan;
}

}  // namespace rulka::format::detail
