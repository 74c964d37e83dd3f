/*
 * Checks the steps between window input and a drawn frame: events are cut into bursts, the next
 * redraw time is chosen, the viewport is fitted to pixels, GL errors are drained, region hits
 * become a selection, and drags become camera pans. The event queue, scene cache and frame
 * statistics belong to the test and are passed into each call, so the order of calls matters: a
 * check depends on what the calls before it stored. Times are passed in as arguments, so no test
 * has to sleep. The region tests share a fixture holding two boxes with different ids.
 */
#include "frame_input.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <limits>

#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/entry_points.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

using platform::GuiEvent;
using platform::GuiEventKind;
using std::chrono::milliseconds;

// The x value tells one move from another, so comparing whole frames also catches moves that were
// swapped or dropped.
GuiEvent move(float x) { return {.kind = GuiEventKind::pointer_moved, .x = x}; }
GuiEvent button(bool pressed) { return {.kind = GuiEventKind::pointer_button, .pressed = pressed}; }
// Keys by scan code, as the window layer reports them; the key code too.
GuiEvent key(int code, bool pressed = true, std::uint16_t modifiers = 0) {
  // Modifiers default to 0; the rows that pass 1 stand for Shift held and those that pass 2 for
  // Ctrl held.
  return {.kind = GuiEventKind::key, .button = code, .key = code, .pressed = pressed, .modifiers = modifiers};
}
GuiEvent text(const char* typed) { return {.kind = GuiEventKind::text, .text = typed}; }
GuiEvent repeat(int code) {
  // A repeat is also a press, so only the repeat flag keeps it from ending a burst as a fresh
  // press would.
  return {.kind = GuiEventKind::key, .button = code, .key = code, .pressed = true, .repeat = true};
}
// Enter is used as a key that no text event follows. Shift is special only in a field, where its
// press does not end the burst.
constexpr int kEnter = 40, kShiftKey = 225;

// Each call gives one frame its burst and leaves the rest in the queue. A button event stands in a
// burst of its own, and a fresh key press is the last event of its burst. With text input on,
// presses followed by their text no longer end a burst, so fast typing is not spread over many
// frames.
TEST(TakeFrameEvents, BurstsEndAtAButtonOrAKeyPress) {
  struct Case {
    const char* name;
    // Says whether a text field has the input; the same key events are cut differently with it on.
    bool text_input;
    std::vector<GuiEvent> arriving;
    std::vector<std::vector<GuiEvent>> frames;  // what each frame sees, then nothing queued
  };
  // In the quick click row, press and release arrive together. The first frame gets only the press
  // and the second the release, so code that looks at the button once per frame still sees it
  // down. In "a release goes with the next key's press", key 4 ends frame one, its text and
  // release run on until the press of key 5 ends frame two, and the rest is frame three.
  const Case cases[] = {
      {"quick click", false, {button(true), button(false)}, {{button(true)}, {button(false)}}},
      {"move press move release",
       false,
       {move(1), button(true), move(2), button(false)},
       {{move(1)}, {button(true)}, {move(2)}, {button(false)}}},
      {"moves run up to a key", false, {key(4), move(1), move(2), key(5)}, {{key(4)}, {move(1), move(2), key(5)}}},
      {"keys and buttons each end a burst",
       false,
       {key(4), button(true), key(5)},
       {{key(4)}, {button(true)}, {key(5)}}},
      {"a key pressed twice: its release and its next press never meet",
       false,
       {key(4), text("a"), key(4, false), key(4), text("a"), key(4, false)},
       {{key(4)}, {text("a"), key(4, false)}, {key(4)}, {text("a"), key(4, false)}}},
      {"a release goes with the next key's press",
       false,
       {key(4), text("a"), key(4, false), key(5), text("b"), key(5, false)},
       {{key(4)}, {text("a"), key(4, false), key(5)}, {text("b"), key(5, false)}}},
      {"a held key's repeats run together",
       false,
       {key(4), repeat(4), repeat(4), key(4, false), key(5)},
       {{key(4)}, {repeat(4), repeat(4), key(4, false), key(5)}}},
      {"a click waits behind what was typed", false, {text("a"), button(true)}, {{text("a")}, {button(true)}}},
      {"typing into a field runs in one burst, the same key twice too",
       true,
       {key(4), text("a"), key(4, false), key(5), text("b"), key(5, false), key(4), text("a"), key(4, false)},
       {{key(4), text("a"), key(4, false), key(5), text("b"), key(5, false), key(4), text("a"), key(4, false)}}},
      {"Shift around typed keys runs with them",
       true,
       {key(kShiftKey), key(4, true, 1), text("A"), key(4, false, 1), key(kShiftKey, false), key(5), text("b"),
        key(5, false), key(kShiftKey), key(6, true, 1), text("C")},
       {{key(kShiftKey), key(4, true, 1), text("A"), key(4, false, 1), key(kShiftKey, false), key(5), text("b"),
         key(5, false), key(kShiftKey), key(6, true, 1), text("C")}}},
      {"Shift outside a field is a key press of its own",
       false,
       {key(kShiftKey), key(4, true, 1), text("A"), key(4, false, 1), key(kShiftKey, false)},
       {{key(kShiftKey)}, {key(4, true, 1)}, {text("A"), key(4, false, 1), key(kShiftKey, false)}}},
      {"Shift with a key that types nothing: the key ends the burst",
       true,
       {key(kShiftKey), key(80, true, 1), key(80, false, 1), key(kShiftKey, false)},
       {{key(kShiftKey), key(80, true, 1)}, {key(80, false, 1), key(kShiftKey, false)}}},
      {"a key that types nothing is the last of the typing",
       true,
       {key(4), text("a"), key(4, false), key(kEnter), key(kEnter, false), key(5), text("b")},
       {{key(4), text("a"), key(4, false), key(kEnter)}, {key(kEnter, false), key(5), text("b")}}},
      {"Ctrl with a key is no typing",
       true,
       {key(4, true, 2), key(4, false, 2)},
       {{key(4, true, 2)}, {key(4, false, 2)}}},
      {"a click waits behind typing",
       true,
       {key(4), text("a"), key(4, false), button(true)},
       {{key(4), text("a"), key(4, false)}, {button(true)}}},
      {"nothing", false, {}, {{}}},
  };
  for (const Case& c : cases) {
    std::deque<GuiEvent> queue;
    std::vector<GuiEvent> arriving = c.arriving;
    // Each expected frame is one call. The "nothing" row still makes one call and expects an empty
    // burst from it.
    for (const auto& want : c.frames) {
      // The exchange hands over the whole arrival on the first call and leaves an empty vector
      // behind, so later calls can only drain what the queue kept back.
      EXPECT_EQ(take_frame_events(queue, std::exchange(arriving, {}), c.text_input), want) << c.name;
    }
    // Catches events that would be left over after the last expected frame.
    EXPECT_TRUE(queue.empty()) << c.name;
  }
}

