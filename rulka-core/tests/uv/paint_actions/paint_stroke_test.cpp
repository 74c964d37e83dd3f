/*
 * Checks the paint brush through whole documents, from a 3D point on a face to the texels it
 * leaves in the object's atlas. A sample finds its UV place on the face, lays out the map first if
 * the faces do not lie apart, and then paints a disc, or a segment from the previous sample on the
 * same face. Samples gather in the document's pending stroke, which becomes one undo entry when it
 * is finished. UV places must therefore be looked up after the first sample, since that sample may
 * move them. The later tests use primitives and compare faces before and after a first stroke.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/uv_actions.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/uv_stroke.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/uv/material_atlas.hpp"
#include "rulka/core/uv/paint_stroke.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

constexpr std::size_t kTop = 1;  // the +z face of centred_box

// Holds a document with one box, two units wide, and shortcuts for painting on it. Members are set
// up in the order they are declared, so the seeded ids are in force before the document is built.
struct BrushFixture : ::testing::Test {
  ScopedSeededIds ids{26};
  Document document = test::document_with_meshes({test::centred_box()});
  Uuid object_id = id_of(1);
  SceneObject& object() { return test::object_at(document, 0); }
  Uuid top() { return object().mesh.faces[kTop].id; }
  // Paints one sample, on the top face unless told otherwise. The point is in the mesh's own
  // coordinates and has to lie on the chosen face, for example z = 1 for the top.
  PaintStrokeResult paint(Vector3 point, float size = 8, std::size_t face = kTop) {
    return apply_paint_stroke(document, object_id, object().mesh.faces[face].id, point, size);
  }
  // Reads the map as it is at the time of the call, so a place taken before the first sample is
  // out of date once that sample has laid out the map. The result is dereferenced unchecked: the
  // point must lie on the face.
  Vector2 uv_at(Vector3 point, std::size_t face = kTop) {
    return *face_uv_at_point(object().mesh, object().mesh.faces[face], point);
  }
  // Needs an active material. The test that resets it does not call this.
  Uuid material() { return *document.active_material_id; }
};

TEST_F(BrushFixture, WithoutActiveMaterialNothingHappens) {
  document.active_material_id.reset();
  const ProjectModel before = document.model;
  EXPECT_EQ(paint({0.3f, 0.1f, 1}), PaintStrokeApplied{false});
  EXPECT_EQ(document.model, before);
  EXPECT_FALSE(document.pending_uv_stroke);
}

TEST_F(BrushFixture, RejectionsLeaveTheDocumentAndStrokeAlone) {
  const ProjectModel before = document.model;
  // An unknown object is an error that carries the id. An unknown face, further down, is only a
  // sample that changed nothing.
  EXPECT_EQ(apply_paint_stroke(document, id_of(77), top(), {0, 0, 1}, 8), std::unexpected(EditError{id_of(77)}));
  EXPECT_EQ(paint({0.3f, 0.1f, 1}, std::numeric_limits<float>::infinity()), PaintStrokeApplied{false});
  EXPECT_EQ(paint({0.3f, 0.1f, 1.02f}), PaintStrokeApplied{false}) << "off the face's plane";
  EXPECT_EQ(apply_paint_stroke(document, object_id, id_of(4242), {0, 0, 1}, 8), PaintStrokeApplied{false});
  // The hidden faces are part of the object and so of the model. They are cleared again before the
  // comparison with the earlier copy, which would differ otherwise.
  object().hidden_face_ids.insert(top());
  EXPECT_EQ(paint({0.3f, 0.1f, 1}), PaintStrokeApplied{false});
  object().hidden_face_ids.clear();
  EXPECT_EQ(document.model, before);
  EXPECT_FALSE(document.pending_uv_stroke);
}

TEST(FaceUvAtPoint, AcceptsPointsNearThePlaneOnly) {
  const ScopedSeededIds ids(3);
  const Mesh quad = test::unit_quad();
  const std::vector<Vector2> uvs{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The quad lies in z = 0. A distance of 0.02 is refused and 0.005 is accepted. The corner list
  // is passed in, so the lookup uses these coordinates instead of stored ones.
  EXPECT_FALSE(face_uv_at_point(quad, quad.faces[0], {0.25f, 0.5f, 0.02f}, &uvs));
  const auto uv = face_uv_at_point(quad, quad.faces[0], {0.25f, 0.5f, 0.005f}, &uvs);
  ASSERT_TRUE(uv);
  EXPECT_NEAR(uv->x, 0.25f, 1e-5f);
  EXPECT_NEAR(uv->y, 0.5f, 1e-5f);
  // The point is in the plane but beyond the quad's right side at x = 1.
  EXPECT_FALSE(face_uv_at_point(quad, quad.faces[0], {1.5f, 0.5f, 0}, &uvs));
  // Three coordinates for a face with four corners cannot be matched up, so there is no result
  // even for a point inside the face.
  const std::vector<Vector2> short_list{{0, 0}, {1, 0}, {1, 1}};
  EXPECT_FALSE(face_uv_at_point(quad, quad.faces[0], {0.25f, 0.5f, 0}, &short_list));
}

// A wide brush near a face's edge paints that face's island only: its disc
// reached past the layout's margin into the islands of other faces.
TEST_F(BrushFixture, AWideBrushStaysInsideTheFacesIsland) {
  EXPECT_EQ(paint({0.97f, 0.0f, 1}, 128), (PaintStrokeApplied{true, true}));
  // Only the first flag is set now, because the sample before it has already laid out the map.
  EXPECT_EQ(paint({0.97f, 0.6f, 1}, 128), PaintStrokeApplied{true}) << "and a segment to a second point";
  const MaterialAtlas& atlas = *object().uv_workspace.material_atlas;
  const UvMap& map = *active_uv_map(object().uv_workspace);
  // The clip is asked for with the same two-texel border that the check on column0 below relies
  // on.
  const auto clip = own_island_clip(atlas, map, object().mesh.faces[kTop], 2);
  ASSERT_TRUE(clip);
  std::size_t inside = 0;
  std::size_t outside = 0;
  for (std::uint32_t row = 0; row < atlas.height; ++row) {
    for (std::uint32_t column = 0; column < atlas.width; ++column) {
      if (atlas.texels[static_cast<std::size_t>(row) * atlas.width + column] == kNoAtlasMaterial) continue;
      // The clip's last row and column belong to it, so both ends are compared with <=.
      const bool in = clip->row0 <= row && row <= clip->row1 && clip->column0 <= column && column <= clip->column1;
      ++(in ? inside : outside);
    }
  }
  // The lower limit keeps the check on stray texels meaningful: a brush that painted next to
  // nothing would pass that one too.
  EXPECT_GT(inside, 1000u);
  EXPECT_EQ(outside, 0u);
  // The island is the face's texels and two more on each side.
  const std::vector<Vector2> corners = face_uv_coordinates(map, object().mesh.faces[kTop]);
  float least_u = 1;
  for (const Vector2& c : corners) least_u = std::min(least_u, c.x);
  // The face's leftmost corner falls in the column given by least_u * 1024, rounded down, and the
  // clip starts two columns before it.
  EXPECT_EQ(clip->column0 + 2, static_cast<std::uint32_t>(least_u * 1024.0f));
}

// After an unwrap faces share islands: a wide brush paints across the joins
// of its own island but keeps off the island beside it.
TEST_F(BrushFixture, AWideBrushOnASharedIslandKeepsOffTheNextIsland) {
  ASSERT_EQ(paint({0, 0, 1}), (PaintStrokeApplied{true, true}));  // lays out the map, makes the atlas
  // Ending the stroke drops its last brush point. The sample painted further down then is a single
  // disc and not a segment drawn from the middle of the face.
  finish_pending_uv_stroke(document);
  Mesh& mesh = object().mesh;
  UvMap& map = *active_uv_map(object().uv_workspace);
  // Squares 0.1 wide: the top (z = 1) and the +x side one island joined along
  // x = 1, the +y side another 5 texels above the top, the rest far away.
  constexpr std::size_t kRight = 4;
  // There is one function per face, in the box's face order. Each takes the two coordinates that
  // vary on its face from -1..1 to a square 0.1 wide: for the top, x = -1 gives u = 0.40 and x = 1
  // gives u = 0.50.
  const std::array<std::function<Vector2(Vector3)>, 6> layout{
      [](Vector3 p) {
        return Vector2{0.05f + 0.05f * (p.x + 1), 0.05f + 0.05f * (p.y + 1)};
      },
      [](Vector3 p) {
        return Vector2{0.40f + 0.05f * (p.x + 1), 0.40f + 0.05f * (p.y + 1)};
      },
      [](Vector3 p) {
        return Vector2{0.85f + 0.05f * (p.x + 1), 0.05f + 0.05f * (p.z + 1)};
      },
      [](Vector3 p) {
        // This starts at v = 0.505, while the top ends at 0.50. The gap of 0.005 is about 5 texels
        // of 1024, much less than the brush is wide.
        return Vector2{0.40f + 0.05f * (p.x + 1), 0.505f + 0.05f * (p.z + 1)};
      },
      [](Vector3 p) {
        // The use of 1 - p.z puts the edge z = 1 at u = 0.50, exactly where the top has its edge x
        // = 1. Corners shared by the two faces therefore get equal coordinates.
        return Vector2{0.50f + 0.05f * (1 - p.z), 0.40f + 0.05f * (p.y + 1)};
      },
      [](Vector3 p) {
        return Vector2{0.05f + 0.05f * (p.y + 1), 0.85f + 0.05f * (p.z + 1)};
      }};
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    std::vector<Vector2> corners;
    // Corners are added in the order of the face's vertices, because a map entry is matched to the
    // face corner by corner.
    for (const Uuid& v : mesh.faces[f].vertex_ids) {
      const auto at =
          std::find_if(mesh.vertices.begin(), mesh.vertices.end(), [&](const Vertex& x) { return x.id == v; });
      corners.push_back(layout[f](at->position));
    }
    map.face_coordinates[mesh.faces[f].id] = corners;
  }
  const Face& top_face = mesh.faces[kTop];
  const Face& right_face = mesh.faces[kRight];
  for (const Uuid& a : top_face.vertex_ids) {
    for (const Uuid& b : right_face.vertex_ids) {
      if (a != b) map.seam_edges.erase(make_uv_edge_key(a, b));
    }
  }
  MaterialAtlas& atlas = *object().uv_workspace.material_atlas;
  // Removes what the first sample left, so the counts below come from the next sample alone.
  std::fill(atlas.texels.begin(), atlas.texels.end(), kNoAtlasMaterial);

  // The point maps to about (0.495, 0.4985). That is some 5 texels from the join with the +x side
  // and 7 from the +y island, so a disc this wide reaches into both and only the clip tells them
  // apart.
  ASSERT_EQ(paint({0.9f, 0.97f, 1}, 128), PaintStrokeApplied{true});
  const MaterialAtlas& painted = *object().uv_workspace.material_atlas;
  // Painted texels whose centres lie in a square, grown by `grow` texels.
  const auto painted_in = [&](float u0, float v0, float grow) {
    std::size_t count = 0;
    for (std::uint32_t row = 0; row < painted.height; ++row) {
      for (std::uint32_t column = 0; column < painted.width; ++column) {
        if (painted.texels[static_cast<std::size_t>(row) * painted.width + column] == kNoAtlasMaterial) continue;
        // Half a texel is added to get the centre. v is turned round because row 0 is the top of
        // the atlas, where v is close to 1.
        const float u = (static_cast<float>(column) + 0.5f) / 1024.0f;
        const float v = 1.0f - (static_cast<float>(row) + 0.5f) / 1024.0f;
        const float g = grow / 1024.0f;
        if (u >= u0 - g && u <= u0 + 0.1f + g && v >= v0 - g && v <= v0 + 0.1f + g) ++count;
      }
    }
    return count;
  };
  EXPECT_GT(painted_in(0.40f, 0.40f, 0), 1000u) << "the top";
  EXPECT_GT(painted_in(0.50f, 0.40f, 0), 1000u) << "the +x side, across the join";
  // The square is grown by two texels here, so the border around the next island has to be empty
  // as well as the island itself.
  EXPECT_EQ(painted_in(0.40f, 0.505f, 2), 0u) << "the +y side, another island";
}

TEST_F(BrushFixture, FirstSampleLaysOutTheMapAndMakesTheAtlas) {
  // A full copy, since the first sample changes the mesh and the workspace and undo has to bring
  // both back.
  const SceneObject original = object();
  const auto revision = document.revision;
  EXPECT_EQ(paint({0.3f, 0.1f, 1}), (PaintStrokeApplied{true, true})) << "a map with every face on one square";
  ASSERT_TRUE(object().uv_workspace.material_atlas);
  const MaterialAtlas& atlas = *object().uv_workspace.material_atlas;
  EXPECT_EQ(atlas.width, 1024u);
  EXPECT_EQ(atlas.height, 1024u);
  EXPECT_EQ(active_uv_map(object().uv_workspace)->seam_edges.size(), 12u);
  // Laying out the map, making the atlas and painting count as one change, so the revision moves
  // by one.
  EXPECT_EQ(document.revision, revision + 1);
  EXPECT_TRUE(document.undo_stack.empty()) << "recorded only when the stroke ends";
  // Looked up after the sample, because the sample has just given the face a new place.
  const Vector2 uv = uv_at({0.3f, 0.1f, 1});
  EXPECT_EQ(sample_atlas_material_id(atlas, uv.x, uv.y), material());
  // Painting selects the object it touches, but not the face.
  EXPECT_EQ(document.selection.object_ids, IdSet{object_id});
  EXPECT_TRUE(document.selection.face_ids.empty());

  finish_pending_uv_stroke(document);
  ASSERT_EQ(document.undo_stack.size(), 1u);
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(object().mesh, original.mesh);
  EXPECT_EQ(object().uv_workspace, original.uv_workspace) << "undo removes the atlas the stroke made";
}

// Unwrap All gives the box a cross of six squares: the brush paints through
// it as it is, and never lays the map out again.
TEST_F(BrushFixture, AnUnwrappedMapIsKeptByTheFirstStroke) {
  // The unwrap action is not told which object to work on, so the box is selected first.
  document.selection.object_ids = IdSet{object_id};
  document.selection.active_object_id = object_id;
  ASSERT_EQ(run_uv_action(document, uv_action::Unwrap{UvPackOptions{1024, 4, true, true, false}, true, false}),
            (UvActionResult{UvActionApplied{true}}));
  const UvWorkspace unwrapped = object().uv_workspace;
  const Mesh mesh = object().mesh;
  // The rest of the test depends on this: only a map that already has its faces apart can be kept
  // by the brush.
  ASSERT_TRUE(uv_map_has_paint_layout(*active_uv_map(unwrapped), mesh, 1024));

  EXPECT_EQ(paint({0.3f, 0.1f, 1}), PaintStrokeApplied{true}) << "no layout made";
  // Face 4 is the +x side, so the kept map is used for a second face within the same stroke.
  EXPECT_EQ(paint({1, 0.1f, 0.3f}, 8, 4), PaintStrokeApplied{true});
  finish_pending_uv_stroke(document);
  const UvMap& map = *active_uv_map(object().uv_workspace);
  const UvMap& before = *active_uv_map(unwrapped);
  // Coordinates and seams are compared separately from the atlas, which does change, as it now
  // holds paint.
  EXPECT_EQ(map.face_coordinates, before.face_coordinates);
  EXPECT_EQ(map.seam_edges, before.seam_edges);
  for (const Face& face : object().mesh.faces) {
    EXPECT_EQ(face.uvs, before.face_coordinates.at(face.id)) << "the faces mirror the unwrap";
  }
}

// Which maps the brush paints through as they are, and what the others lack.
// The overlap test is exact: a sliver of shared area or two faces crossing
// without a corner inside each other overlap; faces meeting along a side or
// at a corner, however their bounds overlap, do not.
TEST(PaintLayout, AMapNeedsFacesApartInsideTheSquare) {
  const ScopedSeededIds ids(31);
  const Mesh box = test::centred_box();
  UvMap apart;  // the faces in a row of squares 0.15 wide
  for (std::size_t f = 0; f < box.faces.size(); ++f) {
    // The squares start at 0.01, 0.17, 0.33 and so on, leaving 0.01 between neighbours. The last
    // one ends at 0.96, still inside the square.
    const float u = 0.01f + 0.16f * static_cast<float>(f);
    apart.face_coordinates[box.faces[f].id] = {{u, 0.1f}, {u + 0.15f, 0.1f}, {u + 0.15f, 0.25f}, {u, 0.25f}};
  }
  UvMap touching = apart;  // neighbours sharing a side are not an overlap
  for (std::size_t f = 0; f < box.faces.size(); ++f) {
    // With steps equal to the width, each square begins where the one before it ends, and the last
    // ends at 0.90.
    const float u = 0.15f * static_cast<float>(f);
    touching.face_coordinates[box.faces[f].id] = {{u, 0.1f}, {u + 0.15f, 0.1f}, {u + 0.15f, 0.25f}, {u, 0.25f}};
  }
  const auto place = [&](UvMap& map, std::size_t f, std::vector<Vector2> corners) {
    map.face_coordinates[box.faces[f].id] = std::move(corners);
  };
  UvMap corner_only = apart;  // face 1 meets face 0 at one corner
  // Face 0 ends at (0.16, 0.25), which is the only point this square shares with it.
  place(corner_only, 1, {{0.16f, 0.25f}, {0.31f, 0.25f}, {0.31f, 0.4f}, {0.16f, 0.4f}});
  UvMap sheared = apart;  // two parallelograms sharing a slanted side, their bounds overlapping
  // The shared side runs from (0.16, 0.1) to (0.26, 0.25). The bounds overlap in u from 0.16 to
  // 0.26, so a test on bounds alone would wrongly report an overlap.
  place(sheared, 0, {{0.01f, 0.1f}, {0.16f, 0.1f}, {0.26f, 0.25f}, {0.11f, 0.25f}});
  place(sheared, 1, {{0.16f, 0.1f}, {0.31f, 0.1f}, {0.41f, 0.25f}, {0.26f, 0.25f}});
  // Face 1 now reaches u = 0.41 and would run into face 2, which starts at 0.33. Moving the others
  // up by 0.5 leaves the slanted side as the only contact.
  for (std::size_t f = 2; f < box.faces.size(); ++f) {
    for (Vector2& c : sheared.face_coordinates[box.faces[f].id]) c.y += 0.5f;
  }
  UvMap sliver = apart;  // face 1 reaches half a texel into face 0
  // Face 0 ends at u = 0.16 and this square begins at 0.1595. The difference of 0.0005 is about
  // half a texel at 1024.
  place(sliver, 1, {{0.1595f, 0.1f}, {0.3095f, 0.1f}, {0.3095f, 0.25f}, {0.1595f, 0.25f}});
  UvMap crossing = apart;  // two thin bars crossing like a plus sign
  // The bars share the small area around (0.5, 0.51), and neither has a corner inside the other.
  // Looking only for corners inside faces would miss it.
  place(crossing, 2, {{0.4f, 0.5f}, {0.6f, 0.5f}, {0.6f, 0.52f}, {0.4f, 0.52f}});
  place(crossing, 3, {{0.49f, 0.4f}, {0.51f, 0.4f}, {0.51f, 0.6f}, {0.49f, 0.6f}});
  UvMap outside = apart;
  // Moves one corner of the last square from 0.96 to just past the right border.
  outside.face_coordinates[box.faces[5].id][1].x = 1.01f;
  UvMap stacked = apart;  // what a box has before any layout: each face on the whole square
  for (const Face& face : box.faces) stacked.face_coordinates[face.id] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Only faces 0 and 1 coincide here. That is expected to be reported as an overlap, whereas the
  // stacked map, with each face on the whole square, counts as having no layout.
  UvMap two_on_one = apart;
  two_on_one.face_coordinates[box.faces[1].id] = two_on_one.face_coordinates[box.faces[0].id];
  UvMap not_finite = apart;
  not_finite.face_coordinates[box.faces[2].id][0].y = std::numeric_limits<float>::quiet_NaN();
  // The cases refer to the maps above without copying them, so the maps must be complete before
  // this table is used and must outlive it.
  const struct {
    const char* name;
    const UvMap& map;
    PaintLayout layout;
  } cases[] = {
      {"apart", apart, PaintLayout::apart},
      {"touching", touching, PaintLayout::apart},
      {"corner only", corner_only, PaintLayout::apart},
      {"sheared", sheared, PaintLayout::apart},
      {"sliver", sliver, PaintLayout::overlapping},
      {"crossing", crossing, PaintLayout::overlapping},
      {"two on one", two_on_one, PaintLayout::overlapping},
      {"outside", outside, PaintLayout::missing},
      {"stacked", stacked, PaintLayout::missing},
      {"not finite", not_finite, PaintLayout::missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paint_layout_of(c.map, box), c.layout);
    // The yes-or-no test has to agree with the three-way one: it is true for a map with its faces
    // apart and false for the other two answers.
    EXPECT_EQ(uv_map_has_paint_layout(c.map, box, 1024), c.layout == PaintLayout::apart);
  }
}

// A stroke from the top over the edge onto the +x side paints right up to
// the edge on both faces, whether their join is a seam (every face its own
// island) or not (the unwrap's cross).
TEST(PaintStrokeAcrossFaces, LeavesNoGapAtTheEdge) {
  for (const bool unwrap : {false, true}) {
    SCOPED_TRACE(unwrap ? "unwrapped" : "every face its own island");
    const ScopedSeededIds ids(32);
    Document document = test::document_with_meshes({test::centred_box()});
    const Uuid object_id = id_of(1);
    document.selection.object_ids = IdSet{object_id};
    document.selection.active_object_id = object_id;
    if (unwrap) {
      ASSERT_TRUE(run_uv_action(document, uv_action::Unwrap{UvPackOptions{1024, 4, true, true, false}, true, false}));
    }
    const auto& faces = document.model.objects[0].mesh.faces;
    // The first sample is at x = 0.4 on the top and the second at z = 0.4 on the side. Both are
    // 0.6 away from the shared edge at x = 1, z = 1, so the stretch in between has to be filled on
    // two faces.
    ASSERT_TRUE(apply_paint_stroke(document, object_id, faces[kTop].id, {0.4f, 0.2f, 1}, 8).value().changed);
    ASSERT_TRUE(apply_paint_stroke(document, object_id, faces[4].id, {1, 0.2f, 0.4f}, 8).value().changed);
    const SceneObject& object = document.model.objects[0];
    const MaterialAtlas& atlas = *object.uv_workspace.material_atlas;
    // Goes from the 3D point through the current map to the atlas, and is true only if the place
    // exists and shows the brush's material.
    const auto painted_at = [&](std::size_t face, Vector3 point) {
      const auto uv = face_uv_at_point(object.mesh, object.mesh.faces[face], point);
      return uv && sample_atlas_material_id(atlas, uv->x, uv->y) == document.active_material_id;
    };
    // On the top, d runs from the first sample towards the edge. On the side it runs from the edge
    // down towards the second sample. Small steps near d = 0.6 and d = 0 would reveal a gap next
    // to the edge.
    for (float d = 0.0f; d <= 0.6f; d += 0.05f) {
      EXPECT_TRUE(painted_at(kTop, {0.4f + d, 0.2f, 1})) << "top, " << d << " from the first sample";
      EXPECT_TRUE(painted_at(4, {1, 0.2f, 1 - d})) << "side, " << d << " below the edge";
    }
  }
}

TEST_F(BrushFixture, OneDragIsOneUndoEntry) {
  const SceneObject original = object();
  // These samples are only required not to fail.
  for (float x = -0.6f; x <= 0.6f; x += 0.1f) EXPECT_TRUE(paint({x, 0.2f, 1}).has_value());
  EXPECT_TRUE(paint({1, 0.2f, 0.3f}, 8, 4).value().changed);  // on over the +x side
  finish_pending_uv_stroke(document);
  ASSERT_EQ(document.undo_stack.size(), 1u);
  const SceneObject painted = object();
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(object().mesh, original.mesh);
  EXPECT_EQ(object().uv_workspace, original.uv_workspace);
  // Redo is compared on the whole object, so it must restore the grids, the map and the atlas
  // exactly as the stroke left them.
  ASSERT_TRUE(redo(document));
  EXPECT_EQ(object(), painted);
}

TEST_F(BrushFixture, BrushSizeMapsToAtlasRadius) {
  // Size 200 is expected to paint like a disc of radius 64, so the radius is capped: half of 200
  // would be 100.
  ASSERT_TRUE(paint({0, 0, 1}, 200).has_value());
  const Vector2 centre = uv_at({0, 0, 1});
  MaterialAtlas reference = new_material_atlas(1024, 1024);
  paint_atlas_disc(reference, material(), centre.x, centre.y, 64);
  // Each atlas has had one material painted into it, which therefore has index 0 in both. Only the
  // number of texels is compared.
  EXPECT_EQ(test::count_texels(*object().uv_workspace.material_atlas, 0), test::count_texels(reference, 0));

  // Without this the next sample would join the same stroke and could be drawn as a segment from
  // the first point.
  finish_pending_uv_stroke(document);
  // A second material gets index 1 in the atlas, so its single texel can be counted apart from the
  // large disc.
  document.active_material_id = document.model.materials[1].id;
  ASSERT_TRUE(paint({-0.5f, -0.5f, 1}, 0.5f).has_value());
  EXPECT_EQ(test::count_texels(*object().uv_workspace.material_atlas, 1), 1u) << "r = 1, atlas radius 0.5";
}

TEST_F(BrushFixture, ConsecutiveSamplesOnOneFaceJoinIntoASegment) {
  // The samples are one unit apart and the brush is only 2 wide, so neither disc alone reaches the
  // middle. Paint found there must come from the segment between them.
  ASSERT_TRUE(paint({0.5f, 0.1f, 1}, 2).has_value());
  ASSERT_TRUE(paint({-0.5f, 0.1f, 1}, 2).has_value());
  const MaterialAtlas& atlas = *object().uv_workspace.material_atlas;
  const Vector2 middle = uv_at({0, 0.1f, 1});
  EXPECT_EQ(sample_atlas_material_id(atlas, middle.x, middle.y), material());

  // On another face, only that face's key carries over.
  ASSERT_TRUE(paint({1, 0.1f, 0.5f}, 2, 4).has_value());
  // The stroke keeps the last point for the face it is on now, and the top's point is gone. Coming
  // back to the top would start with a new disc instead of a line across the face.
  const auto& points = document.pending_uv_stroke->brush_state;
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points.begin()->first, (PaintStrokeKey{object_id, object().mesh.faces[4].id, 0}));
}

TEST_F(BrushFixture, SymmetryPaintsTheMirroredSamples) {
  document.model.symmetry.axes = SymmetryAxisSet{SymmetryAxis::x};
  ASSERT_TRUE(paint({0.3f, 0.1f, 1}).has_value());
  const auto masks = [&] {
    std::vector<std::uint8_t> found;
    // The keys come out in order, so the masks can be compared with a sorted list. Mask 0 is the
    // sample itself.
    for (const auto& [key, point] : document.pending_uv_stroke->brush_state) found.push_back(key.mirror_mask);
    return found;
  };
  EXPECT_EQ(masks(), (std::vector<std::uint8_t>{0, 1}));
  const MaterialAtlas& atlas = *object().uv_workspace.material_atlas;
  // The x axis is mirrored, so the sample at x = 0.3 has its twin at x = -0.3 on the same face.
  const Vector2 mirrored = uv_at({-0.3f, 0.1f, 1});
  EXPECT_EQ(sample_atlas_material_id(atlas, mirrored.x, mirrored.y), material());

  document.model.symmetry.axes = SymmetryAxisSet{SymmetryAxis::x, SymmetryAxis::y};
  ASSERT_TRUE(paint({0.3f, 0.1f, 1}).has_value());
  // Each axis has a bit of its own: 1 for x, 2 for y. Two axes give four samples, and mask 3 is
  // mirrored in both, so its point is (-0.3, -0.1, 1).
  EXPECT_EQ(masks(), (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(document.pending_uv_stroke->brush_state.at(PaintStrokeKey{object_id, top(), 3}),
            (Vector3{-0.3f, -0.1f, 1}));
}

TEST(PaintStrokeGrid, RectangleGetsSixtyFourByThirtyTwoCells) {
  const ScopedSeededIds ids(4);
  Document document = test::document_with_meshes(
      {test::mesh_from_polygons({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}})});
  const Face& face = document.model.objects[0].mesh.faces[0];
  // The point gives column 1.9 / 2 * 64 = 60.8, so 60, and row 0.05 * 32 = 1.6, so 1. With 64
  // cells to a row this is cell 1 * 64 + 60.
  ASSERT_TRUE(apply_paint_stroke(document, id_of(1), face.id, {1.9f, 0.05f, 0}, 8).value().changed);
  const Face& painted = document.model.objects[0].mesh.faces[0];
  ASSERT_TRUE(painted.paint_grid);
  // The longer side gets 64 cells and the shorter one half as many, so the cells of this 2 x 1
  // rectangle are square.
  EXPECT_EQ(painted.paint_grid->columns, 64u);
  EXPECT_EQ(painted.paint_grid->rows, 32u);
  EXPECT_EQ(painted.paint_grid->subdivisions, 64u);
  EXPECT_EQ(painted.paint_grid->cells[1 * 64 + 60], document.active_material_id);
  // Exactly one cell is filled. The grid records the cell under the sample's point.
  EXPECT_EQ(std::count(painted.paint_grid->cells.begin(), painted.paint_grid->cells.end(), std::nullopt), 64 * 32 - 1);
}

TEST_F(BrushFixture, RepaintingTheSameCellChangesNothing) {
  ASSERT_TRUE(paint({0.3f, 0.1f, 1}).value().changed);
  const ProjectModel after_first = document.model;
  const auto revision = document.revision;
  // The same point, size and material again write nothing new, so the model and the revision must
  // stay as they are. A revision that moved would make an idle brush look like an edit.
  EXPECT_EQ(paint({0.3f, 0.1f, 1}), PaintStrokeApplied{false});
  EXPECT_EQ(document.model, after_first);
  EXPECT_EQ(document.revision, revision);
}

// Samples after the first on an object are painted in place; a document
// changed behind the brush's back (its revision moved) makes the sample
// start again from a copy. Both must give the same document.
TEST(PaintStrokeInPlace, MatchesPaintingFromCopies) {
  const ScopedSeededIds ids(11);
  Document in_place = test::document_with_meshes({test::centred_box()});
  Document copied = in_place;
  for (Document* d : {&in_place, &copied}) d->model.symmetry.axes = SymmetryAxisSet{SymmetryAxis::x};
  const auto& faces = in_place.model.objects[0].mesh.faces;
  // The third sample repeats the second, so one that changes nothing is covered. The others move
  // to another face, come back to the top and end on the -y side, with each one mirrored in x as
  // well.
  const std::vector<std::pair<std::size_t, Vector3>> samples{{1, {0.3f, 0.1f, 1}},  {1, {0.4f, 0.2f, 1}},
                                                             {1, {0.4f, 0.2f, 1}},  {4, {1, 0.3f, 0.2f}},
                                                             {1, {0.6f, -0.7f, 1}}, {2, {0.1f, -1, 0.1f}}};
  for (const auto& [face, point] : samples) {
    const auto a = apply_paint_stroke(in_place, id_of(1), faces[face].id, point, 24);
    // The amount does not matter. The revision only has to differ from what the stroke last saw,
    // so that this document takes the copying path for each sample.
    copied.revision += 7;
    // The face ids come from the other document. They fit because this one was copied from it.
    const auto b = apply_paint_stroke(copied, id_of(1), faces[face].id, point, 24);
    EXPECT_EQ(a, b);
  }
  EXPECT_EQ(in_place.model, copied.model);
  // The saved states are what undo goes back to and the brush points decide the next segment, so a
  // difference here would show up only later.
  EXPECT_EQ(in_place.pending_uv_stroke->before_states, copied.pending_uv_stroke->before_states);
  EXPECT_EQ(in_place.pending_uv_stroke->brush_state, copied.pending_uv_stroke->brush_state);
}

TEST_F(BrushFixture, StrokeFailingPartWayKeepsWhatItChanged) {
  const SceneObject original = object();
  ASSERT_TRUE(paint({0.3f, 0.1f, 1}).value().changed);
  ASSERT_TRUE(paint({0.2f, 0.1f, 1}).value().changed);
  // Fails on an unknown object in the middle of a stroke. The two samples before it must stay
  // pending, so that they can still be recorded and undone.
  EXPECT_FALSE(apply_paint_stroke(document, id_of(99), top(), {0, 0, 1}, 8).has_value());
  ASSERT_TRUE(document.pending_uv_stroke);
  finish_pending_uv_stroke(document);
  ASSERT_EQ(document.undo_stack.size(), 1u);
  ASSERT_TRUE(undo(document));
  EXPECT_EQ(object().uv_workspace, original.uv_workspace);
}

TEST_F(BrushFixture, CommitFinishesTheStrokeFirst) {
  ASSERT_TRUE(paint({0.3f, 0.1f, 1}).value().changed);
  SceneObject moved = object();
  // The transform goes through the normal commit, with no call to finish the stroke before it.
  ASSERT_TRUE(commit_edit(document,
                          DocumentEdit(edit::SetObjectTransform{object_id, Transform{{1, 0, 0}, {}, {1, 1, 1}}}),
                          CoalescingKey::none())
                  .has_value());
  EXPECT_FALSE(document.pending_uv_stroke);
  // The stroke is recorded ahead of the transform, as two entries. Undoing the move therefore
  // leaves the paint in place.
  EXPECT_EQ(document.undo_stack.size(), 2u);
}

// Whether a texel centre lies inside a face's UV polygon (its fan triangles).
bool inside_uv_face(const std::vector<Vector2>& corners, Vector2 c) {
  // Twice the signed area of the triangle a, b, p: positive if p is to the left of the line from a
  // to b.
  const auto cross = [](Vector2 a, Vector2 b, Vector2 p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  };
  for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
    const float d = cross(corners[0], corners[k], corners[k + 1]);
    // A fan triangle without area has no inside and no usable sign.
    if (d == 0.0f) continue;
    // Multiplying by the triangle's own sign makes the test work for either winding, as faces may
    // be mirrored in UV. The comparisons are strict, so a centre exactly on a side counts as
    // outside.
    const float s = d > 0 ? 1.0f : -1.0f;
    if (cross(corners[0], corners[k], c) * s > 0 && cross(corners[k], corners[k + 1], c) * s > 0 &&
        cross(corners[k + 1], corners[0], c) * s > 0) {
      return true;
    }
  }
  return false;
}

// The average of the corners, which for a flat convex face is a point inside it. The stroke tests
// use it to hit a face whatever its shape.
Vector3 face_centre(const Mesh& mesh, const Face& face) {
  Vector3 sum{};
  for (const Uuid& id : face.vertex_ids) {
    for (const Vertex& vertex : mesh.vertices) {
      if (vertex.id == id) sum += vertex.position;
    }
  }
  return sum / static_cast<float>(face.vertex_ids.size());
}

// The same average in UV, so for a convex face it lies well inside the face's place in the map.
Vector2 uv_centre(const std::vector<Vector2>& corners) {
  Vector2 sum{};
  for (const Vector2& c : corners) sum = {sum.x + c.x, sum.y + c.y};
  return {sum.x / static_cast<float>(corners.size()), sum.y / static_cast<float>(corners.size())};
}

// What has happened to the object before the stroke under test: nothing, an unwrap action, a box
// projection, or paint stored in face grids with no layout made.
enum class Before { never_laid_out, unwrapped, box_projected, painted };

// One row of the table below. The last two fields are what the stroke's result must say: whether
// it laid out the map, and whether overlapping faces were the reason.
struct FirstStrokeCase {
  const char* name;
  Mesh mesh;
  Before before;
  bool laid_out;
  bool overlapped;
};

// The first stroke on one face of a primitive, whatever its map held: it
// paints only inside that face's place in the map, leaves every other face's
// material and earlier paint as they were, and says whether (and why) the map
// was laid out anew.
TEST(FirstStroke, PaintsOnlyTheFaceItTouches) {
  const ScopedSeededIds ids(41);
  const FirstStrokeCase cases[] = {
      {"cylinder 8, never laid out", build_cylinder_mesh(8), Before::never_laid_out, true, false},
      {"cylinder 16, never laid out", build_cylinder_mesh(16), Before::never_laid_out, true, false},
      {"torus 16, never laid out", build_torus_mesh(16, 0.3f), Before::never_laid_out, true, false},
      {"box, never laid out", build_box_mesh(2.0f), Before::never_laid_out, true, false},
      {"box, unwrapped", build_box_mesh(2.0f), Before::unwrapped, false, false},
      {"cylinder 16, unwrapped", build_cylinder_mesh(16), Before::unwrapped, false, false},
      {"box, box-projected", build_box_mesh(2.0f), Before::box_projected, false, false},
      {"cylinder 16, box-projected", build_cylinder_mesh(16), Before::box_projected, false, false},
      {"torus 16, painted before", build_torus_mesh(16, 0.3f), Before::painted, true, false},
      {"cylinder 8, painted before", build_cylinder_mesh(8), Before::painted, true, false},
      {"cylinder 16, painted before", build_cylinder_mesh(16), Before::painted, true, false},
      {"box, painted before", build_box_mesh(2.0f), Before::painted, true, false},
  };
  for (const FirstStrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = test::document_with_meshes({c.mesh});
    const Uuid object_id = id_of(1);
    SceneObject& object = test::object_at(document, 0);
    // Material 0 is the active one, so these two can be told from the brush's own paint in the
    // atlas.
    const Uuid old_paint[2] = {document.model.materials[1].id, document.model.materials[2].id};
    // Faces 0 and 1 carry materials of their own, and in the painted case a
    // grid of paint each.
    object.mesh.faces[0].material_id = old_paint[0];
    object.mesh.faces[1].material_id = old_paint[1];
    if (c.before == Before::painted) {
      // A single cell stands for the whole face, so the centre of the face must show this material
      // after the layout.
      object.mesh.faces[0].paint_grid = StoredGrid{1, 1, 1, {old_paint[0]}};
      object.mesh.faces[1].paint_grid = StoredGrid{1, 1, 1, {old_paint[1]}};
    }
    document.selection.object_ids = IdSet{object_id};
    document.selection.active_object_id = object_id;
    const UvPackOptions pack{1024, 4, true, true, false};
    if (c.before == Before::unwrapped) {
      ASSERT_EQ(run_uv_action(document, uv_action::Unwrap{pack, true, false}), (UvActionResult{UvActionApplied{true}}));
    } else if (c.before == Before::box_projected) {
      const UvProjection box{static_cast<std::uint8_t>(UvProjectionKind::box), 0, 66};
      ASSERT_EQ(run_uv_action(document, uv_action::Project{box, pack, false}), (UvActionResult{UvActionApplied{true}}));
      // Box projection keeps its face groups apart: the stroke keeps it.
      ASSERT_EQ(paint_layout_of(*active_uv_map(object.uv_workspace), object.mesh), PaintLayout::apart);
    }
    // Taken after the setup and the optional action but before the stroke, so that differences
    // found later come from the stroke.
    const std::vector<Face> faces_before = object.mesh.faces;

    constexpr std::size_t kTouched = 2;
    const Face& touched = object.mesh.faces[kTouched];
    // Face 2 has none of the materials or grids set above. Its centre is used so that the point is
    // on the face for each primitive in the table.
    const auto painted = apply_paint_stroke(document, object_id, touched.id, face_centre(object.mesh, touched), 4);
    ASSERT_TRUE(painted);
    EXPECT_TRUE(painted->changed);
    EXPECT_EQ(painted->laid_out, c.laid_out);
    EXPECT_EQ(painted->overlapped, c.overlapped);
    finish_pending_uv_stroke(document);

    const SceneObject& after = test::object_at(document, 0);
    ASSERT_TRUE(after.uv_workspace.material_atlas);
    const MaterialAtlas& atlas = *after.uv_workspace.material_atlas;
    const UvMap& map = *active_uv_map(after.uv_workspace);
    ASSERT_EQ(after.mesh.faces.size(), faces_before.size());
    std::vector<std::vector<Vector2>> places;
    for (std::size_t f = 0; f < after.mesh.faces.size(); ++f) {
      EXPECT_EQ(after.mesh.faces[f].material_id, faces_before[f].material_id) << "face " << f;
      places.push_back(face_uv_coordinates(map, after.mesh.faces[f]));
    }
    const auto brush = std::find(atlas.material_ids.begin(), atlas.material_ids.end(), *document.active_material_id);
    ASSERT_NE(brush, atlas.material_ids.end());
    // The index has to be looked up: it depends on the order in which materials entered the atlas,
    // and earlier paint may have come first.
    const auto brush_index = static_cast<std::uint16_t>(brush - atlas.material_ids.begin());
    // Every texel of the brush's material lies in no other face's place.
    std::size_t strayed = 0;
    std::size_t brushed = 0;
    for (std::uint32_t row = 0; row < atlas.height; ++row) {
      for (std::uint32_t column = 0; column < atlas.width; ++column) {
        if (atlas.texels[static_cast<std::size_t>(row) * atlas.width + column] != brush_index) continue;
        ++brushed;
        const Vector2 centre{(static_cast<float>(column) + 0.5f) / static_cast<float>(atlas.width),
                             1.0f - (static_cast<float>(row) + 0.5f) / static_cast<float>(atlas.height)};
        for (std::size_t f = 0; f < places.size(); ++f) {
          // The touched face itself is left out. A texel in the empty margin between islands is in
          // no place and does not count as strayed.
          if (f != kTouched && inside_uv_face(places[f], centre)) ++strayed;
        }
      }
    }
    // Without any brush texel the check on strayed ones would pass for nothing.
    EXPECT_GT(brushed, 0u);
    EXPECT_EQ(strayed, 0u);
    // Earlier paint stays on its own face.
    for (std::size_t f = 0; f < 2; ++f) {
      const Vector2 at = uv_centre(places[f]);
      const auto sampled = sample_atlas_material_id(atlas, at.x, at.y);
      if (c.before == Before::painted)
        EXPECT_EQ(sampled, old_paint[f]) << "face " << f;
      else
        EXPECT_FALSE(sampled) << "face " << f;
    }
  }
}

// The mesh turned at odd angles about two axes and scaled.
Mesh turned(Mesh mesh, float scale) {
  // Scales first, then turns by 0.7 about z and by 0.4 about x. The shape stays the same, but
  // faces no longer line up with the axes, and the sizes 1e-2 and 1e3 show up tolerances that
  // depend on scale.
  const float c = std::cos(0.7f), s = std::sin(0.7f), c2 = std::cos(0.4f), s2 = std::sin(0.4f);
  for (Vertex& v : mesh.vertices) {
    const Vector3 p = v.position * scale;
    const Vector3 q{c * p.x - s * p.y, s * p.x + c * p.y, p.z};
    v.position = {q.x, c2 * q.y - s2 * q.z, s2 * q.y + c2 * q.z};
  }
  return mesh;
}

// On a mesh whose faces carry paint cells but no layout, the first stroke
// lays the map out and carries each face's cells to that face's own island:
// every face the stroke does not touch shows, at points well inside its
// cells, the colour its cells had.
TEST(FirstStroke, CarriesEveryFacesCellsToItsOwnIsland) {
  const ScopedSeededIds ids(43);
  const struct {
    const char* name;
    Mesh mesh;
  } cases[] = {
      {"cylinder 16", build_cylinder_mesh(16)},
      {"torus 16", build_torus_mesh(16, 0.3f)},
      {"cylinder 16, turned, 1e-2", turned(build_cylinder_mesh(16), 1e-2f)},
      {"torus 16, turned, 1e3", turned(build_torus_mesh(16, 0.3f), 1e3f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = test::document_with_meshes({c.mesh});
    const Uuid object_id = id_of(1);
    SceneObject& object = test::object_at(document, 0);
    const Uuid a = document.model.materials[1].id;
    const Uuid b = document.model.materials[2].id;
    // Even faces get a, b over b, a. Odd ones get a, a over an empty cell and b. Cells carried to
    // the wrong island, or turned round, would then show a different pattern.
    for (std::size_t f = 0; f < object.mesh.faces.size(); ++f) {
      // Two materials in 2 x 2 cells, laid differently from face to face.
      object.mesh.faces[f].paint_grid =
          f % 2 == 0 ? StoredGrid{2, 2, 2, {a, b, b, a}} : StoredGrid{2, 2, 2, {a, a, std::nullopt, b}};
    }
    document.selection.object_ids = IdSet{object_id};
    document.selection.active_object_id = object_id;
    // The cells to compare with are taken from this copy, as the stroke changes the object's mesh.
    const Mesh before = object.mesh;

    constexpr std::size_t kTouched = 2;
    const Face& touched = object.mesh.faces[kTouched];
    const auto painted = apply_paint_stroke(document, object_id, touched.id, face_centre(object.mesh, touched), 4);
    ASSERT_TRUE(painted);
    EXPECT_TRUE(painted->laid_out);
    finish_pending_uv_stroke(document);

    const SceneObject& after = test::object_at(document, 0);
    ASSERT_TRUE(after.uv_workspace.material_atlas);
    const MaterialAtlas& atlas = *after.uv_workspace.material_atlas;
    const UvMap& map = *active_uv_map(after.uv_workspace);
    std::size_t compared = 0;
    std::size_t changed_faces = 0;
    for (std::size_t f = 0; f < before.faces.size(); ++f) {
      if (f == kTouched) continue;
      const Face& face = before.faces[f];
      std::vector<Vector3> corners;
      for (const Uuid& id : face.vertex_ids) {
        for (const Vertex& v : before.vertices) {
          if (v.id == id) corners.push_back(v.position);
        }
      }
      // The frame gives the face two axes, an origin and an extent, by which a 3D point can be
      // turned into a position within the face's grid.
      const auto frame = compute_polygon_frame(corners);
      ASSERT_TRUE(frame);
      const std::vector<Vector2> places = face_uv_coordinates(map, after.mesh.faces[f]);
      // An island a few texels across cannot show cells: judged only where
      // each cell has room.
      float min_u = 1, max_u = 0, min_v = 1, max_v = 0;
      for (const Vector2& place : places) {
        min_u = std::min(min_u, place.x), max_u = std::max(max_u, place.x);
        min_v = std::min(min_v, place.y), max_v = std::max(max_v, place.y);
      }
      // At 12 texels a cell of the 2 x 2 grid is only 6 wide. Below that the borders between cells
      // take up too much of the island to judge.
      if ((max_u - min_u) * static_cast<float>(atlas.width) < 12 ||
          (max_v - min_v) * static_cast<float>(atlas.height) < 12) {
        continue;
      }
      bool face_changed = false;
      // Points spread over each fan triangle, kept only well inside a cell.
      constexpr std::array<std::array<float, 3>, 4> kWeights{
          {{0.6f, 0.2f, 0.2f}, {0.2f, 0.6f, 0.2f}, {0.2f, 0.2f, 0.6f}, {0.34f, 0.33f, 0.33f}}};
      // A face with n corners is covered by n - 2 triangles that share corner 0.
      for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        for (const auto& w : kWeights) {
          // The weights add up to 1 and are all positive, so each point lies inside its triangle:
          // three lean towards a corner and one is near the middle.
          const Vector3 p = corners[0] * w[0] + corners[k] * w[1] + corners[k + 1] * w[2];
          // x and y run from 0 to 1 across the face. The origin is subtracted after the projection
          // because it is given along the frame's axes.
          const float x = (fused_dot(p, frame->u_axis) - frame->origin.x) / frame->extent.x;
          const float y = (fused_dot(p, frame->v_axis) - frame->origin.y) / frame->extent.y;
          // Drops points within 0.08 of the line between the cells or within 0.04 of the outer
          // sides, where a texel may rightly belong to the neighbour.
          const auto near_line = [](float t) { return std::abs(t - 0.5f) < 0.08f || t < 0.04f || t > 0.96f; };
          if (near_line(x) || near_line(y)) continue;
          // Cells are stored row by row with two to a row: x = 0.7, y = 0.2 gives 0 + 1, the
          // second cell of the first row.
          const std::optional<Uuid>& want = face.paint_grid->cells[(y < 0.5f ? 0 : 2) + (x < 0.5f ? 0 : 1)];
          const auto uv = face_uv_at_point(after.mesh, after.mesh.faces[f], p, &places);
          ASSERT_TRUE(uv);
          ++compared;
          // Both sides may be empty, so a cell without paint must also come out without paint, not
          // filled from a neighbour.
          if (sample_atlas_material_id(atlas, uv->x, uv->y) != want) face_changed = true;
        }
      }
      if (face_changed) ++changed_faces;
    }
    // Small islands and points near lines are skipped above, so this makes sure that enough points
    // were really compared.
    EXPECT_GT(compared, before.faces.size() / 2);
    EXPECT_EQ(changed_faces, 0u);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
