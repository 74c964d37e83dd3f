#include "rulka/format/export/texture.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <variant>

#include "export/checked_math.hpp"
#include "export/export_errors.hpp"
#include "export/large_buffer.hpp"
#include "export/png_stream.hpp"
#include "export/polygon_rows.hpp"
#include "export/texture_bake.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/base/work_progress.hpp"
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
using detail::ExportMesh;
using detail::FaceAtlasCoordinates;
using detail::next_power_of_two;
using detail::StoredExportScene;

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

// Rows first .. first + rows - 1 of the texture's images: where painting
// lands, the whole texture or one band of it. An image left out
// (detail::BakedImages::base_color_only) is null; has_emission is learnt
// all the same.
struct TexelWindow {
  std::size_t width = 0;
  std::size_t first = 0;
  std::size_t rows = 0;
  std::uint8_t* base_color = nullptr;
  std::uint8_t* metallic_roughness = nullptr;
  std::uint8_t* emission = nullptr;
  bool has_emission = false;

  std::size_t offset(std::size_t x, std::size_t y) const { return ((y - first) * width + x) * 4; }
  std::size_t end() const { return first + rows; }
};

TexelWindow whole_texture(PaintTexture& texture) {
  return {texture.width,
          0,
          texture.height,
          texture.base_color.data(),
          texture.metallic_roughness.empty() ? nullptr : texture.metallic_roughness.data(),
          texture.emission.empty() ? nullptr : texture.emission.data(),
          false};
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
    // The points are copied into one list, faces in order: every later pass
    // (the range and overlap tests, the coordinates, the painting) reads
    // them in sequence instead of chasing each face's own allocation.
    std::size_t corners = 0;
    for (const Face& face : faces) corners += face.vertex_ids.size();
    detail::reserve_large(points_, corners);
    first_.reserve(faces.size() + 1);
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

  std::span<const Vector2> operator[](std::size_t face_index) const {
    return {points_.data() + first_[face_index], first_[face_index + 1] - first_[face_index]};
  }

 private:
  std::vector<Vector2> points_;
  std::vector<std::size_t> first_;  // face f's points are [first_[f], first_[f + 1])
};

std::size_t corner_total(const Mesh& mesh) {
  std::size_t corners = 0;
  for (const Face& face : mesh.faces) corners += face.vertex_ids.size();
  return corners;
}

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

// A face of the baked objects: the object's index and the face's.
struct FaceRef {
  std::uint32_t object;
  std::uint32_t face;
};

// The windows of rows painted one at a time: window w holds rows
// [top(w), end(w)), a strip of the PNG's rows and the row above it, which
// its first row is filtered against.
struct RowWindows {
  std::uint64_t height = 1;
  std::uint64_t rows = 1;  // per strip
  std::size_t count() const { return static_cast<std::size_t>((height + rows - 1) / rows); }
  std::uint64_t first(std::size_t w) const { return std::min<std::uint64_t>(w * rows, height); }
  std::uint64_t top(std::size_t w) const { return w == 0 ? 0 : first(w) - 1; }
  std::uint64_t end(std::size_t w) const { return first(w + 1); }
};

// The UV-map layout: one square tile per object, holding its own map.
struct UvTilePlan {
  std::vector<ObjectFaceUvs> lookups;  // one per object
  std::uint64_t columns = 1;
  std::uint64_t tile = 32;
  // Per face of every object in turn, the rows of its tile it covers (none
  // for a face that gets no paint), so that a band visits only its faces'
  // bounds.
  std::vector<std::array<std::int32_t, 2>> face_rows;
  // The faces each window of rows meets (RowWindows), in object and face
  // order: window w's are faces[window_start[w]] up to window_start[w + 1].
  std::vector<std::uint32_t> window_start;
  std::vector<FaceRef> faces;
};

std::expected<UvTilePlan, ExportError> plan_uv_tiles(const std::vector<const SceneObject*>& objects,
                                                     std::vector<ObjectFaceUvs> lookups, std::uint64_t& width,
                                                     std::uint64_t& height) {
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
  width = *next_power_of_two(tile * columns);
  height = *next_power_of_two(tile * rows);
  if (width > kMaxPaintTextureSide || height > kMaxPaintTextureSide) return std::unexpected(too_large());
  return UvTilePlan{std::move(lookups), columns, tile, {}, {}, {}};
}

