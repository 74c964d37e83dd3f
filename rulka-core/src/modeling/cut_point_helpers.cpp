/*
 * Turns the points of a cut into mesh vertices and tidies cut outlines. There are three ways to
 * get ids: by rounded plane coordinates through a key map, by searching for an existing vertex
 * within 1e-4, or by always making new ones. Each returns one id per input point, in input order,
 * and appends the vertices it makes to the caller's list.
 */
#include "rulka/core/modeling/cut_point_helpers.hpp"

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {
namespace {

// The square of 1e-4 in 32-bit floats.
constexpr float kNearSquared = 1e-4f * 1e-4f;

float distance_squared(Vector3 a, Vector3 b) {
  const Vector3 d = a - b;
  return dot(d, d);
}

}  // namespace

std::size_t PlanePointKeyHash::operator()(const PlanePointKey& key) const noexcept {
  const auto x = static_cast<std::uint64_t>(key.x);
  const auto y = static_cast<std::uint64_t>(key.y);
  // The shifts treat x and y differently, so swapping the two coordinates normally changes the
  // hash.
  std::uint64_t h = x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2));
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

PlanePointKey plane_point_key(Vector2 point) {
  return {position_key_component(point.x, 10000.0f), position_key_component(point.y, 10000.0f)};
}

std::vector<Uuid> plane_points_to_vertex_ids(std::vector<Vector2> points, const PlaneBasis& frame,
                                             PlanePointKeyMap& keys, std::vector<Vertex>& vertices) {
  std::vector<Uuid> ids;
  ids.reserve(points.size());
  for (const Vector2 point : points) {
    // An existing entry is left as it is, so the first point with a key fixes the vertex position.
    // The map belongs to the caller: passing the same one again lets later outlines reuse these
    // vertices.
    const auto [it, inserted] = keys.try_emplace(plane_point_key(point));
    if (inserted) {
      it->second = new_uuid();
      vertices.push_back({it->second, frame.origin + frame.u * point.x + frame.v * point.y});
    }
    ids.push_back(it->second);
  }
  return ids;
}

std::vector<std::vector<Vector3>> clean_cut_polygons(const std::vector<std::vector<Vector3>>& polygons) {
  std::vector<std::vector<Vector3>> kept;
  for (const auto& polygon : polygons) {
    std::vector<Vector3> points;
    for (const Vector3& p : polygon) {
      // Compared with the last kept point, not the last input point, so tiny steps add up: of x =
      // 0, 0.00006 and 0.00012 only the middle one goes.
      if (!points.empty() && distance_squared(p, points.back()) <= kNearSquared) continue;
      points.push_back(p);
    }
    // Drops a last point that repeats the first, as the outline closes implicitly.
    if (points.size() >= 2 && distance_squared(points.back(), points.front()) <= kNearSquared) points.pop_back();
    if (points.size() > 2) kept.push_back(std::move(points));
  }
  return kept;
}

std::vector<Uuid> points_to_nearby_vertex_ids(std::span<const Vector3> points, std::vector<Vertex>& vertices) {
  std::vector<Uuid> ids;
  ids.reserve(points.size());
  for (const Vector3& p : points) {
    const Vertex* near = nullptr;
    for (const Vertex& vertex : vertices) {
      // The first match in list order wins, not the closest. Vertices appended for earlier points
      // are searched too, so repeated points share an id.
      if (distance_squared(vertex.position, p) <= kNearSquared) {
        near = &vertex;
        break;
      }
    }
    if (near) {
      ids.push_back(near->id);
    } else {
      vertices.push_back({new_uuid(), p});
      ids.push_back(vertices.back().id);
    }
  }
  return ids;
}

std::vector<Uuid> make_registered_vertices(std::span<const Vector3> points, std::vector<Vertex>& vertices,
                                           IdMap<Vector3>& positions) {
  std::vector<Uuid> ids;
  ids.reserve(points.size());
  for (const Vector3& p : points) {
    vertices.push_back({new_uuid(), p});
    // Keeps the position index in step with the vertex list, so the new ids can be looked up at
    // once.
    positions.insert_or_assign(vertices.back().id, p);
    ids.push_back(vertices.back().id);
  }
  return ids;
}

}  // namespace rulka
