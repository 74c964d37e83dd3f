/*
 * Turns SVG solids into an import edit holding new scene objects, either one per shape or a single
 * merged one, and the full material list. The document is only read; materials and names are
 * worked out on copies that grow during the loop, so later shapes can reuse a fill added for an
 * earlier one. UV workspaces are made in a second pass, after merging, because they must cover the
 * finished mesh.
 */
#include "rulka/core/scene/svg_shapes_import.hpp"

#include <cstddef>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/document/object_names.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"

namespace rulka {
namespace {

// The importer's own placeholder names ("SVG Shape 3") say nothing about the
// shape, so objects are named after the file instead. The test is on this
// English text whatever the interface language.
bool is_generated_shape_name(const std::string& name) {
  constexpr std::string_view kPrefix = "SVG Shape ";
  // Text after the prefix is not checked, so "SVG Shape Logo" counts as generated too.
  return name.size() >= 10 && name.starts_with(kPrefix);
}

// Exact float equality: a NaN component never matches.
std::optional<Uuid> reusable_fill_material(const std::vector<Material>& materials, const ColorRgba& color) {
  // The first match in list order wins. Only family and color are compared, so a material with
  // another roughness is still reused.
  for (const Material& material : materials) {
    if (material.family == MaterialFamily::matte && material.color == color) return material.id;
  }
  return std::nullopt;
}

Material new_fill_material(std::string name, const ColorRgba& color) {
  Material material;
  material.id = new_uuid();
  material.name = std::move(name);
  material.color = color;
  // Must be the family reusable_fill_material() looks for, or each further shape of the same color
  // would add another material.
  material.family = MaterialFamily::matte;
  material.roughness = 0.72f;
  return material;
}

// Faces refer to vertices by id, so nothing needs renumbering, but ids must not repeat between the
// two meshes.
void append_mesh(Mesh& into, Mesh&& from) {
  for (Vertex& vertex : from.vertices) into.vertices.push_back(std::move(vertex));
  for (Edge& edge : from.edges) into.edges.push_back(std::move(edge));
  for (Face& face : from.faces) into.faces.push_back(std::move(face));
}

}  // namespace

edit::ImportSvg import_svg_shapes(const Document& document, std::span<const SvgSolid> shapes, std::string_view stem,
                                  bool combine, std::string_view fill_text, std::string_view shape_text) {
  std::vector<Material> materials = document.model.materials;
  std::unordered_set<std::string> material_names;
  for (const Material& material : materials) material_names.insert(material.name);
  std::unordered_set<std::string> object_names;
  for (const SceneObject& object : document.model.objects) object_names.insert(object.name);

  std::vector<SceneObject> created;
  for (std::size_t k = 1; k <= shapes.size(); ++k) {
    const SvgSolid& shape = shapes[k - 1];

    std::optional<Uuid> material_id = reusable_fill_material(materials, shape.color);
    if (!material_id) {
      // An unnamed shape with source index 4 and the texts "Shape" and "Fill" asks for the
      // material name "Shape 5 Fill".
      const std::string label =
          !shape.name.empty() ? shape.name : std::string(shape_text) + " " + std::to_string(shape.source_index + 1);
      materials.push_back(
          new_fill_material(make_unique_name(label + " " + std::string(fill_text), material_names), shape.color));
      material_id = materials.back().id;
    }

    std::string base;
    if (!shape.name.empty() && !is_generated_shape_name(shape.name)) {
      base = shape.name;
    } else if (shapes.size() == 1) {
      base = std::string(stem);
    } else {
      // k counts named shapes as well: with the stem "logo" and only the second of three shapes
      // named "Star", the base names are "logo 1", "Star" and "logo 3".
      base = std::string(stem) + " " + std::to_string(k);
    }
    SceneObject object = new_scene_object(make_unique_name(base, object_names));
    object.mesh = shape.mesh;
    // Done before any merging, so each shape's faces keep their own fill inside a combined mesh.
    for (Face& face : object.mesh.faces) face.material_id = material_id;

    // A combined import keeps the first object and its mesh id; later
    // shapes contribute their elements (and keep their names taken).
    if (combine && !created.empty()) {
      append_mesh(created.front().mesh, std::move(object.mesh));
    } else {
      created.push_back(std::move(object));
    }
  }

  edit::ImportSvg result;
  result.objects.reserve(created.size());
  // New objects go behind the existing ones: with 5 in the document, three new ones get the
  // indices 5, 6 and 7.
  const std::size_t first_index = document.model.objects.size();
  for (std::size_t i = 0; i < created.size(); ++i) {
    SceneObject& object = created[i];
    object.uv_workspace = new_uv_workspace(object.mesh);
    result.objects.push_back(ObjectInsertion{std::move(object), first_index + i});
  }
  result.materials = std::move(materials);
  return result;
}

}  // namespace rulka
