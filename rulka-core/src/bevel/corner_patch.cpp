#include "rulka/core/bevel/corner_patch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "rulka/core/mesh/face_constructors.hpp"

namespace rulka {

namespace {

bool ends_meet(const Vertex& a, const Vertex& b) { return fused_length_squared(a.position - b.position) <= 1e-8f; }

// An arc as chained: its list, read backwards when `backwards`. Chaining
// tries up to four orders, so the lists are copied only for the one found.
struct OrientedArc {
  const std::vector<Vertex>* arc;
  bool backwards;
  const Vertex& first() const { return backwards ? arc->back() : arc->front(); }
  const Vertex& last() const { return backwards ? arc->front() : arc->back(); }
  std::vector<Vertex> copy() const { return backwards ? std::vector<Vertex>(arc->rbegin(), arc->rend()) : *arc; }
};

// `next` oriented to start where `previous` ends, or nothing.
std::optional<OrientedArc> follow(const OrientedArc& previous, const std::vector<Vertex>& next) {
  if (ends_meet(next.front(), previous.last())) return OrientedArc{&next, false};
  if (ends_meet(next.back(), previous.last())) return OrientedArc{&next, true};
  return std::nullopt;
}

constexpr float kThird = 0.33333334f;
constexpr CornerWeights kCentre{kThird, kThird, kThird};
constexpr std::array<CornerWeights, 3> kCorners{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr std::array<CornerWeights, 3> kMiddles{{{0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}}};

CornerWeights mix(const CornerWeights& a, float fa, const CornerWeights& b, float fb) {
  return {a[0] * fa + b[0] * fb, a[1] * fa + b[1] * fb, a[2] * fa + b[2] * fb};
}

}  // namespace

std::optional<std::array<std::vector<Vertex>, 3>> chain_corner_arcs(std::span<const std::vector<Vertex>> arcs) {
  if (arcs.size() != 3) return std::nullopt;
  for (const auto& arc : arcs) {
    if (arc.size() < 2) return std::nullopt;
  }
  for (const bool flip : {false, true}) {
    const OrientedArc a{&arcs[0], flip};
    for (const auto& [second, third] : {std::pair{1, 2}, std::pair{2, 1}}) {
      const auto b = follow(a, arcs[static_cast<std::size_t>(second)]);
      if (!b) continue;
      const auto c = follow(*b, arcs[static_cast<std::size_t>(third)]);
      if (!c || !ends_meet(c->last(), a.first())) continue;
      return std::array<std::vector<Vertex>, 3>{a.copy(), b->copy(), c->copy()};
    }
  }
  return std::nullopt;
}

Vector3 corner_sphere_centre(Vector3 corner, Vector3 p0, Vector3 p1, Vector3 p2) {
  const Vector3 mean = (p0 + p1 + p2) / 3.0f;
  const std::array<Vector3, 3> d{p0 - corner, p1 - corner, p2 - corner};
  std::array<float, 3> l{};
  std::array<Vector3, 3> u{};
  for (std::size_t i = 0; i < 3; ++i) {
    l[i] = std::sqrt(dot(d[i], d[i]));
    if (!(l[i] > 1e-4f)) return mean;
    u[i] = d[i] / l[i];
  }
  const float det = dot(u[0], cross(u[1], u[2]));
  if (std::fabs(det) > 1e-4f) {
    return corner + (cross(u[1], u[2]) * l[0] + cross(u[2], u[0]) * l[1] + cross(u[0], u[1]) * l[2]) / det;
  }
  const Vector3 m = u[0] + u[1] + u[2];
  const float m_squared = dot(m, m);
  if (!(m_squared > 1e-8f)) return mean;
  return corner + m * (((l[0] + l[1] + l[2]) / 3.0f) / std::sqrt(m_squared));
}

Vector3 blend_on_corner_sphere(Vector3 centre, Vector3 p0, Vector3 p1, Vector3 p2, const CornerWeights& w) {
  const Vector3 a = p0 - centre;
  const Vector3 b = p1 - centre;
  const Vector3 c = p2 - centre;
  const Vector3 d = a * w[0] + b * w[1] + c * w[2];
  const float radius = w[0] * std::sqrt(dot(a, a)) + w[1] * std::sqrt(dot(b, b)) + w[2] * std::sqrt(dot(c, c));
  const float d_squared = dot(d, d);
  if (d_squared > 1e-8f && radius > 1e-4f) return centre + d * (radius / std::sqrt(d_squared));
  return p0 * w[0] + p1 * w[1] + p2 * w[2];
}

namespace {

using CornerArcs = std::array<std::vector<Vertex>, 3>;

// The sphere the patch's points are blended on, through the arcs' ends.
struct CornerSphere {
  Vector3 centre;
  Vector3 p0, p1, p2;

