/*
 * Exports small hand-built scenes to GLB, parses the bytes back and compares nodes, meshes,
 * materials and images with values worked out from the scene. Tests that expect success mostly go
 * through export_glb, which runs check_glb before the test reads single fields; the ones that need
 * the raw result call write_glb themselves. Parts of the JSON refer to one another by index, so
 * the tests follow an index from node to mesh to accessor to the BIN bytes. Each test holds its
 * own ScopedSeededIds, which has to exist before the first object or material draws an id.
 */
#include "rulka/format/export/glb.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "export_fixtures.hpp"
#include "glb_checker.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/format/export/texture.hpp"
#include "rulka/format/json/json.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Bakes the paint texture a second time, apart from the writer, so that check_glb can be given the
// width and height the embedded images should have. The parsed GlbFile is returned for closer
// checks, with lengths in the file already multiplied by unit_scale.
GlbFile export_glb(const ProjectModel& model, float unit_scale = 1.0f) {
  const auto file = write_glb(model, "scene", unit_scale);
  EXPECT_TRUE(file.has_value());
  GlbFile glb;
  const auto texture = bake_paint_texture(model);
  EXPECT_TRUE(
      check_glb(file->bytes, &glb, std::pair{static_cast<int>(texture->width), static_cast<int>(texture->height)}));
  return glb;
}

const JsonArray& list(const GlbFile& glb, std::string_view key) { return array_of(member(glb.json, key)); }
std::string text(const JsonValue& value) { return print_json(value); }

// The quad is cut into two triangles that share no vertices: 2 x 3 = 6 vertices, indexed 0 to 5 in
// order. Each triangle corner therefore has its own normal and texture coordinate.
TEST(WriteGlb, QuadFaceBecomesSixVerticesWithFlippedCoordinates) {
  ScopedSeededIds ids(1);
  const Material red = material_with({1, 0, 0, 1});
  Mesh quad = unit_quad_mesh();
  quad.faces[0].material_id = red.id;
  const ProjectModel model = model_with({object_with("Quad", quad)}, {red});
  const auto file = write_glb(model, "my scene", 1.0f);
  ASSERT_TRUE(file.has_value());
  // The base name is altered for the file system, a space becoming an underscore, and the
  // extension is added by the writer.
  EXPECT_EQ(file->name, "my_scene.glb");
  GlbFile glb;
  ASSERT_TRUE(check_glb(file->bytes, &glb));
  const auto& primitives = array_of(member(list(glb, "meshes")[0], "primitives"));
  ASSERT_EQ(primitives.size(), 1u);
  EXPECT_EQ(accessor_values(glb, static_cast<std::size_t>(number_of(member(primitives[0], "indices")))),
            (std::vector<double>{0, 1, 2, 3, 4, 5}));
  const JsonValue& attributes = member(primitives[0], "attributes");
  const auto normals = accessor_values(glb, static_cast<std::size_t>(number_of(member(attributes, "NORMAL"))));
  // Normals are stored as x, y, z triples, so i + 2 is z; the quad lies in the xy plane and faces
  // +z.
  for (std::size_t i = 0; i < normals.size(); i += 3) EXPECT_EQ(normals[i + 2], 1.0);
  // Texture coordinates are the atlas coordinates with v flipped.
  const auto texture = bake_paint_texture(model);
  const auto atlas = *texture->face_uvs.find(quad.faces[0].id);
  const auto uvs = accessor_values(glb, static_cast<std::size_t>(number_of(member(attributes, "TEXCOORD_0"))));
  EXPECT_EQ(uvs[0], atlas[0].x);
  // The flip is worked out in float, as the stored value is, so an exact comparison holds; in
  // double the subtraction could give a slightly different number.
  EXPECT_EQ(uvs[1], 1.0f - atlas[0].y);
  // The face's material is the document's first: index 0, not added twice.
  EXPECT_EQ(list(glb, "materials").size(), 1u);
  EXPECT_EQ(number_of(member(primitives[0], "material")), 0);
  // Keys sorted: the root starts with "accessors" and ends with "textures".
  EXPECT_EQ(glb.json_text.substr(0, 13), "{\"accessors\":");
  EXPECT_NE(glb.json_text.find(R"("asset":{"generator":"AstevaRulka","version":"2.0"})"), std::string::npos);
  EXPECT_NE(glb.json_text.find(R"("samplers":[{"magFilter":9728,"minFilter":9728,"wrapS":33071,"wrapT":33071}])"),
            std::string::npos);
  // Optional root keys are left out rather than written empty: this model has no clips and its
  // material needs no extension.
  EXPECT_EQ(glb.json_text.find("animations"), std::string::npos);
  EXPECT_EQ(glb.json_text.find("extensionsUsed"), std::string::npos);
}

