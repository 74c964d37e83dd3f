// The CPU side of the studio scene upload: the scene extent (floor and
// key-shadow casters), per-object triangles with resolved materials, corner
// normals and the paint atlas as the GPU receives it.
//
// Notation in compute_corner_normals: faces and vertices are numbered
// densely on first sight (f, v) from the numbers the caller gives them; `pairs` is the sorted, unique list of
// (face, vertex) incidences, which gives both each face's distinct vertices
// and, re-sorted by vertex, each vertex's faces.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "rulka/base/float.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/base/id_index_table.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "rulka/render/studio/studio_records.hpp"

namespace rulka::render {
namespace {

struct Bounds {
  Vector3 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::infinity()};
  Vector3 hi{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity()};
  bool empty = true;
  void add(Vector3 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    empty = false;
  }
  void add(const Bounds& other) {
    if (other.empty) return;
    add(other.lo);
    add(other.hi);
  }
  Vector3 size() const { return hi - lo; }
};

// Runs of consecutive meshes of one object id (the list is in document
// order): [begin, end) of the list's meshes.
struct RecordRun {
  std::size_t begin = 0;
  std::size_t end = 0;
};

IdMap<RecordRun> record_runs(const DrawList& records) {
  IdMap<RecordRun> runs;
  const std::vector<DrawnMesh>& meshes = records.meshes;
  std::size_t i = 0;
  while (i < meshes.size()) {
    std::size_t j = i + 1;
    while (j < meshes.size() && meshes[j].object_id == meshes[i].object_id) ++j;
    // An object's meshes are contiguous; a later run of the same id (not
    // made by build_draw_list) is ignored rather than merged.
    runs.try_emplace(meshes[i].object_id, RecordRun{i, j});
    i = j;
  }
  return runs;
}

MaterialValues values_of(const Material& m) {
  MaterialValues v;
  v.color = {m.color.r, m.color.g, m.color.b, m.color.a};
  v.surface = {m.roughness, m.metallic, m.transmission, m.subsurface};
  v.extra = {m.emission_strength, 0, 0, 0};
  return v;
}

PaletteMaterial palette_of(const MaterialValues& v) { return {v.color, v.surface, v.extra}; }

// Numbers numbered densely by first sight. Results depend only on the order
// of first sight.
class DenseNumbers {
 public:
  // For keys below `bound`.
  explicit DenseNumbers(std::size_t bound) : number_(bound, kNone) {}
  // The key's number, and whether it was new.
  std::pair<std::uint32_t, bool> insert(std::uint32_t key) {
    std::uint32_t& n = number_[key];
    if (n != kNone) return {n, false};
    n = count_++;
    return {n, true};
  }
  // The key's number, or kNone for a key never inserted.
  std::uint32_t find(std::uint32_t key) const { return key < number_.size() ? number_[key] : kNone; }

  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

 private:
  std::vector<std::uint32_t> number_;
  std::uint32_t count_ = 0;
};

// The smoothing's per-face and per-vertex loops run in pieces of this many,
// on helper threads for a large object: each face's and each vertex's sums
// are taken in the same order whatever the thread, so the normals are those
// of one loop.
constexpr std::size_t kNormalPiece = 65536;

// Calls work(first, end) for the ranges [first, end) of `count` in pieces.
template <class Work>
void in_normal_pieces(std::size_t count, const Work& work) {
  const std::size_t pieces = (count + kNormalPiece - 1) / kNormalPiece;
  run_indexed(pieces, helpers_for_pieces(pieces),
              [&](std::size_t piece) { work(piece * kNormalPiece, std::min(count, (piece + 1) * kNormalPiece)); });
}

// An object's bounds, in pieces of its triangles (on helper threads for a
// large one): the least and greatest coordinates are the same in any order.
Bounds object_bounds(const DrawList& records, RecordRun run) {
  Bounds b;
  for (std::size_t m = run.begin; m < run.end; ++m) {
    const DrawnMesh& mesh = records.meshes[m];
    const std::size_t count = mesh.triangle_count();
    std::vector<Bounds> pieces((count + kNormalPiece - 1) / kNormalPiece);
    in_normal_pieces(count, [&](std::size_t first, std::size_t end) {
      Bounds& piece = pieces[first / kNormalPiece];
      for (std::size_t k = first; k < end; ++k) {
        for (const Vector3& p : triangle_world_corners(mesh, k)) piece.add(p);
      }
    });
    for (const Bounds& piece : pieces) b.add(piece);
  }
  return b;
}

// A vertex shared by more faces than this sums its smoothed normals through
// NormalCaps; below it, the plain loop over the vertex's faces is cheaper.
constexpr std::size_t kDirectValence = 32;

// The faces of one vertex as a tree of boxes around their unit normals, each
// node with the weighted sum of its normals: the weighted sum over the faces
// whose normal lies within a cone (dot with an axis at least a threshold)
// takes whole nodes that lie inside the cone and skips those outside, testing
// faces one by one only in the nodes the cone's edge crosses. A vertex of
// many faces (the centre of a subdivided n-gon, a cone's apex) then costs
// about log(faces) per face instead of all its faces.
//
// A node counts as inside or outside only with a margin far above the
// rounding of a float dot product, so the faces taken or skipped are those
// the plain test takes or skips; the sum may round differently.
class NormalCaps {
 public:
  void build(std::span<const std::uint32_t> faces, std::span<const Vector3> normals, std::span<const float> weights) {
    items_.clear();
    nodes_.clear();
    // Zero normals add nothing; a normal that is not a number is never within
    // a cone.
    for (const std::uint32_t f : faces) {
      const Vector3 n = normals[f];
      if (is_finite(n) && (n.x != 0 || n.y != 0 || n.z != 0)) items_.push_back(f);
    }
    if (items_.empty()) return;
    nodes_.resize(1);
    make(0, 0, static_cast<std::uint32_t>(items_.size()), normals, weights);
  }

