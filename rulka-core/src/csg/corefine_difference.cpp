// Corefinement with CGAL's Polygon Mesh Processing over the Epick kernel:
// exact predicates, and intersection points kept exact inside the
// corefinement, rounded to doubles only for output. A visitor passes each
// triangle's source code on to the triangles the corefinement splits it into
// and to those it copies from the cutter into the result.

// The subtraction runs on one thread, and so does every use of CGAL in the
// program (this file is the only one that includes it). Without this, each
// exact evaluation of a lazy number goes through std::call_once, a system
// call per intersection point.
#define CGAL_HAS_NO_THREADS 1

#include "csg/corefine_difference.hpp"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <span>
#include <unordered_map>
#include <vector>

#include "csg/side_table.hpp"
#include "rulka/base/work_progress.hpp"

namespace rulka::csg_detail {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
using VertexIndex = SurfaceMesh::Vertex_index;
using FaceIndex = SurfaceMesh::Face_index;
using EdgeIndex = SurfaceMesh::Edge_index;
using HalfedgeIndex = SurfaceMesh::Halfedge_index;
using SourceMap = SurfaceMesh::Property_map<FaceIndex, std::int64_t>;
using PointSourceMap = SurfaceMesh::Property_map<VertexIndex, std::int64_t>;

constexpr std::int64_t kNoSource = std::numeric_limits<std::int64_t>::min();

struct Copy {
  SurfaceMesh mesh;
  SourceMap source;
  PointSourceMap point_source;
};

// The soup as a Surface_mesh, or nothing when a point is not finite, a
// triangle is degenerate, or the triangles do not fit together as an
// oriented manifold surface.
std::optional<Copy> surface_mesh_of(const TriangleSoup& soup) {
  Copy out;
  // New elements take fresh slots, so a property never carries a value over
  // from an element removed during the corefinement.
  out.mesh.set_recycle_garbage(false);
  out.source = out.mesh.add_property_map<FaceIndex, std::int64_t>("f:rulka_source", kNoSource).first;
  out.point_source = out.mesh.add_property_map<VertexIndex, std::int64_t>("v:rulka_source", -1).first;
  out.mesh.reserve(soup.points.size(), soup.triangles.size() * 3 / 2, soup.triangles.size());
  for (std::size_t i = 0; i < soup.points.size(); ++i) {
    const auto& p = soup.points[i];
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return std::nullopt;
    out.point_source[out.mesh.add_vertex(Point(p[0], p[1], p[2]))] = static_cast<std::int64_t>(i);
  }
  for (std::size_t t = 0; t < soup.triangles.size(); ++t) {
    const auto& v = soup.triangles[t];
    if (v[0] >= soup.points.size() || v[1] >= soup.points.size() || v[2] >= soup.points.size()) return std::nullopt;
    const VertexIndex a(v[0]), b(v[1]), c(v[2]);
    if (a == b || b == c || a == c) return std::nullopt;
    if (CGAL::collinear(out.mesh.point(a), out.mesh.point(b), out.mesh.point(c))) return std::nullopt;
    const FaceIndex added = out.mesh.add_face(a, b, c);
    if (added == SurfaceMesh::null_face()) return std::nullopt;
    out.source[added] = soup.sources[t];
  }
  return out;
}

// The mesh's points as CGAL reads them, looking every 2^14 reads whether
// the work was asked to stop: the self-intersection test, the volume and
// orientation tests and the corefinement's intersection stage call no
// visitor for long stretches, but read points all along. CGAL copies maps
// freely: the count is the caller's, which outlives the call it is made
// for.
class CancellablePoints {
 public:
  using key_type = VertexIndex;
  using value_type = Point;
  using reference = Point&;
  using category = boost::lvalue_property_map_tag;

  CancellablePoints() = default;
  CancellablePoints(const SurfaceMesh& mesh, std::uint32_t& reads)
      : points_(mesh.points()), reads_(&reads), scale_(512.0 * static_cast<double>(mesh.number_of_vertices() + 1)) {}

