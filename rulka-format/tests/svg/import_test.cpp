// From the bytes of a file to objects in a document, as the interface's
// import does it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/bevel/edge_bevel.hpp"
#include "rulka/core/bevel/face_bevel.hpp"
#include "rulka/core/bevel/object_bevel.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/scene/svg_shapes_import.hpp"
#include "rulka/format/svg/document.hpp"
#include "svg/solid_checks.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

TEST(SvgImport, BytesBecomeClosedObjectsWithFillMaterials) {
  ScopedSeededIds ids(11);
  const std::string text =
      "<svg><rect id=\"Logo\" width=\"10\" height=\"10\" fill=\"#f00\"/>"
      "<path d=\"M20 0 h10 v10 h-10 z m2 2 v6 h6 v-6 z\" fill=\"blue\"/>"
      "<circle cx=\"40\" cy=\"5\" r=\"5\" fill=\"red\"/></svg>";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const auto parsed = parse_svg_document(bytes, {.curve_quality = 12, .width = 4, .depth = 0.5f});
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->solids.size(), 3u);

  Document document = create_editor(new_document());
  const std::size_t objects_before = document.model.objects.size();
  const std::size_t materials_before = document.model.materials.size();
  edit::ImportSvg edit = import_svg_shapes(document, parsed->solids, "drawing", false, "Fill", "SVG Shape");
  ASSERT_TRUE(commit_standalone_edit(document, std::move(edit)));

  ASSERT_EQ(document.model.objects.size(), objects_before + 3);
  // Two colours, so two new matte materials: the named shape's and the second's.
  ASSERT_EQ(document.model.materials.size(), materials_before + 2);
  EXPECT_EQ(document.model.materials[materials_before].name, "Logo Fill");
  EXPECT_EQ(document.model.materials[materials_before + 1].name, "SVG Shape 2 Fill");
  const std::vector<std::string> names{"Logo", "drawing 2", "drawing 3"};
  for (std::size_t k = 0; k < 3; ++k) {
    const SceneObject& object = document.model.objects[objects_before + k];
    EXPECT_EQ(object.name, names[k]);
    EXPECT_TRUE(testing::is_closed_solid(object.mesh));
    const Uuid want = document.model.materials[materials_before + (k == 1 ? 1 : 0)].id;
    for (const Face& face : object.mesh.faces) EXPECT_EQ(face.material_id, want);
  }
  // The square with its hole: 16 vertices.
  EXPECT_EQ(document.model.objects[objects_before + 1].mesh.vertices.size(), 16u);
}

// A sun's diagonal ray, as icons draw it: a rounded bar turned by 45
// degrees, quarter arcs joined by diagonal lines. Its caps are one convex
// face each rather than a fan of slivers, and the solid bevels whole at the
// import dialog's defaults, with one to three segments.
TEST(SvgImport, ADiagonalRoundedBarBevels) {
  ScopedSeededIds ids(12);
  const std::string text =
      "<svg viewBox=\"0 0 16 16\"><rect x=\"2\" y=\"-0.5\" width=\"2.8\" height=\"1\" rx=\"0.2\" "
      "transform=\"rotate(45)\"/><circle cx=\"8\" cy=\"8\" r=\"4\"/></svg>";
  const auto parsed = parse_svg_document(text, {.curve_quality = 12, .width = 4, .depth = 0.25f});
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->solids.size(), 2u);
  const Mesh& mesh = parsed->solids.front().mesh;
  std::size_t caps = 0;
  for (const Face& face : mesh.faces) caps += face.vertex_ids.size() > 4 ? 1 : 0;
  EXPECT_EQ(caps, 2u);
  for (const float amount : {0.1f, 0.047f, 0.016f}) {
    for (const std::uint8_t segments : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << amount << " x " << int(segments));
      const auto bevelled = bevel_object(mesh, amount, segments);
      ASSERT_TRUE(bevelled);
      EXPECT_TRUE(testing::is_closed_solid(bevelled->mesh));
    }
  }
}

