#include "rulka/format/export/obj.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "export/export_errors.hpp"
#include "export/export_mesh.hpp"
#include "export/fixed_text.hpp"
#include "export/large_buffer.hpp"
#include "export/texture_bake.hpp"
#include "rulka/core/modeling/polygon_triangles.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/format/export/placement.hpp"
#include "rulka/format/export/texture.hpp"

namespace rulka::format {
namespace {

constexpr std::string_view kMaterialName = "asteva_rulka_painted";
// Vertices or faces one text block writes.
constexpr std::size_t kBlockSize = 32768;

std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// One object's share of the text, cut into blocks written side by side: its
// "o" line and vertex lines, then its faces with their "vt", "usemtl" and
// "f" lines. Numbers run across objects: the counts before are known from
// the plan, so a block needs nothing of the blocks before it.
struct ObjObject {
  const SceneObject* object = nullptr;
  const detail::ExportMesh* mesh = nullptr;
  const detail::FaceAtlasCoordinates* atlas = nullptr;
  ExportPlacement placement;
  std::uint64_t first_vertex = 1;       // the OBJ number of its first vertex
  std::vector<std::uint64_t> first_uv;  // per face block: the number of its first "vt"
  std::size_t first_block = 0;          // its blocks in the writer's list
  std::size_t vertex_blocks = 0, face_blocks = 0;
  bool tiny = false;  // has_tiny_sides
};

void write_vertices(detail::ExportText& text, const ObjObject& o, std::size_t begin, std::size_t end, bool& finite) {
  text.reserve_more((end - begin) * 40);
  for (std::size_t v = begin; v < end; ++v) {
    const Vector3 p = to_export_space(o.placement, o.object->mesh.vertices[v].position);
    if (!is_finite(p)) finite = false;
    text.append("v ");
    text.coordinate(p.x, o.tiny);
    text.push(' ');
    text.coordinate(p.y, o.tiny);
    text.push(' ');
    text.coordinate(p.z, o.tiny);
    text.push('\n');
  }
}

// Faces [begin, end) of the export mesh; `next_uv` numbers the first "vt".
// Each face as triangles that cover it once (polygon_triangles); a
// mirroring placement writes each triangle backwards (a, c, b).
void write_faces(detail::ExportText& text, const ObjObject& o, std::size_t begin, std::size_t end,
                 std::uint64_t next_uv) {
  const detail::ExportMesh& mesh = *o.mesh;
  const std::size_t second = placement_mirrors(o.placement) ? 2 : 1;
  std::vector<Vector3> face_corners;
  std::vector<std::array<std::uint32_t, 3>> face_triangles;
  text.reserve_more((end - begin) * 120);
  for (std::size_t f = begin; f < end; ++f) {
    const std::span<const Vector2> uvs = o.atlas->of(mesh.source_face(f));
    const std::span<const std::uint32_t> corners = mesh.vertices(f);
    const std::size_t k = corners.size();
    if (uvs.size() != k) continue;
    for (const Vector2 uv : uvs) {
      text.append("vt ");
      text.fixed6(uv.x);
      text.push(' ');
      text.fixed6(uv.y);
      text.push('\n');
    }
    text.append("usemtl ");
    text.append(kMaterialName);
    text.push('\n');
    const auto corner = [&](std::size_t c) {
      text.decimal(o.first_vertex + corners[c]);
      text.push('/');
      text.decimal(next_uv + c);
    };
    mesh.corner_positions(f, face_corners);
    polygon_triangles(face_corners, face_triangles);
    for (const std::array<std::uint32_t, 3>& t : face_triangles) {
      text.append("f ");
      corner(t[0]);
      text.push(' ');
      corner(t[second]);
      text.push(' ');
      corner(t[3 - second]);
      text.push('\n');
    }
    next_uv += k;
  }
}

// Whether a written face shows a texel below alpha 255.
bool any_translucent_face(const std::vector<ObjObject>& objects, detail::BakeLayout layout,
                          const detail::FaceTexelAlpha& alphas) {
  for (const ObjObject& o : objects) {
    for (std::size_t f = 0; f < o.mesh->face_count(); ++f) {
      if (o.atlas->of(o.mesh->source_face(f)).size() != o.mesh->corner_count(f)) continue;
      const Face& face = o.object->mesh.faces[o.mesh->source_face(f)];
      if (alphas.of(*o.object, face, layout) != GltfAlphaMode::opaque) return true;
    }
  }
  return false;
}

}  // namespace

std::expected<std::vector<ExportFile>, ExportError> write_obj_textured(const ProjectModel& model,
                                                                       std::string_view base_name,
                                                                       float position_factor,
                                                                       std::optional<std::string_view> unit_label) {
  const std::string base = export_file_base(base_name);
  const detail::StoredExportScene scene = detail::stored_export_scene(model);
  const ObjectIndex object_index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, object_index);
  std::vector<ObjObject> objects(scene.objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    objects[i].object = scene.objects[i];
    objects[i].mesh = &scene.meshes[i];
    objects[i].placement = export_placement(placer, *scene.objects[i], position_factor);
    // Judged through the world matrix, made once: the per-point chain walk
    // is left to the parallel blocks that write the points.
    ExportPlacement judged = objects[i].placement;
    if (!judged.matrix) judged.matrix = chain_world_matrix(judged.chain);
    objects[i].tiny = detail::has_tiny_sides(scene.meshes[i], detail::export_vertex_positions(scene.meshes[i], judged));
  }
  std::size_t block_count = 0;
  for (ObjObject& o : objects) {
    o.first_block = block_count;
    o.vertex_blocks = std::max<std::size_t>(1, (o.object->mesh.vertices.size() + kBlockSize - 1) / kBlockSize);
    o.face_blocks = (o.mesh->face_count() + kBlockSize - 1) / kBlockSize;
    block_count += o.vertex_blocks + o.face_blocks;
  }
  std::vector<detail::ExportText> blocks(block_count);
  std::vector<std::uint8_t> finite(block_count, 1);
  std::size_t faces_written = 0;

