/*
 * Tests the timeline's logic without drawing: selection sync, playback, transport buttons, clip
 * and key edits, key drags and the panel toggle. A test usually builds three_objects, picks a
 * selection, puts a clip in the document and syncs the timeline so that the clip becomes its
 * target. Editing functions take panel_context(ui) or the request queue, and commit_requests is
 * run before the outcome is read from the document. Setup writes straight through
 * writable_document, which keeps it out of the undo counts taken afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/timeline/timeline_playback.hpp"
#include "rulka/ui/timeline/timeline_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Three objects A, B, C; A selected and active.
UiState three_objects() {
  ProjectModel model = new_document();
  // Drops whatever objects new_document brings, so A, B and C sit at indices 0, 1 and 2, which
  // object_id and select count on.
  model.objects.clear();
  for (const char* name : {"A", "B", "C"}) model.objects.push_back(new_scene_object(name));
  UiState ui = UiState::create(std::move(model));
  ui.timeline.timeline_open = true;
  return ui;
}

Uuid object_id(const UiState& ui, std::size_t index) { return ui.document().model.objects[index].id; }

// Replaces the whole selection and makes the first index the active object: {0, 1} selects A and B
// with A active, and an empty list leaves no active object. Indices must exist. The timeline isn't
// told, so a test that needs the new target calls sync_timeline_to_selection or an action that
// sets one.
void select(UiState& ui, std::vector<std::size_t> indices) {
  writable_document(ui).selection.object_ids.clear();
  writable_document(ui).selection.active_object_id.reset();
  for (const std::size_t index : indices) writable_document(ui).selection.object_ids.insert(object_id(ui, index));
  if (!indices.empty()) writable_document(ui).selection.active_object_id = object_id(ui, indices.front());
}

// A clip animating `objects` with one position key each at the given frames.
TransformAnimationClip clip_with_keys(std::string name, const std::vector<Uuid>& objects,
                                      const std::vector<std::int32_t>& frames) {
  // The x value repeats the frame number, so the key at frame 20 holds {20, 0, 0} and no two keys
  // of a track are alike. With an empty `frames` the inner loop never runs and no object gets a
  // track here.
  TransformAnimationClip clip = new_animation_clip(std::move(name));
  for (const Uuid& object : objects) {
    for (const std::int32_t frame : frames) {
      (void)set_transform_key(clip, object, TransformChannel::position, frame, Vector3{float(frame), 0, 0},
                              KeyInterpolation::linear);
    }
  }
  return clip;
}

// Counts position, rotation and scale separately, so keying a whole pose for one object adds 3.
std::size_t key_count(const TransformAnimationClip& clip) {
  std::size_t count = 0;
  for (const ObjectTransformTrack& track : clip.tracks) {
    count += track.position_keys.size() + track.rotation_keys.size() + track.scale_keys.size();
  }
  return count;
}

std::vector<std::int32_t> frames_of(const std::vector<VectorKeyframe>& keys) {
  std::vector<std::int32_t> frames;
  for (const VectorKeyframe& key : keys) frames.push_back(key.frame);
  return frames;
}

// GoogleTest's ASSERT macros need a function returning void, so this one can only use EXPECT,
// which doesn't stop before the dereference: callers must have a clip targeted. The result points
// into the document, so fetch it again after a commit instead of keeping it.
const TransformAnimationClip& target(const UiState& ui) {
  const TransformAnimationClip* clip = timeline_target_clip(ui.timeline, ui.document());
  EXPECT_NE(clip, nullptr);
  return *clip;
}

TEST(TimelineSync, FollowsTheSelectionAndItsRememberedClip) {
  UiState ui = three_objects();
  const Uuid a = object_id(ui, 0), b = object_id(ui, 1);
  // A is animated by both clips and B by "one" alone, so A needs a remembered choice while B has a
  // single candidate.
  writable_document(ui).model.animation.clips = {clip_with_keys("one", {a, b}, {0, 10}),
                                                 clip_with_keys("two", {a}, {0, 20})};
  const Uuid one = writable_document(ui).model.animation.clips[0].id,
             two = writable_document(ui).model.animation.clips[1].id;
  ui.timeline.object_clips[a] = two;

  select(ui, {0});
  sync_timeline_to_selection(ui.timeline, ui.document());
  // Without the entry in object_clips both clips would fit A; the entry decides for "two",
  // although "one" comes first in the list.
  EXPECT_EQ(ui.timeline.target_clip, two);  // remembered clip restored
  EXPECT_EQ(ui.timeline.timeline_followed_ids, (std::vector<Uuid>{one, two}));

  // Same object and clip list: frame, playback and keys stay.
  ui.timeline.current_frame = 12;
  ui.timeline.playing = true;
  // This key belongs to "two", the current target, so it is a valid selection that the sync has no
  // reason to drop.
  ui.timeline.selected_keys = {writable_document(ui).model.animation.clips[1].tracks[0].position_keys[1].id};
  ui.timeline.timeline_revision = writable_document(ui).revision;
  sync_timeline_to_selection(ui.timeline, ui.document());
  EXPECT_EQ(ui.timeline.current_frame, 12);
  EXPECT_TRUE(ui.timeline.playing);
  EXPECT_EQ(ui.timeline.selected_keys.size(), 1u);

  // Another object: its only clip, frame 0, stopped, no keys.
  select(ui, {1});
  sync_timeline_to_selection(ui.timeline, ui.document());
  EXPECT_EQ(ui.timeline.target_clip, one);
  EXPECT_EQ(ui.timeline.current_frame, 0);
  EXPECT_FALSE(ui.timeline.playing);
  EXPECT_TRUE(ui.timeline.selected_keys.empty());
  // Following B also records its clip, so a later return to B has a remembered choice as well.
  EXPECT_EQ(ui.timeline.object_clips[b], one);

  // Back to A: its remembered clip again.
  select(ui, {0});
  sync_timeline_to_selection(ui.timeline, ui.document());
  EXPECT_EQ(ui.timeline.target_clip, two);

  // Nothing selected: no target, no keys.
  ui.timeline.selected_keys = {Uuid{{7}}};
  select(ui, {});
  sync_timeline_to_selection(ui.timeline, ui.document());
  EXPECT_FALSE(ui.timeline.target_clip);
  EXPECT_TRUE(ui.timeline.selected_keys.empty());
}

TEST(TimelineSync, ClampsTheFrameAndDropsStaleKeysAfterUndo) {
  UiState ui = three_objects();
  select(ui, {0});
  create_clip_for_selection(ui.timeline, panel_context(ui));
  commit_requests(ui);
  ui.timeline.current_frame = 40;
  add_transform_key(ui.timeline, panel_context(ui));
  commit_requests(ui);
  // One pose key writes position, rotation and scale, which makes three selected ids.
  ASSERT_EQ(ui.timeline.selected_keys.size(), 3u);
  sync_timeline_to_selection(ui.timeline, ui.document());
  EXPECT_EQ(ui.timeline.selected_keys.size(), 3u);

  // Undoes the added keys but not the clip, which was created in an earlier step; clips[0] below
  // relies on that. The three selected ids now name nothing, and the next sync must forget them.
  ASSERT_TRUE(undo(writable_document(ui)));
  sync_timeline_to_selection(ui.timeline, ui.document());
  EXPECT_TRUE(ui.timeline.selected_keys.empty());

  // Shortened elsewhere: the frame comes back within the clip.
  writable_document(ui).model.animation.clips[0].duration_frames = 20;
  ui.timeline.current_frame = 60;
  sync_timeline_to_selection(ui.timeline, ui.document());
  EXPECT_EQ(ui.timeline.current_frame, 20);
}

TEST(TimelinePlayback, FramesFollowTheClockByPlaybackMode) {
  struct Case {
    const char* name;
    PlaybackMode mode;
    std::int32_t start_frame;
    double elapsed;
    std::int32_t frame;
    bool still_playing;
  };
  // A new clip runs 90 frames at 30 per second, so 3 seconds reach its end. Looping for 3.5 s
  // gives frame 105, which wraps to 105 - 90 = 15, and exactly 90 wraps to 0. Ping-pong for 4 s
  // gives 120, reflected to 180 - 120 = 60. Starting a once clip at 90 counts from 0 again, so one
  // second shows 30.
  const Case cases[] = {
      {"once reaches its end and stops", PlaybackMode::once, 0, 3.0, 90, false},
      {"once restarts from its end", PlaybackMode::once, 90, 1.0, 30, true},
      {"loop wraps", PlaybackMode::loop, 0, 3.5, 15, true},
      {"loop never shows the end", PlaybackMode::loop, 0, 3.0, 0, true},
      {"pingPong comes back", PlaybackMode::ping_pong, 0, 4.0, 60, true},
      {"pingPong resumes forward", PlaybackMode::ping_pong, 60, 1.0, 90, true},
      {"a clock before the start keeps the start", PlaybackMode::loop, 12, -2.0, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiState ui = three_objects();
    TransformAnimationClip clip = new_animation_clip("clip");
    clip.playback_mode = c.mode;
    writable_document(ui).model.animation.clips.push_back(clip);
    // Sets the target directly, so playback is tested without a selection or a sync.
    ui.timeline.target_clip = clip.id;
    ui.timeline.current_frame = c.start_frame;
    ui.timeline.playing = true;
    // The first call after play starts ties the clock to the start frame; the second measures from
    // there. With one call alone no time would have passed, and the absolute value 100.0 doesn't
    // matter.
    advance_timeline_playback(ui.timeline, ui.document(), 100.0);
    advance_timeline_playback(ui.timeline, ui.document(), 100.0 + c.elapsed);
    EXPECT_EQ(ui.timeline.current_frame, c.frame);
    EXPECT_EQ(ui.timeline.playing, c.still_playing);
  }
}

TEST(TimelinePlayback, PlayAfterAOnceClipEndedRestartsAtZero) {
  UiState ui = three_objects();
  TransformAnimationClip clip = new_animation_clip("clip");
  clip.playback_mode = PlaybackMode::once;
  writable_document(ui).model.animation.clips.push_back(clip);
  ui.timeline.target_clip = clip.id;
  // The arguments after the button are the key frames, none here, and the clip length that the
  // transport works within.
  press_transport(ui.timeline, TransportButton::play_pause, {}, 90);
  advance_timeline_playback(ui.timeline, ui.document(), 10.0);
  // Three seconds at 30 frames per second bring the clip to frame 90, where a once clip stops
  // itself.
  advance_timeline_playback(ui.timeline, ui.document(), 13.0);
  ASSERT_EQ(ui.timeline.current_frame, 90);
  ASSERT_FALSE(ui.timeline.playing);
  press_transport(ui.timeline, TransportButton::play_pause, {}, 90);
  // The first advance after the new press sets a new clock start at 20.0, so the seconds since
  // 13.0 don't count and the frame is 0.
  advance_timeline_playback(ui.timeline, ui.document(), 20.0);
  EXPECT_EQ(ui.timeline.current_frame, 0);
  // A loop clip never shows its last frame while it plays.
  writable_document(ui).model.animation.clips[0].playback_mode = PlaybackMode::loop;
  // Steps of 0.01 s up to 3.99 s cover the wrap at 3 s, and being shorter than a frame (about
  // 0.033 s) they would catch frame 90 if it were shown.
  for (int step = 0; step < 400; ++step) {
    advance_timeline_playback(ui.timeline, ui.document(), 20.0 + step * 0.01);
    ASSERT_LT(ui.timeline.current_frame, 90);
  }
}

TEST(TimelineTransport, ButtonsMoveThePlayheadWithinTheClip) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* name;
    TransportButton button;
    std::int32_t frame;
    std::int32_t duration;
    std::int32_t expected;
  };
  const std::vector<std::int32_t> keys{5, 20, 40};
  // Key jumps look strictly to one side: from 5 the key at 5 itself doesn't count, so the playhead
  // falls back to 0, and from 40 it goes on to the clip's end at 90. In the largest-length case
  // adding 1 to the frame before limiting it would overflow the 32-bit integer.
  const Case cases[] = {
      {"previous key", TransportButton::previous_key, 30, 90, 20},
      {"previous key at 0", TransportButton::previous_key, 0, 90, 0},
      {"previous key below every key", TransportButton::previous_key, 5, 90, 0},
      {"next key", TransportButton::next_key, 20, 90, 40},
      {"next key past every key", TransportButton::next_key, 40, 90, 90},
      {"previous frame at 0", TransportButton::previous_frame, 0, 90, 0},
      {"next frame at the end", TransportButton::next_frame, 90, 90, 90},
      {"next frame at the largest length", TransportButton::next_frame, kMax, kMax, kMax},
      {"first", TransportButton::first, 30, 90, 0},
      {"stop", TransportButton::stop, 30, 90, 0},
      {"last", TransportButton::last, 30, 90, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiState ui = three_objects();
    ui.timeline.current_frame = c.frame;
    // Starts out playing so that the check below proves that these buttons also stop playback.
    ui.timeline.playing = true;
    press_transport(ui.timeline, c.button, keys, c.duration);
    EXPECT_EQ(ui.timeline.current_frame, c.expected);
    EXPECT_FALSE(ui.timeline.playing);
  }
}

TEST(TimelineClips, NewClipsTakeTheFirstFreeNumber) {
  struct Case {
    std::vector<std::string> existing;
    std::string expected;
  };
  // The number isn't the lowest gap: with "Animation 2" alone, 1 is unused and the new clip still
  // becomes 3. With 2 and 3 both taken it moves on to 4.
  const Case cases[] = {
      {{}, "Animation 1"},
      {{"Animation 2"}, "Animation 3"},
      {{"Animation 2", "Animation 3"}, "Animation 4"},
  };
  for (const Case& c : cases) {
    UiState ui = three_objects();
    for (const std::string& name : c.existing)
      writable_document(ui).model.animation.clips.push_back(new_animation_clip(name));
    select(ui, {0});
    create_clip_for_selection(ui.timeline, panel_context(ui));
    commit_requests(ui);
    EXPECT_EQ(ui.document().model.animation.clips.back().name, c.expected);
  }
}

TEST(TimelineClips, ClipForThreeObjectsThenAutoKeyWritesAndSelectsKeys) {
  UiState ui = three_objects();
  select(ui, {0, 1, 2});
  const std::size_t undo_depth = writable_document(ui).undo_stack.size();
  create_clip_for_selection(ui.timeline, panel_context(ui));
  commit_requests(ui);
  ASSERT_EQ(ui.document().model.animation.clips.size(), 1u);
  const TransformAnimationClip& clip = target(ui);
  // Three objects times three channels at frame 0 make 9 keys. The playhead then moves on to 30
  // with auto-key on, so the next pose change is recorded at a later frame than the first.
  EXPECT_EQ(key_count(clip), 9u);
  EXPECT_EQ(ui.timeline.current_frame, 30);
  EXPECT_TRUE(ui.timeline.auto_key);
  EXPECT_EQ(ui.document().undo_stack.size(), undo_depth + 1);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ui.timeline.object_clips[object_id(ui, i)], clip.id);

  // A transform edit under the cursor becomes keys at frame 30.
  apply_timeline_preview(ui);
  commit_requests(ui);
  Transform moved;
  moved.position = Vector3{3, 0, 0};
  // Goes directly through commit_edit, the way an edit from outside the timeline would, and not
  // through the request queue.
  ASSERT_TRUE(commit_edit(writable_document(ui), DocumentEdit(edit::SetObjectTransform{object_id(ui, 0), moved}),
                          CoalescingKey::none()));
  apply_timeline_preview(ui);
  commit_requests(ui);
  // A alone was moved, so 9 grows by its three channels to 12, while B and C keep their single
  // keys at 0.
  EXPECT_EQ(key_count(target(ui)), 12u);
  EXPECT_EQ(ui.timeline.selected_keys.size(), 3u);
  const ObjectTransformTrack* track = find_object_track(target(ui), object_id(ui, 0));
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(frames_of(track->position_keys), (std::vector<std::int32_t>{0, 30}));
  EXPECT_TRUE(ui.timeline.selected_keys.contains(track->position_keys[1].id));
}

TEST(TimelineClips, AddKeyOverAnExistingKeyKeepsItsIdAndSelectsIt) {
  UiState ui = three_objects();
  select(ui, {0});
  create_clip_for_selection(ui.timeline, panel_context(ui));
  commit_requests(ui);
  // Back to frame 0, where creating the clip has already placed keys; adding there has to
  // overwrite them and not insert a second key on the same frame.
  ui.timeline.current_frame = 0;
  const Uuid first = find_object_track(target(ui), object_id(ui, 0))->position_keys[0].id;
  ui.timeline.new_key_interpolation = KeyInterpolation::stepped;
  writable_document(ui).model.objects[0].transform.position = Vector3{0, 0, 0};
  add_transform_key(ui.timeline, panel_context(ui));
  commit_requests(ui);
  const ObjectTransformTrack& track = *find_object_track(target(ui), object_id(ui, 0));
  ASSERT_EQ(track.position_keys.size(), 1u);
  // The id must survive the overwrite, because selections refer to keys by id. The interpolation
  // does change, to the one chosen for new keys.
  EXPECT_EQ(track.position_keys[0].id, first);
  EXPECT_EQ(track.position_keys[0].interpolation, KeyInterpolation::stepped);
  EXPECT_TRUE(ui.timeline.selected_keys.contains(first));
  EXPECT_EQ(ui.timeline.selected_keys.size(), 3u);
}

TEST(TimelineClips, RemovingTheLastAnimatedObjectRemovesTheClip) {
  UiState ui = three_objects();
  select(ui, {0, 1});
  create_clip_for_selection(ui.timeline, panel_context(ui));
  commit_requests(ui);
  // Acts on the active object and not on the whole selection: B is selected too, yet its track
  // stays and so does the clip.
  remove_selected_object_animation(ui.timeline, panel_context(ui));  // A, the primary
  commit_requests(ui);
  ASSERT_EQ(ui.document().model.animation.clips.size(), 1u);
  EXPECT_EQ(ui.document().model.animation.clips[0].tracks.size(), 1u);
  EXPECT_FALSE(ui.timeline.target_clip);  // A has no clip left
  select(ui, {1});
  // Removal left no target, so B has to be synced to the clip first. Taking away B's track then
  // leaves the clip without any, and it goes as well.
  sync_timeline_to_selection(ui.timeline, ui.document());
  remove_selected_object_animation(ui.timeline, panel_context(ui));
  commit_requests(ui);
  EXPECT_TRUE(ui.document().model.animation.clips.empty());
}

TEST(TimelineKeys, CopiedKeysPasteAtThePlayheadKeepingTheirSpacing) {
  UiState ui = three_objects();
  select(ui, {0});
  TransformAnimationClip clip = new_animation_clip("clip");
  const Uuid a = object_id(ui, 0);
  // The returned ids stay usable after push_back, since the copy in the document carries the same
  // ones.
  const Uuid p = set_transform_key(clip, a, TransformChannel::position, 10, {1, 2, 3}, KeyInterpolation::ease_in);
  const Uuid r = set_transform_key(clip, a, TransformChannel::rotation, 14, {0, 1, 0}, KeyInterpolation::stepped);
  writable_document(ui).model.animation.clips.push_back(clip);
  sync_timeline_to_selection(ui.timeline, ui.document());
  ui.timeline.selected_keys = {p, r};
  ASSERT_TRUE(key_menu_command_enabled(ui.timeline, ui.document(), KeyMenuCommand::copy));
  EXPECT_FALSE(key_menu_command_enabled(ui.timeline, ui.document(), KeyMenuCommand::paste));
  run_key_menu_command(ui.timeline, panel_context(ui), KeyMenuCommand::copy);
  commit_requests(ui);
  // The earliest copied key lands on the playhead and the other keeps its distance: 10 goes to 40,
  // and 14, four frames later, to 44.
  ui.timeline.current_frame = 40;
  run_key_menu_command(ui.timeline, panel_context(ui), KeyMenuCommand::paste);
  commit_requests(ui);
  const ObjectTransformTrack& track = *find_object_track(target(ui), a);
  EXPECT_EQ(frames_of(track.position_keys), (std::vector<std::int32_t>{10, 40}));
  EXPECT_EQ(frames_of(track.rotation_keys), (std::vector<std::int32_t>{14, 44}));
  EXPECT_EQ(track.rotation_keys[1].interpolation, KeyInterpolation::stepped);
  // The selection moves to the pasted keys, which have ids of their own; the originals at 10 and
  // 14 stay in place, unselected.
  EXPECT_EQ(ui.timeline.selected_keys, (IdSet{track.position_keys[1].id, track.rotation_keys[1].id}));
}

TEST(TimelineKeys, CutThenUndoRestoresTheKeysAndKeepsTheClipboard) {
  UiState ui = three_objects();
  select(ui, {0});
  create_clip_for_selection(ui.timeline, panel_context(ui));
  commit_requests(ui);
  // A full copy taken before the cut, so the comparison after undo covers the whole animation
  // library and not just the number of keys.
  const AnimationLibrary before = writable_document(ui).model.animation;
  select_all_object_keys(ui.timeline, ui.document());
  commit_requests(ui);
  run_key_menu_command(ui.timeline, panel_context(ui), KeyMenuCommand::cut);
  commit_requests(ui);
  // Cutting the last keys empties the clip but doesn't remove it, unlike removing an object's
  // animation.
  EXPECT_EQ(key_count(ui.document().model.animation.clips[0]), 0u);
  EXPECT_TRUE(ui.timeline.selected_keys.empty());
  EXPECT_EQ(ui.timeline.key_clipboard.size(), 3u);
  ASSERT_TRUE(undo(writable_document(ui)));
  EXPECT_EQ(ui.document().model.animation, before);
  // The clipboard belongs to the timeline state and not to the document, so undo has no hold on
  // it.
  EXPECT_EQ(ui.timeline.key_clipboard.size(), 3u);
}

TEST(TimelineKeys, NudgeMovesKeysAndPlayheadWithinTheClip) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> frames;
    std::int32_t duration;
    std::int32_t playhead;
    std::int32_t offset;
    std::vector<std::int32_t> expected;
    std::int32_t expected_playhead;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // The keys move together or not at all: with {0, 20} and -1 the key at 0 is blocked, so 20 stays
  // as well and the playhead with them. In the last case the key still has room for one step,
  // while the playhead already at the limit must hold there and not overflow.
  const Case cases[] = {
      {"earlier", {10, 20}, 90, 10, -1, {9, 19}, 9},
      {"earlier at 0 does nothing", {0, 20}, 90, 20, -1, {0, 20}, 20},
      {"later at the end does nothing", {10, 90}, 90, 90, 1, {10, 90}, 90},
      {"the playhead saturates", {kMax - 1}, kMax, kMax, 1, {kMax}, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiState ui = three_objects();
    select(ui, {0});
    TransformAnimationClip clip = clip_with_keys("clip", {object_id(ui, 0)}, c.frames);
    clip.duration_frames = c.duration;
    writable_document(ui).model.animation.clips.push_back(clip);
    sync_timeline_to_selection(ui.timeline, ui.document());
    select_all_object_keys(ui.timeline, ui.document());
    commit_requests(ui);
    ui.timeline.current_frame = c.playhead;
    nudge_selected_keys(ui.timeline, panel_context(ui), c.offset);
    commit_requests(ui);
    EXPECT_EQ(frames_of(target(ui).tracks[0].position_keys), c.expected);
    EXPECT_EQ(ui.timeline.current_frame, c.expected_playhead);
  }
}

TEST(TimelineKeys, KeyDragKeepsSpacingRestoresPassedKeysAndIsOneStep) {
  UiState ui = three_objects();
  select(ui, {0});
  TransformAnimationClip clip = clip_with_keys("clip", {object_id(ui, 0)}, {10, 20, 30});
  writable_document(ui).model.animation.clips.push_back(clip);
  sync_timeline_to_selection(ui.timeline, ui.document());
  // Refers to the local clip and not to the document's copy, so these ids stay readable while the
  // drag rewrites the track.
  const auto& keys = clip.tracks[0].position_keys;
  ui.timeline.selected_keys = {keys[0].id, keys[1].id};
  const std::size_t depth = writable_document(ui).undo_stack.size();

  // Names the grabbed key and its frame; the playhead follows that key, here from 20. The
  // arguments of update_key_drag are the pixels moved since the press and the track width: 900 px
  // over 90 frames is 10 px per frame.
  begin_key_drag(ui.timeline, panel_context(ui), keys[1].id, 20);
  commit_requests(ui);
  update_key_drag(ui.timeline, ui.session.requests, 100.0f, 900.0f);  // +10 frames: lands on 20 and 30
  commit_requests(ui);
  EXPECT_EQ(frames_of(target(ui).tracks[0].position_keys), (std::vector<std::int32_t>{20, 30}));
  EXPECT_EQ(ui.timeline.current_frame, 30);
  update_key_drag(ui.timeline, ui.session.requests, 150.0f, 900.0f);  // +15: the key at 30 comes back
  commit_requests(ui);
  EXPECT_EQ(frames_of(target(ui).tracks[0].position_keys), (std::vector<std::int32_t>{25, 30, 35}));
  // 900 px left would be -90 frames, but the earliest key began at 10, so the pair stops at -10:
  // 10 and 20 become 0 and 10, and the unselected 30 is untouched.
  update_key_drag(ui.timeline, ui.session.requests, -900.0f, 900.0f);  // stops with the earliest at 0
  commit_requests(ui);
  EXPECT_EQ(frames_of(target(ui).tracks[0].position_keys), (std::vector<std::int32_t>{0, 10, 30}));
  EXPECT_EQ(ui.timeline.current_frame, 10);
  end_key_drag(ui.timeline, ui.session.requests);
  commit_requests(ui);
  // Three updates were committed one by one, yet they must fold into a single undo step.
  EXPECT_EQ(ui.document().undo_stack.size(), depth + 1);
  EXPECT_FALSE(ui.timeline.key_drag);
}

TEST(TimelineKeys, TypedValuesCommitOnlyWhenFiniteAndDifferent) {
  UiState ui = three_objects();
  select(ui, {0});
  writable_document(ui).model.animation.clips.push_back(clip_with_keys("clip", {object_id(ui, 0)}, {10}));
  sync_timeline_to_selection(ui.timeline, ui.document());
  const Uuid key = target(ui).tracks[0].position_keys[0].id;
  const std::uint64_t revision = writable_document(ui).revision;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(set_key_value(ui.timeline, panel_context(ui), TransformChannel::position, key, {nan, 0, 0}));
  commit_requests(ui);
  EXPECT_FALSE(set_key_value(ui.timeline, panel_context(ui), TransformChannel::position, key, {0, inf, 0}));
  commit_requests(ui);
  // An unchanged revision shows that the refused values left no edit behind, beyond the false
  // results above.
  EXPECT_EQ(ui.document().revision, revision);
  EXPECT_TRUE(set_key_value(ui.timeline, panel_context(ui), TransformChannel::position, key, {4, 5, 6}));
  commit_requests(ui);
  EXPECT_EQ(target(ui).tracks[0].position_keys[0].value, (Vector3{4, 5, 6}));
}

TEST(TimelineBehaviors, OnlyAChangedTrackCommits) {
  UiState ui = three_objects();
  select(ui, {0});
  TransformAnimationClip clip = clip_with_keys("clip", {object_id(ui, 0)}, {10});
  // NaN doesn't equal itself, so a plain float comparison would call this track changed even when
  // nothing was edited, and choosing the same behavior again would add an undo step.
  clip.tracks[0].position_keys[0].value.x = std::numeric_limits<float>::quiet_NaN();  // a hostile file
  writable_document(ui).model.animation.clips.push_back(clip);
  sync_timeline_to_selection(ui.timeline, ui.document());
  const std::size_t depth = writable_document(ui).undo_stack.size();
  // A copy to edit; set_object_track receives the whole track and decides by comparison whether
  // there is anything to commit.
  ObjectTransformTrack edited = target(ui).tracks[0];
  set_object_track(ui.timeline, panel_context(ui), edited);  // the same choice again
  commit_requests(ui);
  EXPECT_EQ(ui.document().undo_stack.size(), depth);
  edited.rotation_behavior.pre = ChannelBehaviorMode::oscillate;
  set_object_track(ui.timeline, panel_context(ui), edited);
  commit_requests(ui);
  EXPECT_EQ(ui.document().undo_stack.size(), depth + 1);
  EXPECT_EQ(target(ui).tracks[0].rotation_behavior.pre, ChannelBehaviorMode::oscillate);
}

TEST(TimelineSettings, DurationNeverDropsBelowTheLastKey) {
  struct Case {
    std::vector<std::int32_t> frames;
    std::int32_t fps, duration;
    std::int32_t expected_fps, expected_duration;
  };
  // The rate is held to 1..240, so 500 becomes 240 and 0 becomes 1. The length is at least 1 and
  // never less than the last key: 10 is raised to 40, and -5 without keys becomes 1. Values within
  // these limits pass unchanged.
  const Case cases[] = {{{40}, 500, 10, 240, 40}, {{}, 0, -5, 1, 1}, {{5}, 24, 120, 24, 120}};
  for (const Case& c : cases) {
    UiState ui = three_objects();
    select(ui, {0});
    TransformAnimationClip clip = clip_with_keys("clip", {object_id(ui, 0)}, c.frames);
    // clip_with_keys made no track here, so an empty one ties the clip to A; the sync finds a clip
    // through the objects it animates.
    if (c.frames.empty()) {
      ObjectTransformTrack empty;
      empty.target_object_id = object_id(ui, 0);
      clip.tracks.push_back(empty);
    }
    writable_document(ui).model.animation.clips.push_back(clip);
    sync_timeline_to_selection(ui.timeline, ui.document());
    set_clip_timing(ui.timeline, panel_context(ui), c.fps, c.duration);
    commit_requests(ui);
    EXPECT_EQ(target(ui).frame_rate, c.expected_fps);
    EXPECT_EQ(target(ui).duration_frames, c.expected_duration);
  }
}

TEST(TimelineText, PoseNumbersDropTrailingZeros) {
  struct Case {
    float value;
    const char* text;
  };
  // Three decimals at most, then trailing zeros and a bare point go: 0.1234 becomes 0.123 and
  // 2.000 becomes 2, but the zero in 90 stays. The sign outlives rounding, so -0.0001 gives -0.
  const Case cases[] = {{1.5f, "1.5"}, {2.0f, "2"},        {-0.0f, "-0"},      {-0.0001f, "-0"},
                        {90.0f, "90"}, {0.1234f, "0.123"}, {-12.25f, "-12.25"}};
  for (const Case& c : cases) EXPECT_EQ(format_pose_number(c.value), c.text) << c.value;
}

TEST(TimelineToggle, OpeningShowsTheScenePanelAndClosingClearsTheCursor) {
  UiState ui = three_objects();
  // three_objects starts with the timeline open, so it's closed here to make the first toggle an
  // opening. The library and UV tools are opened to show that the toggle closes them.
  ui.timeline.timeline_open = false;
  ui.library.library_open = true;
  ui.view.uv_tools_open = true;
  select(ui, {0});
  writable_document(ui).model.animation.clips.push_back(clip_with_keys("clip", {object_id(ui, 0)}, {0}));
  toggle_timeline(ui);
  commit_requests(ui);
  EXPECT_TRUE(ui.timeline.timeline_open);
  EXPECT_TRUE(ui.view.scene_panel_open && ui.timeline.preview_all);
  EXPECT_FALSE(ui.library.library_open || ui.view.uv_tools_open);
  // No sync was called here, so the toggle itself picked the selected object's clip.
  EXPECT_EQ(ui.timeline.target_clip, ui.document().model.animation.clips[0].id);
  apply_timeline_preview(ui);
  commit_requests(ui);
  // The cursor has to exist before closing, or its absence afterwards would prove nothing.
  EXPECT_TRUE(ui.document().animation_cursor);
  ui.timeline.playing = true;
  toggle_timeline(ui);
  commit_requests(ui);
  EXPECT_FALSE(ui.timeline.timeline_open || ui.timeline.playing);
  EXPECT_FALSE(ui.document().animation_cursor);
  EXPECT_TRUE(ui.timeline.target_clip);  // kept for the next opening
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