  // Sum of weight x normal over the faces whose normal n has
  // dot(axis, n) >= threshold.
  Vector3 sum_within(Vector3 axis, float threshold, std::span<const Vector3> normals,
                     std::span<const float> weights) const {
    double x = 0, y = 0, z = 0;
    if (nodes_.empty()) return {};
    std::uint32_t stack[64];
    std::size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Node& node = nodes_[stack[--top]];
      double low = 0, high = 0;
      const float a[3] = {axis.x, axis.y, axis.z};
      const float lo[3] = {node.lo.x, node.lo.y, node.lo.z};
      const float hi[3] = {node.hi.x, node.hi.y, node.hi.z};
      for (int i = 0; i < 3; ++i) {
        const double p = static_cast<double>(a[i]) * lo[i];
        const double q = static_cast<double>(a[i]) * hi[i];
        low += std::min(p, q);
        high += std::max(p, q);
      }
      if (low >= static_cast<double>(threshold) + kMargin) {
        x += node.sum[0], y += node.sum[1], z += node.sum[2];
        continue;
      }
      if (high < static_cast<double>(threshold) - kMargin) continue;
      if (node.left == 0) {
        for (std::uint32_t i = node.begin; i < node.end; ++i) {
          const std::uint32_t f = items_[i];
          if (dot(axis, normals[f]) >= threshold) {
            const Vector3 w = normals[f] * weights[f];
            x += w.x, y += w.y, z += w.z;
          }
        }
        continue;
      }
      stack[top++] = node.left;
      stack[top++] = node.left + 1;
    }
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  }

 private:
  static constexpr double kMargin = 1e-5;
  static constexpr std::uint32_t kLeaf = 8;
  struct Node {
    Vector3 lo, hi;
    std::array<double, 3> sum{};
    std::uint32_t begin = 0, end = 0;
    std::uint32_t left = 0;  // 0 for a leaf; the right child follows the left
  };

  // Fills node `at` with the items [begin, end) and makes its subtree.
  void make(std::uint32_t at, std::uint32_t begin, std::uint32_t end, std::span<const Vector3> normals,
            std::span<const float> weights) {
    Node node;
    node.begin = begin;
    node.end = end;
    node.lo = node.hi = normals[items_[begin]];
    for (std::uint32_t i = begin; i < end; ++i) {
      const Vector3 n = normals[items_[i]];
      node.lo = {std::min(node.lo.x, n.x), std::min(node.lo.y, n.y), std::min(node.lo.z, n.z)};
      node.hi = {std::max(node.hi.x, n.x), std::max(node.hi.y, n.y), std::max(node.hi.z, n.z)};
      const double w = weights[items_[i]];
      node.sum[0] += n.x * w;
      node.sum[1] += n.y * w;
      node.sum[2] += n.z * w;
    }
    if (end - begin <= kLeaf) {
      nodes_[at] = node;
      return;
    }
    // Halves along the widest side: the depth stays below log2(faces).
    const Vector3 extent = node.hi - node.lo;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    const auto coordinate = [&](std::uint32_t f) {
      const Vector3 n = normals[f];
      return axis == 0 ? n.x : (axis == 1 ? n.y : n.z);
    };
    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(items_.begin() + begin, items_.begin() + middle, items_.begin() + end,
                     [&](std::uint32_t a, std::uint32_t b) { return coordinate(a) < coordinate(b); });
    node.left = static_cast<std::uint32_t>(nodes_.size());
    nodes_[at] = node;
    nodes_.resize(nodes_.size() + 2);
    make(node.left, begin, middle, normals, weights);
    make(node.left + 1, middle, end, normals, weights);
  }

  std::vector<std::uint32_t> items_;
  std::vector<Node> nodes_;
};

// One triangle as the smoothing rule reads it.
struct NormalTriangle {
  std::array<Vector3, 3> positions{};
  std::uint32_t face = 0;
  std::array<std::uint32_t, 3> vertices{};
};

