/*
 * Merges a source project into a one-object document with commit_library_merge, which edits that
 * document in place, and checks the changed flag, the undo stack, the selection and the merged
 * model. The merge tests seed the ids before they build the document. The last test calls the
 * equality helpers directly and merges nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/library_merge.hpp"
#include "rulka/core/edit/history_labels.hpp"
#include "scene/imports/library_fixtures.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// The only object is both selected and active, so a test can tell a kept selection from a replaced
// one. The unit is metres so that a source in millimetres differs from it.
Document document_in_metres() {
  Document document = test::document_with_objects({test::edit_test_object(id_of(1), "Table")});
  document.model.project_unit = ProjectUnit::meters;
  document.selection.object_ids = {id_of(1)};
  document.selection.active_object_id = id_of(1);
  return document;
}

// Nothing to add: no objects or clips, only the default layer, materials
// the document has in all but the id, an older animation schema.
ProjectModel project_adding_nothing(const Document& document) {
  ProjectModel source;
  source.layers = default_layers();
  // Index 1 needs a document with at least two materials, which the fixture's default list
  // provides.
  Material copy = document.model.materials[1];
  copy.id = id_of(500);
  source.materials.push_back(copy);
  source.animation.schema_version = 1;
  return source;
}

TEST(CommitLibraryMerge, MergeThatChangesNothingMakesNoUndoStep) {
  ScopedSeededIds ids(21);
  Document document = document_in_metres();
  // Taken before the call because the merge works on the document itself.
  const ProjectModel before = document.model;
  const auto result = commit_library_merge(document, project_adding_nothing(document), std::nullopt, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->changed);
  EXPECT_TRUE(document.undo_stack.empty());
  EXPECT_EQ(document.revision, 0u);
  EXPECT_EQ(document.model, before);
}

TEST(CommitLibraryMerge, ProjectWithoutObjectsKeepsTheSelection) {
  ScopedSeededIds ids(22);
  Document document = document_in_metres();
  ProjectModel source = project_adding_nothing(document);
  // The rest of the source adds nothing, so a true changed flag can come only from this layer.
  // With no objects to select, the merge must leave the old selection alone.
  source.layers.push_back(SceneLayer{id_of(501), "Extra", true});
  const SelectionState selection = document.selection;
  ASSERT_TRUE(commit_library_merge(document, source, std::nullopt, {}).value().changed);
  EXPECT_EQ(document.model.layers.back().name, "Extra");
  EXPECT_EQ(document.selection, selection);
}

TEST(CommitLibraryMerge, WholeMergeIsOneUndoStep) {
  ScopedSeededIds ids(23);
  Document document = document_in_metres();
  const ProjectModel before = document.model;
  ProjectModel source = test::downloaded_project(ProjectUnit::millimeters);
  TransformAnimationClip clip;
  clip.id = id_of(test::kClipId);
  clip.tracks.push_back(test::empty_track(id_of(311), id_of(test::kChairId)));
  source.animation.clips.push_back(clip);

  ASSERT_TRUE(commit_library_merge(document, source, id_of(test::kLegId), {}).value().changed);
  // Objects, layer, clip and selection share one entry, so a single undo takes all of them back.
  ASSERT_EQ(document.undo_stack.size(), 1u);
  EXPECT_EQ(history_label(document.undo_stack.back().forward), "history-merge-project");
  // One object was there and two arrive. This has to be an ASSERT because indexes 1 and 2 are read
  // below.
  ASSERT_EQ(document.model.objects.size(), 3u);
  EXPECT_EQ(document.model.layers.size(), 2u);
  EXPECT_EQ(document.model.animation.clips.size(), 1u);
  EXPECT_EQ(document.selection.object_ids, (IdSet{document.model.objects[1].id, document.model.objects[2].id}));
  EXPECT_EQ(document.selection.active_object_id, document.model.objects[2].id);
  // The expected 1 is in the document's metres, although the source project is in millimetres.
  EXPECT_FLOAT_EQ(document.model.objects[1].transform.position.x, 1.0f);

  ASSERT_TRUE(undo(document));
  EXPECT_EQ(document.model, before);
  // The merge had moved the selection to the new objects, so finding id 1 here shows that undo
  // restores the selection along with the model.
  EXPECT_TRUE(document.selection.object_ids.contains(id_of(1)));
  ASSERT_TRUE(redo(document));
  EXPECT_EQ(document.model.objects.size(), 3u);
}

TEST(CommitLibraryMerge, NanKeyValueAlwaysCountsAsAChange) {
  ScopedSeededIds ids(24);
  Document document = document_in_metres();
  TransformAnimationClip clip;
  clip.id = id_of(600);
  ObjectTransformTrack track = test::empty_track(id_of(601), id_of(1));
  // NaN is unequal even to itself, so comparing this clip with an untouched copy reports a
  // difference. The source adds nothing, which leaves this key as the only cause of the change.
  track.position_keys.push_back(VectorKeyframe{id_of(602), 0, {std::numeric_limits<float>::quiet_NaN(), 0, 0}});
  clip.tracks.push_back(track);
  document.model.animation.clips.push_back(clip);
  EXPECT_TRUE(commit_library_merge(document, project_adding_nothing(document), std::nullopt, {}).value().changed);
}

TEST(SceneEquality, ComparesThePrefix) {
  const std::vector<SceneLayer> a{{id_of(1), "A", true}, {id_of(2), "B", true}};
  std::vector<SceneLayer> b = a;
  b[1].is_visible = false;
  // The last argument is how many leading elements are compared. The lists differ at index 1, so a
  // count of 1 misses the difference and a count of 2 finds it.
  EXPECT_TRUE(scene_layers_equal(a, b, 1));
  EXPECT_FALSE(scene_layers_equal(a, b, 2));
  std::vector<TransformAnimationClip> clips(1);
  std::vector<TransformAnimationClip> renamed = clips;
  renamed[0].name.assign(1, 'x');  // not = "x": GCC 12 -O3 reports a false -Wrestrict
  EXPECT_TRUE(animation_clips_equal(clips, clips, 1));
  EXPECT_FALSE(animation_clips_equal(clips, renamed, 1));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
