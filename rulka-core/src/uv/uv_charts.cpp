/*
 * Flattens a mesh's faces into charts that neither fold, overlap their own border nor stretch
 * beyond a limit. The constructor first gathers corner positions, normals and the faces fit for
 * solving; lay_out and halve_largest_chart then feed a stack of face sets to step until it is
 * empty. There, analyse finds a set's topology, cut_to_disc opens rings and handles, and solve
 * flattens a disc by least squares; a set that fails is split and its parts go back on the stack.
 * Results collect in coordinates_ and chart_of_, while cut_ holds the seams that later analyses
 * see as borders. chart_count and cut_edges read that state, so they mean something only once
 * laying out is done.
 */
#include "uv_charts.hpp"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <queue>
#include <tuple>
#include <unordered_map>

#include "mesh/work_steps.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/core/uv/uv_unfolding.hpp"

namespace rulka::uv_detail {
namespace {

// Stands for "no index yet" wherever 32-bit indices are kept: a face without a chart, a face
// without a label, a vertex outside the current piece.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// A chart whose area-weighted mean of (s + 1/s) / 2 exceeds this, s being a
// triangle's UV area over its surface area relative to the chart's, is split.
constexpr double kMaxStretch = 1.6;
// Longer sides over shorter of a chart's smallest box beyond which it is
// halved.
constexpr double kMaxAspect = 2.2;
// The aspect such a chart's slices aim at.
constexpr double kSliceAspect = 1.6;
// The solve grows faster than its size: larger charts are halved first.
constexpr std::size_t kMaxChartFaces = 6000;

// Disjoint sets whose root is the smallest member, because unite hangs the larger root below the
// smaller. Results therefore depend only on the numbering, and counting the x with find(x) == x
// counts the sets.
struct Dsu {
  std::vector<std::uint32_t> parent;
  explicit Dsu(std::size_t n) : parent(n) {
    for (std::size_t i = 0; i < n; ++i) parent[i] = static_cast<std::uint32_t>(i);
  }
  // Halves the path while walking up: in the chain 3 to 2 to 1 to 0, find(3) hangs 3 on 1, steps
  // to 1, then reaches 0. Later calls walk shorter chains.
  std::uint32_t find(std::uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  void unite(std::uint32_t a, std::uint32_t b) {
    a = find(a), b = find(b);
    if (a == b) return;
    if (b < a) std::swap(a, b);
    parent[b] = a;
  }
};

struct D2 {
  double x = 0, y = 0;
};
// Twice the signed area of triangle abc, positive when c lies left of the line from a to b: (0,0),
// (1,0), (0,1) gives 1.
double cross(D2 a, D2 b, D2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

struct D3 {
  double x = 0, y = 0, z = 0;
};
D3 d3(Vector3 v) { return {v.x, v.y, v.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(D3 a) { return std::sqrt(dot(a, a)); }

// Whether segments ab and cd cross at a point inside both.
bool segments_cross(D2 a, D2 b, D2 c, D2 d) {
  // The comparisons are strict, so an end that just touches the other segment, or two segments
  // along one line, gives a zero and does not count as a crossing.
  const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Turns the points about the origin so that their bounding box is the
// smallest (see smallest_box_turn), the present turn kept unless another is
// clearly smaller, so a chart already upright stays so. Returns the box's
// longer side over its shorter.
double turn_to_smallest_box(std::vector<D2>& points) {
  std::vector<std::array<double, 2>> p;
  p.reserve(points.size());
  for (const D2& q : points) p.push_back({q.x, q.y});
  const BoxTurn turn = smallest_box_turn(p, 1e-3);
  if (turn.sine != 0 || turn.cosine != 1) {
    // Turns the direction (cosine, sine) onto +x. With the identity turn the points are left
    // untouched, so no rounding creeps in.
    for (D2& q : points) q = {turn.cosine * q.x + turn.sine * q.y, -turn.sine * q.x + turn.cosine * q.y};
  }
  return turn.aspect;
}

}  // namespace

// Tries the present turn first and then the turn along each side of the convex hull, keeping a new
// one only when it beats the best so far by the share least_gain.
BoxTurn smallest_box_turn(std::span<const std::array<double, 2>> points, double least_gain) {
  // The smallest box has a side along a side of the convex hull.
  std::vector<D2> p;
  p.reserve(points.size());
  for (const auto& [x, y] : points) p.push_back({x, y});
  std::sort(p.begin(), p.end(), [](D2 a, D2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<D2> hull;
  // The first pass walks the sorted points to build the lower chain, the second walks them
  // reversed for the upper one. A point that makes no left turn is popped, which also drops
  // duplicates and points in the middle of a straight side.
  for (int pass = 0; pass < 2; ++pass) {
    const std::size_t base = hull.size();
    for (const D2& q : p) {
      while (hull.size() >= base + 2 && cross(hull[hull.size() - 2], hull.back(), q) <= 0) hull.pop_back();
      hull.push_back(q);
    }
    // The last point of a chain is the first of the other, so it is dropped here to appear only
    // once in the hull.
    hull.pop_back();
    std::reverse(p.begin(), p.end());
  }
  // Points that all lie on one line, or coincide, leave fewer than three hull points; they have no
  // box worth turning and get the default BoxTurn.
  if (hull.size() < 3) return {};
  // box_area writes this as a second result, so it must be read before the next call overwrites
  // it.
  double aspect = 1;
  const auto box_area = [&](double c, double s) {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const D2& q : hull) {
      const double x = c * q.x + s * q.y, y = -s * q.x + c * q.y;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // The floor of 1e-300 keeps a box of zero height from dividing by zero; its aspect merely
    // becomes huge.
    aspect = std::max(x1 - x0, y1 - y0) / std::max(std::min(x1 - x0, y1 - y0), 1e-300);
    return (x1 - x0) * (y1 - y0);
  };
  double best_area = box_area(1, 0);
  BoxTurn best{1, 0, aspect};
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const D2 a = hull[i], b = hull[(i + 1) % hull.size()];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > 0)) continue;
    const double c = (b.x - a.x) / length, s = (b.y - a.y) / length;
    // With a least_gain of 1e-3 and a best area of 10, a turn has to bring the area below 9.99.
    // Near ties thus keep the earlier turn instead of flipping on rounding noise.
    if (const double area = box_area(c, s); area < best_area * (1 - least_gain)) {
      best_area = area, best = {c, s, aspect};
    }
  }
  return best;
}

// Two segments that cross share the grid cell of their crossing point. Segments are entered one by
// one into the cells their bounding box covers and tested against those already there, which
// avoids comparing all pairs.
bool segments_cross_each_other(std::span<const Vector2> points,
                               std::span<const std::array<std::uint32_t, 2>> segments) {
  // A grid of about one segment per cell over the points' bounds.
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const auto& [i, j] : segments) {
    for (const std::uint32_t v : {i, j}) {
      min_x = std::min<double>(min_x, points[v].x), min_y = std::min<double>(min_y, points[v].y);
      max_x = std::max<double>(max_x, points[v].x), max_y = std::max<double>(max_y, points[v].y);
    }
  }
  // 400 segments give a grid of 20 by 20 cells. The lower limit keeps one cell for an empty list,
  // the upper one bounds the memory to about a million cells.
  const auto side = static_cast<std::size_t>(std::clamp(std::sqrt(static_cast<double>(segments.size())), 1.0, 1024.0));
  // One extent serves both axes, so cells are square. The floor covers points that all coincide,
  // where the division in cell would otherwise be by zero.
  const double extent = std::max({max_x - min_x, max_y - min_y, 1e-300});
  const auto cell = [&](double value, double low) {
    // A value on the upper bound would land one past the end: with 20 cells, low 0 and extent 5,
    // the value 5 gives 20 and is folded into cell 19.
    return std::min(side - 1, static_cast<std::size_t>(std::max(0.0, (value - low) / extent * side)));
  };
  const auto at = [&](std::uint32_t v) { return D2{points[v].x, points[v].y}; };
  std::vector<std::vector<std::uint32_t>> grid(side * side);
  // Holds, per segment, the last segment it was tested against. A pair meeting in several cells is
  // tested once, and nothing needs clearing between rounds.
  std::vector<std::uint32_t> tested(segments.size(), kNone);
  for (std::uint32_t b = 0; b < segments.size(); ++b) {
    const auto [v0, v1] = segments[b];
    const D2 p = at(v0), q = at(v1);
    const std::size_t x0 = cell(std::min(p.x, q.x), min_x), x1 = cell(std::max(p.x, q.x), min_x);
    const std::size_t y0 = cell(std::min(p.y, q.y), min_y), y1 = cell(std::max(p.y, q.y), min_y);
    for (std::size_t gy = y0; gy <= y1; ++gy) {
      for (std::size_t gx = x0; gx <= x1; ++gx) {
        for (const std::uint32_t o : grid[gy * side + gx]) {
          if (tested[o] == b) continue;
          tested[o] = b;
          const auto [w0, w1] = segments[o];
          // Segments with a common vertex index meet there by construction, as successive border
          // edges do, so they are not taken for a crossing.
          if (w0 == v0 || w0 == v1 || w1 == v0 || w1 == v1) continue;
          if (segments_cross(p, q, at(w0), at(w1))) return true;
        }
        // Entered only after the cell was searched, so a segment is compared with earlier ones and
        // never with itself.
        grid[gy * side + gx].push_back(b);
      }
    }
  }
  return false;
}

// Takes the corners in order and returns the unit normal by the right-hand rule, or nothing for
// fewer than three corners or a face with practically no area.
std::optional<Vector3> surface_normal(std::span<const Vector3> corners) {
  if (corners.size() < 3) return std::nullopt;
  D3 sum;
  double perimeter = 0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const D3 p = d3(corners[i]), q = d3(corners[(i + 1) % corners.size()]);
    // Newell's sum over the sides. For a flat polygon, concave ones included, its length is twice
    // the area: the unit square gives (0, 0, 2).
    sum = {sum.x + (p.y - q.y) * (p.z + q.z), sum.y + (p.z - q.z) * (p.x + q.x), sum.z + (p.x - q.x) * (p.y + q.y)};
    perimeter += norm(q - p);
  }
  const double length = norm(sum);
  // Both sides grow with the square of the size, so the test does not depend on the mesh's scale:
  // for the unit square it asks 2 > 1.6e-9. Written as a negated "greater", it also turns away
  // NaN.
  if (!(length > 1e-10 * perimeter * perimeter)) return std::nullopt;
  return Vector3{static_cast<float>(sum.x / length), static_cast<float>(sum.y / length),
                 static_cast<float>(sum.z / length)};
}

// The topology of one chart: its corners joined into vertices across the
// edges it does not cut.
struct ChartLayouter::Analysis {
  // A local face is an index into the analysed face list. Corner i of local face k has the local
  // index corner_start[k] + i, and one extra entry closes the last face.
  std::vector<std::uint32_t> corner_start;  // per local face, into corner_vertex
  // One mesh vertex can become several chart vertices: corners are the same vertex only if joined
  // across uncut edges, which is what lets a seam open up in the layout.
  std::vector<std::uint32_t> corner_vertex;
  std::vector<char> corner_joined;  // the edge from this corner to the next is shared in the chart
  // Per local face, its (local face, key) neighbours across shared edges.
  std::vector<std::uint32_t> neighbour_start;
  // A face that shares two edges with the same neighbour lists it twice, once for each edge key.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> neighbour_list;
  std::span<const std::pair<std::uint32_t, std::uint32_t>> neighbours(std::uint32_t k) const {
    return {neighbour_list.data() + neighbour_start[k], neighbour_list.data() + neighbour_start[k + 1]};
  }
  // Any corner of the vertex would serve, since joined corners carry the same mesh vertex id and
  // hence the same position.
  std::vector<std::uint32_t> vertex_corner;  // per vertex: a global corner holding it
  std::uint32_t vertex_count = 0;
  std::size_t components = 0;
  // Counted as connected groups of border vertices, so two border loops that touch in one vertex
  // count as one.
  std::size_t boundary_loops = 0;
  // Vertices minus edges plus faces. Two triangles sharing one edge have 4 - 5 + 2 = 1, the value
  // of a disc; a closed surface without handles has 2, a ring 0.
  long long euler = 0;
};

// Copies the position of each known corner into an array indexed like the table's corners, so that
// later steps need no map lookups. A face is usable only if it has at least three corners, all
// their positions are known and it has a normal; the solve relies on that.
ChartLayouter::ChartLayouter(const Mesh& mesh, const FaceEdgeTable& table, const IdMap<Vector3>& positions,
                             std::span<const char> seams)
    : mesh_(mesh),
      table_(table),
      positions_(positions),
      cut_(seams.begin(), seams.end()),
      corner_position_(table.corner_edge.size()),
      face_usable_(mesh.faces.size(), 0),
      face_normal_(mesh.faces.size()),
      local_of_(mesh.faces.size(), kNone),
      chart_of_(mesh.faces.size(), kNone),
      coordinates_(mesh.faces.size()) {
  std::vector<Vector3> corners;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    bool known = face.vertex_ids.size() >= 3;
    corners.clear();
    for (std::size_t i = 0; i < face.vertex_ids.size() && known; ++i) {
      const auto it = positions.find(face.vertex_ids[i]);
      if (it == positions.end()) {
        known = false;
        break;
      }
      corner_position_[table.face_start[f] + i] = it->second;
      corners.push_back(it->second);
    }
    if (!known) continue;
    if (const auto n = surface_normal(corners)) {
      face_usable_[f] = 1;
      face_normal_[f] = *n;
    }
  }
}

// Joins corners across each uncut edge that exactly two faces share with opposite winding, and
// treats the remaining face sides as border. The result describes the faces under the present
// cut_, so it goes stale as soon as an edge between them is cut or uncut.
ChartLayouter::Analysis ChartLayouter::analyse(std::span<const std::uint32_t> faces,
                                               std::vector<std::uint32_t>& local_of) {
  Analysis a;
  // Entries are set for these faces only and old ones are not cleared, which keeps the cost tied
  // to the chart and not to the mesh. Concurrent calls need separate arrays.
  for (std::uint32_t k = 0; k < faces.size(); ++k) local_of[faces[k]] = k;
  a.corner_start.resize(faces.size() + 1, 0);
  for (std::size_t k = 0; k < faces.size(); ++k) {
    a.corner_start[k + 1] = a.corner_start[k] + static_cast<std::uint32_t>(mesh_.faces[faces[k]].vertex_ids.size());
  }
  const std::uint32_t corners = a.corner_start.back();
  a.corner_joined.assign(corners, 0);
  a.neighbour_start.assign(faces.size() + 1, 0);
  a.neighbour_list.reserve(corners);
  // Starts with each corner as its own vertex; the joins below merge them.
  Dsu corner_sets(corners);
  Dsu face_sets(faces.size());
  std::size_t joins = 0;
  for (std::uint32_t k = 0; k < faces.size(); ++k) {
    a.neighbour_start[k] = static_cast<std::uint32_t>(a.neighbour_list.size());
    const std::uint32_t f = faces[k];
    const auto& ids = mesh_.faces[f].vertex_ids;
    const std::size_t n = ids.size();
    const auto edges = table_.edges_of_face(f);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t e = edges[i];
      if (cut_[e]) continue;
      const std::uint32_t begin = table_.edge_start[e], end = table_.edge_start[e + 1];
      if (end - begin != 2) continue;  // open border or non-manifold
      for (std::uint32_t u = begin; u < end; ++u) {
        const std::uint32_t f2 = table_.edge_faces[u];
        if (f2 == f) continue;
        const std::uint32_t k2 = local_of[f2];
        // The entry of f2 may be left from an earlier, different face set. It counts only if the
        // list really holds f2 at that index: a leftover 3 is refused when faces[3] is another
        // face.
        if (k2 == kNone || k2 >= faces.size() || faces[k2] != f2) continue;
        const std::size_t j = table_.edge_corners[u];
        const auto& ids2 = mesh_.faces[f2].vertex_ids;
        const std::size_t j1 = (j + 1) % ids2.size();
        // Only faces wound the same way join: the other side runs backwards.
        if (ids[i] != ids2[j1] || ids[(i + 1) % n] != ids2[j]) continue;
        a.corner_joined[a.corner_start[k] + i] = 1;
        a.neighbour_list.push_back({k2, e});
        // A shared edge is met from both faces. Each side marks its own corner and neighbour, but
        // the edge is counted and its corners merged once only.
        if (k < k2) {
          ++joins;
          // The two sides run in opposite directions, so the start of one meets the end of the
          // other: i joins j1 and i + 1 joins j.
          corner_sets.unite(a.corner_start[k] + static_cast<std::uint32_t>(i),
                            a.corner_start[k2] + static_cast<std::uint32_t>(j1));
          corner_sets.unite(a.corner_start[k] + static_cast<std::uint32_t>((i + 1) % n),
                            a.corner_start[k2] + static_cast<std::uint32_t>(j));
          face_sets.unite(k, k2);
        }
      }
    }
  }
  a.neighbour_start[faces.size()] = static_cast<std::uint32_t>(a.neighbour_list.size());
  // Vertices numbered in order of first corner.
  a.corner_vertex.assign(corners, kNone);
  std::vector<std::uint32_t> vertex_of_root(corners, kNone);
  for (std::uint32_t c = 0; c < corners; ++c) {
    const std::uint32_t r = corner_sets.find(c);
    if (vertex_of_root[r] == kNone) vertex_of_root[r] = a.vertex_count++;
    a.corner_vertex[c] = vertex_of_root[r];
  }
  a.vertex_corner.assign(a.vertex_count, 0);
  for (std::uint32_t k = 0; k < faces.size(); ++k) {
    for (std::uint32_t c = a.corner_start[k]; c < a.corner_start[k + 1]; ++c) {
      a.vertex_corner[a.corner_vertex[c]] = table_.face_start[faces[k]] + (c - a.corner_start[k]);
    }
  }
  // Each unjoined side counts as an edge of its own. An edge that was cut therefore adds two, as
  // it does once the chart is opened along it.
  std::size_t border = 0;
  Dsu loops(a.vertex_count);
  std::vector<char> on_border(a.vertex_count, 0);
  for (std::uint32_t k = 0; k < faces.size(); ++k) {
    const std::uint32_t s = a.corner_start[k], n = a.corner_start[k + 1] - s;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (a.corner_joined[s + i]) continue;
      ++border;
      const std::uint32_t v0 = a.corner_vertex[s + i], v1 = a.corner_vertex[s + (i + 1) % n];
      loops.unite(v0, v1);
      on_border[v0] = on_border[v1] = 1;
    }
  }
  // Only border vertices are ever united here, so each group's root is itself on the border and is
  // counted exactly once; inner vertices are their own roots but fail the first test.
  for (std::uint32_t v = 0; v < a.vertex_count; ++v) a.boundary_loops += on_border[v] && loops.find(v) == v;
  for (std::uint32_t k = 0; k < faces.size(); ++k) a.components += face_sets.find(k) == k;
  a.euler = static_cast<long long>(a.vertex_count) - static_cast<long long>(joins + border) +
            static_cast<long long>(faces.size());
  return a;
}