// A redraw comes no sooner than 16 ms from now, and a longer delay is kept to the nanosecond. Only
// a delay of the largest duration without the keep flag gives no deadline at all.
TEST(NextRedrawDeadline, Table) {
  // A fixed time point instead of the real clock lets the results be compared exactly.
  const FrameClock::time_point now{};
  // The largest duration means that no redraw was asked for. It has to be told apart before any
  // adding, because a clock reading past zero plus this value would overflow.
  const auto none = FrameClock::duration::max();
  struct Case {
    FrameClock::duration delay;
    // When set, the next frame is due in 16 ms whatever the delay says: 500 ms with it gives 16
    // ms, and so does no delay at all.
    bool keep;
    std::optional<FrameClock::time_point> want;
  };
  const Case cases[] = {
      {none, false, std::nullopt},
      {none, true, now + milliseconds(16)},
      {milliseconds(0), false, now + milliseconds(16)},
      {milliseconds(16), false, now + milliseconds(16)},
      {milliseconds(16) + std::chrono::nanoseconds(1), false, now + milliseconds(16) + std::chrono::nanoseconds(1)},
      {milliseconds(500), false, now + milliseconds(500)},
      {milliseconds(500), true, now + milliseconds(16)},
      {milliseconds(5), true, now + milliseconds(16)},
  };
  for (const Case& c : cases) EXPECT_EQ(next_redraw_deadline(now, c.delay, c.keep), c.want);
}

