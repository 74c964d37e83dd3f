#include "rulka/format/mesh_blob.hpp"

namespace rulka::format {
namespace {

PlistValue real(float value) { return PlistValue(static_cast<double>(value)); }

PlistValue id_string(const Uuid& id) { return PlistValue(to_string(id)); }

PlistValue vector3_value(const Vector3& v) {
  PlistDictionary d;
  d.entries().reserve(3);
  d.append("x", real(v.x));
  d.append("y", real(v.y));
  d.append("z", real(v.z));
  return d;
}

PlistValue vector2_value(const Vector2& v) {
  PlistDictionary d;
  d.entries().reserve(2);
  d.append("x", real(v.x));
  d.append("y", real(v.y));
  return d;
}

PlistValue id_list(const std::vector<Uuid>& ids) {
  PlistArray array;
  array.reserve(ids.size());
  for (const Uuid& id : ids) array.push_back(id_string(id));
  return array;
}

PlistValue grid_value(const StoredGrid& grid) {
  PlistDictionary d;
  d.entries().reserve(4);
  d.append("subdivisions", PlistInteger::from_u64(grid.subdivisions));
  d.append("columns", PlistInteger::from_u64(grid.columns));
  d.append("rows", PlistInteger::from_u64(grid.rows));
  PlistArray cells;
  cells.reserve(grid.cells.size());
  for (const auto& cell : grid.cells) {
    PlistDictionary wrapped;
    if (cell) wrapped.append("Some", id_string(*cell));
    else wrapped.append("None", std::string());
    cells.push_back(std::move(wrapped));
  }
  d.append("cells", std::move(cells));
  return d;
}

}  // namespace

PlistValue mesh_plist_value(const Mesh& mesh) {
  PlistArray vertices;
  vertices.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) {
    PlistDictionary d;
    d.entries().reserve(2);
    d.append("id", id_string(vertex.id));
    d.append("position", vector3_value(vertex.position));
    vertices.push_back(std::move(d));
  }
  PlistArray edges;
  edges.reserve(mesh.edges.size());
  for (const Edge& edge : mesh.edges) {
    PlistDictionary d;
    d.entries().reserve(3);
    d.append("id", id_string(edge.id));
    d.append("vertexIDs", id_list(edge.vertex_ids));
    // A NaN crease is kept, as a NaN real.
    if (!(edge.crease <= 0.0f)) d.append("crease", real(edge.crease));
    edges.push_back(std::move(d));
  }
  PlistArray faces;
  faces.reserve(mesh.faces.size());
  for (const Face& face : mesh.faces) {
    PlistDictionary d;
    d.entries().reserve(5);
    d.append("id", id_string(face.id));
    d.append("vertexIDs", id_list(face.vertex_ids));
    if (face.material_id) d.append("materialID", id_string(*face.material_id));
    PlistArray uvs;
    uvs.reserve(face.uvs.size());
    for (const Vector2& uv : face.uvs) uvs.push_back(vector2_value(uv));
    d.append("uvs", std::move(uvs));
    if (face.paint_grid) d.append("paintGrid", grid_value(*face.paint_grid));
    faces.push_back(std::move(d));
  }
  PlistDictionary root;
  root.append("id", id_string(mesh.id));
  root.append("vertices", std::move(vertices));
  root.append("edges", std::move(edges));
  root.append("faces", std::move(faces));
  return root;
}

void rewrite_optional_fields(PlistValue& root, OptionalFieldDirection direction) {
  auto* mesh = std::get_if<PlistDictionary>(&root.value);
  if (mesh == nullptr) return;
  auto* faces_value = mesh->find("faces");
  auto* faces = faces_value ? std::get_if<PlistArray>(&faces_value->value) : nullptr;
  if (faces == nullptr) return;
  for (PlistValue& face_value : *faces) {
    auto* face = std::get_if<PlistDictionary>(&face_value.value);
    auto* grid_value = face ? face->find("paintGrid") : nullptr;
    auto* grid = grid_value ? std::get_if<PlistDictionary>(&grid_value->value) : nullptr;
    auto* cells_value = grid ? grid->find("cells") : nullptr;
    auto* cells = cells_value ? std::get_if<PlistArray>(&cells_value->value) : nullptr;
    if (cells == nullptr) continue;
    for (PlistValue& cell : *cells) {
      if (direction == OptionalFieldDirection::Writing) {
        auto* wrapped = std::get_if<PlistDictionary>(&cell.value);
        if (wrapped == nullptr) continue;
        if (const PlistValue* some = wrapped->find("Some")) {
          PlistValue copy = *some;
          cell = std::move(copy);
        } else if (wrapped->find("None") != nullptr) {
          cell = PlistValue("$null");
        }
      } else {
        auto* text = std::get_if<std::string>(&cell.value);
        if (text == nullptr) continue;
        PlistDictionary wrapped;
        if (*text == "$null") wrapped.append("None", std::string());
        else wrapped.append("Some", std::move(*text));
        cell = PlistValue(std::move(wrapped));
      }
    }
  }
}

std::expected<Bytes, PackageError> encode_mesh_blob(const Mesh& mesh) {
  PlistValue tree = mesh_plist_value(mesh);
  rewrite_optional_fields(tree, OptionalFieldDirection::Writing);
  Bytes out(kMeshBlobMagic.begin(), kMeshBlobMagic.end());
  if (auto written = append_binary_plist(out, tree); !written) {
    return std::unexpected(PackageError{PackageError::InvalidMesh{written.error().description}});
  }
  return out;
}

}  // namespace rulka::format
