// The writer's layout, read as it was written. Notation: an object is "new"
// when the reference to it is the next object number, which must then begin
// where the previous object ended (the offset table agreeing); a key word
// and a vertex id are new at their first use and referred to afterwards.
// The walk follows the writer's own (mesh_blob_write.cpp): a container, its
// keys, then its values in order, each value's objects before the next.
#include "package/mesh_blob_layout.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "float/narrow.hpp"
#include "plist/big_endian.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/core/geometry/unit_interval.hpp"

namespace rulka::format {
namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kTrailerBytes = 32;
constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
constexpr std::uint32_t kNotVertex = ~std::uint32_t{0};
// Materials a mesh refers to by id (faces and paint cells): a document has
// few. More than this and the checking reader takes the blob.
constexpr std::size_t kMostMaterialIds = 256;

enum Key : std::uint8_t {
  // clang-format off
  kId, kVertices, kEdges, kFaces, kPosition, kX, kY, kZ, kVertexIds, kCrease, kMaterialId, kUvs, kPaintGrid,
  kSubdivisions, kColumns, kRows, kCells, kNullCell, kKeyCount
  // clang-format on
};
// Each shorter than 15 bytes, so its string object is one marker byte and
// the text.
constexpr std::array<std::string_view, kKeyCount> kKeyTexts{
    "id",     "vertices",   "edges", "faces",     "position",     "x",       "y",    "z",     "vertexIDs",
    "crease", "materialID", "uvs",   "paintGrid", "subdivisions", "columns", "rows", "cells", "$null"};

// kRef and kOffset: the widths of references and offsets when known at
// compile time (0: read from the trailer); a big mesh's blob has 4-byte ones,
// and every object visit reads several.
template <std::size_t kRef, std::size_t kOffset>
class LayoutReader {
 public:
  LayoutReader(std::span<const std::uint8_t> list, std::size_t table, std::uint64_t count, std::size_t ref_size,
               std::size_t offset_size, PaintCellBudget& budget)
      : bytes_(list.data()),
        table_(table),
        count_(count),
        ref_size_(ref_size),
        offset_size_(offset_size),
        budget_(budget) {
    keys_.fill(kUnknown);
  }

  bool mesh(Mesh& out) {
    std::size_t entries = 0;
    std::size_t refs = 0;
    if (!container(0xD, entries, refs) || entries != 4) return false;
    if (!key(slot(refs, 0), kId) || !key(slot(refs, 1), kVertices) || !key(slot(refs, 2), kEdges) ||
        !key(slot(refs, 3), kFaces) || !new_uuid(slot(refs, 4), out.id)) {
      return false;
    }
    if (!list(slot(refs, 5), out.vertices, [&](std::size_t at, Vertex& v) { return vertex(at, v); })) return false;
    index_vertices();
    if (!list(slot(refs, 6), out.edges, [&](std::size_t at, Edge& e) { return edge(at, e, out.vertices); })) {
      return false;
    }
    return list(slot(refs, 7), out.faces, [&](std::size_t at, Face& f) { return face(at, f, out.vertices); });
  }

  // Every object read, up to the offset table.
  bool finished() const { return next_ == count_ && pos_ == table_; }

 private:
  std::size_t ref_size() const { return kRef != 0 ? kRef : ref_size_; }
  std::size_t offset_size() const { return kOffset != 0 ? kOffset : offset_size_; }
  std::uint64_t read(std::size_t at, std::size_t width) const { return read_big_endian(bytes_ + at, width); }
  std::size_t slot(std::size_t refs, std::size_t i) const { return refs + i * ref_size(); }
  std::uint64_t ref_at(std::size_t at) const { return read(at, ref_size()); }

  // Object next_ begins at pos_, where its offset says it does.
  bool begin() {
    if (next_ >= count_ || pos_ >= table_) return false;
    if (read(table_ + static_cast<std::size_t>(next_) * offset_size(), offset_size()) != pos_) return false;
    ++next_;
    return true;
  }

  // The reference at `at` names the next object, which begins here.
  bool begin_new(std::size_t at) { return ref_at(at) == next_ && begin(); }

