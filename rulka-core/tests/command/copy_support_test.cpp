/*
 * Checks the helpers that copying commands build on: cloning selected objects, carrying hidden
 * faces over to a copy, finding the centre of what is copied and choosing a free layer name.
 * Hidden faces are carried over by position, not by id, because a copy's faces have ids of their
 * own. The centre is found in two steps, first collecting points and then averaging them, and the
 * tests check both.
 */
#include "rulka/core/command/copy_support.hpp"

#include <gtest/gtest.h>

#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::edit_test_object;
using test::id_of;

TEST(CopySupport, ClonesSelectedObjectsInDocumentOrderWithTheirIds) {
  std::vector<SceneObject> objects{edit_test_object(id_of(3), "C"), edit_test_object(id_of(1), "A"),
                                   edit_test_object(id_of(2), "B")};
  // A hidden face makes one object differ in more than its mesh, so the equality checks below also
  // cover that set.
  objects[2].hidden_face_ids.insert(objects[2].mesh.faces[0].id);
  // The set names 2, 3 and 9. Object 3 comes first in the list, so it is cloned first, and 9
  // matches nothing and is ignored.
  const std::vector<SceneObject> copies = clone_objects_in_set(objects, IdSet{id_of(2), id_of(3), id_of(9)});
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0], objects[0]);
  EXPECT_EQ(copies[1], objects[2]);
  EXPECT_TRUE(clone_objects_in_set(objects, {}).empty());
}

// hidden and selected index the faces of the source, while expected indexes those of the copy.
struct FoldCase {
  const char* name;
  std::vector<int> hidden;    // source face indices
  std::vector<int> selected;  // source face indices; empty: no set
  int copy_faces;
  std::vector<int> expected;  // copy face indices
};

TEST(CopySupport, FoldPairsSelectedSourceFacesWithCopyFacesInOrder) {
  // Selected source faces are numbered from zero in mesh order to find their copies. With 2 and 3
  // selected, 2 pairs with copy face 0 and 3 with copy face 1, so hiding 0 and 3 hides only copy
  // face 1. With a copy of three faces, source face 5 has no partner and is dropped.
  const std::vector<FoldCase> cases{
      {"all faces pair one to one", {1, 4}, {}, 6, {1, 4}},
      {"first copy face pairs with first selected source face", {2}, {2, 3}, 2, {0}},
      {"unselected hidden faces are skipped", {0, 3}, {2, 3}, 2, {1}},
      {"a short copy stops the pairing", {1, 5}, {}, 3, {1}},
      {"no hidden faces", {}, {}, 6, {}},
  };
  SceneObject source = edit_test_object(id_of(1), "Source");
  const Mesh copy_mesh = test::cube_mesh();
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    source.hidden_face_ids.clear();
    for (int i : c.hidden) source.hidden_face_ids.insert(source.mesh.faces[i].id);
    IdSet selected;
    for (int i : c.selected) selected.insert(source.mesh.faces[i].id);
    // A view of the first copy_faces faces imitates a shorter copy without building another mesh.
    const std::span<const Face> copy_faces(copy_mesh.faces.data(), static_cast<std::size_t>(c.copy_faces));
    IdSet expected;
    for (int i : c.expected) expected.insert(copy_mesh.faces[i].id);

    IdSet out;
    // A null set means every source face takes part. The second helper says the same with a flag,
    // and both must give equal results.
    fold_object_records(source, source.mesh.faces, c.selected.empty() ? nullptr : &selected, copy_faces, out);
    EXPECT_EQ(out, expected);

    IdSet filtered;
    collect_copied_hidden_faces(source, source.mesh.faces, !c.selected.empty(), selected, copy_faces, filtered);
    EXPECT_EQ(filtered, expected);
  }
}