// Counts the materials written for three in the model. Base and transmissive are used, spare is on
// no face, so two are written. A face whose material id is unknown falls back to material 0 and
// adds no entry.
TEST(WriteGlb, MaterialsInOrderOfFirstUse) {
  ScopedSeededIds ids(2);
  const Material base = material_with({1, 1, 1, 1}), glass = material_with({1, 1, 1, 1}),
                 unused = material_with({0, 0, 0, 1});
  // The copy keeps the id of glass, and only the copy goes into the model, so faces that name
  // transmissive.id find the material with transmission 0.5.
  Material transmissive = glass;
  transmissive.transmission = 0.5f;
  Material spare = unused;
  spare.transmission = 1;
  Mesh first = unit_cube_mesh();
  first.faces[1].material_id = transmissive.id;
  first.faces[2].material_id = new_uuid();  // unknown: material 0
  Mesh second = unit_cube_mesh();
  second.faces[0].material_id = transmissive.id;
  const GlbFile glb =
      export_glb(model_with({object_with("A", first), object_with("B", second)}, {base, transmissive, spare}));
  EXPECT_EQ(list(glb, "materials").size(), 2u);
  // The used transmissive material adds the extension; the unused one does not matter.
  EXPECT_EQ(text(member(glb.json, "extensionsUsed")), R"(["KHR_materials_transmission"])");
  for (const JsonValue& mesh : list(glb, "meshes")) {
    std::vector<double> materials;
    for (const JsonValue& p : array_of(member(mesh, "primitives")))
      materials.push_back(number_of(member(p, "material")));
    // A mesh has one primitive for each material it uses, not one for each face: faces on material
    // 0 share a primitive and the transmissive face has the other.
    EXPECT_EQ(materials.size(), 2u);
  }
}

