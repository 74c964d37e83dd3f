// Reading rules of scene objects, materials, layers, the reference picture,
// symmetry and the project unit.
#include "rulka/format/records/scene_object.hpp"

#include <gtest/gtest.h>

#include "records/fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/format/records/layer.hpp"
#include "rulka/format/records/material.hpp"
#include "rulka/format/records/project_unit.hpp"
#include "rulka/format/records/reference_image.hpp"
#include "rulka/format/records/symmetry.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// This text is left unclosed: read_object appends the members under test and the closing brace.
// What is appended must therefore be empty or start with a comma.
const std::string kHead = R"({"id":"00000000-0000-4000-8000-000000000001","name":"a",)"
                          R"("transform":{"position":[0,0,0],"rotation":[0,0,0],"scale":[1,1,1]})";

// Each call also expects the read to succeed, so a test that only looks at one member still proves
// that its text was accepted. After a failure it returns a default object, so the caller's checks
// should not rest on default values alone.
SceneObject read_object(const std::string& rest) {
  auto object = read_all(kHead + rest + "}", [](JsonReader& r) { return deserialize_scene_object(r); });
  EXPECT_TRUE(object) << object.error().message;
  return object ? *object : SceneObject{};
}

// Stored text is compact and has sorted keys, which lets the tests search for exact fragments such
// as a key directly followed by its value.
std::string object_text(const SceneObject& object) {
  return file_text([&](JsonEmitter& out) { emit_scene_object(out, object); });
}

TEST(SceneObjectRecord, ComponentsAreLeftOutWhenAbsentAndNullReadsAsNone) {
  SceneObject object = read_object(R"(,"components":null)");
  EXPECT_FALSE(object.components);
  // Absent components are written as no key at all, unlike an absent quick palette, which is
  // written as null.
  EXPECT_EQ(object_text(object).find("components"), std::string::npos);
  // Components that are present but hold nothing are still written, so an object keeps the
  // difference between having none and having empty ones.
  object.components = SceneComponents{};
  EXPECT_NE(object_text(object).find(R"("components":{"aim":null)"), std::string::npos);
}

TEST(SceneObjectRecord, OptionalIdsTakeNullOrAbsenceAndKeysMatchExactly) {
  EXPECT_FALSE(read_object(R"(,"layerID":null)").layer_id);
  EXPECT_FALSE(read_object("").layer_id);
  // A key differing in letter case is unknown, and skipped.
  EXPECT_FALSE(read_object(R"(,"layerId":"00000000-0000-4000-8000-000000000002")").layer_id);
  // The same id under the exact key is taken, which shows that the spelling of the key above, and
  // not its value, was the reason it was ignored.
  EXPECT_EQ(read_object(R"(,"layerID":"00000000-0000-4000-8000-000000000002")").layer_id, nid(2));
  EXPECT_EQ(read_object(R"(,"parentID":"00000000-0000-4000-8000-000000000003")").parent_id, nid(3));
}

