#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "float/narrow.hpp"
#include "package/mesh_blob_layout.hpp"
#include "package/mesh_blob_read.hpp"
#include "plist/binary_view.hpp"
#include "rulka/base/cores.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/core/geometry/unit_interval.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/format/json/json.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/records/record.hpp"
#include "text/utf8.hpp"

namespace rulka::format {
namespace {

// What stands where something else was expected, in the words the JSON
// readers use.
std::string describe(const PlistValue& value) {
  struct Describe {
    std::string operator()(const PlistDictionary&) const { return "map"; }
    std::string operator()(const PlistArray&) const { return "sequence"; }
    std::string operator()(const std::string& s) const { return describe_json_string(s); }
    std::string operator()(double d) const { return "floating point `" + format_json_f64(d) + "`"; }
    std::string operator()(const PlistInteger& n) const {
      return std::string("integer `") + (n.negative ? "-" : "") + std::to_string(n.magnitude) + "`";
    }
    std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
    std::string operator()(const PlistData&) const { return "byte array"; }
    std::string operator()(const PlistDate&) const { return "date"; }
    std::string operator()(const PlistUid&) const { return "uid"; }
  };
  return std::visit(Describe{}, value.value);
}

using NodeKind = BinaryPlistView::Kind;

// One bit per object number of a binary list.
class ObjectBits {
 public:
  // Called for every corner a blob lists: the growth stays out of its way.
  void set(std::uint64_t object) {
    const auto word = static_cast<std::size_t>(object / 64);
    if (word >= words_.size()) [[unlikely]]
      grow(word);
    words_[word] |= std::uint64_t{1} << (object % 64);
  }
  void merge(const ObjectBits& other) {
    if (other.words_.size() > words_.size()) words_.resize(other.words_.size());
    for (std::size_t i = 0; i < other.words_.size(); ++i) words_[i] |= other.words_[i];
  }
  // Whether every bit of `other` is set here.
  bool covers(const ObjectBits& other) const {
    for (std::size_t i = 0; i < other.words_.size(); ++i) {
      const std::uint64_t mine = i < words_.size() ? words_[i] : 0;
      if ((other.words_[i] & ~mine) != 0) return false;
    }
    return true;
  }

 private:
  [[gnu::noinline]] void grow(std::size_t word) { words_.resize(std::max(word + 1, 2 * words_.size())); }

  std::vector<std::uint64_t> words_;
};

// What a reader saw of the ids that faces and edges list, to tell without
// looking every id up whether each names a vertex of the mesh: a binary list
// the writer made stores each id text once, so a listed id whose object is a
// vertex's id names that vertex. Anything else is looked up by id.
struct ListedIds {
  ObjectBits vertex_ids;        // objects read as vertex ids
  ObjectBits listed;            // objects faces and edges list
  bool untold = false;          // a listed id whose object cannot be told (a parsed tree)
  std::size_t short_faces = 0;  // faces of fewer than three corners
  std::size_t odd_edges = 0;    // edges of other than two ids

