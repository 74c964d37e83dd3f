#include "rulka/format/export/texture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "export/checked_math.hpp"
#include "export/export_errors.hpp"
#include "export/large_buffer.hpp"
#include "export/polygon_rows.hpp"
#include "export/texture_bake.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/format/export/geometry.hpp"
#include "rulka/format/export/placement.hpp"

namespace rulka::format {
namespace {

using detail::ceil_sqrt;
using detail::checked_add;
using detail::checked_mul;
using detail::next_power_of_two;

constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

std::uint8_t quantize(float c) {
  if (c > 1.0f) return 255;
  return static_cast<std::uint8_t>(std::round(std::fmax(c, 0.0f) * 255.0f));
}

// A material's three texels, quantised once.
struct TexelBytes {
  std::array<std::uint8_t, 4> base_color;
  std::array<std::uint8_t, 4> metallic_roughness;
  std::array<std::uint8_t, 3> emission;
  bool emissive;
};

TexelBytes texel_bytes(const Material& material) {
  const ColorRgba c = material.color;
  const float s = material.emission_strength;
  TexelBytes bytes{{quantize(c.r), quantize(c.g), quantize(c.b), quantize(c.a)},
                   {255, quantize(material.roughness), quantize(material.metallic), 255},
                   {0, 0, 0},
                   s > 0};
  // The colour alone: the strength travels in the material (a texel of
  // colour x strength would clip an orange at strength 3 to pale yellow).
  if (bytes.emissive) bytes.emission = {quantize(c.r), quantize(c.g), quantize(c.b)};
  return bytes;
}

// A texture whose metallic-roughness and emission images were left out
// (detail::BakedImages::base_color_only) still learns has_emission.
void put_texel(PaintTexture& texture, std::size_t x, std::size_t y, const TexelBytes& bytes) {
  const std::size_t at = (y * texture.width + x) * 4;
  std::memcpy(texture.base_color.data() + at, bytes.base_color.data(), 4);
  if (!texture.metallic_roughness.empty()) {
    std::memcpy(texture.metallic_roughness.data() + at, bytes.metallic_roughness.data(), 4);
  }
  if (bytes.emissive) {
    texture.has_emission = true;
    if (!texture.emission.empty()) std::memcpy(texture.emission.data() + at, bytes.emission.data(), 3);
  }
}

// One row of texels built once and stored with a copy per image: a cell's
// rows repeat (every row alike without a paint grid, `texels` rows alike
// with one), so most rows cost three copies instead of a write per texel.
class TexelRow {
 public:
  void resize(std::size_t texels) {
    base_color_.resize(texels * 4);
    metallic_roughness_.resize(texels * 4);
    emission_.resize(texels * 4);
    emissive_ = false;
  }
  void set(std::size_t at, const TexelBytes& bytes) {
    std::memcpy(base_color_.data() + at * 4, bytes.base_color.data(), 4);
    std::memcpy(metallic_roughness_.data() + at * 4, bytes.metallic_roughness.data(), 4);
    if (bytes.emissive) {
      std::memcpy(emission_.data() + at * 4, bytes.emission.data(), 3);
      emission_[at * 4 + 3] = 255;
      emissive_ = true;
    } else {
      std::memcpy(emission_.data() + at * 4, kNoEmission, 4);
    }
  }
  // Row y of the texture from column x on; the emission image keeps its
  // blank texels where no emissive material was set (they are 0, 0, 0, 255).
  void store(PaintTexture& texture, std::size_t x, std::size_t y) const {
    const std::size_t at = (y * texture.width + x) * 4;
    std::memcpy(texture.base_color.data() + at, base_color_.data(), base_color_.size());
    if (!texture.metallic_roughness.empty()) {
      std::memcpy(texture.metallic_roughness.data() + at, metallic_roughness_.data(), metallic_roughness_.size());
    }
    if (emissive_) {
      texture.has_emission = true;
      if (!texture.emission.empty()) std::memcpy(texture.emission.data() + at, emission_.data(), emission_.size());
    }
  }