void assign_uv_tiles(const std::vector<const SceneObject*>& objects, UvTilePlan& plan, std::uint64_t width,
                     std::uint64_t height, std::vector<FaceAtlasCoordinates>& coordinates) {
  std::size_t faces = 0;
  for (const SceneObject* object : objects) faces += object->mesh.faces.size();
  detail::assign_large(plan.face_rows, faces, std::array<std::int32_t, 2>{0, 0});
  coordinates.resize(objects.size());
  const auto t = static_cast<std::int64_t>(plan.tile);
  const auto tile_f = static_cast<float>(plan.tile);
  std::size_t next = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const SceneObject& object = *objects[i];
    coordinates[i].start(object.mesh.faces.size(), corner_total(object.mesh));
    for (std::size_t f = 0; f < object.mesh.faces.size(); ++f, ++next) {
      const Face& face = object.mesh.faces[f];
      if (is_hidden(object, face)) continue;
      const std::span<const Vector2> uvs = plan.lookups[i][f];
      if (uvs.size() < 3) continue;
      coordinates[i].assign(
          f, tile_uvs(uvs, (i % plan.columns) * plan.tile, (i / plan.columns) * plan.tile, plan.tile, width, height));
      const UvBounds b = bounds_of(uvs);
      const std::int64_t begin = std::max<std::int64_t>(floor_index((1.0f - b.max_v) * tile_f), 0);
      const std::int64_t end = std::min(ceil_index((1.0f - b.min_v) * tile_f), t);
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
  plan.window_start.assign(count + 1, 0);
  const auto for_each_window = [&](std::size_t object, std::array<std::int32_t, 2> rows, auto&& each) {
    if (rows[0] >= rows[1]) return;
    const std::uint64_t y0 = (object / plan.columns) * plan.tile;
    const std::uint64_t begin = y0 + static_cast<std::uint64_t>(rows[0]),
                        end = y0 + static_cast<std::uint64_t>(rows[1]);
    const std::size_t last = static_cast<std::size_t>((end - 1) / windows.rows);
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
  for (std::size_t w = 0; w < count; ++w) plan.window_start[w + 1] += plan.window_start[w];
  plan.faces.resize(plan.window_start.back());
  std::vector<std::uint32_t> fill(plan.window_start.begin(), plan.window_start.end() - 1);
  next = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    for (std::size_t f = 0; f < objects[i]->mesh.faces.size(); ++f, ++next) {
      for_each_window(i, plan.face_rows[next], [&](std::size_t w) {
        plan.faces[fill[w]++] = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(f)};
      });
    }
  }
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

struct BakeCell {
  std::uint32_t object;  // its index among the baked objects
  std::uint32_t face;    // its index among the object's faces
  const Face* face_record;
  std::uint64_t width;
  std::uint64_t height;
  std::uint64_t x = 0;
  std::uint64_t y = 0;
};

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
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const SceneObject& object = *objects[i];
    for (std::size_t f = 0; f < object.mesh.faces.size(); ++f) {
      const Face& face = object.mesh.faces[f];
      if (is_hidden(object, face)) continue;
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
      cells.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(f), &face, w, h});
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

