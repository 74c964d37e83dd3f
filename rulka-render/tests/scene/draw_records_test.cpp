/*
 * Checks how scene objects become drawable triangles and how a ViewportRenderer is brought up to
 * date with a document. The first tests call build_draw_list on small models and compare the
 * resulting triangles with the stored faces: corner order, materials, shades and UVs. The later
 * ones mostly pass a model to sync_scene_snapshot and read what it leaves in the renderer: a cage
 * of the stored faces, a display of the evaluated mesh, vertex and edge records, pivots and a pick
 * index. Several sync the same renderer repeatedly, since what is kept, remade or dropped between
 * calls is the thing under test. Selection and hover tests change the renderer through its own
 * functions and watch the studio's accumulated sample count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rulka/base/id_source.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/render/scene/scene_records.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using testing::empty_model;
using testing::mesh_of;
using testing::object_with_mesh;

constexpr Vector3 kUp{0, 1, 0};
// Shade of a triangle facing +y: 0.34 + 0.55 * 0.74763095.
constexpr float kUpShade = 0.34f + 0.55f * 0.74763095f;

// Compares each component on its own against an absolute tolerance, so a failure names the axis.
// It is for values that pass through trigonometry or shading; results that must be copied
// unchanged are compared exactly elsewhere.
void expect_near(Vector3 a, Vector3 b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A flat polygon of n corners on the plane y = 0, counter-clockwise seen
// from above.
Mesh flat_polygon(std::size_t n) {
  std::vector<Vector3> corners;
  std::vector<std::size_t> face;
  for (std::size_t i = 0; i < n; ++i) {
    // The angle runs negative because x towards -z is the counter-clockwise turn seen from +y. For
    // n = 4 the corners are about (1,0,0), (0,0,-1), (-1,0,0), (0,0,1), and the cross product of
    // the first two sides points to +y. The upward shade expected by the colour test is that of
    // this facing.
    const float a = -6.2831855f * static_cast<float>(i) / static_cast<float>(n);
    corners.push_back({std::cos(a), 0, std::sin(a)});
    face.push_back(i);
  }
  return mesh_of(corners, {face});
}

// Replaces only the objects. The materials that empty_model supplies stay, and tests here index
// them up to materials[2].
ProjectModel model_with(std::vector<SceneObject> objects) {
  ProjectModel model = empty_model();
  model.objects = std::move(objects);
  return model;
}

// GoogleTest builds a new fixture for each test, so ids_ is constructed with the same seed before
// each body runs and destroyed after it. No test inherits this object's state from the one before.
class DrawRecords : public ::testing::Test {
  ScopedSeededIds ids_{7};
};

// The ids of a triangle's corners in the object's own mesh.
std::array<Uuid, 3> corner_ids(const SceneObject& object, const DrawTriangle& triangle) {
  // A triangle's corners are indices into the vertex list it was flattened from. The lookup
  // therefore holds only for triangles of the stored mesh; a subdivided form has other vertices,
  // and its indices must not be used here.
  const auto id = [&](std::size_t c) { return object.mesh.vertices[triangle.vertices[c]].id; };
  return {id(0), id(1), id(2)};
}

TEST_F(DrawRecords, FanTriangulatesEveryFace) {
  // A polygon of n corners gives n - 2 triangles: 1, 2 and 5 for these sizes.
  for (std::size_t n : {3u, 4u, 7u}) {
    const ProjectModel model = model_with({object_with_mesh("P", flat_polygon(n))});
    // The second argument asks for the evaluated mesh instead of the stored one, the third for
    // material colours instead of one neutral colour.
    const DrawList list = build_draw_list(model, false, true);
    ASSERT_EQ(list.triangle_count(), n - 2) << n << " corners";
    const DrawnMesh& mesh = list.meshes[0];
    EXPECT_EQ(mesh.object_id, model.objects[0].id);
    const Face& face = model.objects[0].mesh.faces[0];
    // Triangle k - 1 of the fan is (0, k, k + 1). For n = 4, k = 1 gives (0, 1, 2) and k = 2 gives
    // (0, 2, 3), and both must name the face they came from.
    for (std::size_t k = 1; k + 1 < n; ++k) {
      const DrawTriangle triangle = draw_triangle(mesh, k - 1);
      EXPECT_EQ(corner_ids(model.objects[0], triangle),
                (std::array<Uuid, 3>{face.vertex_ids[0], face.vertex_ids[k], face.vertex_ids[k + 1]}));
      EXPECT_EQ(triangle_face_id(mesh, triangle), face.id);
    }
  }
}

// A face's triangles stay together in face order whatever materials the
// faces have (the flat form groups its triangles by material).
TEST_F(DrawRecords, TrianglesFollowFaceOrderAcrossMaterials) {
  ProjectModel model = model_with({object_with_mesh("B", testing::box_mesh(2))});
  Mesh& mesh = model.objects[0].mesh;
  // The six faces get materials 0, 1, 2, 0, 1, 2. Grouping by material would bring faces 0 and 3
  // together, so any leak of that grouping into the triangle numbers shows up below.
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) mesh.faces[f].material_id = model.materials[f % 3].id;
  const DrawList list = build_draw_list(model, true, true);
  ASSERT_EQ(list.triangle_count(), 12u);
  for (std::size_t k = 0; k < 12; ++k) {
    const DrawTriangle triangle = draw_triangle(list.meshes[0], k);
    // Each quad gives two neighbouring triangles, so triangle k belongs to face k / 2: triangle 7
    // is the second half of face 3, which has material 0. Both halves of a quad start at its
    // corner 0, which is why the first corner is compared without regard to which half it is.
    EXPECT_EQ(triangle.source_face, k / 2);
    EXPECT_EQ(triangle_material(list.meshes[0], triangle), mesh.faces[k / 2].material_id);
    EXPECT_EQ(corner_ids(model.objects[0], triangle)[0], mesh.faces[k / 2].vertex_ids[0]);
  }
}

TEST_F(DrawRecords, UnknownCornersDropTheirTriangles) {
  ProjectModel model = model_with({object_with_mesh("Q", flat_polygon(5))});
  Face& face = model.objects[0].mesh.faces[0];
  // A copy, because face refers into the model and is about to be edited; assigning the copy back
  // later restores the model itself.
  const Face original = face;
  face.vertex_ids[3] = new_uuid();  // used by triangles (0, 2, 3) and (0, 3, 4)
  // The stored and the evaluated mesh must drop the same triangles. Of (0, 1, 2), (0, 2, 3) and
  // (0, 3, 4) only the first avoids corner 3, so the one left must end in the original corner 2.
  for (const bool evaluated : {false, true}) {
    const DrawList list = build_draw_list(model, evaluated, true);
    ASSERT_EQ(list.triangle_count(), 1u);
    EXPECT_EQ(corner_ids(model.objects[0], draw_triangle(list.meshes[0], 0))[2], original.vertex_ids[2]);
  }

  face = original;
  // Corner 0 is shared by the whole fan, so losing it leaves no triangle, and the list counts as
  // empty although the model still has an object with a face.
  face.vertex_ids[0] = new_uuid();
  EXPECT_TRUE(build_draw_list(model, false, true).empty());
}

TEST_F(DrawRecords, ColoursComeFromMaterialsWithShading) {
  ProjectModel model = model_with({object_with_mesh("Q", flat_polygon(4))});
  const Vector3 first{model.materials[0].color.r, model.materials[0].color.g, model.materials[0].color.b};
  const Vector3 third{model.materials[2].color.r, model.materials[2].color.g, model.materials[2].color.b};
  Face& face = model.objects[0].mesh.faces[0];
  struct Case {
    const char* what;
    std::optional<Uuid> material;
    bool material_colours;
    bool no_materials;
    Vector3 base;
  };
  // Each row gives the base colour before shading. A missing or unknown material falls back to the
  // document's first one, a document without materials to a fixed colour, and switching material
  // colours off to another fixed colour, even for a face whose material is known.
  const Case cases[] = {
      {"no material: the first material", std::nullopt, true, false, first},
      {"a known material", model.materials[2].id, true, false, third},
      {"an unknown material: the first", new_uuid(), true, false, first},
      {"a document without materials", std::nullopt, true, true, {0.72f, 0.76f, 0.81f}},
      {"without material colours", model.materials[2].id, false, false, {0.78f, 0.82f, 0.88f}},
  };
  for (const Case& c : cases) {
    // Each case edits its own copy, so clearing the materials in one does not reach the next.
    ProjectModel copy = model;
    copy.objects[0].mesh.faces[0].material_id = c.material;
    if (c.no_materials) copy.materials.clear();
    const DrawList list = build_draw_list(copy, true, c.material_colours);
    ASSERT_EQ(list.triangle_count(), 2u) << c.what;
    const DrawTriangle triangle = draw_triangle(list.meshes[0], 0);
    // The polygon faces up, so each base is scaled by kUpShade, about 0.7512. Without material
    // colours the red part is 0.78 * 0.7512, about 0.586.
    expect_near(triangle_color(list.meshes[0], triangle), c.base * kUpShade);
    // The fallback changes the colour only. The triangle still reports the id its face stores, be
    // it empty or unknown.
    EXPECT_EQ(triangle_material(list.meshes[0], triangle), c.material) << c.what;
  }
  (void)face;
}

TEST_F(DrawRecords, DegenerateTrianglesAreKeptWithTheFlatShade) {
  const ProjectModel model =
      model_with({object_with_mesh("Line", mesh_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}))});
  const DrawList list = build_draw_list(model, false, false);
  ASSERT_EQ(list.triangle_count(), 1u);
  // With no direction to add, only the constant part of the shade remains: red is 0.78 * 0.34 =
  // 0.2652. The triangle stays in the list, so the count is 1 and not 0.
  expect_near(triangle_color(list.meshes[0], draw_triangle(list.meshes[0], 0)), Vector3{0.78f, 0.82f, 0.88f} * 0.34f);
  // The cross product of +x and -z is +y, the direction kUpShade is for. Swapping the two corners
  // turns the normal to -y and must give exactly the same shade.
  EXPECT_EQ(triangle_shade({0, 0, 0}, {1, 0, 0}, {0, 0, -1}), kUpShade);
  EXPECT_EQ(triangle_shade({0, 0, 0}, {0, 0, -1}, {1, 0, 0}), kUpShade);  // two-sided
}

TEST_F(DrawRecords, UvsComeFromTheActiveMapOrTheFace) {
  ProjectModel model = model_with({object_with_mesh("Q", flat_polygon(4))});
  SceneObject& object = model.objects[0];
  const Face& face = object.mesh.faces[0];
  // Coordinates are keyed by face id and listed in the face's corner order, one per corner. Four
  // different values make it visible which corners a triangle took.
  object.uv_workspace.maps[0].face_coordinates[face.id] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
  // Builds the list anew on each call, so an edit of the model made between two calls is seen.
  const auto uvs_of = [&](std::size_t k) {
    const DrawList list = build_draw_list(model, false, true);
    EXPECT_EQ(list.triangle_count(), 2u);
    return draw_triangle(list.meshes[0], k).uvs;
  };
  // Triangle 1 is (0, 2, 3), so it takes entries 0, 2 and 3 and skips the second.
  EXPECT_EQ(uvs_of(1), (std::array<Vector2, 3>{Vector2{0.1f, 0.2f}, {0.5f, 0.6f}, {0.7f, 0.8f}}));

  // An incomplete map entry falls back to the face's own corners.
  object.uv_workspace.maps[0].face_coordinates[face.id] = {{0.1f, 0.2f}};
  // Corner 0 does have a value in the map, yet the face's own is expected: an entry counts only
  // when it covers the whole face, and the two sources are not mixed within one face.
  EXPECT_EQ(uvs_of(0), (std::array<Vector2, 3>{face.uvs[0], face.uvs[1], face.uvs[2]}));

  // No map and incomplete own uvs: zeros.
  object.uv_workspace.maps.clear();
  // Three UVs remain for four corners. Triangle 0 uses corners 0, 1 and 2, which still have
  // theirs, but completeness is judged for the face, so its corners become zero.
  object.mesh.faces[0].uvs.pop_back();
  EXPECT_EQ(uvs_of(0), (std::array<Vector2, 3>{}));
}

// A map may still hold entries of faces the mesh lost (a file, an old edit):
// many more than the mesh has faces are passed over, not looped on.
TEST_F(DrawRecords, MapEntriesOfMissingFacesAreIgnored) {
  ProjectModel model = model_with({object_with_mesh("Q", flat_polygon(4))});
  SceneObject& object = model.objects[0];
  UvMap& map = object.uv_workspace.maps[0];
  // The strays all hold 0.9, a value absent from the real entry, so a triangle that picked up a
  // wrong entry would be noticed.
  for (int i = 0; i < 100; ++i) map.face_coordinates[new_uuid()] = {{0.9f, 0.9f}, {0.9f, 0.9f}, {0.9f, 0.9f}};
  map.face_coordinates[object.mesh.faces[0].id] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
  const DrawList list = build_draw_list(model, false, true);
  ASSERT_EQ(list.triangle_count(), 2u);
  EXPECT_EQ(draw_triangle(list.meshes[0], 1).uvs,
            (std::array<Vector2, 3>{Vector2{0.1f, 0.2f}, {0.5f, 0.6f}, {0.7f, 0.8f}}));
}

// A large mesh's faces are read in pieces on helper threads, each face's
// map entry looked up ahead of its use: every corner still draws what the
// active map gives that face, whether its entry is its own, incomplete or
// missing.
TEST_F(DrawRecords, EveryFaceOfALargeMeshDrawsItsActiveMapCoordinates) {
  ProjectModel model = model_with({object_with_mesh("T", build_torus_mesh(200, 0.3f))});
  SceneObject& object = model.objects[0];
  // Stops the test if the torus ever comes out small, since it would then pass without exercising
  // the large-mesh path it is meant for.
  ASSERT_GT(object.mesh.faces.size(), 16384u);
  object.uv_workspace = new_uv_workspace(object.mesh);
  UvMap& map = *active_uv_map(object.uv_workspace);
  std::size_t i = 0;
  // The loop header advances only i; the iterator is moved in the body, because erase already
  // returns the next entry. Thus i counts visited entries, erased ones included: 0, 11 and 22 are
  // removed, 7 and 14 lose one coordinate, and 77, a multiple of both, is removed.
  for (auto it = map.face_coordinates.begin(); it != map.face_coordinates.end(); ++i) {
    if (i % 11 == 0) {
      it = map.face_coordinates.erase(it);
      continue;
    }
    // The u value differs from entry to entry, so coordinates taken from a neighbouring face's
    // entry do not match.
    for (Vector2& uv : it->second) uv = {static_cast<float>(i) * 1e-5f, uv.y + 0.5f};
    if (i % 7 == 0) it->second.pop_back();
    ++it;
  }
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, model, 1);
  ASSERT_EQ(renderer.cage.meshes.size(), 1u);
  const DrawnMesh& run = renderer.cage.meshes[0];
  // The torus consists of quads, two triangles each, and none may be lost where the work is
  // divided.
  ASSERT_EQ(run.triangle_count(), 2 * object.mesh.faces.size());
  for (std::size_t k = 0; k < run.triangle_count(); ++k) {
    const DrawTriangle triangle = draw_triangle(run, k);
    const Face& face = object.mesh.faces[triangle.source_face];
    // The reference result is looked up one face at a time by the document's own function, which
    // settles own, incomplete and missing entries without the threaded path.
    const std::vector<Vector2> expected = face_uv_coordinates(map, face);
    for (std::size_t c = 0; c < 3; ++c) {
      // The triangle knows its corner as a vertex index, while the expected coordinates are in the
      // face's corner order. The position of the vertex id in the face links the two.
      const auto corner =
          std::find(face.vertex_ids.begin(), face.vertex_ids.end(), object.mesh.vertices[triangle.vertices[c]].id);
      ASSERT_NE(corner, face.vertex_ids.end());
      ASSERT_EQ(triangle.uvs[c], expected[corner - face.vertex_ids.begin()]) << "triangle " << k;
    }
  }
}

TEST_F(DrawRecords, HiddenObjectsAndUnplaceableObjectsGiveNoRecords) {
  SceneObject grandparent = object_with_mesh("G", testing::box_mesh(1));
  SceneObject parent = object_with_mesh("P", testing::box_mesh(1));
  SceneObject child = object_with_mesh("C", testing::box_mesh(1));
  // A chain of three, G above P above C, so a change to one object can be followed down to those
  // below it.
  parent.parent_id = grandparent.id;
  child.parent_id = parent.id;
  struct Case {
    const char* what;
    bool grandparent_visible;
    bool parent_visible;
    bool orphan;
    std::size_t objects_drawn;
  };
  // The last column counts objects still drawn. Visibility and placement are inherited downwards
  // only: hiding P takes C with it and leaves G, and giving P an unknown parent removes the same
  // two.
  const Case cases[] = {
      {"all visible", true, true, false, 3},
      {"hidden grandparent hides all", false, true, false, 0},
      {"hidden parent hides parent and child", true, false, false, 1},
      {"a parent id naming no object cannot be placed", true, true, true, 1},
  };
  for (const Case& c : cases) {
    ProjectModel model = model_with({grandparent, parent, child});
    model.objects[0].is_visible = c.grandparent_visible;
    model.objects[1].is_visible = c.parent_visible;
    if (c.orphan) {
      model.objects[1].parent_id = new_uuid();  // the parent, and through it the child
    }
    ViewportRenderer renderer;
    sync_scene_snapshot(renderer, model);
    // A box has 6 quads, so 12 triangles, along with 8 vertices and 12 edges. With three objects
    // drawn that makes 36 triangles, 24 vertex records and 36 edge records. An object left out
    // must be missing from each of the lists, pivots included.
    EXPECT_EQ(renderer.cage.triangle_count(), 12 * c.objects_drawn) << c.what;
    EXPECT_EQ(renderer.display.triangle_count(), 12 * c.objects_drawn) << c.what;
    EXPECT_EQ(renderer.vertex_records.size(), 8 * c.objects_drawn) << c.what;
    EXPECT_EQ(renderer.edge_records.size(), 12 * c.objects_drawn) << c.what;
    EXPECT_EQ(renderer.pivot_positions.size(), c.objects_drawn) << c.what;
    EXPECT_EQ(renderer.pivot_frames.size(), c.objects_drawn) << c.what;
  }
}

TEST_F(DrawRecords, ChildrenArePlacedThroughTheirParentsOnceEach) {
  SceneObject parent = object_with_mesh("P", testing::box_mesh(2));
  parent.transform.position = {1, 2, 3};
  // Rotation on three axes, uneven scale and an off-centre pivot do not commute, so applying them
  // in a wrong order moves the child's vertices.
  parent.transform.rotation = {0.3f, -0.7f, 1.1f};
  parent.transform.scale = {2, 0.5f, 1.5f};
  parent.pivot = {0.25f, 0, -0.5f};
  SceneObject child = object_with_mesh("C", testing::box_mesh(1));
  child.parent_id = parent.id;
  child.transform.position = {0, 1, 0};
  child.transform.rotation = {0, 0.4f, 0};
  const ProjectModel model = model_with({parent, child});
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, model);
  ASSERT_EQ(renderer.vertex_records.size(), 16u);
  for (std::size_t i = 0; i < 8; ++i) {
    const Vertex& vertex = model.objects[1].mesh.vertices[i];
    const auto expected = world_position_of_object_point(model.objects, child.id, vertex.position);
    ASSERT_TRUE(expected);
    // Vertex records follow object order: the parent's eight come first, so the child's vertex i
    // is record 8 + i.
    expect_near(renderer.vertex_records[8 + i].position, *expected);
  }
  // A two-object cycle: each object is placed through the other once.
  ProjectModel cycle = model;
  // The child already names the parent, so this closes the loop. Both objects must still be drawn,
  // and placed just as world_position_of_object_point places them; the two routines have to break
  // a cycle in the same way.
  cycle.objects[0].parent_id = child.id;
  sync_scene_snapshot(renderer, cycle);
  ASSERT_EQ(renderer.vertex_records.size(), 16u);
  const auto expected =
      world_position_of_object_point(cycle.objects, parent.id, cycle.objects[0].mesh.vertices[0].position);
  ASSERT_TRUE(expected);
  expect_near(renderer.vertex_records[0].position, *expected);
}

// Faces may carry no UV corners; the snapshot that keeps unchanged objects
// tells them apart by their contents all the same.
TEST_F(DrawRecords, FacesWithoutUvCornersAreKeptAndRedrawnByTheirContents) {
  ProjectModel model = model_with({object_with_mesh("B", testing::box_mesh(2))});
  for (Face& face : model.objects[0].mesh.faces) face.uvs = std::vector<Vector2>{};
  ViewportRenderer renderer;
  // The revision is what allows forms to be kept for the next call; a model synced without one is
  // flattened afresh.
  sync_scene_snapshot(renderer, model, 1);
  EXPECT_EQ(renderer.display.triangle_count(), 12u);
  // Unchanged at the next revision: the same flat form is kept.
  const std::uint64_t kept = renderer.display.meshes[0].placed->serial;
  // The number is new though nothing was edited, so the revision alone cannot decide. The object's
  // contents are compared, here with UV lists that are empty.
  sync_scene_snapshot(renderer, model, 2);
  EXPECT_EQ(renderer.display.meshes[0].placed->serial, kept);
  // A moved corner is a new form.
  model.objects[0].mesh.vertices[0].position.x += 0.5f;
  sync_scene_snapshot(renderer, model, 3);
  EXPECT_NE(renderer.display.meshes[0].placed->serial, kept);
  EXPECT_EQ(renderer.display.triangle_count(), 12u);
}

TEST_F(DrawRecords, CageLeavesHiddenFacesOutAndDisplayShowsTheEvaluatedMesh) {
  ProjectModel model = model_with({object_with_mesh("B", testing::box_mesh(2))});
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, model);
  // Without subdivision the display draws the cage's own triangles.
  ASSERT_EQ(renderer.display.meshes.size(), 1u);
  // Equal pointers, not merely equal contents: one placed form serves both lists.
  EXPECT_EQ(renderer.cage.meshes[0].placed, renderer.display.meshes[0].placed);

  const Uuid hidden = model.objects[0].mesh.faces[2].id;
  model.objects[0].hidden_face_ids.insert(hidden);
  sync_scene_snapshot(renderer, model);
  // Hiding one quad takes away its two triangles, 12 - 2 = 10. The display drops it as well, and
  // the two lists go on sharing one placed form.
  EXPECT_EQ(renderer.cage.triangle_count(), 10u);
  EXPECT_EQ(renderer.display.triangle_count(), 10u);
  EXPECT_EQ(renderer.cage.meshes[0].placed, renderer.display.meshes[0].placed);
  for (std::size_t k = 0; k < 10; ++k) {
    EXPECT_NE(triangle_face_id(renderer.cage.meshes[0], draw_triangle(renderer.cage.meshes[0], k)), hidden);
  }
  // Its vertices and edges stay.
  EXPECT_EQ(renderer.vertex_records.size(), 8u);
  EXPECT_EQ(renderer.edge_records.size(), 12u);

  model.objects[0].hidden_face_ids.clear();
  // One level splits each of the 6 quads into 4. The display then has a form of its own with 24
  // quads, or 48 triangles, while the cage keeps the 12 of the stored mesh.
  model.objects[0].subdivision_level = 1;
  sync_scene_snapshot(renderer, model);
  EXPECT_EQ(renderer.cage.triangle_count(), 12u);
  EXPECT_EQ(renderer.display.triangle_count(), 48u);  // 24 quads
  // Subdivided faces are no stored faces: no selection names them.
  EXPECT_FALSE(renderer.display.meshes[0].stored_faces);
  EXPECT_FALSE(triangle_face_id(renderer.display.meshes[0], draw_triangle(renderer.display.meshes[0], 0)));
}

// A second synchronisation at the revision the flat forms were read at (the
// textures switched, say) flattens nothing; at a new revision only the
// objects an edit changed are flattened anew (the others keep their flat
// and placed forms), a model given without a revision is flattened for
// itself, and what a revision no longer draws is dropped.
TEST_F(DrawRecords, FlatFormsAreKeptForTheRevisionTheyWereReadAt) {
  SceneObject plain = object_with_mesh("B", testing::box_mesh(2));
  SceneObject smooth = object_with_mesh("S", testing::box_mesh(2));
  smooth.subdivision_level = 1;
  ProjectModel model = model_with({plain, smooth});
  ViewportRenderer renderer;
  // A placed form made anew has a new serial (a flat form made anew may
  // reuse the memory of the one it replaces).
  const auto serials = [&] {
    // The plain box's display is not listed because it shares the cage's form; only the subdivided
    // box has a separate one.
    return std::array<std::uint64_t, 3>{renderer.cage.meshes[0].placed->serial, renderer.cage.meshes[1].placed->serial,
                                        renderer.display.meshes[1].placed->serial};
  };
  sync_scene_snapshot(renderer, model, 5);
  EXPECT_EQ(renderer.snapshot_revision, 5u);
  const auto at_five = serials();
  // Kept only to be compared by address. It stays meaningful while the renderer holds that flat
  // form, which the checks at revisions 6 and 7 confirm.
  const FlatMesh* smooth_flat = renderer.display.meshes[1].placed->flat.get();
  // A drawing option changes while the model and revision do not, so the serials must stay the
  // same.
  renderer.material_colours = false;
  sync_scene_snapshot(renderer, model, 5);
  EXPECT_EQ(serials(), at_five);
  EXPECT_EQ(renderer.display.meshes[1].placed->flat->triangle_count(), 48u);

  // An edit of the plain box only: its flat and placed forms are made anew.
  const Vector3 moved = model.objects[0].mesh.vertices[0].position + Vector3{0, 0.25f, 0};
  model.objects[0].mesh.vertices[0].position = moved;
  sync_scene_snapshot(renderer, model, 6);
  const auto at_six = serials();
  EXPECT_NE(at_six[0], at_five[0]);
  EXPECT_EQ(at_six[1], at_five[1]);
  EXPECT_EQ(at_six[2], at_five[2]);
  EXPECT_EQ(renderer.display.meshes[1].placed->flat.get(), smooth_flat);
  // The box has not been moved, so its first world position equals the edited local one exactly.
  EXPECT_EQ(renderer.cage.meshes[0].placed->world[0], moved);
  const FlatMesh& plain_flat = *renderer.cage.meshes[0].placed->flat;
  EXPECT_TRUE(std::find(plain_flat.positions.begin(), plain_flat.positions.end(), moved) != plain_flat.positions.end());
  // Moving the smooth box keeps its flat forms, not their placed forms.
  model.objects[1].transform.position.x += 1.0f;
  sync_scene_snapshot(renderer, model, 7);
  // A flat form is in the object's own space, so a translation leaves it valid; only the world
  // positions in the placed form have to be remade.
  EXPECT_EQ(renderer.display.meshes[1].placed->flat.get(), smooth_flat);
  EXPECT_NE(serials()[2], at_five[2]);
  const auto at_seven = serials();
  sync_scene_snapshot(renderer, model);
  EXPECT_FALSE(renderer.snapshot_revision);
  // Without a revision nothing is reused, not even for an unchanged model, and the recorded
  // revision is emptied so that a later call cannot take these forms for those of revision 7.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(serials()[i], at_seven[i]);
  EXPECT_EQ(renderer.cage_meshes.entries.size(), 2u) << "a model without a revision leaves the kept ones";

  model.objects.pop_back();
  sync_scene_snapshot(renderer, model, 8);
  EXPECT_EQ(renderer.cage_meshes.entries.size(), 1u);
  // The remaining box is not subdivided and draws its cage form, so it has no entry among the
  // display meshes.
  EXPECT_TRUE(renderer.display_meshes.entries.empty());
  drop_cached_meshes(renderer);
  EXPECT_TRUE(renderer.cage_meshes.entries.empty());
}

// The display of an object whose faces carry paint grids draws them, with
// the material colours only and without a material atlas; the cage never
// does.
TEST_F(DrawRecords, DisplayOfPaintGridsIsMarked) {
  ProjectModel model = model_with({object_with_mesh("B", testing::box_mesh(2))});
  Face& face = model.objects[0].mesh.faces[3];
  StoredGrid grid;
  grid.columns = 2;
  grid.rows = 2;
  grid.subdivisions = 2;
  // One material per cell, 2 columns by 2 rows, hence 4.
  grid.cells.assign(4, model.materials[1].id);
  face.paint_grid = grid;
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, model);
  EXPECT_TRUE(renderer.display.meshes[0].paint_grids);
  EXPECT_FALSE(renderer.cage.meshes[0].paint_grids);
  // Nothing is added to the triangles: a box is 12 of them.
  EXPECT_EQ(renderer.display.triangle_count(), 12u);
  renderer.material_colours = false;
  sync_scene_snapshot(renderer, model);
  EXPECT_FALSE(renderer.display.meshes[0].paint_grids);
  // Switched back on so that the atlas is the only thing left to turn the grids off. Each of the
  // two conditions is tested by itself.
  renderer.material_colours = true;
  model.objects[0].uv_workspace.material_atlas = MaterialAtlas{};
  sync_scene_snapshot(renderer, model);
  EXPECT_FALSE(renderer.display.meshes[0].paint_grids);
}

// Every cage corner and edge end the pick index links is the linked vertex
// record's position, bit for bit, through parents, hidden faces, unknown
// corners and a resync into the same renderer; the flags follow repeats.
TEST_F(DrawRecords, PickIndexLinksCornersAndEndsToVertexRecords) {
  SceneObject parent = object_with_mesh("P", testing::box_mesh(2));
  parent.transform.position = {1, 2, 3};
  parent.transform.rotation = {0.3f, -0.7f, 1.1f};
  SceneObject child = object_with_mesh("C", flat_polygon(6));
  child.parent_id = parent.id;
  child.transform.scale = {2, 0.5f, 1.5f};
  // The hexagon's fan is (0, 1, 2), (0, 2, 3), (0, 3, 4) and (0, 4, 5); without corner 3 the first
  // and last remain. With one box face hidden as well, triangle numbers and links no longer line
  // up with plain face counts.
  child.mesh.faces[0].vertex_ids[3] = new_uuid();  // drops the triangles using it
  parent.hidden_face_ids.insert(parent.mesh.faces[1].id);
  struct Case {
    const char* what;
    int repeat;  // 0 none, 1 a vertex id, 2 an edge id, 3 a face id, 4 an object id
    bool vertices, edges, faces, objects;
  };
  // A repeated vertex, edge or face id clears its own flag only. A repeated object id clears all
  // four, since an element can then no longer be told apart by its object.
  const Case cases[] = {
      {"ids once", 0, true, true, true, true},
      {"a vertex id twice", 1, false, true, true, true},
      {"an edge id twice", 2, true, false, true, true},
      {"a face id twice", 3, true, true, false, true},
      {"an object id twice", 4, false, false, false, false},
  };
  // One renderer serves all the cases, so links left over from the previous model would be caught.
  ViewportRenderer renderer;
  for (const Case& c : cases) {
    ProjectModel model = model_with({parent, child});
    Mesh& box = model.objects[0].mesh;
    // The faces and edges still name the old id of vertex 5, which now belongs to no vertex, so
    // their triangles and edges are left out. The sizes below are therefore compared with the
    // renderer's own record counts, not with fixed numbers.
    if (c.repeat == 1) box.vertices[5].id = box.vertices[2].id;
    if (c.repeat == 2) box.edges[7].id = box.edges[1].id;
    // Face 1 is the hidden one, so both faces sharing this id are drawn.
    if (c.repeat == 3) box.faces[4].id = box.faces[0].id;
    if (c.repeat == 4) {
      SceneObject twin = object_with_mesh("T", testing::box_mesh(1));
      twin.id = parent.id;
      // Growing the list may move the objects, so the reference box must not be used after this.
      model.objects.push_back(twin);
    }
    sync_scene_snapshot(renderer, model);
    const SnapshotPickIndex& index = renderer.pick_index;
    ASSERT_TRUE(index.built) << c.what;
    ASSERT_EQ(index.vertex_count, renderer.vertex_records.size()) << c.what;
    ASSERT_EQ(index.cage_links.size(), renderer.cage.triangle_count()) << c.what;
    ASSERT_EQ(index.edge_ends.size(), renderer.edge_records.size()) << c.what;
    // Compares bytes, which is stricter than ==: it also tells 0 from -0. A link has to lead to
    // the same computed position, not to one close to it.
    const auto same_bits = [](const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (std::size_t i = 0; i < renderer.cage.triangle_count(); ++i) {
      // A face's triangles run without a break, each face after the one
      // before, and the face names the triangle's ids.
      const std::uint32_t face = index.cage_links[i].face;
      ASSERT_LT(face, index.faces.size()) << c.what;
      const std::uint32_t previous = i == 0 ? face : index.cage_links[i - 1].face;
      EXPECT_TRUE(i == 0 ? face == 0 : face == previous || face == previous + 1) << c.what;
      // Turns a number counted over the whole cage into a mesh and a triangle within it. In the
      // first case the box has 10 visible triangles, so i = 10 is mesh 1, triangle 0.
      const auto [m, k] = renderer.cage.locate(i);
      const DrawnMesh& mesh = renderer.cage.meshes[m];
      const DrawTriangle triangle = draw_triangle(mesh, k);
      EXPECT_EQ(index.faces[face], (PickFace{static_cast<std::uint32_t>(m), triangle.source_face})) << c.what;
      const TriangleIds ids = triangle_ids(renderer.cage, i);
      EXPECT_EQ(ids.object_id, mesh.object_id) << c.what;
      EXPECT_EQ(ids.face_id, (*mesh.face_ids)[triangle.source_face]) << c.what;
      for (std::size_t corner = 0; corner < 3; ++corner) {
        const std::uint32_t v = index.cage_links[i].corners[corner];
        ASSERT_LT(v, renderer.vertex_records.size());
        EXPECT_TRUE(same_bits(renderer.vertex_records[v].position, triangle.positions[corner])) << c.what;
        EXPECT_EQ(renderer.vertex_records[v].object_id, mesh.object_id) << c.what;
      }
    }
    // Every face listed has records.
    EXPECT_EQ(index.faces.size(), index.cage_links.empty() ? 0 : index.cage_links.back().face + 1) << c.what;
    for (std::size_t i = 0; i < renderer.edge_records.size(); ++i) {
      for (std::size_t k = 0; k < 2; ++k) {
        const std::uint32_t v = index.edge_ends[i][k];
        ASSERT_LT(v, renderer.vertex_records.size());
        EXPECT_TRUE(same_bits(renderer.vertex_records[v].position, renderer.edge_records[i].positions[k])) << c.what;
      }
    }
    EXPECT_EQ(index.vertex_ids_once, c.vertices) << c.what;
    EXPECT_EQ(index.edge_ids_once, c.edges) << c.what;
    EXPECT_EQ(index.face_runs_once, c.faces) << c.what;
    EXPECT_EQ(index.object_runs_once, c.objects) << c.what;
    // The box's runs tell the studio whether its face ids repeat.
    EXPECT_EQ(renderer.cage.meshes[0].face_ids_distinct, c.repeat != 3) << c.what;
    EXPECT_EQ(renderer.display.meshes[0].face_ids_distinct, c.repeat != 3) << c.what;
  }
}

// A large mesh's repeats are found wherever the two elements lie (its ids'
// hashes are looked at in groups), and a mesh without any has none.
TEST_F(DrawRecords, RepeatsAnywhereInALargeMeshAreFound) {
  const Mesh torus = build_torus_mesh(136, 0.3f);
  ASSERT_GT(torus.faces.size(), 8192u);
  const std::size_t faces = torus.faces.size();
  const std::size_t edges = torus.edges.size();
  struct Case {
    const char* what;
    bool edge;  // else a face
    std::size_t first, second;
  };
  // Equal positions mean that nothing is repeated. The others place the two elements side by side,
  // far apart and at both ends, so a search confined to one group or missing the borders would
  // fail.
  const Case cases[] = {
      {"no repeat", false, 0, 0},
      {"the first and last face", false, 0, faces - 1},
      {"two faces in the middle", false, faces / 2, faces / 2 + 1},
      {"the first and last edge", true, 0, edges - 1},
      {"two edges apart", true, edges / 3, 2 * edges / 3},
  };
  ViewportRenderer renderer;
  for (const Case& c : cases) {
    SceneObject object = object_with_mesh("T", torus);
    Mesh& mesh = object.mesh;
    if (c.first != c.second) {
      if (c.edge) mesh.edges[c.second].id = mesh.edges[c.first].id;
      if (!c.edge) mesh.faces[c.second].id = mesh.faces[c.first].id;
    }
    const bool repeat = c.first != c.second;
    sync_scene_snapshot(renderer, model_with({object}));
    // A repeat among edges must not clear the face flags, nor one among faces the edge flag.
    EXPECT_EQ(renderer.pick_index.edge_ids_once, !(repeat && c.edge)) << c.what;
    EXPECT_EQ(renderer.pick_index.face_runs_once, !(repeat && !c.edge)) << c.what;
    EXPECT_EQ(renderer.cage.meshes[0].face_ids_distinct, !(repeat && !c.edge)) << c.what;
  }
}

TEST_F(DrawRecords, EmptyDocumentGivesEmptyListsAndTheSmallestOverlay) {
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, empty_model());
  EXPECT_TRUE(renderer.cage.empty());
  EXPECT_TRUE(renderer.vertex_records.empty());
  EXPECT_TRUE(renderer.scene_nodes.empty());
  // The capacity does not shrink to nothing: for no elements it is 6 * 1 + 256 = 262, and for 8
  // and 12 it is 6 * 44 + 256 = 520.
  EXPECT_EQ(snapshot_overlay_capacity(0, 0), 262u);
  EXPECT_EQ(snapshot_overlay_capacity(8, 12), 6u * 44 + 256);
  EXPECT_EQ(renderer.grid_extent, GridExtent{});
}

TEST_F(DrawRecords, EdgesWithMissingEndsAreLeftOut) {
  ProjectModel model = model_with({object_with_mesh("B", testing::box_mesh(2))});
  model.objects[0].mesh.edges[3].vertex_ids[1] = new_uuid();
  // This edge has just one end left, unlike edge 3, whose second id names no vertex. Both kinds
  // must be passed over without reading a missing end.
  model.objects[0].mesh.edges[5].vertex_ids.pop_back();
  const ObjectIndex index = index_objects_by_id(model.objects);
  const auto edges = collect_edge_records(model.objects, index);
  ASSERT_EQ(edges.size(), 10u);
  // The records close up in order: edges 0, 1, 2, 4, 6 and so on, so record 3 is edge 4 and 12 - 2
  // = 10 remain.
  EXPECT_EQ(edges[3].edge_id, model.objects[0].mesh.edges[4].id);
  EXPECT_EQ(collect_vertex_records(model.objects, index).size(), 8u);
}

TEST_F(DrawRecords, PivotFramesFollowTheLocalAxes) {
  SceneObject object = object_with_mesh("B", testing::box_mesh(2));
  object.transform.position = {1, 0, 0};
  object.transform.rotation = {0, 0, 1.5707964f};
  object.transform.scale = {2, 2, 2};
  object.pivot = {0, 1, 0};
  const ProjectModel model = model_with({object});
  const ObjectIndex index = index_objects_by_id(model.objects);
  const auto frames = index_pivot_frames(model.objects, index);
  const PivotFrame& frame = frames.at(object.id);
  // The pivot is added to the position without being turned or scaled: (1, 0, 0) + (0, 1, 0) = (1,
  // 1, 0). Rotation and scale act around it.
  expect_near(frame[0], {1, 1, 0});
  // The next entry is the end of the local x axis seen from the pivot. A quarter turn about z puts
  // x onto y and the scale makes it 2 long, which gives (1, 3, 0).
  expect_near(frame[1], Vector3{1, 1, 0} + Vector3{0, 2, 0});  // local x turned onto y, scaled
  expect_near(index_world_pivots(model.objects, index).at(object.id), {1, 1, 0});
}

TEST_F(DrawRecords, SceneCameraAndNodes) {
  SceneObject camera = object_with_mesh("Camera", Mesh{});
  camera.components = SceneComponents{};
  camera.components->camera = SceneCamera{};
  camera.transform.position = {0, 0, 5};
  SceneObject light = object_with_mesh("Light", Mesh{});
  light.components = SceneComponents{};
  light.components->light = SceneLight{};
  SceneObject plain = object_with_mesh("Plain", testing::box_mesh(1));
  const ProjectModel base = model_with({camera, light, plain});

  struct Case {
    const char* what;
    std::optional<Uuid> scene_camera;
    bool has_view;
    std::size_t nodes;
  };
  // Cameras and lights have nodes, the plain box has none, so the full count is 2. The object
  // chosen as scene camera loses its node even when it is the light and gives no view; an id that
  // names no object takes nothing away.
  const Case cases[] = {
      {"no scene camera", std::nullopt, false, 2},
      {"the camera object", camera.id, true, 1},
      {"a missing object", new_uuid(), false, 2},
      {"an object without a camera", light.id, false, 1},
  };
  for (const Case& c : cases) {
    ProjectModel model = base;
    model.render_settings.scene_camera_id = c.scene_camera;
    ViewportRenderer renderer;
    // A view is put in beforehand, so the cases without one prove that the sync removes an old
    // view and does not merely leave it unset.
    renderer.camera.scene_view = SceneCameraView{};
    sync_scene_snapshot(renderer, model);
    EXPECT_EQ(renderer.camera.scene_view.has_value(), c.has_view) << c.what;
    EXPECT_EQ(renderer.scene_nodes.size(), c.nodes) << c.what;
    for (const SceneNodeRecord& node : renderer.scene_nodes) {
      EXPECT_TRUE(!c.scene_camera || node.object_id != *c.scene_camera) << c.what;
    }
    if (c.has_view) expect_near(renderer.camera.scene_view->position, {0, 0, 5});
  }
}

TEST_F(DrawRecords, SelectionAndHoverChangesRestartAccumulation) {
  const Uuid a = new_uuid();
  const Uuid b = new_uuid();
  ViewportRenderer renderer;
  SelectionState selection;
  selection.mode = SelectionMode::face;
  selection.face_ids = {a, b};
  // Any value other than 0 would do as a marker: a restart sets the count to 0, and an ignored
  // change leaves 5.
  renderer.studio.accumulated_samples = 5;
  sync_renderer_selection(renderer, selection);
  EXPECT_EQ(renderer.studio.accumulated_samples, 0u);

  renderer.studio.accumulated_samples = 5;
  SelectionState reordered = selection;
  reordered.face_ids.clear();
  // The same two ids inserted in the other order are the same selection and must not throw away
  // the samples gathered so far.
  reordered.face_ids.insert(b);
  reordered.face_ids.insert(a);
  sync_renderer_selection(renderer, reordered);
  EXPECT_EQ(renderer.studio.accumulated_samples, 5u);
  // The selected set is unchanged, but which face is active counts as a change too.
  reordered.active_face_id = a;
  sync_renderer_selection(renderer, reordered);
  EXPECT_EQ(renderer.studio.accumulated_samples, 0u);

  const Uuid object = new_uuid();
  struct Case {
    const char* what;
    ViewportPick from;
    ViewportPick to;
    bool change;
  };
  // Only what matters to the kind of pick is compared: no ids for nothing, the object alone for an
  // object pick. A different kind is a change even when both ids agree.
  const Case cases[] = {
      {"nothing to nothing", {}, {ViewportPick::Kind::nothing, object, a}, false},
      {"face to another face", {ViewportPick::Kind::face, object, a}, {ViewportPick::Kind::face, object, b}, true},
      {"object mode, other point",
       {ViewportPick::Kind::object, object, a},
       {ViewportPick::Kind::object, object, b},
       false},
      {"vertex to face", {ViewportPick::Kind::vertex, object, a}, {ViewportPick::Kind::face, object, a}, true},
  };
  for (const Case& c : cases) {
    // Written directly, not through set_hover_target, so that preparing a case does not itself
    // restart the accumulation.
    renderer.hover_pick = c.from;
    renderer.studio.accumulated_samples = 5;
    set_hover_target(renderer, c.to);
    EXPECT_EQ(renderer.studio.accumulated_samples == 0, c.change) << c.what;
  }
}

TEST_F(DrawRecords, SelectedElementPositionsFollowTheMode) {
  const ProjectModel model = model_with({object_with_mesh("B", testing::box_mesh(2))});
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, model);
  const Mesh& mesh = model.objects[0].mesh;
  SelectionState selection;
  // The id sets are all filled at once, so the mode alone decides which of them is read.
  selection.object_ids = {model.objects[0].id};
  selection.vertex_ids = {mesh.vertices[0].id};
  selection.edge_ids = {mesh.edges[0].id, mesh.edges[1].id};
  selection.face_ids = {mesh.faces[0].id};
  // An object gives its 8 vertices, two edges give two ends each, and a quad gives the 3 corners
  // of both its triangles, 6 in all, with shared corners repeated. Paint mode follows the faces
  // and scene mode the objects; camera mode selects no elements.
  const std::pair<SelectionMode, std::size_t> cases[] = {
      {SelectionMode::object, 8}, {SelectionMode::vertex, 1}, {SelectionMode::edge, 4},  {SelectionMode::face, 6},
      {SelectionMode::paint, 6},  {SelectionMode::camera, 0}, {SelectionMode::scene, 8},
  };
  for (const auto& [mode, count] : cases) {
    selection.mode = mode;
    sync_renderer_selection(renderer, selection);
    EXPECT_EQ(selected_element_positions(renderer).size(), count) << static_cast<int>(mode);
  }
}

TEST_F(DrawRecords, GridExtentCoversEveryDrawnVertex) {
  SceneObject far = object_with_mesh("Far", testing::box_mesh(2));
  far.transform.position = {10, 0, -7};
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, model_with({far}));
  // The box spans x from 9 to 11 and z from -8 to -6. The extent stretches to 11 and -8 to reach
  // it, while the sides at -4 and 4 stay where they are, so it grows to take in vertices and does
  // not shrink to fit them.
  EXPECT_EQ(renderer.grid_extent, (GridExtent{-4, 11, -8, 4}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