  void merge(const ListedIds& other) {
    vertex_ids.merge(other.vertex_ids);
    listed.merge(other.listed);
    untold = untold || other.untold;
    short_faces += other.short_faces;
    odd_edges += other.odd_edges;
  }
};

// Faces and edges of `mesh` that name vertices it lacks (or have too few
// corners, or other than two ends), added to `repairs`.
void note_unusable_records(const Mesh& mesh, const ListedIds& ids, std::vector<MeshBlobRepair>& repairs) {
  if (!ids.untold && ids.short_faces == 0 && ids.odd_edges == 0 && ids.vertex_ids.covers(ids.listed)) return;
  IdSet vertices;
  vertices.reserve(mesh.vertices.size());
  for (const Vertex& vertex : mesh.vertices) vertices.insert(vertex.id);
  const auto names_vertices = [&](const std::vector<Uuid>& listed) {
    return std::ranges::all_of(listed, [&](const Uuid& id) { return vertices.contains(id); });
  };
  const auto faces = static_cast<std::size_t>(std::ranges::count_if(
      mesh.faces, [&](const Face& face) { return face.vertex_ids.size() < 3 || !names_vertices(face.vertex_ids); }));
  const auto edges = static_cast<std::size_t>(std::ranges::count_if(
      mesh.edges, [&](const Edge& edge) { return edge.vertex_ids.size() != 2 || !names_vertices(edge.vertex_ids); }));
  if (faces > 0) repairs.push_back(MeshBlobRepair{MeshBlobRepair::Kind::UnusableFaces, {}, {}, faces});
  if (edges > 0) repairs.push_back(MeshBlobRepair{MeshBlobRepair::Kind::UnusableEdges, {}, {}, edges});
}

// A key whose object cannot be told (a parsed tree's key).
constexpr std::uint64_t kNoKeyId = ~std::uint64_t{0};
// A record member not given.
constexpr std::size_t kNoEntry = ~std::size_t{0};

// A value of a parsed tree, with the calls the reader makes of a binary
// list's node, so one reader serves both.
class TreeNode {
 public:
  explicit TreeNode(const PlistValue& value) : value_(&value) {}
  NodeKind kind() const {
    switch (value_->value.index()) {
      case 0: return NodeKind::Dictionary;
      case 1: return NodeKind::Array;
      case 2: return NodeKind::String;
      case 3: return NodeKind::Real;
      case 4: return NodeKind::Integer;
      default: return NodeKind::Other;
    }
  }
  std::size_t size() const {
    if (const auto* d = std::get_if<PlistDictionary>(&value_->value)) return d->size();
    return std::get<PlistArray>(value_->value).size();
  }
  std::string_view key_text(std::size_t i, std::string&) const { return dictionary().entries()[i].first; }
  std::uint64_t key_id(std::size_t) const { return kNoKeyId; }
  std::uint64_t stored_key_id(std::size_t) const { return kNoKeyId; }
  std::uint64_t object() const { return kNoKeyId; }
  TreeNode value(std::size_t i) const { return TreeNode(dictionary().entries()[i].second); }
  TreeNode element(std::size_t i) const { return TreeNode(std::get<PlistArray>(value_->value)[i]); }
  std::string_view text(std::string&) const { return std::get<std::string>(value_->value); }
  double real() const { return std::get<double>(value_->value); }
  PlistInteger integer() const { return std::get<PlistInteger>(value_->value); }
  const PlistValue& scalar() const { return *value_; }
  void skip(std::size_t) const {}

 private:
  const PlistDictionary& dictionary() const { return std::get<PlistDictionary>(value_->value); }
  const PlistValue* value_;
};

template <class Node>
std::string describe_node(const Node& node) {
  switch (node.kind()) {
    case NodeKind::Dictionary: return "map";
    case NodeKind::Array: return "sequence";
    default: return describe(node.scalar());
  }
}

// Reads the mesh records out of a property list, a parsed tree or a binary
// list read in place. A paint-grid cell may be a stored string ("$null" or an
// id) or the one-entry dictionary form ("None" or "Some"). On failure `error`
// holds the message and where in the list it happened.
template <class Node>
class MeshReader {
 public:
  explicit MeshReader(PaintCellBudget& budget) : budget_(budget) {}

  std::string error;
  // Damage read past: each kind once, with the records it touched.
  std::vector<MeshBlobRepair> repairs;
  ListedIds listed_ids;

  static constexpr std::array<std::string_view, 4> kMeshFields{"id", "vertices", "edges", "faces"};

  bool mesh(const Node& value, Mesh& out) {
    std::uint32_t read = 0;
    const bool ok = record(value, "struct Mesh", kMeshFields, 0b0001, [&](std::size_t field, const Node& v) {
      read |= 1u << field;
      return mesh_field(field, v, out);
    });
    if (!ok) return false;
    // The writer gives every list, empty or not: one the blob lacks is
    // damage, never an empty mesh to take without a word.
    for (std::size_t field = 1; field < kMeshFields.size(); ++field) {
      if (!(read >> field & 1)) note_repair(MeshBlobRepair::Kind::MissingList, {}, kMeshFields[field]);
    }
    return true;
  }

  // One member of a mesh record, by its place in kMeshFields.
  bool mesh_field(std::size_t field, const Node& v, Mesh& out) {
    switch (field) {
      case 0: return uuid(v, out.id);
      case 1: return list(v, out.vertices, [&](const Node& e, Vertex& x) { return vertex(e, x); });
      case 2: return list(v, out.edges, [&](const Node& e, Edge& x) { return edge(e, x); });
      default: return list(v, out.faces, [&](const Node& e, Face& x) { return face(e, x); });
    }
  }

