/*
 * Builds the solids the cut-through tests start from and finds faces in them by position, as ids
 * are generated. Inner faces are cut in by locating the side in its plane, replacing the mesh with
 * the ring cut's result and returning the cap's id; cavities are appended as a separate shell.
 * Lookup and cutting failures are recorded as test failures and yield a default id, so the calling
 * test runs on.
 */
#include "through_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "rulka/core/csg/cut_ring_faces.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

// Returns the first match in face order. Once an inner face is cut into a side, several faces
// share that plane, so look a side up before cutting it and keep the returned id afterwards.
Uuid face_at(const Mesh& mesh, int axis, float value) {
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  for (const Face& face : mesh.faces) {
    const bool on = std::all_of(face.vertex_ids.begin(), face.vertex_ids.end(), [&](const Uuid& id) {
      const Vector3 p = positions.at(id);
      return std::fabs((axis == 0 ? p.x : axis == 1 ? p.y : p.z) - value) < 1e-5f;
    });
    if (on) return face.id;
  }
  ADD_FAILURE() << "no face at " << axis << " = " << value;
  return Uuid{};
}

Uuid cut_inner_face(Mesh& mesh, int axis, float value, const std::vector<Vector3>& outline) {
  std::optional<CutRingResult> cut =
      build_cut_ring_faces(mesh, face_at(mesh, axis, value), outline, CutRingBand::paired);
  EXPECT_TRUE(cut.has_value());
  if (!cut) return Uuid{};
  // The mesh is replaced only after a successful cut; on failure the caller's mesh stays as it
  // was.
  mesh = cut->mesh;
  return cut->cap_face_id;
}

Mesh cube_with_inner_top_face(float size, float lo, float hi, Uuid& inner) {
  Mesh cube = cube_mesh(size);
  // The outline runs counterclockwise seen from outside the box, here from above; the side variant
  // keeps the same rule seen from +x.
  inner = cut_inner_face(cube, 2, size, {{lo, lo, size}, {hi, lo, size}, {hi, hi, size}, {lo, hi, size}});
  return cube;
}

Uuid cut_inner_side_face(Mesh& mesh, float size, float lo, float hi, float zlo, float zhi) {
  return cut_inner_face(mesh, 0, size, {{size, lo, zlo}, {size, hi, zlo}, {size, hi, zhi}, {size, lo, zhi}});
}

void add_box_cavity(Mesh& mesh, Vector3 low, Vector3 high) {
  // Each unit corner maps to low + p * d, so 0 lands on low and 1 on high. `low` must be below
  // `high` on each axis: one negative extent would mirror the box and turn its inward winding
  // outward, adding volume instead of taking it away.
  const Vector3 d = high - low;
  Mesh box = cube_mesh(1, true);
  for (Vertex& v : box.vertices) {
    v.position = {low.x + v.position.x * d.x, low.y + v.position.y * d.y, low.z + v.position.z * d.z};
  }
  mesh.vertices.insert(mesh.vertices.end(), box.vertices.begin(), box.vertices.end());
  mesh.faces.insert(mesh.faces.end(), box.faces.begin(), box.faces.end());
  // The faces were appended directly, so the edge list has to be brought in line with them.
  sync_mesh_edges(mesh);
}

void place_skewed(Mesh& mesh, float scale, Vector3 offset) {
  const float cz = std::cos(0.37f), sz = std::sin(0.37f), cx = std::cos(0.23f), sx = std::sin(0.23f);
  for (Vertex& v : mesh.vertices) {
    const Vector3 p = v.position;
    // Turn about z first, then about x; scaling follows and the offset comes last, so the offset
    // is not scaled. A positive scale keeps the winding.
    const Vector3 a{cz * p.x - sz * p.y, sz * p.x + cz * p.y, p.z};
    const Vector3 b{a.x, cx * a.y - sx * a.z, sx * a.y + cx * a.z};
    v.position = b * scale + offset;
  }
}

}  // namespace rulka::test
