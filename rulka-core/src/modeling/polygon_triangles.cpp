#include "rulka/core/modeling/polygon_triangles.hpp"

#include <cmath>

#include "rulka/core/modeling/ear_clipping.hpp"

namespace rulka {

namespace {

struct Wide {
  double x = 0, y = 0, z = 0;
};
Wide wide(Vector3 v) { return {v.x, v.y, v.z}; }
Wide minus(Wide a, Wide b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Wide cross_of(Wide a, Wide b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot_of(Wide a, Wide b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether triangle (a, b, c) faces `normal`: with area (`strictly`), or at
// least not turned against it, beyond the rounding of its corners.
bool faces(Wide a, Wide b, Wide c, Wide normal, bool strictly) {
  const Wide ab = minus(b, a), ac = minus(c, a);
  const double along = dot_of(cross_of(ab, ac), normal);
  const double scale = std::sqrt(dot_of(ab, ab) * dot_of(ac, ac));
  return strictly ? along > 1e-6 * scale : along >= -1e-6 * scale;
}

}  // namespace

void polygon_triangles(std::span<const Vector3> corners, std::vector<std::array<std::uint32_t, 3>>& out) {
  out.clear();
  const std::size_t n = corners.size();
  if (n < 3) return;
  const auto fan_from = [&](std::size_t start) {
    out.clear();
    for (std::size_t k = 1; k + 1 < n; ++k) {
      out.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>((start + k) % n),
                     static_cast<std::uint32_t>((start + k + 1) % n)});
    }
  };
  if (n == 3) {
    fan_from(0);
    return;
  }
  // Newell's normal, in doubles about the first corner.
  const Wide origin = wide(corners[0]);
  Wide normal{};
  for (std::size_t i = 0; i < n; ++i) {
    const Wide a = minus(wide(corners[i]), origin), b = minus(wide(corners[(i + 1) % n]), origin);
    normal.x += (a.y - b.y) * (a.z + b.z);
    normal.y += (a.z - b.z) * (a.x + b.x);
    normal.z += (a.x - b.x) * (a.y + b.y);
  }
  if (!(dot_of(normal, normal) > 0) || !std::isfinite(dot_of(normal, normal))) {
    fan_from(0);
    return;
  }
  // Most faces are convex: the first corner's fan is checked first, and
  // the other starts only for the faces whose fan fails, within a budget of
  // triangle tests a few times the corner count (a long outline goes to the
  // ear clipping sooner).
  std::size_t budget = 16 * n;
  const auto fan_faces = [&](std::size_t start, bool strictly) {
    const Wide a = wide(corners[start]);
    for (std::size_t k = 1; k + 1 < n; ++k) {
      if (budget == 0) return false;
      --budget;
      if (!faces(a, wide(corners[(start + k) % n]), wide(corners[(start + k + 1) % n]), normal, strictly)) return false;
    }
    return true;
  };
  for (const bool strictly : {true, false}) {
    for (std::size_t start = 0; start < n && budget > 0; ++start) {
      if (fan_faces(start, strictly)) {
        fan_from(start);
        return;
      }
    }
  }
  // In the plane, counter-clockwise seen from the normal's side.
  const double length = std::sqrt(dot_of(normal, normal));
  const Wide unit{normal.x / length, normal.y / length, normal.z / length};
  const Wide helper = std::fabs(unit.x) < 0.9 ? Wide{1, 0, 0} : Wide{0, 1, 0};
  Wide u = cross_of(helper, unit);
  const double u_length = std::sqrt(dot_of(u, u));
  u = {u.x / u_length, u.y / u_length, u.z / u_length};
  const Wide v = cross_of(unit, u);
  std::vector<Vector2> flat;
  flat.reserve(n);
  for (const Vector3& p : corners) {
    const Wide d = minus(wide(p), origin);
    flat.push_back({static_cast<float>(dot_of(d, u)), static_cast<float>(dot_of(d, v))});
  }
  const std::vector<std::array<std::size_t, 3>> ears = ear_clip_polygon(flat);
  if (ears.size() + 2 != n) {
    fan_from(0);
    return;
  }
  for (const auto& t : ears) {
    out.push_back(
        {static_cast<std::uint32_t>(t[0]), static_cast<std::uint32_t>(t[1]), static_cast<std::uint32_t>(t[2])});
  }
}

}  // namespace rulka