// Points come as two corners, pixels as a corner with width and height. At a scale of 2, corners
// 10,20 and 110,220 give the corner 20,40 and the size 200 by 400. What hangs over the 800 by 600
// target is cut off.
TEST(ViewportPixelRect, ClampsAndSaturates) {
  // Converting NaN or infinity to an integer is undefined in C++, so such values have to be
  // replaced before the conversion: NaN ends as 0, infinity as the edge of the target.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    PointsRect points;
    float ppp;
    PixelRect want;
  };
  // A rectangle wholly outside, starting at 900,700, keeps its corner and only its size drops to
  // zero. Corners in the wrong order also give a zero size, never a negative one.
  const Case cases[] = {
      {{10, 20, 110, 220}, 1.0f, {10, 20, 100, 200}}, {{10, 20, 110, 220}, 2.0f, {20, 40, 200, 400}},
      {{-5, -5, 2000, 2000}, 1.0f, {0, 0, 800, 600}}, {{900, 700, 1000, 800}, 1.0f, {900, 700, 0, 0}},
      {{nan, nan, nan, nan}, 1.0f, {0, 0, 0, 0}},     {{0, 0, inf, inf}, 1.0f, {0, 0, 800, 600}},
      {{50, 50, 10, 10}, 1.0f, {50, 50, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(viewport_pixel_rect(c.points, c.ppp, 800, 600), c.want);
}

// The cache holds what the last read was made for, either a document revision or a preview key. A
// read is needed when that differs or when the textures switched.
TEST(SceneSync, RereadsOnlyWhenTheSceneChanged) {
  SceneSyncCache cache;
  EXPECT_TRUE(scene_sync_needed(cache, 0, nullptr, false)) << "the first frame reads";
  // Stores the state just read; without this step the same question would go on being answered
  // with yes.
  remember_scene_sync(cache, 0, nullptr);
  EXPECT_FALSE(scene_sync_needed(cache, 0, nullptr, false));
  EXPECT_TRUE(scene_sync_needed(cache, 1, nullptr, false));
  EXPECT_TRUE(scene_sync_needed(cache, 0, nullptr, true)) << "textures switched";

  // The key is compared by its contents, so a copy with one changed field counts as another scene.
  PreviewSceneKey key{.id = Uuid{}, .value = 7, .selection = {}, .flag_a = 0, .flag_b = 1};
  EXPECT_TRUE(scene_sync_needed(cache, 0, &key, false)) << "entering the preview";
  remember_scene_sync(cache, 0, &key);
  EXPECT_FALSE(scene_sync_needed(cache, 5, &key, false)) << "the preview ignores the revision";
  PreviewSceneKey moved = key;
  moved.value = 8;
  EXPECT_TRUE(scene_sync_needed(cache, 0, &moved, false));
  moved = key;
  // The selection is part of the key, so a change of mode alone, with the same value, asks for a
  // new read.
  moved.selection.mode = SelectionMode::face;
  EXPECT_TRUE(scene_sync_needed(cache, 0, &moved, false));
  // The last stored state is the preview key at revision 0. The revision matches, yet the scene
  // that was read is the preview's, so the document has to be read again.
  EXPECT_TRUE(scene_sync_needed(cache, 0, nullptr, false)) << "leaving the preview, same revision";
}

// GL keeps several error flags: a frame takes them all, and only an error
// other than running out of memory ends the loop.
TEST(TakeGlErrors, OutOfMemoryIsToldApartFromTheRest) {
  struct Case {
    const char* name;
    std::vector<unsigned> flags;
    bool out_of_memory;
    // Empty when nothing but running out of memory was reported.
    std::optional<unsigned> other;
  };
  // In the last row 0x0505 sets the memory flag, 0x0500 becomes the other error, and 0x0501 is
  // taken but not told.
  const Case cases[] = {
      {"none", {}, false, std::nullopt},
      {"out of memory", {0x0505}, true, std::nullopt},
      {"out of memory behind another", {0x0502, 0x0505}, true, 0x0502},
      {"the first other error is the one told", {0x0505, 0x0500, 0x0501}, true, 0x0500},
  };
  for (const Case& c : cases) {
    std::size_t taken = 0;
    // Plays the part of glGetError: it hands out one flag per call and then 0, which means that no
    // error is left.
    const GlFrameErrors errors = take_gl_errors([&] { return taken < c.flags.size() ? c.flags[taken++] : 0u; });
    EXPECT_EQ(errors.out_of_memory, c.out_of_memory) << c.name;
    EXPECT_EQ(errors.other, c.other) << c.name;
    // A flag left behind would be blamed on a later frame.
    EXPECT_EQ(taken, c.flags.size()) << c.name << ": every flag taken";
  }
  // A lost context answers for ever: the loop still ends.
  const GlFrameErrors lost = take_gl_errors([] { return 0x0505u; });
  // This source never answers 0, so the function has to limit its own number of calls. If that
  // limit were lost, the test would hang here rather than fail.
  EXPECT_TRUE(lost.out_of_memory);
}

// Two boxes side by side, with different object and element ids, so that a hit can be traced to
// exactly one owner.
class RegionSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    ProjectModel model = new_document();
    // The copy starts with the same id as the first box. Until the next line gives it its own, a
    // hit on either would name both.
    model.objects.push_back(model.objects.front());
    model.objects.back().id = Uuid{{1, 2, 3}};
    model.objects.back().mesh = default_box_mesh();  // its own element ids
    ui = ui::UiState::create(std::move(model));
    // These point into the objects vector, so they are taken only after the model has moved into
    // its final place. A test that adds objects could make the vector grow and leave them
    // dangling.
    box = &document.model.objects[0];
    other = &document.model.objects[1];
  }
  // The region as the frame installs it: worked out, then through the commit step.
  void apply_region_selection(SelectionMode mode, std::span<const ViewportPick> hits, RegionCombine combine) {
    // The new selection is worked out from a read-only view of the document first; only the second
    // call changes the state.
    ui::select_region(ui, region_selection(ui.document(), mode, hits, combine));
  }
  // The index has to be below the number of faces, as it is not checked.
  ViewportPick face(const SceneObject& object, std::size_t i) const {
    return {ViewportPick::Kind::face, object.id, object.mesh.faces[i].id};
  }
  // Has to stay declared above the document reference, whose initializer uses it.
  ui::UiState ui;
  Document& document = ui::writable_document(ui);
  SceneObject* box = nullptr;
  SceneObject* other = nullptr;
};