// The normal of every (face, vertex) incidence of a set of triangles by the
// smoothing rule. Faces and vertices are told apart by number (any numbers:
// they are numbered densely, f and v, on first sight); `pairs` is the sorted,
// unique list of (f, v) incidences, which gives both each face's distinct
// vertices and, re-sorted by vertex, each vertex's faces.
class SmoothedNormals {
 public:
  // `at(t)` gives triangle t of `count`, in drawing order.
  template <class TriangleAt>
  SmoothedNormals(std::size_t count, TriangleAt&& at, bool smoothing, float smooth_angle_degrees)
      : smoothing_(smoothing) {
    std::size_t face_bound = 0;
    std::size_t vertex_bound = 0;
    {
      const std::size_t pieces = (count + kNormalPiece - 1) / kNormalPiece;
      std::vector<std::pair<std::size_t, std::size_t>> bounds(pieces);
      in_normal_pieces(count, [&](std::size_t first, std::size_t end) {
        auto& [faces, vertices] = bounds[first / kNormalPiece];
        for (std::size_t t = first; t < end; ++t) {
          const NormalTriangle tri = at(t);
          faces = std::max<std::size_t>(faces, std::size_t{tri.face} + 1);
          for (const std::uint32_t v : tri.vertices) vertices = std::max<std::size_t>(vertices, std::size_t{v} + 1);
        }
      });
      for (const auto& [faces, vertices] : bounds) {
        face_bound = std::max(face_bound, faces);
        vertex_bound = std::max(vertex_bound, vertices);
      }
    }
    face_index_ = DenseNumbers(face_bound);
    vertex_index_ = DenseNumbers(vertex_bound);
    std::vector<Vector3> face_sum;
    std::vector<float> face_area;
    std::vector<Vector3> vertex_position;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (face, vertex)
    pairs.reserve(count * 3);
    bool faces_contiguous = true;  // each face's triangles follow each other (fans do)
    std::uint32_t previous_face = 0;
    for (std::size_t t = 0; t < count; ++t) {
      const NormalTriangle tri = at(t);
      const auto [f, fnew] = face_index_.insert(tri.face);
      if (fnew) {
        face_sum.push_back({});
        face_area.push_back(0);
      } else if (t > 0 && previous_face != f) {
        faces_contiguous = false;
      }
      previous_face = f;
      const Vector3 c = cross(tri.positions[1] - tri.positions[0], tri.positions[2] - tri.positions[0]);
      face_sum[f] += c;
      face_area[f] += length_of(c) * 0.5f;
      for (int k = 0; k < 3; ++k) {
        const auto [v, vnew] = vertex_index_.insert(tri.vertices[k]);
        if (vnew) vertex_position.push_back(tri.positions[k]);
        pairs.emplace_back(f, v);
      }
    }
    sort_pairs(pairs, faces_contiguous);
    face_normals(face_sum, face_area, vertex_position, pairs);
    if (smoothing_) smooth(vertex_position.size(), pairs, smooth_angle_degrees);
  }

  // The normal at vertex number `vertex` of face number `face`: the face's
  // own without smoothing, or for a vertex no triangle of the face has.
  Vector3 at(std::uint32_t face, std::uint32_t vertex) const {
    const std::uint32_t f = face_index_.find(face);
    if (f == DenseNumbers::kNone) return {};
    const std::uint32_t v = smoothing_ ? vertex_index_.find(vertex) : DenseNumbers::kNone;
    if (v == DenseNumbers::kNone) return face_normal_[f];
    const auto begin = vertex_faces_.begin() + vertex_start_[v];
    const auto end = vertex_faces_.begin() + vertex_start_[v + 1];
    const auto found = std::lower_bound(begin, end, f);
    if (found == end || *found != f) return face_normal_[f];
    return incidence_normal_[static_cast<std::size_t>(found - vertex_faces_.begin())];
  }

 private:
  bool smoothing_;
  DenseNumbers face_index_{0};
  DenseNumbers vertex_index_{0};
  std::vector<Vector3> face_normal_;
  std::vector<float> face_weight_;
  // Faces of each vertex: vertex_faces_[vertex_start_[v], vertex_start_[v + 1]),
  // ascending; incidence_normal_ in the same order.
  std::vector<std::uint32_t> vertex_start_;
  std::vector<std::uint32_t> vertex_faces_;
  std::vector<Vector3> incidence_normal_;

  static void sort_pairs(std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, bool faces_contiguous) {
    if (faces_contiguous) {
      // Already grouped by face in face order: sort each small group alone,
      // a piece at a time (each piece takes the groups that begin in it and
      // closes them up at its start), then close the pieces up in order.
      const std::size_t count = pairs.size();
      const std::size_t pieces = (count + kNormalPiece - 1) / kNormalPiece;
      // Where each piece's groups begin, found before any piece moves a pair.
      std::vector<std::size_t> starts(pieces + 1, count);
      for (std::size_t p = 0; p < pieces; ++p) {
        std::size_t at = p * kNormalPiece;
        while (at > 0 && at < count && pairs[at].first == pairs[at - 1].first) ++at;
        starts[p] = at;
      }
      std::vector<std::size_t> ends(pieces, 0);
      in_normal_pieces(count, [&](std::size_t first, std::size_t) {
        const std::size_t p = first / kNormalPiece;
        auto out_end = pairs.begin() + static_cast<std::ptrdiff_t>(starts[p]);
        auto it = out_end;
        const auto piece_end = pairs.begin() + static_cast<std::ptrdiff_t>(std::max(starts[p], starts[p + 1]));
        while (it != piece_end) {
          auto group_end = it;
          while (group_end != piece_end && group_end->first == it->first) ++group_end;
          std::sort(it, group_end);
          out_end = std::unique_copy(it, group_end, out_end);
          it = group_end;
        }
        ends[p] = static_cast<std::size_t>(out_end - pairs.begin());
      });
      auto out_end = pairs.begin();
      for (std::size_t p = 0; p < pieces; ++p) {
        out_end = std::move(pairs.begin() + static_cast<std::ptrdiff_t>(starts[p]),
                            pairs.begin() + static_cast<std::ptrdiff_t>(std::max(starts[p], ends[p])), out_end);
      }
      pairs.erase(out_end, pairs.end());
    } else {
      std::sort(pairs.begin(), pairs.end());
      pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    }
  }

  // Each face's unit normal and weight; a face on one plane of the object's
  // box faces away from the object's centre.
  void face_normals(const std::vector<Vector3>& face_sum, const std::vector<float>& face_area,
                    const std::vector<Vector3>& vertex_position,
                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
    Bounds box;
    Vector3 centre{};
    for (const Vector3& p : vertex_position) {
      box.add(p);
      centre += p;
    }
    if (!vertex_position.empty()) centre = centre / static_cast<float>(vertex_position.size());
    const std::size_t faces = face_sum.size();
    face_normal_.resize(faces);
    face_weight_.resize(faces);
    // Every face has a pair (its triangles' corners), so a piece's faces
    // start at the first pair of its first face.
    in_normal_pieces(faces, [&](std::size_t first_face, std::size_t end_face) {
      face_normals_of(first_face, end_face, face_sum, face_area, vertex_position, pairs, box, centre);
    });
  }