  [[gnu::always_inline]] friend reference get(const CancellablePoints& map, key_type v) {
    if ((++*map.reads_ & 0x3FFF) == 0) [[unlikely]]
      map.look();
    return map.points_[v];
  }
  friend void put(const CancellablePoints& map, key_type v, const value_type& p) { map.points_[v] = p; }
  reference operator[](key_type v) const { return get(*this, v); }

 private:
  // Cancel, and progress creeping towards the end of the search for
  // crossings (the first half of the stage) as the reads grow: the search
  // of two surfaces lying on each other reads for seconds without a report
  // of its own, and the total is known only at its end. The visitor's own
  // reports, later and higher, take over.
  [[gnu::noinline]] void look() const {
    check_cancelled();
    const double reads = static_cast<double>(*reads_);
    report_progress(static_cast<float>(0.45 * reads / (reads + scale_)));
  }

  SurfaceMesh::Property_map<VertexIndex, Point> points_;
  std::uint32_t* reads_ = nullptr;
  double scale_ = 1;
};

// Closed (every point used, no border, no pinched vertex), free of
// self-intersections, and bounding a volume with outward faces.
bool bounds_outward_volume(const SurfaceMesh& mesh) {
  if (mesh.number_of_faces() == 0) return false;
  // A pinched vertex (two fans of triangles meeting at one point) has more
  // sides than the walk around its first fan meets.
  std::vector<std::uint32_t> sides(mesh.num_vertices(), 0);
  for (const auto h : mesh.halfedges()) ++sides[mesh.target(h).idx()];
  for (const VertexIndex v : mesh.vertices()) {
    if (mesh.is_isolated(v) || CGAL::is_border(v, mesh)) return false;
    std::uint32_t around = 0;
    for (const auto h : CGAL::halfedges_around_target(mesh.halfedge(v), mesh)) {
      (void)h;
      ++around;
    }
    if (around != sides[v.idx()]) return false;
  }
  if (!CGAL::is_closed(mesh)) return false;
  std::uint32_t reads = 0;
  const auto points = CGAL::parameters::vertex_point_map(CancellablePoints(mesh, reads));
  if (PMP::does_self_intersect(mesh, points)) return false;
  return PMP::does_bound_a_volume(mesh, points) && PMP::is_outward_oriented(mesh, points);
}

struct Provenance : PMP::Corefinement::Default_visitor<SurfaceMesh> {
  struct Shared {
    const SurfaceMesh* target = nullptr;
    SourceMap target_source;
    SourceMap cutter_source;
    std::int64_t splitting = kNoSource;
    std::size_t coplanar_pairs = 0, coplanar_done = 0;
    std::size_t faces_to_triangulate = 0, faces_triangulated = 0;
    std::size_t steps = 0;
  };
  Shared* shared = nullptr;

