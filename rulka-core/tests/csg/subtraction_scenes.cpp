#include "subtraction_scenes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "support/mesh_fixtures.hpp"

namespace rulka::test {

namespace {

using Point = std::array<double, 3>;

std::vector<Point> corner_points(const Face& face, const std::map<Uuid, Vector3>& positions) {
  std::vector<Point> out;
  for (const Uuid& id : face.vertex_ids) {
    const Vector3 p = positions.at(id);
    out.push_back({p.x, p.y, p.z});
  }
  return out;
}

std::map<Uuid, Vector3> positions_of(const Mesh& mesh) {
  std::map<Uuid, Vector3> positions;
  for (const Vertex& vertex : mesh.vertices) positions.emplace(vertex.id, vertex.position);
  return positions;
}

// Sutherland-Hodgman: the part of the polygon where side(q) <= 0, for a
// side function linear in q.
template <class Side>
std::vector<Point> clip(const std::vector<Point>& polygon, Side side) {
  std::vector<Point> next;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point& cur = polygon[i];
    const Point& prev = polygon[(i + polygon.size() - 1) % polygon.size()];
    const double dc = side(cur), dp = side(prev);
    if ((dc <= 0) != (dp <= 0)) {
      const double t = dp / (dp - dc);
      next.push_back(
          {prev[0] + (cur[0] - prev[0]) * t, prev[1] + (cur[1] - prev[1]) * t, prev[2] + (cur[2] - prev[2]) * t});
    }
    if (dc <= 0) next.push_back(cur);
  }
  return next;
}

// The flux of (0, 0, z - level) through a planar polygon wound outward.
double z_flux(const std::vector<Point>& polygon, double level) {
  double flux = 0;
  for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
    const Point &p0 = polygon[0], &p1 = polygon[i], &p2 = polygon[i + 1];
    const double area_xy = 0.5 * ((p1[0] - p0[0]) * (p2[1] - p0[1]) - (p1[1] - p0[1]) * (p2[0] - p0[0]));
    flux += area_xy * ((p0[2] + p1[2] + p2[2]) / 3.0 - level);
  }
  return flux;
}

}  // namespace

Mesh box_between(Vector3 lo, Vector3 hi) {
  std::vector<Vector3> p{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                         {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  return mesh_from_polygons(p, {{0, 3, 2, 1}, {4, 5, 6, 7}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}});
}

double box_volume(Vector3 lo, Vector3 hi) {
  return (double{hi.x} - lo.x) * (double{hi.y} - lo.y) * (double{hi.z} - lo.z);
}

double shared_box_volume(Vector3 lo0, Vector3 hi0, Vector3 lo1, Vector3 hi1) {
  const auto overlap = [](float a0, float a1, float b0, float b1) {
    return std::max(0.0, double{std::min(a1, b1)} - double{std::max(a0, b0)});
  };
  return overlap(lo0.x, hi0.x, lo1.x, hi1.x) * overlap(lo0.y, hi0.y, lo1.y, hi1.y) *
         overlap(lo0.z, hi0.z, lo1.z, hi1.z);
}

double target_volume_inside_prism(const Mesh& target, const Mesh& prism) {
  struct Plane {
    Point point, normal;
  };
  const auto prism_positions = positions_of(prism);
  std::vector<Plane> walls;
  for (const Face& face : prism.faces) {
    const auto c = corner_points(face, prism_positions);
    if (c.size() != 4) continue;  // the caps
    // Upright wall from a to b, wound outward: the normal is (b - a) x z.
    walls.push_back({c[0], {c[1][1] - c[0][1], -(c[1][0] - c[0][0]), 0}});
  }
  const auto positions = positions_of(target);
  double volume = 0;
  for (const Face& face : target.faces) {
    const auto c = corner_points(face, positions);
    // Each target face as a fan from its first corner, as the subtraction
    // triangulates a planar convex polygon (every target face here is one).
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
      std::vector<Point> polygon{c[0], c[k], c[k + 1]};
      for (const Plane& plane : walls) {
        polygon = clip(polygon, [&](const Point& q) {
          return (q[0] - plane.point[0]) * plane.normal[0] + (q[1] - plane.point[1]) * plane.normal[1];
        });
        if (polygon.size() < 3) break;
      }
      if (polygon.size() >= 3) volume += z_flux(polygon, 0.0);
    }
  }
  return volume;
}

double volume_below_plane(const Mesh& mesh, float level) {
  const auto positions = positions_of(mesh);
  double volume = 0;
  for (const Face& face : mesh.faces) {
    const auto c = corner_points(face, positions);
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
      const auto polygon = clip({c[0], c[k], c[k + 1]}, [&](const Point& q) { return q[2] - level; });
      if (polygon.size() >= 3) volume += z_flux(polygon, level);
    }
  }
  return volume;
}

std::size_t faces_not_fanned(const Mesh& mesh, bool flat_too) {
  const auto positions = positions_of(mesh);
  std::size_t bad = 0;
  for (const Face& face : mesh.faces) {
    std::vector<Vector3> p;
    for (const Uuid& id : face.vertex_ids) p.push_back(positions.at(id));
    Vector3 normal{};
    for (std::size_t i = 0; i < p.size(); ++i) normal = normal + cross(p[i], p[(i + 1) % p.size()]);
    const float limit = flat_too ? 1e-5f : -1e-5f;
    for (std::size_t k = 1; k + 1 < p.size(); ++k) {
      const Vector3 ab = p[k] - p[0];
      const Vector3 ac = p[k + 1] - p[0];
      if (dot(cross(ab, ac), normal) < limit * std::sqrt(dot(ab, ab) * dot(ac, ac) * dot(normal, normal))) {
        ++bad;
        break;
      }
    }
  }
  return bad;
}

}  // namespace rulka::test