namespace {

// Centroids, for distances along the surface between neighbouring faces.
std::vector<D3> face_centres(const FaceEdgeTable& table, std::span<const Vector3> corner_position,
                             std::span<const std::uint32_t> faces) {
  std::vector<D3> centre(faces.size());
  for (std::size_t k = 0; k < faces.size(); ++k) {
    D3 sum;
    const std::uint32_t s = table.face_start[faces[k]], n = table.face_start[faces[k] + 1] - s;
    for (std::uint32_t i = 0; i < n; ++i) {
      const D3 p = d3(corner_position[s + i]);
      sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    }
    // The plain mean of the corners, which is enough for comparing path lengths between faces.
    centre[k] = {sum.x / n, sum.y / n, sum.z / n};
  }
  return centre;
}

}  // namespace

// Picks seeds one after another, each at the face farthest from those before, so patches spread
// evenly over the surface. The faces must be connected, which step has checked before calling.
void ChartLayouter::split_into_patches(const Analysis& a, std::span<const std::uint32_t> faces, std::size_t pieces,
                                       std::vector<std::vector<std::uint32_t>>& work) {
  const std::vector<D3> centre = face_centres(table_, corner_position_, faces);
  std::vector<double> distance(faces.size(), std::numeric_limits<double>::infinity());
  std::vector<std::uint32_t> label(faces.size(), kNone);
  // Each seed takes the faces nearer to it than to the seeds before (ties
  // stay with the earlier seed), so each grows over its own patch only.
  const auto grow_from = [&](std::uint32_t seed, std::uint32_t l) {
    using Item = std::pair<double, std::uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    distance[seed] = 0;
    label[seed] = l;
    queue.push({0.0, seed});
    while (!queue.empty()) {
      const auto [d, k] = queue.top();
      queue.pop();
      // A face is queued again whenever its distance drops, so entries carrying an older, larger
      // distance are skipped.
      if (d > distance[k]) continue;
      for (const auto& [k2, e] : a.neighbours(k)) {
        (void)e;
        const double nd = d + norm(centre[k2] - centre[k]);
        if (nd < distance[k2]) {
          distance[k2] = nd;
          label[k2] = l;
          queue.push({nd, k2});
        }
      }
    }
  };
  // The face farthest from every seed so far, the first of equal ones.
  const auto farthest = [&] {
    std::uint32_t best = 0;
    for (std::uint32_t k = 1; k < faces.size(); ++k) {
      if (distance[k] > distance[best]) best = k;
    }
    return best;
  };
  // This first flood only serves to find a face at the far end, which becomes the real first seed.
  grow_from(0, 0);
  const std::uint32_t first = farthest();
  // The distances from face 0 have to go, or faces near it would refuse the first real seed.
  // Labels may stay, as the next flood reaches and relabels all the connected faces.
  std::fill(distance.begin(), distance.end(), std::numeric_limits<double>::infinity());
  grow_from(first, 0);
  std::uint32_t seeds = 1;
  for (; seeds < pieces; ++seeds) {
    const std::uint32_t next = farthest();
    // The farthest face lies at distance 0 when all remaining faces coincide with a seed. Another
    // seed would gain nothing, so fewer patches than asked for can result.
    if (!(distance[next] > 0)) break;
    grow_from(next, seeds);
  }
  std::vector<std::vector<std::uint32_t>> patches(seeds);
  for (std::size_t k = 0; k < faces.size(); ++k) patches[label[k]].push_back(faces[k]);
  // Pushed in reverse because step takes from the back: patch 0 is then handled first.
  for (auto it = patches.rbegin(); it != patches.rend(); ++it) {
    if (!it->empty()) work.push_back(std::move(*it));
  }
}