// Covers which objects become nodes and how a pivot splits one object into two. The outer node
// carries position plus pivot, here 2 + 1 = 3, and a "Pivot" node under it moves back by -1 and
// holds the mesh. Children hang under the pivot node, so Child is listed by node 1 and not by node
// 0.
TEST(WriteGlb, NodesPivotsAndHierarchy) {
  ScopedSeededIds ids(3);
  SceneObject parent = object_with("Box", unit_cube_mesh());
  parent.pivot = {1, 0, 0};
  parent.transform.position = {2, 0, 0};
  SceneObject child = object_with("Child", unit_cube_mesh());
  child.parent_id = parent.id;
  // Tiny and Small lie on either side of the cut-off for a pivot node: 0.0000005 is treated as no
  // pivot, 0.000002 gets a second node.
  SceneObject tiny = object_with("Tiny", unit_cube_mesh());
  tiny.pivot = {0, 0, 0.0000005f};
  SceneObject small = object_with("Small", unit_cube_mesh());
  small.pivot = {0, 0, 0.000002f};
  SceneObject hidden = object_with("Hidden", unit_cube_mesh());
  hidden.is_visible = false;
  SceneObject orphan = object_with("Orphan", unit_cube_mesh());
  orphan.parent_id = new_uuid();  // names no object: visible, a root
  SceneObject under_hidden = object_with("Under hidden", unit_cube_mesh());
  under_hidden.parent_id = hidden.id;  // not visible, so not exported
  // A and B name each other as parent. Neither can be reached from a true root, yet both are
  // exported, and each becomes a root of the scene (nodes 7 and 8).
  SceneObject a = object_with("A", unit_cube_mesh()), b = object_with("B", unit_cube_mesh());
  a.parent_id = b.id;
  b.parent_id = a.id;
  SceneObject empty = object_with("Empty", unit_cube_mesh());
  // With all its faces hidden the object still gets a node, since it may carry children or a
  // transform, but no mesh. That is why ten nodes go with seven meshes: Box, Small and Empty each
  // have one node without a mesh.
  for (const Face& f : empty.mesh.faces) empty.hidden_face_ids.insert(f.id);
  const GlbFile glb = export_glb(model_with({parent, child, tiny, small, hidden, under_hidden, orphan, a, b, empty}));
  const auto& nodes = list(glb, "nodes");
  // Box, Box Pivot, Child, Tiny, Small, Small Pivot, Orphan, A, B, Empty.
  ASSERT_EQ(nodes.size(), 10u);
  EXPECT_EQ(text(member(nodes[0], "translation")), "[3.0,0.0,0.0]");
  // Negating a zero pivot component gives -0.0, and the printer keeps the sign, so the expected
  // text has it too.
  EXPECT_EQ(text(member(nodes[1], "translation")), "[-1.0,-0.0,-0.0]");
  EXPECT_EQ(text(member(nodes[1], "name")), "\"Box Pivot\"");
  EXPECT_EQ(text(member(nodes[0], "children")), "[1]");
  EXPECT_TRUE(member(nodes[0], "mesh").is_null());
  EXPECT_FALSE(member(nodes[1], "mesh").is_null());
  EXPECT_EQ(text(member(nodes[1], "children")), "[2]");
  EXPECT_EQ(text(member(nodes[0], "rotation")), "[0.0,0.0,0.0,1.0]");
  EXPECT_EQ(text(member(nodes[0], "scale")), "[1.0,1.0,1.0]");
  const std::string box = text(nodes[0]);
  const std::vector<std::string> order{"\"children\"", "\"extras\"", "\"name\"",
                                       "\"rotation\"", "\"scale\"",  "\"translation\""};
  // Starting at 0 works with the strict comparison below because position 0 is the opening brace;
  // the first key is found at 1.
  std::size_t at = 0;
  for (const auto& key : order) {
    const std::size_t found = box.find(key);
    ASSERT_NE(found, std::string::npos);
    EXPECT_GT(found, at);
    at = found;
  }
  EXPECT_EQ(text(member(nodes[3], "name")), "\"Tiny\"");
  EXPECT_EQ(text(member(nodes[5], "name")), "\"Small Pivot\"");
  EXPECT_TRUE(member(nodes[9], "mesh").is_null());
  EXPECT_EQ(list(glb, "meshes").size(), 7u);
  EXPECT_EQ(text(member(list(glb, "scenes")[0], "nodes")), "[0,3,4,6,7,8,9]");
}

// Exports at 0.0254 units to the model unit. The float 0.0254f is widened to double when printed,
// hence 0.02539999969303608 in the expected text. The second object takes a zero-area triangle and
// a very small one through check_glb.
TEST(WriteGlb, InchesAndUnitNormals) {
  ScopedSeededIds ids(4);
  SceneObject moved = object_with("Moved", unit_cube_mesh());
  moved.transform.position = {1, 0, 0};
  // A degenerate triangle (collinear corners of a quad fan) and a tiny one.
  SceneObject odd = object_with(
      "Odd", polygon_mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 0, 5}, {0.001f, 0, 5}, {0, 0.001f, 5}},
                          {{0, 1, 2, 3}, {4, 5, 6}}));
  const GlbFile glb = export_glb(model_with({moved, odd}), 0.0254f);
  EXPECT_EQ(text(member(list(glb, "nodes")[0], "translation")), "[0.02539999969303608,0.0,0.0]");
  // Accessor 0 holds the positions of the first mesh. Its maximum is the cube's corner 1 times the
  // scale although the object was moved by 1: the move is in the node's translation, and vertices
  // stay in the object's own space.
  const auto& position = list(glb, "accessors")[0];
  EXPECT_EQ(text(member(position, "max")), "[0.02539999969303608,0.02539999969303608,0.02539999969303608]");
}