  // Faces [begin, end) of a mesh's face list, appended to `out`.
  bool face_range(const Node& value, std::size_t begin, std::size_t end, std::vector<Face>& out) {
    if (value.kind() != NodeKind::Array) return invalid_type(value, "a sequence");
    for (std::size_t i = begin; i < std::min(end, value.size()); ++i) {
      path_.push(Segment{{}, i});
      if (!face(value.element(i), out.emplace_back())) return false;
      path_.pop();
    }
    return true;
  }

 private:
  struct Segment {
    std::string_view key;
    std::size_t index = 0;
  };

  // Where the reader is. The record layout is a few levels deep (a face's
  // grid's cells), so a fixed stack holds it: this runs for every value.
  class Path {
   public:
    void push(Segment segment) {
      if (size_ < kDeepest) items_[size_] = segment;
      ++size_;
    }
    void pop() { --size_; }
    std::span<const Segment> segments() const { return {items_.data(), std::min(size_, kDeepest)}; }

   private:
    static constexpr std::size_t kDeepest = 16;
    std::array<Segment, kDeepest> items_{};
    std::size_t size_ = 0;
  };

  static constexpr std::size_t kAmbiguous = kNoEntry - 1;

  // The one field whose name `key` equals but for one byte, or N (none, or
  // several: "w" is as near "x" as "y").
  template <std::size_t N>
  static std::size_t one_byte_away(std::string_view key, const std::array<std::string_view, N>& fields) {
    std::size_t found = N;
    for (std::size_t field = 0; field < N; ++field) {
      const std::string_view name = fields[field];
      if (name.size() != key.size()) continue;
      std::size_t differing = 0;
      for (std::size_t k = 0; k < name.size() && differing < 2; ++k) differing += name[k] != key[k] ? 1 : 0;
      if (differing != 1) continue;
      if (found != N) return N;
      found = field;
    }
    return found;
  }

  void note_repair(MeshBlobRepair::Kind kind, std::string key, std::string_view field) {
    for (MeshBlobRepair& repair : repairs) {
      if (repair.kind == kind && repair.key == key && repair.field == field) {
        ++repair.count;
        return;
      }
    }
    repairs.push_back(MeshBlobRepair{kind, std::move(key), std::string(field), 1});
  }

  bool fail(std::string message) {
    std::string location;
    for (const Segment& segment : path_.segments()) {
      if (!segment.key.empty()) {
        if (!location.empty()) location += '.';
        location += segment.key;
      } else {
        location += '[';
        location += std::to_string(segment.index);
        location += ']';
      }
    }
    error = location.empty() ? std::move(message) : std::move(message) + " at " + location;
    return false;
  }

  bool invalid_type(const Node& value, std::string_view expected) {
    return fail("invalid type: " + describe_node(value) + ", expected " + std::string(expected));
  }

