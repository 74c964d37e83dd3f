/*
 * Exports small models as a textured OBJ bundle and checks the files both as exact text and as
 * parsed geometry. Most tests build a model from fixture objects, call write_obj_textured and read
 * the first file back through a shared helper, which yields positions, texture coordinates and
 * triangles with indices from 0. They cover numbering across objects, visibility, closed surfaces,
 * reduced paint detail and coordinates kept from an unwrap. The paint detail test also runs the
 * GLB and USDZ writers, since they report the same state.
 */
#include "rulka/format/export/obj.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "export_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/uv_actions.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/edit/uv_stroke.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
#include "rulka/core/uv/paint_stroke.hpp"
#include "rulka/format/export/glb.hpp"
#include "rulka/format/export/texture.hpp"
#include "rulka/format/export/usdz.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// A parse failure is recorded with the reader's message and an empty ObjFile is returned. ASSERT
// macros cannot be used in a function that returns a value, so the test goes on; check sizes
// before indexing into the result.
ObjFile read(const ExportFile& file) {
  std::string error;
  const auto obj = read_obj(text_of(file), &error);
  EXPECT_TRUE(obj.has_value()) << error;
  return obj.value_or(ObjFile{});
}

TEST(WriteObjTextured, SingleQuadBundle) {
  ScopedSeededIds ids(1);
  const auto files =
      write_obj_textured(model_with({object_with("Side Panel", unit_quad_mesh())}), "My Export", 1.0f, "in");
  ASSERT_TRUE(files.has_value());
  // The order is fixed: OBJ, then MTL, then PNG. The tests below index the list by position.
  ASSERT_EQ(files->size(), 3u);
  EXPECT_EQ((*files)[0].name, "My_Export.obj");
  EXPECT_EQ((*files)[1].name, "My_Export.mtl");
  EXPECT_EQ((*files)[2].name, "My_Export_paint.png");
  const std::string obj = text_of((*files)[0]);
  const std::string head =
      "# Asteva Rulka OBJ\n# Project unit: in\nmtllib My_Export.mtl\no Side_Panel\n"
      "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 1.000000 1.000000 0.000000\n"
      "v 0.000000 1.000000 0.000000\n";
  // Only the start of the file is compared, up to the last vertex line; the faces are searched for
  // separately.
  EXPECT_EQ(obj.substr(0, head.size()), head);
  // The quad is split from its first corner into 1-2-3 and 1-3-4. Each corner is
  // vertex/coordinate, numbered from 1 as OBJ requires.
  EXPECT_NE(obj.find("usemtl asteva_rulka_painted\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n"), std::string::npos);
  const ObjFile parsed = read((*files)[0]);
  EXPECT_EQ(parsed.uvs.size(), 4u);
  EXPECT_EQ(parsed.usemtl_lines, 1u);
  EXPECT_EQ(text_of((*files)[1]),
            "# Asteva Rulka MTL\nnewmtl asteva_rulka_painted\nKa 1.000 1.000 1.000\nKd 1.000 1.000 1.000\n"
            "Ks 0.000 0.000 0.000\nd 1.000\nillum 2\nmap_Kd My_Export_paint.png\n");
  // The PNG is the baked base colour.
  const auto texture = bake_paint_texture(model_with({object_with("Side Panel", unit_quad_mesh())}));
  const auto image = decode_png((*files)[2].bytes);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(static_cast<std::size_t>(image->width), texture->width);
  EXPECT_EQ(image->pixels, texture->base_color);
}