// A region of faces fills in the whole selection: the mode, the faces, their owners, and one
// active face and object.
TEST_F(RegionSelection, FaceModeSelectsFacesAndTheirOwners) {
  // Sets a key that is not none, so the last check shows that the region cleared it.
  document.last_coalescing_key = CoalescingKey::gesture(box->id);
  const std::vector<ViewportPick> hits = {face(*box, 0), face(*box, 1)};
  apply_region_selection(SelectionMode::face, hits, RegionCombine::replace);
  const SelectionState& s = document.selection;
  EXPECT_EQ(s.mode, SelectionMode::face);
  EXPECT_EQ(s.face_ids, (IdSet{box->mesh.faces[0].id, box->mesh.faces[1].id}));
  // The first hit becomes the active face.
  EXPECT_EQ(s.active_face_id, box->mesh.faces[0].id);
  EXPECT_TRUE(s.vertex_ids.empty());
  EXPECT_TRUE(s.edge_ids.empty());
  // Both faces belong to one box, so its id appears once; the objects follow from the faces and
  // are not passed in.
  EXPECT_EQ(s.object_ids, IdSet{box->id});
  EXPECT_EQ(s.active_object_id, box->id);
  EXPECT_EQ(document.last_coalescing_key.kind, CoalescingKey::Kind::none);
}

TEST_F(RegionSelection, RemoveTakesTheHitsAway) {
  // Starts from three faces on two objects, so the removal below empties one object and leaves the
  // other.
  apply_region_selection(SelectionMode::face, std::vector{face(*box, 0), face(*box, 1), face(*other, 2)},
                         RegionCombine::replace);
  apply_region_selection(SelectionMode::face, std::vector{face(*box, 0), face(*box, 1)}, RegionCombine::remove);
  EXPECT_EQ(document.selection.face_ids, IdSet{other->mesh.faces[2].id});
  // The active face was among those removed, so the one face that remains takes its place.
  EXPECT_EQ(document.selection.active_face_id, other->mesh.faces[2].id);
  // The first box has no selected face left and drops out of the owners too.
  EXPECT_EQ(document.selection.object_ids, IdSet{other->id});
  // Removing what is not selected changes nothing.
  apply_region_selection(SelectionMode::face, std::vector{face(*box, 3)}, RegionCombine::remove);
  EXPECT_EQ(document.selection.face_ids, IdSet{other->mesh.faces[2].id});
}

