/*
 * Moves closed vertex loops onto their best-fit circles. circlify_selection turns the selection
 * into edges, chains the edges into loops, and sends each loop through loop_targets, which finds a
 * plane, fits a circle in 2-D and asks circlify_target_positions for the new points. Faces beside
 * the loops have their normals taken before and after the move, and a face that flipped gets its
 * corner order reversed. One unusable loop or one collapsed neighbouring face cancels the whole
 * operation, and the input mesh is left unchanged because the edits go to a clone. Face and vertex
 * indices taken from the input are reused on that clone, so both must keep the same order.
 */
#include "rulka/core/modeling/circlify.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/base/float.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "rulka/core/modeling/mesh_closures.hpp"
#include "rulka/core/topology/element_predicates.hpp"
#include "rulka/core/topology/loop_chaining.hpp"
#include "rulka/core/topology/regions.hpp"
#include "vertex_slots.hpp"

namespace rulka {

namespace {

float loop_orientation_sum(std::span<const Vector2> offsets);

std::optional<std::pair<Vector2, float>> fit_circle_2d(std::span<const Vector2> points);

// One below the 65536 points that circlify_target_positions accepts, so a loop that passes here is
// not refused there for its size.
constexpr std::size_t kMaxLoop = 65535;

// The edges whose vertices are to become loops, in mesh order.
std::optional<std::vector<Edge>> chosen_edges(const Mesh& mesh, ComponentSelectionMode mode, const IdSet& vertex_ids,
                                              const IdSet& edge_ids, const IdSet& face_ids,
                                              const IdMap<Vector3>& positions) {
  std::vector<Edge> chosen;
  switch (mode) {
    case ComponentSelectionMode::vertex: {
      IdSet placed;
      for (const Uuid& id : vertex_ids) {
        if (positions.contains(id)) placed.insert(id);
      }
      if (placed.size() < 3) return std::nullopt;
      // Vertices that a kept edge reaches, compared with the selection below.
      IdSet ends;
      for (const Edge& edge : mesh.edges) {
        if (!edge_within_vertex_set(edge, placed)) continue;
        chosen.push_back(edge);
        ends.insert(edge.vertex_ids[0]);
        ends.insert(edge.vertex_ids[1]);
      }
      // A selected vertex with no edge to another selected one cannot be on a loop, so it fails
      // the whole selection. With four placed vertices and edges joining only three of them, ends
      // holds 3, placed holds 4, and nothing is returned.
      if (ends.size() != placed.size()) return std::nullopt;
      break;
    }
    case ComponentSelectionMode::edge:
      for (const Edge& edge : mesh.edges) {
        if (edge_ids.contains(edge.id)) chosen.push_back(edge);
      }
      break;
    case ComponentSelectionMode::face: {
      // Uses are counted over the selected faces alone, so an edge shared by two of them drops out
      // and the outline remains. Two quads with one common edge have seven edges, of which six are
      // chosen.
      std::vector<Face> selected;
      for (const Face& face : mesh.faces) {
        if (face_ids.contains(face.id) && face.vertex_ids.size() >= 3) selected.push_back(face);
      }
      // Tests the ids without the corner count used above. A selection of only two-corner faces
      // therefore passes here with no chosen edges, and the caller's minimum of three edges turns
      // it away.
      bool any = false;
      for (const Face& face : mesh.faces) any = any || face_ids.contains(face.id);
      if (!any) return std::nullopt;
      const auto uses = count_edge_face_uses(selected);
      for (const Edge& edge : mesh.edges) {
        if (is_single_use_edge(edge, uses)) chosen.push_back(edge);
      }
      break;
    }
    default: return std::nullopt;
  }
  return chosen;
}

// The groups of chosen edges as vertex loops, or nothing when one group is
// not a simple closed loop of placed vertices.
std::optional<std::vector<std::vector<Uuid>>> loops_of(std::span<const Edge> chosen, const IdMap<Vector3>& positions) {
  // Holds pointers into chosen, so the span's storage must stay put while the map is in use.
  IdMap<const Edge*> by_id;
  for (const Edge& edge : chosen) by_id.try_emplace(edge.id, &edge);
  std::vector<std::vector<Uuid>> loops;
  for (const auto& group : group_connected_edges(chosen)) {
    std::vector<std::pair<Uuid, Uuid>> pairs;
    IdMap<std::uint32_t> degree;
    for (const Uuid& id : group) {
      const Edge& edge = *by_id.at(id);
      if (edge.vertex_ids.size() != 2) return std::nullopt;
      pairs.emplace_back(edge.vertex_ids[0], edge.vertex_ids[1]);
      ++degree[edge.vertex_ids[0]];
      ++degree[edge.vertex_ids[1]];
    }
    // Two edges between the same two vertices would give both a degree of 2 and pass the next
    // test, so the vertex count is checked first.
    if (degree.size() < 3) return std::nullopt;
    // On a simple closed loop each vertex ends exactly two edges. The open path A-B-C has degrees
    // 1, 2, 1 and is refused, as is a branch with degree 3.
    for (const auto& [id, count] : degree) {
      if (count != 2) return std::nullopt;
    }
    auto loop = chain_edge_pairs_into_loop(pairs);
    if (!loop) return std::nullopt;
    // Vertex mode has already filtered by position, but edge and face modes have not.
    for (const Uuid& id : *loop) {
      if (!positions.contains(id)) return std::nullopt;
    }
    loops.push_back(std::move(*loop));
  }
  return loops;
}

// The loop's plane normal: Newell's sum about nothing, else the largest
// cross product of two offsets from the centre.
std::optional<Vector3> loop_normal(std::span<const Vector3> p, Vector3 centre) {
  // The sum is twice the enclosed area along the normal, and it also copes with loops that are
  // bent or concave. For the unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) only the third edge
  // adds to z, giving (0,0,2).
  Vector3 sum{};
  const std::size_t m = p.size();
  for (std::size_t i = 0; i < m; ++i) {
    const Vector3 a = p[i], b = p[(i + 1) % m];
    sum.x += (a.y - b.y) * (a.z + b.z);
    sum.y += (a.z - b.z) * (a.x + b.x);
    sum.z += (a.x - b.x) * (a.y + b.y);
  }
  // The limit is on the squared length, so the fallback starts at an enclosed area of about 5e-7
  // or less.
  if (fused_length_squared(sum) > 1e-12f) return unit_or_zero(sum);
  Vector3 best{};
  float best_length = 0;
  bool found = false;
  // Reached when the areas cancel, as in a figure eight with equal halves. The cost grows with the
  // square of the loop size, and the sign of the normal depends on which pair wins.
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t k = j + 1; k < m; ++k) {
      const Vector3 c = cross(p[j] - centre, p[k] - centre);
      const float length = fused_length_squared(c);
      if (!found || length > best_length) {
        best = c;
        best_length = length;
        found = true;
      }
    }
  }
  // When the points all lie on one line through the centre, every cross product vanishes and no
  // plane exists. The negated comparison also refuses NaN.
  if (!(best_length > 1e-12f)) return std::nullopt;
  return unit_or_zero(best);
}

