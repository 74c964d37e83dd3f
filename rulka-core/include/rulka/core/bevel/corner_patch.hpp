#pragma once
// Rounded caps for the three-sided hole where three bevel bands meet at a
// vertex. Each band end is a profile arc of s + 1 vertices; the patch chains
// the three arcs into a loop A (P0 -> P1), B (P1 -> P2), C (P2 -> P0), fits a
// sphere centre X to them, and fills the loop with quads on that sphere:
// three sectors of (s / 2)^2 quads around a centre vertex (odd s first gains
// a vertex in the middle of every arc). At s = 2 that is three quads, each
// as large as the corner allows, so that two segments take the amounts one
// and three take.
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/bevel/bevel_geometry.hpp"

namespace rulka {

// Barycentric weights over the patch corners P0, P1, P2.
using CornerWeights = std::array<float, 3>;

// The three arcs oriented and ordered into a closed loop (ends meet when
// within 1e-8 squared); nothing unless there are exactly three arcs of at
// least 2 vertices that close.
std::optional<std::array<std::vector<Vertex>, 3>> chain_corner_arcs(std::span<const std::vector<Vertex>> arcs);

// The point whose offset from `corner` has the component |Pi - V| along each
// direction Pi - V; the mean of the Pi for a patch corner within 1e-4 of V,
// and a point along the summed directions when they are nearly coplanar.
Vector3 corner_sphere_centre(Vector3 corner, Vector3 p0, Vector3 p1, Vector3 p2);

// X + R d/|d| with d the weighted offset of the corners from X and R their
// weighted distance; the plain weighted mean when d or R degenerate.
Vector3 blend_on_corner_sphere(Vector3 centre, Vector3 p0, Vector3 p1, Vector3 p2, const CornerWeights& weights);

// The index of the first face (list order) holding a and b as consecutive
// corners, as first_face_with_side gives it; a builder that knows which
// faces own its arcs' sides answers without the side index.
using SideOwnerLookup = std::function<std::optional<std::size_t>(const Uuid& a, const Uuid& b)>;

// Adds the patch for the corner at `corner` to the geometry (faces through
// add_outward_face with `material`). False, with nothing changed, when the
// arcs do not chain, have unequal lengths or fewer than 2 segments. For odd
// segment counts the face owning each arc's middle side gains the new middle
// vertex (circle UVs, no paint grid); `owner_of_side` finds that face when
// given, else first_face_with_side. Every arc vertex must be in positions,
// unless `arcs_hold_positions` says the arcs' own positions are those the
// table would give (a builder that keeps no table).
bool build_corner_patch(BevelGeometry& geometry, Vector3 corner, std::span<const std::vector<Vertex>> arcs,
                        const std::optional<Uuid>& material, const SideOwnerLookup& owner_of_side = {},
                        bool arcs_hold_positions = false);

}  // namespace rulka