// Divides a face set in two by the nearer of two far-apart seeds, or into bands when more pieces
// are asked for. Given two or more faces, the two-way split leaves neither part empty, so repeated
// splitting ends at single faces.
void ChartLayouter::split(const Analysis& a, std::span<const std::uint32_t> faces, std::size_t pieces,
                          std::vector<std::vector<std::uint32_t>>& work) {
  const std::vector<D3> centre = face_centres(table_, corner_position_, faces);
  // Dijkstra from the seeds; each face takes the label of the nearest one
  // (ties to the smaller local index, through the queue order).
  std::vector<double> distance(faces.size());
  std::vector<std::uint32_t> label(faces.size());
  std::vector<std::uint32_t> order;
  // Floods from the seeds and returns the face settled last, which is the farthest one. It leaves
  // order holding the reached faces by growing distance, which the bands below depend on.
  const auto grow = [&](std::span<const std::uint32_t> seeds) {
    order.clear();
    std::fill(distance.begin(), distance.end(), std::numeric_limits<double>::infinity());
    std::fill(label.begin(), label.end(), kNone);
    using Item = std::tuple<double, std::uint32_t, std::uint32_t>;  // distance, face, label
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (std::uint32_t s = 0; s < seeds.size(); ++s) {
      distance[seeds[s]] = 0;
      queue.push({0.0, seeds[s], s});
    }
    std::uint32_t farthest = seeds[0];
    while (!queue.empty()) {
      const auto [d, k, l] = queue.top();
      queue.pop();
      // A label is written only when a face is settled, so it doubles as the visited mark; a
      // tentative label travels in the queue entry until then.
      if (label[k] != kNone) continue;
      label[k] = l;
      farthest = k;
      order.push_back(k);
      for (const auto& [k2, e] : a.neighbours(k)) {
        (void)e;
        if (label[k2] != kNone) continue;
        const double nd = d + norm(centre[k2] - centre[k]);
        if (nd < distance[k2]) {
          distance[k2] = nd;
          queue.push({nd, k2, l});
        }
      }
    }
    return farthest;
  };
  const std::uint32_t start = 0;
  const std::uint32_t seed_a = grow(std::span(&start, 1));
  // The farthest face from an arbitrary start lies at one end of the surface, and the farthest
  // from that lies near the opposite end. After this call order is sorted by distance from seed_a.
  const std::uint32_t seed_b = grow(std::span(&seed_a, 1));
  if (pieces > 2) {
    // Bands at growing distance from one far face, each of about the same
    // number of faces (a band in pieces is split into them later).
    std::vector<std::uint32_t> band(faces.size());
    // With 9 faces and 3 pieces, positions 0 to 2 go to band 0, 3 to 5 to band 1 and 6 to 8 to
    // band 2.
    for (std::size_t i = 0; i < order.size(); ++i)
      band[order[i]] = static_cast<std::uint32_t>(i * pieces / order.size());
    std::vector<std::vector<std::uint32_t>> bands(pieces);
    for (std::size_t k = 0; k < faces.size(); ++k) bands[band[k]].push_back(faces[k]);
    for (auto it = bands.rbegin(); it != bands.rend(); ++it) {
      if (!it->empty()) work.push_back(std::move(*it));
    }
    return;
  }
  std::vector<std::uint32_t> first, second;
  if (seed_a == seed_b) {
    // One face, or no neighbours at all: halve the list.
    first.assign(faces.begin(), faces.begin() + static_cast<std::ptrdiff_t>(faces.size() / 2));
    second.assign(faces.begin() + static_cast<std::ptrdiff_t>(faces.size() / 2), faces.end());
  } else {
    const std::uint32_t seeds[2] = {seed_a, seed_b};
    grow(seeds);
    // Faces that neither seed reaches keep kNone and so end up in the first part; step separates
    // unconnected parts later.
    for (std::size_t k = 0; k < faces.size(); ++k) (label[k] == 1 ? second : first).push_back(faces[k]);
  }
  work.push_back(std::move(second));
  work.push_back(std::move(first));
}

