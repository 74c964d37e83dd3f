/*
 * Grows a selection of edges or vertices into one edge loop. For each selected edge,
 * find_edge_loop() first looks for a closed group of connected edges in an axis-aligned plane
 * through it, and falls back to walking the mesh from edge to edge. The largest result among the
 * selected edges is returned, not their union. collect_vertex_edge_loop() turns vertices into seed
 * edges, runs the same search and maps the loop back to vertices. Edge numbers are positions in
 * mesh.edges and also index the adjacency arrays.
 */
#include "rulka/core/topology/edge_loops.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "rulka/core/topology/mesh_adjacency.hpp"
#include "rulka/core/topology/walks.hpp"

namespace rulka {
namespace {

float coordinate(Vector3 p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// The connected edges of one axis-aligned plane, grouped into components.
struct PlaneComponents {
  std::vector<std::uint32_t> edges;      // plane edges, ascending edge number
  std::vector<std::uint32_t> component;  // per plane edge
  std::vector<std::uint32_t> size;       // per component
  // 1 when each vertex of the component has exactly two plane edges and the component has at least
  // three edges.
  std::vector<std::uint8_t> closed;      // per component
};

// Every distinct plane (axis, value) met while looking for loops, gathered
// once. Edges are found by their lower coordinate on the axis in a sorted
// array, so a plane costs the edges near it, not the whole mesh.
class PlaneLoops {
 public:
  explicit PlaneLoops(const MeshAdjacency& a) : a_(a), vertex_local_(a.vertex_ids.size(), MeshAdjacency::kNone) {}

  // The component of `edge` within the plane, or nullptr when `edge` is not
  // a plane edge.
  struct Found {
    const PlaneComponents* plane = nullptr;
    std::uint32_t component = 0;
  };
  Found find(int axis, float value, std::uint32_t edge) {
    // The float's bits serve as the key, so only identical values share a plane; 0.0 and -0.0 are
    // gathered separately.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    auto [it, inserted] = planes_.try_emplace({axis, bits});
    if (inserted) gather(axis, value, it->second);
    const PlaneComponents& plane = it->second;
    // Relies on gather() leaving the plane's edges in ascending order.
    const auto at = std::lower_bound(plane.edges.begin(), plane.edges.end(), edge);
    if (at == plane.edges.end() || *at != edge) return {};
    return {&plane, plane.component[static_cast<std::size_t>(at - plane.edges.begin())]};
  }

 private:
  struct Entry {
    float low;
    std::uint32_t edge;
  };

  const std::vector<Entry>& sorted(int axis) {
    std::vector<Entry>& entries = by_axis_[axis];
    // The flag is needed beside the empty test: a mesh with no usable edges leaves the array empty
    // and would otherwise be scanned again for each plane.
    if (!entries.empty() || sorted_[axis]) return entries;
    sorted_[axis] = true;
    for (std::uint32_t e = 0; e < a_.edge_key.size(); ++e) {
      if (a_.edge_key[e] == MeshAdjacency::kNone) continue;
      const std::uint32_t s = a_.edge_first[e], t = a_.edge_second[e];
      if (!a_.has_position[s] || !a_.has_position[t]) continue;
      const float low = std::min(coordinate(a_.positions[s], axis), coordinate(a_.positions[t], axis));
      // A NaN key would break the sort. If only the second end is NaN, std::min returns the first
      // end and the edge gets in, but near() rejects it later.
      if (!std::isnan(low)) entries.push_back({low, e});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.low < y.low; });
    return entries;
  }

  bool near(Vector3 p, int axis, float value) const { return std::fabs(coordinate(p, axis) - value) < 0.001f; }

  void gather(int axis, float value, PlaneComponents& plane) {
    const std::vector<Entry>& entries = sorted(axis);
    // A qualifying coordinate lies within 0.0010001 of the value; the wider
    // window in doubles cannot miss one.
    const double from = double(value) - 0.0011, to = double(value) + 0.0011;
    auto it = std::lower_bound(entries.begin(), entries.end(), from,
                               [](const Entry& entry, double v) { return double(entry.low) < v; });
    for (; it != entries.end() && double(it->low) <= to; ++it) {
      const std::uint32_t e = it->edge;
      // The window covers only the lower end. An edge running from 0 to 5 along the axis falls
      // into the window for 0, but its upper end is not on the plane.
      if (near(a_.positions[a_.edge_first[e]], axis, value) && near(a_.positions[a_.edge_second[e]], axis, value)) {
        plane.edges.push_back(e);
      }
    }
    // The edges arrive ordered by coordinate, while find() searches them by edge number.
    std::sort(plane.edges.begin(), plane.edges.end());

    // Union-find over the plane's vertices; degrees for the closed test.
    std::vector<std::uint32_t> parent, degree, touched;
    // Gives a vertex a small number on first use, so the union-find arrays grow with the plane and
    // not with the mesh.
    const auto local = [&](std::uint32_t slot) {
      if (vertex_local_[slot] == MeshAdjacency::kNone) {
        vertex_local_[slot] = static_cast<std::uint32_t>(parent.size());
        parent.push_back(vertex_local_[slot]);
        degree.push_back(0);
        touched.push_back(slot);
      }
      return vertex_local_[slot];
    };
    // Each step hangs x on its grandparent, which shortens the path for later look-ups.
    const auto root = [&](std::uint32_t x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    for (const std::uint32_t e : plane.edges) {
      const std::uint32_t s = local(a_.edge_first[e]);
      const std::uint32_t t = local(a_.edge_second[e]);
      ++degree[s];
      ++degree[t];
      const std::uint32_t rs = root(s), rt = root(t);
      if (rs != rt) parent[std::max(rs, rt)] = std::min(rs, rt);
    }
    std::vector<std::uint32_t> component_of_root(parent.size(), MeshAdjacency::kNone);
    for (const std::uint32_t e : plane.edges) {
      // One end is enough, since the pass above has joined both ends of each edge under one root.
      const std::uint32_t r = root(vertex_local_[a_.edge_first[e]]);
      if (component_of_root[r] == MeshAdjacency::kNone) {
        component_of_root[r] = static_cast<std::uint32_t>(plane.size.size());
        plane.size.push_back(0);
        plane.closed.push_back(1);
      }
      const std::uint32_t c = component_of_root[r];
      plane.component.push_back(c);
      ++plane.size[c];
    }
    // Four edges forming a square give each corner degree 2, so it stays closed. A fifth edge
    // leading off one corner raises that corner to 3 and has degree 1 at its far end, which opens
    // the whole component.
    for (std::uint32_t v = 0; v < parent.size(); ++v) {
      if (degree[v] != 2) plane.closed[component_of_root[root(v)]] = 0;
    }
    // Two edges joining the same two vertices also give degree 2 everywhere but enclose nothing.
    for (std::size_t c = 0; c < plane.size.size(); ++c) {
      if (plane.size[c] < 3) plane.closed[c] = 0;
    }
    // Only the entries used are reset. The next plane needs them all at kNone, or it would take
    // over stale numbers.
    for (const std::uint32_t slot : touched) vertex_local_[slot] = MeshAdjacency::kNone;
  }

  // Held by reference, so the adjacency must outlive this object.
  const MeshAdjacency& a_;
  std::vector<std::uint32_t> vertex_local_;
  std::vector<Entry> by_axis_[3];
  bool sorted_[3] = {false, false, false};
  // Map nodes do not move on insertion, so the plane pointers handed out by find() stay valid
  // while further planes are added.
  std::map<std::pair<int, std::uint32_t>, PlaneComponents> planes_;
};

std::vector<std::uint32_t> walked_loop(const MeshAdjacency& a, std::uint32_t edge) {
  std::vector<std::uint32_t> loop{edge};
  const std::uint32_t key = a.edge_key[edge];
  // Walks away from the edge on both sides by swapping its ends. On a closed loop both walks can
  // meet the same edges, hence the sort and unique below; the starting edge is always part of the
  // result.
  for (const bool forward : {true, false}) {
    EdgeWalk walk{key, forward ? a.edge_first[edge] : a.edge_second[edge],
                  forward ? a.edge_second[edge] : a.edge_first[edge]};
    const auto walked = walk_edge_loop_edges(a, walk);
    loop.insert(loop.end(), walked.begin(), walked.end());
  }
  std::sort(loop.begin(), loop.end());
  loop.erase(std::unique(loop.begin(), loop.end()), loop.end());
  return loop;
}

}  // namespace

// With duplicate ids the first edge wins. The pointers refer into the span, so the edges must stay
// in place while the index is used.
IdMap<const Edge*> index_edges_by_id(std::span<const Edge> edges) {
  IdMap<const Edge*> index;
  index.reserve(edges.size());
  for (const Edge& edge : edges) index.try_emplace(edge.id, &edge);
  return index;
}

// Counts how often each vertex is used, without checking that the edges are connected: two
// separate triangles pass, while two loops sharing a vertex fail because it is used four times. An
// unknown id or an edge without exactly two vertices also fails.
bool edges_form_closed_loops(const IdSet& edge_ids, const IdMap<const Edge*>& edges_by_id) {
  if (edge_ids.size() < 3) return false;
  IdMap<std::uint32_t> uses;
  for (const Uuid& id : edge_ids) {
    const auto found = edges_by_id.find(id);
    if (found == edges_by_id.end() || found->second->vertex_ids.size() != 2) return false;
    for (const Uuid& vertex : found->second->vertex_ids) ++uses[vertex];
  }
  return std::ranges::all_of(uses, [](const auto& entry) { return entry.second == 2; });
}

IdSet find_edge_loop(const Mesh& mesh, const IdSet& selected_edge_ids) {
  std::vector<std::uint32_t> selected;
  for (std::uint32_t e = 0; e < mesh.edges.size(); ++e) {
    if (mesh.edges[e].vertex_ids.size() == 2 && selected_edge_ids.contains(mesh.edges[e].id)) selected.push_back(e);
  }
  IdSet result;
  if (selected.empty()) return result;
  const MeshAdjacency a = build_mesh_adjacency(mesh);
  PlaneLoops planes(a);
  std::vector<std::uint32_t> best;
  for (const std::uint32_t e : selected) {
    const std::uint32_t s = a.edge_first[e], t = a.edge_second[e];
    PlaneLoops::Found planar;
    if (a.has_any_position && a.has_position[s] && a.has_position[t]) {
      for (int axis = 0; axis < 3; ++axis) {
        const float ps = coordinate(a.positions[s], axis), pt = coordinate(a.positions[t], axis);
        // The edge must lie flat on this axis. An edge along x at y = 1 and z = 2 is tried in the
        // planes y = 1 and z = 2. The negated test also skips NaN.
        if (!(std::fabs(ps - pt) < 0.001f)) continue;
        const float value = static_cast<float>((double(ps) + double(pt)) / 2.0);
        const PlaneLoops::Found candidate = planes.find(axis, value, e);
        if (candidate.plane == nullptr) continue;
        const bool closed = candidate.plane->closed[candidate.component] != 0;
        const std::uint32_t size = candidate.plane->size[candidate.component];
        if (planar.plane == nullptr) {
          // The empty start candidate is open: a closed one or any edges win.
          if (closed || size > 0) planar = candidate;
          continue;
        }
        const bool best_closed = planar.plane->closed[planar.component] != 0;
        const std::uint32_t best_size = planar.plane->size[planar.component];
        // Closed beats open, then more edges win; on a tie the earlier axis stays.
        if ((closed && !best_closed) || (closed == best_closed && size > best_size)) planar = candidate;
      }
    }
    std::vector<std::uint32_t> chosen;
    // An open planar group is dropped even when it is large, and the walk decides instead.
    if (planar.plane != nullptr && planar.plane->closed[planar.component]) {
      const PlaneComponents& plane = *planar.plane;
      for (std::size_t i = 0; i < plane.edges.size(); ++i) {
        if (plane.component[i] == planar.component) chosen.push_back(plane.edges[i]);
      }
    } else {
      chosen = walked_loop(a, e);
    }
    // The strict comparison keeps the loop of the earlier selected edge when sizes are equal.
    if (chosen.size() > best.size()) best = std::move(chosen);
  }
  for (const std::uint32_t e : best) result.insert(mesh.edges[e].id);
  return result;
}

IdSet collect_vertex_edge_loop(const Mesh& mesh, const IdSet& selected_vertex_ids) {
  if (selected_vertex_ids.empty()) return {};
  IdSet seeds;
  for (const Edge& edge : mesh.edges) {
    if (edge.vertex_ids.size() == 2 && selected_vertex_ids.contains(edge.vertex_ids[0]) &&
        selected_vertex_ids.contains(edge.vertex_ids[1])) {
      seeds.insert(edge.id);
    }
  }
  // A lone vertex has no edge between selected vertices, so each edge touching it becomes a seed
  // and the largest loop wins. Several vertices without a joining edge get no seeds, and the
  // selection comes back unchanged.
  if (seeds.empty() && selected_vertex_ids.size() == 1) {
    const Uuid& only = *selected_vertex_ids.begin();
    for (const Edge& edge : mesh.edges) {
      if (std::ranges::find(edge.vertex_ids, only) != edge.vertex_ids.end()) seeds.insert(edge.id);
    }
  }
  if (seeds.empty()) return selected_vertex_ids;
  const IdSet loop = find_edge_loop(mesh, seeds);
  // Built from the loop alone, so selected vertices that are not on it drop out.
  IdSet vertices;
  for (const Edge& edge : mesh.edges) {
    if (loop.contains(edge.id)) vertices.insert(edge.vertex_ids.begin(), edge.vertex_ids.end());
  }
  return vertices.empty() ? selected_vertex_ids : vertices;
}

}  // namespace rulka