// The targets of one loop, or nothing when it is degenerate.
std::optional<std::vector<Vector3>> loop_targets(std::span<const Vector3> p, bool regular_spacing, bool project,
                                                 std::span<const SurfaceTriangle> triangles) {
  const std::size_t m = p.size();
  if (m < 3 || m > kMaxLoop) return std::nullopt;
  Vector3 sum{};
  for (const Vector3& q : p) sum += q;
  const Vector3 centre = sum / static_cast<float>(m);
  const auto normal = loop_normal(p, centre);
  if (!normal) return std::nullopt;
  const std::vector<Vector3> offsets = in_plane_offsets(p, centre, *normal);
  // The longest offset gives the steadiest direction for the u axis. Ties go to the later vertex,
  // so four exactly equal offsets select index 3.
  std::size_t longest = 0;
  for (std::size_t j = 1; j < m; ++j) {
    if (fused_length_squared(offsets[j]) >= fused_length_squared(offsets[longest])) longest = j;
  }
  // Refuses a loop whose farthest vertex is within about 1e-4 of the centre in the plane, where
  // dividing by the length would mostly amplify rounding.
  if (!(fused_length_squared(offsets[longest]) > 1e-8f)) return std::nullopt;
  const Vector3 u = unit_or_zero(offsets[longest]);
  // This order makes u, v and the normal a right-handed frame, so angles grow counter-clockwise
  // about the normal.
  Vector3 v = cross(*normal, u);
  if (!(fused_length(v) > kFloatEpsilon)) return std::nullopt;
  v = unit_or_zero(v);
  if (!(fused_length_squared(v) > 1e-8f)) return std::nullopt;
  const std::vector<Vector2> q = offsets_to_frame_coords(offsets, u, v);
  const auto circle = fit_circle_2d(q);
  if (!circle) return std::nullopt;
  // The fitted centre can differ from the average of the vertices when they are unevenly spread,
  // so the angles must be measured from the fitted one.
  const std::vector<Vector2> d = shift_coords_by_centre(q, circle->first.x, circle->first.y);
  std::vector<float> theta(m);
  for (std::size_t j = 0; j < m; ++j) theta[j] = std::atan2(d[j].y, d[j].x);
  // The sign follows the loop's direction around the circle; with the wrong sign the evenly spaced
  // targets would run against the vertex order. Four vertices give steps of plus or minus a
  // quarter turn.
  const float step = (loop_orientation_sum(d) < 0 ? -kTwoPi : kTwoPi) / static_cast<float>(m);
  CircleAngles angles = theta;
  if (regular_spacing) {
    // Each vertex proposes a start angle, its own angle less j steps, and the proposals are
    // averaged as unit vectors. Averaging the plain numbers would fail at the wrap: 179 and -179
    // degrees should give 180, not 0.
    float s = 0, c = 0;
    for (std::size_t j = 0; j < m; ++j) {
      const float a = theta[j] - static_cast<float>(j) * step;
      s += std::sin(a);
      c += std::cos(a);
    }
    angles = EvenAngles{std::atan2(s, c), step};
  }
  // The origin stays at the vertex average; the fitted centre is passed separately as an offset
  // along u and v.
  const CirclePlane plane{centre, *normal, u, v};
  return circlify_target_positions(p, plane, Circle2{circle->first, circle->second}, angles, project, triangles);
}