// Returns just the edges it newly cut, so that step can take them back if the opened chart does
// not work out. The analysis passed in no longer matches afterwards and has to be redone.
std::vector<std::uint32_t> ChartLayouter::cut_to_disc(const Analysis& a, std::span<const std::uint32_t> faces) {
  // A spanning tree of the faces across their shared edges, grown breadth
  // first; the edges it does not cross form a graph that, pruned of its
  // dangling branches, opens the chart into a disc.
  std::vector<char> tree_edge(table_.keys.size(), 0);
  std::vector<char> reached(faces.size(), 0);
  std::deque<std::uint32_t> queue{0};
  reached[0] = 1;
  std::vector<std::uint32_t> tree_keys;
  while (!queue.empty()) {
    const std::uint32_t k = queue.front();
    queue.pop_front();
    // Unfolding across the tree's edges alone already gives a disc, so these must stay uncut; the
    // edges left over are the candidates for cutting.
    for (const auto& [k2, e] : a.neighbours(k)) {
      if (reached[k2]) continue;
      reached[k2] = 1;
      tree_edge[e] = 1;
      tree_keys.push_back(e);
      queue.push_back(k2);
    }
  }
  // Graph edges: shared edges off the tree (once each), and border edges.
  struct GraphEdge {
    std::uint32_t v0, v1, key;
    bool border;
  };
  std::vector<GraphEdge> graph;
  for (std::uint32_t k = 0; k < faces.size(); ++k) {
    const std::uint32_t s = a.corner_start[k], n = a.corner_start[k + 1] - s;
    const auto edges = table_.edges_of_face(faces[k]);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t e = edges[i];
      const bool joined = a.corner_joined[s + i];
      if (joined && tree_edge[e]) continue;
      if (joined) {
        // Listed from the face of smaller local index only.
        bool first = true;
        for (const auto& [k2, e2] : a.neighbours(k)) {
          if (e2 == e && k2 < k) first = false;
        }
        if (!first) continue;
      }
      // Border edges take part so that a cut path ending on the border is not pruned away as a
      // dangling branch. In a ring, the two border loops and one path between them remain, and
      // only that path is cut.
      graph.push_back({a.corner_vertex[s + i], a.corner_vertex[s + (i + 1) % n], e, !joined});
    }
  }
  for (const std::uint32_t e : tree_keys) tree_edge[e] = 0;
  std::vector<std::uint32_t> degree(a.vertex_count, 0);
  std::vector<std::vector<std::uint32_t>> incident(a.vertex_count);
  for (std::uint32_t g = 0; g < graph.size(); ++g) {
    ++degree[graph[g].v0], ++degree[graph[g].v1];
    incident[graph[g].v0].push_back(g);
    incident[graph[g].v1].push_back(g);
  }
  std::vector<char> removed(graph.size(), 0);
  std::vector<std::uint32_t> leaves;
  // Vertices with a single remaining edge are ends of branches. Cutting along such a branch opens
  // nothing, so branches are eaten away from their ends until only loops and the paths between
  // them are left.
  for (std::uint32_t v = 0; v < a.vertex_count; ++v) {
    if (degree[v] == 1) leaves.push_back(v);
  }
  while (!leaves.empty()) {
    const std::uint32_t v = leaves.back();
    leaves.pop_back();
    // When the last edge between two leaves goes, the other end drops to degree 0 while still on
    // the stack.
    if (degree[v] != 1) continue;
    for (const std::uint32_t g : incident[v]) {
      if (removed[g]) continue;
      removed[g] = 1;
      const std::uint32_t other = graph[g].v0 == v ? graph[g].v1 : graph[g].v0;
      --degree[v];
      if (--degree[other] == 1) leaves.push_back(other);
      break;
    }
  }
  std::vector<std::uint32_t> made;
  for (std::uint32_t g = 0; g < graph.size(); ++g) {
    if (removed[g] || graph[g].border || cut_[graph[g].key]) continue;
    cut_[graph[g].key] = 1;
    made.push_back(graph[g].key);
  }
  return made;
}

