#pragma once
// Shared fixtures and mesh checks for rulka-core tests.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// A readable fixed id: its last eight bytes hold `n` big-endian, so ids sort
// as their numbers do.
Uuid id_of(std::uint64_t n);

// A mesh from positions and faces given as vertex indices: fresh ids, faces
// from `new_face`, edges regenerated.
Mesh mesh_from_polygons(const std::vector<Vector3>& positions, const std::vector<std::vector<int>>& faces);

// A side x side grid of unit quads from fresh ids, flat or, `bumpy`, lifted
// off its plane by a gentle wave; `decorated` gives every third face one
// material and the first face uvs. Edges regenerated.
Mesh pin_grid_mesh(std::size_t side, bool bumpy, bool decorated);

// Axis-aligned cube from (0,0,0) to (size,size,size), wound outward, or every
// face inward when `inward`.
Mesh cube_mesh(float size = 1.0f, bool inward = false);

// One open quad in the plane z = 0, counter-clockwise seen from +z.
Mesh quad_mesh();

// `count` unit cubes in a row, two apart: separate closed pieces whose
// faces mostly lie away from the whole mesh's centroid.
Mesh cube_row_mesh(int count);

// A cone of `sides` triangles to an apex 2 above an n-gon base of radius 1:
// an apex on n faces.
Mesh cone_mesh(int sides);

// The unit cube with each side a k x k grid of quads, wound outward; the
// sides share their border vertices.
Mesh grid_cube_mesh(int k);

// A torus of rings x sides quads around the z axis (radii 2 and 0.6): every
// vertex lies on four faces, and the centroid lies in the hole.
Mesh quad_torus_mesh(int rings, int sides);

// A closed prism over a regular polygon of `segments` corners around the z
// axis through `centre`, from z0 to z1, wound outward. Corner i sits at the
// angle (i + phase) / segments of a turn.
Mesh prism_mesh(int segments, float radius, Vector2 centre, float z0, float z1, float phase = 0.0f);

// A closed solid from a flat cap of several faces: `cap` lists faces of
// `outline` points (counter-clockwise seen from +z) at z = depth, the same
// faces reversed at z = 0, and one wall quad under every side that only one
// cap face uses (so holes get walls too).
Mesh extruded_cap_mesh(const std::vector<Vector2>& outline, const std::vector<std::vector<int>>& cap, float depth);

// `p` turned about the odd axis (1, 2, 3) by 0.7 radians.
Vector3 turned(Vector3 p);
// `p` turned about `axis` by `angle` radians.
Vector3 turned(Vector3 p, double angle, Vector3 axis);

// Position of a vertex by id (fails the test when missing).
Vector3 position_of(const Mesh& mesh, const Uuid& vertex_id);

// Signed volume enclosed by the faces (positive when wound outward).
double signed_volume(const Mesh& mesh);

// The edge list holds exactly one two-id edge per distinct face side, with
// unique ids. With `in_face_order` (what edge regeneration produces) the
// edges also come in first-appearance order and run the way their first
// face walks them.
::testing::AssertionResult edges_match_faces(const Mesh& mesh, bool in_face_order = true);

// Every face side is shared by exactly two faces.
::testing::AssertionResult is_closed(const Mesh& mesh);

// Every side walked twice is walked once in each direction.
::testing::AssertionResult is_consistently_wound(const Mesh& mesh);

// edges_match_faces (in any order), is_consistently_wound and, when
// `closed`, is_closed, in that order, from one pass over the sides.
::testing::AssertionResult edges_match_wound_and_closed(const Mesh& mesh, bool closed);

// Closed, consistently wound, positive volume, one edge per face side (in any
// order).
::testing::AssertionResult is_closed_outward_mesh(const Mesh& mesh);

}  // namespace rulka::test
