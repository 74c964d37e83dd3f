// Encodes a mesh straight into a binary property list. The objects are
// numbered exactly as the writer of a value tree numbers the tree of the
// mesh (keys in table order, optional fields left out, cells as their stored
// strings), so the bytes are the same; no tree is made, which keeps saving
// big meshes fast.
#include <array>
#include <bit>
#include <optional>
#include <span>
#include <type_traits>

#include "package/mesh_blob_write.hpp"
#include "plist/binary_emit.hpp"
#include "rulka/format/package/mesh_blob.hpp"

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
    // A record's own id and the vertex ids it lists, in two steps: what
    // tells whether an id may come again (for_sharing false), then, once
    // that has arrived, the sharing table's slot of those that may.
    const auto ids_of = [&](const auto& record, bool for_sharing) {
      const auto load = [&](const Uuid& id) {
        if (for_sharing) {
          out_.prefetch_uuid(id);
        } else {
          out_.prefetch_uuid_early(id);
        }
      };
      load(record.id);
      if constexpr (requires { record.vertex_ids; }) {
        for (const Uuid& id : record.vertex_ids) load(id);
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
    return records(items, write, [](const T&, bool) {});
  }

  // `ahead` is shown each record twice before it is written, 2 kAhead and
  // kAhead records before (its second argument false, then true), so the id
  // lookups of a big mesh wait on memory side by side, not one by one.
  template <class T, class Write, class Ahead>
  PlistRef records(const std::vector<T>& items, Write&& write, Ahead&& ahead) {
    static constexpr std::size_t kAhead = 8;
    const auto look_ahead = [&](std::size_t i) {
      if (i + 2 * kAhead < items.size()) ahead(items[i + 2 * kAhead], false);
      if (i + kAhead < items.size()) ahead(items[i + kAhead], true);
    };
    // A long list's references are filled in runs: most of its slots have
    // left the emitter's chunk by the time its elements are numbered.
    static constexpr std::size_t kRun = 512;
    const auto array = out_.array(items.size());
    if (items.size() < kRun) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        look_ahead(i);
        out_.fill(array, i, write(items[i]));
      }
      return array.ref;
    }
    std::array<PlistRef, kRun> run;
    for (std::size_t i = 0; i < items.size(); ++i) {
      look_ahead(i);
      run[i % kRun] = write(items[i]);
      if (i % kRun == kRun - 1 || i + 1 == items.size()) {
        const std::size_t first = i - i % kRun;
        out_.fill_run(array, first, std::span(run.data(), i - first + 1));
      }
    }
    return array.ref;
  }

  PlistRef real(float value) { return out_.real(static_cast<double>(value)); }

  PlistRef id_list(const std::vector<Uuid>& ids) {
    return records(ids, [&](const Uuid& id) { return out_.uuid_string(id); });
  }

  PlistRef vector3(const Vector3& v) {
    if (key_refs_[kX] && key_refs_[kY] && key_refs_[kZ]) {
      return out_.template real_dictionary<3>({*key_refs_[kX], *key_refs_[kY], *key_refs_[kZ]},
                                              {double{v.x}, double{v.y}, double{v.z}});
    }
    const auto d = out_.dictionary(3);
    keys(d, {kX, kY, kZ});
    out_.fill(d, 3, real(v.x));
    out_.fill(d, 4, real(v.y));
    out_.fill(d, 5, real(v.z));
    return d.ref;
  }

  PlistRef vector2(const Vector2& v) {
    // Once their keys are numbered, a vector's objects are written at once.
    if (key_refs_[kX] && key_refs_[kY]) {
      return out_.template real_dictionary<2>({*key_refs_[kX], *key_refs_[kY]}, {double{v.x}, double{v.y}});
    }
    const auto d = out_.dictionary(2);
    keys(d, {kX, kY});
    out_.fill(d, 2, real(v.x));
    out_.fill(d, 3, real(v.y));
    return d.ref;
  }

  PlistRef vertex(const Vertex& vertex) {
    if constexpr (kWholeRecords) {
      if (out_.one_pass() && has_keys({kId, kPosition, kX, kY, kZ})) {
        return at_ref_size([&]<std::size_t R>(Width<R>) { return vertex_at<R>(vertex); });
      }
    }
    const auto d = out_.dictionary(2);
    keys(d, {kId, kPosition});
    out_.fill(d, 2, out_.uuid_string(vertex.id));
    out_.fill(d, 3, vector3(vertex.position));
    return d.ref;
  }

  PlistRef edge(const Edge& edge) {
    // A NaN crease is kept, as a NaN real.
    const bool crease = !(edge.crease <= 0.0f);
    if constexpr (kWholeRecords) {
      if (!crease && edge.vertex_ids.size() < kShortList && out_.one_pass() && has_keys({kId, kVertexIds})) {
        const std::optional<PlistRef> written = at_ref_size([&]<std::size_t R>(Width<R>) { return edge_at<R>(edge); });
        if (written) return *written;
      }
    }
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
    if constexpr (kWholeRecords) {
      if (!face.material_id && !face.paint_grid && face.vertex_ids.size() < kShortList &&
          face.uvs.size() < kShortList && out_.one_pass() && has_keys({kId, kVertexIds, kUvs, kX, kY})) {
        const std::optional<PlistRef> written = at_ref_size([&]<std::size_t R>(Width<R>) { return face_at<R>(face); });
        if (written) return *written;
      }
    }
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

  // Records of the common shapes (a vertex; an edge without crease; a face
  // without material or paint; lists of fewer than 15) are laid out whole
  // by the emitter's one pass: every object of the record sized, numbered
  // and stored at once, in the order and with the bytes the calls above
  // give. Only once their keys are numbered, and an edge or face only when
  // every id it lists is one given before (a new one would be numbered
  // inside the record).
  static constexpr bool kWholeRecords = std::is_same_v<Out, BinaryPlistEmitter>;
  static constexpr std::size_t kShortList = 15;
  static constexpr auto kIdBytes = static_cast<std::uint8_t>(plist_detail::kUuidStringBytes);
  template <std::size_t R>
  struct Width {};

  bool has_keys(std::initializer_list<Key> names) const {
    for (const Key k : names) {
      if (!key_refs_[k]) return false;
    }
    return true;
  }

  template <class Write>
  auto at_ref_size(Write&& write) {
    switch (out_.ref_size()) {
      case 1: return write(Width<1>{});
      case 2: return write(Width<2>{});
      case 4: return write(Width<4>{});
      default: return write(Width<8>{});
    }
  }

  template <std::size_t R>
  static std::uint8_t* put_ref(std::uint8_t* at, PlistRef ref) {
    BinaryPlistEmitter::store_be(at, ref, R);
    return at + R;
  }
  static std::uint8_t* put_real(std::uint8_t* at, float value) {
    at[0] = 0x23;
    BinaryPlistEmitter::store_be(at + 1, std::bit_cast<std::uint64_t>(static_cast<double>(value)), 8);
    return at + 9;
  }
  // A dictionary of keys numbered already and the given values.
  template <std::size_t R, std::size_t N>
  std::uint8_t* put_dictionary(std::uint8_t* at, const std::array<Key, N>& names,
                               const std::array<PlistRef, N>& values) const {
    *at++ = static_cast<std::uint8_t>(0xD0 | N);
    for (const Key k : names) at = put_ref<R>(at, *key_refs_[k]);
    for (const PlistRef value : values) at = put_ref<R>(at, value);
    return at;
  }
  // The record's own id: its string object right after the dictionary
  // `d`, unless given before.
  std::uint8_t* put_own_id(std::uint8_t* at, const Uuid& id, bool fresh) {
    if (!fresh) return at;
    BinaryPlistEmitter::store_uuid_string(at, id);
    return at + plist_detail::kUuidStringBytes;
  }

  // How a record begins: its dictionary `d`, its own id string (`fresh`
  // when new, then right after `d`), and `next`, the object after them.
  struct Head {
    PlistRef d = 0;
    PlistRef id = 0;
    bool fresh = false;
    PlistRef next = 0;
  };
  Head head_of(const Uuid& own) {
    Head head;
    head.d = out_.objects();
    head.id = out_.take_uuid(own, head.d + 1, head.fresh);
    head.next = head.d + (head.fresh ? 2 : 1);
    return head;
  }

  template <std::size_t R>
  PlistRef vertex_at(const Vertex& vertex) {
    constexpr std::uint8_t kDictionary = 1 + 4 * R;
    constexpr std::uint8_t kPositionBytes = 1 + 6 * R;
    const Head head = head_of(vertex.id);
    const PlistRef p = head.next;
    const std::size_t bytes = kDictionary + kPositionBytes + 27 + (head.fresh ? plist_detail::kUuidStringBytes : 0);
    const auto room = out_.put_objects(head.fresh ? 6 : 5, bytes, 9);
    std::uint8_t* sizes = room.sizes;
    *sizes++ = kDictionary;
    if (head.fresh) *sizes++ = kIdBytes;
    *sizes++ = kPositionBytes;
    *sizes++ = 9;
    *sizes = 9;
    std::uint8_t* at = put_dictionary<R, 2>(room.bytes, {kId, kPosition}, {head.id, p});
    at = put_own_id(at, vertex.id, head.fresh);
    at = put_dictionary<R, 3>(at, {kX, kY, kZ}, {p + 1, p + 2, p + 3});
    at = put_real(at, vertex.position.x);
    at = put_real(at, vertex.position.y);
    put_real(at, vertex.position.z);
    return head.d;
  }

  // The objects of the ids `ids` lists, when every one was given before.
  bool given_ids(const std::vector<Uuid>& ids, std::array<PlistRef, kShortList>& refs) const {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const std::optional<PlistRef> ref = out_.given_uuid(ids[i]);
      if (!ref) return false;
      refs[i] = *ref;
    }
    return true;
  }

  template <std::size_t R>
  static std::uint8_t* put_list(std::uint8_t* at, std::span<const PlistRef> refs) {
    *at++ = static_cast<std::uint8_t>(0xA0 | refs.size());
    for (const PlistRef ref : refs) at = put_ref<R>(at, ref);
    return at;
  }

  template <std::size_t R>
  std::optional<PlistRef> edge_at(const Edge& edge) {
    std::array<PlistRef, kShortList> listed;
    if (!given_ids(edge.vertex_ids, listed)) return std::nullopt;
    const std::size_t n = edge.vertex_ids.size();
    constexpr std::uint8_t kDictionary = 1 + 4 * R;
    const auto list_bytes = static_cast<std::uint8_t>(1 + n * R);
    const Head head = head_of(edge.id);
    const std::size_t bytes = kDictionary + list_bytes + (head.fresh ? plist_detail::kUuidStringBytes : 0);
    const auto room = out_.put_objects(head.fresh ? 3 : 2, bytes, list_bytes);
    room.sizes[0] = kDictionary;
    if (head.fresh) room.sizes[1] = kIdBytes;
    std::uint8_t* at = put_dictionary<R, 2>(room.bytes, {kId, kVertexIds}, {head.id, head.next});
    at = put_own_id(at, edge.id, head.fresh);
    put_list<R>(at, std::span(listed.data(), n));
    return head.d;
  }

  template <std::size_t R>
  std::optional<PlistRef> face_at(const Face& face) {
    std::array<PlistRef, kShortList> listed;
    if (!given_ids(face.vertex_ids, listed)) return std::nullopt;
    const std::size_t n = face.vertex_ids.size();
    const std::size_t m = face.uvs.size();
    constexpr std::uint8_t kDictionary = 1 + 6 * R;
    constexpr std::uint8_t kVectorBytes = 1 + 4 * R;
    const auto list_bytes = static_cast<std::uint8_t>(1 + n * R);
    const auto uv_list_bytes = static_cast<std::uint8_t>(1 + m * R);
    const Head head = head_of(face.id);
    const PlistRef uv_list = head.next + 1;
    const std::size_t bytes = kDictionary + list_bytes + uv_list_bytes + m * (kVectorBytes + 18) +
                              (head.fresh ? plist_detail::kUuidStringBytes : 0);
    const auto room = out_.put_objects((head.fresh ? 4 : 3) + 3 * m, bytes, m > 0 ? 9 : uv_list_bytes);
    std::uint8_t* sizes = room.sizes;
    *sizes++ = kDictionary;
    if (head.fresh) *sizes++ = kIdBytes;
    *sizes++ = list_bytes;
    // The last one's size too, in the same steps: its entry is noted again
    // when the next object begins.
    *sizes++ = uv_list_bytes;
    for (std::size_t i = 0; i < m; ++i) {
      sizes[0] = kVectorBytes;
      sizes[1] = 9;
      sizes[2] = 9;
      sizes += 3;
    }
    std::uint8_t* at = put_dictionary<R, 3>(room.bytes, {kId, kVertexIds, kUvs}, {head.id, head.next, uv_list});
    at = put_own_id(at, face.id, head.fresh);
    at = put_list<R>(at, std::span(listed.data(), n));
    *at++ = static_cast<std::uint8_t>(0xA0 | m);
    for (std::size_t i = 0; i < m; ++i) at = put_ref<R>(at, uv_list + 1 + 3 * i);
    for (std::size_t i = 0; i < m; ++i) {
      const PlistRef v = uv_list + 1 + 3 * i;
      at = put_dictionary<R, 2>(at, {kX, kY}, {v + 1, v + 2});
      at = put_real(at, face.uvs[i].x);
      at = put_real(at, face.uvs[i].y);
    }
    return head.d;
  }

  Out& out_;
  std::array<std::optional<PlistRef>, kKeyCount> key_refs_{};
};

}  // namespace

