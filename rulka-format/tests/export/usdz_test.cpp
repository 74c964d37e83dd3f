/*
 * Writes small models with write_usdz, unpacks the archive in memory and compares the scene text
 * inside it with expected lines, mostly character by character. usda_of is the way from a written
 * file to that text and checks the package on each call; line_starting then picks out one
 * attribute line, and usda_triples turns such a line back into numbers where a tolerance is
 * needed. Every test seeds the id source before it makes its objects.
 */
#include "rulka/format/export/usdz.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "export/fixed_text.hpp"
#include "export_fixtures.hpp"
#include "rulka/base/codec.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/format/export/texture.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Checks the container before handing out its text: the scene comes first, the paint second. USDZ
// wants file data on 64-byte boundaries: a ZIP local header of 30 bytes and the 10-byte name end
// at 40, so 24 bytes of padding bring the data to 64.
std::string usda_of(const ExportFile& file) {
  const auto entries = read_zip_entries(file.bytes);
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "scene.usda");
  EXPECT_EQ(entries[0].data_offset, 64u);
  EXPECT_EQ(entries[1].name, "paint.png");
  EXPECT_TRUE(decode_png(entries[1].data).has_value());
  return {entries[0].data.begin(), entries[0].data.end()};
}

// The prefix is matched anywhere, not just after a line break, so callers include the indentation
// to avoid a hit inside another line. The result excludes the newline and is empty when nothing
// matches; from skips earlier objects' lines.
std::string line_starting(const std::string& text, std::string_view prefix, std::size_t from = 0) {
  const std::size_t at = text.find(prefix, from);
  if (at == std::string::npos) return {};
  return text.substr(at, text.find('\n', at) - at);
}

TEST(WriteUsdz, HeadIsFixedAndHiddenObjectsTakeNoNumber) {
  ScopedSeededIds ids(1);
  SceneObject hidden = object_with("Hidden", unit_cube_mesh());
  hidden.is_visible = false;
  SceneObject quad = object_with("Quad", unit_quad_mesh());
  // A name made only of dots and dashes comes out as "model".
  const auto file = write_usdz(model_with({hidden, quad}), "-..-", 1.0f);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->name, "model.usdz");
  const std::string usda = usda_of(*file);
  EXPECT_EQ(usda.substr(0, 10), "#usda 1.0\n");
  // The first mesh begins at byte 1181, right after a closing brace, so any change in the length
  // of the text before it fails here.
  EXPECT_EQ(usda.substr(1181 - 6, 6), "    }\n");
  EXPECT_EQ(usda.substr(1181, 23), "    def Mesh \"Object_0\"");
  EXPECT_EQ(usda.substr(usda.size() - 8), "    }\n}\n");
}

TEST(WriteUsdz, QuadGivesTwoTrianglesWithIdentityIndices) {
  ScopedSeededIds ids(2);
  SceneObject empty = object_with("All hidden", unit_quad_mesh());
  empty.hidden_face_ids.insert(empty.mesh.faces[0].id);
  SceneObject quad = object_with("Say \"hi\"\n", unit_quad_mesh());
  const ProjectModel model = model_with({empty, quad});
  const std::string usda = usda_of(*write_usdz(model, "q", 1.0f));
  // A visible object whose faces are all hidden writes no mesh yet uses up its number, so the quad
  // after it is Object_1. An object hidden as a whole uses none.
  EXPECT_EQ(usda.find("Object_0"), std::string::npos);
  EXPECT_EQ(line_starting(usda, "    def Mesh"), "    def Mesh \"Object_1\" (");
  EXPECT_EQ(line_starting(usda, "        displayName"), "        displayName = \"Say \\\"hi\\\"\\n\"");
  // An ill-formed byte in a name is written as U+FFFD.
  SceneObject odd = object_with("Odd\xFFName", unit_quad_mesh());
  EXPECT_EQ(line_starting(usda_of(*write_usdz(model_with({odd}), "q", 1.0f)), "        displayName"),
            "        displayName = \"Odd\xEF\xBF\xBDName\"");
  // Triangles share no points: the quad's four corners become six, with corners 0 and 2 written
  // twice, and the indices simply count up.
  EXPECT_EQ(line_starting(usda, "        int[] faceVertexCounts"), "        int[] faceVertexCounts = [3, 3]");
  EXPECT_EQ(line_starting(usda, "        int[] faceVertexIndices"),
            "        int[] faceVertexIndices = [0, 1, 2, 3, 4, 5]");
  EXPECT_EQ(line_starting(usda, "        point3f[] points"),
            "        point3f[] points = [(0.000000, 0.000000, 0.000000), (1.000000, 0.000000, 0.000000), "
            "(1.000000, 1.000000, 0.000000), (0.000000, 0.000000, 0.000000), (1.000000, 1.000000, 0.000000), "
            "(0.000000, 1.000000, 0.000000)]");
  EXPECT_NE(line_starting(usda, "        normal3f[] normals")
                .find("(0.000000, 0.000000, 1.000000)] (interpolation = \"vertex\")"),
            std::string::npos);
  // Texture coordinates are the baked atlas coordinates.
  const auto texture = bake_paint_texture(model);
  // Baking the same model again must give the writer's own layout, since the coordinates are
  // compared as text.
  const auto atlas = *texture->face_uvs.find(quad.mesh.faces[0].id);
  char u[detail::kFixed6Capacity], v[detail::kFixed6Capacity];
  const std::string first = "[(" + std::string(u, detail::format_fixed6(atlas[0].x, u)) + ", " +
                            std::string(v, detail::format_fixed6(atlas[0].y, v)) + ")";
  EXPECT_NE(line_starting(usda, "        texCoord2f[] primvars:st").find(first), std::string::npos);
}