TEST(CopySupport, HiddenFaceCollectionIgnoresTheSetWithoutTheFilterFlag) {
  SceneObject source = edit_test_object(id_of(1), "Source");
  source.hidden_face_ids.insert(source.mesh.faces[0].id);
  const Mesh copy_mesh = test::cube_mesh();
  IdSet out;
  // The set holds only face 3, so filtering by it would drop hidden face 0 and leave the result
  // empty. With the flag off, face 0 still maps to copy face 0.
  collect_copied_hidden_faces(source, source.mesh.faces, false, IdSet{source.mesh.faces[3].id}, copy_mesh.faces, out);
  EXPECT_EQ(out, IdSet{copy_mesh.faces[0].id});
}

TEST(CopySupport, CentrePointsCountSharedCornersOncePerCorner) {
  // Two unit quads sharing the edge x = 1; the object is moved by (10, 0, 0).
  SceneObject object = edit_test_object(id_of(1), "Strip");
  object.mesh = test::mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                                         {{0, 1, 2, 3}, {1, 4, 5, 2}});
  object.transform.position = {10, 0, 0};
  const IdSet both{object.mesh.faces[0].id, object.mesh.faces[1].id};
  const std::vector<SceneObject> objects{object};

  // Given a face set, points are taken per face corner, so the two vertices on the shared edge
  // count twice: 4 + 4 = 8. Without a set, each of the 6 vertices counts once.
  const std::vector<Vector3> corners = collect_array_centre_points(objects, &both);
  ASSERT_EQ(corners.size(), 8u);
  EXPECT_EQ(corners[0], (Vector3{10, 0, 0}));
  const Vector3 corner_mean = mean_of_points(corners);
  EXPECT_FLOAT_EQ(corner_mean.x, 11.0f);  // (0+1+1+0+1+2+2+1)/8 + 10
  EXPECT_FLOAT_EQ(corner_mean.y, 0.5f);

  const std::vector<Vector3> vertices = collect_array_centre_points(objects, nullptr);
  ASSERT_EQ(vertices.size(), 6u);
  // Vertex 4 lies at (2, 0, 0) in the mesh, and the object's position moves it to x = 12.
  EXPECT_EQ(vertices[4], (Vector3{12, 0, 0}));
  // The mean of no points is the origin, not the result of dividing by zero.
  EXPECT_EQ(mean_of_points({}), (Vector3{0, 0, 0}));
}

TEST(CopySupport, CentrePointsSkipCornersWithoutAVertex) {
  SceneObject object = edit_test_object(id_of(1), "Broken");
  // No vertex has this id, so the corner is left out of the points and the others are still
  // collected.
  object.mesh.faces[0].vertex_ids[0] = id_of(999);
  const IdSet first{object.mesh.faces[0].id};
  const std::vector<SceneObject> objects{object};
  EXPECT_EQ(collect_array_centre_points(objects, &first).size(), object.mesh.faces[0].vertex_ids.size() - 1);
}

TEST(CopySupport, CentrePointsReadARepeatedVertexIdAsItsLaterVertex) {
  SceneObject object = edit_test_object(id_of(1), "Damaged");
  const Uuid corner = object.mesh.faces[0].vertex_ids[0];
  // The mesh now holds two vertices with the same id, and the later one decides the corner's
  // position.
  object.mesh.vertices.push_back({corner, {40, 50, 60}});
  // An untransformed object lets the expected point be the raw vertex position.
  object.transform = Transform{};
  const IdSet first{object.mesh.faces[0].id};
  const std::vector<SceneObject> objects{object};
  const std::vector<Vector3> corners = collect_array_centre_points(objects, &first);
  ASSERT_FALSE(corners.empty());
  EXPECT_EQ(corners[0], (Vector3{40, 50, 60}));
}

// A free name is returned as it is. Once Array is taken the suffix starts at 2, and with Array 2
// taken as well it moves on to 3.
TEST(CopySupport, UniqueLayerNameCountsFromTwo) {
  ProjectModel model;
  model.layers = default_layers();
  EXPECT_EQ(unique_layer_name(model, "Array"), "Array");
  model.layers.push_back({id_of(5), "Array", true});
  EXPECT_EQ(unique_layer_name(model, "Array"), "Array 2");
  model.layers.push_back({id_of(6), "Array 2", true});
  EXPECT_EQ(unique_layer_name(model, "Array"), "Array 3");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
