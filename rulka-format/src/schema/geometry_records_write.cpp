/*
 * Writes geometry records as JSON: an emit function puts one record into a JsonEmitter, a field
 * function puts the key in front of it, and a value function runs the same emit function through
 * build_json_value to get a JsonValue. The vertex, edge and face lists have two routes: stored
 * form calls the emit functions record by record, while the other form hands runs of records to
 * RecordText. Both routes spell out the keys, their order and what is left out, so a change to one
 * of these records must be made in both.
 */
#include "json/value_runs.hpp"
#include "rulka/format/schema/geometry_records.hpp"
#include "schema/record_text.hpp"

namespace rulka::format {

namespace {

void serialize_uv_list_field(JsonEmitter& out, std::string_view key, std::span<const Vector2> uvs);

void serialize_paint_grid_field(JsonEmitter& out, std::string_view key, const std::optional<StoredGrid>& grid);

void serialize_grid_cells_field(JsonEmitter& out, std::string_view key, std::span<const std::optional<Uuid>> cells);

}  // namespace

void emit_vector2(JsonEmitter& out, const Vector2& value) {
  out.begin_object();
  serialize_f32_field(out, "x", value.x);
  serialize_f32_field(out, "y", value.y);
  out.end_object();
}

namespace {

void emit_vector3(JsonEmitter& out, const Vector3& value) {
  out.begin_object();
  serialize_f32_field(out, "x", value.x);
  serialize_f32_field(out, "y", value.y);
  serialize_f32_field(out, "z", value.z);
  out.end_object();
}

// Repacked as a Vector3, so a rotation has the same x, y and z keys as a position.
void emit_euler_rotation(JsonEmitter& out, const EulerRotation& value) {
  emit_vector3(out, Vector3{value.x, value.y, value.z});
}

void emit_transform(JsonEmitter& out, const Transform& value) {
  out.begin_object();
  serialize_vector3_field(out, "position", value.position);
  serialize_vector3_field(out, "rotation", value.rotation);
  serialize_vector3_field(out, "scale", value.scale);
  out.end_object();
}

void emit_color_rgba(JsonEmitter& out, const ColorRgba& value) {
  out.begin_object();
  serialize_f32_field(out, "red", value.r);
  serialize_f32_field(out, "green", value.g);
  serialize_f32_field(out, "blue", value.b);
  serialize_f32_field(out, "alpha", value.a);
  out.end_object();
}

}  // namespace

void emit_vertex(JsonEmitter& out, const Vertex& value) {
  out.begin_object();
  serialize_id_field(out, "id", value.id);
  serialize_vector3_field(out, "position", value.position);
  out.end_object();
}

// A crease of 0 or -1 leaves the key out, while 0.5 writes it; RecordText::edge makes the same
// test.
void emit_edge(JsonEmitter& out, const Edge& value) {
  out.begin_object();
  serialize_id_field(out, "id", value.id);
  serialize_id_list_field(out, "vertexIDs", value.vertex_ids);
  // Written unless the crease is <= 0, so a NaN crease is kept (as null).
  if (!(value.crease <= 0.0f)) serialize_f32_field(out, "crease", value.crease);
  out.end_object();
}

void emit_face(JsonEmitter& out, const Face& value) {
  out.begin_object();
  serialize_id_field(out, "id", value.id);
  serialize_id_list_field(out, "vertexIDs", value.vertex_ids);
  // An absent material leaves the key out instead of writing null, whereas uvs is written even
  // when empty, as [].
  if (value.material_id) serialize_id_field(out, "materialID", *value.material_id);
  serialize_uv_list_field(out, "uvs", value.uvs);
  // Tested here so that a face without a grid has no paintGrid key; the null branch of the field
  // function is not reached from this call.
  if (value.paint_grid) serialize_paint_grid_field(out, "paintGrid", value.paint_grid);
  out.end_object();
}

namespace {

// Writes the counts and cells as they stand, so the caller must hand over a grid whose cell count
// already equals columns times rows, as normalize_stored_grid returns it.
void emit_stored_grid(JsonEmitter& out, const StoredGrid& value) {
  out.begin_object();
  serialize_u64_field(out, "subdivisions", value.subdivisions);
  serialize_u64_field(out, "columns", value.columns);
  serialize_u64_field(out, "rows", value.rows);
  serialize_grid_cells_field(out, "cells", value.cells);
  out.end_object();
}

}  // namespace

void emit_mesh(JsonEmitter& out, const Mesh& value) {
  out.begin_object();
  serialize_id_field(out, "id", value.id);
  serialize_vertex_list_field(out, "vertices", value.vertices);
  serialize_edge_list_field(out, "edges", value.edges);
  serialize_face_list_field(out, "faces", value.faces);
  out.end_object();
}

JsonValue serialize_vector2_value(const Vector2& value) {
  return build_json_value([&](JsonEmitter& out) { emit_vector2(out, value); });
}
JsonValue serialize_vector3_value(const Vector3& value) {
  return build_json_value([&](JsonEmitter& out) { emit_vector3(out, value); });
}
JsonValue serialize_vector3_value(const EulerRotation& value) {
  return build_json_value([&](JsonEmitter& out) { emit_euler_rotation(out, value); });
}
JsonValue serialize_transform_value(const Transform& value) {
  return build_json_value([&](JsonEmitter& out) { emit_transform(out, value); });
}
JsonValue serialize_color_rgba_value(const ColorRgba& value) {
  return build_json_value([&](JsonEmitter& out) { emit_color_rgba(out, value); });
}
JsonValue serialize_vertex_value(const Vertex& value) {
  return build_json_value([&](JsonEmitter& out) { emit_vertex(out, value); });
}
JsonValue serialize_edge_value(const Edge& value) {
  return build_json_value([&](JsonEmitter& out) { emit_edge(out, value); });
}
JsonValue serialize_face_value(const Face& value) {
  return build_json_value([&](JsonEmitter& out) { emit_face(out, value); });
}
JsonValue serialize_stored_grid_value(const StoredGrid& value) {
  return build_json_value([&](JsonEmitter& out) { emit_stored_grid(out, value); });
}
JsonValue serialize_mesh_value(const Mesh& value) {
  return build_json_value([&](JsonEmitter& out) { emit_mesh(out, value); });
}

namespace {

// Goes through the emitter in both forms, unlike the long lists, and an empty span gives [].
void serialize_uv_list_field(JsonEmitter& out, std::string_view key, std::span<const Vector2> uvs) {
  out.key(key);
  out.begin_array();
  for (const Vector2& uv : uvs) emit_vector2(out, uv);
  out.end_array();
}

}  // namespace

void serialize_vector3_field(JsonEmitter& out, std::string_view key, const Vector3& value) {
  out.key(key);
  emit_vector3(out, value);
}

void serialize_vector3_field(JsonEmitter& out, std::string_view key, const EulerRotation& value) {
  out.key(key);
  emit_euler_rotation(out, value);
}

void serialize_transform_field(JsonEmitter& out, std::string_view key, const Transform& value) {
  out.key(key);
  emit_transform(out, value);
}

void serialize_color_field(JsonEmitter& out, std::string_view key, const ColorRgba& value) {
  out.key(key);
  emit_color_rgba(out, value);
}

// The renderers of the long lists hold their spans by value: the project
// hash renders them after these calls returned (value_runs.hpp).
void serialize_vertex_list_field(JsonEmitter& out, std::string_view key, std::span<const Vertex> vertices) {
  out.key(key);
  out.begin_array();
  // RecordText's records match the emitter's only in hash-text mode, so stored form has to take
  // the emitter.
  if (out.stored_form()) {
    for (const Vertex& vertex : vertices) emit_vertex(out, vertex);
  } else {
    // The capture copies the span but not the vertices, so the array behind it must stay alive and
    // unchanged until the runs are rendered.
    emit_value_run(out, vertices.size(), [vertices](std::size_t begin, std::size_t end, std::string& run) {
      RecordText text;
      // Renders the half-open range from begin to end with commas between records only: for 4 to 7
      // it writes records 4, 5 and 6 and two commas, none at either edge of the run.
      for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) run.push_back(',');
        // The view points into text's one buffer, which the next record overwrites, so it is
        // copied into run at once.
        run.append(text.vertex(vertices[i]));
      }
    });
  }
  out.end_array();
}