 private:
  static constexpr std::uint8_t kNoEmission[4] = {0, 0, 0, 255};
  std::vector<std::uint8_t> base_color_, metallic_roughness_, emission_;
  bool emissive_ = false;
};

// Texel bytes of the material last asked for: faces and cells mostly repeat
// their material from one texel to the next.
class TexelCache {
 public:
  const TexelBytes& of(const Material& material) {
    if (&material != last_) {
      last_ = &material;
      bytes_ = texel_bytes(material);
    }
    return bytes_;
  }

 private:
  const Material* last_ = nullptr;
  TexelBytes bytes_{};
};

Material builtin_fallback_material() {
  Material material;
  material.color = {0.72f, 0.76f, 0.81f, 1.0f};
  material.roughness = 0.65f;
  material.metallic = 0;
  material.emission_strength = 0;
  return material;
}

// Material id -> material (a later duplicate replaces an earlier), and the
// material a texel falls back to.
struct MaterialResolver {
  IdMap<const Material*> lookup;
  Material fallback;

  explicit MaterialResolver(const ProjectModel& model)
      : fallback(model.materials.empty() ? builtin_fallback_material() : model.materials.front()) {
    lookup.reserve(model.materials.size());
    for (const Material& material : model.materials) lookup.insert_or_assign(material.id, &material);
  }

  const Material* find(const std::optional<Uuid>& id) const {
    if (!id) return nullptr;
    const auto found = lookup.find(*id);
    return found == lookup.end() ? nullptr : found->second;
  }

