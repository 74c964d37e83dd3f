#include <array>
#include <span>

#include "float/narrow.hpp"
#include "rulka/format/json.hpp"
#include "rulka/format/mesh_blob.hpp"
#include "rulka/format/record.hpp"
#include "rulka/core/geometry/unit_interval.hpp"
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

// Reads the mesh records out of a property-list tree. On failure `error`
// holds the message and where in the tree it happened.
class MeshReader {
 public:
  explicit MeshReader(PaintCellBudget& budget) : budget_(budget) {}

  std::string error;

  bool mesh(const PlistValue& value, Mesh& out) {
    static constexpr std::array<std::string_view, 4> kFields{"id", "vertices", "edges", "faces"};
    return record(value, "struct Mesh", kFields, 0b0001, [&](std::size_t field, const PlistValue& v) {
      switch (field) {
        case 0: return uuid(v, out.id);
        case 1: return list(v, "vertices", out.vertices, [&](const PlistValue& e, Vertex& x) { return vertex(e, x); });
        case 2: return list(v, "edges", out.edges, [&](const PlistValue& e, Edge& x) { return edge(e, x); });
        default: return list(v, "faces", out.faces, [&](const PlistValue& e, Face& x) { return face(e, x); });
      }
    });
  }

 private:
  struct Segment {
    std::string_view key;
    std::size_t index = 0;
  };