// Even with replace, hits that cannot be used do not clear what was selected, but the running
// gesture still ends.
TEST_F(RegionSelection, UnusableHitsLeaveTheSelectionButBreakCoalescing) {
  // A copy of the whole state, so a change of mode would show up as well as a change of ids.
  const SelectionState before = document.selection;
  document.last_coalescing_key = CoalescingKey::gesture(box->id);
  box->is_visible = false;
  // Hidden object, wrong kind for the mode, camera mode: nothing applies.
  apply_region_selection(SelectionMode::face, std::vector{face(*box, 0)}, RegionCombine::replace);
  // The second box is still visible, so only the mismatch of face and vertex can be what rejects
  // this hit.
  apply_region_selection(SelectionMode::vertex, std::vector{face(*other, 0)}, RegionCombine::replace);
  apply_region_selection(SelectionMode::camera,
                         std::vector{ViewportPick{ViewportPick::Kind::object, other->id, Uuid{}}},
                         RegionCombine::replace);
  EXPECT_EQ(document.selection, before);
  EXPECT_EQ(document.last_coalescing_key.kind, CoalescingKey::Kind::none);
}

// The document starts with the first box selected, so adding the second gives both, and the one
// just added becomes active.
TEST_F(RegionSelection, ObjectModeCombinesObjects) {
  apply_region_selection(SelectionMode::object,
                         std::vector{ViewportPick{ViewportPick::Kind::object, other->id, Uuid{}}}, RegionCombine::add);
  EXPECT_EQ(document.selection.object_ids, (IdSet{box->id, other->id}));
  EXPECT_EQ(document.selection.active_object_id, other->id);
}

