/*
 * Turns JSON into geometry values, from single vectors up to a whole mesh, by nesting small
 * readers: vectors feed transforms and vertices, and the mesh gathers vertices, edges and faces. A
 * record reader pairs a field table with a callback that stores the field at a given index, and
 * hands back either the finished value or the error. Creases and paint grids are the values
 * repaired while reading, and a repair leaves a note on the reader. The reader also supplies the
 * paint cell budget that grids draw on. The last function fills a vector from a JsonValue instead
 * of a reader.
 */
#include <array>

#include "records/read_helpers.hpp"
#include "records/store.hpp"
#include "rulka/core/geometry/unit_interval.hpp"
#include "rulka/format/records/record_value.hpp"
#include "rulka/format/schema/geometry_records.hpp"

namespace rulka::format {
namespace {

// Declared ahead because deserialize_face calls it, while its definition has to follow
// deserialize_stored_grid. Both declarations sit in an unnamed namespace, so they name the same
// function.
std::expected<std::optional<StoredGrid>, JsonError> deserialize_optional_stored_grid(JsonReader& reader);

using R = FieldRule;

// The position of a name in a table is the index its callback receives: "x" is 0 and "y" is 1.
// Reordering a table without its switch would store values in the wrong members.
constexpr std::array kVector2Fields{FieldSpec{"x"}, FieldSpec{"y"}};
// The element count inside the text is a literal, so it has to be changed by hand when the field
// table grows or shrinks.
constexpr RecordShape kVector2{"struct Vector2", "struct Vector2 with 2 elements", kVector2Fields};

constexpr std::array kVector3Fields{FieldSpec{"x"}, FieldSpec{"y"}, FieldSpec{"z"}};
constexpr RecordShape kVector3{"struct Vector3", "struct Vector3 with 3 elements", kVector3Fields};
// Shares the x, y, z table with kVector3; only the texts differ, so a rotation is still described
// under its own type name.
constexpr RecordShape kEulerRotation{"struct EulerRotation", "struct EulerRotation with 3 elements", kVector3Fields};

constexpr std::array kTransformFields{FieldSpec{"position"}, FieldSpec{"rotation"}, FieldSpec{"scale"}};
constexpr RecordShape kTransformShape{"struct Transform", "struct Transform with 3 elements", kTransformFields};

constexpr std::array kColorFields{FieldSpec{"red"}, FieldSpec{"green"}, FieldSpec{"blue"}, FieldSpec{"alpha"}};
constexpr RecordShape kColorRgba{"struct ColorRgba", "struct ColorRgba with 4 elements", kColorFields};

constexpr std::array kVertexFields{FieldSpec{"id"}, FieldSpec{"position"}};
constexpr RecordShape kVertex{"struct Vertex", "struct Vertex with 2 elements", kVertexFields};

// The crease carries a rule of its own, unlike the id and the vertex ids. The starting value for a
// crease that is never stored comes from Edge itself.
constexpr std::array kEdgeFields{FieldSpec{"id"}, FieldSpec{"vertexIDs"}, FieldSpec{"crease", R::Defaulted}};
constexpr RecordShape kEdge{"struct Edge", "struct Edge with 3 elements", kEdgeFields};

constexpr std::array kFaceFields{FieldSpec{"id"}, FieldSpec{"vertexIDs"}, FieldSpec{"materialID", R::Defaulted},
                                 FieldSpec{"uvs", R::Defaulted}, FieldSpec{"paintGrid", R::Defaulted}};
constexpr RecordShape kFace{"struct Face", "struct Face with 5 elements", kFaceFields};

// All four keys are optional here, matching RawStoredGrid, whose members can each be empty. Making
// a usable grid of whichever are present is left to normalize_stored_grid.
constexpr std::array kStoredGridFields{FieldSpec{"subdivisions", R::KeyOptional}, FieldSpec{"columns", R::KeyOptional},
                                       FieldSpec{"rows", R::KeyOptional}, FieldSpec{"cells", R::KeyOptional}};
constexpr RecordShape kStoredGrid{"struct StoredGrid", "struct StoredGrid with 4 elements", kStoredGridFields};

constexpr std::array kMeshFields{FieldSpec{"id"}, FieldSpec{"vertices", R::Defaulted}, FieldSpec{"edges", R::Defaulted},
                                 FieldSpec{"faces", R::Defaulted}};
constexpr RecordShape kMeshShape{"struct Mesh", "struct Mesh with 4 elements", kMeshFields};

// Works for any type with x, y and z members that take a float. The shape passed in must list
// exactly those three in that order, since the default branch takes every index after 1 as z.
template <class Vec>
std::expected<Vec, JsonError> read_xyz(JsonReader& reader, const RecordShape& shape) {
  Vec value{};
  auto result = read_record(reader, shape, [&](std::size_t field, JsonReader& r) {
    switch (field) {
      case 0: return store(value.x, read_f32(r));
      case 1: return store(value.y, read_f32(r));
      default: return store(value.z, read_f32(r));
    }
  });
  // On failure the partly filled value is dropped and only the error goes out, so callers never
  // see half a record.
  if (!result) return std::unexpected(result.error());
  return value;
}

}  // namespace

std::expected<Vector2, JsonError> deserialize_vector2(JsonReader& reader) {
  Vector2 value{};
  auto result = read_record(reader, kVector2, [&](std::size_t field, JsonReader& r) {
    // With two fields a single test is enough: index 0 goes to x and index 1 to y. A third field
    // in the table would need a switch, or it would overwrite y.
    return field == 0 ? store(value.x, read_f32(r)) : store(value.y, read_f32(r));
  });
  if (!result) return std::unexpected(result.error());
  return value;
}

std::expected<std::vector<Vector2>, JsonError> visit_vector2_seq(JsonReader& reader) {
  return read_list<Vector2>(reader, deserialize_vector2);
}

std::expected<Vector3, JsonError> deserialize_vector3(JsonReader& reader) {
  return read_xyz<Vector3>(reader, kVector3);
}

std::expected<EulerRotation, JsonError> deserialize_euler_rotation(JsonReader& reader) {
  return read_xyz<EulerRotation>(reader, kEulerRotation);
}

std::expected<Transform, JsonError> deserialize_transform(JsonReader& reader) {
  Transform value{};
  auto result = read_record(reader, kTransformShape, [&](std::size_t field, JsonReader& r) {
    switch (field) {
      case 0: return store(value.position, deserialize_vector3(r));
      case 1: return store(value.rotation, deserialize_euler_rotation(r));
      default: return store(value.scale, deserialize_vector3(r));
    }
  });
  if (!result) return std::unexpected(result.error());
  return value;
}

std::expected<ColorRgba, JsonError> deserialize_color_rgba(JsonReader& reader) {
  ColorRgba value{};
  auto result = read_record(reader, kColorRgba, [&](std::size_t field, JsonReader& r) {
    // The JSON names are whole words while the members are single letters, so only the index ties
    // them together: "red" is 0 and lands in r, "alpha" is 3 and lands in a.
    switch (field) {
      case 0: return store(value.r, read_f32(r));
      case 1: return store(value.g, read_f32(r));
      case 2: return store(value.b, read_f32(r));
      default: return store(value.a, read_f32(r));
    }
  });
  if (!result) return std::unexpected(result.error());
  return value;
}

std::expected<Vertex, JsonError> deserialize_vertex(JsonReader& reader) {
  Vertex value{};
  auto result = read_record(reader, kVertex, [&](std::size_t field, JsonReader& r) {
    return field == 0 ? store(value.id, read_uuid(r)) : store(value.position, deserialize_vector3(r));
  });
  if (!result) return std::unexpected(result.error());
  return value;
}

namespace {

std::expected<std::vector<Vertex>, JsonError> visit_vertex_seq(JsonReader& reader) {
  return read_list<Vertex>(reader, deserialize_vertex);
}

}  // namespace

std::expected<Edge, JsonError> deserialize_edge(JsonReader& reader) {
  Edge value{};
  // The return type is spelled out because the crease branch returns both an unexpected error and
  // an empty brace, from which a lambda cannot deduce one type.
  auto result = read_record(reader, kEdge, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
    switch (field) {
      case 0: return store(value.id, read_uuid(r));
      case 1: return store(value.vertex_ids, visit_uuid_seq(r));
      default: {
        auto crease = read_f32(r);
        if (!crease) return std::unexpected(crease.error());
        // Clamping keeps a bad crease from failing the whole edge: 1.5 becomes 1, -0.2 becomes 0,
        // and a NaN or an infinity becomes 0.
        value.crease = clamp_unit_or_zero(*crease);
        // Compares with the value as read, so 0.25 leaves no note while 1.5 does. NaN is unequal
        // to everything, so its replacement by 0 is noted too.
        if (value.crease != *crease) r.note(ReadNote::Kind::RepairedValue, kEdge.type_text, "crease");
        return {};
      }
    }
  });
  if (!result) return std::unexpected(result.error());
  return value;
}

