/*
 * Checks what a transform snapshot records for the current selection: the kind of thing to move,
 * its objects or vertices, and the centre and size of the whole. The fixture builds a fresh
 * three-object document for each test, which then edits the selection, and sometimes the meshes or
 * parents, in place before it captures. Entries hold local values, while centres and extents are
 * in world space. The last test holds the quick pivot check to the same yes or no as the full
 * capture.
 */
#include <gtest/gtest.h>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/transform_snapshot.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using Kind = TransformSnapshotKind;

const Uuid kA = id_of(1), kB = id_of(2), kC = id_of(3);

void expect_near(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// A: unit cube at the origin; B: unit cube moved to x = 2, scaled by 2;
// C: child of B, a unit cube at local (0, 5, 0).
class TransformSnapshotTest : public ::testing::Test {
 protected:
  TransformSnapshotTest() {
    SceneObject a = test::edit_test_object(kA, "A");
    SceneObject b = test::edit_test_object(kB, "B");
    b.transform.position = {2, 0, 0};
    b.transform.scale = {2, 2, 2};
    SceneObject c = test::edit_test_object(kC, "C");
    // B's scale also stretches this offset: C's pivot lands at 2 x (0, 5, 0) + (2, 0, 0) = (2, 10,
    // 0) in the world.
    c.parent_id = kB;
    c.transform.position = {0, 5, 0};
    document_ = test::document_with_objects({a, b, c});
  }

  // Indexes follow the order given to the constructor's document: 0 is A, 1 is B, 2 is C. The
  // reference points into document_, so writes through it change what the next capture sees.
  SceneObject& object(std::size_t i) { return document_.model.objects[i]; }
  // Also switches the mode to object, so a test for another mode has to set the mode after this
  // call. Leaving out the active id clears it; face, edge and vertex selections stay.
  void select_objects(IdSet ids, std::optional<Uuid> active = std::nullopt) {
    document_.selection.mode = ComponentSelectionMode::object;
    document_.selection.object_ids = std::move(ids);
    document_.selection.active_object_id = active;
  }

  ScopedSeededIds ids_{11};
  Document document_;
};

TEST_F(TransformSnapshotTest, ModesWithNothingToMove) {
  select_objects({kA}, kA);
  document_.selection.face_ids = {object(0).mesh.faces[0].id};
  for (const auto mode : {ComponentSelectionMode::paint, ComponentSelectionMode::camera}) {
    document_.selection.mode = mode;
    EXPECT_EQ(capture_transform_snapshot(document_, TransformCenter::selection), TransformSnapshot{});
  }
  document_.selection.mode = ComponentSelectionMode::vertex;
  document_.selection.vertex_ids = {id_of(404)};
  EXPECT_EQ(capture_transform_snapshot(document_, TransformCenter::selection).kind, Kind::none);
  select_objects({id_of(404)});
  EXPECT_EQ(capture_transform_snapshot(document_, TransformCenter::selection).kind, Kind::none);
}

TEST_F(TransformSnapshotTest, ObjectsWithSelectedAncestorsAreLeftOut) {
  // C hangs below B and moves with it, so an entry for each would move C twice. Were C counted in
  // the box, its y range of 10 to 12 would stretch the extents to 12.
  select_objects({kB, kC});
  TransformSnapshot snapshot = capture_transform_snapshot(document_, TransformCenter::selection);
  ASSERT_EQ(snapshot.kind, Kind::objects);
  EXPECT_EQ(snapshot.objects, (std::vector<ObjectTransformEntry>{{kB, object(1).transform}}));
  EXPECT_TRUE(snapshot.vertices.empty());
  // World box of B and, through the hierarchy, nothing else: x 2..4.
  expect_near(snapshot.extents, {2, 2, 2});

  select_objects({kC});
  snapshot = capture_transform_snapshot(document_, TransformCenter::selection);
  EXPECT_EQ(snapshot.objects, (std::vector<ObjectTransformEntry>{{kC, object(2).transform}}));
  expect_near(snapshot.center, {2, 10, 0});  // the child's pivot through B's scale
}

TEST_F(TransformSnapshotTest, ObjectCentres) {
  select_objects({kA, kB}, kB);
  // The selection centre is the mean of the pivots, (0 + 2) / 2 = 1, not the middle of the box,
  // which would be x = 2. The cast value 7 acts like active. The extents don't depend on the
  // centre: A covers x 0..1 and B 2..4, so 4 in all.
  const struct {
    TransformCenter center;
    Vector3 expected;
  } rows[]{{TransformCenter::origin, {0, 0, 0}},
           {TransformCenter::selection, {1, 0, 0}},
           {TransformCenter::active, {2, 0, 0}},
           {static_cast<TransformCenter>(7), {2, 0, 0}}};
  for (const auto& row : rows) {
    const TransformSnapshot snapshot = capture_transform_snapshot(document_, row.center);
    ASSERT_EQ(snapshot.kind, Kind::objects);
    expect_near(snapshot.center, row.expected);
    expect_near(snapshot.extents, {4, 2, 2});
    ASSERT_EQ(snapshot.objects.size(), 2u);
    EXPECT_EQ(snapshot.objects[0].object_id, kA);  // document order
  }
  // Without a usable active object the first moved object decides.
  select_objects({kA, kB}, kC);
  // C is active but not selected, so A, first in the document, gives the centre.
  expect_near(capture_transform_snapshot(document_, TransformCenter::active).center, {0, 0, 0});
}

TEST_F(TransformSnapshotTest, ObjectExtentsOfTinyMeshes) {
  select_objects({kA}, kA);
  // No vertices at all give a size of 1 on each axis, while a single vertex, whose box has no
  // size, is raised to 1e-4, so neither case yields a zero extent.
  object(0).mesh = Mesh{};
  expect_near(capture_transform_snapshot(document_, TransformCenter::selection).extents, {1, 1, 1});
  object(0).mesh.vertices = {Vertex{id_of(5), {3, 3, 3}}};
  expect_near(capture_transform_snapshot(document_, TransformCenter::selection).extents, {1e-4f, 1e-4f, 1e-4f});
}

TEST_F(TransformSnapshotTest, VertexEntriesAcrossObjects) {
  document_.selection.mode = ComponentSelectionMode::vertex;
  const Vertex& a0 = object(0).mesh.vertices[0];
  const Vertex& b0 = object(1).mesh.vertices[0];
  const Vertex& b1 = object(1).mesh.vertices[1];
  // Given out of order and with an unknown id. The entries come back by object, then by vertex
  // order in the mesh, without the unknown one, and with local positions.
  document_.selection.vertex_ids = {b1.id, a0.id, b0.id, id_of(404)};
  const TransformSnapshot snapshot = capture_transform_snapshot(document_, TransformCenter::origin);
  ASSERT_EQ(snapshot.kind, Kind::components);
  EXPECT_EQ(snapshot.vertices, (std::vector<VertexPositionEntry>{
                                   {kA, a0.id, a0.position}, {kB, b0.id, b0.position}, {kB, b1.id, b1.position}}));
  EXPECT_EQ(snapshot.center, (Vector3{0, 0, 0}));
  EXPECT_TRUE(snapshot.objects.empty());
}

TEST_F(TransformSnapshotTest, ActiveFaceCentre) {
  document_.selection.mode = ComponentSelectionMode::face;
  select_objects({kB}, kB);
  // select_objects has just put the mode back to object, so it is set again.
  document_.selection.mode = ComponentSelectionMode::face;
  const Face& active = object(1).mesh.faces[2];
  document_.selection.face_ids = {object(1).mesh.faces[0].id, active.id, object(0).mesh.faces[0].id};
  document_.selection.active_face_id = active.id;

  Vector3 corners{};
  for (const Uuid& corner : active.vertex_ids) corners += test::position_of(object(1).mesh, corner);
  const Vector3 local_mean = corners / static_cast<float>(active.vertex_ids.size());
  const Vector3 world_mean = Vector3{2, 0, 0} + local_mean * 2.0f;
  expect_near(capture_transform_snapshot(document_, TransformCenter::active).center, world_mean);

  // Every object's selected faces move, each corner once.
  IdSet b_corners(object(1).mesh.faces[0].vertex_ids.begin(), object(1).mesh.faces[0].vertex_ids.end());
  b_corners.insert(active.vertex_ids.begin(), active.vertex_ids.end());
  const TransformSnapshot whole = capture_transform_snapshot(document_, TransformCenter::selection);
  // The 4 stands for the corners of A's face; B's two faces go through a set, so corners they
  // share count once.
  EXPECT_EQ(whole.vertices.size(), 4u + b_corners.size());
}

TEST_F(TransformSnapshotTest, ActiveEdgeNotSelectedFallsBackToTheFirstSelectedEdge) {
  select_objects({kA}, kA);
  document_.selection.mode = ComponentSelectionMode::edge;
  const std::vector<Edge>& edges = object(0).mesh.edges;
  // Edge 5 is listed first and edge 0 is active, yet edge 3 decides: the listing order doesn't
  // matter, and an unselected active edge is passed over.
  document_.selection.edge_ids = {edges[5].id, edges[3].id};
  document_.selection.active_edge_id = edges[0].id;
  const Vector3 p = test::position_of(object(0).mesh, edges[3].vertex_ids[0]);
  const Vector3 q = test::position_of(object(0).mesh, edges[3].vertex_ids[1]);
  expect_near(capture_transform_snapshot(document_, TransformCenter::active).center, (p + q) / 2.0f);

  // An active vertex of another object keeps the mean.
  document_.selection.mode = ComponentSelectionMode::vertex;
  document_.selection.vertex_ids = {object(0).mesh.vertices[0].id, object(1).mesh.vertices[6].id};
  // The active object is still A while this vertex belongs to B, so the centre is the mean of both
  // selected vertices in world space.
  document_.selection.active_vertex_id = object(1).mesh.vertices[6].id;
  const TransformSnapshot snapshot = capture_transform_snapshot(document_, TransformCenter::active);
  const Vector3 world_b6 = Vector3{2, 0, 0} + object(1).mesh.vertices[6].position * 2.0f;
  expect_near(snapshot.center, (object(0).mesh.vertices[0].position + world_b6) / 2.0f);
}

TEST_F(TransformSnapshotTest, PosedUnderTheCursor) {
  select_objects({kA}, kA);
  const Transform posed{{0, 3, 0}, {}, {1, 1, 1}};
  // The stored transform stays at the origin; only the cursor's pose lifts A to y = 3, and the
  // snapshot must take its entry, its pivot and later its vertex centre from that pose.
  document_.animation_cursor = AnimationCursor{id_of(50), {{kA, posed}}, 0, KeyInterpolation::linear, false};
  const TransformSnapshot snapshot = capture_transform_snapshot(document_, TransformCenter::active);
  EXPECT_EQ(snapshot.objects, (std::vector<ObjectTransformEntry>{{kA, posed}}));
  expect_near(snapshot.center, {0, 3, 0});

  document_.selection.mode = ComponentSelectionMode::vertex;
  document_.selection.vertex_ids = {object(0).mesh.vertices[0].id};
  const TransformSnapshot vertices = capture_transform_snapshot(document_, TransformCenter::selection);
  expect_near(vertices.center, object(0).mesh.vertices[0].position + Vector3{0, 3, 0});
}

// The cheap pivot test agrees with the full snapshot, including selections
// whose first element names corners the mesh does not have.
TEST_F(TransformSnapshotTest, PivotTestAgreesWithTheSnapshot) {
  using M = ComponentSelectionMode;
  Mesh& mesh = object(0).mesh;
  const Uuid face0 = mesh.faces[0].id, face1 = mesh.faces[1].id;
  const Uuid edge0 = mesh.edges[0].id, edge1 = mesh.edges[1].id;
  // These ids belong to no vertex, so face 0 and edge 0 have no corners to take a centre from;
  // alone they give no pivot, but face 1 or edge 1 beside them still does.
  mesh.faces[0].vertex_ids = {id_of(500), id_of(501), id_of(502)};
  mesh.edges[0].vertex_ids = {id_of(503), id_of(504)};
  struct Case {
    M mode;
    IdSet elements;
    bool expected;
    // With B and C as each other's parent, a walk up the ancestors never reaches a root, so both
    // functions must stop by themselves.
    bool parents_in_a_circle = false;  // B and C each other's parent
  };
  const Case cases[] = {
      {M::face, {face0, face1}, true},
      {M::face, {face0}, false},
      {M::face, {}, false},
      {M::edge, {edge0, edge1}, true},
      {M::edge, {edge0}, false},
      {M::edge, {id_of(404)}, false},
      {M::vertex, {mesh.vertices[3].id}, true},
      {M::vertex, {id_of(404)}, false},
      {M::object, {kA}, true},
      {M::object, {id_of(404)}, false},
      {M::paint, {face1}, false},
      {M::object, {kB, kC}, true},
      {M::scene, {kC}, true},
      {M::object, {kC}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // Set on every pass, so that the circle can't leak into a later case.
    object(1).parent_id = c.parents_in_a_circle ? std::optional<Uuid>(kC) : std::nullopt;
    document_.selection = SelectionState{};
    document_.selection.mode = c.mode;
    document_.selection.object_ids = {kA};
    if (c.mode == M::face || c.mode == M::paint) document_.selection.face_ids = c.elements;
    if (c.mode == M::edge) document_.selection.edge_ids = c.elements;
    if (c.mode == M::vertex) document_.selection.vertex_ids = c.elements;
    if (c.mode == M::object || c.mode == M::scene) document_.selection.object_ids = c.elements;
    EXPECT_EQ(has_transform_pivot(document_), c.expected);
    EXPECT_EQ(capture_transform_snapshot(document_, TransformCenter::active).kind != Kind::none, c.expected);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