TEST(WriteUsdz, PlacementUnitsAndFailures) {
  ScopedSeededIds ids(3);
  SceneObject parent = object_with("Parent", unit_cube_mesh());
  parent.transform = {{1, 2, 3}, {0.4f, 0.1f, -0.3f}, {2, 2, 2}};
  SceneObject child = object_with("Child", box_mesh({100, 0, 0}, {101, 1, 1}));
  child.parent_id = parent.id;
  child.transform.position = {0, 1, 0};
  const ProjectModel model = model_with({parent, child});
  const std::string usda = usda_of(*write_usdz(model, "u", 0.0254f));
  // Every child corner at the core's world position in metres.
  const std::string points = line_starting(usda, "        point3f[] points", usda.find("Object_1"));
  // The parent's turn and scale of 2 must reach the child's points. The search for the points line
  // starts at Object_1 so that the parent's own line is passed over.
  for (const Vertex& v : model.objects[1].mesh.vertices) {
    const Vector3 world = *world_position_of_object_point(model.objects, child.id, v.position) * 0.0254f;
    char buffer[3][detail::kFixed6Capacity];
    std::string triple = "(";
    for (int k = 0; k < 3; ++k) {
      if (k) triple += ", ";
      triple.append(buffer[k], detail::format_fixed6(k == 0 ? world.x : k == 1 ? world.y : world.z, buffer[k]));
    }
    EXPECT_NE(points.find(triple + ")"), std::string::npos) << triple;
  }
  // An unmoved vertex at x = 100 in inches: 2.540000.
  SceneObject plain = object_with("Plain", box_mesh({100, 0, 0}, {101, 1, 1}));
  EXPECT_NE(usda_of(*write_usdz(model_with({plain}), "u", 0.0254f)).find("(2.540000, "), std::string::npos);

  // An infinite scale gives points that are not finite, and the whole write fails instead of
  // putting them in the text.
  SceneObject infinite = object_with("Far", unit_cube_mesh());
  infinite.transform.scale = {INFINITY, 1, 1};
  const auto far = write_usdz(model_with({infinite}), "u", 1.0f);
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().kind, ExportErrorKind::invalid_geometry);
  // A degenerate triangle's normal is written as zeros.
  SceneObject flat = object_with("Flat", polygon_mesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}}));
  EXPECT_NE(usda_of(*write_usdz(model_with({flat}), "u", 1.0f)).find("normals = [(0.000000, 0.000000, 0.000000)"),
            std::string::npos);
  // Finite points far out: the 32-bit cross product overflows, the normal
  // is still a number.
  SceneObject wide = object_with("Wide", polygon_mesh({{0, 0, 0}, {1e20f, 0, 0}, {0, 1e20f, 0}}, {{0, 1, 2}}));
  // The cross product's z is 1e20 * 1e20 = 1e40, beyond the float limit of about 3.4e38; dividing
  // infinity by infinity would print nan.
  const std::string wide_usda = usda_of(*write_usdz(model_with({wide}), "u", 1.0f));
  EXPECT_EQ(wide_usda.find("nan"), std::string::npos);
  EXPECT_NE(wide_usda.find("normals = [(0.000000, 0.000000, 1.000000)"), std::string::npos);
}

// The numbers of one "name[] ... = [(a, b, c), ...]" line.
std::vector<Vector3> usda_triples(const std::string& usda, std::string_view prefix) {
  std::string line = line_starting(usda, prefix);
  // The search for the closing bracket starts at "= [" because the type's own "[]" comes earlier.
  // Cutting there also drops the trailing "(interpolation ...", whose parenthesis would otherwise
  // be read as a triple.
  line = line.substr(0, line.find(']', line.find("= [")));
  std::vector<Vector3> out;
  for (std::size_t at = line.find('('); at != std::string::npos; at = line.find('(', at + 1)) {
    Vector3 v{};
    EXPECT_EQ(std::sscanf(line.c_str() + at, "(%f, %f, %f)", &v.x, &v.y, &v.z), 3);
    out.push_back(v);
  }
  return out;
}

// A 2-unit box in a millimetre project is 0.002 m across: its normals are
// unit length all the same, in every unit.
TEST(WriteUsdz, NormalsAreUnitLengthInEveryUnit) {
  ScopedSeededIds ids(6);
  const ProjectModel model = model_with({object_with("Box", box_mesh({0, 0, 0}, {2, 2, 2}))});
  for (const float scale : {0.001f, 0.01f, 0.0254f, 1.0f, 1000.0f}) {
    const std::vector<Vector3> normals = usda_triples(usda_of(*write_usdz(model, "b", scale)), "        normal3f[]");
    // Six faces of two triangles with three corners each give 36 normals, one per corner.
    ASSERT_EQ(normals.size(), 36u) << scale;
    // Rounding to six decimals shifts each component by at most 0.0000005, so the length by under
    // 0.000001, within the tolerance.
    for (const Vector3 n : normals) EXPECT_NEAR(length_of(n), 1.0f, 2e-6f) << scale;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
