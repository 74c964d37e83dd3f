/*
 * Exercises cutting a shaft from a picked face to the opposite side of a solid, at three levels:
 * the geometry helpers, the mesh-level cut, and the document command with its selection, message
 * and undo entry. A probe pairs each source corner with a hit on the far face and lists the faces
 * crossed on the way; no crossings means a clean prism, while crossings bring in the tunnel
 * builder. Meshes are judged by face counts, closedness, winding and signed volume. Refused cuts
 * must hand back the input mesh with empty face id sets. Ids are seeded per test before meshes are
 * built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <tuple>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/cut_through.hpp"
#include "rulka/core/csg/cut_ring_faces.hpp"
#include "rulka/core/csg/tunnel_builder.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"
#include "through_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::cube_mesh;
using test::cube_with_inner_top_face;
using test::cut_inner_side_face;
using test::face_at;
using test::id_of;

// The signed volume by the history's own fold (fan tetrahedra from the origin).
float volume_of(const Mesh& mesh) {
  // The sum runs over every face. It equals the enclosed volume only for a closed, consistently
  // wound shell; with a face missing, the result would depend on where the origin lies.
  std::vector<std::size_t> all(mesh.faces.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  const std::vector<std::uint8_t> forward(mesh.faces.size(), 0);
  return sum_faces_signed_volume(0, all, mesh.faces, forward, index_vertex_positions(mesh.vertices));
}

// The source is a whole side of the cube, so the shaft walls would coincide with the four sides
// already there. No tunnel face is made: the cut only removes both ends, 6 - 2 = 4 faces, and
// leaves an open tube. That is why closedness is not asserted here.
TEST(CutFaceThrough, PrismBetweenSourceAndFarFaceOpensBothEnds) {
  ScopedSeededIds ids(3);
  const Mesh cube = cube_mesh(2);
  const Uuid front = face_at(cube, 2, 2);
  const Uuid back = face_at(cube, 2, 0);
  const CutThroughResult result = cut_face_through(cube, front);
  ASSERT_EQ(result.status, kCutThroughSucceeded);
  EXPECT_TRUE(result.tunnel_face_ids.empty());
  EXPECT_EQ(result.removed_face_ids, (IdSet{front, back}));
  EXPECT_EQ(result.mesh.faces.size(), 4u);
  EXPECT_EQ(result.mesh.id, cube.id);
}

TEST(CutFaceThrough, InnerFaceBecomesATunnelWithTheExpectedVolume) {
  ScopedSeededIds ids(5);
  Uuid inner;
  Mesh mesh = cube_with_inner_top_face(2, 0.5f, 1.5f, inner);
  // The material goes on the source face alone, so finding it on the new walls below proves that
  // they take it from the source and not from the rest of the box.
  const auto material = id_of(77);
  for (Face& face : mesh.faces) {
    if (face.id == inner) face.material_id = material;
  }
  ASSERT_NEAR(volume_of(mesh), 8.0f, 1e-4f);
  // A copy taken before the cut shows that the result is a separate mesh and the argument stays as
  // it was.
  const Mesh input = mesh;
  const CutThroughResult result = cut_face_through(mesh, inner);
  ASSERT_EQ(result.status, kCutThroughSucceeded);
  EXPECT_EQ(mesh, input);
  EXPECT_EQ(result.tunnel_face_ids.size(), 4u);
  EXPECT_TRUE(result.removed_face_ids.contains(inner));
  EXPECT_TRUE(test::is_closed(result.mesh));
  EXPECT_TRUE(test::is_consistently_wound(result.mesh));
  // 2 x 2 x 2 less a 1 x 1 shaft through the whole height.
  EXPECT_NEAR(volume_of(result.mesh), 8.0f - 2.0f, 1e-4f);
  // Each shaft wall is one quad, with the unit square as its texture coordinates whatever the
  // wall's real size, here 1 x 2.
  for (const Face& face : result.mesh.faces) {
    if (!result.tunnel_face_ids.contains(face.id)) continue;
    EXPECT_EQ(face.material_id, material);
    EXPECT_EQ(face.uvs, (std::vector<Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  }
}

TEST(CutFaceThrough, FailureStatusesKeepTheMesh) {
  ScopedSeededIds ids(7);
  const Mesh cube = cube_mesh(2);
  Mesh two_corners = cube;
  // Each broken mesh differs from the good cube in one respect: a face with two corners spans no
  // area, id 999 names no vertex, and the shell without its bottom leaves nothing opposite the
  // top.
  two_corners.faces[0].vertex_ids.resize(2);
  Mesh missing_vertex = cube;
  missing_vertex.faces[0].vertex_ids[1] = id_of(999);
  Mesh open_shell = cube;
  const Uuid top = face_at(cube, 2, 2);
  std::erase_if(open_shell.faces, [&](const Face& f) { return f.id == face_at(cube, 2, 0); });
  struct Case {
    std::string name;
    const Mesh* mesh;
    Uuid face;
    CutThroughStatus expected;
  };
  // The cases hold pointers to the meshes above, so those locals must outlive the loop. Where the
  // source face itself is broken, its id is still valid, which separates a bad face from an absent
  // one.
  const std::vector<Case> cases = {
      {"absent id", &cube, id_of(12345), CutThroughStatus::invalid_source},
      {"two corners", &two_corners, two_corners.faces[0].id, CutThroughStatus::invalid_source},
      {"missing vertex", &missing_vertex, missing_vertex.faces[0].id, CutThroughStatus::missing_vertices},
      {"no opposite face", &open_shell, top, CutThroughStatus::unresolved},
  };
  for (const Case& c : cases) {
    const CutThroughResult result = cut_face_through(*c.mesh, c.face);
    EXPECT_EQ(result.status, static_cast<std::uint8_t>(c.expected)) << c.name;
    EXPECT_EQ(result.mesh, *c.mesh) << c.name;
    EXPECT_TRUE(result.tunnel_face_ids.empty() && result.removed_face_ids.empty()) << c.name;
  }
}

// Runs one document through a sequence of selections. The steps depend on each other: the refusals
// come first and must leave the undo stack empty, so the single entry counted later can only be
// the successful cut.
TEST(CutThroughCommand, OutcomesSelectionAndUndo) {
  ScopedSeededIds ids(9);
  SceneObject object = test::edit_test_object(id_of(1), "Box", 2);
  Uuid inner;
  object.mesh = cube_with_inner_top_face(2, 0.5f, 1.5f, inner);
  Document document = test::document_with_objects({object, test::edit_test_object(id_of(2), "Other", 1)});

  // One face is picked, yet edge mode makes the command ask for a face: the mode counts as well as
  // the number of ids.
  document.selection.mode = SelectionMode::edge;
  document.selection.object_ids = {id_of(1)};
  document.selection.face_ids = {inner};
  EXPECT_EQ(cut_through(document)->kind, CutThroughOutcome::Kind::needs_one_face);

  // The document holds objects 1 and 2 only, so id 3 is well-formed but resolves to nothing.
  document.selection.mode = SelectionMode::face;
  document.selection.object_ids = {id_of(3)};
  EXPECT_EQ(cut_through(document)->kind, CutThroughOutcome::Kind::missing_object);
  EXPECT_TRUE(document.undo_stack.empty());

  // The active object is not selected: the one selected object is used.
  document.selection.object_ids = {id_of(1)};
  document.selection.active_object_id = id_of(2);
  // Taken after the inner face was cut in and before the command runs, so undo must restore
  // exactly this mesh, inner face included.
  const Mesh before = document.model.objects[0].mesh;
  const auto outcome = cut_through(document);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->kind, CutThroughOutcome::Kind::committed);
  EXPECT_EQ(outcome->tunnel_faces, 4u);
  const CutThroughMessage message = cut_through_message(*outcome);
  EXPECT_STREQ(message.message_id, "cut-through-created");
  EXPECT_EQ(message.count, 4u);
  EXPECT_EQ(document.selection.mode, SelectionMode::face);
  EXPECT_EQ(document.selection.face_ids.size(), 4u);
  EXPECT_EQ(document.selection.object_ids, IdSet{id_of(1)});
  ASSERT_EQ(document.undo_stack.size(), 1u);

  // A failure touches nothing.
  document.selection.face_ids = {id_of(4242)};
  const auto failed = cut_through(document);
  EXPECT_EQ(failed->kind, CutThroughOutcome::Kind::failed);
  EXPECT_STREQ(cut_through_message(*failed).message_id, "cut-through-invalid-source");
  EXPECT_EQ(document.undo_stack.size(), 1u);

  // The failed attempt added no entry, so one undo goes straight back past the successful cut.
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.model.objects[0].mesh, before);
  // With only the kind given, the tunnel face count keeps its default and the message is the one
  // for an opening without new walls, as when a whole side is cut away.
  EXPECT_STREQ(cut_through_message({CutThroughOutcome::Kind::committed}).message_id, "cut-through-opened");
}

// The match tolerance lies between 0.0009 and 0.0011 and order does not matter. In the
// repeated-point case every listed point occurs in the first set, but (1, 1, 0) has no partner; a
// check in one direction only would accept it. Two empty sets match.
TEST(CutThroughHelpers, PointSetsAndRingAlignment) {
  const std::vector<Vector3> a = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  EXPECT_TRUE(point_sets_match(a, std::vector<Vector3>{{1, 1, 0}, {0, 0, 0.0009f}, {1, 0, 0}}));
  EXPECT_FALSE(point_sets_match(a, std::vector<Vector3>{{1, 1, 0}, {0, 0, 0.0011f}, {1, 0, 0}}));
  EXPECT_FALSE(point_sets_match(a, std::vector<Vector3>{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}));
  EXPECT_TRUE(point_sets_match(std::vector<Vector3>{}, std::vector<Vector3>{}));
  // A reversed, rotated ring is turned back onto the corners.
  const std::vector<Vertex> ring = {
      {id_of(1), {1, 0, 5}}, {id_of(2), {0, 0, 5}}, {id_of(3), {0, 1, 5}}, {id_of(4), {1, 1, 5}}};
  // The ring runs the other way round and starts one corner off, at height 5 instead of 0. By
  // nearest x and y, corner (0, 0) takes id 2, (1, 0) id 1, (1, 1) id 4 and (0, 1) id 3, which is
  // the ring read backwards from id 2.
  const std::vector<Vector3> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<Vertex> aligned = align_ring_to_corners(ring, corners);
  ASSERT_EQ(aligned.size(), 4u);
  EXPECT_EQ(aligned[0].id, id_of(2));
  EXPECT_EQ(aligned[1].id, id_of(1));
  EXPECT_EQ(aligned[2].id, id_of(4));
  EXPECT_EQ(aligned[3].id, id_of(3));
}

// Looking from x = 2 to x = 0, each hit keeps the y and z of its source corner exactly, since the
// probe runs along the face normal; only x is computed and gets a tolerance. An unknown face id
// gives an empty probe, not an error.
TEST(ThroughProbe, ClosedBoxSeesItsFarSide) {
  ScopedSeededIds ids(11);
  const Mesh cube = cube_mesh(2);
  const ThroughProbe probe = probe_through_face(cube, face_at(cube, 0, 2));
  ASSERT_TRUE(probe.opposite_face.has_value());
  EXPECT_EQ(*probe.opposite_face, face_at(cube, 0, 0));
  EXPECT_TRUE(probe.crossings.empty());
  ASSERT_EQ(probe.corner_pairs.size(), 4u);
  for (const CornerPair& pair : probe.corner_pairs) {
    EXPECT_NEAR(pair.hit.x, 0.0f, 1e-6f);
    EXPECT_EQ(pair.hit.y, pair.source.y);
    EXPECT_EQ(pair.hit.z, pair.source.z);
  }
  EXPECT_TRUE(probe_through_face(cube, id_of(4444)).corner_pairs.empty());
}

// Rotated about z and far from the origin, the projections of the box's
// corners onto a face normal round by more than 0.001: the hull slack must
// follow the coordinates, or the bottom is not seen as an outer face.
TEST(ThroughProbe, FarOffRotatedBoxStillFindsItsFarSide) {
  ScopedSeededIds ids(13);
  // Float spacing grows with the coordinate: near 1e4 neighbouring values are about 0.001 apart,
  // near 3e4 about 0.002. A fixed slack of 0.001 would there be no larger than one rounding step.
  for (const float offset : {1.0e3f, 1.0e4f, 3.0e4f}) {
    Uuid inner;
    Mesh box = cube_with_inner_top_face(40, 10, 30, inner);
    const float c = std::cos(0.37f), s = std::sin(0.37f);
    for (Vertex& v : box.vertices) {
      const Vector3 p = v.position;
      // The turn is about z, so the bottom stays in one plane, and 0 - offset is exact in float.
      // The bottom can therefore still be looked up by its z value after the move.
      v.position = {c * p.x - s * p.y + offset, s * p.x + c * p.y + offset, p.z - offset};
    }
    const Uuid bottom = face_at(box, 2, -offset);
    const ThroughProbe probe = probe_through_face(box, inner);
    ASSERT_TRUE(probe.opposite_face.has_value()) << offset;
    EXPECT_EQ(*probe.opposite_face, bottom) << offset;
    EXPECT_TRUE(probe.crossings.empty()) << offset;
    EXPECT_GT(hull_tolerance(box), 0.001f) << offset;
  }
  // Near the origin the slack does not shrink further: 0.001 is its lower bound.
  EXPECT_EQ(hull_tolerance(cube_mesh(1)), 0.001f);
}

TEST(ThroughProbe, CrossingsOfAnInnerWallComeInCornerAndTOrder) {
  ScopedSeededIds ids(15);
  // A box 0..2 with two loose inner walls at z = 1.5 and z = 0.5, each larger
  // than the source square 0.5..1.5, so every corner segment crosses both.
  Uuid inner;
  Mesh mesh = cube_with_inner_top_face(2, 0.5f, 1.5f, inner);
  // The walls share no vertices with the box, so they add crossings without changing its outer
  // faces or the far side the probe should find.
  for (const float z : {1.5f, 0.5f}) {
    std::vector<Uuid> corners;
    for (const Vector3 p :
         {Vector3{0.2f, 0.2f, z}, Vector3{1.8f, 0.2f, z}, Vector3{1.8f, 1.8f, z}, Vector3{0.2f, 1.8f, z}}) {
      mesh.vertices.push_back({new_uuid(), p});
      corners.push_back(mesh.vertices.back().id);
    }
    Face wall;
    wall.id = new_uuid();
    wall.vertex_ids = corners;
    mesh.faces.push_back(wall);
  }
  const ThroughProbe probe = probe_through_face(mesh, inner);
  ASSERT_TRUE(probe.opposite_face.has_value());
  ASSERT_EQ(probe.crossings.size(), 8u);
  // Four corners times two walls give eight crossings, grouped by corner and then ordered by t,
  // the fraction of the way from source (z = 2) to hit (z = 0). The wall at z = 1.5 gives t = 0.5
  // / 2 = 0.25 and the one at z = 0.5 gives 0.75. Entry 5 is thus corner 2 at 0.75.
  for (std::size_t i = 0; i < probe.crossings.size(); ++i) {
    EXPECT_EQ(probe.crossings[i].corner_index, i / 2);
    EXPECT_NEAR(probe.crossings[i].t, i % 2 == 0 ? 0.25f : 0.75f, 1e-5f);
  }
}

// The pairs describe a 1 x 1 shaft from z = 2 down to z = 0. A face counts as inside only within
// both the outline and the length: one shifted sideways and one above the source at z = 3 are
// rejected. Two pairs enclose no area, so nothing is inside them.
TEST(TunnelBuilder, HelpersOnASimpleTunnel) {
  ScopedSeededIds ids(17);
  const std::vector<CornerPair> pairs = {
      {{0, 0, 2}, {0, 0, 0}}, {{1, 0, 2}, {1, 0, 0}}, {{1, 1, 2}, {1, 1, 0}}, {{0, 1, 2}, {0, 1, 0}}};
  EXPECT_TRUE(face_inside_tunnel(pairs, std::vector<Vector3>{{0.2f, 0.2f, 1}, {0.8f, 0.2f, 1}, {0.5f, 0.8f, 1}}));
  EXPECT_FALSE(face_inside_tunnel(pairs, std::vector<Vector3>{{1.2f, 0.2f, 1}, {1.8f, 0.2f, 1}, {1.5f, 0.8f, 1}}));
  EXPECT_FALSE(face_inside_tunnel(pairs, std::vector<Vector3>{{0.2f, 0.2f, 3}, {0.8f, 0.2f, 3}, {0.5f, 0.8f, 3}}));
  EXPECT_FALSE(face_inside_tunnel(std::span(pairs).first(2), std::vector<Vector3>{{0.5f, 0.5f, 1}}));

  ThroughProbe probe;
  probe.corner_pairs = pairs;
  // Side k runs from corner k to the next, the last one wrapping to corner 0, and collects the
  // crossings of both its corners. The crossing at corner 0 therefore shows up in sides 0 and 3,
  // the one at corner 2 in side 1. Index 2 of a side's quad is the far end of its next corner.
  probe.crossings = {{id_of(1), 0, {}, 0.5f}, {id_of(2), 2, {}, 0.5f}};
  const std::vector<SideGroup> groups = side_groups(probe);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[3].next_corner, 0u);
  EXPECT_EQ(groups[0].crossings.size(), 1u);
  EXPECT_EQ(groups[1].crossings.size(), 1u);
  EXPECT_EQ(groups[3].crossings.size(), 1u);
  EXPECT_EQ(groups[1].quad[2], (Vector3{1, 1, 0}));

  const std::vector<Vertex> vertices = {{id_of(1), {0, 0, 0}},
                                        {id_of(2), {2, 0, 0}},
                                        {id_of(3), {0.5f, 0, 0}},
                                        {id_of(4), {1, 0.01f, 0}},
                                        {id_of(5), {1.5f, 0.00005f, 0}}};
  const std::vector<Uuid> corners = {id_of(1), id_of(2)};
  // Ids 1 and 2 lie on the line but are the edge's own corners and are left out. Id 4 is 0.01 off
  // the line and is rejected; id 5 is only 0.00005 off and counts. For id 3, t = 0.5 / 2 = 0.25.
  const std::vector<VertexOnEdge> on = vertices_on_edge(vertices, corners, {0, 0, 0}, {2, 0, 0}, 4);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0].vertex_id, id_of(3));
  EXPECT_FLOAT_EQ(on[0].t, 0.25f);
  EXPECT_EQ(on[1].vertex_id, id_of(5));

  Mesh mesh = cube_mesh(1);
  const std::size_t before = mesh.vertices.size();
  // A point on an existing vertex reuses its id. The other two points lie within tolerance of each
  // other, so the first adds a vertex and the second finds it: one new vertex for three points.
  const std::vector<Uuid> found =
      vertex_ids_for_points(std::vector<Vector3>{{1, 1, 1}, {3, 3, 3}, {3, 3, 3.00001f}}, mesh);
  EXPECT_EQ(mesh.vertices.size(), before + 1);
  EXPECT_EQ(found[1], found[2]);
  EXPECT_EQ(test::position_of(mesh, found[0]), (Vector3{1, 1, 1}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka

namespace rulka {
namespace RULKA_UNITY_ID {

// The new tunnel's corner segments run through the hollow of the first one,
// so the tunnel builder takes over. Each wall of the first tunnel would need
// four cuts along the new sides; one split per face cannot close the
// surface, and the builder refuses rather than hand back an open solid.
TEST(TunnelBuilder, CrossingTunnelThatCannotBeClosedIsRefused) {
  ScopedSeededIds ids(19);
  Uuid top;
  Mesh mesh = cube_with_inner_top_face(4, 1, 3, top);
  const CutThroughResult first = cut_face_through(mesh, top);
  ASSERT_EQ(first.status, kCutThroughSucceeded);
  mesh = first.mesh;
  EXPECT_TRUE(test::is_closed(mesh));
  EXPECT_NEAR(volume_of(mesh), 64.0f - 16.0f, 1e-3f);
  // The first shaft spans 1..3 in x and y over the full height. Segments from x = 4 to x = 0 at y
  // and z between 1.5 and 2.5 pass its walls at x = 3 and x = 1, so four corners give eight
  // crossings.
  const Uuid side = cut_inner_side_face(mesh, 4, 1.5f, 2.5f, 1.5f, 2.5f);
  const ThroughProbe probe = probe_through_face(mesh, side);
  EXPECT_EQ(probe.crossings.size(), 8u);
  // The refusal must be the same through the general entry and from the builder directly. The
  // comparison is with the mesh after the side face was cut in, since that is the input of both
  // calls.
  for (const CutThroughResult& result : {cut_face_through(mesh, side), build_through_tunnel(mesh, side)}) {
    EXPECT_EQ(result.status, static_cast<std::uint8_t>(CutThroughStatus::unresolved));
    EXPECT_EQ(result.mesh, mesh);
    EXPECT_TRUE(result.tunnel_face_ids.empty() && result.kept_face_ids.empty());
  }
  // A clean way through is not the builder's to take.
  Uuid inner;
  const Mesh clean = cube_with_inner_top_face(2, 0.5f, 1.5f, inner);
  EXPECT_EQ(build_through_tunnel(clean, inner).status, static_cast<std::uint8_t>(CutThroughStatus::unresolved));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