  // A new array (0xA) or dictionary (0xD): its size and where its references begin.
  bool container(std::uint8_t type, std::size_t& size, std::size_t& refs) {
    if (!begin()) return false;
    const std::uint8_t marker = bytes_[pos_];
    if (marker >> 4 != type) return false;
    std::size_t at = pos_ + 1;
    std::uint64_t count = marker & 0x0F;
    if (count == 0x0F) {
      if (at >= table_) return false;
      const std::uint8_t count_marker = bytes_[at];
      if ((count_marker & 0xF0) != 0x10 || (count_marker & 0x0F) > 3) return false;
      const std::size_t width = std::size_t{1} << (count_marker & 0x0F);
      if (table_ - (at + 1) < width) return false;
      count = read(at + 1, width);
      at += 1 + width;
    }
    const std::uint64_t room = table_ - at;
    const std::uint64_t slots = type == 0xD ? 2 * count : count;
    if (count > room || slots * ref_size() > room) return false;
    size = static_cast<std::size_t>(count);
    refs = at;
    pos_ = at + static_cast<std::size_t>(slots) * ref_size();
    return true;
  }

  // Whether the reference at `at` names key word `k`: its object once
  // known, else a new string that holds it (not consumed).
  bool names(std::size_t at, Key k) const {
    const std::uint64_t ref = ref_at(at);
    if (keys_[k] != kUnknown) return ref == keys_[k];
    const std::string_view text = kKeyTexts[k];
    return ref == next_ && table_ - pos_ > text.size() && bytes_[pos_] == (0x50 | text.size()) &&
           std::memcmp(bytes_ + pos_ + 1, text.data(), text.size()) == 0;
  }

  // Key word `k` at `at`, read when new.
  bool key(std::size_t at, Key k) {
    if (!names(at, k)) return false;
    if (keys_[k] != kUnknown) return true;
    const std::uint64_t object = next_;
    if (!begin()) return false;
    pos_ += 1 + kKeyTexts[k].size();
    keys_[k] = object;
    return true;
  }

  // A new id string: 36 characters that parse as a UUID.
  bool new_uuid(std::size_t at, Uuid& out) {
    if (!begin_new(at)) return false;
    if (table_ - pos_ < 39 || bytes_[pos_] != 0x5F || bytes_[pos_ + 1] != 0x10 || bytes_[pos_ + 2] != 36) return false;
    const auto id = parse_uuid(std::string_view(reinterpret_cast<const char*>(bytes_ + pos_ + 3), 36));
    if (!id) return false;
    out = *id;
    pos_ += 39;
    return true;
  }

  // A material id: new, or one read before as a material.
  bool material(std::size_t at, Uuid& out) {
    const std::uint64_t ref = ref_at(at);
    if (ref != next_) {
      for (const auto& [object, id] : materials_) {
        if (object == ref) {
          out = id;
          return true;
        }
      }
      return false;
    }
    if (materials_.size() == kMostMaterialIds || !new_uuid(at, out)) return false;
    materials_.emplace_back(ref, out);
    return true;
  }

  bool real(std::size_t at, float& out) {
    if (!begin_new(at)) return false;
    if (table_ - pos_ < 9 || bytes_[pos_] != 0x23) return false;
    const auto value = stored_f32(std::bit_cast<double>(read(pos_ + 1, 8)));
    if (!value) return false;
    out = *value;
    pos_ += 9;
    return true;
  }

  // A grid count: an integer of 1, 2 or 4 bytes.
  bool count(std::size_t at, std::optional<std::int64_t>& out) {
    if (!begin_new(at)) return false;
    const std::uint8_t marker = bytes_[pos_];
    if (marker < 0x10 || marker > 0x12) return false;
    const std::size_t width = std::size_t{1} << (marker & 0x0F);
    if (table_ - (pos_ + 1) < width) return false;
    out = static_cast<std::int64_t>(read(pos_ + 1, width));
    pos_ += 1 + width;
    return true;
  }

  // A new array whose elements `read_element` reads from their reference slots.
  template <class T, class ReadElement>
  bool list(std::size_t at, std::vector<T>& out, ReadElement&& read_element) {
    std::size_t size = 0;
    std::size_t refs = 0;
    if (ref_at(at) != next_ || !container(0xA, size, refs)) return false;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      if (!read_element(slot(refs, i), out.emplace_back())) return false;
    }
    return true;
  }

  // A new dictionary of `entries` members.
  bool record(std::size_t at, std::size_t& entries, std::size_t& refs) {
    return ref_at(at) == next_ && container(0xD, entries, refs);
  }