TEST(SceneObjectRecord, SubdivisionLevelIsClampedIntoRange) {
  struct Case {
    const char* stored;
    int level;
  };
  // The last two cases are the limits of a 64-bit integer and require clamping before narrowing to
  // int. The low 32 bits of 9223372036854775807 are all ones, so narrowing first would give -1 and
  // then clamp to 0 instead of 3.
  for (const Case& c : {Case{"7", 3}, Case{"-2", 0}, Case{"2", 2}, Case{"3", 3}, Case{"-9223372036854775808", 0},
                        Case{"9223372036854775807", 3}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(read_object(std::string(R"(,"subdivisionLevel":)") + c.stored).subdivision_level, c.level);
  }
  EXPECT_EQ(read_object("").subdivision_level, 0);
}

TEST(SceneObjectRecord, AbsentAndEmptyQuickPalettesStayDifferent) {
  const SceneObject absent = read_object(R"(,"quickPaletteMaterialIDs":null)");
  EXPECT_FALSE(absent.quick_palette_material_ids);
  EXPECT_FALSE(read_object("").quick_palette_material_ids);
  const SceneObject empty = read_object(R"(,"quickPaletteMaterialIDs":[])");
  // The optional must hold a value before its list is looked at, since dereferencing an empty
  // optional is undefined.
  ASSERT_TRUE(empty.quick_palette_material_ids);
  EXPECT_TRUE(empty.quick_palette_material_ids->empty());
  // The difference has to survive writing too: if both were written alike, one save would turn an
  // absent palette into an empty one.
  EXPECT_NE(object_text(absent).find(R"("quickPaletteMaterialIDs":null)"), std::string::npos);
  EXPECT_NE(object_text(empty).find(R"("quickPaletteMaterialIDs":[])"), std::string::npos);
}

TEST(SceneObjectRecord, AbsentMeshGetsAFreshIdPerRead) {
  const SceneObject first = read_object("");
  const SceneObject second = read_object("");
  EXPECT_FALSE(first.mesh.id.is_nil());
  // The same text gives two different mesh ids, so reading a file without a mesh twice does not
  // yield equal objects unless the id source is seeded.
  EXPECT_NE(first.mesh.id, second.mesh.id);
  EXPECT_TRUE(first.mesh.vertices.empty() && first.mesh.edges.empty() && first.mesh.faces.empty());
  // A present mesh draws no id.
  ScopedSeededIds ids(5);
  // This is the first id that seed 5 yields. The second scope starts the same sequence again, so
  // the final new_uuid can only match if the read in between drew no id; a single wasted draw
  // would return the second id of the sequence.
  const Uuid next = new_uuid();
  ScopedSeededIds again(5);
  EXPECT_EQ(read_object(R"(,"mesh":{"id":"00000000-0000-4000-8000-000000000009"})").mesh.id, nid(9));
  EXPECT_EQ(new_uuid(), next);
}

TEST(SceneObjectRecord, MissingMembersTakeTheirDefaults) {
  // The unknown member holds nested arrays and objects, so the reader has to skip a whole value,
  // not just one token, before it goes on.
  const SceneObject object = read_object(R"(,"note":{"deep":[1,{"x":null}]})");
  EXPECT_EQ(object.pivot, (Vector3{0, 0, 0}));
  EXPECT_TRUE(object.is_visible);
  EXPECT_FALSE(object.is_quick_palette_locked);
  EXPECT_TRUE(object.uv_workspace.maps.empty());
  EXPECT_TRUE(object.children_ids.empty());
  EXPECT_TRUE(object.hidden_face_ids.empty());
}

TEST(SceneObjectRecord, HiddenFacesFoldRepeatsWhileChildrenKeepThem) {
  const SceneObject object =
      read_object(R"(,"hiddenFaceIDs":["00000000-0000-4000-8000-000000000005","00000000-0000-4000-8000-000000000005"],)"
                  R"("childrenIDs":["00000000-0000-4000-8000-000000000006","00000000-0000-4000-8000-000000000006"])");
  // Hidden faces are kept as a set, so a repeated id counts once, while the children are an
  // ordered list in which each entry stands as it was stored.
  EXPECT_EQ(object.hidden_face_ids.size(), 1u);
  EXPECT_EQ(object.children_ids, (std::vector<Uuid>{nid(6), nid(6)}));
}

TEST(SceneObjectRecord, ArrayFormFillsLaterMembers) {
  // In array form a member is known by its position, so reordering members would change what old
  // arrays mean. The two leading nulls fill the places before id, name and transform, the
  // transform is itself an array of three vectors, and members past the end take their defaults.
  auto object = read_all(R"([null,null,"00000000-0000-4000-8000-000000000001","a",[[1,2,3],[0,0,0],[1,1,1]]])",
                         [](JsonReader& r) { return deserialize_scene_object(r); });
  ASSERT_TRUE(object) << object.error().message;
  EXPECT_EQ(object->transform.position, (Vector3{1, 2, 3}));
  EXPECT_TRUE(object->is_visible);
}

TEST(SceneObjectRecord, IdsReadInEveryTextFormAndWriteLowerCase) {
  // The ids are accepted with hyphens in either letter case, without hyphens, in braces and with a
  // URN prefix; all five spell the same 16 bytes, ending in 0xAB.
  for (const char* text : {"00000000-0000-4000-8000-0000000000ab", "00000000-0000-4000-8000-0000000000AB",
                           "000000000000400080000000000000AB", "{00000000-0000-4000-8000-0000000000AB}",
                           "urn:uuid:00000000-0000-4000-8000-0000000000ab"}) {
    SCOPED_TRACE(text);
    auto layer =
        read_all(std::string(R"({"id":")") + text + R"(","name":"L","isVisible":true})", deserialize_scene_layer);
    ASSERT_TRUE(layer) << layer.error().message;
    EXPECT_EQ(layer->id, nid(0xAB));
    // The search is case-sensitive, so upper-case input passes only if the writer turns it into
    // lower case.
    EXPECT_NE(file_text([&](JsonEmitter& o) { emit_scene_layer(o, *layer); }).find("0000000000ab"), std::string::npos);
  }
}

TEST(MaterialRecord, OnlyRequiredMembersReadWithDefaultsAndNumbersAreNotClamped) {
  auto material = read_all(R"({"id":"00000000-0000-4000-8000-000000000001","name":"m",)"
                           R"("color":{"red":2,"green":-1,"blue":0.5,"alpha":1}})",
                           deserialize_material);
  ASSERT_TRUE(material);
  EXPECT_EQ(material->family, MaterialFamily::matte);
  EXPECT_EQ(material->roughness, 0.55f);
  EXPECT_EQ(material->metallic, 0.0f);
  EXPECT_EQ(material->emission_strength, 0.0f);
  // Channels outside 0 to 1 are kept as read: red 2 and green -1 come back unchanged.
  EXPECT_EQ(material->color, (ColorRgba{2, -1, 0.5f, 1}));
  // The second text uses the other accepted spellings: a colour as a plain array, and a family as
  // an object whose single key is its name and whose value is null.
  auto shiny = read_all(R"({"id":"00000000-0000-4000-8000-000000000001","name":"m","color":[0,0,0,1],)"
                        R"("family":{"metal":null},"roughness":-3,"metallic":7})",
                        deserialize_material);
  ASSERT_TRUE(shiny);
  EXPECT_EQ(shiny->family, MaterialFamily::metal);
  EXPECT_EQ(shiny->roughness, -3.0f);
  EXPECT_EQ(shiny->metallic, 7.0f);
}

TEST(ReferenceImageRecord, NumbersAreKeptAsStoredAndEmptyBytesAreAnEmptyString) {
  const std::string text =
      R"({"id":"00000000-0000-4000-8000-000000000001","displayName":"p","imageData":"","isVisible":true,)"
      R"("isLocked":false,"opacity":5,"centerX":-3,"centerY":0.5,"widthFraction":1})";
  auto image = read_all(text, deserialize_reference_image);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->image_data.size(), 0u);
  // An opacity of 5 and a centre of -3 are not pulled into a range on reading.
  EXPECT_EQ(image->opacity, 5.0f);
  EXPECT_EQ(image->center_x, -3.0f);
  EXPECT_NE(file_text([&](JsonEmitter& o) { emit_reference_image(o, *image); }).find(R"("imageData":"")"),
            std::string::npos);

  auto absent = read_all("null", deserialize_optional_reference_image);
  ASSERT_TRUE(absent);
  // There are two layers here: the outer result says that the read succeeded, and the optional
  // inside it says that there is no picture. A null is therefore not an error.
  EXPECT_FALSE(*absent);
}

TEST(ReferenceImageRecord, CopiesShareTheDecodedBytes) {
  auto image = read_all(R"({"id":"00000000-0000-4000-8000-000000000001","displayName":"p","imageData":"AAEC/w==",)"
                        R"("isVisible":true,"isLocked":false,"opacity":1,"centerX":0,"centerY":0,"widthFraction":1})",
                        deserialize_reference_image);
  ASSERT_TRUE(image);
  // The base64 text decodes in two groups: "AAEC" gives 0, 1, 2, and "/w==" gives the single byte
  // 0xFF, its padding marking the two missing ones.
  EXPECT_EQ(image->image_data.bytes(), (std::vector<std::uint8_t>{0, 1, 2, 0xFF}));
  const ReferenceImageOverlay copy = *image;
  // Addresses are compared, not contents, because a deep copy would have equal bytes yet hold the
  // picture twice.
  EXPECT_EQ(copy.image_data.data.get(), image->image_data.data.get());
}

// An object's stored text goes to the sink as it is written: its UV maps
// hold a list per face, and the manifest of a big project is written
// straight into the file, so an object held whole until it closes (to sort
// its keys) held that much memory. The text is the sorted tree's all the same.
TEST(SceneObjectRecord, StoredTextStreamsAsItIsWrittenInKeyOrder) {
  // Seeding makes any ids drawn while the object is built the same in each run, so a failure can
  // be repeated.
  ScopedSeededIds ids(6);
  SceneObject object;
  object.id = nid(1);
  object.name = "Grid";
  object.layer_id = nid(2);
  object.parent_id = nid(3);
  object.children_ids = {nid(4), nid(5)};
  object.hidden_face_ids = {nid(6)};
  object.subdivision_level = 2;
  object.quick_palette_material_ids = std::vector<Uuid>{nid(7)};
  object.is_quick_palette_locked = true;
  object.components = SceneComponents{};
  // As the manifest holds it: the mesh goes into its blob, the maps stay.
  object.uv_workspace = new_uv_workspace(testing::large_mesh(20'000));
  // Pushing a copy of the vector's own front element is allowed by the standard even if the vector
  // reallocates. The copy doubles the map data and then gets its own id, so the two maps stay
  // distinct.
  object.uv_workspace.maps.push_back(object.uv_workspace.maps.front());
  object.uv_workspace.maps.back().id = nid(8);
  object.uv_workspace.material_atlas = new_material_atlas(4, 4);
  const auto emit = [&](JsonEmitter& out) { emit_scene_object(out, object); };
  std::string text;
  std::size_t largest = 0;
  JsonEmitter out(
      [&](std::string_view piece) {
        text.append(piece);
        // Only the largest single piece is tracked, because a container held back until it closes
        // would reach the sink as one large piece.
        largest = std::max(largest, piece.size());
        return true;
      },
      TextForm::Stored);
  emit(out);
  // The emitter has to be finished before the texts are compared, since it may still hold the end
  // of the output.
  ASSERT_TRUE(out.finish());
  // The reference text comes from a tree that sorts its keys, so equality means that the streaming
  // path produced the members in sorted order by itself.
  EXPECT_EQ(text, file_text(emit));
  // The size bounds belong together: a text above 4 MiB whose largest piece is below 64 KiB must
  // have arrived in more than 64 pieces. Without the lower bound, a small object would pass the
  // second check without proving anything.
  ASSERT_GT(text.size(), std::size_t{4} << 20);
  EXPECT_LT(largest, std::size_t{64} << 10);
}

TEST(SymmetryRecord, AxesFoldAndWriteInAxisOrder) {
  // The input is both out of order and repeated: z, x, x folds to the set {x, z}, which is written
  // as x before z.
  auto state = read_all(R"({"axes":["z","x","x"]})", deserialize_symmetry_state);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->axes, (SymmetryAxisSet{SymmetryAxis::x, SymmetryAxis::z}));
  EXPECT_EQ(file_text([&](JsonEmitter& o) { emit_symmetry(o, *state); }), R"({"axes":["x","z"]})");
  // The outer array is the record and its first element is the list of axes; the single axis is
  // spelt as an object with one key and a null value.
  auto array_form = read_all(R"([[{"y":null}]])", deserialize_symmetry_state);
  ASSERT_TRUE(array_form) << array_form.error().message;
  EXPECT_EQ(array_form->axes, (SymmetryAxisSet{SymmetryAxis::y}));
}

TEST(ProjectUnitRecord, NameOrSingleKeyObjectAndNullAsNone) {
  // A unit is accepted as a plain string or as an object with one key, and white space around the
  // object's parts is allowed.
  for (const char* text : {R"("meters")", R"({"meters":null})", R"( { "meters" : null } )"}) {
    auto unit = read_all(text, deserialize_project_unit);
    ASSERT_TRUE(unit) << text;
    EXPECT_EQ(*unit, ProjectUnit::meters);
  }
  auto none = read_all("null", deserialize_optional_project_unit);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // Although two spellings are read, the plain name is the one written.
  EXPECT_EQ(print_json(serialize_project_unit_value(ProjectUnit::inches)), R"("inches")");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