// The cell layout: a padded rectangle per face, packed in shelves at the
// largest cell size that fits.
struct CellPlan {
  std::vector<BakeCell> cells;
  CellScale scale = kCellScales[0];
  // Where each shelf's cells end in `cells` (the cells of a shelf share their
  // y), and the row below the shelf: a window visits only its shelves.
  std::vector<std::size_t> shelf_end;
  std::vector<std::uint64_t> shelf_bottom;
};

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
  std::size_t cell = 0;
  std::vector<Vector2> planar;
  std::vector<Vector3> corners;
  for (std::size_t i = 0; i < scene.objects.size(); ++i) {
    const Mesh& stored = scene.objects[i]->mesh;
    const ExportMesh& mesh = scene.meshes[i];
    coordinates[i].start(stored.faces.size(), corner_total(stored));
    std::size_t drawn = 0;  // the first drawn face not before the cell's
    for (; cell < plan.cells.size() && plan.cells[cell].object == i; ++cell) {
      const BakeCell& c = plan.cells[cell];
      const Face& face = *c.face_record;
      std::span<const Vector2> uvs = face.uvs;
      if (face.uvs.size() != face.vertex_ids.size()) {
        while (drawn < mesh.face_count() && mesh.source_face(drawn) < c.face) ++drawn;
        const bool is_drawn = drawn < mesh.face_count() && mesh.source_face(drawn) == c.face;
        planar.clear();
        if (is_drawn) {
          mesh.corner_positions(drawn, corners);
          planar = planar_face_uvs(corners);
        }
        uvs = planar;
      }
      coordinates[i].assign(c.face,
                            tile_uvs_with_gutter(uvs, c.x, c.y, c.width, c.height, width, height, plan.scale.gutter));
    }
    coordinates[i].finish();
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

// The last resort of a scene too large for any cell size: one 4 x 4 swatch
// per material that colours a face as a whole, every corner of the face at
// its swatch's centre.
struct SwatchPlan {
  std::vector<const Material*> swatches;
  std::uint64_t columns = 1;
};
constexpr std::uint64_t kSwatch = 4;

std::expected<SwatchPlan, ExportError> plan_swatches(const std::vector<const SceneObject*>& objects,
                                                     const MaterialResolver& resolver, std::uint64_t& width,
                                                     std::uint64_t& height,
                                                     std::vector<FaceAtlasCoordinates>& coordinates) {
  SwatchPlan plan;
  std::vector<std::uint32_t> swatch_of_face;
  for (const SceneObject* object : objects) {
    for (const Face& face : object->mesh.faces) {
      if (is_hidden(*object, face)) continue;
      const Material* material = resolver.find(dominant_face_material(face));
      if (material == nullptr) material = &resolver.face_default(face);
      auto found = std::find(plan.swatches.begin(), plan.swatches.end(), material);
      if (found == plan.swatches.end()) found = plan.swatches.insert(plan.swatches.end(), material);
      swatch_of_face.push_back(static_cast<std::uint32_t>(found - plan.swatches.begin()));
    }
  }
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
      const std::uint32_t s = swatch_of_face[next++];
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

void paint_swatches(const SwatchPlan& plan, TexelWindow& window) {
  for (std::size_t s = 0; s < plan.swatches.size(); ++s) {
    const TexelBytes bytes = texel_bytes(*plan.swatches[s]);
    const std::size_t x0 = (s % plan.columns) * kSwatch, y0 = (s / plan.columns) * kSwatch;
    for (std::size_t y = std::max(y0, window.first); y < std::min(y0 + kSwatch, window.end()); ++y) {
      for (std::size_t x = x0; x < x0 + kSwatch; ++x) put_texel(window, x, y, bytes);
    }
  }
}

// Everything the bake decides before a texel is painted: the layout, the
// texture's size and every face's atlas coordinates.
struct BakePlan {
  const std::vector<const SceneObject*>* objects = nullptr;  // the scene's
  std::uint64_t width = 1;
  std::uint64_t height = 1;
  PaintDetail detail = PaintDetail::full;
  std::vector<FaceAtlasCoordinates> face_coordinates;  // per object
  std::variant<UvTilePlan, CellPlan, SwatchPlan> layout;
  RowWindows windows;  // the PNG's strips
};

RowWindows row_windows(std::uint64_t width, std::uint64_t height) {
  return {height, detail::png_strip_rows(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))};
}

std::expected<BakePlan, ExportError> plan_bake(const StoredExportScene& scene, const MaterialResolver& resolver) {
  BakePlan plan;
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
  if (!objects.empty() && lookups.size() == objects.size()) {
    if (auto tiles = plan_uv_tiles(objects, std::move(lookups), plan.width, plan.height)) {
      assign_uv_tiles(objects, *tiles, plan.width, plan.height, plan.face_coordinates);
      plan.windows = row_windows(plan.width, plan.height);
      index_faces_by_window(objects, plan.windows, *tiles);
      plan.layout = std::move(*tiles);
      return plan;
    }
  }
  if (auto cells = plan_cells(objects, plan.width, plan.height)) {
    plan.windows = row_windows(plan.width, plan.height);
    assign_cells(*cells, scene, plan.width, plan.height, plan.face_coordinates);
    if (cells->scale.texels != kCellScales[0].texels) plan.detail = PaintDetail::reduced;
    plan.layout = std::move(*cells);
    return plan;
  }
  // Too large for any cell size: a colour per face, which always fits.
  auto swatches = plan_swatches(objects, resolver, plan.width, plan.height, plan.face_coordinates);
  if (!swatches) return std::unexpected(swatches.error());
  plan.detail = PaintDetail::material_colours;
  plan.windows = row_windows(plan.width, plan.height);
  plan.layout = std::move(*swatches);
  return plan;
}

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

}  // namespace

