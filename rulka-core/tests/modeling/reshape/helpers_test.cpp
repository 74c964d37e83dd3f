/*
 * Runs small modelling helpers directly on hand-sized inputs and compares the outcome with literal
 * values, so a failure points at one helper and not at a whole tool. Comparison is exact where the
 * numbers allow it and has a tolerance where a sine, cosine or rotation brings rounding. Tests
 * that create new ids first hold a ScopedSeededIds, while id_of gives the fixed ids named in the
 * expected lists. Beside ordinary input, the cases pin down ties, limits and refusals.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/transform_frame_helpers.hpp"
#include "rulka/core/modeling/circlify_helpers.hpp"
#include "rulka/core/modeling/mesh_closures.hpp"
#include "rulka/core/modeling/tool_face_helpers.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {
namespace RULKA_UNITY_ID {

// The checks are non-fatal, so one call reports each axis that is off. The default tolerance
// leaves room for 1.5707964f, which is not exactly a quarter turn and leaves about 4e-8 where a
// zero is expected.
void expect_near(Vector3 a, Vector3 b, float tolerance = 1e-6f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(ToolFaceHelpers, QuadFrameOfARectangle) {
  const std::vector<Vector3> rect{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  // An amount of 0 comes back as 0.001, the smallest value the frame carries.
  const auto along = quad_principal_direction(rect, 0.0f, false);
  const auto across = quad_principal_direction(rect, 0.5f, true);
  ASSERT_TRUE(along && across);
  EXPECT_EQ(*along, (QuadFrame{{1, 0.5f, 0}, {1, 0, 0}, {0, 1, 0}, 1.0f, 0.5f, 0.001f}));
  // The flag turns the frame a quarter: the half-lengths 1 and 0.5 swap, and the second axis
  // becomes -x because +z cross +y is -x, which keeps the frame right-handed.
  EXPECT_EQ(*across, (QuadFrame{{1, 0.5f, 0}, {0, 1, 0}, {-1, 0, 0}, 0.5f, 1.0f, 0.5f}));
  const std::vector<Vector3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // With equal sides there is no longer one to prefer, so the first side, +x, decides.
  EXPECT_EQ(quad_principal_direction(square, 1, false)->primary, (Vector3{1, 0, 0}));
  EXPECT_EQ(quad_principal_direction(square, 1, true)->primary, (Vector3{0, 1, 0}));
  // NaN ends at the lower limit too and does not spread into the frame.
  EXPECT_EQ(quad_principal_direction(square, NAN, true)->amount, 0.001f);
  EXPECT_FALSE(quad_principal_direction(std::span(rect).first(3), 1, false));
  // The first two corners coincide, so that side has no direction and no frame can be built.
  EXPECT_FALSE(quad_principal_direction(std::vector<Vector3>{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1, false));
}

TEST(ToolFaceHelpers, OrientFaceTowardReversesCornersAndUvsTogether) {
  ScopedSeededIds ids(41);
  const std::vector<Vertex> corners{{id_of(1), {0, 0, 0}}, {id_of(2), {1, 0, 0}}, {id_of(3), {0, 1, 0}}};
  const std::vector<Vector2> uvs{{0, 0}, {1, 0}, {0, 1}};
  // The corners run counterclockwise seen from +z, so this direction agrees with their order and
  // nothing is reversed.
  const Face up = orient_face_toward(corners, {0, 0, 1}, id_of(9), uvs);
  const Face down = orient_face_toward(corners, {0, 0, -1}, std::nullopt, uvs);
  // A zero direction prefers neither side, and the given order is kept.
  const Face zero = orient_face_toward(corners, {}, std::nullopt, uvs);
  EXPECT_EQ(up.vertex_ids, (std::vector<Uuid>{id_of(1), id_of(2), id_of(3)}));
  EXPECT_EQ(up.material_id, id_of(9));
  EXPECT_EQ(down.vertex_ids, (std::vector<Uuid>{id_of(3), id_of(2), id_of(1)}));
  // The uvs turn round with the corners: id 1 is now last and still has (0, 0). Reversing just one
  // of the two lists would mirror the texture on the face.
  EXPECT_EQ(down.uvs, (std::vector<Vector2>{{0, 1}, {1, 0}, {0, 0}}));
  EXPECT_EQ(zero.vertex_ids, up.vertex_ids);
  EXPECT_NE(up.id, down.id);
}

TEST(ToolFaceHelpers, CyclicSpan) {
  const std::vector<Uuid> ids{id_of(1), id_of(2), id_of(3), id_of(4), id_of(5)};
  // Both ends belong to the span. From index 3 to index 1 it wraps past index 4 and visits 3, 4,
  // 0, 1.
  EXPECT_EQ(collect_cyclic_span(ids, 3, 1), (std::vector<Uuid>{id_of(4), id_of(5), id_of(1), id_of(2)}));
  EXPECT_EQ(collect_cyclic_span(ids, 2, 2), (std::vector<Uuid>{id_of(3)}));
  EXPECT_TRUE(collect_cyclic_span({}, 0, 0).empty());
  // Index 5 is one past the last id. It gives an empty span and is not wrapped round to 0.
  EXPECT_TRUE(collect_cyclic_span(ids, 5, 1).empty());
}

TEST(ToolFaceHelpers, RayTriangleHit) {
  const Vector3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
  // The origin is at z = 2 and the ray points away from the triangle, so the test works on the
  // whole line. A caller that needs hits in front has to check the side itself, as the distance
  // has no sign.
  const auto above = ray_triangle_hit({0.25f, 0.25f, 2}, {0, 0, 1}, a, b, c);
  ASSERT_TRUE(above);
  EXPECT_EQ(*above, (RayTriangleHit{2, {0.25f, 0.25f, 0}}));            // behind the origin, positive distance
  EXPECT_TRUE(ray_triangle_hit({0.5f, 0.5f, -1}, {0, 0, 1}, a, b, c));  // exactly on the long side
  EXPECT_TRUE(ray_triangle_hit({0, 0.5f, -1}, {0, 0, 1}, a, b, c));     // on a leg
  // The long side is x + y = 1. The sum here is 1.2, so the point is outside, while 0.5 + 0.5
  // above is still a hit.
  EXPECT_FALSE(ray_triangle_hit({0.6f, 0.6f, -1}, {0, 0, 1}, a, b, c));
  EXPECT_FALSE(ray_triangle_hit({0.2f, 0.2f, 1}, {1, 0, 0}, a, b, c));  // parallel
}

TEST(MeshClosures, ArcProfilePoints) {
  // Step k of 4 has the angle pi * k / 4, x = (1 + cos) / 2 and y = height * sin. For k = 1 that
  // is x = (1 + 0.7071) / 2 = 0.8536. Both ends of the range are included, hence five points.
  const auto flat = arc_profile_points(0, 4, 4, 0.0f);
  const std::vector<Vector2> expected{{1, 0}, {0.85355339f, 0}, {0.5f, 0}, {0.14644661f, 0}, {0, 0}};
  ASSERT_EQ(flat.size(), expected.size());
  for (std::size_t k = 0; k < flat.size(); ++k) {
    EXPECT_NEAR(flat[k].x, expected[k].x, 1e-6f);
    EXPECT_EQ(flat[k].y, 0.0f);
  }
  const auto raised = arc_profile_points(0, 4, 4, 1.0f);
  EXPECT_NEAR(raised[2].y, 1.0f, 1e-6f);
  EXPECT_NEAR(raised[1].y, std::sin(0.78539819f), 1e-6f);
  // A range of one step with zero segments still gives its single point.
  EXPECT_EQ(arc_profile_points(2, 2, 0, 1.0f).size(), 1u);
}

TEST(MeshClosures, MovedVerticesAndLongestSide) {
  const IdMap<Vector3> original{{id_of(1), {0, 0, 0}}, {id_of(2), {0, 0, 0}}, {id_of(3), {0, 0, 0}}};
  // Id 1 moves by 0.00005, too little to count, and id 2 by 0.001, which counts. Id 3 is absent
  // here and id 4 is absent from the originals, so neither has two positions to compare.
  const IdMap<Vector3> moved{{id_of(1), {0.00005f, 0, 0}}, {id_of(2), {0, 0.001f, 0}}, {id_of(4), {5, 5, 5}}};
  EXPECT_EQ(collect_moved_vertex_ids(moved, original), (IdSet{id_of(2)}));

  const std::vector<Vector3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // All four sides have length 1. An equal length replaces the best so far, so side 3, from (0, 1,
  // 0) back to (0, 0, 0), is the answer.
  EXPECT_EQ(fold_longest_edge_vector(square, 0, 4, {}), (Vector3{0, -1, 0}));  // the last of equals
  // The last argument is the best vector so far. Its length 5 beats both sides in the range, so it
  // is returned unchanged.
  EXPECT_EQ(fold_longest_edge_vector(square, 0, 2, {5, 0, 0}), (Vector3{5, 0, 0}));
}

TEST(MeshClosures, AtlasPaletteRemap) {
  const std::vector<Uuid> old_palette{id_of(1), id_of(2), id_of(3), id_of(4)};
  const IdMap<Uuid> map{{id_of(1), id_of(10)}, {id_of(2), id_of(10)}, {id_of(3), id_of(11)}};
  // The palette starts with id 11 and is extended in place: id 10 is appended once, at index 1,
  // and the returned indices refer to the extended list.
  std::vector<Uuid> palette{id_of(11)};
  const auto indices = remap_atlas_palette_entries(old_palette, map, palette);
  ASSERT_EQ(indices.size(), 4u);
  EXPECT_EQ(indices[0], std::optional<std::uint16_t>(1));
  EXPECT_EQ(indices[1], std::optional<std::uint16_t>(1));  // both map to one material
  EXPECT_EQ(indices[2], std::optional<std::uint16_t>(0));  // already present
  EXPECT_EQ(indices[3], std::nullopt);                     // not in the map
  EXPECT_EQ(palette, (std::vector<Uuid>{id_of(11), id_of(10)}));
  // Id 10 is not in this palette and would need index 65535. A uint16_t could hold that, but a
  // palette of 65535 entries already counts as full, so the entry gets no index.
  std::vector<Uuid> full(65535, id_of(99));
  EXPECT_EQ(remap_atlas_palette_entries(old_palette, map, full)[0], std::nullopt);
}

TEST(MeshClosures, LoopCutSplitVerticesClampFactors) {
  ScopedSeededIds ids(42);
  // The first rail runs from x = 0 to 10 at y = 0, the second does the same at y = 1, and the four
  // uvs follow in the same order.
  const LoopCutRails rails{{0, 0, 0}, {10, 0, 0}, {0, 1, 0}, {10, 1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
  IdMap<Vector2> uvs;
  std::vector<Vertex> vertices;
  // Factors are held within 0.05 to 0.95 so that no cut lands on a rail's end: 0 gives x = 0.5, 1
  // gives 9.5, and NaN falls to the lower limit.
  const std::vector<float> factors{0.0f, 1.0f, 0.5f, NAN};
  const auto pairs = loop_cut_split_vertices(factors, rails, uvs, vertices);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].first.position, (Vector3{0.5f, 0, 0}));
  EXPECT_EQ(pairs[1].second.position, (Vector3{9.5f, 1, 0}));
  EXPECT_EQ(pairs[2].first.position, (Vector3{5, 0, 0}));
  EXPECT_EQ(pairs[3].first.position, (Vector3{0.5f, 0, 0}));
  EXPECT_EQ(uvs.at(pairs[1].second.id), (Vector2{0.95f, 1}));
  // Each factor appends two vertices, the one on the first rail before the one on the second, so
  // pair k sits at 2k and 2k + 1.
  ASSERT_EQ(vertices.size(), 8u);
  EXPECT_EQ(vertices[0], pairs[0].first);
  EXPECT_EQ(vertices[1], pairs[0].second);
}

TEST(MeshClosures, FaceCopiesAndSmallIdHelpers) {
  ScopedSeededIds ids(43);
  Face face;
  face.id = id_of(1);
  face.vertex_ids = {id_of(2), id_of(3), id_of(4)};
  face.uvs = {{0, 0}, {1, 0}, {0, 1}};
  face.material_id = id_of(5);
  // Id 3 has no entry, so its corner is left out of the copy. The uvs are copied whole, so they
  // line up with the corners only when the map covers every corner.
  const IdMap<Uuid> map{{id_of(2), id_of(12)}, {id_of(4), id_of(14)}};
  const auto copies = copy_faces_with_new_ids(std::vector<Face>{face}, map);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0].id, face.id);
  EXPECT_EQ(copies[0].vertex_ids, (std::vector<Uuid>{id_of(12), id_of(14)}));
  EXPECT_EQ(copies[0].uvs, face.uvs);
  EXPECT_EQ(copies[0].material_id, face.material_id);

  EXPECT_EQ(id_pair_set(id_of(1), id_of(1)).size(), 1u);
  EXPECT_EQ(id_pair_set(id_of(1), id_of(2)).size(), 2u);
  // The id is wrapped without being looked up: the mesh here is empty.
  EXPECT_EQ(wrap_single_selected_id(Mesh{}, id_of(7)).element_ids, (IdSet{id_of(7)}));
  std::vector<Uuid> column;
  // Column 1 is read over rows 0 to 5. The third row is too short to have that column and the
  // range runs past the last row; both are skipped.
  collect_grid_column_ids({{id_of(1), id_of(2)}, {id_of(3), id_of(4)}, {id_of(5)}}, 1, 0, 5, column);
  EXPECT_EQ(column, (std::vector<Uuid>{id_of(2), id_of(4)}));
}

TEST(CirclifyHelpers, OffsetsAndFrames) {
  const Vector3 o{1, 1, 1}, n{0, 0, 1};
  const auto offsets = in_plane_offsets(std::vector<Vector3>{{3, 1, 1}, {1, 1, 3}}, o, n);
  EXPECT_EQ(offsets[0], (Vector3{2, 0, 0}));
  // The offset (0, 0, 2) lies wholly along the normal, so nothing of it is left in the plane.
  EXPECT_EQ(offsets[1], (Vector3{}));
  const auto coords = offsets_to_frame_coords(offsets, {0, 1, 0}, {1, 0, 0});
  // The two coordinates are dot products with the given axes, in that order: (2, 0, 0) with +y is
  // 0 and with +x is 2.
  EXPECT_EQ(coords[0], (Vector2{0, 2}));
  EXPECT_EQ(shift_coords_by_centre(coords, 1, 1)[0], (Vector2{-1, 1}));
}

TEST(CirclifyHelpers, FaceNormalsTouchingVertices) {
  ScopedSeededIds ids(44);
  const Mesh mesh = mesh_from_polygons({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {9, 9, 9}},
                                       {{0, 1, 2}, {3, 4, 5}, {3, 4, 6}});
  // One listed corner is enough: vertex 0 brings in face 0, and vertex 3 brings in faces 1 and 2.
  const IdSet touching{mesh.vertices[0].id, mesh.vertices[3].id};
  const auto normals = face_normals_touching_vertices(mesh.faces, touching, positions_of(mesh));
  EXPECT_EQ(normals.size(), 2u);  // the collinear face has no normal
  EXPECT_EQ(normals.at(mesh.faces[0].id), (Vector3{0, 0, 1}));
  EXPECT_TRUE(normals.contains(mesh.faces[2].id));
  EXPECT_TRUE(face_normals_touching_vertices(mesh.faces, {mesh.vertices[6].id, id_of(1)}, positions_of(mesh))
                  .contains(mesh.faces[2].id));
  EXPECT_FALSE(face_normals_touching_vertices(mesh.faces, {id_of(1)}, positions_of(mesh)).size());
}

TEST(CirclifyHelpers, TargetPositions) {
  const CirclePlane plane{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  const Circle2 unit{{0, 0}, 1};
  const std::vector<Vector3> points(4, Vector3{0, 0, 0.5f});
  // Point k goes to angle 0 + k * 1.5707964 on the circle. The flag is false, so the height of 0.5
  // above the plane is dropped.
  const auto even = circlify_target_positions(points, plane, unit, EvenAngles{0, 1.5707964f}, false, {});
  ASSERT_TRUE(even);
  expect_near((*even)[0], {1, 0, 0});
  expect_near((*even)[1], {0, 1, 0});
  expect_near((*even)[2], {-1, 0, 0});
  expect_near((*even)[3], {0, -1, 0});
  // The flag keeps each point's height, and with no triangles to meet, 0.5 stays.
  const auto kept = circlify_target_positions(points, plane, unit, EvenAngles{0, 1.5707964f}, true, {});
  expect_near((*kept)[0], {1, 0, 0.5f});
  // Two triangles under the line through (1, 0): the nearer one wins, below
  // the plane.
  const std::vector<SurfaceTriangle> triangles{{Vector3{0, -1, 2}, Vector3{3, -1, 2}, Vector3{0, 2, 2}},
                                               {Vector3{0, -1, -0.5f}, Vector3{3, -1, -0.5f}, Vector3{0, 2, -0.5f}}};
  // A surface hit takes precedence over the kept height, so z becomes -0.5 and not 0.5.
  const auto hit =
      circlify_target_positions(std::span(points).first(1), plane, unit, std::vector<float>{0}, true, triangles);
  expect_near((*hit)[0], {1, 0, -0.5f});
  // The limit on points is inclusive: 65536 pass and one more is refused.
  EXPECT_TRUE(circlify_target_positions(std::vector<Vector3>(65536), plane, unit, EvenAngles{}, false, {}));
  EXPECT_FALSE(circlify_target_positions(std::vector<Vector3>(65537), plane, unit, EvenAngles{}, false, {}));
}

// The id is drawn from the current source, so a test has to seed that source before calling this.
// Rotation is in radians.
SceneObject object_at(Vector3 position, Vector3 scale, EulerRotation rotation = {}) {
  SceneObject object;
  object.id = new_uuid();
  object.transform.position = position;
  object.transform.scale = scale;
  object.transform.rotation = rotation;
  return object;
}

TEST(TransformFrameHelpers, OffsetLocalPositions) {
  ScopedSeededIds ids(45);
  const std::vector<SceneObject> objects{object_at({1, 0, 0}, {2, 2, 2}), object_at({}, {1, 1, 1}, {0, 0, 1.5707964f})};
  const std::vector<VertexRecord> first{{objects[0].id, id_of(1), {1, 0, 0}}};
  // The offset is given in the parent's space. Local (1, 0, 0) is (3, 0, 0) there, moves to (3, 2,
  // 0), and the scale of 2 turns the step of 2 back into a local step of 1.
  const auto moved = offset_local_positions(first, objects, {0, 2, 0});
  ASSERT_TRUE(moved);
  expect_near((*moved)[0].position, {1, 1, 0});
  const std::vector<VertexRecord> second{{objects[1].id, id_of(1), {1, 0, 0}}};
  // The quarter turn about z takes (1, 0, 0) to (0, 1, 0); the offset makes it (1, 1, 0), and
  // turning back gives (1, -1, 0).
  expect_near((*offset_local_positions(second, objects, {1, 0, 0}))[0].position, {1, -1, 0});
  // The first record is good, but one unknown object fails the whole call, and the error carries
  // that object's id.
  const std::vector<VertexRecord> missing{first[0], {id_of(99), id_of(1), {}}};
  EXPECT_EQ(offset_local_positions(missing, objects, {}).error(), id_of(99));
  // A flattened object cannot take the offset back into its space.
  const std::vector<SceneObject> flat{object_at({}, {1, 0, 1})};
  EXPECT_EQ(offset_local_positions(std::vector<VertexRecord>{{flat[0].id, id_of(1), {}}}, flat, {0, 1, 0}).error(),
            flat[0].id);
}

TEST(TransformFrameHelpers, LongestProjectedSide) {
  const Vector3 n{0, 0, 1};
  const std::vector<Vector3> rect{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}};
  const auto first = first_projected_side(rect, n, 0);
  ASSERT_TRUE(first);
  // The search goes on after the first usable side and takes that side as the best so far. Sides 0
  // and 2 both have length 3, and the later one wins a tie.
  const auto longest = longest_projected_side(rect, n, first->index + 1, *first);
  EXPECT_EQ(longest.index, 2u);
  const std::vector<Vector3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  EXPECT_EQ(longest_projected_side(square, n, 1, *first_projected_side(square, n, 0)).index, 3u);
  // Sides along the axis are not usable.
  EXPECT_FALSE(first_projected_side(std::vector<Vector3>{{0, 0, 0}, {0, 0, 1}}, n, 0));
}

TEST(TransformFrameHelpers, DragIndexGroupsAndRuler) {
  ScopedSeededIds ids(46);
  const std::vector<VertexRecord> records{
      {id_of(1), id_of(2), {}}, {id_of(1), id_of(3), {}}, {id_of(1), id_of(2), {}}, {id_of(4), id_of(2), {}}};
  const auto index = dragged_vertex_index(records);
  // Records 0 and 2 have the same object and vertex, and the later position wins. The key needs
  // both ids, since id 2 also occurs under object 4.
  EXPECT_EQ(index.at({id_of(1), id_of(2)}), 2u);
  EXPECT_EQ(index.size(), 3u);
  IdMap<IdSet> groups;
  group_vertices_by_object(records, groups);
  EXPECT_EQ(groups.at(id_of(1)), (IdSet{id_of(2), id_of(3)}));
  EXPECT_EQ(groups.at(id_of(4)), (IdSet{id_of(2)}));

  std::vector<SceneObject> objects{object_at({1, 0, 0}, {1, 1, 1}), object_at({}, {1, 1, 1})};
  objects[0].mesh.vertices = {{id_of(10), {0, 0, 0}}, {id_of(11), {0, 3, 0}}};
  objects[1].mesh.vertices = {{id_of(12), {5, 5, 5}}};
  SelectionState selection;
  selection.object_ids = {objects[0].id};
  selection.vertex_ids = {id_of(10), id_of(11), id_of(12)};
  const auto positions = selected_vertex_parent_space_positions(objects, selection);
  // The object's own position is applied: local (0, 3, 0) in an object at (1, 0, 0) gives (1, 3,
  // 0).
  EXPECT_EQ(positions, (std::vector<Vector3>{{1, 0, 0}, {1, 3, 0}}));  // object 1 is not selected
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::test