  void face_normals_of(std::size_t first_face, std::size_t end_face, const std::vector<Vector3>& face_sum,
                       const std::vector<float>& face_area, const std::vector<Vector3>& vertex_position,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, const Bounds& box,
                       Vector3 centre) {
    const std::pair<std::uint32_t, std::uint32_t> start{static_cast<std::uint32_t>(first_face), 0};
    auto p = static_cast<std::size_t>(std::lower_bound(pairs.begin(), pairs.end(), start) - pairs.begin());
    for (auto f = static_cast<std::uint32_t>(first_face); f < end_face; ++f) {
      const float l = length_of(face_sum[f]);
      Vector3 n = l > kFloatEpsilon ? face_sum[f] / l : Vector3{};
      face_weight_[f] = std::max(face_area[f], 0.0001f);
      const std::size_t begin = p;
      while (p < pairs.size() && pairs[p].first == f) ++p;
      const auto on_plane = [&](auto coordinate, float plane) {
        for (std::size_t i = begin; i < p; ++i) {
          if (std::fabs(coordinate(vertex_position[pairs[i].second]) - plane) > 0.0001f) return false;
        }
        return true;
      };
      const auto x = [](Vector3 v) { return v.x; };
      const auto y = [](Vector3 v) { return v.y; };
      const auto z = [](Vector3 v) { return v.z; };
      if (p > begin && (on_plane(x, box.lo.x) || on_plane(x, box.hi.x) || on_plane(y, box.lo.y) ||
                        on_plane(y, box.hi.y) || on_plane(z, box.lo.z) || on_plane(z, box.hi.z))) {
        Vector3 face_centre{};
        for (std::size_t i = begin; i < p; ++i) face_centre += vertex_position[pairs[i].second];
        face_centre = face_centre / static_cast<float>(p - begin);
        if (dot(n, face_centre - centre) < 0) n = -n;
      }
      face_normal_[f] = n;
    }
  }

  // One normal per incidence (the corners of a face at a vertex share it).
  void smooth(std::size_t vertex_count, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs,
              float smooth_angle_degrees) {
    vertex_start_.assign(vertex_count + 1, 0);
    for (const auto& [f, v] : pairs) ++vertex_start_[v + 1];
    for (std::size_t v = 0; v < vertex_count; ++v) vertex_start_[v + 1] += vertex_start_[v];
    vertex_faces_.resize(pairs.size());
    {
      std::vector<std::uint32_t> fill(vertex_start_.begin(), vertex_start_.end() - 1);
      for (const auto& [f, v] : pairs) vertex_faces_[fill[v]++] = f;
    }
    const float threshold = std::cos(smooth_angle_degrees * 0.017453292f);
    incidence_normal_.resize(pairs.size());
    in_normal_pieces(vertex_count, [&](std::size_t first, std::size_t end) { smooth_vertices(first, end, threshold); });
  }

  void smooth_vertices(std::size_t first, std::size_t end, float threshold) {
    NormalCaps caps;
    for (std::size_t v = first; v < end; ++v) {
      const std::span<const std::uint32_t> faces_of_v(vertex_faces_.data() + vertex_start_[v],
                                                      vertex_start_[v + 1] - vertex_start_[v]);
      const bool many = faces_of_v.size() > kDirectValence;
      if (many) caps.build(faces_of_v, face_normal_, face_weight_);
      for (std::size_t i = 0; i < faces_of_v.size(); ++i) {
        const Vector3 own_normal = face_normal_[faces_of_v[i]];
        Vector3 sum{};
        if (!many) {
          for (const std::uint32_t g : faces_of_v) {
            if (dot(own_normal, face_normal_[g]) >= threshold) sum += face_normal_[g] * face_weight_[g];
          }
        } else if (is_finite(own_normal)) {
          sum = caps.sum_within(own_normal, threshold, face_normal_, face_weight_);
        }
        const float l2 = dot(sum, sum);
        Vector3 n = own_normal;
        if (l2 > 1e-12f) {
          const float l = std::sqrt(l2);
          n = l > kFloatEpsilon ? sum / l : Vector3{};
        }
        incidence_normal_[vertex_start_[v] + i] = n;
      }
    }
  }
};

// Calls visit(first_k, end_k, first_vertex, end_vertex) for each drawn face
// of the placed mesh in face order: its triangles [first_k, end_k) in face
// order and its flat vertices [first_vertex, end_vertex). A face's flat
// vertices follow the previous face's and begin at the apex of its fans.
// Only the faces whose first triangle lies in [first_k, end_k) when given.
template <class Visit>
void for_each_drawn_face(const PlacedMesh& placed, Visit&& visit, std::size_t first_k = 0,
                         std::size_t end_k = std::numeric_limits<std::size_t>::max()) {
  const FlatMesh& flat = *placed.flat;
  const std::size_t count = flat.triangle_count();
  const auto triangle = [&](std::size_t k) {
    return placed.order.empty() ? static_cast<std::uint32_t>(k) : placed.order[k];
  };
  std::size_t k = first_k;
  // A piece begins at the first face that begins in it.
  while (k > 0 && k < count && flat.triangle_faces[triangle(k)] == flat.triangle_faces[triangle(k - 1)]) ++k;
  while (k < count && k < end_k) {
    const std::uint32_t face = flat.triangle_faces[triangle(k)];
    std::size_t end = k + 1;
    while (end < count && flat.triangle_faces[triangle(end)] == face) ++end;
    const std::uint32_t first_vertex = flat.indices[3 * triangle(k)];
    const std::size_t end_vertex = end < count ? flat.indices[3 * triangle(end)] : flat.positions.size();
    visit(k, end, first_vertex, static_cast<std::uint32_t>(end_vertex));
    k = end;
  }
}