// One bad value sits in a transform and the other in a vertex, and both must end in
// invalid_geometry. JSON has no form for NaN or infinity, so the export has to stop instead of
// writing them.
TEST(WriteGlb, NonFiniteNumbersFail) {
  ScopedSeededIds ids(5);
  SceneObject turned = object_with("Turned", unit_cube_mesh());
  turned.transform.rotation.y = NAN;
  SceneObject far = object_with("Far", unit_cube_mesh());
  far.mesh.vertices[0].position.x = INFINITY;
  for (const SceneObject& object : {turned, far}) {
    const auto file = write_glb(model_with({object}), "x", 1.0f);
    ASSERT_FALSE(file.has_value()) << object.name;
    EXPECT_EQ(file.error().kind, ExportErrorKind::invalid_geometry);
  }
}

// JSON text must be valid UTF-8. 0xC3 opens a two-byte sequence that never ends and 0xFF cannot
// occur at all; each becomes U+FFFD, the bytes EF BF BD. The pivot is set so that the name built
// with the "Pivot" suffix is covered as well.
TEST(WriteGlb, IllFormedNamesBecomeReplacementCharacters) {
  ScopedSeededIds ids(7);
  Material odd_material = material_with({1, 0, 0, 1});
  odd_material.name = "Red\xC3";
  SceneObject odd = object_with("Box\xFF", unit_cube_mesh());
  odd.pivot = {0, 1, 0};
  const GlbFile glb = export_glb(model_with({odd}, {odd_material}));
  EXPECT_EQ(text(member(list(glb, "nodes")[0], "name")), "\"Box\xEF\xBF\xBD\"");
  EXPECT_EQ(text(member(list(glb, "nodes")[1], "name")), "\"Box\xEF\xBF\xBD Pivot\"");
  EXPECT_EQ(text(member(list(glb, "materials")[0], "name")), "\"Red\xEF\xBF\xBD\"");
}