namespace {

std::expected<std::vector<Edge>, JsonError> visit_edge_seq(JsonReader& reader) {
  return read_list<Edge>(reader, deserialize_edge);
}

}  // namespace

std::expected<Face, JsonError> deserialize_face(JsonReader& reader) {
  Face value{};
  auto result = read_record(reader, kFace, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
    switch (field) {
      case 0: return store(value.id, read_uuid(r));
      case 1: return store(value.vertex_ids, visit_uuid_seq(r));
      case 2: return store(value.material_id, deserialize_optional_uuid(r));
      case 3: return store(value.uvs, visit_vector2_seq(r));
      // A grid that cannot be normalised makes this store fail, and with it the face and the mesh
      // around it.
      default: return store(value.paint_grid, deserialize_optional_stored_grid(r));
    }
  });
  if (!result) return std::unexpected(result.error());
  return value;
}

namespace {

std::expected<std::vector<Face>, JsonError> visit_face_seq(JsonReader& reader) {
  return read_list<Face>(reader, deserialize_face);
}

// Cells: id strings or null (an unpainted cell).
std::expected<std::vector<std::optional<Uuid>>, JsonError> visit_grid_cell_seq(JsonReader& reader) {
  return read_list<std::optional<Uuid>>(reader, deserialize_optional_uuid);
}

// The four stored members without normalisation.
std::expected<RawStoredGrid, JsonError> deserialize_stored_grid_raw(JsonReader& reader) {
  // Kept apart from StoredGrid so that the caller can compare what was stored with the normal form
  // before anything is changed.
  RawStoredGrid raw;
  auto result =
      read_record(reader, kStoredGrid, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        switch (field) {
          case 0: return store(raw.subdivisions, read_optional(r, read_i64));
          case 1: return store(raw.columns, read_optional(r, read_i64));
          case 2: return store(raw.rows, read_optional(r, read_i64));
          // Null has two levels here: a null in place of the list leaves raw.cells empty, while a
          // null inside the list is one unpainted cell and still counts as an element.
          default: return store(raw.cells, read_optional(r, visit_grid_cell_seq));
        }
      });
  if (!result) return std::unexpected(result.error());
  return raw;
}

}  // namespace