// Bevels the solid whole at each amount and, at the amounts also in
// `by_parts_amounts`, by its front cap's faces and by the cap's outline and
// the rims of its holes (the sides only one front face uses; the cap is
// several faces, so at some of these corners an unselected cap edge runs
// between two selected ones), at one to three segments, at its size, a
// thousandth and a thousand times that, plain and turned about an odd axis:
// every result a closed solid.
void expect_bevels_closed(const Mesh& imported, std::span<const float> amounts, std::span<const float> face_amounts,
                          std::span<const float> edge_amounts) {
  // A turn about an odd axis (Rodrigues' rotation) after the scale.
  const double angle = 0.7;
  const double axis_length = std::sqrt(14.0);
  const double kx = 1 / axis_length, ky = 2 / axis_length, kz = 3 / axis_length;
  const auto turned = [&](Vector3 p, double scale) {
    const double x = p.x * scale, y = p.y * scale, z = p.z * scale;
    const double c = std::cos(angle), s = std::sin(angle), along = (kx * x + ky * y + kz * z) * (1 - c);
    return Vector3{static_cast<float>(x * c + (ky * z - kz * y) * s + kx * along),
                   static_cast<float>(y * c + (kz * x - kx * z) * s + ky * along),
                   static_cast<float>(z * c + (kx * y - ky * x) * s + kz * along)};
  };
  float top = -INFINITY;
  for (const Vertex& v : imported.vertices) top = std::max(top, v.position.z);
  IdSet front;
  for (const Face& face : imported.faces) {
    bool on_top = true;
    for (const Uuid& id : face.vertex_ids) {
      on_top = on_top &&
               std::ranges::find_if(imported.vertices, [&](const Vertex& v) { return v.id == id; })->position.z == top;
    }
    if (on_top) front.insert(face.id);
  }
  ASSERT_FALSE(front.empty());
  EdgeKeyMap<int> front_uses;
  for (const Face& face : imported.faces) {
    if (!front.contains(face.id)) continue;
    for (const EdgeKey& key : next_face_edge_key(face.vertex_ids)) ++front_uses[key];
  }
  IdSet outline;
  for (const Edge& edge : imported.edges) {
    const auto found = front_uses.find(make_edge_key(edge.vertex_ids[0], edge.vertex_ids[1]));
    if (found != front_uses.end() && found->second == 1) outline.insert(edge.id);
  }
  ASSERT_LT(outline.size(), front_uses.size());
  for (const double scale : {1.0, 1e-3, 1e3}) {
    for (const bool turn : {false, true}) {
      Mesh mesh = imported;
      for (Vertex& v : mesh.vertices) {
        if (turn) {
          v.position = turned(v.position, scale);
        } else {
          v.position = v.position * static_cast<float>(scale);
        }
      }
      for (const float amount : amounts) {
        const bool by_faces = std::ranges::find(face_amounts, amount) != face_amounts.end();
        const bool by_edges = std::ranges::find(edge_amounts, amount) != edge_amounts.end();
        for (const std::uint8_t segments : {1, 2, 3}) {
          SCOPED_TRACE(::testing::Message()
                       << "scale " << scale << (turn ? " turned, " : ", ") << amount << " x " << int(segments));
          const float scaled = static_cast<float>(amount * scale);
          const auto whole = bevel_object(mesh, scaled, segments);
          ASSERT_TRUE(whole);
          EXPECT_TRUE(testing::is_closed_solid(whole->mesh));
          if (by_faces) {
            const auto faces = bevel_faces(mesh, front, scaled, segments, true);
            ASSERT_TRUE(faces);
            EXPECT_TRUE(testing::is_closed_solid(faces->mesh));
          }
          if (by_edges) {
            const auto edges = bevel_edges(mesh, outline, scaled, segments);
            ASSERT_TRUE(edges);
            EXPECT_TRUE(testing::is_closed_solid(edges->mesh));
          }
        }
      }
    }
  }
}

// The same home as a theme ships it, with jogs of a few thousandths of a
// drawing unit where its roof meets its walls (walls about a thousandth of a
// unit wide once imported) and a notch of two such sides at the top of its
// inner roof line, which the cap takes as a face of its own: it bevels whole
// and by its front cap's faces at one to three segments down to 0.005.
TEST(SvgImport, AnOutlineWithTinyJogsBevels) {
  ScopedSeededIds ids(14);
  const std::string text =
      "<svg viewBox=\"0 0 16 16\"><path d=\"M 8 2 L 7.2929688 2.6992188 L 7.296875 2.703125 L 2 7.9980469 L 2 8 "
      "L 2 9 L 3.0078125 9 L 3.0078125 13 L 3 13 L 3 14 L 13 14 L 13 13 L 13 9 L 14 9 L 14 8 L 14 7.9980469 "
      "L 12.857422 6.8554688 L 12.15625 7.5566406 L 12.599609 8 L 12 8 L 12 13 L 9 13 L 9 10 L 7 10 L 7 13 L 4 13 "
      "L 4 9 L 4 8 L 3.4003906 8 L 7.9980469 3.4042969 L 8 3.40625 L 8.0019531 3.4042969 L 9.4433594 4.84375 "
      "L 10.144531 4.1425781 L 8.703125 2.703125 L 8.7070312 2.6992188 L 8 2 z M 11 3 L 11 6 L 12.007812 6 "
      "L 12.007812 3 L 11 3 z\"/></svg>";
  const auto parsed = parse_svg_document(text, {.curve_quality = 12, .width = 4, .depth = 0.25f, .combine = true});
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->solids.size(), 1u);
  const float amounts[] = {0.1f, 0.047f, 0.016f, 0.005f};
  expect_bevels_closed(parsed->solids.front().mesh, amounts, amounts, {});
}

// A home icon as a desktop theme draws it (an outline with a notched roof
// and a door, a chimney beside it), imported with the import dialog's
// defaults. Every cap face is drawn by the fan from its first corner, and
// the solid bevels whole, by its front cap's faces and by their outline.
TEST(SvgImport, AnIconsSolidBevels) {
  ScopedSeededIds ids(13);
  std::ifstream file(std::string(std::getenv("RULKA_TEST_DATA")) + "/svg/home_icon.svg", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const auto parsed =
      parse_svg_document(text.str(), {.curve_quality = 12, .width = 4, .depth = 0.25f, .combine = true});
  ASSERT_TRUE(parsed);
  Document document = create_editor(new_document());
  const std::size_t objects_before = document.model.objects.size();
  ASSERT_TRUE(commit_standalone_edit(document, import_svg_shapes(document, parsed->solids, "home", true, "Fill", "S")));
  ASSERT_EQ(document.model.objects.size(), objects_before + 1);
  const Mesh& imported = document.model.objects.back().mesh;
  EXPECT_TRUE(testing::caps_fan_from_first_corner(imported));
  const float amounts[] = {0.1f, 0.047f, 0.016f};
  expect_bevels_closed(imported, amounts, amounts, amounts);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