MeshShape mesh_blob_shape(const Mesh& mesh) {
  using plist_detail::marker_bytes;
  MeshShape shape;
  const std::uint64_t vertices = mesh.vertices.size();
  shape.plain_bytes += marker_bytes(vertices) + marker_bytes(mesh.edges.size()) + marker_bytes(mesh.faces.size());
  shape.slots += vertices + mesh.edges.size() + mesh.faces.size();
  // A vertex: its dictionary, its position's and three reals.
  shape.plain += 5 * vertices;
  shape.id_texts += vertices;
  shape.plain_bytes += 29 * vertices;
  shape.slots += 10 * vertices;
  shape.bound += 208 * vertices;
  for (const Edge& edge : mesh.edges) {
    const std::uint64_t ids = edge.vertex_ids.size();
    const bool crease = !(edge.crease <= 0.0f);
    shape.plain += crease ? 3 : 2;
    shape.id_texts += 1 + ids;
    shape.plain_bytes += 1 + marker_bytes(ids) + (crease ? 9 : 0);
    shape.slots += (crease ? 6 : 4) + ids;
    shape.bound += 152 + 56 * ids;
  }
  for (const Face& face : mesh.faces) {
    const std::uint64_t ids = face.vertex_ids.size();
    const std::uint64_t uvs = face.uvs.size();
    const std::uint64_t keys = 3 + (face.material_id ? 1 : 0) + (face.paint_grid ? 1 : 0);
    shape.plain += 3 + 3 * uvs;
    shape.id_texts += 1 + ids + (face.material_id ? 1 : 0);
    shape.plain_bytes += 1 + marker_bytes(ids) + marker_bytes(uvs) + 19 * uvs;
    shape.slots += 2 * keys + ids + 5 * uvs;
    shape.bound += 240 + 56 * ids + 84 * uvs;
    if (face.paint_grid) {
      const std::uint64_t cells = face.paint_grid->cells.size();
      shape.plain += 5;
      shape.id_texts += cells;
      shape.plain_bytes += 1 + 27 + marker_bytes(cells);
      shape.slots += 8 + cells;
      shape.bound += 176 + 56 * cells;
    }
  }
  return shape;
}