// Flattens a disc as conformally as least squares allows and then checks the outcome. All the
// returns of false come before anything is stored or pushed to work, so the caller may freely try
// another way. On true, each face has either its coordinates or a place in a new set on work.
bool ChartLayouter::solve(const Analysis& a, std::span<const std::uint32_t> faces,
                          std::vector<std::vector<std::uint32_t>>& work) {
  const std::uint32_t nv = a.vertex_count;
  // Pins: two far-apart border vertices (a disc always has a border).
  std::uint32_t pin0 = kNone;
  for (std::uint32_t c = 0; c < a.corner_joined.size() && pin0 == kNone; ++c) {
    if (!a.corner_joined[c]) pin0 = a.corner_vertex[c];
  }
  if (pin0 == kNone) return false;
  const auto position = [&](std::uint32_t v) { return d3(corner_position_[a.vertex_corner[v]]); };
  const auto farthest_border = [&](std::uint32_t from) {
    std::uint32_t best = from;
    double best_d = -1;
    for (std::uint32_t c = 0; c < a.corner_joined.size(); ++c) {
      if (a.corner_joined[c]) continue;
      const double d = norm(position(a.corner_vertex[c]) - position(from));
      if (d > best_d) best_d = d, best = a.corner_vertex[c];
    }
    return best;
  };
  // Going from any border vertex to its farthest, and from there to the farthest again, gives a
  // widely spaced pair; pins close together would make the solution poorly conditioned.
  const std::uint32_t pin1 = farthest_border(pin0);
  const std::uint32_t pin2 = farthest_border(pin1);
  if (pin1 == pin2) return false;
  // One pin sits at the origin and the other this far along u. That fixes shift, turn and scale,
  // without which collapsing all vertices to one point would solve the equations perfectly.
  const double pin_distance = norm(position(pin2) - position(pin1));
  std::vector<double> fixed(2 * static_cast<std::size_t>(nv), 0);
  std::vector<std::int64_t> free_of(2 * static_cast<std::size_t>(nv));
  std::int64_t free_count = 0;
  for (std::uint32_t v = 0; v < nv; ++v) {
    const bool pinned = v == pin1 || v == pin2;
    // Entry 2v is the u unknown of vertex v and 2v + 1 its v unknown. With four vertices and pins
    // 1 and 3, vertex 0 gets columns 0 and 1, vertex 2 gets 2 and 3, and the pins get -1.
    free_of[2 * v] = pinned ? -1 : free_count++;
    free_of[2 * v + 1] = pinned ? -1 : free_count++;
  }
  fixed[2 * pin2] = pin_distance;

  // Triangles of the faces' fans in each face's own plane.
  struct Tri {
    std::uint32_t v[3];
    std::uint32_t face;  // local
    double area;         // signed, in the face's plane
  };
  std::vector<Tri> tris;
  std::vector<Eigen::Triplet<double>> entries;
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(free_count);
  std::vector<Eigen::Triplet<double>> rows;
  std::int64_t row = 0;
  double area3 = 0;
  for (std::uint32_t k = 0; k < faces.size(); ++k) {
    const std::uint32_t f = faces[k];
    const std::uint32_t s = a.corner_start[k], n = a.corner_start[k + 1] - s;
    const std::uint32_t g = table_.face_start[f];
    const D3 normal = d3(face_normal_[f]);
    // A fan from corner 0: a quad gives (0, 1, 2) and (0, 2, 3), a face of n corners n - 2
    // triangles.
    for (std::uint32_t t = 1; t + 1 < n; ++t) {
      const std::uint32_t c[3] = {0, t, t + 1};
      const D3 p0 = d3(corner_position_[g]);
      const D3 e1 = d3(corner_position_[g + t]) - p0;
      const double l1 = norm(e1);
      if (!(l1 > 1e-12)) continue;
      const D3 x{e1.x / l1, e1.y / l1, e1.z / l1};
      // With y taken from the face normal, a triangle wound like its face has positive area. In a
      // concave face some fan triangles come out negative, and that sign is kept for the fold
      // test.
      const D3 y = cross(normal, x);
      D2 q[3];
      for (int j = 0; j < 3; ++j) {
        const D3 d = d3(corner_position_[g + c[j]]) - p0;
        q[j] = {dot(d, x), dot(d, y)};
      }
      const double area = 0.5 * cross(q[0], q[1], q[2]);
      // Slivers are skipped because the weight below divides by the root of the area; the bound
      // scales with the side length squared.
      if (!(std::fabs(area) > 1e-14 * l1 * l1)) continue;
      Tri tri{{a.corner_vertex[s + c[0]], a.corner_vertex[s + c[1]], a.corner_vertex[s + c[2]]}, k, area};
      tris.push_back(tri);
      area3 += std::fabs(area);
      // The side vectors grow with the triangle's size. Dividing by the root of twice the area
      // makes the squared error count in proportion to surface area, so large triangles weigh more
      // than small ones.
      const double w = 1.0 / std::sqrt(2.0 * std::fabs(area));
      // Cauchy-Riemann rows: sum a_j u_j - b_j v_j and b_j u_j + a_j v_j,
      // with (a_j, b_j) the side opposite corner j.
      for (int r = 0; r < 2; ++r, ++row) {
        double pinned = 0;
        std::int64_t cols[6];
        double coeffs[6];
        int count = 0;
        for (int j = 0; j < 3; ++j) {
          const D2 side{q[(j + 2) % 3].x - q[(j + 1) % 3].x, q[(j + 2) % 3].y - q[(j + 1) % 3].y};
          const double cu = (r == 0 ? side.x : side.y) * w;
          const double cv = (r == 0 ? -side.y : side.x) * w;
          const std::uint32_t v = tri.v[j];
          for (int m = 0; m < 2; ++m) {
            const double coeff = m == 0 ? cu : cv;
            const std::int64_t col = free_of[2 * v + m];
            if (col < 0) {
              // Pinned coordinates are known numbers, so their share of the row is summed up here
              // and moved to the right-hand side.
              pinned += coeff * fixed[2 * v + m];
            } else {
              cols[count] = col;
              coeffs[count++] = coeff;
            }
          }
        }
        for (int m = 0; m < count; ++m) {
          rows.emplace_back(static_cast<int>(row), static_cast<int>(cols[m]), coeffs[m]);
          // Accumulates minus the transposed matrix times the pinned part directly, which is the
          // right-hand side that belongs to the normal equations below.
          rhs[cols[m]] -= coeffs[m] * pinned;
        }
      }
    }
  }
  if (tris.empty() || !(area3 > 0)) return false;
  Eigen::SparseMatrix<double> m(static_cast<int>(row), static_cast<int>(free_count));
  m.setFromTriplets(rows.begin(), rows.end());
  // Minimising the squared error of all rows leads to this square symmetric system, which the LDLT
  // factorisation can solve.
  Eigen::SparseMatrix<double> normal_matrix = m.transpose() * m;
  // A vertex only on degenerate triangles has no row: hold it lightly.
  double diagonal = 0;
  for (int i = 0; i < normal_matrix.rows(); ++i) diagonal = std::max(diagonal, normal_matrix.coeff(i, i));
  for (int i = 0; i < normal_matrix.rows(); ++i) normal_matrix.coeffRef(i, i) += 1e-12 * diagonal + 1e-300;
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(normal_matrix);
  if (solver.info() != Eigen::Success) return false;
  const Eigen::VectorXd x = solver.solve(rhs);
  if (solver.info() != Eigen::Success) return false;
  std::vector<D2> uv(nv);
  for (std::uint32_t v = 0; v < nv; ++v) {
    for (int m2 = 0; m2 < 2; ++m2) {
      const std::int64_t col = free_of[2 * v + m2];
      const double value = col < 0 ? fixed[2 * v + m2] : x[col];
      if (!std::isfinite(value)) return false;
      (m2 == 0 ? uv[v].x : uv[v].y) = value;
    }
  }

  // No triangle turned over, no stretch beyond the limit.
  for (const Tri& t : tris) {
    // The sign is compared with that of the triangle on the surface, not with plus, so negative
    // fan triangles of concave faces pass if they stay negative. Zero area and NaN fail as well.
    const double signed_uv = 0.5 * cross(uv[t.v[0]], uv[t.v[1]], uv[t.v[2]]);
    if (!(signed_uv * (t.area > 0 ? 1 : -1) > 0)) return false;
  }
  // Counts per face turned into running starts: faces with 2 and 1 triangles give 0, 2, 3. This
  // works because tris was filled in face order, and a face may have none.
  std::vector<std::uint32_t> tri_start(faces.size() + 1, 0);
  for (const Tri& t : tris) ++tri_start[t.face + 1];
  for (std::size_t k = 0; k < faces.size(); ++k) tri_start[k + 1] += tri_start[k];
  // The area-weighted mean of (s + 1/s) / 2 over the members' triangles.
  const auto stretch_of = [&](std::span<const std::uint32_t> members, const auto& at) {
    // Areas are compared as shares of the whole, so overall scale drops out. Two equal triangles
    // with UV areas 3 and 1 have ratios 1.5 and 0.5, costs of about 1.083 and 1.25, and a mean of
    // about 1.17; a uniform layout gives 1.
    double member_area3 = 0, member_uv = 0, stretch = 0;
    const auto uv_area = [&](const Tri& t) { return std::fabs(0.5 * cross(at(t.v[0]), at(t.v[1]), at(t.v[2]))); };
    for (const std::uint32_t k : members) {
      for (std::uint32_t t = tri_start[k]; t < tri_start[k + 1]; ++t) {
        member_area3 += std::fabs(tris[t].area);
        member_uv += uv_area(tris[t]);
      }
    }
    for (const std::uint32_t k : members) {
      for (std::uint32_t t = tri_start[k]; t < tri_start[k + 1]; ++t) {
        const double area = std::fabs(tris[t].area);
        const double ratio = (uv_area(tris[t]) / member_uv) / (area / member_area3);
        stretch += area * 0.5 * (ratio + 1 / ratio);
      }
    }
    return stretch / member_area3;
  };
  std::vector<std::uint32_t> everything(faces.size());
  for (std::uint32_t k = 0; k < faces.size(); ++k) everything[k] = k;
  if (!(stretch_of(everything, [&](std::uint32_t v) { return uv[v]; }) <= kMaxStretch)) return false;

  // The border must not cross itself.
  std::vector<std::array<std::uint32_t, 2>> border;
  for (std::uint32_t k = 0; k < faces.size(); ++k) {
    const std::uint32_t s = a.corner_start[k], n = a.corner_start[k + 1] - s;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!a.corner_joined[s + i]) border.push_back({a.corner_vertex[s + i], a.corner_vertex[s + (i + 1) % n]});
    }
  }
  std::vector<Vector2> points(nv);
  for (std::uint32_t v = 0; v < nv; ++v) points[v] = {static_cast<float>(uv[v].x), static_cast<float>(uv[v].y)};
  if (segments_cross_each_other(points, border)) return false;

  // The layout, and every slice of it, kept as a chart. A slice of a layout
  // that neither folds nor turns a face over folds nowhere either, so it
  // is kept as it lies unless it stretches too much on its own; only then
  // is it flattened anew.
  std::vector<std::uint32_t> piece_vertex(nv, kNone);
  struct Piece {
    std::vector<std::uint32_t> members;  // local faces
    std::vector<D2> uv;                  // per vertex of the members, in order of first use
    std::vector<std::uint32_t> vertices;
  };
  // Collects the vertices the members use, in order of first use, with their coordinates from
  // source. It borrows piece_vertex as scratch, which must hold only kNone on entry and is put
  // back that way on return.
  const auto piece_of = [&](std::vector<std::uint32_t> members, std::span<const D2> source,
                            std::span<const std::uint32_t> source_index) {
    Piece piece{std::move(members), {}, {}};
    for (const std::uint32_t k : piece.members) {
      for (std::uint32_t c = a.corner_start[k]; c < a.corner_start[k + 1]; ++c) {
        const std::uint32_t v = a.corner_vertex[c];
        if (piece_vertex[v] != kNone) continue;
        piece_vertex[v] = static_cast<std::uint32_t>(piece.vertices.size());
        piece.vertices.push_back(v);
        piece.uv.push_back(source[source_index[v]]);
      }
    }
    for (const std::uint32_t v : piece.vertices) piece_vertex[v] = kNone;
    return piece;
  };
  // The solved coordinates are already indexed by vertex, so the first piece looks them up
  // unchanged; slices pass the index of the piece they came from.
  std::vector<std::uint32_t> identity(nv);
  for (std::uint32_t v = 0; v < nv; ++v) identity[v] = v;
  std::vector<Piece> pieces;
  pieces.push_back(piece_of(std::move(everything), uv, identity));
  // The first piece is the full layout, whose stretch was tested above. Only slices are measured
  // again, since their share of the area changes the ratios.
  bool whole = true;
  while (!pieces.empty()) {
    Piece piece = std::move(pieces.back());
    pieces.pop_back();
    // From here piece_vertex maps to this piece's own coordinates, and each way out of the loop
    // body has to reset it before another piece is made.
    for (std::uint32_t i = 0; i < piece.vertices.size(); ++i) piece_vertex[piece.vertices[i]] = i;
    const auto at = [&](std::uint32_t v) { return piece.uv[piece_vertex[v]]; };
    if (!whole && !(stretch_of(piece.members, at) <= kMaxStretch)) {
      // The slice goes back as mesh face indices, to be analysed and solved from scratch with pins
      // of its own.
      std::vector<std::uint32_t> own;
      for (const std::uint32_t k : piece.members) own.push_back(faces[k]);
      work.push_back(std::move(own));
      for (const std::uint32_t v : piece.vertices) piece_vertex[v] = kNone;
      continue;
    }
    whole = false;
    double extent = 0;
    {
      double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
      for (const D2& p : piece.uv) {
        min_x = std::min(min_x, p.x), min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x), max_y = std::max(max_y, p.y);
      }
      extent = std::max(max_x - min_x, max_y - min_y);
    }

    // Turned so that the largest face (the first of equal ones) runs from
    // its first corner along +u, as a face laid out alone would.
    std::uint32_t largest = piece.members[0];
    double largest_area = -1;
    for (const std::uint32_t k : piece.members) {
      double area = 0;
      for (std::uint32_t t = tri_start[k]; t < tri_start[k + 1]; ++t) area += std::fabs(tris[t].area);
      // The margin keeps rounding differences between equal faces from deciding which one sets the
      // direction.
      if (area > largest_area + 1e-6) largest = k, largest_area = area;
    }
    {
      const std::uint32_t s = a.corner_start[largest], n = a.corner_start[largest + 1] - s;
      // Kept as a copy, because the loop below rewrites the very coordinates it was read from.
      const D2 origin = at(a.corner_vertex[s]);
      for (std::uint32_t i = 1; i < n; ++i) {
        const D2 p = at(a.corner_vertex[s + i]);
        const double length = std::hypot(p.x - origin.x, p.y - origin.y);
        // A corner practically on top of the first gives no usable direction, so the next one is
        // tried; the bound is relative to the piece's size.
        if (!(length > 1e-9 * extent)) continue;
        const double c = (p.x - origin.x) / length, sn = (p.y - origin.y) / length;
        for (D2& q : piece.uv) {
          const D2 d{q.x - origin.x, q.y - origin.y};
          // A corner at (3, 4) from the origin has c = 0.6 and sn = 0.8 and lands on (5, 0). The
          // whole piece turns with it, which changes neither areas nor angles.
          q = {c * d.x + sn * d.y, -sn * d.x + c * d.y};
        }
        break;
      }
    }

    // A long thin chart leaves most of the square empty: cut it across its
    // length into slices of about square boxes.
    if (const double aspect = turn_to_smallest_box(piece.uv); aspect > kMaxAspect && piece.members.size() >= 8) {
      // An aspect of 4 asks for 3 slices. As the aspect is above kMaxAspect here, the count is at
      // least 2.
      const auto count = static_cast<std::size_t>(std::ceil(aspect / kSliceAspect));
      std::vector<double> centre(piece.members.size());
      double low = INFINITY, high = -INFINITY;
      for (std::size_t j = 0; j < piece.members.size(); ++j) {
        const std::uint32_t s = a.corner_start[piece.members[j]], n = a.corner_start[piece.members[j] + 1] - s;
        double sum = 0;
        for (std::uint32_t i = 0; i < n; ++i) sum += at(a.corner_vertex[s + i]).x;
        centre[j] = sum / n;
        low = std::min(low, centre[j]), high = std::max(high, centre[j]);
      }
      std::vector<std::vector<std::uint32_t>> slices(count);
      for (std::size_t j = 0; j < piece.members.size(); ++j) {
        const double t = high > low ? (centre[j] - low) / (high - low) : 0;
        // With 3 slices, t = 0.5 goes to slice 1; t = 1 would give 3 and is held to slice 2.
        slices[std::min(count - 1, static_cast<std::size_t>(t * static_cast<double>(count)))].push_back(
            piece.members[j]);
      }
      // The new pieces need the old vertex indices to read piece.uv, while piece_of needs
      // piece_vertex empty, so the map is copied before it is reset.
      const std::vector<std::uint32_t> slice_index = piece_vertex;
      for (const std::uint32_t v : piece.vertices) piece_vertex[v] = kNone;
      for (auto it = slices.rbegin(); it != slices.rend(); ++it) {
        if (!it->empty()) pieces.push_back(piece_of(std::move(*it), piece.uv, slice_index));
      }
      continue;
    }

    // A number is taken only for a piece that is kept; slices sent back to work get theirs later.
    const std::uint32_t chart = next_chart_++;
    for (const std::uint32_t k : piece.members) {
      const std::uint32_t s = a.corner_start[k], n = a.corner_start[k + 1] - s;
      std::vector<Vector2> coords(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        const D2 p = at(a.corner_vertex[s + i]);
        coords[i] = {static_cast<float>(p.x), static_cast<float>(p.y)};
      }
      coordinates_[faces[k]] = std::move(coords);
      chart_of_[faces[k]] = chart;
    }
    for (const std::uint32_t v : piece.vertices) piece_vertex[v] = kNone;
  }
  return true;
}

