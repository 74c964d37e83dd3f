#pragma once
// Small hand-made snapshots for the pick, region, overlay and handle tests.
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/scene/scene_records.hpp"

namespace rulka::render::testing {

// An orbit camera looking down -z at the origin from z = 5 (perspective for
// projection 0), square aspect; isometric shows 4 units of height.
ViewportCamera head_on_camera(std::uint8_t projection);

// One draw record (world and object corners alike).
DrawRecord record_of(const Uuid& object, const Uuid& face, Vector3 a, Vector3 b, Vector3 c);
// The two records of the parallelogram corner, corner + u, corner + u + v,
// corner + v.
std::vector<DrawRecord> quad_records(const Uuid& object, const Uuid& face, Vector3 corner, Vector3 u, Vector3 v);

// A list of hand-made triangles in the flat form: each record a face of its
// own whose corners are three vertices of their own, consecutive records of
// one object one run; the records' world and object corners, coordinates,
// materials and face ids. No vertex records are linked.
DrawList list_of_records(std::span<const DrawRecord> records);

}  // namespace rulka::render::testing