// The normal of face f at the given vertex positions; nothing when a corner
// names no vertex or the polygon is degenerate.
std::optional<Vector3> corner_normal(const modeling_detail::FaceCorners& corners, std::size_t f,
                                     std::span<const Vertex> vertices) {
  if (!corners.resolved[f]) return std::nullopt;
  std::vector<Vector3> points;
  for (const std::uint32_t v : corners.of(f)) points.push_back(vertices[v].position);
  return polygon_unit_normal(points);
}

// collect_mesh_triangles on vertex indices.
std::vector<SurfaceTriangle> mesh_triangles(const Mesh& mesh, const modeling_detail::FaceCorners& corners) {
  std::vector<SurfaceTriangle> triangles;
  // A face with n corners yields at most n - 2 triangles, so the total corner count is enough
  // room.
  triangles.reserve(corners.corners.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const auto cycle = corners.of(f);
    // All triangles of the fan share corner 0, so a face without it is dropped whole. A later
    // unresolved corner costs only the triangles that use it.
    if (cycle.size() < 3 || cycle[0] == modeling_detail::kNoIndex) continue;
    const Vector3 p0 = mesh.vertices[cycle[0]].position;
    // A quad becomes the triangles (0, 1, 2) and (0, 2, 3).
    for (std::size_t i = 1; i + 1 < cycle.size(); ++i) {
      if (cycle[i] == modeling_detail::kNoIndex || cycle[i + 1] == modeling_detail::kNoIndex) continue;
      const Vector3 a = mesh.vertices[cycle[i]].position, b = mesh.vertices[cycle[i + 1]].position;
      if (!(fused_length_squared(cross(a - p0, b - p0)) > 1e-12f)) continue;
      triangles.push_back({p0, a, b});
    }
  }
  return triangles;
}