  // Visits the known keys of a dictionary; `required` has bit i set when
  // field i must be present.
  template <std::size_t N, class ReadField>
  bool record(const Node& value, std::string_view type_text, const std::array<std::string_view, N>& fields,
              std::uint32_t required, ReadField&& read_field) {
    if (value.kind() != NodeKind::Dictionary) return invalid_type(value, type_text);
    std::uint32_t given = 0;
    KnownKeys& known = known_keys(fields.data());
    const std::size_t entries = value.size();
    // The usual record: every key one this kind's records named before, in
    // the fields' order. Read without the searches below, as they read it.
    if (entries <= N) {
      std::array<std::uint8_t, N> field_of;
      std::size_t next = 0;
      std::size_t i = 0;
      for (; i < entries; ++i) {
        const std::uint64_t id = value.stored_key_id(i);
        while (next < N && (id == kNoKeyId || known.ids[next] != id)) ++next;
        if (next == N) break;
        field_of[i] = static_cast<std::uint8_t>(next++);
      }
      if (i == entries) {
        for (i = 0; i < entries; ++i) {
          value.key_id(i);
          const std::size_t field = field_of[i];
          given |= 1u << field;
          path_.push(Segment{fields[field]});
          if (!read_field(field, value.value(i))) return false;
          path_.pop();
        }
        for (std::size_t field = 0; field < N; ++field) {
          if ((required >> field & 1) && !(given >> field & 1)) {
            return fail("missing field `" + std::string(fields[field]) + "`");
          }
        }
        return true;
      }
    }
    std::string scratch;
    // Unknown keys one byte away from a field's name: entry per field, or
    // kAmbiguous when several are.
    std::array<std::size_t, N> near;
    near.fill(kNoEntry);
    bool any_near = false;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint64_t id = value.key_id(i);
      std::size_t field = 0;
      while (field < N && (id == kNoKeyId || known.ids[field] != id)) ++field;
      if (field == N) {
        const std::string_view key = value.key_text(i, scratch);
        field = 0;
        while (field < N && fields[field] != key) ++field;
        if (field == N) {
          if (const std::size_t damaged = one_byte_away(key, fields); damaged < N) {
            near[damaged] = near[damaged] == kNoEntry ? i : kAmbiguous;
            any_near = true;
          } else {
            note_repair(MeshBlobRepair::Kind::SkippedKey, std::string(key), type_text);
            value.skip(i);
          }
          continue;
        }
        known.ids[field] = id;
      }
      if (given >> field & 1) {
        std::string message = "duplicate field `";
        message += fields[field];
        message += '`';
        return fail(std::move(message));
      }
      given |= 1u << field;
      path_.push(Segment{fields[field]});
      if (!read_field(field, value.value(i))) return false;
      path_.pop();
    }
    // A field's name with one byte changed (one bit flipped, say) is that
    // field, damaged, when the record lacks it: read, and said so.
    for (std::size_t field = 0; any_near && field < N; ++field) {
      if (near[field] == kNoEntry) continue;
      if ((given >> field & 1) || near[field] == kAmbiguous) {
        for (std::size_t i = 0; i < entries; ++i) {
          const std::string_view key = value.key_text(i, scratch);
          if (one_byte_away(key, fields) == field) {
            note_repair(MeshBlobRepair::Kind::SkippedKey, std::string(key), type_text);
            value.skip(i);
          }
        }
        continue;
      }
      note_repair(MeshBlobRepair::Kind::DamagedKey, std::string(value.key_text(near[field], scratch)), fields[field]);
      given |= 1u << field;
      path_.push(Segment{fields[field]});
      if (!read_field(field, value.value(near[field]))) return false;
      path_.pop();
    }
    for (std::size_t field = 0; field < N; ++field) {
      if ((required >> field & 1) && !(given >> field & 1)) {
        return fail("missing field `" + std::string(fields[field]) + "`");
      }
    }
    return true;
  }

  template <class T, class ReadElement>
  bool list(const Node& value, std::vector<T>& out, ReadElement&& read_element) {
    if (value.kind() != NodeKind::Array) return invalid_type(value, "a sequence");
    const std::size_t size = value.size();
    // Each element is made just before it is read, while it is in the
    // cache: made all at once, a million faces are written twice.
    out.clear();
    out.reserve(size);  // paid: the list holds a reference per element
    for (std::size_t i = 0; i < size; ++i) {
      path_.push(Segment{{}, i});
      if (!read_element(value.element(i), out.emplace_back())) return false;
      path_.pop();
    }
    return true;
  }

  bool uuid(const Node& value, Uuid& out) {
    if (value.kind() != NodeKind::String) return invalid_type(value, "a formatted UUID string");
    // A vertex's id is one string object that its edges and faces refer to
    // as well: parsed once, then found by its object number.
    const std::uint64_t object = value.object();
    ParsedId& parsed = parsed_ids_[static_cast<std::size_t>(object % kParsedIds)];
    if (object != kNoKeyId && parsed.object == object) {
      out = parsed.id;
      return true;
    }
    std::string scratch;
    const std::string_view text = value.text(scratch);
    if (auto id = parse_uuid(text)) {
      out = *id;
      parsed = ParsedId{object, *id};
      return true;
    }
    return fail("UUID parsing failed: " + uuid_parse_failure(text));
  }

  bool uuid_list(const Node& value, std::vector<Uuid>& out) {
    return list(value, out, [&](const Node& e, Uuid& x) { return uuid(e, x); });
  }

  // The vertex ids a face or an edge lists.
  bool corner_list(const Node& value, std::vector<Uuid>& out) {
    return list(value, out, [&](const Node& e, Uuid& x) {
      if (!uuid(e, x)) return false;
      const std::uint64_t object = e.object();
      if (object == kNoKeyId) {
        listed_ids.untold = true;
      } else {
        listed_ids.listed.set(object);
      }
      return true;
    });
  }