  SourceMap& map_of(const SurfaceMesh& mesh) const {
    return &mesh == shared->target ? shared->target_source : shared->cutter_source;
  }
  void before_subface_creations(FaceIndex split, SurfaceMesh& mesh) { shared->splitting = map_of(mesh)[split]; }
  void after_subface_created(FaceIndex created, SurfaceMesh& mesh) { map_of(mesh)[created] = shared->splitting; }
  void after_face_copy(FaceIndex from, const SurfaceMesh& from_mesh, FaceIndex to, SurfaceMesh& to_mesh) {
    map_of(to_mesh)[to] = map_of(from_mesh)[from];
  }
  void start_handling_intersection_of_coplanar_faces(std::size_t pairs) const {
    shared->coplanar_pairs = pairs;
    shared->coplanar_done = 0;
  }
  // The corefinement's outer stages: finding the crossing face pairs (half
  // the progress), then splitting the crossed faces.
  void progress_filtering_intersections(double done) const {
    check_cancelled();
    report_progress(static_cast<float>(0.5 * done));
  }
  void start_triangulating_faces(std::size_t count) const {
    shared->faces_to_triangulate = count;
    shared->faces_triangulated = 0;
  }
  // The stages between: each step of finding edge-face and coplanar
  // crossings, and the output's building, look for Cancel.
  void edge_face_intersections_step() const { step(); }
  // Faces lying on each other (a cutter equal to the target) are many
  // coplanar pairs: their handling moves the bar up to the splitting.
  void intersection_of_coplanar_faces_step() const {
    step();
    if ((++shared->coplanar_done & 255) != 0) return;
    report_progress(0.45f + 0.05f * static_cast<float>(shared->coplanar_done) /
                                static_cast<float>(std::max<std::size_t>(shared->coplanar_pairs, 1)));
  }
  void start_building_output() const { check_cancelled(); }
  void detect_patches() const { check_cancelled(); }
  void classify_patches() const { check_cancelled(); }
  void end_building_output() const { check_cancelled(); }
  void step() const {
    if ((++shared->steps & 255) == 0) check_cancelled();
  }
  void triangulating_faces_step() const {
    if ((++shared->faces_triangulated & 255) != 0) return;
    check_cancelled();
    report_progress(0.5f + 0.5f * static_cast<float>(shared->faces_triangulated) /
                               static_cast<float>(std::max<std::size_t>(shared->faces_to_triangulate, 1)));
  }
};

// The result's points and triangles, built from vertices of either mesh.
struct DifferenceBuilder {
  CorefinedDifference result;
  std::vector<std::uint32_t> a_index, b_index;  // per vertex slot, kNoSlot until used

  DifferenceBuilder(const SurfaceMesh& a, const SurfaceMesh& b)
      : a_index(a.num_vertices(), kNoSlot), b_index(b.num_vertices(), kNoSlot) {}

  std::uint32_t add_point(const Point& p, std::int64_t target_point) {
    result.points.push_back({p.x(), p.y(), p.z()});
    result.target_points.push_back(target_point);
    return static_cast<std::uint32_t>(result.points.size() - 1);
  }
};

// Exact coordinates as a hash key.
struct PointKey {
  double x, y, z;
  friend bool operator==(const PointKey&, const PointKey&) = default;
};
struct PointKeyHash {
  std::size_t operator()(const PointKey& k) const {
    std::uint64_t bits[3];
    std::memcpy(&bits[0], &k.x, 8);
    std::memcpy(&bits[1], &k.y, 8);
    std::memcpy(&bits[2], &k.z, 8);
    return static_cast<std::size_t>(detail::mix64(bits[0] ^ detail::mix64(bits[1] ^ detail::mix64(bits[2]))));
  }
};
PointKey key_of(const Point& p) { return {p.x(), p.y(), p.z()}; }

// Per face, its connected component among faces joined by sides the
// corefinement did not mark as intersection; the component count.
template <class Constrained>
std::size_t components(SurfaceMesh& mesh, SurfaceMesh::Property_map<FaceIndex, std::size_t>& of,
                       Constrained constrained) {
  return PMP::connected_components(mesh, of, CGAL::parameters::edge_is_constrained_map(constrained));
}

// Face f's corners through `index_of`, or nothing unless it is a triangle.
template <class IndexOf>
std::optional<std::array<std::uint32_t, 3>> triangle_corners(const SurfaceMesh& mesh, FaceIndex f, IndexOf index_of) {
  std::array<std::uint32_t, 3> corners{};
  int n = 0;
  for (const VertexIndex v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
    if (n == 3) return std::nullopt;
    corners[n++] = index_of(v);
  }
  if (n != 3) return std::nullopt;
  return corners;
}

}  // namespace