std::expected<StoredGrid, JsonError> deserialize_stored_grid(JsonReader& reader) {
  auto raw = deserialize_stored_grid_raw(reader);
  if (!raw) return std::unexpected(raw.error());
  // Must run before the next step, which moves the raw grid away. The field name is empty because
  // the note concerns the record as a whole, not one member.
  if (!is_normal_stored_grid(*raw)) reader.note(ReadNote::Kind::RepairedValue, kStoredGrid.type_text, "");
  // The budget belongs to the reader rather than to this call, so it is not started afresh here
  // for each grid.
  auto grid = normalize_stored_grid(std::move(*raw), reader.paint_cell_budget());
  // Normalising knows nothing of the input position, so its message is wrapped into a reader error
  // here.
  if (!grid) return std::unexpected(reader.error(std::string(grid.error())));
  return std::move(*grid);
}

namespace {

std::expected<std::optional<StoredGrid>, JsonError> deserialize_optional_stored_grid(JsonReader& reader) {
  // Null gives an empty optional, meaning a face without a paint grid; anything else has to read
  // as a full grid.
  return read_optional(reader, deserialize_stored_grid);
}

}  // namespace

std::expected<Mesh, JsonError> deserialize_mesh(JsonReader& reader) {
  Mesh value{};
  auto result =
      read_record(reader, kMeshShape, [&](std::size_t field, JsonReader& r) -> std::expected<void, JsonError> {
        // The lists are stored as they come. Edges and faces refer to vertices by id, and those
        // ids are not looked up while reading, so the order of the keys does not matter here.
        switch (field) {
          case 0: return store(value.id, read_uuid(r));
          case 1: return store(value.vertices, visit_vertex_seq(r));
          case 2: return store(value.edges, visit_edge_seq(r));
          default: return store(value.faces, visit_face_seq(r));
        }
      });
  if (!result) return std::unexpected(result.error());
  return value;
}

std::expected<Vector3, JsonError> vector3_from_value(const JsonValue& value) {
  Vector3 out{};
  // Uses the same shape as deserialize_vector3, so both routes agree on names and order; a change
  // to kVector3Fields has to be followed in this switch and in read_xyz.
  auto result = read_record_value(value, kVector3, [&](std::size_t field, const JsonValue& v) {
    switch (field) {
      case 0: return store(out.x, value_f32(v));
      case 1: return store(out.y, value_f32(v));
      default: return store(out.z, value_f32(v));
    }
  });
  if (!result) return std::unexpected(result.error());
  return out;
}

}  // namespace rulka::format
