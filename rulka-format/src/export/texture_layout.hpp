#pragma once
// The paint texture bake's plan, shared by its stages: packing
// (texture_packing.cpp) lays the faces out and gives them their atlas
// coordinates, painting (texture_painting.cpp) fills a window of rows from
// the plan, and the whole texture (texture.cpp) or its PNG strips
// (texture_strips.cpp) are painted window by window.
//
// Notation: the texture is W x H texels (plan.width, plan.height), row 0 at
// the top; a window is a run of its rows (TexelWindow); the PNG's strips are
// the windows of RowWindows. A layout is one of three: UV-map tiles
// (UvTilePlan), cells in shelves (CellPlan) or material swatches
// (SwatchPlan).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "export/texture_bake.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/format/export/texture.hpp"

namespace rulka::format::detail {

// The grey a texel falls back to in a document without materials.
inline Material builtin_fallback_material() {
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

inline TexelWindow whole_texture(PaintTexture& texture) {
  return {texture.width,
          0,
          texture.height,
          texture.base_color.data(),
          texture.metallic_roughness.empty() ? nullptr : texture.metallic_roughness.data(),
          texture.emission.empty() ? nullptr : texture.emission.data(),
          false};
}

struct UvBounds {
  float min_u = INFINITY, min_v = INFINITY, max_u = -INFINITY, max_v = -INFINITY;
};

inline UvBounds bounds_of(std::span<const Vector2> uvs) {
  UvBounds b;
  for (const Vector2 p : uvs) {
    b.min_u = std::min(b.min_u, p.x);
    b.max_u = std::max(b.max_u, p.x);
    b.min_v = std::min(b.min_v, p.y);
    b.max_v = std::max(b.max_v, p.y);
  }
  return b;
}

// floor / ceil of a finite float as a non-negative count.
inline std::int64_t floor_index(float x) { return static_cast<std::int64_t>(std::floor(x)); }
inline std::int64_t ceil_index(float x) { return static_cast<std::int64_t>(std::ceil(x)); }

// face_uv_coordinates of every face of one object, found without a search
// of the map's ordered tree per face: the map's entries are indexed by face
// id once. A face whose entry has one point per corner gets that entry (the
// first rule of face_uv_coordinates); any other face goes to
// face_uv_coordinates itself.
class ObjectFaceUvs {
 public:
  ObjectFaceUvs(const UvMap& map, std::span<const Face> faces);

  std::span<const Vector2> operator[](std::size_t face_index) const {
    return {points_.data() + first_[face_index], first_[face_index + 1] - first_[face_index]};
  }

 private:
  std::vector<Vector2> points_;
  std::vector<std::size_t> first_;  // face f's points are [first_[f], first_[f + 1])
};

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

// The last resort of a scene too large for any cell size: one 4 x 4 swatch
// per material that colours a face as a whole, every corner of the face at
// its swatch's centre.
struct SwatchPlan {
  std::vector<const Material*> swatches;
  std::uint64_t columns = 1;
};
constexpr std::uint64_t kSwatch = 4;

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

// The layout that fits (UV-map tiles, else cells at the largest size that
// fits, else swatches), with every face's coordinates; `too_large` only when
// not even the swatches fit.
std::expected<BakePlan, ExportError> plan_bake(const StoredExportScene& scene, const MaterialResolver& resolver);

// Paints the window's rows; `strip` names the window among plan.windows
// whose faces to visit, or is empty for a window of the whole texture.
void paint_rows(const BakePlan& plan, const MaterialResolver& resolver, TexelWindow& window,
                std::optional<std::size_t> strip);

}  // namespace rulka::format::detail
