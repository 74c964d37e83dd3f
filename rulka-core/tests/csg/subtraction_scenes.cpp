/*
 * Builds boxes, tori and spheres as meshes, and measures volumes, areas and face defects of
 * meshes. One family of measures splits each face into a fan from its first corner, clips the
 * triangles to half-spaces and sums their flux along z. The other shoots lines parallel to z
 * through two meshes, merges the sorted crossings and adds up the stretches where the two winding
 * numbers meet a condition. Both look up face corners by vertex id and widen the float positions
 * to doubles. The winding of the faces carries the sign everywhere, so the volume measures need
 * closed meshes wound outward.
 */
#include "subtraction_scenes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "support/mesh_fixtures.hpp"

namespace rulka::test {

namespace {

using Point = std::array<double, 3>;

// Corners come out in the face's own order, so the winding survives. An id that is not in the map
// makes at() throw.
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
    // For the first corner the index wraps round to the last one, which closes the polygon.
    const Point& prev = polygon[(i + polygon.size() - 1) % polygon.size()];
    const double dc = side(cur), dp = side(prev);
    // The sides differ here, so dp - dc cannot be zero. With dp = -1 and dc = 3, t is -1 / -4 =
    // 0.25, a quarter of the way from prev to cur.
    if ((dc <= 0) != (dp <= 0)) {
      const double t = dp / (dp - dc);
      next.push_back(
          {prev[0] + (cur[0] - prev[0]) * t, prev[1] + (cur[1] - prev[1]) * t, prev[2] + (cur[2] - prev[2]) * t});
    }
    // A corner exactly on the plane counts as inside. Reached from outside it is added twice, once
    // as the cut point at t = 1; the repeat only makes a fan triangle of no area, which adds no
    // flux.
    if (dc <= 0) next.push_back(cur);
  }
  return next;
}

// The flux of (0, 0, z - level) through a planar polygon wound outward.
double z_flux(const std::vector<Point>& polygon, double level) {
  double flux = 0;
  for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
    const Point &p0 = polygon[0], &p1 = polygon[i], &p2 = polygon[i + 1];
    // Positive when the triangle turns counter-clockwise seen from above, so faces looking up add
    // and faces looking down subtract. Upright triangles give zero.
    const double area_xy = 0.5 * ((p1[0] - p0[0]) * (p2[1] - p0[1]) - (p1[1] - p0[1]) * (p2[0] - p0[0]));
    // The field is linear in z, so its mean over a triangle is exactly the mean at the three
    // corners. The top of a unit cube at z = 1 gives two triangles of 0.5 x 1 for level 0, and the
    // bottom at z = 0 gives nothing: volume 1.
    flux += area_xy * ((p0[2] + p1[2] + p2[2]) / 3.0 - level);
  }
  return flux;
}

}  // namespace

