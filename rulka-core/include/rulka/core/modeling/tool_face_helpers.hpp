#pragma once
// Small face and loop steps of single modelling tools: the arch frame of a
// quad (Arc), new faces turned to face a direction, half of a corner cycle
// (Connect) and the line-triangle test that puts circlified points back on
// the surface.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

// A new face (fresh id, no paint grid) over the vertices, with their ids as
// corners and `uvs` as its coordinates; both lists are reversed together when
// the corners' polygon normal points against `direction` (a zero direction or
// a degenerate polygon never reverses).
Face orient_face_toward(std::span<const Vertex> vertices, Vector3 direction, std::optional<Uuid> material_id,
                        std::vector<Vector2> uvs);

// The frame of a four-cornered face for the Arc tool. With a = |P1 - P0| and
// b = |P2 - P1|, P0P1 is the primary side when (shorter ? b > a : a >= b);
// otherwise P1P2 is, and the secondary side runs from P1 to P0.
struct QuadFrame {
  Vector3 centre{};     // mean of the four corners
  Vector3 primary{};    // unit, along the primary side
  Vector3 secondary{};  // unit, along the other side at P1
  float primary_half = 0;
  float secondary_half = 0;
  float amount = 0.001f;  // the caller's amount, at least 0.001 (NaN as 0.001)
  friend constexpr bool operator==(const QuadFrame&, const QuadFrame&) = default;
};

// Nothing unless there are exactly four corners and both sides at P1 are
// longer than 1e-4.
std::optional<QuadFrame> quad_principal_direction(std::span<const Vector3> corners, float amount, bool shorter);

// ids[start], ids[start + 1 mod n], ... up to and including ids[end]; empty
// for an empty list or an index outside it.
std::vector<Uuid> collect_cyclic_span(std::span<const Uuid> ids, std::size_t start, std::size_t end);

struct RayTriangleHit {
  float distance = 0;  // |t|: the line counts in both directions
  Vector3 point{};     // origin + direction t
  friend constexpr bool operator==(const RayTriangleHit&, const RayTriangleHit&) = default;
};

// Moller-Trumbore with a little slack: nothing when |det| <= 1e-8, else the
// barycentric u must lie in [-1e-5, 1.00001], v must be at least -1e-5 and
// u + v at most 1.00001.
std::optional<RayTriangleHit> ray_triangle_hit(Vector3 origin, Vector3 direction, Vector3 a, Vector3 b, Vector3 c);

}  // namespace rulka