  Vector3 at(const CornerWeights& w) const { return blend_on_corner_sphere(centre, p0, p1, p2, w); }
};

// Faces get their corners' positions from here rather than from the
// positions table: the arc vertices are looked up once each, and the
// patch's own vertices are the points it has just added.
Vector3 arc_vertex_position(const BevelGeometry& geometry, const Vertex& arc_vertex, bool arcs_hold_positions) {
  return arcs_hold_positions ? arc_vertex.position : geometry.positions.at(arc_vertex.id);
}

// Puts `inserted` between `before` and `after` in the face owning that
// side, which then takes circle UVs and no paint grid.
void splice_into_side_owner(BevelGeometry& geometry, const SideOwnerLookup& owner_of_side, const Uuid& before,
                            const Uuid& after, const Uuid& inserted) {
  const auto owner = owner_of_side ? owner_of_side(before, after) : first_face_with_side(geometry, before, after);
  if (!owner) return;
  Face& face = geometry.faces[*owner];
  const std::size_t n = face.vertex_ids.size();
  for (std::size_t c = 0; c < n; ++c) {
    const Uuid& here = face.vertex_ids[c];
    const Uuid& next = face.vertex_ids[(c + 1) % n];
    if ((here == before && next == after) || (here == after && next == before)) {
      face.vertex_ids.insert(face.vertex_ids.begin() + static_cast<std::ptrdiff_t>(c + 1), inserted);
      break;
    }
  }
  face.uvs = bevel_circle_uvs(face.vertex_ids.size());
  face.paint_grid.reset();
  reindex_bevel_face(geometry, *owner);
}

// The ring the quad sectors start from: the arcs' vertices in loop order.
// An odd count first gains a vertex in the middle of each arc, which the
// face owning that arc side takes too.
std::vector<Vertex> sector_ring(BevelGeometry& geometry, const CornerArcs& arcs, const CornerSphere& sphere,
                                const SideOwnerLookup& owner_of_side, bool arcs_hold_positions) {
  const std::size_t s = arcs[0].size() - 1;
  const bool odd = s % 2 == 1;
  std::vector<Vertex> ring;
  ring.reserve(3 * (odd ? s + 1 : s));
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& arc = arcs[k];
    for (std::size_t i = 0; i < s; ++i) {
      ring.push_back({arc[i].id, arc_vertex_position(geometry, arc[i], arcs_hold_positions)});
      if (odd && i == (s - 1) / 2) {
        const Vertex inserted = add_vertex_at(geometry, sphere.at(kMiddles[k]));
        ring.push_back(inserted);
        splice_into_side_owner(geometry, owner_of_side, arc[i].id, arc[i + 1].id, inserted.id);
      }
    }
  }
  return ring;
}

// spokes[k * (h + 1) + j]: from the middle of ring side k (j = 0) to the
// centre (j = h), for a ring of 3 * 2h vertices.
std::vector<Vertex> sector_spokes(BevelGeometry& geometry, std::span<const Vertex> ring, const CornerSphere& sphere,
                                  const Vertex& centre) {
  const std::size_t sp = ring.size() / 3;
  const std::size_t h = sp / 2;
  const float hf = static_cast<float>(h);
  std::vector<Vertex> spokes(3 * (h + 1));
  for (std::size_t k = 0; k < 3; ++k) {
    Vertex* spoke = spokes.data() + k * (h + 1);
    spoke[0] = ring[k * sp + h];
    for (std::size_t j = 1; j < h; ++j) {
      const float f = static_cast<float>(j) / hf;
      const CornerWeights w{kMiddles[k][0] + f * (kCentre[0] - kMiddles[k][0]),
                            kMiddles[k][1] + f * (kCentre[1] - kMiddles[k][1]),
                            kMiddles[k][2] + f * (kCentre[2] - kMiddles[k][2])};
      spoke[j] = add_vertex_at(geometry, sphere.at(w));
    }
    spoke[h] = centre;
  }
  return spokes;
}

// Three sectors of h x h quads, each between the ring and the spokes at its
// two sides.
void add_quad_sectors(BevelGeometry& geometry, std::span<const Vertex> ring, const CornerSphere& sphere, Vector3 middle,
                      const std::optional<Uuid>& material) {
  const Vertex centre = add_vertex_at(geometry, middle);
  const std::vector<Vertex> spokes = sector_spokes(geometry, ring, sphere, centre);
  const std::size_t ring_size = ring.size();
  const std::size_t sp = ring_size / 3;
  const std::size_t h = sp / 2;
  const float hf = static_cast<float>(h);
  // g[r * (h + 1) + c]: the sector's grid, row r from the ring towards
  // the previous spoke, column c from the ring towards spoke k.
  std::vector<Vertex> g((h + 1) * (h + 1));
  const auto cell = [&](std::size_t r, std::size_t c) -> Vertex& { return g[r * (h + 1) + c]; };
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t prev = (k + 2) % 3;
    for (std::size_t r = 0; r <= h; ++r) {
      cell(r, 0) = ring[k * sp + r];
      cell(r, h) = spokes[prev * (h + 1) + r];
    }
    for (std::size_t c = 0; c <= h; ++c) {
      cell(0, c) = ring[(k * sp + ring_size - c) % ring_size];
      cell(h, c) = spokes[k * (h + 1) + c];
    }
    for (std::size_t c = 1; c < h; ++c) {
      for (std::size_t r = 1; r < h; ++r) {
        const float u = static_cast<float>(c) / hf;
        const float v = static_cast<float>(r) / hf;
        CornerWeights w = mix(kCorners[k], (1.0f - u) * (1.0f - v), kMiddles[k], (1.0f - u) * v);
        w = mix(w, 1.0f, kMiddles[prev], u * (1.0f - v));
        w = mix(w, 1.0f, kCentre, u * v);
        cell(r, c) = add_vertex_at(geometry, sphere.at(w));
      }
    }
    for (std::size_t a = 0; a < h; ++a) {
      for (std::size_t b = 0; b < h; ++b) {
        const Vertex& p = cell(b, a);
        const Vertex& q = cell(b + 1, a);
        const Vertex& t = cell(b + 1, a + 1);
        const Vertex& u = cell(b, a + 1);
        const std::array<Vector3, 4> at{p.position, q.position, t.position, u.position};
        add_outward_face(geometry, {p.id, q.id, t.id, u.id}, at, material);
      }
    }
  }
}

}  // namespace