  // The face's own material, else the fallback: the last two candidates.
  const Material& face_default(const Face& face) const {
    const Material* own = find(face.material_id);
    return own != nullptr ? *own : fallback;
  }
};

// The paint cell's material, when the grid is usable, the cell exists and
// holds a known material.
const Material* grid_cell_material(const MaterialResolver& resolver, const StoredGrid& grid, std::uint64_t row,
                                   std::uint64_t column) {
  const auto index = checked_add(checked_mul(row, grid.columns), column);
  if (!index || *index >= grid.cells.size()) return nullptr;
  return resolver.find(grid.cells[*index]);
}

bool usable_grid(const Face& face) {
  return face.paint_grid && face.paint_grid->columns > 0 && face.paint_grid->rows > 0;
}

bool in_unit_range(Vector2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

struct UvBounds {
  float min_u = INFINITY, min_v = INFINITY, max_u = -INFINITY, max_v = -INFINITY;
};

UvBounds bounds_of(std::span<const Vector2> uvs) {
  UvBounds b;
  for (const Vector2 p : uvs) {
    b.min_u = std::min(b.min_u, p.x);
    b.max_u = std::max(b.max_u, p.x);
    b.min_v = std::min(b.min_v, p.y);
    b.max_v = std::max(b.max_v, p.y);
  }
  return b;
}

// face_uv_coordinates of every face of one object, found without a search
// of the map's ordered tree per face: the map's entries are indexed by face
// id once. A face whose entry has one point per corner gets that entry (the
// first rule of face_uv_coordinates); any other face goes to
// face_uv_coordinates itself.
class ObjectFaceUvs {
 public:
  ObjectFaceUvs(const UvMap& map, std::span<const Face> faces) {
    const std::uint64_t seed = table_seed();
    std::size_t capacity = 16;
    while (capacity < map.face_coordinates.size() * 2) capacity *= 2;
    const std::size_t mask = capacity - 1;
    struct Slot {
      Uuid key;
      const std::vector<Vector2>* entry = nullptr;
    };
    std::vector<Slot> slots(capacity);
    const auto slot_of = [&](const Uuid& id) {
      std::size_t at = static_cast<std::size_t>(table_hash(seed, id)) & mask;
      while (slots[at].entry != nullptr && slots[at].key != id) at = (at + 1) & mask;
      return at;
    };
    for (const auto& [face_id, coordinates] : map.face_coordinates) slots[slot_of(face_id)] = {face_id, &coordinates};
    spans_.reserve(faces.size());
    for (const Face& face : faces) {
      const std::vector<Vector2>* entry = slots[slot_of(face.id)].entry;
      if (entry != nullptr && entry->size() == face.vertex_ids.size()) {
        spans_.emplace_back(*entry);
      } else {
        // Moving the outer list keeps each inner list's storage in place.
        fallbacks_.push_back(face_uv_coordinates(map, face));
        spans_.emplace_back(fallbacks_.back());
      }
    }
  }

  std::span<const Vector2> operator[](std::size_t face_index) const { return spans_[face_index]; }

 private:
  std::vector<std::span<const Vector2>> spans_;
  std::vector<std::vector<Vector2>> fallbacks_;
};

bool is_hidden(const SceneObject& object, const Face& face) {
  return !object.hidden_face_ids.empty() && object.hidden_face_ids.contains(face.id);
}

// floor / ceil of a finite float as a non-negative count.
std::int64_t floor_index(float x) { return static_cast<std::int64_t>(std::floor(x)); }
std::int64_t ceil_index(float x) { return static_cast<std::int64_t>(std::ceil(x)); }

// No two non-hidden faces claim one cell of a 256 x 256 grid over UV space.
bool uvs_free_of_overlap(const SceneObject& object, const ObjectFaceUvs& face_uvs) {
  constexpr std::int64_t kGrid = 256;
  std::vector<std::uint8_t> claimed(kGrid * kGrid, 0);
  for (std::size_t f = 0; f < object.mesh.faces.size(); ++f) {
    const Face& face = object.mesh.faces[f];
    if (is_hidden(object, face)) continue;
    const std::span<const Vector2> uvs = face_uvs[f];
    if (uvs.size() < 3) continue;
    const UvBounds b = bounds_of(uvs);
    const std::int64_t row_end = std::min(ceil_index(b.max_v * 256.0f), kGrid);
    const std::int64_t column_end = std::min(ceil_index(b.max_u * 256.0f), kGrid);
    for (std::int64_t row = std::max<std::int64_t>(floor_index(b.min_v * 256.0f), 0); row < row_end; ++row) {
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
  const UvMap* map = active_uv_map(object.uv_workspace);
  if (map == nullptr) return std::nullopt;
  ObjectFaceUvs lookup(*map, object.mesh.faces);
  for (std::size_t f = 0; f < object.mesh.faces.size(); ++f) {
    const Face& face = object.mesh.faces[f];
    const std::span<const Vector2> uvs = lookup[f];
    if (uvs.size() != face.vertex_ids.size()) return std::nullopt;
    if (!std::all_of(uvs.begin(), uvs.end(), in_unit_range)) return std::nullopt;
  }
  if (!object.uv_workspace.material_atlas && !uvs_free_of_overlap(object, lookup)) return std::nullopt;
  return lookup;
}

// The side of the square tile an object asks for.
std::expected<std::uint64_t, ExportError> tile_wish(const SceneObject& object) {
  std::optional<std::uint64_t> wish;
  if (const auto& atlas = object.uv_workspace.material_atlas) {
    wish = next_power_of_two(std::max<std::uint64_t>(atlas->width, atlas->height));
  } else {
    std::optional<std::uint64_t> texels = 0;
    for (const Face& face : object.mesh.faces) {
      std::optional<std::uint64_t> cells = 1;
      if (face.paint_grid) {
        cells = checked_mul(std::max<std::uint64_t>(face.paint_grid->columns, 1),
                            std::max<std::uint64_t>(face.paint_grid->rows, 1));
      }
      if (!cells || *cells >= (std::uint64_t{1} << 56)) return std::unexpected(too_large());
      texels = checked_add(*texels, *cells * 256);
      if (!texels) return std::unexpected(too_large());
    }
    wish = next_power_of_two(std::max<std::uint64_t>(ceil_sqrt(*texels), 32));
  }
  if (!wish) return std::unexpected(too_large());
  return std::min<std::uint64_t>(*wish, kMaxPaintTextureSide);
}

std::expected<PaintTexture, ExportError> bake_uv_map_layout(const std::vector<const SceneObject*>& objects,
                                                            const std::vector<ObjectFaceUvs>& lookups,
                                                            const MaterialResolver& resolver,
                                                            detail::BakedImages images) {
  const std::uint64_t n = objects.size();
  const std::uint64_t columns = ceil_sqrt(n);
  const std::uint64_t rows = (n + columns - 1) / columns;
  if (std::max(columns, rows) > kMaxPaintTextureSide) return std::unexpected(too_large());
  std::uint64_t largest = 32;
  for (const SceneObject* object : objects) {
    const auto wish = tile_wish(*object);
    if (!wish) return std::unexpected(wish.error());
    largest = std::max(largest, *wish);
  }
  const std::uint64_t tile = std::min(largest, kMaxPaintTextureSide / std::max(columns, rows));
  auto texture = detail::new_paint_texture(*next_power_of_two(tile * columns), *next_power_of_two(tile * rows), images);
  if (!texture) return texture;
  const auto t = static_cast<std::int64_t>(tile);
  const auto tile_f = static_cast<float>(tile);
  TexelCache cache;
  {
    std::size_t faces = 0, corners = 0;
    for (const SceneObject* object : objects) {
      faces += object->mesh.faces.size();
      for (const Face& face : object->mesh.faces) corners += face.vertex_ids.size();
    }
    texture->face_uvs.reserve(faces, corners);
  }

  for (std::size_t i = 0; i < objects.size(); ++i) {
    const SceneObject& object = *objects[i];
    const std::size_t x0 = (i % columns) * tile;
    const std::size_t y0 = (i / columns) * tile;
    const ObjectFaceUvs& face_uvs = lookups[i];
    const auto& atlas = object.uv_workspace.material_atlas;
    for (std::size_t f = 0; f < object.mesh.faces.size(); ++f) {
      const Face& face = object.mesh.faces[f];
      if (is_hidden(object, face)) continue;
      const std::span<const Vector2> uvs = face_uvs[f];
      if (uvs.size() < 3) continue;
      texture->face_uvs.assign(face.id, tile_uvs(uvs, x0, y0, tile, texture->width, texture->height));
      const UvBounds b = bounds_of(uvs);
      const float du = std::max(b.max_u - b.min_u, 1e-6f);
      const float dv = std::max(b.max_v - b.min_v, 1e-6f);
      const Material& face_default = resolver.face_default(face);
      const bool grid = usable_grid(face);
      const auto grid_columns = grid ? static_cast<float>(face.paint_grid->columns) : 0.0f;
      const auto grid_rows = grid ? static_cast<float>(face.paint_grid->rows) : 0.0f;
      const std::int64_t row_end = std::min(ceil_index((1.0f - b.min_v) * tile_f), t);
      const std::int64_t column_end = std::min(ceil_index(b.max_u * tile_f), t);
      for (std::int64_t r = std::max<std::int64_t>(floor_index((1.0f - b.max_v) * tile_f), 0); r < row_end; ++r) {
        const float v = 1.0f - (static_cast<float>(r) + 0.5f) / tile_f;
        detail::RowCrossings crossings(uvs, v);
        for (std::int64_t c = std::max<std::int64_t>(floor_index(b.min_u * tile_f), 0); c < column_end; ++c) {
          const float u = (static_cast<float>(c) + 0.5f) / tile_f;
          if (!crossings.contains(u)) continue;
          const Material* material = nullptr;
          if (atlas) material = resolver.find(sample_atlas_material_id(*atlas, u, v));
          if (material == nullptr && grid) {
            const float fx = std::clamp((u - b.min_u) / du, 0.0f, 0.999999f);
            const float fy = std::clamp((v - b.min_v) / dv, 0.0f, 0.999999f);
            material =
                grid_cell_material(resolver, *face.paint_grid, static_cast<std::uint64_t>(std::floor(fy * grid_rows)),
                                   static_cast<std::uint64_t>(std::floor(fx * grid_columns)));
          }
          put_texel(*texture, x0 + static_cast<std::size_t>(c), y0 + static_cast<std::size_t>(r),
                    cache.of(material != nullptr ? *material : face_default));
        }
      }
    }
  }
  return texture;
}

struct BakeCell {
  const SceneObject* object;
  const Face* face;
  std::uint64_t width;
  std::uint64_t height;
  std::uint64_t x = 0;
  std::uint64_t y = 0;
};

// The positions of the listed ids found by a search of the vertex list (the
// first vertex with an id wins); missing ids are left out.
std::vector<Vector3> collect_listed_vertex_positions(std::span<const Uuid> ids, const Mesh& mesh,
                                                     std::optional<VertexIdIndex>& index) {
  if (!index) index.emplace(mesh.vertices, VertexIdIndex::Duplicates::first_wins);
  std::vector<Vector3> positions;
  positions.reserve(ids.size());
  for (const Uuid& id : ids) {
    if (const auto found = index->find(id)) positions.push_back(mesh.vertices[*found].position);
  }
  return positions;
}

// The cells' texel size: texels per paint cell and the gutter round each
// face's rectangle. The full size first; smaller ones keep a larger scene
// inside the 8192 x 8192 limit.
struct CellScale {
  std::uint64_t texels;
  std::uint64_t gutter;
};
constexpr CellScale kCellScales[] = {{16, 2}, {8, 2}, {4, 2}, {2, 1}, {1, 1}};

// Every visible face's rectangle placed in shelves, or `too_large` when the
// texture would exceed its limits at this scale.
std::expected<std::vector<BakeCell>, ExportError> place_cells(const std::vector<const SceneObject*>& objects,
                                                              CellScale scale, std::uint64_t& width,
                                                              std::uint64_t& height) {
  constexpr std::uint64_t kGridLimit = std::uint64_t{1} << 60;
  std::vector<BakeCell> cells;
  std::optional<std::uint64_t> total = 0;
  for (const SceneObject* object : objects) {
    for (const Face& face : object->mesh.faces) {
      if (is_hidden(*object, face)) continue;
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
      cells.push_back({object, &face, w, h});
    }
  }
  const auto shelf_width = next_power_of_two(ceil_sqrt(std::max<std::uint64_t>(*total, 1)));
  if (!shelf_width) return std::unexpected(too_large());
  std::uint64_t x = 0, y = 0, shelf_height = 0, extent_x = 1, extent_y = 1;
  for (BakeCell& cell : cells) {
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
  const auto w = next_power_of_two(extent_x);
  const auto h = next_power_of_two(extent_y);
  if (!w || !h || *w > kMaxPaintTextureSide || *h > kMaxPaintTextureSide) return std::unexpected(too_large());
  width = *w;
  height = *h;
  return cells;
}

std::expected<PaintTexture, ExportError> bake_cell_layout(const std::vector<const SceneObject*>& objects,
                                                          const MaterialResolver& resolver,
                                                          detail::BakedImages images) {
  std::uint64_t width = 0, height = 0;
  std::optional<std::vector<BakeCell>> placed;
  CellScale scale = kCellScales[0];
  for (const CellScale candidate : kCellScales) {
    if (auto cells = place_cells(objects, candidate, width, height)) {
      placed = std::move(*cells);
      scale = candidate;
      break;
    }
  }
  if (!placed) return std::unexpected(too_large());
  const std::vector<BakeCell>& cells = *placed;
  auto texture = detail::new_paint_texture(width, height, images);
  if (!texture) return texture;
  if (scale.texels != kCellScales[0].texels) texture->detail = PaintDetail::reduced;

  const SceneObject* indexed_object = nullptr;
  std::optional<VertexIdIndex> vertex_index;
  TexelCache cache;
  {
    std::size_t corners = 0;
    for (const BakeCell& cell : cells) corners += cell.face->vertex_ids.size();
    texture->face_uvs.reserve(cells.size(), corners);
  }
  const std::uint64_t g = scale.gutter;
  TexelRow row;
  for (const BakeCell& cell : cells) {
    const Face& face = *cell.face;
    std::vector<Vector2> uvs;
    if (face.uvs.size() == face.vertex_ids.size()) {
      uvs = face.uvs;
    } else {
      if (indexed_object != cell.object) {
        vertex_index.reset();
        indexed_object = cell.object;
      }
      uvs = planar_face_uvs(collect_listed_vertex_positions(face.vertex_ids, cell.object->mesh, vertex_index));
    }
    texture->face_uvs.assign(face.id, tile_uvs_with_gutter(uvs, cell.x, cell.y, cell.width, cell.height,
                                                           texture->width, texture->height, g));
    const Material& face_default = resolver.face_default(face);
    const bool grid = usable_grid(face);
    row.resize(cell.width);
    std::uint64_t built_for = ~std::uint64_t{0};
    for (std::uint64_t cy = 0; cy < cell.height; ++cy) {
      const std::uint64_t py = std::min(cy < g ? 0 : cy - g, cell.height - 2 * g - 1);
      // Each paint cell covers texels x texels: the rule's row
      // floor(py / (h - 2g) rows), with h - 2g = texels rows, is exactly
      // py / texels. Without a grid every row is the first.
      const std::uint64_t grid_row = grid ? py / scale.texels : 0;
      if (grid_row != built_for) {
        built_for = grid_row;
        for (std::uint64_t cx = 0; cx < cell.width; ++cx) {
          const std::uint64_t px = std::min(cx < g ? 0 : cx - g, cell.width - 2 * g - 1);
          const Material* material =
              grid ? grid_cell_material(resolver, *face.paint_grid, grid_row, px / scale.texels) : nullptr;
          row.set(cx, cache.of(material != nullptr ? *material : face_default));
        }
      }
      row.store(*texture, cell.x, cell.y + cy);
    }
  }
  return texture;
}

// The last resort of a scene too large for any cell size: one 4 x 4 swatch
// per material that colours a face as a whole, every corner of the face at
// its swatch's centre.
std::expected<PaintTexture, ExportError> bake_material_colours(const std::vector<const SceneObject*>& objects,
                                                               const MaterialResolver& resolver,
                                                               detail::BakedImages images) {
  constexpr std::uint64_t kSwatch = 4;
  std::vector<const Material*> swatches;
  std::vector<std::uint32_t> swatch_of_face;
  std::size_t corners = 0;
  for (const SceneObject* object : objects) {
    for (const Face& face : object->mesh.faces) {
      if (is_hidden(*object, face)) continue;
      const Material* material = resolver.find(dominant_face_material(face));
      if (material == nullptr) material = &resolver.face_default(face);
      auto found = std::find(swatches.begin(), swatches.end(), material);
      if (found == swatches.end()) found = swatches.insert(swatches.end(), material);
      swatch_of_face.push_back(static_cast<std::uint32_t>(found - swatches.begin()));
      corners += face.vertex_ids.size();
    }
  }
  const std::uint64_t columns = std::max<std::uint64_t>(ceil_sqrt(swatches.size()), 1);
  const std::uint64_t rows = std::max<std::uint64_t>((swatches.size() + columns - 1) / columns, 1);
  const auto width = next_power_of_two(columns * kSwatch);
  const auto height = next_power_of_two(rows * kSwatch);
  if (!width || !height) return std::unexpected(too_large());
  auto texture = detail::new_paint_texture(*width, *height, images);
  if (!texture) return texture;
  texture->detail = PaintDetail::material_colours;
  for (std::size_t s = 0; s < swatches.size(); ++s) {
    const TexelBytes bytes = texel_bytes(*swatches[s]);
    for (std::uint64_t y = 0; y < kSwatch; ++y) {
      for (std::uint64_t x = 0; x < kSwatch; ++x) put_texel(*texture, (s % columns) * kSwatch + x, (s / columns) * kSwatch + y, bytes);
    }
  }
  texture->face_uvs.reserve(swatch_of_face.size(), corners);
  std::size_t next = 0;
  std::vector<Vector2> uvs;
  for (const SceneObject* object : objects) {
    for (const Face& face : object->mesh.faces) {
      if (is_hidden(*object, face)) continue;
      const std::uint32_t s = swatch_of_face[next++];
      const Vector2 centre{static_cast<float>((s % columns) * kSwatch + kSwatch / 2) / static_cast<float>(*width),
                           1.0f - static_cast<float>((s / columns) * kSwatch + kSwatch / 2) / static_cast<float>(*height)};
      uvs.assign(face.vertex_ids.size(), centre);
      texture->face_uvs.assign(face.id, uvs);
    }
  }
  return texture;
}

}  // namespace

void FaceUvTable::reserve(std::size_t faces, std::size_t coordinates) {
  detail::reserve_large(coordinates_, coordinates);
  std::size_t capacity = 16;
  while (capacity < faces * 2) capacity *= 2;
  if (capacity <= slots_.size()) return;
  if (slots_.empty()) seed_ = table_seed();
  std::vector<Slot> old = std::move(slots_);
  detail::assign_large(slots_, capacity, Slot{});
  for (const Slot& slot : old) {
    if (slot.used) slots_[slot_of(slot.key)] = slot;
  }
}

void FaceUvTable::assign(const Uuid& face_id, std::span<const Vector2> coordinates) {
  if ((entry_count_ + 1) * 2 > slots_.size()) grow();
  Slot& slot = slots_[slot_of(face_id)];
  if (!slot.used) ++entry_count_;
  slot = {face_id, static_cast<std::uint32_t>(coordinates.size()), true, coordinates_.size()};
  coordinates_.insert(coordinates_.end(), coordinates.begin(), coordinates.end());
}

std::optional<std::span<const Vector2>> FaceUvTable::find(const Uuid& face_id) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slot_of(face_id)];
  if (!slot.used) return std::nullopt;
  return std::span<const Vector2>(coordinates_.data() + slot.offset, slot.count);
}

std::size_t FaceUvTable::slot_of(const Uuid& face_id) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(table_hash(seed_, face_id)) & mask;
  while (slots_[at].used && slots_[at].key != face_id) at = (at + 1) & mask;
  return at;
}

void FaceUvTable::grow() { reserve(std::max<std::size_t>(slots_.size(), 8), 0); }

std::expected<PaintTexture, ExportError> new_paint_texture(std::size_t width, std::size_t height) {
  return detail::new_paint_texture(width, height, detail::BakedImages::all);
}

std::expected<PaintTexture, ExportError> detail::new_paint_texture(std::size_t width, std::size_t height,
                                                                   BakedImages images) {
  if (width > kMaxPaintTextureSide || height > kMaxPaintTextureSide) return std::unexpected(too_large());
  PaintTexture texture;
  texture.width = width;
  texture.height = height;
  const std::size_t bytes = width * height * 4;
  detail::assign_large(texture.base_color, bytes, 255);
  if (images == BakedImages::base_color_only) return texture;
  detail::assign_large(texture.metallic_roughness, bytes, 255);
  detail::assign_large(texture.emission, bytes, 0);
  for (std::size_t i = 3; i < bytes; i += 4) texture.emission[i] = 255;
  return texture;
}

void write_paint_texel(PaintTexture& texture, std::size_t x, std::size_t y, const Material& material) {
  put_texel(texture, x, y, texel_bytes(material));
}

std::expected<std::vector<std::uint8_t>, ExportError> encode_paint_png(const PaintTexture& texture,
                                                                       std::span<const std::uint8_t> image) {
  if (texture.width > kMaxPaintTextureSide || texture.height > kMaxPaintTextureSide) {
    return std::unexpected(too_large());
  }
  return encode_png_rgba(image, static_cast<std::uint32_t>(texture.width), static_cast<std::uint32_t>(texture.height));
}

std::optional<Uuid> dominant_face_material(const Face& face) {
  if (!face.paint_grid) return face.material_id;
  const auto& cells = face.paint_grid->cells;
  // Boyer-Moore majority vote over the cells, an empty cell being a value
  // of its own that can win the vote but names no material.
  std::optional<Uuid> candidate;
  std::size_t votes = 0;
  for (const auto& cell : cells) {
    if (votes == 0) {
      candidate = cell;
      votes = 1;
    } else if (cell == candidate) {
      ++votes;
    } else {
      --votes;
    }
  }
  if (!candidate) return face.material_id;
  const auto count = static_cast<std::size_t>(std::count(cells.begin(), cells.end(), candidate));
  return count > cells.size() / 2 ? candidate : face.material_id;
}

std::expected<PaintTexture, ExportError> bake_paint_texture(const ProjectModel& model) {
  return detail::bake_paint_texture(model, detail::BakedImages::all);
}

std::expected<PaintTexture, ExportError> detail::bake_paint_texture(const ProjectModel& model, BakedImages images) {
  const MaterialResolver resolver(model);
  const std::vector<const SceneObject*> objects = visible_export_objects(model);
  // The UV-map layout when every visible object passes; the first that fails
  // selects the cell layout.
  std::vector<ObjectFaceUvs> lookups;
  for (const SceneObject* object : objects) {
    auto lookup = usable_uv_map(*object);
    if (!lookup) break;
    lookups.push_back(std::move(*lookup));
  }
  const bool uv_layout = !objects.empty() && lookups.size() == objects.size();
  if (uv_layout) {
    if (auto texture = bake_uv_map_layout(objects, lookups, resolver, images)) return texture;
  }
  if (auto texture = bake_cell_layout(objects, resolver, images)) return texture;
  // Too large for any cell size: a colour per face, which always fits.
  return bake_material_colours(objects, resolver, images);
}

std::vector<Vector2> tile_uvs(std::span<const Vector2> uvs, std::size_t left, std::size_t top, std::size_t size,
                              std::size_t atlas_width, std::size_t atlas_height) {
  const auto s = static_cast<float>(size);
  const auto l = static_cast<float>(left);
  const auto bottom = static_cast<float>(static_cast<std::int64_t>(atlas_height) - static_cast<std::int64_t>(size) -
                                         static_cast<std::int64_t>(top));
  const auto w = static_cast<float>(atlas_width);
  const auto h = static_cast<float>(atlas_height);
  std::vector<Vector2> out;
  out.reserve(uvs.size());
  for (const Vector2 uv : uvs) out.push_back({(uv.x * s + l) / w, (uv.y * s + bottom) / h});
  return out;
}

std::vector<Vector2> tile_uvs_with_gutter(std::span<const Vector2> uvs, std::size_t left, std::size_t top,
                                          std::size_t width, std::size_t height, std::size_t atlas_width,
                                          std::size_t atlas_height, std::size_t gutter) {
  const auto inner_w = static_cast<float>(width - 2 * gutter);
  const auto inner_h = static_cast<float>(height - 2 * gutter);
  const auto l = static_cast<float>(left + gutter);
  const auto t = static_cast<float>(top + gutter);
  const auto w = static_cast<float>(atlas_width);
  const auto h = static_cast<float>(atlas_height);
  std::vector<Vector2> out;
  out.reserve(uvs.size());
  for (const Vector2 uv : uvs) {
    // fmax first, so a NaN coordinate lands on 0.
    const float u = std::fmin(std::fmax(uv.x, 0.0f), 1.0f);
    const float v = std::fmin(std::fmax(uv.y, 0.0f), 1.0f);
    out.push_back({(u * inner_w + l) / w, 1.0f - (v * inner_h + t) / h});
  }
  return out;
}

}  // namespace rulka::format
