/*
 * Bakes a model's paint into texture images and keeps the atlas coordinates of its faces. The bake
 * plans a layout, allocates the images, paints them in one pass, then copies the planned
 * coordinates into a hash table keyed by face id. While planning, coordinates are held per object
 * by face index, in one shared point list with start offsets. The remaining functions encode an
 * image, choose one material for a painted face and map face coordinates into atlas tiles.
 */
#include "rulka/format/export/texture.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "export/export_errors.hpp"
#include "export/large_buffer.hpp"
#include "export/png_stream.hpp"
#include "export/texture_bake.hpp"
#include "export/texture_layout.hpp"
#include "rulka/base/table_hash.hpp"

namespace rulka::format {

// One entry more than there are faces, so that a face's points end where the next entry starts,
// the last face included.
void detail::FaceAtlasCoordinates::start(std::size_t face_count, std::size_t point_count) {
  first.assign(face_count + 1, 0);
  assigned.assign(face_count, false);
  points.clear();
  reserve_large(points, point_count);
  filled_ = 0;
}

// Faces must come in ascending order, since offsets are filled up to this face and not revisited.
// Skipped faces get an empty range: with three faces, 4 points for face 0 and 3 for face 2 give
// offsets 0, 4, 4, and finish() adds 7.
void detail::FaceAtlasCoordinates::assign(std::size_t face, std::span<const Vector2> coordinates) {
  while (filled_ <= face) first[filled_++] = points.size();
  points.insert(points.end(), coordinates.begin(), coordinates.end());
  assigned[face] = true;
}

void detail::FaceAtlasCoordinates::finish() {
  while (filled_ < first.size()) first[filled_++] = points.size();
}

// Keeps the slot count a power of two, which the probe's mask needs, and at least twice the faces:
// 9 faces take 32 slots. It never shrinks.
void FaceUvTable::reserve(std::size_t faces, std::size_t coordinates) {
  detail::reserve_large(coordinates_, coordinates);
  std::size_t capacity = 16;
  while (capacity < faces * 2) capacity *= 2;
  if (capacity <= slots_.size()) return;
  if (slots_.empty()) seed_ = table_seed();
  std::vector<Slot> old = std::move(slots_);
  detail::assign_large(slots_, capacity, Slot{});
  // A key's slot depends on the mask, so each used entry is probed anew in the larger table; the
  // offsets into the coordinate list stay valid.
  for (const Slot& slot : old) {
    if (slot.used) slots_[slot_of(slot.key)] = slot;
  }
}

// Growing comes before the probe, which needs a table with free slots: at 16 slots the ninth entry
// grows it to 32. Assigning an id again points its slot at the new coordinates, while the old ones
// stay in the list unreferenced.
void FaceUvTable::assign(const Uuid& face_id, std::span<const Vector2> coordinates) {
  if ((entry_count_ + 1) * 2 > slots_.size()) grow();
  Slot& slot = slots_[slot_of(face_id)];
  if (!slot.used) ++entry_count_;
  slot = {face_id, static_cast<std::uint32_t>(coordinates.size()), true, coordinates_.size()};
  coordinates_.insert(coordinates_.end(), coordinates.begin(), coordinates.end());
}

// The span looks into the table's own storage, so a later assign or reserve may invalidate it.
std::optional<std::span<const Vector2>> FaceUvTable::find(const Uuid& face_id) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slot_of(face_id)];
  if (!slot.used) return std::nullopt;
  return std::span<const Vector2>(coordinates_.data() + slot.offset, slot.count);
}

// Linear probing: returns the key's slot or the free one where it belongs. The loop ends because
// at most half the slots are used; an empty table must not get here.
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
  // Checked before the byte count is multiplied out and memory is taken.
  if (width > kMaxPaintTextureSide || height > kMaxPaintTextureSide) return std::unexpected(too_large());
  PaintTexture texture;
  texture.width = width;
  texture.height = height;
  const std::size_t bytes = width * height * 4;
  detail::assign_large(texture.base_color, bytes, 255);
  if (images == BakedImages::base_color_only) return texture;
  detail::assign_large(texture.metallic_roughness, bytes, 255);
  detail::assign_large(texture.emission, bytes, 0);
  // Emission starts as opaque black: colour bytes 0, every fourth byte 255.
  for (std::size_t i = 3; i < bytes; i += 4) texture.emission[i] = 255;
  return texture;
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
  // No candidate means that empty cells won the vote or there are no cells.
  if (!candidate) return face.material_id;
  // The vote yields a mere candidate, so it is counted again: cells A, B, C leave C with one vote,
  // but 1 is not more than 3 / 2 = 1, and the face's own material is used. An even split falls
  // back likewise.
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
    // The offset list holds one closing entry beyond the faces.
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

std::vector<Vector2> tile_uvs(std::span<const Vector2> uvs, std::size_t left, std::size_t top, std::size_t size,
                              std::size_t atlas_width, std::size_t atlas_height) {
  const auto s = static_cast<float>(size);
  const auto l = static_cast<float>(left);
  // The tile's top counts rows downwards while v runs upwards: a 64 tile at top 0 of a 256 atlas
  // has its bottom at 192, so v 0 maps to 0.75 and v 1 to 1. Signed arithmetic lets a tile past
  // the lower edge go negative instead of wrapping.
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
  // The tile must be at least two gutters wide and high, or the unsigned subtraction wraps.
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
    // Here the incoming v runs downwards, hence the flip: with a 64 tile at the origin of a 128
    // atlas and gutter 2, v 0 gives 1 - 2/128 and v 1 gives 1 - 62/128.
    out.push_back({(u * inner_w + l) / w, 1.0f - (v * inner_h + t) / h});
  }
  return out;
}

}  // namespace rulka::format
