#pragma once
// The bake for writers that embed only the base colour image (OBJ, USDZ):
// the same texture, without allocating the two images they never read.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "export/export_mesh.hpp"
#include "rulka/format/export/gltf.hpp"
#include "rulka/format/export/texture.hpp"

namespace rulka::format::detail {

enum class BakedImages : std::uint8_t {
  all,
  base_color_only,  // metallic_roughness and emission stay empty; has_emission is still set
};

std::expected<PaintTexture, ExportError> new_paint_texture(std::size_t width, std::size_t height, BakedImages images);
std::expected<PaintTexture, ExportError> bake_paint_texture(const ProjectModel& model, BakedImages images);

// Atlas coordinates of one object's stored faces, by face index: face f's
// corners are points[first[f]] up to points[first[f + 1]]. A face the bake
// gave none (a hidden one, say) has an empty range; a face given an empty
// list too, which `assigned` tells apart.
struct FaceAtlasCoordinates {
  std::vector<std::size_t> first;  // stored faces + 1 entries
  std::vector<Vector2> points;
  std::vector<bool> assigned;

  std::span<const Vector2> of(std::size_t face) const {
    return {points.data() + first[face], first[face + 1] - first[face]};
  }
  // Faces are assigned in ascending order, each once, after `start`.
  void start(std::size_t face_count, std::size_t point_count);
  void assign(std::size_t face, std::span<const Vector2> coordinates);
  void finish();

 private:
  std::size_t filled_ = 0;  // entries of `first` set so far
};

// Which layout the bake chose (texture_layout.hpp).
enum class BakeLayout : std::uint8_t { uv_tiles, cells, swatches };

// The alpha of the texels the bake paints for a face, from the materials
// that can colour them in the layout: the object's material atlas (UV-map
// tiles), the face's paint cells, the face's own material or the fallback
// (in swatches, the one colour of the face). A texel's alpha byte is
// write_paint_texel's.
class FaceTexelAlpha {
 public:
  explicit FaceTexelAlpha(const ProjectModel& model);
  GltfAlphaMode of(const SceneObject& object, const Face& face, BakeLayout layout) const;

 private:
  std::uint8_t byte_of(const std::optional<Uuid>& id, std::uint8_t otherwise) const;

  IdMap<std::uint8_t> alpha_;  // material id -> alpha byte
  std::uint8_t fallback_ = 255;
};

// The bake as the writers embed it: the same texture, encoded as PNG
// (encode_paint_png) a strip of rows at a time, so that its images are never
// held whole, and the coordinates of every visible object's faces (one entry
// per object of `scene`, in order). `emission` is empty when has_emission is
// clear, and `metallic_roughness` and `emission` are with
// BakedImages::base_color_only.
struct BakedPngs {
  std::vector<FaceAtlasCoordinates> face_coordinates;
  std::size_t width = 0;
  std::size_t height = 0;
  bool has_emission = false;
  PaintDetail detail = PaintDetail::full;
  BakeLayout layout = BakeLayout::cells;
  std::vector<std::uint8_t> base_color;
  std::vector<std::uint8_t> metallic_roughness;
  std::vector<std::uint8_t> emission;
};
// Work a writer runs beside the bake, on the same threads: once the plan
// has given every face its coordinates, `plan(coordinates)` hands back the
// job, which runs once for each j in [0, jobs), distinct j at the same time.
struct SideWork {
  std::size_t jobs = 0;
  std::function<std::function<void(std::size_t)>(const std::vector<FaceAtlasCoordinates>&)> plan;
  explicit operator bool() const { return jobs != 0 && plan != nullptr; }
  std::function<void(std::size_t)> operator()(const std::vector<FaceAtlasCoordinates>& coordinates) const {
    return plan(coordinates);
  }
};

// `scene` is stored_export_scene(model). The images' rows are painted and
// encoded a strip at a time (png_stream.hpp), the strips and the side work
// on the machine's cores. `band_rows`: rows painted at a time within a
// strip, 0 for the whole strip (the bytes do not depend on it).
std::expected<BakedPngs, ExportError> bake_paint_pngs(const ProjectModel& model, const StoredExportScene& scene,
                                                      BakedImages images, std::size_t band_rows = 0,
                                                      const SideWork& side = {});

}  // namespace rulka::format::detail
