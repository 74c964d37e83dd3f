// Encodes a mesh straight into a binary property list. The objects are
// numbered exactly as the writer of a value tree numbers the tree of the
// mesh (keys in table order, optional fields left out, cells as their stored
// strings), so the bytes are the same; no tree is made, which keeps saving
// big meshes fast.
#include <array>
#include <optional>

#include "package/mesh_blob_encoder.hpp"
#include "plist/binary_emit.hpp"
#include "rulka/format/mesh_blob.hpp"

namespace rulka::format {
namespace {

// One walk over the mesh, first with the counter, then with the emitter.
template <class Out>
class MeshWalk {
 public:
  explicit MeshWalk(Out& out) : out_(out) {}

  PlistRef mesh(const Mesh& mesh) {
    const auto root = out_.dictionary(4);
    keys(root, {kId, kVertices, kEdges, kFaces});
    out_.fill(root, 4, out_.uuid_string(mesh.id));
    // A record's own id and the vertex ids it lists.
    const auto ids_of = [&](const auto& record) {
      out_.prefetch_uuid(record.id);
      if constexpr (requires { record.vertex_ids; }) {
        for (const Uuid& id : record.vertex_ids) out_.prefetch_uuid(id);
      }
    };
    out_.fill(root, 5,
              records(
                  mesh.vertices, [&](const Vertex& v) { return vertex(v); }, ids_of));
    out_.fill(root, 6,
              records(
                  mesh.edges, [&](const Edge& e) { return edge(e); }, ids_of));
    out_.fill(root, 7,
              records(
                  mesh.faces, [&](const Face& f) { return face(f); }, ids_of));
    return root.ref;
  }

 private:
  enum Key : std::uint8_t {
    // clang-format off
    kId, kVertices, kEdges, kFaces, kPosition, kX, kY, kZ, kVertexIds, kCrease, kMaterialId, kUvs, kPaintGrid,
    kSubdivisions, kColumns, kRows, kCells, kNullCell, kKeyCount
    // clang-format on
  };
  static constexpr std::array<std::string_view, kKeyCount> kKeyTexts{
      "id",     "vertices",   "edges", "faces",     "position",     "x",       "y",    "z",     "vertexIDs",
      "crease", "materialID", "uvs",   "paintGrid", "subdivisions", "columns", "rows", "cells", "$null"};

  // A fixed word is given once, where it is first used; later uses refer to
  // its object. Both walks cache alike, so they give the same strings.
  PlistRef key(Key k) {
    auto& ref = key_refs_[k];
    if (!ref) ref = *out_.string(kKeyTexts[k]);  // plain ASCII: cannot fail
    return *ref;
  }

  // Keys first, as a dictionary numbers them before its values.
  void keys(const PlistContainer& record, std::initializer_list<Key> names) {
    std::size_t slot = 0;
    for (const Key k : names) out_.fill(record, slot++, key(k));
  }

  template <class T, class Write>
  PlistRef records(const std::vector<T>& items, Write&& write) {
    return records(items, write, [](const T&) {});
  }

  // `ahead` is shown each record a few records before it is written, so the
  // id lookups of a big mesh wait on memory side by side, not one by one.
  template <class T, class Write, class Ahead>
  PlistRef records(const std::vector<T>& items, Write&& write, Ahead&& ahead) {
    static constexpr std::size_t kAhead = 8;
    const auto array = out_.array(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i + kAhead < items.size()) ahead(items[i + kAhead]);
      out_.fill(array, i, write(items[i]));
    }
    return array.ref;
  }

  PlistRef real(float value) { return out_.real(static_cast<double>(value)); }

  PlistRef id_list(const std::vector<Uuid>& ids) {
    return records(ids, [&](const Uuid& id) { return out_.uuid_string(id); });
  }

  PlistRef vector3(const Vector3& v) {
    const auto d = out_.dictionary(3);
    keys(d, {kX, kY, kZ});
    out_.fill(d, 3, real(v.x));
    out_.fill(d, 4, real(v.y));
    out_.fill(d, 5, real(v.z));
    return d.ref;
  }

  PlistRef vector2(const Vector2& v) {
    const auto d = out_.dictionary(2);
    keys(d, {kX, kY});
    out_.fill(d, 2, real(v.x));
    out_.fill(d, 3, real(v.y));
    return d.ref;
  }

  PlistRef vertex(const Vertex& vertex) {
    const auto d = out_.dictionary(2);
    keys(d, {kId, kPosition});
    out_.fill(d, 2, out_.uuid_string(vertex.id));
    out_.fill(d, 3, vector3(vertex.position));
    return d.ref;
  }

  PlistRef edge(const Edge& edge) {
    // A NaN crease is kept, as a NaN real.
    const bool crease = !(edge.crease <= 0.0f);
    const std::size_t count = crease ? 3 : 2;
    const auto d = out_.dictionary(count);
    if (crease)
      keys(d, {kId, kVertexIds, kCrease});
    else
      keys(d, {kId, kVertexIds});
    out_.fill(d, count, out_.uuid_string(edge.id));
    out_.fill(d, count + 1, id_list(edge.vertex_ids));
    if (crease) out_.fill(d, count + 2, real(edge.crease));
    return d.ref;
  }