bool build_corner_patch(BevelGeometry& geometry, Vector3 corner, std::span<const std::vector<Vertex>> arcs,
                        const std::optional<Uuid>& material, const SideOwnerLookup& owner_of_side,
                        bool arcs_hold_positions) {
  // A patch needs three arcs of one length with 2 or more segments; an arc
  // shorter than that declines it whichever way the arcs chain.
  if (arcs.size() != 3) return false;
  for (const auto& arc : arcs) {
    if (arc.size() < 3) return false;
  }
  const auto chained = chain_corner_arcs(arcs);
  if (!chained) return false;
  const auto& [arc_a, arc_b, arc_c] = *chained;
  const std::size_t s = arc_a.size() - 1;
  if (s < 2 || arc_b.size() != arc_a.size() || arc_c.size() != arc_a.size()) return false;
  const Vector3 p0 = arc_a.front().position;
  const Vector3 p1 = arc_a.back().position;
  const Vector3 p2 = arc_b.back().position;
  const CornerSphere sphere{corner_sphere_centre(corner, p0, p1, p2), p0, p1, p2};
  const Vector3 middle = sphere.at(kCentre);
  const std::vector<Vertex> ring = sector_ring(geometry, *chained, sphere, owner_of_side, arcs_hold_positions);
  add_quad_sectors(geometry, ring, sphere, middle, material);
  return true;
}

}  // namespace rulka
