/*
 * Types a duration into the clip settings one key at a time and records each value the clip takes
 * on the way. The view's body reads the clip's duration before it draws, so a committed change is
 * seen one frame later.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "panels/panel_fixture.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"
#include "timeline/timeline_parts.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// A duration typed as "6" then "0" is 60 frames, not 6 and then 60: the
// number applies when it is entered.
TEST(ClipSettings, ATypedDurationAppliesWhenEntered) {
  ProjectModel model = new_document();
  UiState ui = UiState::create(std::move(model));
  const Uuid object = writable_document(ui).model.objects[0].id;
  writable_document(ui).selection.object_ids = {object};
  writable_document(ui).selection.active_object_id = object;
  TransformAnimationClip clip = new_animation_clip("Walk");
  (void)set_transform_key(clip, object, TransformChannel::position, 0, Vector3{}, KeyInterpolation::linear);
  writable_document(ui).model.animation.clips.push_back(clip);
  ui.timeline.timeline_open = true;
  sync_timeline_to_selection(ui.timeline, ui.document());
  // The body below dereferences this clip in every frame, so the test must stop here if there is
  // none.
  ASSERT_NE(timeline_target_clip(ui.timeline, ui.document()), nullptr);
  std::vector<std::int32_t> durations;
  testing::PanelView view([&] {
    const std::int32_t now = timeline_target_clip(ui.timeline, ui.document())->duration_frames;
    // Only changes are recorded. Applying each keystroke would give the old value, 6 and 60
    // instead of the old value and 60.
    if (durations.empty() || durations.back() != now) durations.push_back(now);
    show_clip_settings(ui.timeline, panel_context(ui));
  });
  commit_after_each_frame(view.harness.gui, ui);
  view.frames(2);
  const auto box = view.find([] { return ImGui::GetID("##timeline_duration"); }, 110.0f);
  ASSERT_TRUE(box);
  const std::int32_t before = durations.back();
  // One key per frame matters: it gives the panel a frame in which the field holds just "6".
  view.type_into(*box, "60", /*one_key_a_frame=*/true);
  // One more frame lets the body record the value entered last.
  view.frame();
  EXPECT_EQ(durations, (std::vector<std::int32_t>{before, 60})) << "a keystroke's number was applied";
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