  bool vector3(std::size_t at, Vector3& out) {
    std::size_t entries = 0;
    std::size_t refs = 0;
    return record(at, entries, refs) && entries == 3 && key(slot(refs, 0), kX) && key(slot(refs, 1), kY) &&
           key(slot(refs, 2), kZ) && real(slot(refs, 3), out.x) && real(slot(refs, 4), out.y) &&
           real(slot(refs, 5), out.z);
  }

  bool vector2(std::size_t at, Vector2& out) {
    std::size_t entries = 0;
    std::size_t refs = 0;
    return record(at, entries, refs) && entries == 2 && key(slot(refs, 0), kX) && key(slot(refs, 1), kY) &&
           real(slot(refs, 2), out.x) && real(slot(refs, 3), out.y);
  }

  bool vertex(std::size_t at, Vertex& out) {
    std::size_t entries = 0;
    std::size_t refs = 0;
    if (!record(at, entries, refs) || entries != 2 || !key(slot(refs, 0), kId) || !key(slot(refs, 1), kPosition)) {
      return false;
    }
    const std::uint64_t object = next_;
    if (!new_uuid(slot(refs, 2), out.id)) return false;
    vertex_objects_.push_back(object);
    return vector3(slot(refs, 3), out.position);
  }

  // Vertex index by the object number of its id string.
  void index_vertices() {
    if (vertex_objects_.empty()) return;
    first_vertex_object_ = vertex_objects_.front();
    vertex_at_.assign(static_cast<std::size_t>(vertex_objects_.back() - first_vertex_object_ + 1), kNotVertex);
    for (std::size_t i = 0; i < vertex_objects_.size(); ++i) {
      vertex_at_[static_cast<std::size_t>(vertex_objects_[i] - first_vertex_object_)] = static_cast<std::uint32_t>(i);
    }
  }