void detail::FaceAtlasCoordinates::start(std::size_t face_count, std::size_t point_count) {
  first.assign(face_count + 1, 0);
  assigned.assign(face_count, false);
  points.clear();
  reserve_large(points, point_count);
  filled_ = 0;
}

void detail::FaceAtlasCoordinates::assign(std::size_t face, std::span<const Vector2> coordinates) {
  while (filled_ <= face) first[filled_++] = points.size();
  points.insert(points.end(), coordinates.begin(), coordinates.end());
  assigned[face] = true;
}

void detail::FaceAtlasCoordinates::finish() {
  while (filled_ < first.size()) first[filled_++] = points.size();
}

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
  TexelWindow window = whole_texture(texture);
  put_texel(window, x, y, texel_bytes(material));
  texture.has_emission = texture.has_emission || window.has_emission;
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
  const StoredExportScene scene = stored_export_scene(model);
  auto plan = plan_bake(scene, resolver);
  if (!plan) return std::unexpected(plan.error());
  auto texture = detail::new_paint_texture(plan->width, plan->height, images);
  if (!texture) return texture;
  TexelWindow window = whole_texture(*texture);
  paint_rows(*plan, resolver, window, std::nullopt);
  texture->has_emission = window.has_emission;
  texture->detail = plan->detail;
  // Keyed by face id, objects and faces in order: a later face with an id
  // already seen replaces the earlier one's entry.
  std::size_t faces = 0, points = 0;
  for (const FaceAtlasCoordinates& object : plan->face_coordinates) {
    faces += object.first.size() - 1;
    points += object.points.size();
  }
  texture->face_uvs.reserve(faces, points);
  for (std::size_t i = 0; i < scene.objects.size(); ++i) {
    const FaceAtlasCoordinates& coordinates = plan->face_coordinates[i];
    const std::vector<Face>& mesh_faces = scene.objects[i]->mesh.faces;
    for (std::size_t f = 0; f < mesh_faces.size(); ++f) {
      if (coordinates.assigned[f]) texture->face_uvs.assign(mesh_faces[f].id, coordinates.of(f));
    }
  }
  return texture;
}

namespace {

// One bake's strips: the plan and the images' encoders.
struct StripBake {
  StripBake(const ProjectModel& model, const BakePlan& planned, const MaterialResolver& materials,
            detail::BakedImages images, std::size_t band_rows)
      : plan(planned),
        resolver(materials),
        all(images == detail::BakedImages::all),
        // No material that emits: the emission image stays blank and is left out.
        emission(all &&
                 (materials.fallback.emission_strength > 0 ||
                  std::ranges::any_of(model.materials, [](const Material& m) { return m.emission_strength > 0; }))),
        band(band_rows),
        base_color(static_cast<std::uint32_t>(plan.width), static_cast<std::uint32_t>(plan.height)),
        metallic_roughness(static_cast<std::uint32_t>(plan.width), all ? static_cast<std::uint32_t>(plan.height) : 0),
        emission_png(static_cast<std::uint32_t>(plan.width), emission ? static_cast<std::uint32_t>(plan.height) : 0),
        emissive(base_color.strip_count(), 0) {}

