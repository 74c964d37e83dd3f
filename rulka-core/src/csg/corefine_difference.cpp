// Corefinement with CGAL's Polygon Mesh Processing over the Epick kernel:
// exact predicates, and intersection points kept exact inside the
// corefinement, rounded to doubles only for output. A visitor passes each
// triangle's source code on to the triangles the corefinement splits it into
// and to those it copies from the cutter into the result.
#include "csg/corefine_difference.hpp"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace rulka::csg_detail {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
using VertexIndex = SurfaceMesh::Vertex_index;
using FaceIndex = SurfaceMesh::Face_index;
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
  if (!CGAL::is_closed(mesh) || PMP::does_self_intersect(mesh)) return false;
  return PMP::does_bound_a_volume(mesh) && PMP::is_outward_oriented(mesh);
}

struct Provenance : PMP::Corefinement::Default_visitor<SurfaceMesh> {
  struct Shared {
    const SurfaceMesh* target = nullptr;
    SourceMap target_source;
    SourceMap cutter_source;
    std::int64_t splitting = kNoSource;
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
};

}  // namespace

std::optional<CorefinedDifference> corefine_difference(const TriangleSoup& target, const TriangleSoup& cutter) {
  try {
    std::optional<Copy> a = surface_mesh_of(target);
    if (!a || !bounds_outward_volume(a->mesh)) return std::nullopt;
    std::optional<Copy> b = surface_mesh_of(cutter);
    if (!b || !bounds_outward_volume(b->mesh)) return std::nullopt;
    Provenance::Shared shared{&a->mesh, a->source, b->source, kNoSource};
    Provenance visitor;
    visitor.shared = &shared;
    // The difference replaces the target's copy in place.
    if (!PMP::corefine_and_compute_difference(a->mesh, b->mesh, a->mesh, CGAL::parameters::visitor(visitor),
                                              CGAL::parameters::default_values(), CGAL::parameters::default_values())) {
      return std::nullopt;
    }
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
    result.triangles.reserve(out.number_of_faces());
    result.sources.reserve(out.number_of_faces());
    for (const FaceIndex f : out.faces()) {
      std::array<std::uint32_t, 3> corners{};
      int n = 0;
      for (const VertexIndex v : CGAL::vertices_around_face(out.halfedge(f), out)) {
        if (n == 3) return std::nullopt;
        corners[n++] = index[v.idx()];
      }
      if (n != 3 || a->source[f] == kNoSource) return std::nullopt;
      result.triangles.push_back(corners);
      result.sources.push_back(a->source[f]);
    }
    return result;
  } catch (const std::exception&) {
    // CGAL reports a broken precondition by throwing: the inputs were not
    // what the corefinement needs.
    return std::nullopt;
  }
}

}  // namespace rulka::csg_detail