// The smoothing rule per studio vertex of the object. Faces and vertices
// are told apart by number: the runs number theirs apart, a stored face by
// the first face of its id (a repeated face id is one face, as it is one
// id), a subdivided one by its place in the evaluated mesh.
std::vector<Vector3> studio_vertex_normals(const StudioObjectCpu& object, bool smoothing, float smooth_angle_degrees) {
  // Per run, its face numbering and its vertex numbers' base.
  struct RunNumbers {
    std::vector<std::uint32_t> first_of_id;  // per stored face; empty: faces by their place in evaluation
    bool distinct_ids = false;               // stored faces of distinct ids: each its own first
    std::uint32_t face_base = 0;
    std::uint32_t vertex_base = 0;
  };
  std::vector<RunNumbers> numbers(object.runs.size());
  std::uint32_t face_base = 0;
  std::uint32_t vertex_base = 0;
  // The triangles, and per triangle of the stream where it comes from.
  struct Source {
    std::uint32_t run = 0;
    std::uint32_t triangle = 0;  // flat triangle
  };
  // One run needs no list: triangle k is its triangle k in face order.
  const bool one_run = object.runs.size() == 1;
  std::vector<Source> sources;
  if (!one_run) sources.reserve(object.triangle_count);
  for (std::size_t r = 0; r < object.runs.size(); ++r) {
    const StudioRun& run = object.runs[r];
    const FlatMesh& flat = *run.placed->flat;
    RunNumbers& n = numbers[r];
    n.face_base = face_base;
    n.vertex_base = vertex_base;
    n.distinct_ids = run.stored_faces && run.face_ids && run.face_ids_distinct;
    if (run.stored_faces && run.face_ids && !n.distinct_ids) {
      const std::vector<Uuid>& ids = *run.face_ids;
      IdIndexTable<> first(ids.size());
      n.first_of_id.resize(ids.size());
      for (std::size_t f = 0; f < ids.size(); ++f) {
        // Slots are random: loaded a few ids ahead of their writes.
        if (f + 16 < ids.size()) first.prefetch(ids[f + 16]);
        const std::uint32_t earlier = first.assign_if_absent(ids[f], static_cast<std::uint32_t>(f));
        n.first_of_id[f] = earlier == kNoIdIndex ? static_cast<std::uint32_t>(f) : earlier;
      }
    }
    if (one_run) break;
    std::uint32_t faces_here = 0;
    for (std::size_t k = 0; k < flat.triangle_count(); ++k) {
      const std::uint32_t t = run.placed->order.empty() ? static_cast<std::uint32_t>(k) : run.placed->order[k];
      const std::uint32_t face = n.distinct_ids          ? flat.triangle_source_faces[t]
                                 : n.first_of_id.empty() ? flat.triangle_faces[t]
                                                         : n.first_of_id[flat.triangle_source_faces[t]];
      faces_here = std::max(faces_here, face + 1);
      sources.push_back({static_cast<std::uint32_t>(r), t});
    }
    face_base += faces_here;
    vertex_base += static_cast<std::uint32_t>(run.placed->world.size());
  }
  const auto face_number = [&](std::uint32_t r, std::uint32_t t) {
    const RunNumbers& n = numbers[r];
    const FlatMesh& flat = *object.runs[r].placed->flat;
    if (n.distinct_ids) return n.face_base + flat.triangle_source_faces[t];
    return n.face_base +
           (n.first_of_id.empty() ? flat.triangle_faces[t] : n.first_of_id[flat.triangle_source_faces[t]]);
  };
  const auto vertex_number = [&](std::uint32_t r, std::uint32_t flat_vertex) {
    return numbers[r].vertex_base + object.runs[r].placed->flat->corner_vertices[flat_vertex];
  };
  const SmoothedNormals normals(
      one_run ? object.runs[0].placed->flat->triangle_count() : sources.size(),
      [&](std::size_t i) {
        const std::vector<std::uint32_t>& order = object.runs[0].placed->order;
        const Source source =
            one_run ? Source{0, order.empty() ? static_cast<std::uint32_t>(i) : order[i]} : sources[i];
        const StudioRun& run = object.runs[source.run];
        const PlacedMesh& placed = *run.placed;
        const FlatMesh& flat = *placed.flat;
        NormalTriangle tri;
        tri.face = face_number(source.run, source.triangle);
        for (std::size_t c = 0; c < 3; ++c) {
          const std::uint32_t v = flat.indices[3 * source.triangle + c];
          tri.vertices[c] = vertex_number(source.run, v);
          tri.positions[c] = placed.world[flat.corner_vertices[v]];
        }
        return tri;
      },
      smoothing, smooth_angle_degrees);

  std::vector<Vector3> out(object.vertex_count);
  for (std::uint32_t r = 0; r < object.runs.size(); ++r) {
    const StudioRun& run = object.runs[r];
    const PlacedMesh& placed = *run.placed;
    const FlatMesh& flat = *placed.flat;
    // Each face writes only its own vertices.
    in_normal_pieces(flat.triangle_count(), [&](std::size_t first_piece, std::size_t end_piece) {
      for_each_drawn_face(
          placed,
          [&](std::size_t first_k, std::size_t, std::uint32_t first, std::uint32_t end) {
            const std::uint32_t t = placed.order.empty() ? static_cast<std::uint32_t>(first_k) : placed.order[first_k];
            const std::uint32_t face = face_number(r, t);
            for (std::uint32_t v = first; v < end; ++v) {
              out[run.first_vertex + v] = normals.at(face, vertex_number(r, v));
            }
          },
          first_piece, end_piece);
    });
  }
  return out;
}

