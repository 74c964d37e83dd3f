// The bake's painting: the texels of a window of rows, from the plan's
// layout and the materials.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "export/checked_math.hpp"
#include "export/polygon_rows.hpp"
#include "export/texture_layout.hpp"
#include "rulka/core/uv/material_atlas.hpp"

namespace rulka::format {
namespace detail {
namespace {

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

// Texels x0 .. x1 - 1 of row y (inside the window): what put_texel writes
// into each.
void put_texel_run(TexelWindow& window, std::size_t x0, std::size_t x1, std::size_t y, const TexelBytes& bytes) {
  if (x0 >= x1) return;
  const std::size_t at = window.offset(x0, y), n = x1 - x0;
  for (std::size_t k = 0; k < n; ++k) std::memcpy(window.base_color + at + 4 * k, bytes.base_color.data(), 4);
  if (window.metallic_roughness != nullptr) {
    for (std::size_t k = 0; k < n; ++k)
      std::memcpy(window.metallic_roughness + at + 4 * k, bytes.metallic_roughness.data(), 4);
  }
  if (bytes.emissive) {
    window.has_emission = true;
    if (window.emission != nullptr) {
      for (std::size_t k = 0; k < n; ++k) std::memcpy(window.emission + at + 4 * k, bytes.emission.data(), 3);
    }
  }
}

// Texel (x, y), y inside the window.
void put_texel(TexelWindow& window, std::size_t x, std::size_t y, const TexelBytes& bytes) {
  const std::size_t at = window.offset(x, y);
  std::memcpy(window.base_color + at, bytes.base_color.data(), 4);
  if (window.metallic_roughness != nullptr)
    std::memcpy(window.metallic_roughness + at, bytes.metallic_roughness.data(), 4);
  if (bytes.emissive) {
    window.has_emission = true;
    if (window.emission != nullptr) std::memcpy(window.emission + at, bytes.emission.data(), 3);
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
  // Row y (inside the window) from column x on; the emission image keeps
  // its blank texels where no emissive material was set (0, 0, 0, 255).
  void store(TexelWindow& window, std::size_t x, std::size_t y) const {
    const std::size_t at = window.offset(x, y);
    std::memcpy(window.base_color + at, base_color_.data(), base_color_.size());
    if (window.metallic_roughness != nullptr) {
      std::memcpy(window.metallic_roughness + at, metallic_roughness_.data(), metallic_roughness_.size());
    }
    if (emissive_) {
      window.has_emission = true;
      if (window.emission != nullptr) std::memcpy(window.emission + at, emission_.data(), emission_.size());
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

// Paints `faces` (those the window meets, or more) where they cover the
// window's rows.
void paint_uv_tiles(const std::vector<const SceneObject*>& objects, const UvTilePlan& plan,
                    std::span<const FaceRef> faces, const MaterialResolver& resolver, TexelWindow& window) {
  const auto t = static_cast<std::int64_t>(plan.tile);
  const auto tile_f = static_cast<float>(plan.tile);
  TexelCache cache;
  std::vector<std::size_t> faces_before(objects.size() + 1, 0);
  for (std::size_t i = 0; i < objects.size(); ++i)
    faces_before[i + 1] = faces_before[i] + objects[i]->mesh.faces.size();
  for (const FaceRef ref : faces) {
    const std::size_t i = ref.object, f = ref.face;
    const SceneObject& object = *objects[i];
    const std::size_t x0 = (i % plan.columns) * plan.tile;
    const std::size_t y0 = (i / plan.columns) * plan.tile;
    // The window's rows in the tile's own.
    const auto window_begin = static_cast<std::int64_t>(window.first) - static_cast<std::int64_t>(y0);
    const auto window_end = static_cast<std::int64_t>(window.end()) - static_cast<std::int64_t>(y0);
    const auto [face_begin, face_end] = plan.face_rows[faces_before[i] + f];
    const std::int64_t row_begin = std::max<std::int64_t>(face_begin, window_begin);
    const std::int64_t row_end = std::min<std::int64_t>(face_end, window_end);
    if (row_begin >= row_end) continue;
    const Face& face = object.mesh.faces[f];
    const std::span<const Vector2> uvs = plan.lookups[i][f];
    const auto& atlas = object.uv_workspace.material_atlas;
    const UvBounds b = bounds_of(uvs);
    const float du = std::max(b.max_u - b.min_u, 1e-6f);
    const float dv = std::max(b.max_v - b.min_v, 1e-6f);
    const Material& face_default = resolver.face_default(face);
    const bool grid = usable_grid(face);
    const auto grid_columns = grid ? static_cast<float>(face.paint_grid->columns) : 0.0f;
    const auto grid_rows = grid ? static_cast<float>(face.paint_grid->rows) : 0.0f;
    const std::int64_t column_begin = std::max<std::int64_t>(floor_index(b.min_u * tile_f), 0);
    const std::int64_t column_end = std::min(ceil_index(b.max_u * tile_f), t);
    // The texel centre of column c, as the inside test compares it.
    const auto centre = [&](std::int64_t c) { return (static_cast<float>(c) + 0.5f) / tile_f; };
    for (std::int64_t r = row_begin; r < row_end; ++r) {
      const float v = 1.0f - (static_cast<float>(r) + 0.5f) / tile_f;
      detail::RowCrossings crossings(uvs, v);
      if (!atlas && !grid) {
        // One material for the whole face: runs of texels between
        // crossings. A centre is inside when an odd number of crossings lie
        // beyond it (not at or before it), as crossings.contains counts.
        const std::span<const float> xs = crossings.positions();
        const TexelBytes& bytes = cache.of(face_default);
        std::int64_t from = column_begin;
        for (std::size_t k = 0; k <= xs.size() && from < column_end; ++k) {
          // The first column whose centre is at or beyond crossing k.
          std::int64_t to = column_end;
          if (k < xs.size()) {
            const double guess = std::ceil(static_cast<double>(xs[k]) * tile_f - 0.5);
            to = guess <= static_cast<double>(from)         ? from
                 : guess >= static_cast<double>(column_end) ? column_end
                                                            : static_cast<std::int64_t>(guess);
            while (to > from && !(centre(to - 1) < xs[k])) --to;
            while (to < column_end && centre(to) < xs[k]) ++to;
          }
          if ((xs.size() - k) % 2 == 1) {
            put_texel_run(window, x0 + static_cast<std::size_t>(from), x0 + static_cast<std::size_t>(to),
                          y0 + static_cast<std::size_t>(r), bytes);
          }
          from = to;
        }
        continue;
      }
      for (std::int64_t c = column_begin; c < column_end; ++c) {
        const float u = centre(c);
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
        put_texel(window, x0 + static_cast<std::size_t>(c), y0 + static_cast<std::size_t>(r),
                  cache.of(material != nullptr ? *material : face_default));
      }
    }
  }
}

void paint_cells(const CellPlan& plan, const MaterialResolver& resolver, TexelWindow& window) {
  const std::uint64_t g = plan.scale.gutter;
  TexelCache cache;
  TexelRow row;
  // Shelves lie one under the other: from the first that reaches the window.
  const auto shelf = static_cast<std::size_t>(
      std::upper_bound(plan.shelf_bottom.begin(), plan.shelf_bottom.end(), window.first) - plan.shelf_bottom.begin());
  for (std::size_t k = shelf == 0 ? 0 : plan.shelf_end[shelf - 1]; k < plan.cells.size(); ++k) {
    const BakeCell& cell = plan.cells[k];
    if (cell.y >= window.end()) break;
    if (cell.y + cell.height <= window.first) continue;
    const Face& face = *cell.face_record;
    const Material& face_default = resolver.face_default(face);
    const bool grid = usable_grid(face);
    row.resize(cell.width);
    std::uint64_t built_for = ~std::uint64_t{0};
    const std::uint64_t cy_end = std::min<std::uint64_t>(cell.height, window.end() - cell.y);
    for (std::uint64_t cy = cell.y < window.first ? window.first - cell.y : 0; cy < cy_end; ++cy) {
      const std::uint64_t py = std::min(cy < g ? 0 : cy - g, cell.height - 2 * g - 1);
      // Each paint cell covers texels x texels: the rule's row
      // floor(py / (h - 2g) rows), with h - 2g = texels rows, is exactly
      // py / texels. Without a grid every row is the first.
      const std::uint64_t grid_row = grid ? py / plan.scale.texels : 0;
      if (grid_row != built_for) {
        built_for = grid_row;
        for (std::uint64_t cx = 0; cx < cell.width; ++cx) {
          const std::uint64_t px = std::min(cx < g ? 0 : cx - g, cell.width - 2 * g - 1);
          const Material* material =
              grid ? grid_cell_material(resolver, *face.paint_grid, grid_row, px / plan.scale.texels) : nullptr;
          row.set(cx, cache.of(material != nullptr ? *material : face_default));
        }
      }
      row.store(window, cell.x, cell.y + cy);
    }
  }
}

void paint_swatches(const SwatchPlan& plan, TexelWindow& window) {
  for (std::size_t s = 0; s < plan.swatches.size(); ++s) {
    const TexelBytes bytes = texel_bytes(*plan.swatches[s]);
    const std::size_t x0 = (s % plan.columns) * kSwatch, y0 = (s / plan.columns) * kSwatch;
    for (std::size_t y = std::max(y0, window.first); y < std::min(y0 + kSwatch, window.end()); ++y) {
      for (std::size_t x = x0; x < x0 + kSwatch; ++x) put_texel(window, x, y, bytes);
    }
  }
}

}  // namespace

// Paints the window's rows; `strip` names the window among plan.windows
// whose faces to visit, or is empty for a window of the whole texture.
void paint_rows(const BakePlan& plan, const MaterialResolver& resolver, TexelWindow& window,
                std::optional<std::size_t> strip) {
  if (const auto* tiles = std::get_if<UvTilePlan>(&plan.layout)) {
    if (strip) {
      const std::span<const FaceRef> faces(tiles->faces.data() + tiles->window_start[*strip],
                                           tiles->window_start[*strip + 1] - tiles->window_start[*strip]);
      paint_uv_tiles(*plan.objects, *tiles, faces, resolver, window);
    } else {
      // Every face once, in order: where faces overlap (over a material
      // atlas), the later one is painted last.
      std::vector<FaceRef> faces;
      for (std::size_t i = 0; i < plan.objects->size(); ++i) {
        for (std::size_t f = 0; f < (*plan.objects)[i]->mesh.faces.size(); ++f) {
          faces.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(f)});
        }
      }
      paint_uv_tiles(*plan.objects, *tiles, faces, resolver, window);
    }
  } else if (const auto* cells = std::get_if<CellPlan>(&plan.layout)) {
    paint_cells(*cells, resolver, window);
  } else {
    paint_swatches(std::get<SwatchPlan>(plan.layout), window);
  }
}

}  // namespace detail

void write_paint_texel(PaintTexture& texture, std::size_t x, std::size_t y, const Material& material) {
  detail::TexelWindow window = detail::whole_texture(texture);
  detail::put_texel(window, x, y, detail::texel_bytes(material));
  texture.has_emission = texture.has_emission || window.has_emission;
}

}  // namespace rulka::format