TEST(WriteObjTextured, NumberingRunsAcrossObjectsAndSkipsHiddenFaces) {
  ScopedSeededIds ids(2);
  SceneObject first = object_with("First", unit_cube_mesh());
  // The face is hidden before model_with receives the object; a later change to this local would
  // not reach the model.
  first.hidden_face_ids.insert(first.mesh.faces[2].id);
  SceneObject hidden = object_with("Hidden", unit_cube_mesh());
  hidden.is_visible = false;
  SceneObject child = object_with("Child", unit_cube_mesh());
  // The child is visible itself, but its hidden parent keeps it out of the file.
  child.parent_id = hidden.id;
  SceneObject second = object_with("Second", unit_quad_mesh());
  const auto files = write_obj_textured(model_with({first, hidden, child, second}), "x", 1.0f, std::nullopt);
  ASSERT_TRUE(files.has_value());
  const ObjFile obj = read((*files)[0]);
  EXPECT_EQ(obj.object_names, (std::vector<std::string>{"First", "Second"}));
  // Every vertex of the cube is written, the hidden face's too; five faces
  // of ten triangles, then the quad numbered from 9 and its coordinates
  // after the cube's twenty.
  EXPECT_EQ(obj.positions.size(), 12u);
  ASSERT_EQ(obj.triangles.size(), 12u);
  // Coordinates are written per face corner and only for written faces: 5 * 4 for the cube plus 4
  // for the quad. Positions are 8 + 4, since hiding a face drops no vertex.
  EXPECT_EQ(obj.uvs.size(), 24u);
  // Triangles 0 to 9 are the cube's, so number 10 is the quad's first. The parsed index 8 is
  // vertex 9 in the file.
  EXPECT_EQ(obj.triangles[10][0].vertex, 8u);
  EXPECT_EQ(obj.triangles[10][0].uv, 20u);
  // Without a unit the "Project unit" line is left out altogether.
  EXPECT_EQ(obj.comments, (std::vector<std::string>{"Asteva Rulka OBJ"}));
}

TEST(WriteObjTextured, ClosedInputsAreClosedThroughTheVertexNumbers) {
  ScopedSeededIds ids(3);
  SceneObject sphere = object_with("Sphere", *build_sphere_mesh(8, false));
  sphere.subdivision_level = 2;  // written as the preview draws it
  for (const SceneObject& object : {object_with("Box", unit_cube_mesh()), sphere}) {
    const auto files = write_obj_textured(model_with({object}), "x", 1.0f, std::nullopt);
    ASSERT_TRUE(files.has_value());
    const ObjFile obj = read((*files)[0]);
    // Neighbouring faces must share vertex numbers here. Writing a separate copy of each corner
    // would look the same but leave every edge open.
    EXPECT_TRUE(is_closed(obj_triangles(obj))) << object.name;
    // The count comes from the evaluated mesh, not from object.mesh, so exporting the sphere
    // without its subdivision fails. Each evaluated face is expected to be a quad giving two
    // triangles: 6 faces and 12 triangles for the box.
    EXPECT_EQ(obj.triangles.size(), evaluated_object_mesh(object).faces.size() * 2) << object.name;
  }
}

// A paint grid too wide for 16 texels a cell: the textured writers export
// it with smaller cells and say so with every file.
TEST(WriteObjTextured, ReducedPaintIsExportedAndReported) {
  ScopedSeededIds ids(4);
  Mesh mesh = unit_quad_mesh();
  // At 16 texels a cell, 600 cells side by side would take 9600 texels.
  mesh.faces[0].paint_grid = StoredGrid{1, 600, 1, {}};
  SceneObject quad = object_with("Quad", mesh);
  quad.uv_workspace = {};
  const ProjectModel model = model_with({quad});
  const auto files = write_obj_textured(model, "x", 1.0f, std::nullopt);
  ASSERT_TRUE(files.has_value());
  for (const ExportFile& file : *files) EXPECT_EQ(file.paint_detail, PaintDetail::reduced) << file.name;
  EXPECT_EQ(write_glb(model, "x", 1.0f)->paint_detail, PaintDetail::reduced);
  EXPECT_EQ(write_usdz(model, "x", 1.0f)->paint_detail, PaintDetail::reduced);
  // The same quad without the wide grid reports full detail, which ties the reduced state to the
  // grid.
  EXPECT_EQ(write_glb(model_with({object_with("Plain", unit_quad_mesh())}), "x", 1.0f)->paint_detail,
            PaintDetail::full);
  // Full detail has no message, so callers must handle an empty result.
  EXPECT_EQ(paint_detail_message_id(PaintDetail::full), std::nullopt);
  EXPECT_EQ(paint_detail_message_id(PaintDetail::reduced), "export-paint-reduced");
  EXPECT_EQ(paint_detail_message_id(PaintDetail::material_colours), "export-paint-material-colours");
}

