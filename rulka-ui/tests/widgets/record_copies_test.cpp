/*
 * Compares and copies scene records, and turns materials into display swatches. The equality tests
 * start from a filled sample object, clone it, make one change and compare, so they exercise the
 * cloning and the comparison together. The remaining tests check that list order and length count,
 * that later edits to a source do not reach its copy, and how colours are converted to bytes.
 */
#include "rulka/ui/widgets/record_copies.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Ids differ only in their last byte, so equal numbers give equal ids, even across objects, faces
// and vertices.
Uuid id_of(std::uint8_t n) {
  Uuid id;
  id.bytes[15] = n;
  return id;
}

// Fills the nested lists and optional parts that the cases below change, such as uvs[2], the
// components and the key's camera. Removing one of them here would leave a case without anything
// to edit.
SceneObject sample_object() {
  SceneObject object;
  object.id = id_of(1);
  object.name = "Box";
  object.mesh.id = id_of(2);
  object.mesh.vertices = {{id_of(10), {0, 0, 0}}, {id_of(11), {1, 0, 0}}, {id_of(12), {0, 1, 0}}};
  Face face;
  face.id = id_of(20);
  face.vertex_ids = {id_of(10), id_of(11), id_of(12)};
  face.uvs = {{0, 0}, {1, 0}, {0, 1}};
  object.mesh.faces = {face};
  object.children_ids = {id_of(30), id_of(31)};
  object.hidden_face_ids = {id_of(20), id_of(21), id_of(22)};
  SceneComponents components;
  components.property_keys.push_back(ScenePropertyKey{id_of(40), 5, KeyInterpolation::linear, SceneCamera{}, {}});
  object.components = components;
  return object;
}

// One change to an otherwise equal copy, and whether the copies still compare equal.
struct EqualityCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything. It edits the
  // second copy in place.
  void (*change)(SceneObject&);
  bool equal;
};

TEST(SceneObjectsEqual, FollowsTheComparisonRules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Static so that the capture-free lambda in the NaN case can read it; the local nan would need a
  // capture.
  static float s_nan;
  s_nan = nan;
  // Floats are compared by value and not by their bytes: -0.0f equals 0 although the bits differ,
  // and NaN is unequal although the bits match. There is no tolerance either, so a pivot moved by
  // 1e-30 counts as a change.
  const EqualityCase cases[] = {
      {"unchanged", [](SceneObject&) {}, true},
      {"hidden faces in another order",
       [](SceneObject& o) {
         // The same three ids as in the sample, in a different order. Hidden faces form a set, so
         // order is ignored, whereas the children in the next case are a list whose order counts.
         o.hidden_face_ids = IdSet{id_of(22), id_of(20), id_of(21)};
       },
       true},
      {"children in another order",
       [](SceneObject& o) {
         o.children_ids = {id_of(31), id_of(30)};
       },
       false},
      {"negative zero equals zero", [](SceneObject& o) { o.transform.position.x = -0.0f; }, true},
      {"a NaN never equals itself", [](SceneObject& o) { o.transform.position.x = s_nan; }, false},
      {"tiny difference, no tolerance", [](SceneObject& o) { o.pivot.y = 1e-30f; }, false},
      {"face material present", [](SceneObject& o) { o.mesh.faces[0].material_id = id_of(99); }, false},
      {"uv changed", [](SceneObject& o) { o.mesh.faces[0].uvs[2].y = 0.5f; }, false},
      {"property key frame", [](SceneObject& o) { o.components->property_keys[0].frame = 6; }, false},
      {"property key camera absent", [](SceneObject& o) { o.components->property_keys[0].camera.reset(); }, false},
      {"name bytes", [](SceneObject& o) { o.name = "box"; }, false},
      {"visibility", [](SceneObject& o) { o.is_visible = false; }, false},
  };
  for (const EqualityCase& c : cases) {
    const std::vector<SceneObject> a = {sample_object()};
    std::vector<SceneObject> b = clone_scene_objects(a);
    c.change(b[0]);
    EXPECT_EQ(scene_objects_equal(a, b), c.equal) << c.name;
    if (std::string_view(c.name) == "a NaN never equals itself") {
      // Both arguments are the same vector, which rules out a shortcut that calls a list equal to
      // itself without looking at its elements.
      EXPECT_FALSE(scene_objects_equal(b, b)) << "not even with itself";
    }
  }
}