// Faces unfit for the solve are tried one by one in their own plane, each as a chart of its own;
// where that gives nothing the face stays without a chart. The others go through step together.
void ChartLayouter::lay_out(std::span<const std::uint32_t> island_faces) {
  std::vector<std::vector<std::uint32_t>> work;
  std::vector<std::uint32_t> usable;
  for (const std::uint32_t f : island_faces) {
    if (face_usable_[f]) {
      usable.push_back(f);
    } else if (auto uvs = layout_face_in_plane(mesh_.faces[f].vertex_ids, positions_)) {
      coordinates_[f] = std::move(uvs);
      chart_of_[f] = next_chart_++;
    }
  }
  if (!usable.empty()) work.push_back(std::move(usable));
  // Until the island falls apart one chart at a time; then its pieces,
  // which share no face and cut no edge of each other, side by side.
  while (work.size() == 1) step(work, local_of_);
  if (work.empty()) return;
  std::vector<std::vector<std::uint32_t>> pieces = std::move(work);
  run_indexed(pieces.size(), helpers_for_pieces(pieces.size()), [&](std::size_t i) {
    // analyse writes to this map, so each piece processed side by side has its own instead of
    // sharing local_of_.
    std::vector<std::uint32_t> local_of(mesh_.faces.size(), kNone);
    std::vector<std::vector<std::uint32_t>> own;
    own.push_back(std::move(pieces[i]));
    while (!own.empty()) step(own, local_of);
  });
}