SolidFault solid_fault(const TriangleSoup& soup) {
  try {
    const std::optional<Copy> copy = surface_mesh_of(soup);
    if (!copy || copy->mesh.number_of_faces() == 0 || !CGAL::is_closed(copy->mesh)) return SolidFault::not_closed;
    for (const VertexIndex v : copy->mesh.vertices()) {
      if (copy->mesh.is_isolated(v)) return SolidFault::not_closed;
    }
    std::uint32_t reads = 0;
    const auto points = CGAL::parameters::vertex_point_map(CancellablePoints(copy->mesh, reads));
    if (PMP::does_self_intersect(copy->mesh, points)) return SolidFault::self_intersecting;
    if (!PMP::does_bound_a_volume(copy->mesh, points)) return SolidFault::self_intersecting;
    if (!PMP::is_outward_oriented(copy->mesh, points)) return SolidFault::inside_out;
    return SolidFault::none;
  } catch (const WorkCancelled&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no answer about the geometry
  } catch (const std::exception&) {
    return SolidFault::not_closed;
  }
}

std::optional<CorefinedDifference> corefine_difference(const TriangleSoup& target, const TriangleSoup& cutter,
                                                       CorefineFailure* failure) {
  CorefineFailure ignored = CorefineFailure::target;
  CorefineFailure& why = failure ? *failure : ignored;
  try {
    why = CorefineFailure::target;
    std::optional<Copy> a = surface_mesh_of(target);
    if (!a || !bounds_outward_volume(a->mesh)) return std::nullopt;
    why = CorefineFailure::cutter;
    std::optional<Copy> b = surface_mesh_of(cutter);
    if (!b || !bounds_outward_volume(b->mesh)) return std::nullopt;
    // Both are sound: what fails from here on is the difference itself (the
    // corefinement says no to a result that is not a manifold).
    why = CorefineFailure::not_a_solid;
    Provenance::Shared shared{&a->mesh, a->source, b->source, kNoSource};
    Provenance visitor;
    visitor.shared = &shared;
    // The difference replaces the target's copy in place.
    // The points are read all through the search for crossings, which
    // calls the visitor only a few times: reading them looks for Cancel.
    std::uint32_t reads = 0;
    if (!PMP::corefine_and_compute_difference(
            a->mesh, b->mesh, a->mesh,
            CGAL::parameters::visitor(visitor).vertex_point_map(CancellablePoints(a->mesh, reads)),
            CGAL::parameters::vertex_point_map(CancellablePoints(b->mesh, reads)),
            CGAL::parameters::vertex_point_map(CancellablePoints(a->mesh, reads)))) {
      return std::nullopt;
    }
    check_cancelled();
    const SurfaceMesh& out = a->mesh;
    CorefinedDifference result;
    std::vector<std::uint32_t> index(out.num_vertices(), std::numeric_limits<std::uint32_t>::max());
    for (const VertexIndex v : out.vertices()) {
      index[v.idx()] = static_cast<std::uint32_t>(result.points.size());
      const Point& p = out.point(v);
      result.points.push_back({p.x(), p.y(), p.z()});
      const std::int64_t from = a->point_source[v];
      const bool in_place = from >= 0 && static_cast<std::size_t>(from) < target.points.size() &&
                            target.points[static_cast<std::size_t>(from)] == result.points.back();
      result.target_points.push_back(in_place ? from : -1);
    }
    check_cancelled();
    result.triangles.reserve(out.number_of_faces());
    result.sources.reserve(out.number_of_faces());
    for (const FaceIndex f : out.faces()) {
      const auto corners = triangle_corners(out, f, [&](VertexIndex v) { return index[v.idx()]; });
      if (!corners || a->source[f] == kNoSource) return std::nullopt;
      result.triangles.push_back(*corners);
      result.sources.push_back(a->source[f]);
    }
    return result;
  } catch (const WorkCancelled&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no answer about the geometry
  } catch (const std::exception&) {
    // CGAL reports a broken precondition by throwing: the inputs were not
    // what the corefinement needs.
    return std::nullopt;
  }
}

