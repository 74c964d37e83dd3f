#pragma once
// The band of faces joining two closed cut outlines (rings). Ring A is the
// outer one (a face's own corners), ring B the cut outline inside it. Band
// faces have fresh ids and no material, UVs or paint: the caller gives them
// the cut face's appearance.
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/modeling/cut_point_helpers.hpp"

namespace rulka {

struct RingBridge {
  std::vector<Vertex> new_vertices;  // made by the four-corner grid fill only
  std::vector<Face> band_faces;
};

// Equal counts: one quad per side (A[i], A[i+1], B[i+1], B[i]), none below
// three. A four-corner A with B strictly inside it (in A's plane): a grid of
// quads over the region between them (T-junctions stay). Otherwise one face
// per side of A through the B points nearest that side. One empty ring and
// the other not gives an empty band.
RingBridge bridge_cut_rings(std::span<const Vertex> a, std::span<const Vertex> b);

// A stretch (low < high) of a vertical line inside ring B.
struct RingSpan {
  float low = 0;
  float high = 0;
  friend constexpr bool operator==(const RingSpan&, const RingSpan&) = default;
};

// Where the vertical line at `x` runs inside `outline`; a copy of
// `fallback` when the crossings do not pair up.
std::vector<RingSpan> ring_spans_at_x(std::span<const Vector2> outline, float x, std::span<const RingSpan> fallback);

// What the grid fill shares between its quads: plane-grid keys to vertex ids
// (ring vertices first, later entries winning), its frame, and the vertices
// it created.
struct PlaneFaceContext {
  PlanePointKeyMap keys;
  PlaneBasis frame;
  std::vector<Vertex> new_vertices;
};

// A face through 2-D plane points: near-repeated points dropped, wound
// counter-clockwise in the frame, each point resolved to a keyed vertex or a
// new one. Nothing below 3 points, for an area of at most 1e-4, or when two
// points resolve to one vertex.
std::optional<Face> face_from_plane_points(PlaneFaceContext& context, std::vector<Vector2> points);

}  // namespace rulka
