#include "rulka/format/export/stl.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "export/export_errors.hpp"
#include "export/export_mesh.hpp"
#include "export/fixed_text.hpp"
#include "export/large_buffer.hpp"
#include "export/wide_vector.hpp"
#include "rulka/core/modeling/polygon_triangles.hpp"
#include "rulka/format/export/geometry.hpp"
#include "rulka/format/export/placement.hpp"

namespace rulka::format {
namespace {

void append_triple(detail::ExportText& text, Vector3 v) {
  text.fixed6(v.x);
  text.push(' ');
  text.fixed6(v.y);
  text.push(' ');
  text.fixed6(v.z);
  text.push('\n');
}

// A corner; those of an object with tiny sides in text that reads back as
// the same floats.
void append_corner(detail::ExportText& text, Vector3 v, bool tiny) {
  text.coordinate(v.x, tiny);
  text.push(' ');
  text.coordinate(v.y, tiny);
  text.push(' ');
  text.coordinate(v.z, tiny);
  text.push('\n');
}

// The corner as a reader gets it back: six digits after the point, ties
// to even (as printed). The float times 10^6 is exact in a double.
detail::WideVector as_printed(Vector3 p) {
  const auto digits = [](float v) { return std::nearbyint(double{v} * 1e6) / 1e6; };
  return {digits(p.x), digits(p.y), digits(p.z)};
}

// The facet's normal as its printed corners wind: a needle thinner than
// the printing's rounding may wind the other way once printed, and a reader
// must not find its normal against its corners. A facet whose printed
// corners have no area keeps the normal of its corners as they are.
Vector3 printed_facet_normal(Vector3 p0, Vector3 p1, Vector3 p2) {
  const detail::WideVector a = as_printed(p0), e1 = as_printed(p1) - a, e2 = as_printed(p2) - a;
  const detail::WideVector n = detail::cross(e1, e2);
  const double length = detail::length_of(n);
  if (!std::isfinite(length) || !(length > 1e-12 * detail::length_of(e1) * detail::length_of(e2))) {
    return detail::unit_triangle_normal(p0, p1, p2);
  }
  return {static_cast<float>(n.x / length), static_cast<float>(n.y / length), static_cast<float>(n.z / length)};
}

}  // namespace

std::expected<ExportFile, ExportError> write_stl(const ProjectModel& model, std::string_view base_name,
                                                 float unit_factor) {
  const std::string base = export_file_base(base_name);
  detail::ExportText text;
  text.append("solid ");
  text.append(base);
  text.push('\n');

  const ObjectIndex object_index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, object_index);
  std::size_t facets = 0;
  for (const SceneObject* object : visible_export_objects(model)) {
    const detail::ExportMesh mesh = detail::evaluated_export_mesh(*object);
    const ExportPlacement placement = export_placement(placer, *object, unit_factor);
    const std::vector<Vector3> positions = detail::export_vertex_positions(mesh, placement);
    const std::vector<std::uint32_t>& corners = mesh.flat.corner_vertices;
    std::vector<ExportTriangle> triangles;
    detail::reserve_large(triangles, mesh.corner_total() - 2 * mesh.face_count());
    // Each face as triangles that cover it once (polygon_triangles): the
    // fan from its first corner for a face that fan covers, which is nearly
    // every face.
    std::vector<Vector3> face_corners;
    std::vector<std::array<std::uint32_t, 3>> face_triangles;
    for (std::size_t f = 0; f < mesh.face_count(); ++f) {
      const std::uint32_t first = mesh.first_corner(f), count = mesh.corner_count(f);
      face_corners.clear();
      for (std::uint32_t c = first; c < first + count; ++c) face_corners.push_back(positions[corners[c]]);
      polygon_triangles(face_corners, face_triangles);
      for (const auto& t : face_triangles) {
        triangles.push_back({corners[first + t[0]], corners[first + t[1]], corners[first + t[2]]});
      }
    }
    // Outward in the world before the winding is made consistent.
    if (placement_mirrors(placement)) {
      for (ExportTriangle& t : triangles) std::swap(t[1], t[2]);
    }
    for (const ExportTriangle& t : triangles) {
      for (const std::uint64_t v : t) {
        if (!is_finite(positions[v])) return std::unexpected(invalid_geometry());
      }
    }
    orient_export_triangles(triangles, positions);

    const bool tiny = detail::has_tiny_sides(mesh, positions);
    text.reserve_more(triangles.size() * 260);
    facets += triangles.size();
    for (const ExportTriangle& t : triangles) {
      const Vector3 p0 = positions[t[0]], p1 = positions[t[1]], p2 = positions[t[2]];
      text.append("  facet normal ");
      // Corners printed exactly (tiny sides) wind as they are.
      append_triple(text, tiny ? detail::unit_triangle_normal(p0, p1, p2) : printed_facet_normal(p0, p1, p2));
      text.append("    outer loop\n");
      for (const Vector3 p : {p0, p1, p2}) {
        text.append("      vertex ");
        append_corner(text, p, tiny);
      }
      text.append("    endloop\n  endfacet\n");
    }
  }
  if (facets == 0) return std::unexpected(nothing_visible());
  text.append("endsolid ");
  text.append(base);
  text.push('\n');
  return ExportFile{base + ".stl", text.take()};
}

}  // namespace rulka::format