namespace {

// The fixed words a mesh may use (kKeyCount).
constexpr std::uint64_t kFixedWords = 18;

// The reference width of the mesh's list when its counts alone settle it:
// every object is plain, one of the fixed words or an id string, so there
// are at least the plain objects, the root's four words and one id string,
// and at most every fixed word and id string besides them.
std::optional<std::size_t> settled_ref_width(const MeshShape& shape) {
  const std::uint64_t fewest = shape.plain + 4 + 1;
  const std::uint64_t most = shape.plain + kFixedWords + shape.id_texts;
  const std::size_t width = plist_detail::width_for(fewest - 1);
  if (width != plist_detail::width_for(most - 1)) return std::nullopt;
  return width;
}

// The blob's size when every id string but those of the records is a
// repeat (a mesh without materials or paint whose records name its own
// vertices): a hint for the memory to make ready.
std::uint64_t likely_size(const Mesh& mesh, const MeshShape& shape, std::size_t ref_size) {
  const std::uint64_t ids = 1 + mesh.vertices.size() + mesh.edges.size() + mesh.faces.size();
  const std::uint64_t objects = shape.plain + kFixedWords + ids;
  const std::uint64_t offset_size = objects * 64 > 0xFFFFFFFFull ? 8 : 4;
  return kMeshBlobMagic.size() + 8 + shape.plain_bytes + ids * plist_detail::kUuidStringBytes + 100 +
         shape.slots * ref_size + objects * offset_size + 32;
}

// The ids of the mesh's records and of the mesh.
std::size_t record_ids(const Mesh& mesh) { return 1 + mesh.vertices.size() + mesh.edges.size() + mesh.faces.size(); }

bool worth_a_repeat_filter(const Mesh& mesh, std::size_t from = kRecordIdsWorthARepeatFilter) {
  return record_ids(mesh) >= from;
}

// Fills `repeats` with every id string the mesh gives the writer, in any
// order; returns about how many distinct ones may repeat (the records' own
// ids that may, and room for a few more): what the sharing table holds.
std::size_t fill_repeat_filter(const Mesh& mesh, const MeshShape& shape, UuidRepeatFilter& repeats) {
  repeats.reset(static_cast<std::size_t>(shape.id_texts));
  repeats.add(mesh.id);
  // A big mesh's records and their lists are far apart in memory, and the
  // counters are random: both are loaded a few records ahead, the lists
  // first.
  constexpr std::size_t kAhead = 8;
  const auto each = [&](const auto& records, const auto& add_record) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i + 2 * kAhead < records.size()) {
        if constexpr (requires { records[i].vertex_ids; }) {
          const auto& listed = records[i + 2 * kAhead].vertex_ids;
          if (!listed.empty()) prefetch_for_read(listed.data());
        }
      }
      if (i + kAhead < records.size()) {
        const auto& ahead = records[i + kAhead];
        repeats.prefetch(ahead.id);
        if constexpr (requires { ahead.vertex_ids; }) {
          for (const Uuid& id : ahead.vertex_ids) repeats.prefetch(id);
        }
      }
      add_record(records[i]);
    }
  };
  each(mesh.vertices, [&](const Vertex& vertex) { repeats.add(vertex.id); });
  each(mesh.edges, [&](const Edge& edge) {
    repeats.add(edge.id);
    for (const Uuid& id : edge.vertex_ids) repeats.add(id);
  });
  each(mesh.faces, [&](const Face& face) {
    repeats.add(face.id);
    for (const Uuid& id : face.vertex_ids) repeats.add(id);
    if (face.material_id) repeats.add(*face.material_id);
    if (face.paint_grid) {
      for (const std::optional<Uuid>& cell : face.paint_grid->cells) {
        if (cell) repeats.add(*cell);
      }
    }
  });
  std::size_t kept = 1024;
  const auto count = [&](const auto& records) {
    for (const auto& record : records) kept += repeats.may_repeat(record.id) ? 1 : 0;
  };
  count(mesh.vertices);
  count(mesh.edges);
  count(mesh.faces);
  return kept;
}