// The algebraic least-squares circle x^2 + y^2 + D x + E y + F = 0 through
// the points (3 to 65535 of them): centre and radius, or nothing when the
// normal equations are singular (|det| <= 1e-12) or r^2 <= 1e-12.
std::optional<std::pair<Vector2, float>> fit_circle_2d(std::span<const Vector2> points) {
  const std::size_t m = points.size();
  if (m < 3 || m > kMaxLoop) return std::nullopt;
  float sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0, sz = 0, sxz = 0, syz = 0;
  for (const Vector2& p : points) {
    const float z = p.x * p.x + p.y * p.y;
    sxx += p.x * p.x;
    sxy += p.x * p.y;
    syy += p.y * p.y;
    sx += p.x;
    sy += p.y;
    sz += z;
    sxz += p.x * z;
    syz += p.y * z;
  }
  const float n = static_cast<float>(m);
  // | sxx sxy sx | |D|   |-sxz|
  // | sxy syy sy | |E| = |-syz|
  // | sx  sy  n  | |F|   |-sz |
  const auto det3 = [](float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  };
  // Points on one line make this determinant vanish, since no single circle fits them.
  const float det = det3(sxx, sxy, sx, sxy, syy, sy, sx, sy, n);
  if (!(std::fabs(det) > 1e-12f)) return std::nullopt;
  // Cramer's rule: the right-hand side replaces the first, second and third column in turn.
  const float dd = det3(-sxz, sxy, sx, -syz, syy, sy, -sz, sy, n) / det;
  const float ee = det3(sxx, -sxz, sx, sxy, -syz, sy, sx, -sz, n) / det;
  const float ff = det3(sxx, sxy, -sxz, sxy, syy, -syz, sx, sy, -sz) / det;
  // Completing the square gives the centre (-D/2, -E/2) and r^2 = cx^2 + cy^2 - F. The points
  // (1,0), (0,1), (-1,0), (0,-1) give det 16, D = E = 0 and F = -1, hence radius 1 about the
  // origin.
  const Vector2 centre{-dd / 2, -ee / 2};
  const float r2 = centre.x * centre.x + centre.y * centre.y - ff;
  if (!(r2 > 1e-12f)) return std::nullopt;
  return std::pair{centre, std::sqrt(r2)};
}

}  // namespace

// Fans each face from its first corner using the position map. Faces without a placed first corner
// are skipped whole, and so are single triangles with a missing corner or almost no area.
std::vector<SurfaceTriangle> collect_mesh_triangles(std::span<const Face> faces, const IdMap<Vector3>& positions) {
  std::vector<SurfaceTriangle> triangles;
  for (const Face& face : faces) {
    if (face.vertex_ids.size() < 3) continue;
    const auto first = positions.find(face.vertex_ids[0]);
    if (first == positions.end()) continue;
    const Vector3 p0 = first->second;
    for (std::size_t i = 1; i + 1 < face.vertex_ids.size(); ++i) {
      const auto a = positions.find(face.vertex_ids[i]);
      const auto b = positions.find(face.vertex_ids[i + 1]);
      if (a == positions.end() || b == positions.end()) continue;
      if (!(fused_length_squared(cross(a->second - p0, b->second - p0)) > 1e-12f)) continue;
      triangles.push_back({p0, a->second, b->second});
    }
  }
  return triangles;
}

// Stops at the first face that uses one of the vertices and has an unresolved corner or no normal.
// Faces away from the vertices are ignored, even degenerate ones.
bool faces_lose_normal(std::span<const Face> faces, const IdSet& vertex_ids, const IdMap<Vector3>& positions) {
  for (const Face& face : faces) {
    if (std::ranges::none_of(face.vertex_ids, [&](const Uuid& id) { return vertex_ids.contains(id); })) continue;
    const auto corners = resolve_face_positions(face, positions);
    if (!corners || !polygon_unit_normal(*corners)) return true;
  }
  return false;
}

namespace {

// Sum of d_j x d_(j+1) (2-D cross products, the last with the first):
// positive for a counter-clockwise loop.
float loop_orientation_sum(std::span<const Vector2> offsets) {
  // The total is twice the signed area, so a loop whose parts cancel gives zero, which
  // loop_targets treats as counter-clockwise.
  float sum = 0;
  const std::size_t m = offsets.size();
  for (std::size_t j = 0; j < m; ++j) {
    const Vector2 a = offsets[j], b = offsets[(j + 1) % m];
    sum += a.x * b.y - a.y * b.x;
  }
  return sum;
}

// Every vertex id of the loops.
IdSet loop_vertex_id_set(std::span<const std::vector<Uuid>> loops) {
  IdSet ids;
  for (const auto& loop : loops) ids.insert(loop.begin(), loop.end());
  return ids;
}

}  // namespace

