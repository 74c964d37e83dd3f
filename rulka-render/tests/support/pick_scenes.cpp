#include "support/pick_scenes.hpp"

#include "rulka/base/uuid.hpp"

namespace rulka::render::testing {

ViewportCamera head_on_camera(std::uint8_t projection) {
  ViewportCamera camera;
  camera.yaw = 0;
  camera.pitch = 0;
  camera.aspect = 1;
  camera.target = {0, 0, 0};
  camera.distance = 5;
  camera.orthographic_scale = 4;
  camera.projection = projection;
  return camera;
}

DrawRecord record_of(const Uuid& object, const Uuid& face, Vector3 a, Vector3 b, Vector3 c) {
  DrawRecord record;
  record.positions = {a, b, c};
  record.local_positions = {a, b, c};
  record.object_id = object;
  record.face_id = face;
  return record;
}

std::vector<DrawRecord> quad_records(const Uuid& object, const Uuid& face, Vector3 corner, Vector3 u, Vector3 v) {
  return {record_of(object, face, corner, corner + u, corner + u + v),
          record_of(object, face, corner, corner + u + v, corner + v)};
}

}  // namespace rulka::render::testing
