/*
 * Builds small scenes by hand: a fixed camera, triangle records, and a draw list made from those
 * records. Records go in as loose triangles; list_of_records cuts them into runs of one object and
 * turns each run into a mesh with its world positions, flattened form and face order.
 */
#include "support/pick_scenes.hpp"

#include <cstring>
#include <memory>

#include "rulka/base/uuid.hpp"
#include "rulka/core/evaluation/flat_mesh.hpp"

namespace rulka::render::testing {

ViewportCamera head_on_camera(std::uint8_t projection) {
  ViewportCamera camera;
  camera.yaw = 0;
  camera.pitch = 0;
  camera.aspect = 1;
  camera.target = {0, 0, 0};
  camera.distance = 5;
  camera.orthographic_scale = 4;
  camera.projection = static_cast<CameraProjection>(projection);
  return camera;
}

// World and local positions are the same, as for an object with no transform.
DrawRecord record_of(const Uuid& object, const Uuid& face, Vector3 a, Vector3 b, Vector3 c) {
  DrawRecord record;
  record.positions = {a, b, c};
  record.local_positions = {a, b, c};
  record.object_id = object;
  record.face_id = face;
  return record;
}

// Both triangles share the diagonal from corner to corner + u + v and wind the same way, so both
// face along u x v.
std::vector<DrawRecord> quad_records(const Uuid& object, const Uuid& face, Vector3 corner, Vector3 u, Vector3 v) {
  return {record_of(object, face, corner, corner + u, corner + u + v),
          record_of(object, face, corner, corner + u + v, corner + v)};
}

namespace {

// Ids of the made vertices, apart from the seeded id source so that a list
// made by hand draws nothing from it.
Uuid vertex_id(std::uint64_t n) {
  Uuid id;
  std::memcpy(id.bytes.data(), &n, sizeof n);
  id.bytes[15] = 0xA5;
  return id;
}

// Needs at least one record, all of the same object, because the id is taken from the first.
DrawnMesh run_of(std::span<const DrawRecord> records) {
  Mesh mesh;
  auto world = std::vector<Vector3>();
  auto face_ids = std::make_shared<std::vector<Uuid>>();
  for (const DrawRecord& record : records) {
    Face face;
    face.id = record.face_id;
    for (std::size_t c = 0; c < 3; ++c) {
      // The count before the push numbers the vertex, so triangles share none: record 2 gets
      // vertices 6, 7 and 8.
      const Uuid id = vertex_id(mesh.vertices.size());
      mesh.vertices.push_back({id, record.local_positions[c]});
      world.push_back(record.positions[c]);
      face.vertex_ids.push_back(id);
      face.uvs.push_back(record.uvs[c]);
    }
    face.material_id = record.material_id;
    mesh.faces.push_back(face);
    face_ids->push_back(record.face_id);
  }
  auto placed = std::make_shared<PlacedMesh>();
  placed->flat = std::make_shared<const FlatMesh>(flatten_mesh(mesh));
  placed->world = std::move(world);
  placed->order = face_order_of(*placed->flat);
  DrawnMesh run;
  run.object_id = records.front().object_id;
  run.placed = std::move(placed);
  run.face_ids = std::move(face_ids);
  return run;
}

}  // namespace

DrawList list_of_records(std::span<const DrawRecord> records) {
  DrawList list;
  std::size_t begin = 0;
  while (begin < records.size()) {
    // Starting one past begin keeps every run non-empty. Only neighbours are joined: objects A A B
    // A give three runs.
    std::size_t end = begin + 1;
    while (end < records.size() && records[end].object_id == records[begin].object_id) ++end;
    list.append(run_of(records.subspan(begin, end - begin)));
    begin = end;
  }
  return list;
}

}  // namespace rulka::render::testing
