/*
 * Lookups and ready-made meshes shared by the mesh edit tests. The lookups scan linearly and
 * return pointers into the mesh passed in, or null when nothing matches, so the mesh must outlive
 * the pointer and its lists must not be changed meanwhile. The builders list positions and index
 * polygons, then leave ids and edges to mesh_from_polygons; tests rely on their vertex and face
 * order.
 */
#include "modeling/mesh_edits/fixtures.hpp"

#include <cmath>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

const Edge* edge_between(const Mesh& mesh, const Uuid& a, const Uuid& b) {
  for (const Edge& edge : mesh.edges) {
    // Comparing keys instead of ids makes the order of a and b irrelevant. The size test comes
    // first because the key reads two entries.
    if (edge.vertex_ids.size() == 2 && make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]) == make_edge_key(a, b)) {
      return &edge;
    }
  }
  return nullptr;
}

const Vertex* vertex_near(const Mesh& mesh, Vector3 position) {
  for (const Vertex& vertex : mesh.vertices) {
    const Vector3 d = vertex.position - position;
    // The limit is on the squared distance, so it accepts points up to 1e-5 away. Use vertex_at
    // for exact equality.
    if (dot(d, d) <= 1e-10f) return &vertex;
  }
  return nullptr;
}

const Face* face_with_id(const Mesh& mesh, const Uuid& id) {
  for (const Face& face : mesh.faces) {
    if (face.id == id) return &face;
  }
  return nullptr;
}

std::size_t orphan_vertex_count(const Mesh& mesh) {
  IdSet used;
  for (const Face& face : mesh.faces) used.insert(face.vertex_ids.begin(), face.vertex_ids.end());
  std::size_t count = 0;
  for (const Vertex& vertex : mesh.vertices) count += used.contains(vertex.id) ? 0 : 1;
  return count;
}

IdSet all_face_ids(const Mesh& mesh) {
  IdSet ids;
  for (const Face& face : mesh.faces) ids.insert(face.id);
  return ids;
}

Mesh grid_sheet(int columns, int rows, float height) {
  std::vector<Vector3> positions;
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= columns; ++i) positions.push_back({static_cast<float>(i), static_cast<float>(j), height});
  }
  std::vector<std::vector<int>> faces;
  const int stride = columns + 1;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      // Vertices run row by row, so with 2 columns the stride is 3 and the first quad is {0, 1, 4,
      // 3}, counter-clockwise seen from +z.
      faces.push_back({j * stride + i, j * stride + i + 1, (j + 1) * stride + i + 1, (j + 1) * stride + i});
    }
  }
  return mesh_from_polygons(positions, faces);
}

Mesh tube_with_caps(int segments) {
  std::vector<Vector3> positions;
  for (int ring = 0; ring < 2; ++ring) {
    for (int i = 0; i < segments; ++i) {
      const float a = static_cast<float>(i) / static_cast<float>(segments) * 6.2831855f;
      // The minus sign on z makes the side quads below face outwards; with a plus they would face
      // the axis.
      positions.push_back({std::cos(a), ring == 0 ? -1.0f : 1.0f, -std::sin(a)});
    }
  }
  std::vector<std::vector<int>> faces;
  for (int i = 0; i < segments; ++i) {
    // The last segment joins back to vertex 0 instead of repeating it.
    const int next = (i + 1) % segments;
    faces.push_back({i, next, segments + next, segments + i});
  }
  std::vector<int> bottom, top;
  for (int i = 0; i < segments; ++i) {
    // The bottom ring is listed backwards so that its cap faces -y, while the top ring in its own
    // order faces +y. With 4 segments these are {3, 2, 1, 0} and {4, 5, 6, 7}.
    bottom.push_back(segments - 1 - i);
    top.push_back(segments + i);
  }
  faces.push_back(bottom);
  faces.push_back(top);
  return mesh_from_polygons(positions, faces);
}

const Vertex* vertex_at(const Mesh& mesh, Vector3 position) {
  for (const Vertex& vertex : mesh.vertices) {
    if (vertex.position == position) return &vertex;
  }
  return nullptr;
}

// Positions come in corner order. A corner whose id names no vertex is skipped, so the list can be
// shorter than the face.
std::vector<Vector3> face_positions(const Mesh& mesh, const Face& face) {
  std::vector<Vector3> out;
  for (const Uuid& id : face.vertex_ids) {
    for (const Vertex& vertex : mesh.vertices) {
      if (vertex.id == id) {
        out.push_back(vertex.position);
        break;
      }
    }
  }
  return out;
}

IdSet face_ids(const Mesh& mesh, const std::vector<int>& positions) {
  IdSet ids;
  // An index outside the face list, negative ones included, throws here instead of reading past
  // the end.
  for (const int i : positions) ids.insert(mesh.faces.at(static_cast<std::size_t>(i)).id);
  return ids;
}

// The corner l must be below h on each axis, or the box can collapse or turn inside out. Corners 0
// to 3 are at l.z and 4 to 7 above them at h.z. The faces are wound outwards in the order -z, +z,
// -x, +x, +y, -y.
Mesh box_between(Vector3 l, Vector3 h) {
  const std::vector<Vector3> p{{l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, h.y, l.z}, {l.x, h.y, l.z},
                               {l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}};
  return mesh_from_polygons(p, {{0, 3, 2, 1}, {4, 5, 6, 7}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}});
}

}  // namespace rulka::test