  bool f32(const Node& value, float& out) {
    switch (value.kind()) {
      case NodeKind::Real:
        if (const auto stored = stored_f32(value.real())) {
          out = *stored;
          return true;
        }
        return fail("invalid value: " + describe_node(value) + ", expected f32");
      case NodeKind::Integer: {
        const PlistInteger n = value.integer();
        const auto magnitude = static_cast<float>(n.magnitude);
        out = n.negative ? -magnitude : magnitude;
        return true;
      }
      default: return invalid_type(value, "f32");
    }
  }

  bool count(const Node& value, std::optional<std::int64_t>& out) {
    if (value.kind() != NodeKind::Integer) return invalid_type(value, "i64");
    const auto signed_value = value.integer().to_i64();
    if (!signed_value) return fail("invalid value: " + describe_node(value) + ", expected i64");
    out = *signed_value;
    return true;
  }

  bool vector3(const Node& value, Vector3& out) {
    static constexpr std::array<std::string_view, 3> kFields{"x", "y", "z"};
    return record(value, "struct Vector3", kFields, 0b111, [&](std::size_t field, const Node& v) {
      return f32(v, field == 0 ? out.x : field == 1 ? out.y : out.z);
    });
  }

  bool vector2(const Node& value, Vector2& out) {
    static constexpr std::array<std::string_view, 2> kFields{"x", "y"};
    return record(value, "struct Vector2", kFields, 0b11,
                  [&](std::size_t field, const Node& v) { return f32(v, field == 0 ? out.x : out.y); });
  }

  bool vertex(const Node& value, Vertex& out) {
    static constexpr std::array<std::string_view, 2> kFields{"id", "position"};
    return record(value, "struct Vertex", kFields, 0b11, [&](std::size_t field, const Node& v) {
      if (field != 0) return vector3(v, out.position);
      if (!uuid(v, out.id)) return false;
      if (v.object() != kNoKeyId) listed_ids.vertex_ids.set(v.object());
      return true;
    });
  }

  bool edge(const Node& value, Edge& out) {
    static constexpr std::array<std::string_view, 3> kFields{"id", "vertexIDs", "crease"};
    const bool read = record(value, "struct Edge", kFields, 0b011, [&](std::size_t field, const Node& v) {
      switch (field) {
        case 0: return uuid(v, out.id);
        case 1: return corner_list(v, out.vertex_ids);
        default: {
          if (!f32(v, out.crease)) return false;
          const float stored = out.crease;
          out.crease = clamp_unit_or_zero(stored);
          if (!(out.crease == stored)) note_repair(MeshBlobRepair::Kind::RepairedValue, {}, "crease");
          return true;
        }
      }
    });
    if (read && out.vertex_ids.size() != 2) ++listed_ids.odd_edges;
    return read;
  }

  bool face(const Node& value, Face& out) {
    static constexpr std::array<std::string_view, 5> kFields{"id", "vertexIDs", "materialID", "uvs", "paintGrid"};
    const bool read = record(value, "struct Face", kFields, 0b00011, [&](std::size_t field, const Node& v) {
      switch (field) {
        case 0: return uuid(v, out.id);
        case 1: return corner_list(v, out.vertex_ids);
        case 2: return uuid(v, out.material_id.emplace());
        case 3: return list(v, out.uvs, [&](const Node& e, Vector2& x) { return vector2(e, x); });
        default: return grid(v, out.paint_grid);
      }
    });
    if (read && out.vertex_ids.size() < 3) ++listed_ids.short_faces;
    return read;
  }

  bool cell(const Node& value, std::optional<Uuid>& out) {
    if (value.kind() == NodeKind::String) {
      std::string scratch;
      if (value.text(scratch) == "$null") {
        out.reset();
        return true;
      }
      return uuid(value, out.emplace());
    }
    if (value.kind() != NodeKind::Dictionary || value.size() != 1) {
      return invalid_type(value, "a material id string or \"$null\"");
    }
    std::string scratch;
    const std::string_view tag = value.key_text(0, scratch);
    const Node inner = value.value(0);
    if (tag == "Some") return uuid(inner, out.emplace());
    if (tag == "None" && inner.kind() == NodeKind::String) {
      out.reset();
      return true;
    }
    return invalid_type(value, "a material id string or \"$null\"");
  }

