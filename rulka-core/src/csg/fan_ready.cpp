#include "csg/fan_ready.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "csg/side_table.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/geometry/polygon_plane.hpp"
#include "rulka/core/modeling/ear_clipping.hpp"

namespace rulka::csg_detail {

namespace {

// Strictly: the triangle a, b, c faces the normal with an angle at a
// clearly above rounding. Otherwise it only must not turn back beyond
// rounding (a straight turn passes).
bool faces_forward(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& normal, bool strictly) {
  const Vector3 ab = b - a;
  const Vector3 ac = c - a;
  const float scale = std::sqrt(dot(ab, ab) * dot(ac, ac));
  return dot(cross(ab, ac), normal) > (strictly ? 1e-5f : -1e-6f) * scale;
}

// The first corner whose fan covers the polygon, within a budget of
// triangle tests a few times the corner count; nothing when none does.
std::optional<std::size_t> fan_start_corner(std::span<const Vector3> p, const Vector3& normal, bool strictly) {
  const std::size_t n = p.size();
  std::size_t budget = 64 * n;
  for (std::size_t start = 0; start < n; ++start) {
    bool covers = true;
    for (std::size_t k = 1; k + 1 < n && covers; ++k) {
      if (budget == 0) return std::nullopt;
      --budget;
      covers = faces_forward(p[start], p[(start + k) % n], p[(start + k + 1) % n], normal, strictly);
    }
    // Newell's sum is rounded in corner order: a sliver turned to start
    // elsewhere can lose the normal it had.
    if (covers && polygon_has_normal_at(n, [&](std::size_t i) { return p[(start + i) % n]; })) return start;
  }
  return std::nullopt;
}

// The polygon turned to start at a corner whose fan covers it, the first
// corner first; nothing when none does.
std::optional<std::vector<std::uint32_t>> fan_start(const std::vector<std::uint32_t>& polygon,
                                                    std::span<const Vector3> p, const Vector3& normal, bool strictly) {
  const auto start = fan_start_corner(p, normal, strictly);
  if (!start) return std::nullopt;
  std::vector<std::uint32_t> turned(polygon.begin() + static_cast<std::ptrdiff_t>(*start), polygon.end());
  turned.insert(turned.end(), polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(*start));
  return turned;
}

// The polygon split along the diagonals of a triangulation into convex
// pieces (Hertel-Mehlhorn: each inner side of the triangulation removed in
// turn when both corners it joins stay convex, `strictly` or not).
std::vector<std::vector<std::uint32_t>> fan_split(const std::vector<std::uint32_t>& polygon, std::span<const Vector3> p,
                                                  const Vector3& normal,
                                                  const std::vector<std::array<std::size_t, 3>>& triangulation,
                                                  bool strictly) {
  // Pieces as cycles of corner indices, at first the triangles.
  std::vector<std::vector<std::size_t>> pieces;
  std::unordered_map<std::uint64_t, std::size_t> side_piece;  // directed side -> piece
  for (std::size_t t = 0; t < triangulation.size(); ++t) {
    const auto& tri = triangulation[t];
    pieces.push_back({tri[0], tri[1], tri[2]});
    for (std::size_t i = 0; i < 3; ++i) {
      side_piece[directed_key(static_cast<std::uint32_t>(tri[i]), static_cast<std::uint32_t>(tri[(i + 1) % 3]))] = t;
    }
  }
  const auto convex_at = [&](const std::vector<std::size_t>& cycle, std::size_t i) {
    const std::size_t m = cycle.size();
    return faces_forward(p[cycle[(i + m - 1) % m]], p[cycle[i]], p[cycle[(i + 1) % m]], normal, strictly);
  };
  // A straight corner is not strictly convex, yet a small piece that still
  // fans from one of its corners may keep it: a side face with vertices
  // threaded into two of its sides becomes two pieces instead of a strip
  // per vertex. Larger pieces stay strictly convex, so the fan tests stay few.
  constexpr std::size_t kLargestStraightPiece = 64;
  std::vector<Vector3> q;
  const auto joinable = [&](const std::vector<std::size_t>& cycle, std::size_t a_at) {
    if (convex_at(cycle, 0) && convex_at(cycle, a_at)) return true;
    if (!strictly || cycle.size() > kLargestStraightPiece) return false;
    const std::size_t m = cycle.size();
    for (const std::size_t i : {std::size_t{0}, a_at}) {
      if (!faces_forward(p[cycle[(i + m - 1) % m]], p[cycle[i]], p[cycle[(i + 1) % m]], normal, false)) return false;
    }
    q.clear();
    for (const std::size_t k : cycle) q.push_back(p[k]);
    return fan_start_corner(q, normal, true).has_value();
  };
  for (std::size_t t = 0; t < triangulation.size(); ++t) {
    for (std::size_t i = 0; i < 3; ++i) {
      const std::uint32_t a = static_cast<std::uint32_t>(triangulation[t][i]);
      const std::uint32_t b = static_cast<std::uint32_t>(triangulation[t][(i + 1) % 3]);
      const auto there = side_piece.find(directed_key(b, a));
      const auto here = side_piece.find(directed_key(a, b));
      if (there == side_piece.end() || here == side_piece.end() || there->second == here->second) continue;
      const std::size_t keep = here->second;
      const std::size_t gone = there->second;
      // keep runs a -> b and gone runs b -> a: keep from b round to a, then
      // gone's corners strictly between a and b.
      std::vector<std::size_t>& first = pieces[keep];
      const std::vector<std::size_t>& second = pieces[gone];
      const auto at_b = std::find(first.begin(), first.end(), b);
      std::vector<std::size_t> merged(at_b, first.end());
      merged.insert(merged.end(), first.begin(), at_b);
      const auto at_a = std::find(second.begin(), second.end(), a);
      std::vector<std::size_t> rest(at_a, second.end());
      rest.insert(rest.end(), second.begin(), at_a);
      merged.insert(merged.end(), rest.begin() + 1, rest.end() - 1);
      // The joined corners: a ends the first run, b starts the cycle.
      const auto a_at = static_cast<std::size_t>(std::find(merged.begin(), merged.end(), a) - merged.begin());
      if (!joinable(merged, a_at)) continue;
      side_piece.erase(directed_key(a, b));
      side_piece.erase(directed_key(b, a));
      for (std::size_t k = 0; k < second.size(); ++k) {
        const auto side = side_piece.find(directed_key(static_cast<std::uint32_t>(second[k]),
                                                       static_cast<std::uint32_t>(second[(k + 1) % second.size()])));
        if (side != side_piece.end()) side->second = keep;
      }
      first = std::move(merged);
      pieces[gone].clear();
    }
  }
  std::vector<std::vector<std::uint32_t>> out;
  for (const std::vector<std::size_t>& piece : pieces) {
    if (piece.empty()) continue;
    std::vector<std::uint32_t> cycle;
    cycle.reserve(piece.size());
    for (const std::size_t k : piece) cycle.push_back(polygon[k]);
    out.push_back(std::move(cycle));
  }
  return out;
}

}  // namespace

bool triangulate_polygon_into(std::span<const Vector3> p, std::vector<std::array<std::size_t, 3>>& out) {
  out.clear();
  const auto normal = polygon_unit_normal(p);
  if (!normal) return false;
  const auto facing = [&](std::size_t a, std::size_t b, std::size_t c) {
    return dot(cross(p[b] - p[a], p[c] - p[a]), *normal) > 0;
  };
  if (p.size() == 3) {
    out.push_back({0, 1, 2});
    return true;
  }
  if (p.size() == 4) {
    if (facing(0, 1, 2) && facing(0, 2, 3)) {
      out.insert(out.end(), {{0, 1, 2}, {0, 2, 3}});
      return true;
    }
    if (facing(1, 2, 3) && facing(1, 3, 0)) {
      out.insert(out.end(), {{1, 2, 3}, {1, 3, 0}});
      return true;
    }
  }
  // A strictly convex polygon (a cylinder's cap) as a zigzag strip from its
  // first corner across to the far side: thin triangles whose boxes meet
  // only their neighbours', where a fan's all meet each other and the
  // corefinement's tests of overlapping boxes go pairwise.
  const std::size_t n = p.size();
  bool convex = true;
  for (std::size_t i = 0; i < n && convex; ++i) convex = facing(i, (i + 1) % n, (i + 2) % n);
  if (convex) {
    out.push_back({0, 1, n - 1});
    std::size_t i = 1, j = n - 1;
    for (bool forward = true; j - i > 1; forward = !forward) {
      if (forward) {
        out.push_back({i, i + 1, j});
        ++i;
      } else {
        out.push_back({i, j - 1, j});
        --j;
      }
    }
    if (std::all_of(out.begin(), out.end(), [&](const auto& t) { return facing(t[0], t[1], t[2]); })) return true;
    out.clear();
  }
  const PlaneAxes axes = plane_axes_for_normal(*normal);
  std::vector<Vector2> flat;
  flat.reserve(p.size());
  for (const Vector3& q : p) flat.push_back({dot(q - p[0], axes.u), dot(q - p[0], axes.v)});
  out = ear_clip_polygon(flat);
  if (out.size() + 2 != p.size()) {
    out.clear();
    return false;
  }
  return true;
}

std::optional<std::vector<std::array<std::size_t, 3>>> triangulate_polygon(std::span<const Vector3> p) {
  std::vector<std::array<std::size_t, 3>> triangles;
  if (!triangulate_polygon_into(p, triangles)) return std::nullopt;
  return triangles;
}

std::vector<std::vector<std::uint32_t>> fan_ready_polygons(const std::vector<std::uint32_t>& polygon,
                                                           std::span<const Vector3> positions) {
  const std::size_t n = polygon.size();
  std::vector<Vector3> p;
  p.reserve(n);
  for (const std::uint32_t v : polygon) p.push_back(positions[v]);
  const auto normal = polygon_unit_normal(p);
  if (n <= 3 || !normal) return {polygon};
  // A start whose fan faces forward throughout, then convex pieces: strictly
  // when the triangulation allows (no triangle of no area), else as far as
  // rounding allows.
  if (const auto turned = fan_start(polygon, p, *normal, true)) return {*turned};
  const auto triangles = triangulate_polygon(p);
  const bool clean = triangles && std::all_of(triangles->begin(), triangles->end(), [&](const auto& t) {
                       return faces_forward(p[t[0]], p[t[1]], p[t[2]], *normal, true);
                     });
  std::vector<std::vector<std::uint32_t>> pieces;
  if (clean) {
    pieces = fan_split(polygon, p, *normal, *triangles, true);
  } else if (auto turned = fan_start(polygon, p, *normal, false)) {
    return {*turned};
  } else if (triangles) {
    pieces = fan_split(polygon, p, *normal, *triangles, false);
  } else {
    return {polygon};
  }
  // A corner that turns only a little passes as convex, yet the fan from
  // its neighbour may still lay a thin triangle across it: each piece starts
  // where its fan faces forward throughout, if it has such a corner.
  std::vector<Vector3> q;
  for (std::vector<std::uint32_t>& piece : pieces) {
    q.clear();
    for (const std::uint32_t v : piece) q.push_back(positions[v]);
    // A sliver of the triangulation too thin to have a normal would be a
    // face no mesh may hold: the polygon stays whole, which has one.
    if (!polygon_unit_normal(q)) return {polygon};
    if (auto turned = fan_start(piece, q, *normal, true)) piece = std::move(*turned);
  }
  return pieces;
}

}  // namespace rulka::csg_detail