// The previous record of the object when its geometry is the same.
StudioObjectCpu* kept_geometry(IdMap<StudioObjectCpu>& previous, const StudioObjectCpu& geometry) {
  const auto found = previous.find(geometry.object_id);
  if (found == previous.end()) return nullptr;
  StudioObjectCpu& before = found->second;
  if (before.runs.size() != geometry.runs.size() || before.vertex_count != geometry.vertex_count ||
      before.triangle_count != geometry.triangle_count || before.smoothing != geometry.smoothing ||
      !same_bits(before.smooth_angle_degrees, geometry.smooth_angle_degrees) ||
      before.normals.size() != geometry.vertex_count) {
    return nullptr;
  }
  for (std::size_t r = 0; r < geometry.runs.size(); ++r) {
    if (!before.runs[r].same_geometry(geometry.runs[r])) return nullptr;
  }
  return &before;
}

// The paint atlas, padded to width x height with unpainted texels when its
// list is short; one beyond the texture limit shows unpainted.
void fill_paint_atlas(StudioObjectCpu& geometry, const SceneObject& object, const RenderSettingsWire& settings,
                      const IdMap<std::uint32_t>& material_index, const std::vector<MaterialValues>& materials,
                      std::uint32_t max_texture_size) {
  const std::optional<MaterialAtlas>& atlas = object.uv_workspace.material_atlas;
  const bool fits = atlas && atlas->width >= 1 && atlas->height >= 1 && atlas->width <= max_texture_size &&
                    atlas->height <= max_texture_size;
  if (settings.are_textures_enabled && fits) {
    geometry.overlay = true;
    geometry.atlas_width = atlas->width;
    geometry.atlas_height = atlas->height;
    const std::size_t texels = static_cast<std::size_t>(atlas->width) * atlas->height;
    geometry.atlas_indices.assign(texels, 65535u);
    for (std::size_t i = 0; i < std::min(texels, atlas->texels.size()); ++i) {
      geometry.atlas_indices[i] = atlas->texels[i];
    }
    for (const Uuid& id : atlas->material_ids) {
      const auto m = material_index.find(id);
      geometry.palette.push_back(m == material_index.end() ? PaletteMaterial{} : palette_of(materials[m->second]));
    }
    if (geometry.palette.empty()) geometry.palette.push_back(PaletteMaterial{});
  } else {
    geometry.palette.push_back(palette_of(materials[0]));
  }
}