  bool grid(const Node& value, std::optional<StoredGrid>& out) {
    static constexpr std::array<std::string_view, 4> kFields{"subdivisions", "columns", "rows", "cells"};
    RawStoredGrid raw;
    const bool read = record(value, "struct StoredGrid", kFields, 0, [&](std::size_t field, const Node& v) {
      switch (field) {
        case 0: return count(v, raw.subdivisions);
        case 1: return count(v, raw.columns);
        case 2: return count(v, raw.rows);
        default: return list(v, raw.cells.emplace(), [&](const Node& e, std::optional<Uuid>& x) { return cell(e, x); });
      }
    });
    if (!read) return false;
    if (!is_normal_stored_grid(raw)) note_repair(MeshBlobRepair::Kind::RepairedValue, {}, "paintGrid");
    auto normalized = normalize_stored_grid(std::move(raw), budget_);
    if (!normalized) return fail(std::string(normalized.error()));
    out = std::move(*normalized);
    return true;
  }

  // The key objects of a binary list that named each field of a record kind
  // before: the writer gives each key once and refers to it from every
  // record, so most keys are matched by their object without reading text.
  // An object's text never changes, so a match stays right.
  struct KnownKeys {
    const void* fields = nullptr;  // the record kind, by its field table
    std::array<std::uint64_t, 5> ids{};
  };
  KnownKeys& known_keys(const void* fields) {
    for (KnownKeys& known : known_) {
      if (known.fields == fields) return known;
      if (known.fields == nullptr) {
        known.fields = fields;
        known.ids.fill(kNoKeyId);
        return known;
      }
    }
    spare_.ids.fill(kNoKeyId);  // more kinds than slots: nothing remembered
    return spare_;
  }

  // Ids parsed lately, by object number (direct-mapped): the faces and
  // edges of a row refer to the vertices of the rows around them.
  struct ParsedId {
    std::uint64_t object = kNoKeyId;
    Uuid id;
  };
  static constexpr std::size_t kParsedIds = 8192;
  std::vector<ParsedId> parsed_ids_ = std::vector<ParsedId>(kParsedIds);