std::optional<CirclifyResult> circlify_selection(const Mesh& mesh, ComponentSelectionMode mode, const IdSet& vertex_ids,
                                                 const IdSet& edge_ids, const IdSet& face_ids, float strength,
                                                 bool preserve_surface, bool regular_spacing) {
  const float s = std::clamp(strength, 0.0f, 1.0f);
  // Zero strength would move nothing. The negated comparison also stops a NaN strength, which the
  // clamp does not repair.
  if (!(s > 0.0f)) return std::nullopt;
  const IdMap<Vector3> positions = index_vertex_positions(mesh.vertices);
  const auto chosen = chosen_edges(mesh, mode, vertex_ids, edge_ids, face_ids, positions);
  if (!chosen || chosen->size() < 3) return std::nullopt;
  const auto loops = loops_of(*chosen, positions);
  if (!loops) return std::nullopt;

  // The whole-mesh passes work on vertex indices (see vertex_slots.hpp).
  const modeling_detail::VertexSlots slots = modeling_detail::vertex_slots(mesh.vertices);
  const modeling_detail::FaceCorners corners(mesh.faces, slots);
  std::vector<SurfaceTriangle> triangles;
  // Taken before anything moves, so every loop is projected onto the original surface whatever
  // order the loops are handled in.
  if (preserve_surface) triangles = mesh_triangles(mesh, corners);
  const IdSet loop_ids = loop_vertex_id_set(*loops);
  std::vector<std::uint8_t> on_loop(mesh.vertices.size(), 0);
  for (const Uuid& id : loop_ids) {
    if (const std::uint32_t v = slots.find(id); v != modeling_detail::kNoIndex) on_loop[v] = 1;
  }
  // Faces with a loop corner (loop vertices always have positions), and
  // their normals before the move.
  std::vector<std::uint32_t> touching;
  // Runs parallel to touching. An entry is empty when the face had no usable normal to begin with.
  std::vector<std::optional<Vector3>> normals_before;
  for (std::uint32_t f = 0; f < mesh.faces.size(); ++f) {
    const auto cycle = corners.of(f);
    if (std::ranges::none_of(cycle, [&](std::uint32_t v) { return v != modeling_detail::kNoIndex && on_loop[v]; })) {
      continue;
    }
    touching.push_back(f);
    normals_before.push_back(corner_normal(corners, f, mesh.vertices));
  }

  IdMap<Vector3> moved;
  for (const auto& loop : *loops) {
    const auto p = collect_vertex_positions(loop, positions);
    if (!p) return std::nullopt;
    const auto targets = loop_targets(*p, regular_spacing, preserve_surface, triangles);
    if (!targets) return std::nullopt;
    // Moves the fraction s of the way to the target: with s = 0.5, a coordinate of 2 and a target
    // of 4 give 3.
    for (std::size_t j = 0; j < loop.size(); ++j) moved[loop[j]] = (*p)[j] + ((*targets)[j] - (*p)[j]) * s;
  }
  if (moved.empty()) return std::nullopt;

  CirclifyResult result{clone_mesh(mesh), {}};
  for (Vertex& vertex : result.mesh.vertices) {
    const auto it = moved.find(vertex.id);
    if (it != moved.end()) vertex.position = it->second;
  }
  // Positions by index after the move (the later vertex of a repeated id).
  std::vector<Vertex> after(mesh.vertices.size());
  for (const Vertex& vertex : result.mesh.vertices) {
    const std::uint32_t v = slots.find(vertex.id);
    after[v] = vertex;
  }
  bool reversed = false;
  for (std::size_t k = 0; k < touching.size(); ++k) {
    const auto normal = corner_normal(corners, touching[k], after);
    if (!normal) return std::nullopt;  // a face next to a loop lost its normal
    // A face that had no normal before cannot be judged and keeps its order. The small negative
    // limit keeps rounding from flipping a face that turned by about a right angle.
    if (normals_before[k] && fused_dot(*normal, *normals_before[k]) < -1e-4f) {
      Face& face = result.mesh.faces[touching[k]];
      std::ranges::reverse(face.vertex_ids);
      // Reversed together with the vertex ids so that each uv stays with its corner.
      std::ranges::reverse(face.uvs);
      reversed = true;
    }
  }
  if (reversed) sync_mesh_edges(result.mesh);
  result.moved_vertex_ids = collect_moved_vertex_ids(std::move(moved), positions);
  // Loops that already lie on their circles can end here, so the caller gets no result instead of
  // an unchanged copy.
  if (result.moved_vertex_ids.empty()) return std::nullopt;
  return result;
}

}  // namespace rulka