void serialize_edge_list_field(JsonEmitter& out, std::string_view key, std::span<const Edge> edges) {
  out.key(key);
  out.begin_array();
  if (out.stored_form()) {
    for (const Edge& edge : edges) emit_edge(out, edge);
  } else {
    emit_value_run(out, edges.size(), [edges](std::size_t begin, std::size_t end, std::string& run) {
      // Local to the call, so its buffer is reused from edge to edge but not shared between runs.
      RecordText text;
      for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) run.push_back(',');
        run.append(text.edge(edges[i]));
      }
    });
  }
  out.end_array();
}

void serialize_face_list_field(JsonEmitter& out, std::string_view key, std::span<const Face> faces) {
  out.key(key);
  out.begin_array();
  if (out.stored_form()) {
    for (const Face& face : faces) emit_face(out, face);
  } else {
    emit_value_run(out, faces.size(), [faces](std::size_t begin, std::size_t end, std::string& run) {
      RecordText text;
      for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) run.push_back(',');
        // RecordText::face has no paintGrid key: a face with a grid sent there would lose it from
        // the text, and meshes differing only in paint would read the same.
        if (faces[i].paint_grid) {
          // The emitter writes a face with a grid; alone, at the top, it
          // adds no separator.
          JsonEmitter alone(
              [&run](std::string_view bytes) {
                run.append(bytes);
                return true;
              },
              TextForm::Hash);
          emit_face(alone, faces[i]);
          alone.finish();
        } else {
          run.append(text.face(faces[i]));
        }
      }
    });
  }
  out.end_array();
}

namespace {

void serialize_paint_grid_field(JsonEmitter& out, std::string_view key, const std::optional<StoredGrid>& grid) {
  out.key(key);
  // The key is already out, so an empty grid still needs a value, here null.
  if (grid)
    emit_stored_grid(out, *grid);
  else
    out.null_value();
}

void serialize_grid_cells_field(JsonEmitter& out, std::string_view key, std::span<const std::optional<Uuid>> cells) {
  out.key(key);
  out.begin_array();
  // An empty cell becomes null and is not skipped, since a cell is known only by its place in the
  // list: {A, none, B} gives three entries, with B still at index 2.
  for (const auto& cell : cells) {
    if (cell)
      emit_uuid(out, *cell);
    else
      out.null_value();
  }
  out.end_array();
}

}  // namespace

void serialize_mesh_field(JsonEmitter& out, std::string_view key, const Mesh& value) {
  out.key(key);
  emit_mesh(out, value);
}

}  // namespace rulka::format
