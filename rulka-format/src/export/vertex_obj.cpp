/*
 * Turns the visible objects of a project into OBJ text whose vertex lines carry a position and an
 * averaged colour. Every object gets a fresh ColoredMeshBuilder: its faces are welded in,
 * T-junctions are split, open boundaries are closed, the triangles are oriented, and only then are
 * the v and f lines written. The steps depend on that order, since the edge groups found by the
 * split feed the closing, and the closing's groups feed the orientation. Vertex numbering runs on
 * from object to object, and an error in one object ends the whole export without a file.
 */
#include "rulka/format/export/vertex_obj.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "export/export_errors.hpp"
#include "export/export_mesh.hpp"
#include "export/fixed_text.hpp"
#include "export/large_buffer.hpp"
#include "export/vertex_obj_steps.hpp"
#include "rulka/format/export/texture.hpp"

namespace rulka::format {
namespace {

// Applies only when the project has no materials at all; otherwise the first material's colour is
// the fallback.
constexpr ColorRgba kDefaultColour{0.72f, 0.76f, 0.81f, 1.0f};

}  // namespace

std::expected<ExportFile, ExportError> write_obj_vertex_colors(const ProjectModel& model, std::string_view base_name,
                                                               float position_factor,
                                                               std::optional<std::string_view> unit_label) {
  const std::string base = export_file_base(base_name);
  detail::ExportText text;
  text.append("# Asteva Rulka vertex-color OBJ\n");
  text.append("# RGB values are embedded on vertex lines for slicers and vertex-color workflows.\n");
  if (unit_label) {
    text.append("# Project unit: ");
    text.append(*unit_label);
    text.push('\n');
  }
  text.append("o ");
  text.append(sanitize_object_name(base));
  text.push('\n');

  IdMap<ColorRgba> colours;
  // If two materials share an id, the later one in the list wins.
  for (const Material& material : model.materials) colours.insert_or_assign(material.id, material.color);
  const ColorRgba default_colour = model.materials.empty() ? kDefaultColour : model.materials.front().color;

  const ObjectIndex object_index = index_objects_by_id(model.objects);
  ScenePlacer placer(model.objects, object_index);
  // OBJ counts vertices from 1 through the whole file, while builder indices restart at 0 for each
  // object. After a first object with 8 vertices this is 9, so index 0 of the second object is
  // written as 9.
  std::uint64_t next_vertex = 1;
  std::size_t triangles_written = 0;
  std::vector<std::uint64_t> scratch;
  const QuadPaintSplits no_splits;
  for (const SceneObject* object : visible_export_objects(model)) {
    const detail::ExportMesh mesh = detail::evaluated_export_mesh(*object);
    const ExportPlacement placement = export_placement(placer, *object, position_factor);
    // World positions once per vertex; export space is world times the factor.
    const std::vector<Vector3> world = detail::world_vertex_positions(mesh, placement);
    std::vector<Vector3> placed;
    detail::reserve_large(placed, world.size());
    for (const Vector3 p : world) placed.push_back(p * position_factor);
    auto splits = detail::prepare_quad_splits(mesh, object->mesh.faces, world);
    if (!splits) return std::unexpected(splits.error());

    ColoredMeshBuilder builder;
    builder.reserve(world.size() + world.size() / 8, mesh.face_count() * 2 + mesh.face_count() / 4);
    std::vector<std::uint64_t> welded;
    // Maps each mesh vertex to its builder vertex. Only add_mesh_polygon fills it, so vertices
    // used by painted quads alone keep kNotWelded.
    detail::assign_large(welded, world.size(), detail::kNotWelded);
    for (std::size_t f = 0; f < mesh.face_count(); ++f) {
      const Face& face = object->mesh.faces[mesh.source_face(f)];
      // Subdivision quads keep their face's material and lose its paint grid.
      const QuadPaintSplits* face_splits = splits->find(f);
      if (!mesh.subdivided && mesh.corner_count(f) == 4 &&
          (face.paint_grid || (face_splits && !face_splits->boundary_points.empty()))) {
        const std::uint32_t c = mesh.first_corner(f);
        const std::array<Vector3, 4> quad{mesh.corner_position(c), mesh.corner_position(c + 1),
                                          mesh.corner_position(c + 2), mesh.corner_position(c + 3)};
        emit_painted_quad(builder, face, quad, face_splits ? *face_splits : no_splits, colours, default_colour,
                          placement);
        continue;
      }
      ColorRgba colour = default_colour;
      // A face without a material, or with an id that no material has, keeps the fallback colour.
      if (const auto material = mesh.subdivided ? face.material_id : dominant_face_material(face)) {
        if (const auto found = colours.find(*material); found != colours.end()) colour = found->second;
      }
      detail::add_mesh_polygon(builder, mesh.vertices(f), placed, welded, scratch, colour);
    }
    // Outward in the world before cracks are split and the winding is made
    // consistent (the closing fans that follow have none of their own).
    if (placement_mirrors(placement)) {
      for (ExportTriangle& t : builder.triangles) std::swap(t[1], t[2]);
    }
    auto unsplit = detail::split_t_junctions(builder);
    // A mesh without a boundary edge has nothing to close or keep open.
    const bool closed = unsplit && std::ranges::none_of(unsplit->use_count, [](std::uint32_t n) { return n == 1; });
    detail::VertexPairs kept_open;
    if (!closed) {
      // The faces' corners as builder vertices (a cut quad's by position), for
      // the sides the mesh leaves open itself.
      std::vector<std::uint64_t> outline;
      // Offsets into outline: face i takes the entries from outline_first[i] up to outline_first[i
      // + 1], hence the leading 0.
      std::vector<std::size_t> outline_first{0};
      detail::reserve_large(outline, mesh.corner_total());
      for (std::size_t f = 0; f < mesh.face_count(); ++f) {
        const std::size_t start = outline.size();
        bool whole = true;
        for (const std::uint32_t v : mesh.vertices(f)) {
          const auto vertex = welded[v] != detail::kNotWelded ? std::optional(welded[v]) : builder.find(placed[v]);
          whole = whole && vertex.has_value();
          if (vertex) outline.push_back(*vertex);
        }
        // A face with a corner the builder does not know is dropped whole, because joining the
        // remaining corners would invent a side the mesh does not have.
        if (!whole) outline.resize(start);
        if (outline.size() != outline_first.back()) outline_first.push_back(outline.size());
      }
      kept_open = detail::mesh_boundary_edges(builder, outline, outline_first);
    }
    // The closing fans have no winding of their own: the faces' decides.
    const std::size_t face_triangles = builder.triangles.size();
    // The groups are moved away here, so closed has to be worked out before. When no groups come
    // back, the orientation has to do without them.
    if (const auto groups = detail::close_boundary_loops_grouped(builder, std::move(unsplit), &kept_open)) {
      detail::orient_grouped_triangles(builder.triangles, builder.positions, *groups, face_triangles);
    } else {
      orient_export_triangles(builder.triangles, builder.positions, face_triangles);
    }

    // Cells of a fine grid may be tiny on a face that is not.
    bool tiny = false;
    // One triangle with tiny sides is enough to switch the coordinate format for every vertex of
    // the object.
    for (const ExportTriangle& t : builder.triangles) {
      const std::array<std::uint32_t, 3> corners{static_cast<std::uint32_t>(t[0]), static_cast<std::uint32_t>(t[1]),
                                                 static_cast<std::uint32_t>(t[2])};
      const std::array<std::uint32_t, 2> first{0, 3};
      if (detail::has_tiny_sides(builder.positions, corners, first)) {
        tiny = true;
        break;
      }
    }
    text.reserve_more(builder.positions.size() * 70 + builder.triangles.size() * 24);
    for (std::size_t v = 0; v < builder.positions.size(); ++v) {
      const Vector3 p = builder.positions[v];
      // A single non-finite coordinate fails the export, as it could not be written as a usable
      // number.
      if (!is_finite(p)) return std::unexpected(invalid_geometry());
      const auto& sum = builder.colour_sums[v];
      text.append("v ");
      for (const float value : {p.x, p.y, p.z}) {
        text.coordinate(value, tiny);
        text.push(' ');
      }
      // The fourth component counts the colours added, so this is their mean: red values 1.0 and
      // 0.0 give a sum of 1.0 over 2, written as 0.5.
      for (const float value : {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]}) {
        text.fixed6(value);
        text.push(' ');
      }
      // The loop left a space where the line ends.
      text.pop();
      text.push('\n');
    }
    for (const ExportTriangle& t : builder.triangles) {
      text.append("f ");
      text.decimal(t[0] + next_vertex);
      text.push(' ');
      text.decimal(t[1] + next_vertex);
      text.push(' ');
      text.decimal(t[2] + next_vertex);
      text.push('\n');
    }
    next_vertex += builder.positions.size();
    triangles_written += builder.triangles.size();
  }
  // Reached with no visible object as well as with objects whose faces all collapsed while
  // welding.
  if (triangles_written == 0) return std::unexpected(nothing_visible());
  return ExportFile{base + "_vertex_colors.obj", text.take()};
}

}  // namespace rulka::format
