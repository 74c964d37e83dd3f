#include "rulka/core/evaluation/connected_vertices.hpp"

#include <vector>

namespace rulka {

IdSet collect_connected_vertices(const Mesh& mesh, const IdSet& start_vertex_ids) {
  if (start_vertex_ids.empty()) return {};
  IdMap<std::vector<Uuid>> neighbours;
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() != 2) continue;
    neighbours[edge.vertex_ids[0]].push_back(edge.vertex_ids[1]);
    neighbours[edge.vertex_ids[1]].push_back(edge.vertex_ids[0]);
  }
  // Walking from every start vertex: the union does not depend on which
  // member a hash set happens to yield first.
  IdSet visited = start_vertex_ids;
  std::vector<Uuid> queue(start_vertex_ids.begin(), start_vertex_ids.end());
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const auto it = neighbours.find(queue[next]);
    if (it == neighbours.end()) continue;
    for (const Uuid& neighbour : it->second) {
      if (visited.insert(neighbour).second) queue.push_back(neighbour);
    }
  }
  return visited;
}

}  // namespace rulka