  // The ids a face or an edge lists: each one of the mesh's vertex ids.
  bool corners(std::size_t at, std::vector<Uuid>& out, const std::vector<Vertex>& vertices) {
    std::size_t size = 0;
    std::size_t refs = 0;
    if (ref_at(at) != next_ || !container(0xA, size, refs)) return false;
    out.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint64_t offset = ref_at(slot(refs, i)) - first_vertex_object_;
      if (offset >= vertex_at_.size()) return false;
      const std::uint32_t vertex = vertex_at_[static_cast<std::size_t>(offset)];
      if (vertex == kNotVertex) return false;
      out[i] = vertices[vertex].id;
    }
    return true;
  }

  bool edge(std::size_t at, Edge& out, const std::vector<Vertex>& vertices) {
    std::size_t entries = 0;
    std::size_t refs = 0;
    if (!record(at, entries, refs) || entries < 2 || entries > 3 || !key(slot(refs, 0), kId) ||
        !key(slot(refs, 1), kVertexIds) || (entries == 3 && !key(slot(refs, 2), kCrease))) {
      return false;
    }
    if (!new_uuid(slot(refs, entries), out.id) || !corners(slot(refs, entries + 1), out.vertex_ids, vertices) ||
        out.vertex_ids.size() != 2) {
      return false;
    }
    if (entries == 2) return true;
    float stored = 0;
    if (!real(slot(refs, 5), stored)) return false;
    // A crease the checking reader would clamp is damage it reports.
    out.crease = clamp_unit_or_zero(stored);
    return out.crease == stored;
  }

  bool face(std::size_t at, Face& out, const std::vector<Vertex>& vertices) {
    std::size_t entries = 0;
    std::size_t refs = 0;
    if (!record(at, entries, refs) || entries < 3 || entries > 5 || !key(slot(refs, 0), kId) ||
        !key(slot(refs, 1), kVertexIds)) {
      return false;
    }
    // The optional members, as the writer gives them: a material before the
    // uvs, a paint grid after them.
    const bool has_material = entries == 5 || (entries == 4 && names(slot(refs, 2), kMaterialId));
    const bool has_grid = entries == 5 || (entries == 4 && !has_material);
    std::size_t k = 2;
    if (has_material && !key(slot(refs, k++), kMaterialId)) return false;
    if (!key(slot(refs, k++), kUvs)) return false;
    if (has_grid && !key(slot(refs, k++), kPaintGrid)) return false;
    std::size_t value = entries;
    if (!new_uuid(slot(refs, value++), out.id) || !corners(slot(refs, value++), out.vertex_ids, vertices) ||
        out.vertex_ids.size() < 3) {
      return false;
    }
    if (has_material && !material(slot(refs, value++), out.material_id.emplace())) return false;
    if (!list(slot(refs, value++), out.uvs, [&](std::size_t a, Vector2& uv) { return vector2(a, uv); })) return false;
    return !has_grid || grid(slot(refs, value), out.paint_grid);
  }

  bool cell(std::size_t at, std::optional<Uuid>& out) {
    if (names(at, kNullCell)) {
      out.reset();
      return key(at, kNullCell);
    }
    return material(at, out.emplace());
  }

  bool grid(std::size_t at, std::optional<StoredGrid>& out) {
    std::size_t entries = 0;
    std::size_t refs = 0;
    if (!record(at, entries, refs) || entries != 4 || !key(slot(refs, 0), kSubdivisions) ||
        !key(slot(refs, 1), kColumns) || !key(slot(refs, 2), kRows) || !key(slot(refs, 3), kCells)) {
      return false;
    }
    RawStoredGrid raw;
    if (!count(slot(refs, 4), raw.subdivisions) || !count(slot(refs, 5), raw.columns) ||
        !count(slot(refs, 6), raw.rows) ||
        !list(slot(refs, 7), raw.cells.emplace(), [&](std::size_t a, std::optional<Uuid>& c) { return cell(a, c); })) {
      return false;
    }
    // A grid the checking reader would complete is damage it reports.
    if (!is_normal_stored_grid(raw)) return false;
    auto normalized = normalize_stored_grid(std::move(raw), budget_);
    if (!normalized) return false;
    out = std::move(*normalized);
    return true;
  }

  const std::uint8_t* bytes_;
  const std::size_t table_;
  const std::uint64_t count_;
  const std::size_t ref_size_;
  const std::size_t offset_size_;
  PaintCellBudget& budget_;
  std::size_t pos_ = kHeaderBytes;  // where object next_ begins
  std::uint64_t next_ = 0;
  std::array<std::uint64_t, kKeyCount> keys_{};
  std::vector<std::uint64_t> vertex_objects_;
  std::uint64_t first_vertex_object_ = 0;
  std::vector<std::uint32_t> vertex_at_;  // by object number less first_vertex_object_
  std::vector<std::pair<std::uint64_t, Uuid>> materials_;
};

bool is_width(std::size_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

}  // namespace

std::optional<Mesh> read_written_mesh_layout(std::span<const std::uint8_t> list, PaintCellBudget& budget) {
  constexpr std::string_view kMagic = "bplist00";
  if (list.size() < kHeaderBytes + kTrailerBytes + 2 || std::memcmp(list.data(), kMagic.data(), kMagic.size()) != 0) {
    return std::nullopt;
  }
  const std::size_t trailer = list.size() - kTrailerBytes;
  const std::size_t offset_size = list[trailer + 6];
  const std::size_t ref_size = list[trailer + 7];
  const std::uint64_t count = read_big_endian(list.data() + trailer + 8, 8);
  const std::uint64_t top = read_big_endian(list.data() + trailer + 16, 8);
  const std::uint64_t table = read_big_endian(list.data() + trailer + 24, 8);
  // The writer's trailer: the root first, the table right after the
  // objects and holding exactly one offset per object.
  if (!is_width(offset_size) || !is_width(ref_size) || count == 0 || top != 0 || table <= kHeaderBytes ||
      table > trailer || (trailer - table) % offset_size != 0 || (trailer - table) / offset_size != count) {
    return std::nullopt;
  }
  PaintCellBudget spent = budget;
  Mesh mesh;
  const auto read = [&]<std::size_t kRef, std::size_t kOffset>() {
    LayoutReader<kRef, kOffset> reader(list, static_cast<std::size_t>(table), count, ref_size, offset_size, spent);
    return reader.mesh(mesh) && reader.finished();
  };
  const bool read_whole =
      ref_size == 4 && offset_size == 4 ? read.template operator()<4, 4>() : read.template operator()<0, 0>();
  if (!read_whole) return std::nullopt;
  budget = spent;
  return mesh;
}

}  // namespace rulka::format