  PaintCellBudget& budget_;
  Path path_;
  std::array<KnownKeys, 8> known_{};
  KnownKeys spare_;
};

void note_unreferenced(std::uint64_t values, std::vector<MeshBlobRepair>& repairs) {
  if (values > 0) {
    repairs.push_back(
        MeshBlobRepair{MeshBlobRepair::Kind::UnreferencedValues, {}, {}, static_cast<std::size_t>(values)});
  }
}

template <class Node>
std::expected<DecodedMesh, std::string> read_mesh(const Node& root, PaintCellBudget& budget) {
  MeshReader<Node> reader(budget);
  DecodedMesh decoded;
  if (!reader.mesh(root, decoded.mesh)) return std::unexpected(std::move(reader.error));
  decoded.repairs = std::move(reader.repairs);
  note_unusable_records(decoded.mesh, reader.listed_ids, decoded.repairs);
  // Edges follow from the faces: a blob without them gets them back (with
  // fresh ids, no creases).
  const bool edges_missing = std::ranges::any_of(decoded.repairs, [](const MeshBlobRepair& repair) {
    return repair.kind == MeshBlobRepair::Kind::MissingList && repair.field == "edges";
  });
  if (edges_missing && !decoded.mesh.faces.empty()) sync_mesh_edges(decoded.mesh);
  return decoded;
}

// Meshes at least this big (their binary list) are read in parts at once.
constexpr std::size_t kLeastBytesReadInParts = std::size_t{1} << 20;

// A mesh's record read in parts at once (the id with the vertices, the
// edges, and the faces in one or more ranges), each by a reader with checks
// of its own. Only a clean read of every part counts: a failed check or
// read, a record member passed over or given twice, checks that spent
// together more than one reader may, or paint padding that the parts spent
// together beyond the budget, give nothing, and the caller reads the mesh in
// one pass as always, which fails as it always did. `budget` changes only
// on success.
std::optional<DecodedMesh> read_mesh_in_parts(const BinaryPlistView& view, PaintCellBudget& budget) {
  using Reader = MeshReader<BinaryPlistView::CheckingNode>;
  constexpr std::size_t kFacesField = 3;
  constexpr std::size_t kMostFaceRanges = 6;
  struct Part {
    std::uint32_t fields = 0;  // bit i: kMeshFields[i]
    std::size_t range = 0;     // of the faces, out of face_ranges
    Mesh mesh;
    PaintCellBudget budget;
    std::unique_ptr<BinaryPlistView::Reach> reach;
    bool read = false;
    std::vector<MeshBlobRepair> repairs;
    ListedIds listed_ids;
  };
  // The faces cost about as much as the rest together: the cores left over
  // from the vertices and the edges share them.
  const std::size_t face_ranges = std::clamp<std::size_t>(usable_cores(), 4, kMostFaceRanges + 2) - 2;
  std::vector<Part> parts;
  parts.push_back(Part{0b0011, 0, {}, budget, {}, false, {}, {}});
  parts.push_back(Part{0b0100, 0, {}, budget, {}, false, {}, {}});
  for (std::size_t r = 0; r < face_ranges; ++r) parts.push_back(Part{0b1000, r, {}, budget, {}, false, {}, {}});
  const auto read_part = [&view, face_ranges](Part& part) {
    try {
      part.reach = std::make_unique<BinaryPlistView::Reach>(view);
      const BinaryPlistView::CheckingNode root = part.reach->root();
      if (root.kind() != NodeKind::Dictionary) return;
      std::array<std::size_t, 4> entry_of;
      entry_of.fill(kNoEntry);
      std::string scratch;
      for (std::size_t i = 0; i < root.size(); ++i) {
        const std::string_view key = root.key_text(i, scratch);
        const auto field = static_cast<std::size_t>(
            std::find(Reader::kMeshFields.begin(), Reader::kMeshFields.end(), key) - Reader::kMeshFields.begin());
        if (field == Reader::kMeshFields.size() || entry_of[field] != kNoEntry) return;
        entry_of[field] = i;
      }
      // A member missing is damage, which the one-pass read reports.
      if (std::ranges::find(entry_of, kNoEntry) != entry_of.end()) return;
      Reader reader(part.budget);
      for (std::size_t field = 0; field < entry_of.size(); ++field) {
        if (!(part.fields >> field & 1) || entry_of[field] == kNoEntry) continue;
        const BinaryPlistView::CheckingNode value = root.value(entry_of[field]);
        if (field != kFacesField) {
          if (!reader.mesh_field(field, value, part.mesh)) return;
          continue;
        }
        const std::size_t count = value.kind() == NodeKind::Array ? value.size() : 0;
        const std::size_t begin = count * part.range / face_ranges;
        const std::size_t end = count * (part.range + 1) / face_ranges;
        // The first range holds them all in the end.
        part.mesh.faces.reserve(part.range == 0 ? count : end - begin);
        if (!reader.face_range(value, begin, end, part.mesh.faces)) return;
      }
      part.repairs = std::move(reader.repairs);
      part.listed_ids = std::move(reader.listed_ids);
      part.read = part.reach->complete();
    } catch (...) {
      // Any failure, a failed check included: the one-pass read decides.
      part.read = false;
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (!start_helper(helpers, [&read_part, &part = parts[i]] { read_part(part); })) read_part(parts[i]);
    }
    read_part(parts[0]);
  }
  std::vector<const BinaryPlistView::Reach*> reaches;
  std::uint64_t spent = 0;
  for (const Part& part : parts) {
    if (!part.read) return std::nullopt;
    reaches.push_back(part.reach.get());
    // Only faces spend it (their paint grids).
    spent += budget.padding_left - part.budget.padding_left;
  }
  if (!BinaryPlistView::Reach::within_budgets_together(reaches)) return std::nullopt;
  // Each part had the whole budget; together they must fit it as well, and
  // then every check passed as it does in one pass.
  if (spent > budget.padding_left) return std::nullopt;
  DecodedMesh decoded;
  Mesh& mesh = decoded.mesh;
  mesh.id = parts[0].mesh.id;
  mesh.vertices = std::move(parts[0].mesh.vertices);
  mesh.edges = std::move(parts[1].mesh.edges);
  mesh.faces = std::move(parts[2].mesh.faces);
  for (std::size_t i = 3; i < parts.size(); ++i) {
    std::ranges::move(parts[i].mesh.faces, std::back_inserter(mesh.faces));
  }
  budget.padding_left -= spent;
  // What the parts repaired, as one reader would tell it.
  ListedIds listed_ids;
  for (Part& part : parts) {
    listed_ids.merge(part.listed_ids);
    for (MeshBlobRepair& repair : part.repairs) {
      const auto same = std::ranges::find_if(decoded.repairs, [&](const MeshBlobRepair& r) {
        return r.kind == repair.kind && r.key == repair.key && r.field == repair.field;
      });
      if (same != decoded.repairs.end()) {
        same->count += repair.count;
      } else {
        decoded.repairs.push_back(std::move(repair));
      }
    }
  }
  note_unusable_records(mesh, listed_ids, decoded.repairs);
  note_unreferenced(BinaryPlistView::Reach::unreached_together(reaches), decoded.repairs);
  return decoded;
}

}  // namespace

