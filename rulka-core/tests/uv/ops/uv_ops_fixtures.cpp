/*
 * Builds the meshes, maps and id sets that the UV tests start from, and checks packed results by
 * plain box arithmetic. separate_quads only prepares positions and corner indices and leaves the
 * building to numbered_mesh. map_with and face_id_set find faces by their place in the finished
 * mesh, so tests can work with small indices. islands_packed_apart first bounds each island and
 * holds it against the square, then compares the boxes in pairs.
 */
#include "uv_ops_fixtures.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

Mesh numbered_mesh(const std::vector<Vector3>& positions, const std::vector<std::vector<int>>& faces) {
  Mesh mesh;
  mesh.id = id_of(1);
  for (std::size_t k = 0; k < positions.size(); ++k) mesh.vertices.push_back({id_of(k + 1), positions[k]});
  for (std::size_t k = 0; k < faces.size(); ++k) {
    std::vector<Uuid> corners;
    for (const int v : faces[k]) corners.push_back(id_of(static_cast<std::uint64_t>(v) + 1));
    Face face = new_face_without_uvs(std::move(corners));
    // Overrides the id the face came with, so that a test can name the face by its index alone.
    face.id = id_of(1001 + k);
    mesh.faces.push_back(std::move(face));
  }
  sync_mesh_edges(mesh);
  return mesh;
}

Mesh separate_quads(int count) {
  std::vector<Vector3> positions;
  std::vector<std::vector<int>> faces;
  for (int i = 0; i < count; ++i) {
    // A step of 2 under quads 1 wide leaves a gap of 1 between neighbours, and no vertex is
    // shared, so the quads stay unconnected.
    const float x = static_cast<float>(2 * i);
    const int b = static_cast<int>(positions.size());
    positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
    faces.push_back({b, b + 1, b + 2, b + 3});
  }
  return numbered_mesh(positions, faces);
}

UvMap map_with(const Mesh& mesh, const std::vector<std::vector<Vector2>>& coordinates) {
  UvMap map;
  map.id = id_of(9000);
  map.name = "UVMap";
  // Stops at the shorter list: faces beyond the coordinates get no entry, and surplus coordinates
  // are dropped.
  for (std::size_t k = 0; k < coordinates.size() && k < mesh.faces.size(); ++k) {
    map.face_coordinates[mesh.faces[k].id] = coordinates[k];
  }
  return map;
}

std::set<Uuid> face_id_set(const Mesh& mesh, const std::vector<int>& indices) {
  std::set<Uuid> ids;
  for (const int k : indices) ids.insert(mesh.faces[static_cast<std::size_t>(k)].id);
  return ids;
}

::testing::AssertionResult islands_packed_apart(const UvMap& map, const std::vector<std::set<Uuid>>& islands,
                                                float margin) {
  struct Box {
    // Starts inside out, so the first finite corner sets all four bounds. An island without a
    // finite corner stays inside out and passes both checks below.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  };
  constexpr double slack = 2e-5;
  std::vector<Box> boxes;
  for (std::size_t i = 0; i < islands.size(); ++i) {
    Box box;
    for (const Uuid& face : islands[i]) {
      const auto it = map.face_coordinates.find(face);
      if (it == map.face_coordinates.end()) continue;
      for (const Vector2& c : it->second) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
        box = {std::min<double>(box.x0, c.x), std::min<double>(box.y0, c.y), std::max<double>(box.x1, c.x),
               std::max<double>(box.y1, c.y)};
      }
    }
    if (box.x0 < margin - slack || box.y0 < margin - slack || box.x1 > 1 - margin + slack ||
        box.y1 > 1 - margin + slack) {
      return ::testing::AssertionFailure() << "island " << i << " leaves the square: (" << box.x0 << ", " << box.y0
                                           << ") - (" << box.x1 << ", " << box.y1 << ")";
    }
    boxes.push_back(box);
  }
  // Sweep along x so 20k islands stay cheap to check.
  std::vector<std::size_t> order(boxes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return boxes[a].x0 < boxes[b].x0; });
  for (std::size_t a = 0; a < order.size(); ++a) {
    const Box& p = boxes[order[a]];
    for (std::size_t b = a + 1; b < order.size(); ++b) {
      const Box& q = boxes[order[b]];
      // The boxes are sorted by left edge, so once one starts beyond p's right edge plus both
      // margins, all later ones do too. With margin 0.01 and p.x1 = 0.3 the scan ends at the first
      // box starting at 0.32 or, given the slack, a hair before.
      if (q.x0 - margin >= p.x1 + margin - slack) break;
      const bool apart_x = q.x0 - margin >= p.x1 + margin - slack || p.x0 - margin >= q.x1 + margin - slack;
      const bool apart_y = q.y0 - margin >= p.y1 + margin - slack || p.y0 - margin >= q.y1 + margin - slack;
      if (!apart_x && !apart_y) {
        return ::testing::AssertionFailure() << "islands " << order[a] << " and " << order[b] << " overlap";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace rulka::test