TEST(ListEquality, LengthFirstThenInOrder) {
  const std::vector<Material> none;
  EXPECT_TRUE(materials_equal(none, none));
  Material red;
  red.id = id_of(1);
  red.name = "Red";
  // Copied from red, with only the id changed afterwards, so the id alone tells the two apart;
  // both keep the name "Red".
  Material blue = red;
  blue.id = id_of(2);
  EXPECT_FALSE(materials_equal(std::vector{red}, std::vector{red, blue})) << "a prefix is not equal";
  EXPECT_FALSE(materials_equal(std::vector{red, blue}, std::vector{blue, red}));
  Material rough = red;
  rough.roughness = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Material> with_nan = {rough};
  // A faithful clone still compares unequal when it holds a NaN, so a caller looking for changes
  // will always see one in such a list.
  EXPECT_FALSE(materials_equal(with_nan, clone_materials(with_nan)));

  Face plain;
  plain.id = id_of(5);
  Face painted = plain;
  // The faces differ only in whether a material is set: absent against present must count as a
  // difference.
  painted.material_id = id_of(6);
  EXPECT_FALSE(faces_equal(std::vector{plain}, std::vector{painted}));
  EXPECT_TRUE(faces_equal(std::vector{painted}, std::vector{painted}));

  const std::vector<ScenePropertyKey> keys = {ScenePropertyKey{id_of(1), 2, KeyInterpolation::stepped, {}, {}}};
  EXPECT_TRUE(property_keys_equal(keys, keys));
  EXPECT_FALSE(property_keys_equal(keys, {}));
}

TEST(Copies, AreIndependentOfTheirSource) {
  std::vector<SceneObject> source = {sample_object()};
  std::vector<SceneObject> copy = clone_scene_objects(source);
  // Clears a list three levels down, in a face of a mesh of an object. A copy that shared any of
  // those levels would lose its vertices too.
  source[0].mesh.faces[0].vertex_ids.clear();
  source[0].name += " changed";
  EXPECT_EQ(copy[0].mesh.faces[0].vertex_ids.size(), 3u);
  EXPECT_EQ(copy[0].name, "Box");

  library::Record record;
  record.id = id_of(3);
  record.tags = {"chair", "wood"};
  record.byte_size = 1234;
  std::vector<library::Record> records = {record};
  const std::vector<library::Record> records_copy = clone_library_records(records);
  records[0].tags.push_back("oak");
  EXPECT_EQ(records_copy[0].tags.size(), 2u);
  EXPECT_EQ(records_copy[0].byte_size, 1234u);
}

TEST(MaterialSwatches, OnePerMaterialInOrderWithTheDisplayColour) {
  Material clear;
  clear.id = id_of(1);
  clear.name = "Glass";
  // With alpha 0 the swatch becomes zero in all four channels, and the mid grey stored here does
  // not show.
  clear.color = {0.5f, 0.5f, 0.5f, 0.0f};
  Material orange;
  orange.id = id_of(2);
  orange.name = "Orange";
  // Channels outside 0 to 1 are clamped before they become bytes: 1.5 gives 255 and -1.0 gives 0.
  // The 0.5 becomes 127.5, which rounds to 128.
  orange.color = {1.5f, 0.5f, -1.0f, 1.0f};
  const std::vector<MaterialSwatch> swatches = collect_material_swatches(std::vector{clear, orange});
  ASSERT_EQ(swatches.size(), 2u);
  EXPECT_EQ(swatches[0], (MaterialSwatch{"Glass", id_of(1), Rgba8{0, 0, 0, 0}}));
  EXPECT_EQ(swatches[1], (MaterialSwatch{"Orange", id_of(2), Rgba8{255, 128, 0, 255}}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