// Takes the last set off the stack and either lays it out or pushes smaller sets in its place, so
// calling it until the stack is empty ends. The checks run from cheap to costly: single face,
// unconnected parts, size, and only then the solve.
void ChartLayouter::step(std::vector<std::vector<std::uint32_t>>& work, std::vector<std::uint32_t>& local_of) {
  std::vector<std::uint32_t> faces = std::move(work.back());
  work.pop_back();
  // A single face needs no solve and cannot be split further, so this is where repeated splitting
  // comes to rest.
  if (faces.size() == 1) {
    check_cancelled();
    coordinates_[faces[0]] = layout_face_in_plane(mesh_.faces[faces[0]].vertex_ids, positions_);
    chart_of_[faces[0]] = next_chart_++;
    return;
  }
  Analysis a = analyse(faces, local_of);
  if (a.components > 1) {
    // Indexed by the root of each connected part, so most entries can stay empty; they are passed
    // over below. The topology tests further down assume one connected part.
    std::vector<std::vector<std::uint32_t>> parts(faces.size());
    Dsu sets(faces.size());
    for (std::uint32_t k = 0; k < faces.size(); ++k) {
      for (const auto& [k2, e] : a.neighbours(k)) sets.unite(k, k2);
    }
    for (std::uint32_t k = 0; k < faces.size(); ++k) parts[sets.find(k)].push_back(faces[k]);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      if (!it->empty()) work.push_back(std::move(*it));
    }
    return;
  }
  if (faces.size() > kMaxChartFaces) {
    // Rounds up: 13000 faces make 3 patches, and one face over the limit already makes 2.
    split_into_patches(a, faces, (faces.size() + kMaxChartFaces - 1) / kMaxChartFaces, work);
    return;
  }
  const auto is_disc = [](const Analysis& x) {
    // The last term asks for an Euler number of 1. A ring has two loops and 0, a closed surface no
    // loop at all, so both are refused.
    return x.components == 1 && x.boundary_loops == 1 && 2 - x.euler - 1 == 0;
  };
  if (is_disc(a)) {
    if (solve(a, faces, work)) return;
  } else if (a.boundary_loops > 0 || a.euler < 2) {
    // Rings and handles: cut open into a disc; a closed surface of genus
    // 0 has nothing to cut along and is split instead.
    const std::vector<std::uint32_t> made = cut_to_disc(a, faces);
    if (!made.empty()) {
      // The cuts have changed which corners are joined, so the topology is worked out anew before
      // solving; the earlier analysis still describes the uncut faces.
      const Analysis opened = analyse(faces, local_of);
      if (is_disc(opened) && solve(opened, faces, work)) return;
      // A failed attempt must not leave seams behind, or they would show up as borders inside the
      // smaller charts. With them gone, the first analysis is valid again for the split.
      for (const std::uint32_t e : made) cut_[e] = 0;
      for (std::uint32_t k = 0; k < faces.size(); ++k) local_of[faces[k]] = k;
    }
  }
  // Reached when no layout was accepted, or when there was nothing to cut along.
  check_cancelled();
  // A closed surface without handles in three bands (two caps and a ring
  // cut open) fills the square far better than two round halves.
  split(a, faces, a.boundary_loops == 0 && a.euler == 2 ? 3 : 2, work);
}