Mesh box_between(Vector3 lo, Vector3 hi) {
  // Corners 0 to 3 go round the low z side and 4 to 7 lie above them in the same order. The face
  // lists below turn outward only while lo is less than hi on each axis.
  std::vector<Vector3> p{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                         {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  return mesh_from_polygons(p, {{0, 3, 2, 1}, {4, 5, 6, 7}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}});
}

double box_volume(Vector3 lo, Vector3 hi) {
  return (double{hi.x} - lo.x) * (double{hi.y} - lo.y) * (double{hi.z} - lo.z);
}

double shared_box_volume(Vector3 lo0, Vector3 hi0, Vector3 lo1, Vector3 hi1) {
  const auto overlap = [](float a0, float a1, float b0, float b1) {
    // Cut off at zero on each axis separately: two boxes apart on two axes would otherwise
    // multiply two negative gaps into a positive volume.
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
    // Walls are told from caps by their corner count alone, so the prism's caps must not have four
    // corners. Each wall must also start with its lower edge, since the normal is taken from the
    // first two corners.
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
        // The normal is not of unit length, which does no harm: clipping uses only the sign of the
        // side and a ratio of two sides.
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
      // The hole left at the level needs no cap, as the field is zero there. For a unit cube from
      // z = 0 and level 0.5, the bottom gives -1 x (0 - 0.5) = 0.5 and the top is clipped away.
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
    // The summed cross products of successive corners give twice the polygon's area vector, so the
    // direction is right for concave faces too, where a single corner could point the wrong way.
    for (std::size_t i = 0; i < p.size(); ++i) normal = normal + cross(p[i], p[(i + 1) % p.size()]);
    // The limit is relative to the lengths multiplied in below, so the test does not depend on the
    // mesh's scale. The negative limit lets flat triangles pass and catches only those clearly
    // turned over; the positive one catches nearly flat ones as well.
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

Mesh torus_mesh(int around, int tube, double major, double minor, double turn, Vector3 shift) {
  std::vector<Vector3> points;
  const double c = std::cos(turn), s = std::sin(turn);
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < around; ++i) {
    const double a = 2 * pi * i / around;
    for (int j = 0; j < tube; ++j) {
      const double b = 2 * pi * j / tube;
      const double l = major + minor * std::cos(b);
      const double x = l * std::cos(a), y = minor * std::sin(b), z = l * std::sin(a);
      // The turn about x comes before the shift. A quarter turn carries the torus axis from y to
      // z.
      points.push_back({static_cast<float>(x + shift.x), static_cast<float>(y * c - z * s + shift.y),
                        static_cast<float>(y * s + z * c + shift.z)});
    }
  }
  std::vector<std::vector<int>> faces;
  // Both indexes wrap, so the last row and column join the first: with 96 x 48 quads, at(96, 0) is
  // point 0 again.
  const auto at = [&](int i, int j) { return (i % around) * tube + j % tube; };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < tube; ++j) faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
  }
  return mesh_from_polygons(points, faces);
}

namespace {

struct RayTriangle {
  Point a, b, c;
  double low_x, high_x, low_y, high_y;
};

// Each face's fan triangles, binned by their x-y box into a grid of cells.
struct RayBins {
  std::vector<RayTriangle> triangles;
  double x0 = 0, y0 = 0, cell = 1;
  int n = 1;
  // Indexes into `triangles`, one list per cell, stored row by row as j * n + i. A triangle is
  // listed in each cell its box touches.
  std::vector<std::vector<std::size_t>> bins;

  RayBins(const Mesh& mesh, double bx0, double by0, double size, int cells) : x0(bx0), y0(by0), n(cells) {
    cell = size / cells;
    bins.resize(static_cast<std::size_t>(n) * n);
    const auto positions = positions_of(mesh);
    for (const Face& face : mesh.faces) {
      const auto c = corner_points(face, positions);
      for (std::size_t k = 1; k + 1 < c.size(); ++k) {
        RayTriangle t{c[0], c[k], c[k + 1], 0, 0, 0, 0};
        t.low_x = std::min({t.a[0], t.b[0], t.c[0]});
        t.high_x = std::max({t.a[0], t.b[0], t.c[0]});
        t.low_y = std::min({t.a[1], t.b[1], t.c[1]});
        t.high_y = std::max({t.a[1], t.b[1], t.c[1]});
        const auto clamp_cell = [&](double v, double origin) {
          // Anything outside the grid goes to the border cells. Queries are clamped the same way,
          // and floor and clamp keep order, so a triangle whose box holds the query point is
          // always listed in the query's cell.
          return std::clamp(static_cast<int>(std::floor((v - origin) / cell)), 0, n - 1);
        };
        for (int i = clamp_cell(t.low_x, x0); i <= clamp_cell(t.high_x, x0); ++i) {
          for (int j = clamp_cell(t.low_y, y0); j <= clamp_cell(t.high_y, y0); ++j) {
            // The triangle is appended only after this loop, so the current size is the index it
            // will get.
            bins[static_cast<std::size_t>(j) * n + i].push_back(triangles.size());
          }
        }
        triangles.push_back(t);
      }
    }
  }