namespace {

using EdgeMarks = SurfaceMesh::Property_map<EdgeIndex, bool>;
using ComponentMap = SurfaceMesh::Property_map<FaceIndex, std::size_t>;
using PointIndex = std::unordered_map<PointKey, VertexIndex, PointKeyHash>;

std::size_t border_count(const SurfaceMesh& mesh) {
  std::size_t count = 0;
  for (const HalfedgeIndex h : mesh.halfedges()) count += mesh.is_border(h) ? 1 : 0;
  return count;
}

// The patch and the cutter corefined, the sides along their crossing marked.
// False when pieces lie in the other's surface, or a crossing reaches the
// border (a far face would miss its new corner): the whole target's
// corefinement decides those.
bool corefine_patch(Copy& a, Copy& b, EdgeMarks& a_marked, EdgeMarks& b_marked, std::size_t border_before) {
  SurfaceMesh& am = a.mesh;
  SurfaceMesh& bm = b.mesh;
  Provenance::Shared shared{&am, a.source, b.source, kNoSource, 0};
  Provenance visitor;
  visitor.shared = &shared;
  // Self-intersections are looked for only among the faces near the
  // crossing: the patch's far parts never meet the cutter.
  std::uint32_t reads = 0;
  PMP::corefine(am, bm,
                CGAL::parameters::visitor(visitor)
                    .edge_is_constrained_map(a_marked)
                    .throw_on_self_intersection(true)
                    .vertex_point_map(CancellablePoints(am, reads)),
                CGAL::parameters::edge_is_constrained_map(b_marked).vertex_point_map(CancellablePoints(bm, reads)));
  if (shared.coplanar_pairs > 0 || border_count(am) != border_before) return false;
  check_cancelled();
  am.collect_garbage();
  bm.collect_garbage();
  for (const HalfedgeIndex h : am.halfedges()) {
    if (am.is_border(h) && a_marked[am.edge(h)]) return false;
  }
  return true;
}

// Per patch component: outside the cutter (kept, 1) or inside (0), told by
// a corner the patch had (exact on its coordinates) or else by the centroid
// of the component's largest face. Nothing when a component lies on the
// cutter's surface, or a face along the border would go (the far faces
// beyond it are kept).
std::optional<std::vector<std::int8_t>> patch_components_kept(const Copy& a, const SurfaceMesh& bm,
                                                              const ComponentMap& a_component, std::size_t a_count) {
  const SurfaceMesh& am = a.mesh;
  CGAL::Side_of_triangle_mesh<SurfaceMesh, Kernel> inside_cutter(bm);
  std::vector<std::int8_t> a_kept(a_count, -1);
  std::vector<FaceIndex> largest(a_count);
  std::vector<double> largest_area(a_count, -1);
  std::size_t visited = 0;
  for (const FaceIndex f : am.faces()) {
    if ((++visited & 4095) == 0) check_cancelled();
    const std::size_t c = a_component[f];
    if (a_kept[c] >= 0) continue;
    std::array<Point, 3> corners;
    int n = 0;
    for (const VertexIndex v : CGAL::vertices_around_face(am.halfedge(f), am)) {
      corners[n++] = am.point(v);
      if (a_kept[c] >= 0 || a.point_source[v] < 0) continue;
      const CGAL::Bounded_side side = inside_cutter(am.point(v));
      if (side != CGAL::ON_BOUNDARY) a_kept[c] = side == CGAL::ON_UNBOUNDED_SIDE ? 1 : 0;
    }
    const double area = CGAL::to_double(CGAL::squared_area(corners[0], corners[1], corners[2]));
    if (area > largest_area[c]) {
      largest_area[c] = area;
      largest[c] = f;
    }
  }
  check_cancelled();
  for (std::size_t c = 0; c < a_count; ++c) {
    if (a_kept[c] >= 0) continue;
    std::array<Point, 3> corners;
    int n = 0;
    for (const VertexIndex v : CGAL::vertices_around_face(am.halfedge(largest[c]), am)) corners[n++] = am.point(v);
    const CGAL::Bounded_side side = inside_cutter(CGAL::centroid(corners[0], corners[1], corners[2]));
    if (side == CGAL::ON_BOUNDARY) return std::nullopt;
    a_kept[c] = side == CGAL::ON_UNBOUNDED_SIDE ? 1 : 0;
  }
  for (const HalfedgeIndex h : am.halfedges()) {
    if (am.is_border(h) && !a_kept[a_component[am.face(am.opposite(h))]]) return std::nullopt;
  }
  return a_kept;
}

// Per cutter component, whether it stays: at an intersection side u -> v
// where exactly one patch face stays, the surface opens there. The cutter
// face running the same way as the kept one lines the opening (reversed, it
// runs back along the kept face's side) and the other cutter face goes.
// Nothing when both or neither stay, or a component meets no intersection
// side (it lies wholly inside or outside the target; only the whole target
// can tell).
std::optional<std::vector<std::int8_t>> cutter_components_kept(const SurfaceMesh& am, const SurfaceMesh& bm,
                                                               const EdgeMarks& b_marked, const PointIndex& a_at,
                                                               const ComponentMap& a_component,
                                                               std::span<const std::int8_t> a_kept,
                                                               const ComponentMap& b_component, std::size_t b_count) {
  std::vector<std::int8_t> b_kept(b_count, -1);
  for (const HalfedgeIndex h : bm.halfedges()) {
    if (!b_marked[bm.edge(h)]) continue;
    const auto u = a_at.find(key_of(bm.point(bm.source(h))));
    const auto v = a_at.find(key_of(bm.point(bm.target(h))));
    if (u == a_at.end() || v == a_at.end()) return std::nullopt;
    const auto [forward, found] = CGAL::halfedge(u->second, v->second, am);
    if (!found || am.is_border(forward) || am.is_border(am.opposite(forward))) return std::nullopt;
    const bool forward_kept = a_kept[a_component[am.face(forward)]] == 1;
    const bool backward_kept = a_kept[a_component[am.face(am.opposite(forward))]] == 1;
    if (forward_kept == backward_kept) return std::nullopt;
    std::int8_t& status = b_kept[b_component[bm.face(h)]];
    const std::int8_t want = forward_kept ? 1 : 0;
    if (status >= 0 && status != want) return std::nullopt;
    status = want;
  }
  if (std::find(b_kept.begin(), b_kept.end(), std::int8_t{-1}) != b_kept.end()) return std::nullopt;
  return b_kept;
}

// The kept patch faces, then the kept cutter faces reversed, into `out`.
// False when a face is no triangle or has no source, or a cutter corner off
// the crossing is also the patch's (the two touch there).
bool add_kept_faces(DifferenceBuilder& out, const Copy& a, const Copy& b, const TriangleSoup& patch,
                    const PointIndex& a_at, const ComponentMap& a_component, std::span<const std::int8_t> a_kept,
                    const ComponentMap& b_component, std::span<const std::int8_t> b_kept) {
  const SurfaceMesh& am = a.mesh;
  const SurfaceMesh& bm = b.mesh;
  const auto a_point = [&](VertexIndex v) {
    std::uint32_t& i = out.a_index[v.idx()];
    if (i == kNoSlot) {
      const std::int64_t from = a.point_source[v];
      const bool in_place = from >= 0 && static_cast<std::size_t>(from) < patch.points.size() &&
                            patch.points[static_cast<std::size_t>(from)] ==
                                std::array<double, 3>{am.point(v).x(), am.point(v).y(), am.point(v).z()};
      i = out.add_point(am.point(v), in_place ? from : -1);
    }
    return i;
  };
  for (const FaceIndex f : am.faces()) {
    if (!a_kept[a_component[f]]) continue;
    const auto corners = triangle_corners(am, f, a_point);
    if (!corners || a.source[f] == kNoSource) return false;
    out.result.triangles.push_back(*corners);
    out.result.sources.push_back(a.source[f]);
  }
  check_cancelled();
  // A corner on the crossing is the patch's; any other corner the patch
  // also has means the two touch there (kNoSlot).
  const auto b_point = [&](VertexIndex v) {
    std::uint32_t& i = out.b_index[v.idx()];
    if (i == kNoSlot) {
      const auto same = a_at.find(key_of(bm.point(v)));
      if (same == a_at.end()) {
        i = out.add_point(bm.point(v), -1);
      } else {
        i = out.a_index[same->second.idx()];
      }
    }
    return i;
  };
  for (const FaceIndex f : bm.faces()) {
    if (!b_kept[b_component[f]]) continue;
    const auto corners = triangle_corners(bm, f, b_point);
    if (!corners || b.source[f] == kNoSource) return false;
    const auto [u, v, w] = *corners;
    if (u == kNoSlot || v == kNoSlot || w == kNoSlot) return false;
    out.result.triangles.push_back({u, w, v});
    out.result.sources.push_back(b.source[f]);
  }
  return true;
}

// Whether the pieces close but for the patch's border: each side is matched
// by one running back, or is a border side the far faces match.
bool closed_but_for_border(const DifferenceBuilder& out, const SurfaceMesh& am, std::size_t border_before) {
  SideTable sides(out.result.triangles.size() * 3);
  for (const auto& t : out.result.triangles) {
    for (int i = 0; i < 3; ++i) sides.insert(directed_key(t[i], t[(i + 1) % 3]), 0);
  }
  SideTable seam(border_before + 1);
  for (const HalfedgeIndex h : am.halfedges()) {
    if (!am.is_border(h)) continue;
    const std::uint32_t from = out.a_index[am.source(h).idx()], to = out.a_index[am.target(h).idx()];
    if (from == kNoSlot || to == kNoSlot) return false;
    seam.insert(directed_key(to, from), 0);
  }
  for (const auto& t : out.result.triangles) {
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t from = t[i], to = t[(i + 1) % 3];
      if (sides.find(directed_key(to, from)) == kNoSlot && seam.find(directed_key(from, to)) == kNoSlot) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::optional<CorefinedDifference> corefine_patch_difference(const TriangleSoup& patch, const TriangleSoup& cutter) {
  try {
    std::optional<Copy> a = surface_mesh_of(patch);
    if (!a || a->mesh.number_of_faces() == 0) return std::nullopt;
    std::optional<Copy> b = surface_mesh_of(cutter);
    if (!b || !bounds_outward_volume(b->mesh)) return std::nullopt;
    SurfaceMesh& am = a->mesh;
    SurfaceMesh& bm = b->mesh;
    const std::size_t border_before = border_count(am);
    auto a_marked = am.add_property_map<EdgeIndex, bool>("e:rulka_crossing", false).first;
    auto b_marked = bm.add_property_map<EdgeIndex, bool>("e:rulka_crossing", false).first;
    if (!corefine_patch(*a, *b, a_marked, b_marked, border_before)) return std::nullopt;

    auto a_component = am.add_property_map<FaceIndex, std::size_t>("f:rulka_component", 0).first;
    check_cancelled();
    const std::size_t a_count = components(am, a_component, a_marked);
    check_cancelled();
    const auto a_kept = patch_components_kept(*a, bm, a_component, a_count);
    if (!a_kept) return std::nullopt;

    PointIndex a_at;
    a_at.reserve(am.num_vertices());
    for (const VertexIndex v : am.vertices()) a_at.emplace(key_of(am.point(v)), v);
    auto b_component = bm.add_property_map<FaceIndex, std::size_t>("f:rulka_component", 0).first;
    check_cancelled();
    const std::size_t b_count = components(bm, b_component, b_marked);
    const auto b_kept = cutter_components_kept(am, bm, b_marked, a_at, a_component, *a_kept, b_component, b_count);
    if (!b_kept) return std::nullopt;

    check_cancelled();
    DifferenceBuilder out(am, bm);
    if (!add_kept_faces(out, *a, *b, patch, a_at, a_component, *a_kept, b_component, *b_kept)) return std::nullopt;
    check_cancelled();
    if (!closed_but_for_border(out, am, border_before)) return std::nullopt;
    return std::move(out.result);
  } catch (const WorkCancelled&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is no answer about the geometry
  } catch (const std::exception&) {
    // A broken precondition or a self-intersection near the crossing.
    return std::nullopt;
  }
}

}  // namespace rulka::csg_detail