// The paint grids of a run's stored faces as the paint texture of an object
// without a material atlas. Each painted face's grid is a block of cells
// framed by a copy of its border cells, so that rounding at the face's edge
// still reads the face's own cells; the blocks fill the texture row by row,
// and each corner of the face takes its paint-frame coordinates into its
// block. A face whose corners have no frame draws no paint, and no face
// does when the blocks do not fit in the texture limit.
void fill_paint_grids(StudioObjectCpu& geometry, StudioRun& run, const SceneObject& object,
                      const IdMap<std::uint32_t>& material_index, std::uint32_t max_texture_size) {
  const Mesh& mesh = object.mesh;
  const PlacedMesh& placed = *run.placed;
  const FlatMesh& flat = *placed.flat;
  struct Block {
    const StoredGrid* grid;
    std::uint32_t first_vertex;
    std::uint32_t end_vertex;
    PolygonFrame frame;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
  };
  std::vector<Block> blocks;
  std::uint64_t texels = 0;
  std::uint32_t widest = 0;
  std::vector<Vector3> corners;
  for_each_drawn_face(placed, [&](std::size_t first_k, std::size_t, std::uint32_t first, std::uint32_t end) {
    const std::uint32_t t = placed.order.empty() ? static_cast<std::uint32_t>(first_k) : placed.order[first_k];
    const std::uint32_t source = flat.triangle_source_faces[t];
    if (source >= mesh.faces.size() || !mesh.faces[source].paint_grid) return;
    const StoredGrid& grid = *mesh.faces[source].paint_grid;
    if (grid.columns == 0 || grid.rows == 0 || grid.columns + 2 > max_texture_size ||
        grid.rows + 2 > max_texture_size) {
      return;
    }
    // The frame is that of the face's corners from its first: its flat
    // vertices are the same corners from the apex of its fans.
    const Face& face = mesh.faces[source];
    std::uint32_t start = end;
    for (std::size_t c = 0; c < face.vertex_ids.size() && start == end; ++c) {
      for (std::uint32_t v = first; v < end && start == end; ++v) {
        if (mesh.vertices[flat.corner_vertices[v]].id == face.vertex_ids[c]) start = v;
      }
    }
    if (start == end) start = first;
    corners.assign(flat.positions.begin() + start, flat.positions.begin() + end);
    corners.insert(corners.end(), flat.positions.begin() + first, flat.positions.begin() + start);
    const std::optional<PolygonFrame> frame = compute_polygon_frame(corners);
    if (!frame) return;
    blocks.push_back({&grid, first, end, *frame});
    texels += (grid.columns + 2) * (grid.rows + 2);
    widest = std::max(widest, static_cast<std::uint32_t>(grid.columns + 2));
  });
  if (blocks.empty()) return;
  const auto side = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(texels))));
  const std::uint32_t width = std::max(widest, std::min(side, max_texture_size));
  std::uint64_t x = 0, y = 0, row_height = 0;
  for (Block& block : blocks) {
    const std::uint64_t w = block.grid->columns + 2;
    const std::uint64_t h = block.grid->rows + 2;
    if (x + w > width) {
      y += row_height;
      x = 0;
      row_height = 0;
    }
    block.x = static_cast<std::uint32_t>(x);
    block.y = static_cast<std::uint32_t>(std::min<std::uint64_t>(y, max_texture_size));
    x += w;
    row_height = std::max(row_height, h);
  }
  const std::uint64_t height = y + row_height;
  if (height > max_texture_size) return;

  geometry.overlay = true;
  geometry.atlas_width = width;
  geometry.atlas_height = static_cast<std::uint32_t>(height);
  geometry.atlas_indices.assign(static_cast<std::size_t>(width) * height, 65535u);
  // The palette holds the materials the cells show, in order of first use.
  geometry.palette.clear();
  std::vector<std::uint32_t> slot_of(geometry.materials.size(), 65535u);
  run.paint_uvs.assign(flat.positions.size(), Vector2{-1.0f, -1.0f});
  for (const Block& block : blocks) {
    const StoredGrid& grid = *block.grid;
    const std::uint64_t columns = grid.columns;
    const std::uint64_t rows = grid.rows;
    for (std::uint64_t r = 0; r < rows + 2; ++r) {
      const std::uint64_t row = std::clamp<std::uint64_t>(r, 1, rows) - 1;
      for (std::uint64_t c = 0; c < columns + 2; ++c) {
        const std::uint64_t cell = row * columns + std::clamp<std::uint64_t>(c, 1, columns) - 1;
        if (cell >= grid.cells.size() || !grid.cells[cell]) continue;
        const auto m = material_index.find(*grid.cells[cell]);
        if (m == material_index.end()) continue;
        std::uint32_t& slot = slot_of[m->second];
        if (slot == 65535u) {
          if (geometry.palette.size() >= 65535u) continue;
          slot = static_cast<std::uint32_t>(geometry.palette.size());
          geometry.palette.push_back(palette_of(geometry.materials[m->second]));
        }
        geometry.atlas_indices[(block.y + r) * width + block.x + c] = slot;
      }
    }
    for (std::uint32_t v = block.first_vertex; v < block.end_vertex; ++v) {
      const Vector2 f = paint_frame_coordinates(block.frame, flat.positions[v]);
      const double px = block.x + 1 + static_cast<double>(f.x) * static_cast<double>(columns);
      const double py = block.y + 1 + static_cast<double>(f.y) * static_cast<double>(rows);
      run.paint_uvs[v] = {static_cast<float>(px / width), static_cast<float>(1.0 - py / static_cast<double>(height))};
    }
  }
  if (geometry.palette.empty()) geometry.palette.push_back(PaletteMaterial{});
}

}  // namespace

SceneExtent compute_scene_extent(const ProjectModel& model, const DrawList& records) {
  const IdMap<RecordRun> runs = record_runs(records);
  // A: per-object bounds, in document order.
  std::vector<std::pair<const SceneObject*, Bounds>> objects;
  Bounds all;
  for (const SceneObject& object : model.objects) {
    const auto it = runs.find(object.id);
    if (it == runs.end()) continue;
    objects.emplace_back(&object, object_bounds(records, it->second));
    all.add(objects.back().second);
  }
  if (all.empty) all.lo = {-1, -1, -1}, all.hi = {1, 1, 1};
  // B: detailed objects (13 faces or more) and the footprint D they span.
  IdSet detailed;
  Bounds detail_bounds;
  for (const auto& [object, bounds] : objects) {
    if (object->mesh.faces.size() >= 13) {
      detailed.insert(object->id);
      detail_bounds.add(bounds);
    }
  }
  const Bounds& footprint = detail_bounds.empty ? all : detail_bounds;
  const float dx = std::max(footprint.size().x, 0.001f);
  const float dz = std::max(footprint.size().z, 0.001f);

  SceneExtent extent;
  Bounds reference;
  for (const auto& [object, bounds] : objects) {
    const Vector3 s = bounds.size();
    const bool ground_plane = s.x >= 0.9f * dx && s.z >= 0.9f * dz && (s.x * s.z) / (dx * dz) >= 2.0f;
    if (detailed.contains(object->id) || !ground_plane) {
      extent.key_shadow_casters.insert(object->id);
      reference.add(bounds);
    }
  }
  if (reference.empty) reference = all;
  extent.reference_min = reference.lo;
  extent.reference_max = reference.hi;

  const Vector3 r = reference.size();
  const float h = r.y;
  const float min_x = std::max(0.92f * r.x, 1.0f);
  const float min_z = std::max(0.92f * r.z, 1.0f);
  const float tolerance = std::max(0.3f * h, 1.5f);
  extent.floor_thickness = std::clamp(0.006f * h, 0.025f, 0.1f);
  float best = -std::numeric_limits<float>::infinity();
  for (const auto& [object, bounds] : objects) {
    if (detailed.contains(object->id)) continue;
    const Vector3 s = bounds.size();
    if (!(s.x >= min_x && s.z >= min_z)) continue;
    const float below = std::fabs(bounds.lo.y - reference.lo.y);
    const float above = std::fabs(bounds.hi.y - reference.lo.y);
    const float m = std::min(below, above);
    if (!(m <= tolerance)) continue;
    const float score = (s.x * s.z) / std::max(m + 1.0f, 0.001f);
    if (score > best) {
      best = score;
      extent.floor_found = true;
      extent.floor_object_id = object->id;
      extent.floor_height = below > above ? bounds.hi.y : bounds.lo.y;
    }
  }
  return extent;
}

