/*
 * Checks how apply_editor_state_to_ui carries an EditorState's grid, projection and selection into
 * a UiState. The two selection tests share animated_model, whose clip targets its second object,
 * and differ only in whether that object is visible. Visible, it replaces the stored selection;
 * hidden, the stored selection stands once sanitised.
 */
#include "rulka/ui/commit/editor_state_handover.hpp"

#include <gtest/gtest.h>

#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/document_access.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Only the last byte varies, so id_of(7) in a test equals the id animated_model gave the moving
// object.
Uuid id_of(std::uint8_t n) {
  Uuid id;
  id.bytes[15] = n;
  return id;
}

// A box (first object) and a second object animated by one clip.
ProjectModel animated_model(bool animated_visible) {
  ProjectModel model = new_document();
  SceneObject moving = new_scene_object("Moving");
  moving.id = id_of(7);
  moving.is_visible = animated_visible;
  // Copied rather than moved, because moving.id is read again below as the track's target.
  model.objects.push_back(moving);
  TransformAnimationClip clip;
  clip.id = id_of(9);
  ObjectTransformTrack track;
  track.id = id_of(10);
  track.target_object_id = moving.id;
  clip.tracks.push_back(track);
  model.animation.clips.push_back(clip);
  return model;
}

TEST(EditorStateHandover, GridIsSanitisedAndProjectionCopied) {
  UiState ui = UiState::create(new_document());
  EditorState state = default_editor_state();
  state.grid = {.subdivisions = 3, .rotation_snap_degrees = 500.0f, .is_visible = false};
  state.camera.projection = CameraProjection::isometric;
  apply_editor_state_to_ui(ui, state);
  // Taken from sanitize_grid_state rather than written as numbers, so the test holds if the grid's
  // limits change.
  const GridState expected = sanitize_grid_state(state.grid);
  EXPECT_EQ(ui.tools.grid_subdivisions, expected.subdivisions);
  EXPECT_EQ(ui.tools.rotation_snap, expected.rotation_snap_degrees);
  EXPECT_FALSE(ui.tools.grid_visible);
  EXPECT_TRUE(ui.view.isometric_projection);
  // Applying the state must not leave a step for the user to undo.
  EXPECT_TRUE(ui.document().undo_stack.empty());
}

TEST(EditorStateHandover, AnAnimatedVisibleObjectBecomesTheSelection) {
  UiState ui = UiState::create(animated_model(true));
  EditorState state = default_editor_state();
  // Starting from the box means id 7 can only be selected by the handover itself.
  state.selection = default_selection_for(writable_document(ui).model);  // the box
  apply_editor_state_to_ui(ui, state);
  EXPECT_EQ(ui.document().selection.object_ids, IdSet{id_of(7)});
  EXPECT_EQ(ui.document().selection.active_object_id, id_of(7));
  EXPECT_EQ(ui.document().selection.mode, SelectionMode::object);
}

TEST(EditorStateHandover, AHiddenAnimatedObjectIsNotSelected) {
  UiState ui = UiState::create(animated_model(false));
  EditorState state = default_editor_state();
  state.selection = default_selection_for(writable_document(ui).model);
  const SelectionState before = sanitize_selection(state.selection, writable_document(ui).model);
  apply_editor_state_to_ui(ui, state);
  EXPECT_EQ(ui.document().selection, before);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