  bool fail(std::string message) {
    std::string location;
    for (const Segment& segment : path_) {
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

  bool invalid_type(const PlistValue& value, std::string_view expected) {
    return fail("invalid type: " + describe(value) + ", expected " + std::string(expected));
  }

  // Visits the known keys of a dictionary; `required` has bit i set when
  // field i must be present.
  template <std::size_t N, class ReadField>
  bool record(const PlistValue& value, std::string_view type_text, const std::array<std::string_view, N>& fields,
              std::uint32_t required, ReadField&& read_field) {
    const auto* dictionary = std::get_if<PlistDictionary>(&value.value);
    if (dictionary == nullptr) return invalid_type(value, type_text);
    std::uint32_t given = 0;
    for (const auto& [key, member] : dictionary->entries()) {
      std::size_t field = 0;
      while (field < N && fields[field] != key) ++field;
      if (field == N) continue;
      if (given >> field & 1) return fail("duplicate field `" + key + "`");
      given |= 1u << field;
      path_.push_back(Segment{fields[field]});
      if (!read_field(field, member)) return false;
      path_.pop_back();
    }
    for (std::size_t field = 0; field < N; ++field) {
      if ((required >> field & 1) && !(given >> field & 1)) {
        return fail("missing field `" + std::string(fields[field]) + "`");
      }
    }
    return true;
  }

  template <class T, class ReadElement>
  bool list(const PlistValue& value, std::string_view, std::vector<T>& out, ReadElement&& read_element) {
    const auto* array = std::get_if<PlistArray>(&value.value);
    if (array == nullptr) return invalid_type(value, "a sequence");
    out.resize(array->size());  // paid: the tree holds as many elements
    for (std::size_t i = 0; i < array->size(); ++i) {
      path_.push_back(Segment{{}, i});
      if (!read_element((*array)[i], out[i])) return false;
      path_.pop_back();
    }
    return true;
  }

  bool uuid(const PlistValue& value, Uuid& out) {
    const auto* text = std::get_if<std::string>(&value.value);
    if (text == nullptr) return invalid_type(value, "a formatted UUID string");
    if (auto id = parse_uuid(*text)) {
      out = *id;
      return true;
    }
    return fail("UUID parsing failed: " + uuid_parse_failure(*text));
  }

  bool uuid_list(const PlistValue& value, std::vector<Uuid>& out) {
    return list(value, "", out, [&](const PlistValue& e, Uuid& x) { return uuid(e, x); });
  }

  bool f32(const PlistValue& value, float& out) {
    if (const auto* d = std::get_if<double>(&value.value)) {
      out = narrow_to_f32(*d);
      return true;
    }
    if (const auto* n = std::get_if<PlistInteger>(&value.value)) {
      const auto magnitude = static_cast<float>(n->magnitude);
      out = n->negative ? -magnitude : magnitude;
      return true;
    }
    return invalid_type(value, "f32");
  }

  bool count(const PlistValue& value, std::optional<std::int64_t>& out) {
    const auto* n = std::get_if<PlistInteger>(&value.value);
    if (n == nullptr) return invalid_type(value, "i64");
    const auto signed_value = n->to_i64();
    if (!signed_value) return fail("invalid value: " + describe(value) + ", expected i64");
    out = *signed_value;
    return true;
  }

  bool vector3(const PlistValue& value, Vector3& out) {
    static constexpr std::array<std::string_view, 3> kFields{"x", "y", "z"};
    return record(value, "struct Vector3", kFields, 0b111, [&](std::size_t field, const PlistValue& v) {
      return f32(v, field == 0 ? out.x : field == 1 ? out.y : out.z);
    });
  }

  bool vector2(const PlistValue& value, Vector2& out) {
    static constexpr std::array<std::string_view, 2> kFields{"x", "y"};
    return record(value, "struct Vector2", kFields, 0b11,
                  [&](std::size_t field, const PlistValue& v) { return f32(v, field == 0 ? out.x : out.y); });
  }

  bool vertex(const PlistValue& value, Vertex& out) {
    static constexpr std::array<std::string_view, 2> kFields{"id", "position"};
    return record(value, "struct Vertex", kFields, 0b11, [&](std::size_t field, const PlistValue& v) {
      return field == 0 ? uuid(v, out.id) : vector3(v, out.position);
    });
  }

  bool edge(const PlistValue& value, Edge& out) {
    static constexpr std::array<std::string_view, 3> kFields{"id", "vertexIDs", "crease"};
    return record(value, "struct Edge", kFields, 0b011, [&](std::size_t field, const PlistValue& v) {
      switch (field) {
        case 0: return uuid(v, out.id);
        case 1: return uuid_list(v, out.vertex_ids);
        default:
          if (!f32(v, out.crease)) return false;
          out.crease = clamp_unit_or_zero(out.crease);
          return true;
      }
    });
  }

  bool face(const PlistValue& value, Face& out) {
    static constexpr std::array<std::string_view, 5> kFields{"id", "vertexIDs", "materialID", "uvs", "paintGrid"};
    return record(value, "struct Face", kFields, 0b00011, [&](std::size_t field, const PlistValue& v) {
      switch (field) {
        case 0: return uuid(v, out.id);
        case 1: return uuid_list(v, out.vertex_ids);
        case 2: return uuid(v, out.material_id.emplace());
        case 3: return list(v, "uvs", out.uvs, [&](const PlistValue& e, Vector2& x) { return vector2(e, x); });
        default: return grid(v, out.paint_grid);
      }
    });
  }

  bool cell(const PlistValue& value, std::optional<Uuid>& out) {
    const auto* wrapped = std::get_if<PlistDictionary>(&value.value);
    if (wrapped == nullptr || wrapped->size() != 1) {
      return invalid_type(value, "a material id string or \"$null\"");
    }
    const auto& [tag, inner] = wrapped->entries().front();
    if (tag == "Some") return uuid(inner, out.emplace());
    if (tag == "None" && std::holds_alternative<std::string>(inner.value)) {
      out.reset();
      return true;
    }
    return invalid_type(value, "a material id string or \"$null\"");
  }

  bool grid(const PlistValue& value, std::optional<StoredGrid>& out) {
    static constexpr std::array<std::string_view, 4> kFields{"subdivisions", "columns", "rows", "cells"};
    RawStoredGrid raw;
    const bool read = record(value, "struct StoredGrid", kFields, 0, [&](std::size_t field, const PlistValue& v) {
      switch (field) {
        case 0: return count(v, raw.subdivisions);
        case 1: return count(v, raw.columns);
        case 2: return count(v, raw.rows);
        default:
          return list(v, "cells", raw.cells.emplace(),
                      [&](const PlistValue& e, std::optional<Uuid>& x) { return cell(e, x); });
      }
    });
    if (!read) return false;
    auto normalized = normalize_stored_grid(std::move(raw), budget_);
    if (!normalized) return fail(std::string(normalized.error()));
    out = std::move(*normalized);
    return true;
  }

  PaintCellBudget& budget_;
  std::vector<Segment> path_;
};

}  // namespace

std::expected<Mesh, std::string> mesh_from_plist_value(const PlistValue& root, PaintCellBudget& budget) {
  MeshReader reader(budget);
  Mesh mesh;
  if (!reader.mesh(root, mesh)) return std::unexpected(std::move(reader.error));
  return mesh;
}

std::expected<Mesh, PackageError> decode_mesh_blob(std::span<const std::uint8_t> entry, PaintCellBudget& budget) {
  auto invalid = [](std::string message) {
    return std::unexpected(PackageError{PackageError::InvalidMesh{std::move(message)}});
  };
  if (entry.size() < kMeshBlobMagic.size() ||
      std::string_view(reinterpret_cast<const char*>(entry.data()), kMeshBlobMagic.size()) != kMeshBlobMagic) {
    return invalid("invalid ARMESH1 header");
  }
  auto tree = parse_plist(entry.subspan(kMeshBlobMagic.size()));
  if (!tree) return invalid(std::move(tree.error().description));
  rewrite_optional_fields(*tree, OptionalFieldDirection::Reading);
  auto mesh = mesh_from_plist_value(*tree, budget);
  if (!mesh) return invalid(std::move(mesh.error()));
  return std::move(*mesh);
}

std::expected<Mesh, PackageError> decode_mesh_blob(std::span<const std::uint8_t> entry) {
  PaintCellBudget budget;
  return decode_mesh_blob(entry, budget);
}

}  // namespace rulka::format
