// The target's supporting planes, and polygons clipped by them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "csg/point_box_tree.hpp"
#include "csg/subtract_queries.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/mesh/face_planes.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {

std::vector<SupportingPlane> collect_supporting_planes(const Mesh& target) {
  Vector3 centre{};
  std::vector<Vector3> points;
  points.reserve(target.vertices.size());
  for (const Vertex& vertex : target.vertices) {
    centre += vertex.position;
    points.push_back(vertex.position);
  }
  if (!points.empty()) centre = centre / static_cast<float>(points.size());
  const IdMap<Vector3> positions = index_vertex_positions(target.vertices);
  // Each face's plane against every vertex would be quadratic: the tree
  // rules out whole boxes of vertices lying clearly behind the plane.
  const csg_detail::PointBoxTree tree = csg_detail::build_point_box_tree(points);
  std::vector<SupportingPlane> planes;
  for (std::size_t f = 0; f < target.faces.size(); ++f) {
    if (f % 2048 == 0) check_cancelled();
    const Face& face = target.faces[f];
    const auto plane = face_supporting_plane(face, positions, centre, {});
    if (!plane || csg_detail::any_point_in_front(tree, plane->point, plane->normal, 0.001f)) continue;
    planes.push_back({plane->point, plane->normal});
  }
  return planes;
}

namespace {

// clip_polygon_by_planes over the planes `order` names, ascending: the
// planes left out must each have every point of the polygon behind it (a
// pass over such a plane after the first changes nothing), and the first
// plane must be among those named.
template <class Order>
std::vector<Vector3> clip_polygon_in_order(std::span<const Vector3> polygon, std::span<const SupportingPlane> planes,
                                           const Order& order, std::size_t* work = nullptr) {
  std::vector<Vector3> current(polygon.begin(), polygon.end());
  std::vector<Vector3> next;
  // After one pass no two points lie within the merge distance, so a plane
  // with every point behind it would give the same list back: skipped.
  bool spread = false;
  std::size_t after = 0;  // planes passed so far
  for (const std::uint32_t index : order) {
    const SupportingPlane& plane = planes[index];
    if (current.size() < 3) return {};
    after = std::size_t{index} + 1;
    const std::size_t count = current.size();
    if (spread && std::all_of(current.begin(), current.end(),
                              [&](const Vector3& p) { return dot(p - plane.point, plane.normal) <= 0.001f; })) {
      continue;
    }
    next.clear();
    if (work) *work += count;
    for (std::size_t j = 0; j < count; ++j) {
      const Vector3 cur = current[j];
      const Vector3 prev = current[(j + count - 1) % count];
      const float du = dot(cur - plane.point, plane.normal);
      const float dv = dot(prev - plane.point, plane.normal);
      const bool cur_in = du <= 0.001f;
      const bool prev_in = dv <= 0.001f;
      if (cur_in != prev_in && std::fabs(dv - du) > 1e-6f)
        csg_detail::add_distinct(next, prev + (cur - prev) * (dv / (dv - du)));
      if (cur_in) csg_detail::add_distinct(next, cur);
    }
    std::swap(current, next);
    spread = true;
  }
  // A plane left out after the polygon fell below three points would have
  // ended the clip there.
  if (after < planes.size() && current.size() < 3) return {};
  std::vector<Vector3> out;
  for (const Vector3& p : current) {
    if (!out.empty() && length_squared(p - out.back()) <= csg_detail::kNearSquared) continue;
    out.push_back(p);
  }
  if (out.size() > 1 && length_squared(out.back() - out.front()) <= csg_detail::kNearSquared) out.pop_back();
  return out;
}

// 0, 1, ..., count - 1.
struct EveryIndex {
  std::uint32_t count = 0;
  struct Iterator {
    std::uint32_t at;
    std::uint32_t operator*() const { return at; }
    Iterator& operator++() {
      ++at;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at != other.at; }
  };
  Iterator begin() const { return {0}; }
  Iterator end() const { return {count}; }
};

}  // namespace

std::vector<Vector3> clip_polygon_by_planes(std::span<const Vector3> polygon, std::span<const SupportingPlane> planes) {
  return clip_polygon_in_order(polygon, planes, EveryIndex{static_cast<std::uint32_t>(planes.size())});
}

namespace csg_detail {

std::vector<Vector3> clip_polygon_by_near_planes(std::span<const Vector3> polygon,
                                                 std::span<const SupportingPlane> planes,
                                                 const csg_detail::PlaneConeTree& tree,
                                                 std::vector<std::uint32_t>& order, std::size_t& work) {
  if (planes.empty() || polygon.empty()) return clip_polygon_by_planes(polygon, planes);
  const csg_detail::Box box = csg_detail::box_around(polygon, 0);
  csg_detail::planes_in_front(tree, box.low, box.high, 0.001f, order);
  if (order.empty() || order.front() != 0) order.insert(order.begin(), 0);
  return clip_polygon_in_order(polygon, planes, order, &work);
}

}  // namespace csg_detail

}  // namespace rulka