std::vector<std::array<Vector3, 3>> compute_corner_normals(std::span<const StudioTriangle> triangles,
                                                           std::span<const std::uint32_t> face_numbers,
                                                           std::span<const std::array<std::uint32_t, 3>> vertex_numbers,
                                                           bool smoothing, float smooth_angle_degrees) {
  const SmoothedNormals normals(
      triangles.size(),
      [&](std::size_t t) {
        return NormalTriangle{triangles[t].positions, face_numbers[t], vertex_numbers[t]};
      },
      smoothing, smooth_angle_degrees);
  std::vector<std::array<Vector3, 3>> out(triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    for (std::size_t k = 0; k < 3; ++k) out[t][k] = normals.at(face_numbers[t], vertex_numbers[t][k]);
  }
  return out;
}

void for_each_studio_triangle(const StudioObjectCpu& object,
                              const std::function<void(const StudioTriangleView&)>& visit) {
  StudioTriangleView view;
  for (const StudioRun& run : object.runs) {
    const PlacedMesh& placed = *run.placed;
    const FlatMesh& flat = *placed.flat;
    const std::vector<std::uint32_t>& order = placed.order;
    for (std::size_t k = 0; k < flat.triangle_count(); ++k) {
      const std::uint32_t t = order.empty() ? static_cast<std::uint32_t>(k) : order[k];
      for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t v = flat.indices[3 * t + c];
        view.vertices[c] = run.first_vertex + v;
        view.positions[c] = placed.world[flat.corner_vertices[v]];
      }
      view.material = run.range_materials[flat_material_range_of(flat, t)];
      visit(view);
    }
  }
}

std::vector<StudioObjectCpu> build_studio_objects(const ProjectModel& model, const RenderSettingsWire& settings,
                                                  const DrawList& records, std::uint32_t max_texture_size,
                                                  IdMap<StudioObjectCpu>* previous) {
  // Materials: index 0 is the default (the first material, or the fixed
  // grey), then one entry per document material.
  std::vector<MaterialValues> materials(1);
  if (!model.materials.empty()) materials[0] = values_of(model.materials.front());
  IdMap<std::uint32_t> material_index;
  for (const Material& m : model.materials) {
    if (material_index.try_emplace(m.id, static_cast<std::uint32_t>(materials.size())).second) {
      materials.push_back(values_of(m));
    }
  }
  const auto material_of = [&](const std::optional<Uuid>& id) -> std::uint32_t {
    if (!id) return 0;
    const auto m = material_index.find(*id);
    return m == material_index.end() ? 0 : m->second;
  };
  const IdMap<RecordRun> runs = record_runs(records);
  std::vector<StudioObjectCpu> out;
  for (const SceneObject& object : model.objects) {
    const auto it = runs.find(object.id);
    if (it == runs.end()) continue;
    StudioObjectCpu geometry;
    geometry.object_id = object.id;
    geometry.materials = materials;
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    std::optional<std::size_t> painted_run;
    for (std::size_t m = it->second.begin; m < it->second.end; ++m) {
      const DrawnMesh& mesh = records.meshes[m];
      if (mesh.triangle_count() == 0) continue;
      StudioRun run;
      run.placed = mesh.placed;
      run.placed_serial = mesh.placed->serial;
      run.face_ids = mesh.face_ids;
      run.stored_faces = mesh.stored_faces;
      run.face_ids_distinct = mesh.face_ids_distinct;
      for (const FlatMaterialRange& range : mesh.placed->flat->material_ranges) {
        run.range_materials.push_back(material_of(range.material_id));
      }
      run.first_vertex = static_cast<std::uint32_t>(vertices);
      vertices += mesh.placed->flat->positions.size();
      triangles += mesh.triangle_count();
      geometry.runs.push_back(std::move(run));
      if (mesh.paint_grids) painted_run = geometry.runs.size() - 1;
    }
    if (triangles == 0) continue;
    // Draws count in 32 bits: an object beyond draws nothing.
    if (vertices > 0xFFFFFFFFu || 3 * triangles > 0xFFFFFFFFu) continue;
    geometry.vertex_count = static_cast<std::uint32_t>(vertices);
    geometry.triangle_count = static_cast<std::uint32_t>(triangles);
    fill_paint_atlas(geometry, object, settings, material_index, materials, max_texture_size);
    if (painted_run) fill_paint_grids(geometry, geometry.runs[*painted_run], object, material_index, max_texture_size);
    geometry.smoothing =
        !settings.is_studio_renderer_enabled || settings.uses_smooth_normals || object.subdivision_level != 0;
    geometry.smooth_angle_degrees = settings.smooth_normal_angle_degrees;
    if (StudioObjectCpu* before = previous != nullptr ? kept_geometry(*previous, geometry) : nullptr) {
      geometry.normals = std::move(before->normals);
      geometry.pieces = std::move(before->pieces);
      geometry.kept = true;
    } else {
      geometry.normals = studio_vertex_normals(geometry, geometry.smoothing, geometry.smooth_angle_degrees);
      geometry.pieces = make_studio_vertex_pieces(geometry);
    }
    out.push_back(std::move(geometry));
  }
  return out;
}

}  // namespace rulka::render