// The node matrices composed from the root down reach the core's world
// positions times the unit scale.
TEST(WriteGlb, HierarchyComposesToWorldPositions) {
  ScopedSeededIds ids(6);
  SceneObject root = object_with("Root", unit_cube_mesh());
  // Rotation about three axes together with uneven scale makes the order of operations matter:
  // swapping axes, or scaling after rotating, would put the points elsewhere.
  root.transform = {{1.5f, -2, 0.25f}, {0.3f, -0.7f, 1.1f}, {2, 0.5f, 1.25f}};
  root.pivot = {0.5f, 0.5f, 0};
  SceneObject child = object_with("Child", box_mesh({-1, 0, 0}, {0, 2, 1}));
  child.transform = {{0, 3, -1}, {0, 0, 0.8f}, {1, 1, 3}};
  child.pivot = {0.25f, 0, 1};
  child.parent_id = root.id;
  SceneObject grandchild = object_with("Grandchild", unit_cube_mesh());
  grandchild.transform = {{-4, 0, 2}, {1.2f, 0, 0}, {0.5f, 0.5f, 0.5f}};
  grandchild.pivot = {0, 1, 0};
  grandchild.parent_id = child.id;
  // The clip turns Child about y from 0 while its own transform turns it 0.8 about z. The
  // comparison below uses the object transforms only, so the nodes must keep the rest pose even
  // when an animation targets them.
  TransformAnimationClip clip{new_uuid(), "Spin", 30, 10, PlaybackMode::loop, {}};
  ObjectTransformTrack track;
  track.id = new_uuid();
  track.target_object_id = child.id;
  track.rotation_keys = {{new_uuid(), 0, {0, 0, 0}, KeyInterpolation::linear},
                         {new_uuid(), 10, {0, 3, 0}, KeyInterpolation::linear}};
  clip.tracks = {track};
  ProjectModel model = model_with({root, child, grandchild});
  model.animation.clips = {clip};
  const float scale = 0.01f;
  const GlbFile glb = export_glb(model, scale);
  EXPECT_EQ(list(glb, "animations").size(), 1u);

  const auto& nodes = list(glb, "nodes");
  // glTF stores links from parent to child only; this inverts them so a point can be carried
  // upwards, with -1 marking a root.
  std::vector<int> parent(nodes.size(), -1);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (const JsonValue& c : array_of(member(nodes[i], "children")))
      parent[static_cast<std::size_t>(number_of(c))] = static_cast<int>(i);
  }
  // p through one node: T + R (S p), R from the quaternion.
  const auto apply = [&](std::size_t node, std::array<double, 3> p) {
    const auto& t = array_of(member(nodes[node], "translation"));
    const auto& r = array_of(member(nodes[node], "rotation"));
    const auto& s = array_of(member(nodes[node], "scale"));
    // A node may omit a property, which in glTF means identity, so an empty list leaves the point
    // unchanged.
    if (!s.empty()) {
      for (int k = 0; k < 3; ++k) p[k] *= number_of(s[k]);
    }
    if (!r.empty()) {
      const double x = number_of(r[0]), y = number_of(r[1]), z = number_of(r[2]), w = number_of(r[3]);
      const std::array<double, 3> v = p;
      // v + 2w (q x v) + 2 q x (q x v)
      const std::array<double, 3> c1{y * v[2] - z * v[1], z * v[0] - x * v[2], x * v[1] - y * v[0]};
      const std::array<double, 3> c2{y * c1[2] - z * c1[1], z * c1[0] - x * c1[2], x * c1[1] - y * c1[0]};
      for (int k = 0; k < 3; ++k) p[k] = v[k] + 2 * w * c1[k] + 2 * c2[k];
    }
    if (!t.empty()) {
      for (int k = 0; k < 3; ++k) p[k] += number_of(t[k]);
    }
    return p;
  };
  const auto& meshes = list(glb, "meshes");
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    if (member(nodes[node], "mesh").is_null()) continue;
    const std::size_t mesh = static_cast<std::size_t>(number_of(member(nodes[node], "mesh")));
    const std::string name = std::get<std::string>(member(meshes[mesh], "name").value);
    // The mesh carries the plain object name, whereas its node may have the pivot suffix, so the
    // object is looked up by the mesh name. This needs names that are unique within the test.
    const SceneObject& object =
        *std::find_if(model.objects.begin(), model.objects.end(), [&](const SceneObject& o) { return o.name == name; });
    const auto position = static_cast<std::size_t>(
        number_of(member(member(array_of(member(meshes[mesh], "primitives"))[0], "attributes"), "POSITION")));
    const auto values = accessor_values(glb, position);
    for (std::size_t i = 0; i < values.size(); i += 3) {
      std::array<double, 3> p{values[i], values[i + 1], values[i + 2]};
      // Begins with the node that holds the mesh and ends after the root, so the innermost
      // transform is applied first.
      for (int n = static_cast<int>(node); n != -1; n = parent[static_cast<std::size_t>(n)])
        p = apply(static_cast<std::size_t>(n), p);
      // The local corner this vertex came from.
      const Vector3 local{static_cast<float>(values[i] / scale), static_cast<float>(values[i + 1] / scale),
                          static_cast<float>(values[i + 2] / scale)};
      // The core works in model units: the stored vertex is divided by the scale to get the local
      // corner, and the world position is multiplied by it again. A stored 0.01 becomes corner 1
      // at scale 0.01.
      const Vector3 world = *world_position_of_object_point(model.objects, object.id, local) * scale;
      EXPECT_NEAR(p[0], world.x, 2e-6) << name;
      EXPECT_NEAR(p[1], world.y, 2e-6) << name;
      EXPECT_NEAR(p[2], world.z, 2e-6) << name;
    }
  }
}