  // (z, +1 entering from below, -1 leaving) for every triangle the line
  // through (x, y) along z crosses.
  std::vector<std::pair<double, int>> crossings(double x, double y) const {
    std::vector<std::pair<double, int>> out;
    const int i = std::clamp(static_cast<int>(std::floor((x - x0) / cell)), 0, n - 1);
    const int j = std::clamp(static_cast<int>(std::floor((y - y0) / cell)), 0, n - 1);
    for (const std::size_t k : bins[static_cast<std::size_t>(j) * n + i]) {
      const RayTriangle& t = triangles[k];
      if (x < t.low_x || x > t.high_x || y < t.low_y || y > t.high_y) continue;
      // Twice the signed area of the triangle seen along z. Zero means it stands upright and has
      // no single crossing height, so it is skipped.
      const double d = (t.b[0] - t.a[0]) * (t.c[1] - t.a[1]) - (t.b[1] - t.a[1]) * (t.c[0] - t.a[0]);
      if (d == 0) continue;
      const double u = ((t.b[0] - x) * (t.c[1] - y) - (t.b[1] - y) * (t.c[0] - x)) / d;
      const double v = ((t.c[0] - x) * (t.a[1] - y) - (t.c[1] - y) * (t.a[0] - x)) / d;
      const double w = 1 - u - v;
      // The borders count as inside, so a line through a shared edge would meet both triangles.
      // Callers must keep their lines off the edges.
      if (u < 0 || v < 0 || w < 0) continue;
      // Facing up (d > 0) means the line leaves the solid going up.
      out.push_back({u * t.a[2] + v * t.b[2] + w * t.c[2], d > 0 ? -1 : 1});
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

namespace {

// The volume where `keep` holds of the windings of `a` and `b`, along a grid
// of `rays` x `rays` lines parallel to z over the x-y box of `over`.
template <class Keep>
double volume_by_rays(const Mesh& a, const Mesh& b, const Mesh& over, int rays, Keep keep) {
  double lo_x = 1e30, lo_y = 1e30, hi_x = -1e30, hi_y = -1e30;
  for (const Vertex& v : over.vertices) {
    lo_x = std::min(lo_x, double{v.position.x});
    lo_y = std::min(lo_y, double{v.position.y});
    hi_x = std::max(hi_x, double{v.position.x});
    hi_y = std::max(hi_y, double{v.position.y});
  }
  const double size = std::max(hi_x - lo_x, hi_y - lo_y);
  // A cell spans about four lines each way; fewer than four rays still get one cell.
  const int cells = std::max(1, rays / 4);
  const RayBins in_a(a, lo_x, lo_y, size, cells), in_b(b, lo_x, lo_y, size, cells);
  const double step = size / rays;
  double volume = 0;
  for (int i = 0; i < rays; ++i) {
    for (int j = 0; j < rays; ++j) {
      // Off the cell centres by irrational fractions, so no line runs
      // through an edge or a corner.
      const double x = lo_x + (i + 0.5 + 0.0137 * std::sqrt(2.0)) * step;
      const double y = lo_y + (j + 0.5 + 0.0111 * std::sqrt(3.0)) * step;
      std::vector<std::tuple<double, int, int>> events;  // z, change of a's winding, of b's
      for (const auto& [z, w] : in_a.crossings(x, y)) events.emplace_back(z, w, 0);
      for (const auto& [z, w] : in_b.crossings(x, y)) events.emplace_back(z, 0, w);
      // The order among events at equal z does not matter, because the stretch between them has no
      // length.
      std::sort(events.begin(), events.end());
      int wa = 0, wb = 0;
      double last = 0;
      for (const auto& [z, da, db] : events) {
        // The stretch below an event is judged by the windings before it. For `a` from 0 to 2, `b`
        // from 1 to 3 and the difference, only the stretch from 0 to 1 counts. `keep` must be
        // false at windings 0 and 0, since `last` is no real height before the first event.
        if (keep(wa, wb)) volume += (z - last) * step * step;
        wa += da;
        wb += db;
        last = z;
      }
    }
  }
  return volume;
}

}  // namespace

double difference_volume_by_rays(const Mesh& a, const Mesh& b, int rays) {
  return volume_by_rays(a, b, a, rays, [](int wa, int wb) { return wa > 0 && wb <= 0; });
}

double shared_volume_by_rays(const Mesh& a, const Mesh& b, int rays) {
  // The shared part lies within `b`, so a grid over the box of `b` misses none of it and puts
  // finer lines on a small cutter.
  return volume_by_rays(a, b, b, rays, [](int wa, int wb) { return wa > 0 && wb > 0; });
}

double surface_area(const Mesh& mesh) {
  const auto positions = positions_of(mesh);
  double area = 0;
  for (const Face& face : mesh.faces) {
    const auto c = corner_points(face, positions);
    // Half the length of the summed fan cross products: the area of a
    // planar polygon, whatever corner the fan starts from.
    Point sum{0, 0, 0};
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
      const Point u{c[k][0] - c[0][0], c[k][1] - c[0][1], c[k][2] - c[0][2]};
      const Point v{c[k + 1][0] - c[0][0], c[k + 1][1] - c[0][1], c[k + 1][2] - c[0][2]};
      sum[0] += u[1] * v[2] - u[2] * v[1];
      sum[1] += u[2] * v[0] - u[0] * v[2];
      sum[2] += u[0] * v[1] - u[1] * v[0];
    }
    area += 0.5 * std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  }
  return area;
}

Mesh uv_sphere_mesh(int segments, int rings, double radius, Vector3 centre) {
  const double pi = 3.14159265358979323846;
  std::vector<Vector3> points{{centre.x, static_cast<float>(centre.y + radius), centre.z}};
  for (int r = 1; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const double polar = pi * r / rings, around = 2 * pi * s / segments;
      points.push_back({static_cast<float>(centre.x + radius * std::sin(polar) * std::cos(around)),
                        static_cast<float>(centre.y + radius * std::cos(polar)),
                        static_cast<float>(centre.z + radius * std::sin(polar) * std::sin(around))});
    }
  }
  points.push_back({centre.x, static_cast<float>(centre.y - radius), centre.z});
  const int bottom = static_cast<int>(points.size()) - 1;
  // Point 0 is the top pole and rings 1 to rings - 1 follow, so `rings` must be at least 2. With
  // 24 segments and 12 rings the bottom pole is point 1 + 11 * 24 = 265.
  const auto at = [&](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
  std::vector<std::vector<int>> faces;
  for (int s = 0; s < segments; ++s) faces.push_back({0, at(1, s + 1), at(1, s)});
  for (int r = 1; r + 1 < rings; ++r) {
    for (int s = 0; s < segments; ++s) faces.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
  }
  for (int s = 0; s < segments; ++s) faces.push_back({bottom, at(rings - 1, s), at(rings - 1, s + 1)});
  return mesh_from_polygons(points, faces);
}

std::size_t coincident_vertex_count(const Mesh& mesh) {
  std::set<std::tuple<float, float, float>> seen;
  std::size_t count = 0;
  for (const Vertex& v : mesh.vertices) {
    // +0 and -0 are one position.
    const auto key = std::make_tuple(v.position.x + 0.0f, v.position.y + 0.0f, v.position.z + 0.0f);
    // Positions are compared exactly, without a tolerance. Three vertices at one place count as
    // two.
    if (!seen.insert(key).second) ++count;
  }
  return count;
}

std::size_t faces_with_zero_area_fan_triangle(const Mesh& mesh) {
  const auto positions = positions_of(mesh);
  std::size_t count = 0;
  for (const Face& face : mesh.faces) {
    std::vector<Vector3> p;
    for (const Uuid& id : face.vertex_ids) p.push_back(positions.at(id));
    for (std::size_t k = 1; k + 1 < p.size(); ++k) {
      const Vector3 c = cross(p[k] - p[0], p[k + 1] - p[0]);
      // Only exact zeros count, so a thin sliver passes. Equal corners are tested by themselves so
      // that they count whatever rounding leaves in the cross product.
      if (p[k] == p[0] || p[k + 1] == p[0] || p[k] == p[k + 1] || (c.x == 0 && c.y == 0 && c.z == 0)) {
        ++count;
        break;
      }
    }
  }
  return count;
}

}  // namespace rulka::test