// The strings a mesh gives the writer, repeats included: ids, listed ids,
// cells and the first use of each fixed word.
std::size_t string_count(const MeshShape& shape) { return static_cast<std::size_t>(31 + shape.id_texts); }

}  // namespace

MeshBlobEncoder::MeshBlobEncoder(const Mesh& mesh) : mesh_(mesh), own_counter_(std::in_place), counter_(*own_counter_) {
  measure();
}

MeshBlobEncoder::MeshBlobEncoder(const Mesh& mesh, BinaryPlistCounter& scratch) : mesh_(mesh), counter_(scratch) {
  measure();
}

void MeshBlobEncoder::measure() {
  const MeshShape shape = mesh_blob_shape(mesh_);
  const bool filtered = worth_a_repeat_filter(mesh_);
  counter_.clear(filtered ? fill_repeat_filter(mesh_, shape, repeats_) : record_ids(mesh_), string_count(shape));
  if (filtered) counter_.use_repeat_filter(&repeats_);
  top_ = MeshWalk(counter_).mesh(mesh_);
  counter_.use_repeat_filter(nullptr);
}

std::uint64_t MeshBlobEncoder::size() const { return kMeshBlobMagic.size() + counter_.encoded_size(); }

void MeshBlobEncoder::append_to(Bytes& out) const {
  VectorOutput output(out);
  write_to(output);
}

