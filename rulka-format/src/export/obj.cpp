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
  auto texture = detail::bake_paint_pngs(model, detail::BakedImages::base_color_only);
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
  std::vector<std::uint64_t> corners;
  for (const SceneObject* object : visible_export_objects(model)) {
    const auto view = detail::ExportMeshView::stored(*object);
    const Mesh& mesh = view.mesh();
    obj.append("o ");
    obj.append(sanitize_object_name(object->name));
    obj.push('\n');
    const ExportPlacement placement = export_placement(placer, *object, position_factor);
    obj.reserve_more(mesh.vertices.size() * 40 + mesh.faces.size() * 120);
    for (const Vertex& vertex : mesh.vertices) {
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
    const VertexIdIndex vertex_index(mesh.vertices);
    for (const Face& face : mesh.faces) {
      if (view.skips(face) || texture->face_uvs.empty()) continue;
      const auto uvs = texture->face_uvs.find(face.id);
      if (!uvs) continue;
      if (!collect_vertex_indices(face.vertex_ids, vertex_index, corners)) continue;
      const std::size_t k = corners.size();
      if (k < 3 || uvs->size() != k) continue;
      for (const Vector2 uv : *uvs) {
        obj.append("vt ");
        obj.fixed6(uv.x);
        obj.push(' ');
        obj.fixed6(uv.y);
        obj.push('\n');
      }
      obj.append("usemtl ");
      obj.append(kMaterialName);
      obj.push('\n');
      const auto corner = [&](std::size_t i) {
        obj.decimal(next_vertex + corners[i]);
        obj.push('/');
        obj.decimal(next_uv + i);
      };
      for (std::size_t i = 1; i + 1 < k; ++i) {
        obj.append("f ");
        corner(0);
        obj.push(' ');
        corner(i);
        obj.push(' ');
        corner(i + 1);
        obj.push('\n');
      }
      next_uv += k;
      ++faces_written;
    }
    next_vertex += mesh.vertices.size();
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