  // Paints strip p of every image, and the row above it, then encodes it.
  void bake(std::size_t p) {
    const RowWindows& windows = plan.windows;
    const std::size_t top = windows.top(p), first = windows.first(p), end = windows.end(p);
    const std::size_t row_bytes = base_color.row_bytes();
    const std::size_t bytes = (end - top) * row_bytes;
    // Blank: white, 255s, and emission texels of 0, 0, 0, 255.
    std::vector<std::uint8_t> base(bytes, 255), metal(all ? bytes : 0, 255), glow;
    if (emission) {
      glow.resize(bytes);
      for (std::size_t i = 0; i < bytes; ++i) glow[i] = i % 4 == 3 ? 255 : 0;
    }
    const std::size_t rows = band == 0 ? end - top : band;
    bool emits = false;
    for (std::size_t at = top; at < end; at += rows) {
      const std::size_t offset = (at - top) * row_bytes;
      TexelWindow window{plan.width,
                         at,
                         std::min(rows, end - at),
                         base.data() + offset,
                         all ? metal.data() + offset : nullptr,
                         emission ? glow.data() + offset : nullptr,
                         false};
      paint_rows(plan, resolver, window, p);
      emits = emits || window.has_emission;
    }
    emissive[p] = emits ? 1 : 0;
    // Texels are written straight (not premultiplied): encoded as they are.
    const std::size_t skip = (first - top) * row_bytes;
    const auto encode = [&](detail::PngStrips& png, const std::vector<std::uint8_t>& image) {
      png.encode(p, std::span(image).subspan(skip), p == 0 ? nullptr : image.data());
    };
    encode(base_color, base);
    if (all) encode(metallic_roughness, metal);
    if (emission) encode(emission_png, glow);
  }

  const BakePlan& plan;
  const MaterialResolver& resolver;
  bool all;
  bool emission;
  std::size_t band;
  detail::PngStrips base_color, metallic_roughness, emission_png;
  std::vector<std::uint8_t> emissive;  // per strip: has_emission
};

}  // namespace

std::expected<detail::BakedPngs, ExportError> detail::bake_paint_pngs(const ProjectModel& model,
                                                                      const StoredExportScene& scene,
                                                                      BakedImages images, std::size_t band_rows,
                                                                      const SideWork& side) {
  const MaterialResolver resolver(model);
  auto plan = plan_bake(scene, resolver);
  if (!plan) return std::unexpected(plan.error());
  StripBake strips(model, *plan, resolver, images, band_rows);
  const std::function<void(std::size_t)> side_job = side ? side(plan->face_coordinates) : nullptr;
  const std::size_t side_jobs = side_job ? side.jobs : 0;
  const std::size_t count = strips.base_color.strip_count();
  std::atomic<std::size_t> done{0};
  // The writer's own jobs first, so that they start at once beside the strips.
  run_indexed(side_jobs + count, helpers_for_pieces(side_jobs + count), [&](std::size_t j) {
    check_cancelled();
    if (j < side_jobs) {
      side_job(j);
    } else {
      strips.bake(j - side_jobs);
    }
    report_progress(static_cast<float>(++done) / static_cast<float>(side_jobs + count));
  });

  const bool has_emission = std::ranges::any_of(strips.emissive, [](std::uint8_t e) { return e != 0; });
  BakedPngs baked{std::move(plan->face_coordinates), plan->width, plan->height, has_emission, plan->detail, {}, {}, {}};
  auto base_color_file = strips.base_color.finish();
  if (!base_color_file) return std::unexpected(base_color_file.error());
  baked.base_color = std::move(*base_color_file);
  if (strips.all) {
    auto metallic_roughness_file = strips.metallic_roughness.finish();
    if (!metallic_roughness_file) return std::unexpected(metallic_roughness_file.error());
    baked.metallic_roughness = std::move(*metallic_roughness_file);
    if (has_emission) {
      auto emission_file = strips.emission_png.finish();
      if (!emission_file) return std::unexpected(emission_file.error());
      baked.emission = std::move(*emission_file);
    }
  }
  return baked;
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