void MeshBlobEncoder::write_to(ByteOutput& out) const {
  out.append(std::span(reinterpret_cast<const std::uint8_t*>(kMeshBlobMagic.data()), kMeshBlobMagic.size()));
  // Numbered as the count numbered them: the emitter follows its strings.
  BinaryPlistEmitter emitter(counter_, out);
  MeshWalk(emitter).mesh(mesh_);
  emitter.finish(top_);
}

// Each object's bytes at the widest references and offsets (8 bytes each)
// and without any string shared: the root and its key words, then per
// record its dictionary, id text, lists and numbers.
std::uint64_t mesh_blob_size_bound(const Mesh& mesh) { return mesh_blob_shape(mesh).bound; }

namespace {

// The list in one walk with references of `ref_size` bytes; the number of
// objects it numbered.
std::uint64_t write_in_one_walk(const Mesh& mesh, const MeshShape& shape, std::size_t ref_size, ByteOutput& out,
                                BinaryPlistCounter& memory, UuidRepeatFilter& repeats, std::size_t filter_from) {
  out.append(std::span(reinterpret_cast<const std::uint8_t*>(kMeshBlobMagic.data()), kMeshBlobMagic.size()));
  const bool filtered = worth_a_repeat_filter(mesh, filter_from);
  const std::size_t kept = filtered ? fill_repeat_filter(mesh, shape, repeats) : record_ids(mesh);
  const PlistOnePass pass{ref_size, shape.plain + kFixedWords + shape.id_texts, shape.bound, kept};
  BinaryPlistEmitter emitter(memory, out, pass);
  if (filtered) memory.use_repeat_filter(&repeats);
  const PlistRef top = MeshWalk(emitter).mesh(mesh);
  memory.use_repeat_filter(nullptr);
  emitter.finish(top);
  return emitter.objects();
}

}  // namespace

