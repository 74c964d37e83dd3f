/*
 * Performs one Catmull-Clark step in two phases. The first gathers positions, creases and usable
 * faces, then records which faces and edges meet at each edge and vertex. The second reads those
 * maps to place the moved old vertices, the edge points and the face points, and joins them into
 * quads before creases go onto the rebuilt edges. New ids are drawn for edge points, face points,
 * quads and finally the mesh, so reordering these stages changes which id each record gets.
 */
#include "reference_subdivision.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka::test {

namespace {

// Finiteness is tested first because clamp would let a NaN through. An infinite crease becomes 0,
// not 1, while 2.5 becomes 1.
float clean(float crease) { return std::isfinite(crease) ? std::clamp(crease, 0.0f, 1.0f) : 0.0f; }
float capped(std::size_t count) { return static_cast<float>(std::min<std::size_t>(count, 65535)); }
// Expects id to be one of the two ends; for any other id it returns the first.
const Uuid& other_end(const EdgeKey& key, const Uuid& id) { return key.first == id ? key.second : key.first; }

}  // namespace

Mesh reference_subdivision_step(const Mesh& mesh) {
  std::map<Uuid, Vector3> positions;
  // With a repeated id the last record's position wins.
  for (const Vertex& v : mesh.vertices) positions[v.id] = v.position;
  std::map<EdgeKey, float> creases;
  for (const Edge& e : mesh.edges) {
    // Written as a negated comparison so that a NaN crease is skipped too. Duplicate edges keep
    // their largest raw value, which is cleaned only when read.
    if (e.vertex_ids.size() != 2 || !(e.crease > 0)) continue;
    const EdgeKey key = make_edge_key(e.vertex_ids[0], e.vertex_ids[1]);
    auto [it, inserted] = creases.try_emplace(key, e.crease);
    if (!inserted && e.crease > it->second) it->second = e.crease;
  }
  std::vector<const Face*> usable;
  for (const Face& f : mesh.faces) {
    if (f.vertex_ids.size() < 3) continue;
    if (std::all_of(f.vertex_ids.begin(), f.vertex_ids.end(), [&](const Uuid& id) { return positions.contains(id); })) {
      usable.push_back(&f);
    }
  }
  if (usable.empty()) return mesh;

  std::vector<Vector3> face_points;
  std::map<EdgeKey, std::pair<Uuid, Uuid>> ends;
  // The maps iterate in key order, so this list is what preserves first appearance for the edge
  // points.
  std::vector<EdgeKey> order;
  std::map<EdgeKey, std::vector<std::size_t>> edge_faces;
  std::map<Uuid, std::vector<std::size_t>> vertex_faces;
  std::map<Uuid, std::vector<EdgeKey>> vertex_edges;  // a set, kept in insertion order
  const auto add_vertex_edge = [&](const Uuid& v, const EdgeKey& k) {
    auto& list = vertex_edges[v];
    if (std::find(list.begin(), list.end(), k) == list.end()) list.push_back(k);
  };
  for (std::size_t f = 0; f < usable.size(); ++f) {
    const auto& ids = usable[f]->vertex_ids;
    const std::size_t n = ids.size();
    Vector3 sum{};
    for (const Uuid& id : ids) sum += positions.at(id);
    face_points.push_back(sum / capped(n));
    for (std::size_t i = 0; i < n; ++i) {
      const Uuid& a = ids[i];
      const Uuid& b = ids[(i + 1) % n];
      const EdgeKey k = make_edge_key(a, b);
      // A later face may overwrite the direction, which is harmless: the ends are only summed or
      // given one half-edge each.
      ends[k] = {a, b};
      if (!edge_faces.contains(k)) order.push_back(k);
      // Counts uses, not distinct faces: one use marks a boundary edge, two an ordinary inner
      // edge.
      edge_faces[k].push_back(f);
      vertex_faces[a].push_back(f);
      add_vertex_edge(a, k);
      add_vertex_edge(b, k);
    }
  }
  const auto crease_of = [&](const EdgeKey& k) {
    const auto it = creases.find(k);
    return it == creases.end() ? 0.0f : clean(it->second);
  };

  Mesh out;
  for (const Vertex& vertex : mesh.vertices) {
    const Vector3 v = vertex.position;
    // Indexing creates an empty list for a vertex no usable face touches; such a vertex passes
    // every rule below and keeps its position.
    const auto& faces = vertex_faces[vertex.id];
    const auto& edges = vertex_edges[vertex.id];
    std::vector<Vector3> boundary;
    for (const EdgeKey& k : edges) {
      if (edge_faces.at(k).size() == 1) boundary.push_back(positions.at(other_end(k, vertex.id)));
    }
    Vector3 v1 = v;
    if (boundary.size() >= 2) {
      // The boundary rule uses only the first two boundary neighbours: a vertex at (0, 1, 0)
      // between (-1, 0, 0) and (1, 0, 0) moves to (0, 0.75, 0).
      v1 = v * 0.75f + (boundary[0] + boundary[1]) * 0.125f;
    } else if (!faces.empty() && !edges.empty()) {
      const float n = capped(faces.size());
      Vector3 f{}, r{};
      for (const std::size_t face : faces) f += face_points[face];
      for (const EdgeKey& k : edges) r += (positions.at(ends.at(k).first) + positions.at(ends.at(k).second)) * 0.5f;
      f = f / n;
      r = r / capped(edges.size());
      // With four faces this weighs the face average by 1/4, the edge midpoint average by 1/2 and
      // the old position by 1/4.
      v1 = (f + r * 2.0f + v * (n - 3.0f)) * (1.0f / n);
    }
    std::vector<std::pair<float, Vector3>> sharp;
    for (const EdgeKey& k : edges) {
      const float s = std::max(crease_of(k), edge_faces.at(k).size() == 1 ? 1.0f : 0.0f);
      if (s > 0) sharp.emplace_back(s, positions.at(other_end(k, vertex.id)));
    }
    // Sharpest first; the stable sort keeps equal edges in insertion order, so the two neighbours
    // used below are well defined.
    std::stable_sort(sharp.begin(), sharp.end(),
                     [](const auto& x, const auto& y) { return total_order_less(y.first, x.first); });
    Vector3 v2 = v1;
    if (sharp.size() >= 2) {
      // The second sharpest edge sets the blend: sharpness 1 and 0.5 give half crease rule, half
      // smooth position. One sharp edge alone changes nothing.
      const float s = sharp[1].first;
      const Vector3 c = v * 0.75f + (sharp[0].second + sharp[1].second) * 0.125f;
      v2 = c * s + v1 * (1.0f - s);
    }
    Vector3 v3 = v2;
    // A third sharp edge pulls the vertex back to its old position; at sharpness 1 it becomes a
    // fixed corner.
    if (sharp.size() >= 3) v3 = v2 * (1.0f - sharp[2].first) + v * sharp[2].first;
    out.vertices.push_back({vertex.id, v3});
  }

  std::map<EdgeKey, Uuid> edge_points;
  for (const EdgeKey& k : order) {
    const Vector3 pa = positions.at(ends.at(k).first), pb = positions.at(ends.at(k).second);
    const Vector3 m = (pa + pb) * 0.5f;
    const auto& fs = edge_faces.at(k);
    // An edge with one use, or with three or more, has no smooth point and takes its midpoint.
    const Vector3 s = fs.size() == 2 ? (pa + pb + (face_points[fs[0]] + face_points[fs[1]])) * 0.25f : m;
    const float t = crease_of(k);
    out.vertices.push_back({new_uuid(), m * t + s * (1.0f - t)});
    edge_points[k] = out.vertices.back().id;
  }
  std::vector<Uuid> face_point_ids;
  for (const Vector3& p : face_points) {
    out.vertices.push_back({new_uuid(), p});
    face_point_ids.push_back(out.vertices.back().id);
  }

  for (std::size_t f = 0; f < usable.size(); ++f) {
    const Face& face = *usable[f];
    const std::size_t n = face.vertex_ids.size();
    const std::vector<Vector2> u = face.uvs.size() == n ? face.uvs : map_default_uv_layout(n);
    Vector2 c{};
    for (const Vector2& uv : u) c = c + uv;
    c = {c.x / capped(n), c.y / capped(n)};
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t next = (i + 1) % n, prev = (i + n - 1) % n;
      Face quad;
      quad.id = new_uuid();
      // Corner, next edge point, face point, previous edge point: this order keeps the face's
      // winding, and the coordinates below must follow it.
      quad.vertex_ids = {face.vertex_ids[i], edge_points.at(make_edge_key(face.vertex_ids[i], face.vertex_ids[next])),
                         face_point_ids[f], edge_points.at(make_edge_key(face.vertex_ids[prev], face.vertex_ids[i]))};
      quad.material_id = face.material_id;
      quad.uvs = {u[i], (u[i] + u[next]) * 0.5f, c, (u[i] + u[prev]) * 0.5f};
      out.faces.push_back(std::move(quad));
    }
  }

  std::map<EdgeKey, float> new_creases;
  for (const auto& [k, c] : creases) {
    // Creases on edges of no usable face are dropped; the others pass to both halves undiminished.
    if (!edge_points.contains(k)) continue;
    const Uuid& e = edge_points.at(k);
    new_creases[make_edge_key(ends.at(k).first, e)] = c;
    new_creases[make_edge_key(e, ends.at(k).second)] = c;
  }
  out.id = new_uuid();
  sync_mesh_edges(out);
  for (Edge& edge : out.edges) {
    const auto it = new_creases.find(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
    edge.crease = it == new_creases.end() ? 0.0f : clean(it->second);
  }
  return out;
}

}  // namespace rulka::test