// A box unwrapped into a cross, then painted with one stroke: the file's
// texture coordinates are the unwrap's, not a grid the first stroke laid out.
TEST(WriteObjTextured, AnUnwrapPaintedOnKeepsItsCoordinates) {
  ScopedSeededIds ids(5);
  Document document;
  document.model = model_with({object_with("Box", unit_cube_mesh())}, {material_with({0.9f, 0.2f, 0.1f, 1})});
  const Uuid box = document.model.objects[0].id;
  document.active_material_id = document.model.materials[0].id;
  document.selection.object_ids = IdSet{box};
  document.selection.active_object_id = box;
  ASSERT_TRUE(run_uv_action(document, uv_action::Unwrap{UvPackOptions{1024, 4, true, true, false}, true, false}));
  // This is a copy, taken before any painting, so the strokes below cannot change what the file is
  // compared with.
  const UvMap unwrap = *active_uv_map(document.model.objects[0].uv_workspace);
  const Mesh& mesh = document.model.objects[0].mesh;
  // Across the top (y = 1) and over its edge onto the +x side.
  const auto face_at = [&](int axis, float side) {
    // Finds the face whose corners all lie on the plane where the chosen axis (0 for x, otherwise
    // y) equals side. Exact comparison works because the cube's corners sit at exactly 1. A
    // default Uuid comes back when no face matches.
    for (const Face& face : mesh.faces) {
      bool all = true;
      for (const Uuid& v : face.vertex_ids) {
        for (const Vertex& vertex : mesh.vertices) {
          const float at = axis == 0 ? vertex.position.x : vertex.position.y;
          if (vertex.id == v && at != side) all = false;
        }
      }
      if (all) return face.id;
    }
    return Uuid{};
  };
  // Requiring a change proves that paint was really applied; otherwise the unwrap would survive
  // trivially.
  ASSERT_TRUE(apply_paint_stroke(document, box, face_at(1, 1), {0.5f, 1, 0.5f}, 16).value().changed);
  ASSERT_TRUE(apply_paint_stroke(document, box, face_at(0, 1), {1, 0.6f, 0.5f}, 16).value().changed);
  // Must come after the last stroke and before the export reads the model.
  finish_pending_uv_stroke(document);

  const auto files = write_obj_textured(document.model, "Box", 1.0f, std::nullopt);
  ASSERT_TRUE(files.has_value());
  const ObjFile obj = read((*files)[0]);
  // The file holds six decimals: each coordinate written is one of the
  // unwrap's, and each of the unwrap's is written, to that precision.
  std::vector<Vector2> unwrapped;
  for (const auto& [face, corners] : unwrap.face_coordinates)
    unwrapped.insert(unwrapped.end(), corners.begin(), corners.end());
  const auto near_one_of = [](Vector2 uv, const std::vector<Vector2>& list) {
    // Rounding to six decimals moves a value by at most half of 1e-6, so this tolerance leaves
    // room for float error.
    return std::any_of(list.begin(), list.end(),
                       [&](Vector2 o) { return std::fabs(o.x - uv.x) <= 1e-6f && std::fabs(o.y - uv.y) <= 1e-6f; });
  };
  // Both directions are needed: the first finds coordinates the unwrap never had, the second finds
  // ones that were lost.
  for (const Vector2& uv : obj.uvs) EXPECT_TRUE(near_one_of(uv, unwrapped)) << uv.x << ", " << uv.y;
  for (const Vector2& uv : unwrapped) EXPECT_TRUE(near_one_of(uv, obj.uvs)) << uv.x << ", " << uv.y;
  // Six faces with four corners each, with no merging of equal coordinates.
  EXPECT_EQ(obj.uvs.size(), 24u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
