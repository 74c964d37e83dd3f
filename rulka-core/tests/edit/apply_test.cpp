/*
 * Checks that apply_edit() either changes a Document as asked or fails with an EditError naming an
 * object and leaves the model as it was. Most tests start from the three objects of abc(), apply
 * one edit and compare the document with a copy or with listed values. The later tests cover
 * prepare_forward_edit(), which rewrites an edit before it is applied, and one commit followed by
 * undo. Ids come from fixed numbers, so errors and object order can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/edit/apply.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::object_of;
using test::object_order;

// kA to kC are the objects of abc(), in that order. kMissing belongs to none of them and is the id
// expected in the failures below.
const Uuid kA = id_of(1), kB = id_of(2), kC = id_of(3), kD = id_of(4), kMissing = id_of(99);

Document abc() {
  return test::document_with_objects(
      {test::edit_test_object(kA, "A"), test::edit_test_object(kB, "B"), test::edit_test_object(kC, "C")});
}

// Only x varies, with scale 1, so a test can tell from one number which entry reached the object.
Transform moved_to(float x) { return Transform{{x, 0, 0}, {}, {1, 1, 1}}; }

TEST(ApplyEdit, EmptyListsChangeNothing) {
  // SetSceneLayers and SetMaterials are left out because an empty list means something else there:
  // it replaces the stored list, as tests further down show.
  const std::vector<DocumentEdit> edits{edit::SetObjectLayers{},
                                        edit::SetHierarchy{},
                                        edit::SetObjectUv{},
                                        edit::SetObjectTransforms{},
                                        edit::SetVertexPositions{},
                                        edit::SetObjectMeshes{},
                                        edit::SetMeshesAndTransforms{},
                                        edit::SetSubdivisionLevels{},
                                        edit::SetObjectVisibilities{},
                                        edit::SetHiddenFaces{},
                                        edit::CreateObjects{},
                                        edit::DeleteObjects{},
                                        edit::Batch{}};
  for (const DocumentEdit& edit : edits) {
    // A fresh document for each edit, so that one edit's change cannot hide or cancel another's.
    Document document = abc();
    const ProjectModel before = document.model;
    EXPECT_TRUE(apply_edit(document, edit).has_value()) << document_edit_kind_name(edit.kind());
    EXPECT_TRUE(document.model == before) << document_edit_kind_name(edit.kind());
  }
}

// Each edit names A first and then a missing object: it fails with the
// missing id and leaves A untouched.
TEST(ApplyEdit, MissingObjectFailsBeforeAnythingChanges) {
  const Document source = abc();
  const SceneObject& a = object_of(source, kA);
  // A vertex that really exists in A, so A's own entry is valid and the failure can come only from
  // the missing object.
  const Uuid a_vertex = a.mesh.vertices.front().id;
  // Where the entry for A holds a new value, such as x = 1 or subdivision level 2, an edit that
  // stopped halfway would show up in the model comparison. The batch puts the valid change in its
  // own member, so passing means undoing work already done or checking ahead of it.
  const std::vector<DocumentEdit> edits{
      edit::SetObjectComponents{SceneComponents{}, kMissing},
      edit::SetObjectLayers{{{std::nullopt, kA}, {std::nullopt, kMissing}}},
      edit::SetHierarchy{{{{}, kA, kB}, {{}, kMissing, std::nullopt}}},
      edit::SetObjectUv{{{Mesh{}, UvWorkspace{}, kA}, {Mesh{}, UvWorkspace{}, kMissing}}},
      edit::SetObjectTransform{kMissing, moved_to(1)},
      edit::SetObjectTransforms{{{kA, moved_to(1)}, {kMissing, moved_to(2)}}},
      edit::SetVertexPositions{{{kA, a_vertex, {9, 9, 9}}, {kMissing, a_vertex, {9, 9, 9}}}},
      edit::SetObjectMeshes{{{Mesh{}, kA}, {Mesh{}, kMissing}}},
      edit::SetMeshesAndTransforms{{{Mesh{}, kA, moved_to(1), {}}, {Mesh{}, kMissing, moved_to(1), {}}}},
      edit::SetSubdivisionLevels{{{kA, 2}, {kMissing, 2}}},
      edit::SetObjectVisibilities{{{false, kA}, {false, kMissing}}},
      edit::SetHiddenFaces{{{IdSet{id_of(50)}, kA}, {IdSet{}, kMissing}}},
      edit::DeleteObjects{{kA, kMissing}},
      edit::RenameObject{"X", kMissing},
      edit::SetObjectVisibility{false, kMissing},
      edit::Batch{{edit::SetObjectTransform{kA, moved_to(3)}, edit::SetObjectTransform{kMissing, moved_to(3)}}},
  };
  for (const DocumentEdit& edit : edits) {
    Document document = source;
    const auto result = apply_edit(document, edit);
    // Ends the test on unexpected success, because error() may only be read when the result holds
    // no value.
    ASSERT_FALSE(result.has_value()) << document_edit_kind_name(edit.kind());
    EXPECT_EQ(result.error(), EditError{kMissing}) << document_edit_kind_name(edit.kind());
    EXPECT_TRUE(document.model == source.model) << document_edit_kind_name(edit.kind());
  }
}

TEST(ApplyEdit, ErrorText) {
  // The number fills the lowest bytes of the id, and the text writes it in lower-case hex with
  // leading zeros kept.
  EXPECT_EQ(edit_error_text(EditError{id_of(0xAB)}), "object 00000000-0000-0000-0000-0000000000ab does not exist");
}

TEST(ApplyEdit, MissingVertexFailsWithTheObjectId) {
  Document document = abc();
  // The object exists but vertex 77 does not. EditError carries an object id only, so the owner B
  // is reported and not the vertex.
  const auto result = apply_edit(document, edit::SetVertexPositions{{{kB, id_of(77), {1, 1, 1}}}});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().object_id, kB);
}

TEST(ApplyEdit, LaterEntryForTheSameObjectWins) {
  Document document = abc();
  // A repeated object is allowed in this edit, unlike in CreateObjects: entries run in list order,
  // so B ends at x = 2.
  ASSERT_TRUE(apply_edit(document, edit::SetObjectTransforms{{{kB, moved_to(1)}, {kB, moved_to(2)}}}));
  EXPECT_EQ(object_of(document, kB).transform, moved_to(2));
}

TEST(ApplyEdit, SubdivisionLevelIsAtMostThree) {
  // Pairs of requested and stored level. Values above 3 are lowered and not refused, up to 255,
  // the largest a std::uint8_t holds. The pairs use int so that a failure message prints a number
  // and not a character.
  for (const auto& [level, stored] : std::vector<std::pair<int, int>>{{0, 0}, {2, 2}, {3, 3}, {7, 3}, {255, 3}}) {
    Document document = abc();
    ASSERT_TRUE(apply_edit(document, edit::SetSubdivisionLevels{{{kA, static_cast<std::uint8_t>(level)}}}));
    EXPECT_EQ(object_of(document, kA).subdivision_level, stored) << level;
  }
}

TEST(ApplyEdit, EmptyLayerListLeavesTheDefaultLayer) {
  Document document = abc();
  // Puts a custom layer in first, so the empty list that follows has something to replace and the
  // check cannot pass on an untouched document.
  ASSERT_TRUE(apply_edit(document, edit::SetSceneLayers{{SceneLayer{id_of(5), "Mine", false}}}));
  ASSERT_TRUE(apply_edit(document, edit::SetSceneLayers{}));
  EXPECT_EQ(document.model.layers, default_layers());
}

TEST(ApplyEdit, SetMaterialsRepairsTheActiveMaterial) {
  const Document source = abc();
  const Material m0 = source.model.materials[0], m1 = source.model.materials[1], m2 = source.model.materials[2];
  // One row per rule: the active id before the edit, the list installed, and the active id
  // expected after. The list itself is stored exactly as given, order included.
  struct Case {
    std::optional<Uuid> active_before;
    std::vector<Material> list;
    std::optional<Uuid> active_after;
  };
  const std::vector<Case> cases{
      {m1.id, {}, std::nullopt},        // empty list: none
      {m1.id, {m2, m0}, m2.id},         // active gone: the first
      {m1.id, {m2, m1}, m1.id},         // kept
      {std::nullopt, {m2, m1}, m2.id},  // none becomes the first
  };
  for (const Case& c : cases) {
    Document document = source;
    // The active material sits on the Document, outside the model, so it has to be set and
    // compared separately from the material list.
    document.active_material_id = c.active_before;
    ASSERT_TRUE(apply_edit(document, edit::SetMaterials{c.list}));
    EXPECT_EQ(document.model.materials, c.list);
    EXPECT_EQ(document.active_material_id, c.active_after);
  }
}

TEST(ApplyEdit, ReferenceImagePlacementIsClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ReferenceImageOverlay overlay;
  overlay.opacity = 0;
  overlay.width_fraction = 5;
  overlay.center_x = -3;
  overlay.center_y = nan;
  Document document = abc();
  ASSERT_TRUE(apply_edit(document, edit::SetReferenceImage{overlay}));
  // A reference into the stored optional. It must not be read after the later edit that sets the
  // reference image to nullopt.
  const ReferenceImageOverlay& stored = *document.model.reference_image;
  // Out-of-range values move to the nearest limit: opacity 0 rises to 0.05, width 5 drops to 1.2
  // and center_x -3 rises to -0.25.
  EXPECT_EQ(stored.opacity, 0.05f);
  EXPECT_EQ(stored.width_fraction, 1.2f);
  EXPECT_EQ(stored.center_x, -0.25f);
  // NaN passes through the clamp unchanged. It needs std::isnan because NaN does not compare equal
  // even to itself.
  EXPECT_TRUE(std::isnan(stored.center_y));
  ASSERT_TRUE(apply_edit(document, edit::SetReferenceImage{std::nullopt}));
  EXPECT_FALSE(document.model.reference_image.has_value());
}

TEST(ApplyEdit, RenderSettingsAreSanitised) {
  Document document = abc();
  RenderSettingsWire settings;
  // Above the upper limit, so it is stored as 1024 and the edit still succeeds.
  settings.path_trace_samples = 5000;
  ASSERT_TRUE(apply_edit(document, edit::SetRenderSettings{settings}));
  EXPECT_EQ(document.model.render_settings.path_trace_samples, 1024u);
}

TEST(ApplyEdit, AnimationIsNormalisedAndOverridesDropped) {
  Document document = abc();
  TransformAnimationClip clip = new_animation_clip("Clip");
  // Both values lie outside the accepted range: rate 500 is lowered to 240 and duration -4 is
  // raised to 1.
  clip.frame_rate = 500;
  clip.duration_frames = -4;
  ObjectTransformTrack track;
  track.target_object_id = kA;
  // Unsorted, with a negative frame and a repeated one. Frame -2 becomes 0 and moves to the front;
  // of the two keys at frame 7 the later one, 73, stays. The track ends as 72 at 0 and 73 at 7.
  track.position_keys = {{id_of(71), 7, {1, 0, 0}}, {id_of(72), -2, {2, 0, 0}}, {id_of(73), 7, {3, 0, 0}}};
  clip.tracks.push_back(track);
  // A staged override gives the edit something to drop; overrides live on the Document beside the
  // model.
  document.transform_overrides[kA] = moved_to(4);
  ASSERT_TRUE(apply_edit(document, edit::SetAnimation{AnimationLibrary{0, {clip}}}));
  const AnimationLibrary& stored = document.model.animation;
  EXPECT_EQ(stored.schema_version, 2u);
  EXPECT_EQ(stored.clips[0].frame_rate, 240);
  EXPECT_EQ(stored.clips[0].duration_frames, 1);
  const auto& keys = stored.clips[0].tracks[0].position_keys;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].id, id_of(72));
  EXPECT_EQ(keys[0].frame, 0);
  EXPECT_EQ(keys[1].id, id_of(73));
  EXPECT_TRUE(document.transform_overrides.empty());

  // Installing the same library again still drops staged overrides.
  document.transform_overrides[kA] = moved_to(4);
  ASSERT_TRUE(apply_edit(document, edit::SetAnimation{stored}));
  EXPECT_TRUE(document.transform_overrides.empty());
}

TEST(CreateObjects, InsertsInAscendingIndexOrder) {
  struct Case {
    std::vector<std::pair<Uuid, std::uint64_t>> insertions;
    std::vector<Uuid> order;
  };
  const Uuid x = id_of(10), y = id_of(11);
  // Indexes count objects already inserted by the same edit. For {x, 2}, {y, 0}: y goes in first,
  // giving y, A, B, C, and x then lands at 2, giving y, A, x, B, C. For two entries at 1, x lands
  // before B and y then pushes it back.
  const std::vector<Case> cases{
      {{{x, 10}}, {kA, kB, kC, x}},            // beyond the end: appended
      {{{x, 1}, {y, 1}}, {kA, y, x, kB, kC}},  // same index: the later lands in front
      {{{x, 2}, {y, 0}}, {y, kA, x, kB, kC}},  // sorted before inserting
      {{{x, 0}}, {x, kA, kB, kC}},
  };
  for (const Case& c : cases) {
    Document document = abc();
    edit::CreateObjects create;
    // Entries are handed over in the order the case lists them, so any sorting has to happen
    // inside apply_edit().
    for (const auto& [id, index] : c.insertions) create.objects.push_back({test::edit_test_object(id, "N"), index});
    ASSERT_TRUE(apply_edit(document, create));
    EXPECT_EQ(object_order(document), c.order);
  }
}

// The list is built in one pass; it must match inserting one object at a
// time at min(index, size) in stable ascending index order.
TEST(CreateObjects, MatchesOneByOneInsertion) {
  // The fixed seed makes the 200 rounds draw the same sizes and indexes on each run, so a failure
  // can be repeated.
  std::mt19937_64 rng(5);
  ScopedSeededIds ids(5);
  for (int round = 0; round < 200; ++round) {
    std::vector<SceneObject> objects;
    const std::size_t existing = rng() % 6;
    for (std::size_t i = 0; i < existing; ++i) objects.push_back(test::edit_test_object(new_uuid(), "E"));
    Document document = test::document_with_objects(objects);
    edit::CreateObjects create;
    const std::size_t count = 1 + rng() % 5;
    for (std::size_t i = 0; i < count; ++i) {
      // Indexes run from 0 to existing + 3, which covers the front, ties and positions past the
      // end. The list may start empty, since existing is 0 to 5.
      create.objects.push_back({test::edit_test_object(new_uuid(), "N"), rng() % (existing + 4)});
    }
    std::vector<ObjectInsertion> sorted = create.objects;
    // The sort must be stable, because entries with the same index keep their listed order and
    // that decides which one ends up in front.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ObjectInsertion& a, const ObjectInsertion& b) { return a.index < b.index; });
    std::vector<Uuid> expected = object_order(document);
    for (const ObjectInsertion& insertion : sorted) {
      // The limit is the growing list, not its first size. With two objects and two entries at 3,
      // the first goes in at 2 and the second at 3, behind it; a tie inside the list would put the
      // second in front.
      const std::size_t at = std::min<std::size_t>(insertion.index, expected.size());
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), insertion.object.id);
    }
    ASSERT_TRUE(apply_edit(document, create));
    EXPECT_EQ(object_order(document), expected);
  }
}

TEST(CreateObjects, TakenOrRepeatedIdFailsWithThatId) {
  const Uuid x = id_of(10);
  // Two ways for an id to clash: B is already in the document, and x appears twice within the
  // edit. In both, the entry before the clash is valid, yet x must not be left in the model.
  const std::vector<std::pair<edit::CreateObjects, Uuid>> cases{
      {edit::CreateObjects{{{test::edit_test_object(x, "X"), 0}, {test::edit_test_object(kB, "B2"), 0}}}, kB},
      {edit::CreateObjects{{{test::edit_test_object(x, "X"), 0}, {test::edit_test_object(x, "X2"), 1}}}, x},
  };
  for (const auto& [create, failing] : cases) {
    Document document = abc();
    const ProjectModel before = document.model;
    const auto result = apply_edit(document, create);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().object_id, failing);
    EXPECT_TRUE(document.model == before);
  }
}

TEST(CreateObjects, RepairsTheHierarchy) {
  Document document = abc();
  SceneObject child = test::edit_test_object(id_of(10), "Child");
  // Only the child's side of the link is set. Applying the edit has to fill in the matching
  // children_ids of C, even though the child is inserted ahead of its parent.
  child.parent_id = kC;
  ASSERT_TRUE(apply_edit(document, edit::CreateObjects{{{child, 0}}}));
  EXPECT_EQ(object_of(document, kC).children_ids, std::vector<Uuid>{id_of(10)});
}

TEST(DeleteObjects, ChildrenOfADeletedParentStayWithoutParent) {
  SceneObject b = test::edit_test_object(kB, "B");
  b.parent_id = kA;
  Document document = test::document_with_objects({test::edit_test_object(kA, "A"), b});
  // Deleting a parent does not take its children along. B stays in the list with its parent_id
  // cleared, so no link to the removed A remains.
  ASSERT_TRUE(apply_edit(document, edit::DeleteObjects{{kA}}));
  EXPECT_EQ(object_order(document), std::vector<Uuid>{kB});
  EXPECT_FALSE(object_of(document, kB).parent_id.has_value());
}

// An id listed twice would make the inverse create the object twice, which
// can never apply, leaving undo stuck on that entry.
TEST(DeleteObjects, RepeatedIdIsListedOnceAndUndoes) {
  Document document = abc();
  const ProjectModel before = document.model;
  // The first mention of an id keeps its place, so {B, A, B} is prepared as {B, A}.
  const auto prepared = prepare_forward_edit(document, edit::DeleteObjects{{kB, kA, kB}});
  ASSERT_TRUE(prepared.has_value());
  EXPECT_EQ(*prepared, DocumentEdit(edit::DeleteObjects{{kB, kA}}));

  // Commits the list with the repeat still in it, to show that commit_edit() copes without the
  // caller preparing it. One undo must then bring back both objects at their old positions.
  ASSERT_TRUE(commit_edit(document, edit::DeleteObjects{{kB, kA, kB}}, CoalescingKey::none()).has_value());
  EXPECT_EQ(object_order(document), std::vector<Uuid>{kC});
  ASSERT_TRUE(undo(document));
  EXPECT_TRUE(document.model == before);
}

// A failing batch puts back everything its earlier members did, so the
// active material still names a material of the restored list.
TEST(Batch, FailureRestoresTheModelAndTheActiveMaterial) {
  Document document = abc();
  const Material kept = document.model.materials[0];
  // Points at a material that the batch's first member removes, which would shift the active id to
  // the kept one. Undoing the list alone would leave that shift behind.
  document.active_material_id = document.model.materials[2].id;
  document.transform_overrides[kC] = moved_to(8);
  // Copies the whole document, since the active material and the overrides lie outside the model
  // and must be restored too.
  const Document before = document;
  // The failing member is last, so the material, animation and delete edits come before it.
  // SetAnimation alone would have emptied the overrides.
  const auto result =
      apply_edit(document, edit::Batch{{edit::SetMaterials{{kept}}, edit::SetAnimation{AnimationLibrary{}},
                                        edit::DeleteObjects{{kA}}, edit::SetObjectTransform{kMissing, moved_to(1)}}});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().object_id, kMissing);
  EXPECT_TRUE(document.model == before.model);
  EXPECT_EQ(document.active_material_id, before.active_material_id);
  EXPECT_EQ(document.transform_overrides, before.transform_overrides);
}

TEST(Batch, NestedFailureRestoresEveryLevel) {
  Document document = abc();
  const ProjectModel before = document.model;
  const Uuid x = id_of(10);
  // Members see what earlier ones did: the inner batch can move X because the first member created
  // it. That batch also deletes A, so the last one hides C and then fails on A, and changes from
  // both depths must be taken back.
  const edit::Batch batch{{
      edit::CreateObjects{{{test::edit_test_object(x, "X"), 1}}},
      edit::Batch{
          {edit::SetObjectTransform{x, moved_to(2)}, edit::DeleteObjects{{kA}}, edit::RenameObject{"Renamed", kB}}},
      edit::SetHierarchy{{{{kC}, kB, std::nullopt}}},
      edit::Batch{{edit::SetObjectVisibility{false, kC}, edit::SetObjectVisibility{false, kA}}},
  }};
  const auto result = apply_edit(document, batch);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().object_id, kA);  // deleted by the second member
  EXPECT_TRUE(document.model == before);
}

TEST(PrepareForwardEdit, UnchangedMeshesKeepTheKind) {
  const Document document = abc();
  // The mesh is the one A already has, so its UV workspace still fits and the edit comes back as
  // it went in.
  const DocumentEdit incoming = edit::SetObjectMeshes{{{object_of(document, kA).mesh, kA}}};
  EXPECT_EQ(prepare_forward_edit(document, incoming).value(), incoming);
}

TEST(PrepareForwardEdit, MeshWhoseWorkspaceMustFollowBecomesUv) {
  const Document document = abc();
  Mesh fewer_faces = object_of(document, kA).mesh;
  fewer_faces.faces.pop_back();
  // Edges have to be rebuilt after the face is removed, or the mesh would still list edges worked
  // out for the old faces.
  sync_mesh_edges(fewer_faces);
  const auto prepared =
      prepare_forward_edit(document, edit::SetObjectMeshes{{{fewer_faces, kA}, {object_of(document, kB).mesh, kB}}});
  ASSERT_TRUE(prepared.has_value());
  // get_if() yields null for another kind of edit, so this checks that the mesh edit was turned
  // into a UV edit before its entries are read.
  const auto* uv = prepared->get_if<edit::SetObjectUv>();
  ASSERT_NE(uv, nullptr);
  ASSERT_EQ(uv->entries.size(), 2u);
  EXPECT_EQ(uv->entries[0].mesh, fewer_faces);
  // A UV map holds one face_coordinates entry per face. A's mesh lost a face, so its workspace
  // must shrink to match.
  EXPECT_EQ(uv->entries[0].uv_workspace.maps.front().face_coordinates.size(), fewer_faces.faces.size());
  // One entry that needs a new workspace changes the kind for the whole edit. B's mesh did not
  // change, so its entry carries the workspace it already had.
  EXPECT_EQ(uv->entries[1].uv_workspace, object_of(document, kB).uv_workspace);
}

TEST(PrepareForwardEdit, BatchMembersArePreparedAgainstTheDocumentAsItIs) {
  const Document document = abc();
  const Uuid x = id_of(10);
  const auto prepared =
      prepare_forward_edit(document, edit::Batch{{edit::CreateObjects{{{test::edit_test_object(x, "X"), 0}}},
                                                  edit::SetObjectMeshes{{{test::cube_mesh(2), x}}}}});
  // Preparing does not run the members, so x is unknown when the mesh entry is looked up, although
  // the member before it would create x. apply_edit() differs here: it lets later members use
  // objects made by earlier ones.
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().object_id, x);
}

// Lookups go through an id index; with repeated ids (which a document should
// never hold) the first object and the first vertex are the ones meant, as a
// front-to-back scan finds them.
TEST(ObjectLookup, FirstMatchWins) {
  std::vector<SceneObject> objects;
  for (std::uint64_t n = 1; n <= 12; ++n) objects.push_back(test::edit_test_object(id_of(n), "O"));
  // Lands at position 12 with the same id as the object at position 4, so only the one at 4 should
  // be moved.
  objects.push_back(test::edit_test_object(id_of(5), "Second five"));
  Document document = test::document_with_objects(objects);
  // A reference into the first object, read again after both edits, so it relies on them leaving
  // the object vector in place.
  Mesh& mesh = document.model.objects[0].mesh;
  for (int i = 0; i < 20; ++i) mesh.vertices.push_back({id_of(1000 + i), {0, 0, 0}});
  // Repeats the id of an earlier added vertex but starts at (5, 5, 5), so a change to the wrong
  // one would be visible.
  mesh.vertices.push_back({id_of(1003), {5, 5, 5}});

  edit::SetObjectTransforms transforms;
  // Object n moves to x = n, so a mix-up between objects shows as a wrong number.
  for (std::uint64_t n = 1; n <= 12; ++n) transforms.entries.push_back({id_of(n), moved_to(static_cast<float>(n))});
  ASSERT_TRUE(apply_edit(document, transforms));
  EXPECT_EQ(document.model.objects[4].transform, moved_to(5));
  EXPECT_EQ(document.model.objects[12].transform, Transform{});

  edit::SetVertexPositions positions;
  for (int i = 0; i < 20; ++i) positions.entries.push_back({id_of(1), id_of(1000 + i), {1, 2, 3}});
  ASSERT_TRUE(apply_edit(document, positions));
  // The repeat at the back keeps its position, while the earlier vertex with id 1003 takes the new
  // one.
  EXPECT_EQ(mesh.vertices.back().position, (Vector3{5, 5, 5}));
  EXPECT_EQ(test::position_of(mesh, id_of(1003)), (Vector3{1, 2, 3}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