  PlistRef face(const Face& face) {
    std::array<Key, 5> names{};
    std::size_t count = 0;
    names[count++] = kId;
    names[count++] = kVertexIds;
    if (face.material_id) names[count++] = kMaterialId;
    names[count++] = kUvs;
    if (face.paint_grid) names[count++] = kPaintGrid;
    const auto d = out_.dictionary(count);
    for (std::size_t i = 0; i < count; ++i) out_.fill(d, i, key(names[i]));
    std::size_t slot = count;
    out_.fill(d, slot++, out_.uuid_string(face.id));
    out_.fill(d, slot++, id_list(face.vertex_ids));
    if (face.material_id) out_.fill(d, slot++, out_.uuid_string(*face.material_id));
    out_.fill(d, slot++, records(face.uvs, [&](const Vector2& uv) { return vector2(uv); }));
    if (face.paint_grid) out_.fill(d, slot, grid(*face.paint_grid));
    return d.ref;
  }

  PlistRef grid(const StoredGrid& grid) {
    const auto d = out_.dictionary(4);
    keys(d, {kSubdivisions, kColumns, kRows, kCells});
    out_.fill(d, 4, out_.integer(PlistInteger::from_u64(grid.subdivisions)));
    out_.fill(d, 5, out_.integer(PlistInteger::from_u64(grid.columns)));
    out_.fill(d, 6, out_.integer(PlistInteger::from_u64(grid.rows)));
    out_.fill(d, 7, records(grid.cells, [&](const std::optional<Uuid>& cell) {
                return cell ? out_.uuid_string(*cell) : key(kNullCell);
              }));
    return d.ref;
  }

  Out& out_;
  std::array<std::optional<PlistRef>, kKeyCount> key_refs_{};
};

// The strings a mesh gives the writer, repeats included: ids, listed ids,
// cells and the first use of each fixed word.
std::size_t string_count(const Mesh& mesh) {
  std::size_t count = 32 + mesh.vertices.size() + mesh.edges.size() + mesh.faces.size();
  for (const Edge& edge : mesh.edges) count += edge.vertex_ids.size();
  for (const Face& face : mesh.faces) {
    count +=
        face.vertex_ids.size() + (face.material_id ? 1 : 0) + (face.paint_grid ? face.paint_grid->cells.size() : 0);
  }
  return count;
}

}  // namespace

MeshBlobEncoder::MeshBlobEncoder(const Mesh& mesh) : mesh_(mesh), own_counter_(std::in_place), counter_(*own_counter_) {
  measure();
}

MeshBlobEncoder::MeshBlobEncoder(const Mesh& mesh, BinaryPlistCounter& scratch) : mesh_(mesh), counter_(scratch) {
  measure();
}

void MeshBlobEncoder::measure() {
  counter_.clear(1 + mesh_.vertices.size() + mesh_.edges.size() + mesh_.faces.size(), string_count(mesh_));
  top_ = MeshWalk(counter_).mesh(mesh_);
}

std::uint64_t MeshBlobEncoder::size() const { return kMeshBlobMagic.size() + counter_.encoded_size(); }

void MeshBlobEncoder::append_to(Bytes& out) const {
  VectorOutput output(out);
  write_to(output);
}

void MeshBlobEncoder::write_to(ByteOutput& out) const {
  out.append(std::span(reinterpret_cast<const std::uint8_t*>(kMeshBlobMagic.data()), kMeshBlobMagic.size()));
  BinaryPlistEmitter emitter(counter_, out);
  MeshWalk(emitter).mesh(mesh_);
  emitter.finish(top_);
}

// Each object's bytes at the widest references and offsets (8 bytes each)
// and without any string shared: the root and its key words, then per
// record its dictionary, id text, lists and numbers.
std::uint64_t mesh_blob_size_bound(const Mesh& mesh) {
  std::uint64_t bound = 1024;
  bound += 208 * std::uint64_t{mesh.vertices.size()};
  for (const Edge& edge : mesh.edges) bound += 152 + 56 * std::uint64_t{edge.vertex_ids.size()};
  for (const Face& face : mesh.faces) {
    bound += 240 + 56 * std::uint64_t{face.vertex_ids.size()} + 84 * std::uint64_t{face.uvs.size()};
    if (face.paint_grid) bound += 176 + 56 * std::uint64_t{face.paint_grid->cells.size()};
  }
  return bound;
}

std::expected<Bytes, PackageError> encode_mesh_blob(const Mesh& mesh) {
  // Every string of a mesh is an id text or a fixed ASCII word and the
  // nesting is fixed, so the property-list writer has nothing to refuse.
  const MeshBlobEncoder encoder(mesh);
  Bytes out;
  out.reserve(encoder.size());
  encoder.append_to(out);
  return out;
}

}  // namespace rulka::format
