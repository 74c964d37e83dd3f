#include "rulka/format/export/obj.hpp"

#include "export/export_errors.hpp"
#include "export/export_mesh.hpp"
#include "export/fixed_text.hpp"
#include "export/texture_bake.hpp"
#include "rulka/format/export/placement.hpp"
#include "rulka/format/export/texture.hpp"

namespace rulka::format {
namespace {

constexpr std::string_view kMaterialName = "asteva_rulka_painted";

std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

std::expected<std::vector<ExportFile>, ExportError> write_obj_textured(const ProjectModel& model,
                                                                       std::string_view base_name,
                                                                       float position_factor,
                                                                       std::optional<std::string_view> unit_label) {
  const std::string base = export_file_base(base_name);
  const detail::StoredExportScene scene = detail::stored_export_scene(model);
  auto texture = detail::bake_paint_pngs(model, scene, detail::BakedImages::base_color_only);
  if (!texture) return std::unexpected(texture.error());

  detail::ExportText obj;
  obj.append("# Asteva Rulka OBJ\n");
  if (unit_label) {
    obj.append("# Project unit: ");
    obj.append(*unit_label);
    obj.push('\n');
  }
  obj.append("mtllib ");
  obj.append(base);
  obj.append(".mtl\n");

  const ObjectIndex object_index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, object_index);
  std::uint64_t next_vertex = 1;
  std::uint64_t next_uv = 1;
  std::size_t faces_written = 0;
  for (std::size_t i = 0; i < scene.objects.size(); ++i) {
    const SceneObject& object = *scene.objects[i];
    const detail::ExportMesh& mesh = scene.meshes[i];
    const detail::FaceAtlasCoordinates& atlas = texture->face_coordinates[i];
    obj.append("o ");
    obj.append(sanitize_object_name(object.name));
    obj.push('\n');
    const ExportPlacement placement = export_placement(placer, object, position_factor);
    // A mirroring placement writes each fan triangle backwards (0, i + 1, i).
    const std::size_t second = placement_mirrors(placement) ? 2 : 1;
    obj.reserve_more(object.mesh.vertices.size() * 40 + mesh.face_count() * 120);
    // Every stored vertex, also those only hidden or unusable faces use: the
    // corners name them by their place in the vertex list.
    for (const Vertex& vertex : object.mesh.vertices) {
      const Vector3 p = to_export_space(placement, vertex.position);
      if (!is_finite(p)) return std::unexpected(invalid_geometry());
      obj.append("v ");
      obj.fixed6(p.x);
      obj.push(' ');
      obj.fixed6(p.y);
      obj.push(' ');
      obj.fixed6(p.z);
      obj.push('\n');
    }
    for (std::size_t f = 0; f < mesh.face_count(); ++f) {
      const std::span<const Vector2> uvs = atlas.of(mesh.source_face(f));
      const std::span<const std::uint32_t> corners = mesh.vertices(f);
      const std::size_t k = corners.size();
      if (uvs.size() != k) continue;
      for (const Vector2 uv : uvs) {
        obj.append("vt ");
        obj.fixed6(uv.x);
        obj.push(' ');
        obj.fixed6(uv.y);
        obj.push('\n');
      }
      obj.append("usemtl ");
      obj.append(kMaterialName);
      obj.push('\n');
      const auto corner = [&](std::size_t c) {
        obj.decimal(next_vertex + corners[c]);
        obj.push('/');
        obj.decimal(next_uv + c);
      };
      for (std::size_t c = 1; c + 1 < k; ++c) {
        obj.append("f ");
        corner(0);
        obj.push(' ');
        corner(c - 1 + second);
        obj.push(' ');
        corner(c + 2 - second);
        obj.push('\n');
      }
      next_uv += k;
      ++faces_written;
    }
    next_vertex += object.mesh.vertices.size();
  }

  if (faces_written == 0) return std::unexpected(nothing_visible());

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

  std::vector<ExportFile> files;
  files.push_back({base + ".obj", obj.take(), texture->detail});
  files.push_back({base + ".mtl", text_bytes(mtl), texture->detail});
  files.push_back({base + "_paint.png", std::move(texture->base_color), texture->detail});
  return files;
}

}  // namespace rulka::format
