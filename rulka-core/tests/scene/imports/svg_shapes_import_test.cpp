/*
 * Turns lists of SVG solids into an ImportSvg edit, checks the names, materials and meshes it
 * holds, and finally commits one. The import only reads the document: it returns object insertions
 * with their indexes and a complete material list that includes the existing materials. The
 * document changes when commit_standalone_edit applies that edit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/scene/svg_shapes_import.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

constexpr ColorRgba kRed{1, 0, 0, 1};
constexpr ColorRgba kBlue{0, 0, 1, 1};

// Every shape carries a cube of 6 faces and 8 vertices, which the counts in the combine test rely
// on. The source index matters for shapes without a name, whose material label is numbered from
// it.
SvgSolid shape(std::string name, ColorRgba color, std::uint64_t source_index = 0) {
  return SvgSolid{std::move(name), test::cube_mesh(), source_index, color};
}

edit::ImportSvg import(const Document& document, const std::vector<SvgSolid>& shapes, bool combine = false) {
  return import_svg_shapes(document, shapes, "drawing", combine, "Fill", "SVG Shape");
}

std::vector<std::string> object_names(const edit::ImportSvg& result) {
  std::vector<std::string> names;
  for (const ObjectInsertion& insertion : result.objects) names.push_back(insertion.object.name);
  return names;
}

// The result refers into the given list, so the list must outlive it. A missing name records a
// failure and yields the first material so that the test can run on, which needs a list that is
// not empty.
const Material& material_named(const std::vector<Material>& materials, const std::string& name) {
  for (const Material& material : materials) {
    if (material.name == name) return material;
  }
  ADD_FAILURE() << "no material " << name;
  return materials.front();
}

TEST(ImportSvgSolids, NamesObjectsAfterTheFile) {
  ScopedSeededIds ids(1);
  Document document = test::document_with_objects({test::edit_test_object(test::id_of(1), "drawing")});
  // A single unnamed shape takes the bare file name. An object already has that name, so the
  // counter moves on to 2.
  EXPECT_EQ(object_names(import(document, {shape("", kRed)})), std::vector<std::string>{"drawing 2"});

  // "SVG Shape 7" counts as unnamed, so all three are numbered. The numbers follow the position in
  // the list, 1 to 3, and not the source indexes 0, 6 and 2.
  const std::vector<SvgSolid> three{shape("", kRed, 0), shape("SVG Shape 7", kRed, 6), shape("", kBlue, 2)};
  Document empty = test::document_with_objects({});
  EXPECT_EQ(object_names(import(empty, three)), (std::vector<std::string>{"drawing 1", "drawing 2", "drawing 3"}));
  // Only the importer's numbered placeholder counts as unnamed.
  EXPECT_EQ(object_names(import(empty, {shape("SVG Shape", kRed), shape("Logo", kRed)})),
            (std::vector<std::string>{"SVG Shape", "Logo"}));
}

TEST(ImportSvgSolids, CreatesAndReusesMatteFillMaterials) {
  ScopedSeededIds ids(2);
  Document document = test::document_with_objects({});
  // Has the colour and the label the import would want, but the wrong family.
  Material plastic_red;
  plastic_red.id = test::id_of(50);
  plastic_red.name = "Logo Fill";
  plastic_red.color = kRed;
  plastic_red.family = MaterialFamily::plastic;
  document.model.materials.push_back(plastic_red);
  const std::size_t before = document.model.materials.size();

  const edit::ImportSvg result =
      import(document, {shape("Logo", kRed), shape("Logo", kRed), shape("", kBlue, 4), shape("SVG Shape 7", kBlue)});
  // A plastic material of the colour is not reused; the label is taken, so
  // the new one counts on. Same-colour shapes share; the second blue shape
  // finds the first blue one.
  ASSERT_EQ(result.materials.size(), before + 2);
  const Material& red = material_named(result.materials, "Logo Fill 2");
  EXPECT_EQ(red.family, MaterialFamily::matte);
  EXPECT_FLOAT_EQ(red.roughness, 0.72f);
  EXPECT_EQ(red.color, kRed);
  // The first blue shape has no name, so its label is the placeholder plus its source index 4
  // counted from one.
  const Material& blue = material_named(result.materials, "SVG Shape 5 Fill");
  for (std::size_t i = 0; i < 4; ++i) {
    for (const Face& face : result.objects[i].object.mesh.faces) EXPECT_EQ(face.material_id, i < 2 ? red.id : blue.id);
  }
}

TEST(ImportSvgSolids, NanColourNeverMatches) {
  ScopedSeededIds ids(3);
  const ColorRgba nan{std::numeric_limits<float>::quiet_NaN(), 0, 0, 1};
  const edit::ImportSvg result = import(test::document_with_objects({}), {shape("A", nan), shape("B", nan)});
  // The fixture starts with three materials. NaN compares unequal to itself, so the second shape
  // cannot find the first one's material and each adds its own: 3 + 2 = 5.
  EXPECT_EQ(result.materials.size(), 5u);
}

TEST(ImportSvgSolids, CombineMergesEveryShapeIntoTheFirstObject) {
  ScopedSeededIds ids(4);
  std::vector<SvgSolid> shapes{shape("", kRed, 0), shape("", kBlue, 1), shape("", kRed, 2)};
  const edit::ImportSvg result = import(test::document_with_objects({}), shapes, true);
  ASSERT_EQ(result.objects.size(), 1u);
  const SceneObject& object = result.objects[0].object;
  EXPECT_EQ(object.name, "drawing 1");
  // The combined mesh keeps the id of the first shape's mesh.
  EXPECT_EQ(object.mesh.id, shapes[0].mesh.id);
  // Three cubes give 3 * 6 = 18 faces and 3 * 8 = 24 vertices. The cubes coincide, so the vertex
  // count also shows that equal positions are not welded.
  ASSERT_EQ(object.mesh.faces.size(), 18u);
  EXPECT_EQ(object.mesh.vertices.size(), 24u);
  // Faces stay in shape order: 0 to 5 are red, 6 to 11 blue and 12 to 17 red again. Combining
  // therefore keeps a material per face, and the two red shapes share one.
  EXPECT_NE(object.mesh.faces[0].material_id, object.mesh.faces[6].material_id);
  EXPECT_EQ(object.mesh.faces[0].material_id, object.mesh.faces[12].material_id);
  // One UV map over all faces.
  ASSERT_EQ(object.uv_workspace.maps.size(), 1u);
  EXPECT_EQ(object.uv_workspace.maps[0].face_coordinates.size(), 18u);
}

TEST(ImportSvgSolids, CommitAppendsInOrderAndUndoRestoresMaterials) {
  ScopedSeededIds ids(5);
  Document document = test::document_with_objects(
      {test::edit_test_object(test::id_of(1), "A"), test::edit_test_object(test::id_of(2), "B")});
  const std::vector<Material> materials = document.model.materials;
  edit::ImportSvg result = import(document, {shape("One", kRed), shape("Two", kBlue)});
  // Two objects exist already, so the insertions get 2 and 3. The second index counts the first
  // insertion as done, which makes their order matter.
  EXPECT_EQ(result.objects[0].index, 2u);
  EXPECT_EQ(result.objects[1].index, 3u);
  // Read before the edit is moved into the commit, after which result must not be used.
  const Uuid first = result.objects[0].object.id;
  ASSERT_TRUE(commit_standalone_edit(document, std::move(result)).value().changed);
  ASSERT_EQ(test::object_order(document).size(), 4u);
  EXPECT_EQ(document.model.objects[2].id, first);
  EXPECT_EQ(document.model.objects[3].name, "Two");
  EXPECT_EQ(document.model.materials.size(), materials.size() + 2);
  EXPECT_EQ(document.undo_stack.size(), 1u);
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(test::object_order(document), (std::vector<Uuid>{test::id_of(1), test::id_of(2)}));
  EXPECT_EQ(document.model.materials, materials);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