  // Once the bake has laid out the texture, every face's numbers are known:
  // the text is written beside the painting.
  detail::SideWork side{
      block_count, [&](const std::vector<detail::FaceAtlasCoordinates>& coordinates) {
        std::uint64_t next_vertex = 1, next_uv = 1;
        for (std::size_t i = 0; i < objects.size(); ++i) {
          ObjObject& o = objects[i];
          o.atlas = &coordinates[i];
          o.first_vertex = next_vertex;
          next_vertex += o.object->mesh.vertices.size();
          for (std::size_t f = 0; f < o.mesh->face_count(); ++f) {
            if (f % kBlockSize == 0) o.first_uv.push_back(next_uv);
            const std::size_t k = o.mesh->corner_count(f);
            if (o.atlas->of(o.mesh->source_face(f)).size() != k) continue;
            next_uv += k;
            ++faces_written;
          }
        }
        return [&](std::size_t block) {
          const auto found = std::upper_bound(objects.begin(), objects.end(), block,
                                              [](std::size_t p, const ObjObject& o) { return p < o.first_block; });
          const ObjObject& o = *std::prev(found);
          const std::size_t k = block - o.first_block;
          bool ok = true;
          if (k < o.vertex_blocks) {
            if (k == 0) {
              blocks[block].append("o ");
              blocks[block].append(sanitize_object_name(o.object->name));
              blocks[block].push('\n');
            }
            const std::size_t n = o.object->mesh.vertices.size();
            write_vertices(blocks[block], o, std::min(k * kBlockSize, n), std::min((k + 1) * kBlockSize, n), ok);
          } else {
            const std::size_t j = k - o.vertex_blocks;
            write_faces(blocks[block], o, j * kBlockSize, std::min((j + 1) * kBlockSize, o.mesh->face_count()),
                        o.first_uv[j]);
          }
          finite[block] = ok ? 1 : 0;
        };
      }};
  auto texture = detail::bake_paint_pngs(model, scene, detail::BakedImages::base_color_only, 0, side);
  if (!texture) return std::unexpected(texture.error());
  if (std::ranges::find(finite, std::uint8_t{0}) != finite.end()) return std::unexpected(invalid_geometry());
  if (faces_written == 0) return std::unexpected(nothing_visible());

  // The text, in order: the head, then the blocks one after another.
  detail::ExportText head;
  head.append("# Asteva Rulka OBJ\n");
  if (unit_label) {
    head.append("# Project unit: ");
    head.append(*unit_label);
    head.push('\n');
  }
  head.append("mtllib ");
  head.append(base);
  head.append(".mtl\n");
  std::size_t size = head.size();
  for (const detail::ExportText& block : blocks) size += block.size();
  std::vector<std::uint8_t> obj;
  detail::reserve_large(obj, size);
  obj.insert(obj.end(), head.view().begin(), head.view().end());
  for (detail::ExportText& block : blocks) {
    obj.insert(obj.end(), block.view().begin(), block.view().end());
    block = {};
  }

  std::string mtl =
      "# Asteva Rulka MTL\n"
      "newmtl asteva_rulka_painted\n"
      "Ka 1.000 1.000 1.000\n"
      "Kd 1.000 1.000 1.000\n"
      "Ks 0.000 0.000 0.000\n"
      "d 1.000\n"
      "illum 2\n"
      "map_Kd ";
  mtl += base + "_paint.png\n";
  // Texels below alpha 255 reach readers only through the texture's alpha.
  if (any_translucent_face(objects, texture->layout, detail::FaceTexelAlpha(model))) {
    mtl += "map_d " + base + "_paint.png\n";
  }

  std::vector<ExportFile> files;
  files.push_back({base + ".obj", std::move(obj), texture->detail});
  files.push_back({base + ".mtl", text_bytes(mtl), texture->detail});
  files.push_back({base + "_paint.png", std::move(texture->base_color), texture->detail});
  return files;
}

}  // namespace rulka::format