std::uint64_t append_mesh_blob(const Mesh& mesh, ByteOutput& out, MeshBlobScratch& scratch) {
  return append_mesh_blob(mesh, mesh_blob_shape(mesh), out, scratch);
}

std::uint64_t append_mesh_blob(const Mesh& mesh, const MeshShape& shape, ByteOutput& out, MeshBlobScratch& scratch) {
  if (const std::optional<std::size_t> width = settled_ref_width(shape)) {
    const std::uint64_t start = out.position();
    out.expect(likely_size(mesh, shape, *width));
    write_in_one_walk(mesh, shape, *width, out, scratch.plist, scratch.repeats, scratch.repeat_filter_from);
    return out.position() - start;
  }
  // The records' ids distinct and everything else a repeat: the likely
  // count of a mesh that names its own vertices.
  const std::uint64_t likely =
      shape.plain + kFixedWords + 1 + mesh.vertices.size() + mesh.edges.size() + mesh.faces.size();
  const std::size_t guess = plist_detail::width_for(likely - 1);
  // Into the output itself when it can take the blob back.
  const std::uint64_t start = out.position();
  out.expect(likely_size(mesh, shape, guess));
  if (out.rewind(start)) {
    const std::uint64_t objects =
        write_in_one_walk(mesh, shape, guess, out, scratch.plist, scratch.repeats, scratch.repeat_filter_from);
    if (plist_detail::width_for(objects - 1) == guess) return out.position() - start;
    out.rewind(start);
  } else {
    scratch.staging.clear();
    VectorOutput staged(scratch.staging);
    staged.expect(likely_size(mesh, shape, guess));
    const std::uint64_t objects =
        write_in_one_walk(mesh, shape, guess, staged, scratch.plist, scratch.repeats, scratch.repeat_filter_from);
    if (plist_detail::width_for(objects - 1) == guess) {
      out.append(scratch.staging);
      return scratch.staging.size();
    }
  }
  const MeshBlobEncoder blob(mesh, scratch.plist);
  out.expect(blob.size());
  blob.write_to(out);
  return blob.size();
}

std::expected<Bytes, PackageError> encode_mesh_blob(const Mesh& mesh) {
  // Every string of a mesh is an id text or a fixed ASCII word and the
  // nesting is fixed, so the property-list writer has nothing to refuse.
  MeshBlobScratch scratch;
  Bytes out;
  VectorOutput output(out);
  append_mesh_blob(mesh, output, scratch);
  return out;
}

}  // namespace rulka::format