// Counts the numbers in use instead of trusting next_chart_, because halving a chart gives its
// faces new numbers and leaves the old one unused.
std::size_t ChartLayouter::chart_count() const {
  std::vector<char> seen(next_chart_, 0);
  std::size_t count = 0;
  for (const std::uint32_t c : chart_of_) {
    if (c == kNone || seen[c]) continue;
    seen[c] = 1;
    ++count;
  }
  return count;
}

// Chooses by surface area among the charts with enough faces, splits the winner in two and lays
// both parts out again, overwriting their coordinates and chart numbers. Returns the faces
// concerned in ascending order, or nothing if no chart qualifies. The parts may be split further
// on the way, so more than one chart can be gained.
std::vector<std::uint32_t> ChartLayouter::halve_largest_chart(std::size_t fewest_faces) {
  std::vector<double> area(next_chart_, 0);
  std::vector<std::uint32_t> count(next_chart_, 0);
  for (std::uint32_t f = 0; f < chart_of_.size(); ++f) {
    if (chart_of_[f] == kNone) continue;
    const std::uint32_t s = table_.face_start[f], n = table_.face_start[f + 1] - s;
    const D3 p0 = d3(corner_position_[s]);
    for (std::uint32_t i = 1; i + 1 < n; ++i)
      area[chart_of_[f]] += 0.5 * norm(cross(d3(corner_position_[s + i]) - p0, d3(corner_position_[s + i + 1]) - p0));
    ++count[chart_of_[f]];
  }
  // The first of equal ones, so the choice depends on the charts alone.
  std::uint32_t largest = kNone;
  for (std::uint32_t c = 0; c < area.size(); ++c) {
    // At least two faces are needed whatever the caller asks for, since a single face cannot be
    // halved.
    if (count[c] >= std::max<std::size_t>(fewest_faces, 2) && (largest == kNone || area[c] > area[largest]))
      largest = c;
  }
  if (largest == kNone) return {};
  std::vector<std::uint32_t> faces;
  for (std::uint32_t f = 0; f < chart_of_.size(); ++f) {
    if (chart_of_[f] == largest) faces.push_back(f);
  }
  // Seams cut when the chart was first opened are still in cut_, so they count as borders in this
  // split too.
  const Analysis a = analyse(faces, local_of_);
  std::vector<std::vector<std::uint32_t>> work;
  split(a, faces, 2, work);
  while (!work.empty()) step(work, local_of_);
  return faces;
}

// Marks the edges along which the layout comes apart: those between two charts, and seams inside
// one chart that was cut open. Edges without exactly two faces, or with a face that has no chart,
// stay unmarked.
std::vector<char> ChartLayouter::cut_edges() const {
  std::vector<char> cuts(table_.keys.size(), 0);
  for (std::size_t e = 0; e < table_.keys.size(); ++e) {
    const auto faces = table_.faces_of_edge(e);
    if (faces.size() != 2) continue;
    const std::uint32_t c0 = chart_of_[faces[0]], c1 = chart_of_[faces[1]];
    if (c0 == kNone || c1 == kNone) continue;
    if (c0 != c1 || cut_[e]) cuts[e] = 1;
  }
  return cuts;
}

}  // namespace rulka::uv_detail