std::expected<Mesh, std::string> mesh_from_plist_value(const PlistValue& root, PaintCellBudget& budget) {
  auto decoded = read_mesh(TreeNode(root), budget);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  return std::move(decoded->mesh);
}

std::expected<DecodedMesh, PackageError> decode_mesh_blob(std::span<const std::uint8_t> entry, PaintCellBudget& budget,
                                                          BlobThreads threads, BlobOrigin origin) {
  auto invalid = [](std::string message) {
    return std::unexpected(PackageError{PackageError::InvalidMesh{std::move(message)}});
  };
  if (entry.size() < kMeshBlobMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(entry.data()), kMeshBlobMagic.size()) != kMeshBlobMagic) {
    return invalid("invalid ARMESH1 header");
  }
  const auto payload = entry.subspan(kMeshBlobMagic.size());
  std::expected<DecodedMesh, std::string> mesh;
  if (origin == BlobOrigin::Saved) {
    if (auto written = read_written_mesh_layout(payload, budget)) return DecodedMesh{std::move(*written), {}};
  }
  if (payload.size() >= 8 && std::string_view(reinterpret_cast<const char*>(payload.data()), 8) == "bplist00") {
    // The binary form, as written, is read in place: a big mesh's tree would
    // cost far more than the mesh itself. Its objects are checked as the
    // reader reaches them; the full check runs only when that cannot tell
    // (a failed check or read, keys passed over), so a damaged list gives
    // the error it always gave, and the budget is left as it was when the
    // list is refused.
    auto view = BinaryPlistView::open_unchecked(payload);
    if (!view) return invalid(std::move(view.error().description));
    if (threads == BlobThreads::Several && payload.size() >= kLeastBytesReadInParts && usable_cores() > 1) {
      if (auto parts = read_mesh_in_parts(*view, budget)) return std::move(*parts);
    }
    const PaintCellBudget before = budget;
    bool checked = false;
    bool sound = false;
    std::uint64_t unreferenced = 0;
    try {
      BinaryPlistView::Reach reach(*view);
      mesh = read_mesh(reach.root(), budget);
      checked = true;
      sound = mesh && reach.complete();
      if (sound) {
        const BinaryPlistView::Reach* reaches[] = {&reach};
        unreferenced = BinaryPlistView::Reach::unreached_together(reaches);
      }
    } catch (const BinaryPlistView::CheckFailed&) {
    }
    if (!sound) {
      auto list = view->check_all_unreached();
      if (!list) {
        budget = before;
        return invalid(std::move(list.error().description));
      }
      unreferenced = *list;
      if (!checked) {
        // Only if the checks as the reader went disagree with the full one.
        budget = before;
        mesh = read_mesh(view->root(), budget);
      }
    }
    if (mesh) note_unreferenced(unreferenced, mesh->repairs);
  } else {
    auto tree = parse_plist(payload);
    if (!tree) return invalid(std::move(tree.error().description));
    mesh = read_mesh(TreeNode(*tree), budget);
  }
  if (!mesh) return invalid(std::move(mesh.error()));
  return std::move(*mesh);
}

std::expected<DecodedMesh, PackageError> decode_mesh_blob_repairing(std::span<const std::uint8_t> entry,
                                                                    PaintCellBudget& budget) {
  return decode_mesh_blob(entry, budget, BlobThreads::Several);
}

std::expected<Mesh, PackageError> decode_mesh_blob(std::span<const std::uint8_t> entry, PaintCellBudget& budget) {
  auto decoded = decode_mesh_blob(entry, budget, BlobThreads::Several);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  return std::move(decoded->mesh);
}

std::expected<Mesh, PackageError> decode_mesh_blob(std::span<const std::uint8_t> entry) {
  PaintCellBudget budget;
  return decode_mesh_blob(entry, budget);
}

}  // namespace rulka::format
