/*
 * Compares two meshes whose ids differ and checks that the ids within one mesh do not repeat.
 * same_shape first compares the list sizes and vertex positions, then turns each face corner and
 * edge end into its place in the vertex list, so that meshes built with different ids can still be
 * equal. Both checks stop at the first difference and name the element in the failure message.
 */
#include "support/mesh_comparisons.hpp"

#include <map>
#include <set>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"

namespace rulka::test {

namespace {

// Vertex list position of each id (the last record wins, as lookups do).
std::map<Uuid, std::size_t> vertex_positions(const Mesh& mesh) {
  std::map<Uuid, std::size_t> index;
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) index[mesh.vertices[i].id] = i;
  return index;
}

// Order is kept, so a face listed as 1, 2, 3, 0 differs from one listed as 0, 1, 2, 3 although
// both walk the same loop.
std::vector<long> as_indices(const std::vector<Uuid>& ids, const std::map<Uuid, std::size_t>& index) {
  std::vector<long> out;
  for (const Uuid& id : ids) {
    const auto it = index.find(id);
    // An id with no vertex becomes -1 instead of failing. Two meshes with unknown ids in the same
    // places therefore still compare equal here.
    out.push_back(it == index.end() ? -1 : static_cast<long>(it->second));
  }
  return out;
}

}  // namespace

::testing::AssertionResult same_shape(const Mesh& a, const Mesh& b) {
  // The loops below index b with a's positions, so equal sizes must be settled first.
  if (a.vertices.size() != b.vertices.size() || a.faces.size() != b.faces.size() || a.edges.size() != b.edges.size()) {
    return ::testing::AssertionFailure() << "counts differ: " << a.vertices.size() << "/" << a.edges.size() << "/"
                                         << a.faces.size() << " vs " << b.vertices.size() << "/" << b.edges.size()
                                         << "/" << b.faces.size();
  }
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    const Vector3 p = a.vertices[i].position, q = b.vertices[i].position;
    if (!(p == q)) {
      return ::testing::AssertionFailure() << "vertex " << i << " at (" << p.x << ", " << p.y << ", " << p.z << ") vs ("
                                           << q.x << ", " << q.y << ", " << q.z << ")";
    }
  }
  const auto ia = vertex_positions(a), ib = vertex_positions(b);
  for (std::size_t f = 0; f < a.faces.size(); ++f) {
    const Face& x = a.faces[f];
    const Face& y = b.faces[f];
    if (as_indices(x.vertex_ids, ia) != as_indices(y.vertex_ids, ib)) {
      return ::testing::AssertionFailure() << "face " << f << " has other corners";
    }
    if (x.uvs != y.uvs) return ::testing::AssertionFailure() << "face " << f << " has other uvs";
    if (x.material_id != y.material_id || x.paint_grid != y.paint_grid) {
      return ::testing::AssertionFailure() << "face " << f << " has another material or paint grid";
    }
  }
  for (std::size_t e = 0; e < a.edges.size(); ++e) {
    // Ends are compared in their stored order: an edge from 0 to 1 does not match one from 1 to 0.
    if (as_indices(a.edges[e].vertex_ids, ia) != as_indices(b.edges[e].vertex_ids, ib)) {
      return ::testing::AssertionFailure() << "edge " << e << " joins other vertices";
    }
    if (!(a.edges[e].crease == b.edges[e].crease)) {
      return ::testing::AssertionFailure()
             << "edge " << e << " crease " << a.edges[e].crease << " vs " << b.edges[e].crease;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult has_unique_ids(const Mesh& mesh) {
  // One set serves all kinds of element, so a face that reuses a vertex id, or any element that
  // reuses the mesh id, is caught as well.
  IdSet ids{mesh.id};
  for (const Vertex& v : mesh.vertices) {
    if (!ids.insert(v.id).second) return ::testing::AssertionFailure() << "vertex id " << to_string(v.id) << " repeats";
  }
  for (const Edge& e : mesh.edges) {
    if (!ids.insert(e.id).second) return ::testing::AssertionFailure() << "edge id " << to_string(e.id) << " repeats";
  }
  for (const Face& f : mesh.faces) {
    if (!ids.insert(f.id).second) return ::testing::AssertionFailure() << "face id " << to_string(f.id) << " repeats";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace rulka::test