TEST(ParseUuidText, StandardFormOnly) {
  // The accepted form is hex digits in groups of 8, 4, 4, 4 and 12, joined by hyphens.
  EXPECT_TRUE(parse_uuid_text("123e4567-e89b-42d3-a456-426614174000").has_value());
  EXPECT_FALSE(parse_uuid_text("not an id").has_value());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app

namespace rulka::app {
namespace RULKA_UNITY_ID {

// One statistics object goes through all the steps in turn, so each check builds on the frames
// recorded before it.
TEST(RecordFrameTiming, SmoothsCountsAndRestartsAfterAPause) {
  using std::chrono::milliseconds;
  const FrameClock::time_point t0{};
  // The two sets differ only in their first value, 10 against 20, so that value alone shows
  // whether smoothing took place.
  const std::array<double, 5> first{10, 2, 1, 1, 0};
  const std::array<double, 5> second{20, 2, 1, 1, 0};
  FrameStatistics s;

  record_frame_timing(s, first, true, 3.0, t0);
  EXPECT_EQ(s.timings, first) << "the first frame is stored as it comes";
  EXPECT_FALSE(s.fps_valid);
  EXPECT_TRUE(s.gpu_valid);

  // 0.1 s apart: five frames in 0.5 s give 10 fps; until then values are
  // raw, as no fps has been measured yet.
  for (int i = 1; i <= 5; ++i) record_frame_timing(s, second, false, 0.0, t0 + milliseconds(100 * i));
  EXPECT_EQ(s.timings, second);
  ASSERT_TRUE(s.fps_valid);
  // Five frames over 0.5 s make 10 per second, and 500 ms shared by five frames make 100 ms each.
  EXPECT_DOUBLE_EQ(s.fps, 10.0);
  EXPECT_DOUBLE_EQ(s.frame_ms, 100.0);
  EXPECT_FALSE(s.gpu_valid);

  // Now smoothed: 0.15 new + 0.85 old.
  record_frame_timing(s, first, true, -1.0, t0 + milliseconds(600));
  // 1.5 from the new value and 17 from the old give 18.5.
  EXPECT_DOUBLE_EQ(s.timings[0], 0.15 * 10 + 0.85 * 20);
  EXPECT_FALSE(s.gpu_valid) << "a negative GPU time is not valid";

  // Non-finite timings keep the smoothed values.
  const std::array<double, 5> smoothed = s.timings;
  // One NaN rejects the whole set. Smoothed singly, the second value would have moved from 2 to
  // 1.85. A NaN let into the average would stay in it, since each later value is built on the one
  // before.
  record_frame_timing(s, {std::nan(""), 1, 1, 1, 1}, true, 1.0, t0 + milliseconds(700));
  EXPECT_EQ(s.timings, smoothed);

  // After three idle seconds: raw values, and the last figure stays.
  const double fps = s.fps;
  record_frame_timing(s, first, true, 1.0, t0 + milliseconds(3700));
  // Smoothing would have left the first value between the old and the new, so equality shows that
  // the average started afresh.
  EXPECT_EQ(s.timings, first);
  EXPECT_TRUE(s.fps_valid);
  EXPECT_DOUBLE_EQ(s.fps, fps);
}

// Idle time is not frame time: a few 20 ms frames after an edit, between
// long waits for input, read as 50 fps and 20 ms, and the figure stays
// while the program rests.
TEST(RecordFrameTiming, CountsOnlyTheTimeSpentOnFrames) {
  using std::chrono::milliseconds;
  const FrameClock::time_point t0{};
  const std::array<double, 5> frame{18, 2, 0, 1, 0};  // 20 ms of the frame's own
  FrameStatistics s;
  record_frame_timing(s, frame, false, 0.0, t0);
  // At rest for a second, then an edit: four frames of 20 ms back to back.
  FrameClock::time_point at = t0 + milliseconds(1000);
  // The frames start at 1000, 1020, 1040 and 1060 ms, and the loop leaves the time at 1080.
  for (int i = 0; i < 4; ++i) {
    record_frame_timing(s, frame, false, 0.0, at);
    at += milliseconds(20);
  }
  // Had the idle second been counted, the half second needed for a figure would have passed, and a
  // far too low one would be set.
  EXPECT_FALSE(s.fps_valid) << "no idle second counted";
  // The next frame comes after a rest: the run before it is measured.
  at += milliseconds(400);
  // This frame starts at 1480 ms, 420 ms after the last one. A gap that long closes the run
  // instead of being averaged into it.
  record_frame_timing(s, frame, false, 0.0, at);
  ASSERT_TRUE(s.fps_valid);
  EXPECT_NEAR(s.fps, 50.0, 0.01);
  EXPECT_NEAR(s.frame_ms, 20.0, 0.01);
  // Resting longer keeps the figure.
  record_frame_timing(s, frame, false, 0.0, at + milliseconds(5000));
  EXPECT_TRUE(s.fps_valid);
  EXPECT_NEAR(s.fps, 50.0, 0.01);
}

// A mouse's pan drag keeps the point it grabbed (at the target's depth)
// under the pointer, in both projections.
TEST(PanDrag, TheGrabbedPointFollowsThePointer) {
  const render::ViewportRect rect{0, 0, 1200, 800};
  // Both projections run through the same steps; the value 1 is also what sets the flag passed to
  // the pan conversion below.
  for (const std::uint8_t projection : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE(int(projection));
    render::ViewportRenderer renderer;
    renderer.camera.projection = static_cast<CameraProjection>(projection);
    renderer.camera.yaw = 0.7f;
    renderer.camera.pitch = -0.4f;
    // A call without movement comes first, so both measurements follow a call with the same
    // rectangle.
    render::camera_orbit_pan_zoom(renderer, {0, 0}, {0, 0}, 0, rect);
    // Kept as a copy, because the pan moves the camera's own target while the grabbed point has to
    // stay where it is in the world.
    const Vector3 grabbed = renderer.camera.target;
    // Maps the range -1 to 1 onto pixels, with y turned over as screens count downwards: 0,0
    // becomes 600,400. The sizes have to match the rectangle above. The renderer is captured by
    // reference, so a later call sees the moved camera.
    const auto screen = [&](Vector3 p) {
      const render::NdcPoint ndc =
          render::camera_view_to_ndc(render::camera_world_to_view(p, renderer.camera), renderer.camera);
      return std::array<float, 2>{(ndc.x + 1.0f) * 0.5f * 1200.0f, (1.0f - ndc.y) * 0.5f * 800.0f};
    };
    const std::array<float, 2> before = screen(grabbed);
    const std::array<float, 2> drag{60.0f, -25.0f};
    const std::array<float, 2> pan = pan_drag_to_camera_pan(drag, 800.0f, projection == 1);
    render::camera_orbit_pan_zoom(renderer, {0, 0}, {pan[0], pan[1]}, 0, rect);
    const std::array<float, 2> after = screen(grabbed);
    // The point has to move by the drag itself, 60 right and 25 up, to within a twentieth of a
    // pixel.
    EXPECT_NEAR(after[0] - before[0], drag[0], 0.05f);
    EXPECT_NEAR(after[1] - before[1], drag[1], 0.05f);
  }
  // A viewport without height gives no pan.
  EXPECT_EQ(pan_drag_to_camera_pan({5.0f, 5.0f}, 0.0f, false), (std::array<float, 2>{0.0f, 0.0f}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One bad coordinate cancels both axes, though the other one is usable.
  EXPECT_EQ(pan_drag_to_camera_pan({nan, 1.0f}, 800.0f, false), (std::array<float, 2>{0.0f, 0.0f}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
