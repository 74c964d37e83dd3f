#pragma once
// The paint texture bake: one set of RGBA8 images (base colour,
// metallic-roughness, emission) for every visible face of the document, and
// the atlas coordinates of every face corner in it. The textured OBJ, GLB
// and USDZ writers embed the images and write the coordinates.
//
// Two layouts, chosen for the whole scene:
// - UV-map layout, when every visible object has an active UV map whose
//   coordinates (hidden faces included) are finite, inside [0, 1] and, for
//   an object without a material atlas, free of overlap: one square tile per
//   object holding its own map;
// - cell layout otherwise: each visible face a rectangle of 16 texels per
//   paint cell and a 2-texel gutter, packed in shelves, into which its own
//   coordinates map when they fit its corners, else planar_face_uvs of its
//   corners where the faces are drawn (the flat mesh; a face it does not
//   draw, for want of three corners naming vertices, gets none).
// Each texel takes the first of: the object's material atlas (UV-map layout),
// the face's paint cell, the face's material, the document's first material
// (or a built-in grey), counting only ids the document's material list has.
//
// The bake uses the stored meshes (a subdivided object's preview, as the
// viewport draws it, in the writers' bake), skips hidden
// faces and ignores transforms: everything happens in UV space.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/material.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/format/export/export_file.hpp"

namespace rulka::format {

inline constexpr std::size_t kMaxPaintTextureSide = 8192;

// Face id -> atlas coordinates of its corners, in corner order. Assigning a
// face again replaces its entry.
class FaceUvTable {
 public:
  // Room for `faces` entries holding `coordinates` pairs in all.
  void reserve(std::size_t faces, std::size_t coordinates);
  void assign(const Uuid& face_id, std::span<const Vector2> coordinates);
  // Nothing when the face has no entry; an entry may be empty.
  std::optional<std::span<const Vector2>> find(const Uuid& face_id) const;
  std::size_t size() const { return entry_count_; }
  bool empty() const { return entry_count_ == 0; }

 private:
  // Key and entry side by side: one cache line per probe.
  struct Slot {
    Uuid key;
    std::uint32_t count = 0;
    bool used = false;
    std::size_t offset = 0;
  };
  std::size_t slot_of(const Uuid& face_id) const;
  void grow();

  std::vector<Slot> slots_;
  std::vector<Vector2> coordinates_;
  std::size_t entry_count_ = 0;
  std::uint64_t seed_ = 0;
};

struct PaintTexture {
  // Texel (x, y) starts at byte (y width + x) 4: red, green, blue, alpha;
  // row 0 is the top. Atlas coordinates of texel position (x, y) are
  // (x / width, 1 - y / height).
  std::vector<std::uint8_t> base_color;          // starts opaque white
  std::vector<std::uint8_t> metallic_roughness;  // 255, roughness, metallic, 255; starts 255s
  std::vector<std::uint8_t> emission;            // emissive colour (strength apart), 255; starts 0, 0, 0, 255
  FaceUvTable face_uvs;
  std::size_t width = 0;                   // at most 8192
  std::size_t height = 0;                  // at most 8192
  bool has_emission = false;               // a texel was written from a material with emission strength above 0
  PaintDetail detail = PaintDetail::full;  // how much of the paint the size limits let through
};

// Blank images; `too_large` above 8192 on either side. A zero side gives
// images without bytes.
std::expected<PaintTexture, ExportError> new_paint_texture(std::size_t width, std::size_t height);

// The material into texel (x, y), which must lie inside. Each channel q(c) =
// 255 above 1, else round(max(c, 0) 255) with halves away from zero (NaN
// writes 0). Emission only when the strength is above 0.
void write_paint_texel(PaintTexture& texture, std::size_t x, std::size_t y, const Material& material);

// One of the texture's images as PNG, its texels encoded as written.
std::expected<std::vector<std::uint8_t>, ExportError> encode_paint_png(const PaintTexture& texture,
                                                                       std::span<const std::uint8_t> image);

// The material that colours a face as a whole: with a paint grid, an id held
// by more than half of the cell list (empty cells count in the total), else
// the face's own material id (which may be unset).
std::optional<Uuid> dominant_face_material(const Face& face);

// Everything visible baked, always within 8192 x 8192. A scene whose UV-map
// layout cannot fit (tiles outnumbering 8192 per side) takes the cell layout;
// one whose cells cannot fit at 16 texels per paint cell takes them at 8, 4,
// 2 or 1 (PaintDetail::reduced); and one too large even so (millions of
// faces, or paint grids of thousands of cells a side) gets one colour per
// face, its dominant material's, from a swatch per material
// (PaintDetail::material_colours). `too_large` only when not even that fits.
std::expected<PaintTexture, ExportError> bake_paint_texture(const ProjectModel& model);

// UV-map layout tile: x = (u size + left) / W, y = (v size + (H - size - top))
// / H, the integer term exact and the rest in 32-bit floats; no clamping.
std::vector<Vector2> tile_uvs(std::span<const Vector2> uvs, std::size_t left, std::size_t top, std::size_t size,
                              std::size_t atlas_width, std::size_t atlas_height);
// Cell layout: u and v clamped to [0, 1] (NaN to 0), x = (u (w - 2g) + (left + g)) / W,
// y = 1 - (v (h - 2g) + (top + g)) / H: inset by the gutter g (2 texels at
// the full cell size), v running down the cell.
std::vector<Vector2> tile_uvs_with_gutter(std::span<const Vector2> uvs, std::size_t left, std::size_t top,
                                          std::size_t width, std::size_t height, std::size_t atlas_width,
                                          std::size_t atlas_height, std::size_t gutter = 2);

}  // namespace rulka::format