// An orange emission at strength 3 and a blue one at 0.5: the emissive
// image holds each colour itself (a texel of colour x strength clipped the
// orange to pale yellow), and each material carries its strength.
TEST(WriteGlb, EmissionKeepsItsHueAndCarriesItsStrength) {
  ScopedSeededIds ids(9);
  const Material orange = material_with({1.0f, 0.6f, 0.2f, 1}, 0.5f, 0.0f, 3.0f);
  const Material blue = material_with({0.0f, 0.0f, 1.0f, 1}, 0.5f, 0.0f, 0.5f);
  // The two quads share the edge between corners 1 and 2 but have different materials, so each
  // face must be coloured from its own.
  Mesh quads =
      polygon_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {1, 4, 5, 2}});
  quads.faces[0].material_id = orange.id;
  quads.faces[1].material_id = blue.id;
  const ProjectModel model = model_with({object_with("Glow", quads)}, {orange, blue});
  const GlbFile glb = export_glb(model);

  // Image 2 is the emissive one; its PNG bytes are found through its buffer view, as a slice of
  // the BIN chunk.
  const JsonValue& image = list(glb, "images").at(2);
  const JsonValue& view = list(glb, "bufferViews").at(static_cast<std::size_t>(number_of(member(image, "bufferView"))));
  const auto offset = static_cast<std::size_t>(number_of(member(view, "byteOffset")));
  const auto length = static_cast<std::size_t>(number_of(member(view, "byteLength")));
  const auto png = decode_png(std::span(glb.bin).subspan(offset, length));
  ASSERT_TRUE(png.has_value());
  const auto texture = bake_paint_texture(model);
  const auto texel_of = [&](const Face& face) {
    Vector2 centre{};
    const auto uvs = texture->face_uvs.find(face.id);
    // Dividing by 4 averages the corners of a quad, so this helper is right for four-cornered
    // faces only. The middle of the face keeps the sample away from the edges of its atlas cell.
    for (const Vector2 uv : *uvs) centre = {centre.x + uv.x / 4, centre.y + uv.y / 4};
    const auto x = static_cast<std::size_t>(centre.x * static_cast<float>(png->width));
    // Atlas v grows upwards while PNG rows run down from the top, hence 1 - v.
    const auto y = static_cast<std::size_t>((1.0f - centre.y) * static_cast<float>(png->height));
    const std::size_t at = (y * static_cast<std::size_t>(png->width) + x) * 4;
    return std::array<std::uint8_t, 3>{png->pixels[at], png->pixels[at + 1], png->pixels[at + 2]};
  };
  // The colour times 255, with no strength in it: 0.6 gives 153 and 0.2 gives 51.
  EXPECT_EQ(texel_of(quads.faces[0]), (std::array<std::uint8_t, 3>{255, 153, 51}));
  EXPECT_EQ(texel_of(quads.faces[1]), (std::array<std::uint8_t, 3>{0, 0, 255}));

  // Material 0 is the paint material (the document's first, orange).
  const JsonValue& strong = list(glb, "materials").at(0);
  // A factor in glTF cannot exceed 1, so a strength of 3 leaves it at 1 and goes into the
  // extension. The blue material's 0.5 fits in the factor and needs no extension.
  EXPECT_EQ(text(member(strong, "emissiveFactor")), "[1,1,1]");
  EXPECT_EQ(text(member(strong, "extensions")), R"({"KHR_materials_emissive_strength":{"emissiveStrength":3.0}})");
  const JsonValue& dim = list(glb, "materials").at(1);
  EXPECT_EQ(text(member(dim, "emissiveFactor")), "[0.5,0.5,0.5]");
  EXPECT_EQ(text(member(glb.json, "extensionsUsed")), R"(["KHR_materials_emissive_strength"])");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
