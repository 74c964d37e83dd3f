/*
 * Draws the node inspector and the scene section frame by frame through a test harness and checks
 * what simulated pointer input does to the document. Small builders make a ProjectModel,
 * state_selecting turns it into a UiState with one object selected, and InspectorView draws that
 * state. A control is first located by comparing its ImGui id with the hovered one, and the point
 * found is then dragged or clicked. The results are read back from the document: its values, its
 * selection and the length of its undo stack.
 */
#include "rulka/ui/sidebar/node_inspector.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>

#include "rulka/core/animation/scene_property_keys.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/sidebar/outliner.hpp"
#include "rulka/ui/sidebar/scene_section.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::make_object;
using testing::mark;
using testing::object_id;
using testing::SidebarHarness;
using testing::state_with;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The clip distances are stored as given, including ones outside the sliders' range such as a near
// plane of 0.0001.
SceneObject camera_object(std::uint16_t n, float near_clip, float far_clip) {
  SceneObject object = make_object(n, "Camera");
  SceneCamera camera;
  camera.near_clip = near_clip;
  camera.far_clip = far_clip;
  object.components.emplace().camera = camera;
  return object;
}

// The components are created here, so callers may go through components->light without testing it
// first. Intensity and angles keep the defaults of SceneLight.
SceneObject light_object(std::uint16_t n, SceneLightKind kind, float range) {
  SceneObject object = make_object(n, "Light");
  SceneLight light;
  light.kind = kind;
  light.range = range;
  object.components.emplace().light = light;
  return object;
}

// Draws the inspector of the active object and finds its controls by id.
struct InspectorView {
  // The harness is already built when this body runs, because it is initialised in the class, so
  // its gui can be tied to the same state that the inspector draws.
  explicit InspectorView(UiState& state) : ui(state) { commit_after_each_frame(harness.gui, ui); }
  UiState& ui;
  SidebarHarness harness;

  // The returned function holds this, so it must not be called after the view is gone.
  std::function<void()> body() {
    return [this] { show_scene_node_inspector(ui.session.render_settings, ui.timeline, panel_context(ui)); };
  }
  void frame() { harness.frame(body()); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The centre of the control with this label under the inspector's id, found
  // by moving the pointer down the window until ImGui hovers it.
  std::optional<ImVec2> find(const char* label) {
    // The id has to be computed inside a frame, since ImGui hashes a label together with the id
    // stack of the current window. The pushed scope must be the one the inspector uses, or no
    // hovered id would ever match.
    ImGuiID wanted = 0;
    auto probe = [&] {
      show_scene_node_inspector(ui.session.render_settings, ui.timeline, panel_context(ui));
      ImGui::PushID("scene-node-inspector");
      wanted = ImGui::GetID(label);
      ImGui::PopID();
    };
    // Tries y = 2, 5, 8 and so on up to 599, so a label that is not there costs 200 frames before
    // the result is empty.
    for (float y = 2.0f; y < 600.0f; y += 3.0f) {
      harness.gui.input.mouse_pos = ImVec2(250.0f, y);
      harness.frame(probe);
      if (GImGui->HoveredId == wanted) {
        // The pointer is parked far outside the window, so frames drawn after a successful search
        // hover nothing.
        harness.gui.input.mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
        // The first hit lies near the top edge of the control; three pixels further down is well
        // inside it.
        return ImVec2(250.0f, y + 3.0f);
      }
    }
    return std::nullopt;
  }
  // Presses at `at`, moves `step` in x on each of `frames` frames, releases.
  void drag(ImVec2 at, float step, int frames_held) {
    auto& input = harness.gui.input;
    // The pointer rests on the control for one frame before the button goes down, so hovering and
    // pressing fall in separate frames. The last frame shows the button released, which ends the
    // drag.
    input.mouse_pos = at;
    frame();
    input.mouse_down[0] = true;
    frame();
    for (int i = 0; i < frames_held; ++i) {
      input.mouse_pos.x += step;
      frame();
    }
    input.mouse_down[0] = false;
    frame();
  }
};

// Selecting must not record a step of its own: ADragIsOneStep selects through here and then
// expects exactly one entry in the undo stack.
UiState state_selecting(ProjectModel model, std::uint16_t selected) {
  UiState ui = state_with(std::move(model));
  select_object(writable_document(ui), object_id(selected));
  return ui;
}

// Collects values a slider could not produce: clip distances outside the range, NaN and infinity,
// a colour with negative and oversized channels, and an inner angle above the outer one. The last
// name holds printf specifiers and the ## that ImGui treats as the start of an id, so it does harm
// if it is used as a format string or as a bare label.
ProjectModel hostile_scene() {
  ProjectModel model;
  model.objects.push_back(camera_object(0, 0.0001f, 20000.0f));
  SceneObject light = light_object(1, SceneLightKind::spot, kNaN);
  light.components->light->intensity = kNaN;
  light.components->light->color = Vector3{kNaN, 2.0f, -1.0f};
  light.components->light->inner_angle = 3.0f;  // beyond the outer angle
  model.objects.push_back(light);
  SceneObject area = light_object(2, SceneLightKind::area, 5.0f);
  area.components->light->width = std::numeric_limits<float>::infinity();
  model.objects.push_back(area);
  model.objects.push_back(make_object(3, "%s%n ##x"));
  // The link is written on both sides, parent and child, so the tree itself is consistent and only
  // the values are odd.
  model.objects[3].parent_id = object_id(0);
  model.objects[0].children_ids.push_back(object_id(3));
  return model;
}

// Each of the four objects is inspected in turn, since camera, spot light, area light and plain
// object show different controls.
TEST(NodeInspector, DrawingAloneChangesNothing) {
  for (std::uint16_t selected = 0; selected < 4; ++selected) {
    UiState ui = state_selecting(hostile_scene(), selected);
    InspectorView view(ui);
    // The mark is taken before the first frame, so a value clamped or normalised by merely being
    // drawn would show up as a difference.
    const DocumentMark before = mark(writable_document(ui));
    view.harness.gui.input.mouse_pos = ImVec2(250.0f, 60.0f);
    view.frames(5);
    view.harness.gui.input.mouse_pos = ImVec2(150.0f, 120.0f);
    view.frames(5);
    EXPECT_EQ(mark(ui.document()), before) << "object " << selected;
  }
}

TEST(NodeInspector, WholeSceneSectionDrawsWithoutChangingTheDocument) {
  // The loop variable is a copy, because the elements of an initializer list are const; that copy
  // can then be moved into the state.
  for (ProjectModel model : {ProjectModel{}, hostile_scene()}) {
    UiState ui = state_with(std::move(model));
    SidebarHarness harness;
    commit_after_each_frame(harness.gui, ui);
    const DocumentMark before = mark(writable_document(ui));
    harness.gui.input.mouse_pos = ImVec2(150.0f, 200.0f);
    for (int i = 0; i < 5; ++i)
      harness.frame([&] {
        (void)show_scene_section({ui.session, ui.view, ui.library, ui.shell, ui.timeline, ui.localizer});
      });
    EXPECT_EQ(mark(ui.document()), before);
  }
}

// Checks that a held slider writes to the document continuously yet is undone as a whole.
TEST(NodeInspector, ADragIsOneStep) {
  ProjectModel model;
  model.objects.push_back(camera_object(0, 0.01f, 1000.0f));
  UiState ui = state_selecting(std::move(model), 0);
  InspectorView view(ui);
  const auto far = view.find("##scene-node-far");
  ASSERT_TRUE(far);
  // Runs from x = 210 to 240 in ten moves of 3. One step for each changed frame would leave up to
  // eleven entries in the undo stack.
  view.drag(ImVec2(far->x - 40.0f, far->y), 3.0f, 10);
  // The press jumps the value to the pointer, then ten moved frames: the
  // document follows every frame, the history holds one step.
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  const float stored = writable_document(ui).model.objects[0].components->camera->far_clip;
  EXPECT_GE(stored, 10.01f);
  EXPECT_LE(stored, 10000.0f);
  EXPECT_NE(stored, 1000.0f);
}

TEST(NodeInspector, OutOfRangeValueStaysUntilTheUserMovesItsSlider) {
  ProjectModel model;
  model.objects.push_back(camera_object(0, 0.0001f, 20000.0f));
  UiState ui = state_selecting(std::move(model), 0);
  InspectorView view(ui);
  const auto near = view.find("##scene-node-near");
  ASSERT_TRUE(near);
  // By now the search has hovered the sliders on many frames, and the stored 20000 must have
  // survived that.
  EXPECT_EQ(ui.document().model.objects[0].components->camera->far_clip, 20000.0f);
  // The press alone already gives the near plane a value from the slider, so it ends at 0.001 or
  // more, while the far plane is not touched.
  view.drag(*near, 5.0f, 1);
  const SceneCamera& camera = *writable_document(ui).model.objects[0].components->camera;
  EXPECT_EQ(camera.far_clip, 20000.0f) << "only the moved slider writes";
  EXPECT_GE(camera.near_clip, 0.001f);
}

TEST(NodeInspector, LoweringTheOuterAngleLowersTheInnerOne) {
  ProjectModel model;
  model.objects.push_back(light_object(0, SceneLightKind::spot, 10.0f));
  UiState ui = state_selecting(std::move(model), 0);
  InspectorView view(ui);
  const auto outer = view.find("##scene-node-outer");
  ASSERT_TRUE(outer);
  // Two moves of -400 take the pointer from x = 250 to -550, far past the slider, so the value
  // stops at its minimum. That is 1 degree, stored in radians as 0.017453292.
  view.drag(*outer, -400.0f, 2);  // to the slider's left end
  const SceneLight& light = *writable_document(ui).model.objects[0].components->light;
  EXPECT_NEAR(light.outer_angle, 1.0f * 0.017453292f, 1e-6f);
  EXPECT_LE(light.inner_angle, light.outer_angle);
}

// Finding the intensity slider first shows that the search works for this light, which gives the
// two empty results below their meaning.
TEST(NodeInspector, DirectionalLightHasNoRangeOrAngleSliders) {
  ProjectModel model;
  model.objects.push_back(light_object(0, SceneLightKind::directional, 10.0f));
  UiState ui = state_selecting(std::move(model), 0);
  InspectorView view(ui);
  EXPECT_TRUE(view.find("##scene-node-intensity"));
  EXPECT_FALSE(view.find("##scene-node-range"));
  EXPECT_FALSE(view.find("##scene-node-outer"));
}

// One row of the test below: whether the light starts with a key in the clip, whether the stored
// intensity should change, and how many keys should exist afterwards.
struct KeyCase {
  bool has_key_in_clip;
  bool stored_changes;
  std::size_t keys_after;
};

// With a key at frame 0 and the playhead at 12, the edit adds a key at 12 and leaves the stored
// intensity at 1. Without keys it changes the stored intensity and adds none.
TEST(NodeInspector, IntensityEditInAClipKeysOnlyWhenTheNodeHasKeysThere) {
  const Uuid clip_id = object_id(500);
  for (const KeyCase c : {KeyCase{true, false, 2}, KeyCase{false, true, 0}}) {
    ProjectModel model;
    model.objects.push_back(light_object(0, SceneLightKind::point, 10.0f));
    TransformAnimationClip clip;
    clip.id = clip_id;
    model.animation.clips.push_back(clip);
    if (c.has_key_in_clip) {
      SceneComponents& components = *model.objects[0].components;
      set_scene_property_key(components, clip_id, 0, KeyInterpolation::linear);
    }
    UiState ui = state_selecting(std::move(model), 0);
    // The edit can only be directed to a clip when the timeline is open with that clip as its
    // target, so this is set before the first frame.
    ui.timeline.timeline_open = true;
    ui.timeline.target_clip = clip_id;
    ui.timeline.current_frame = 12;
    InspectorView view(ui);
    const auto intensity = view.find("##scene-node-intensity");
    ASSERT_TRUE(intensity);
    view.drag(*intensity, 6.0f, 1);
    const SceneComponents& components = *writable_document(ui).model.objects[0].components;
    EXPECT_EQ(components.light->intensity != 1.0f, c.stored_changes);
    EXPECT_EQ(components.property_keys.size(), c.keys_after);
    // The second key is read only in the case that expects one; the other case has an empty list.
    if (c.keys_after == 2) {
      EXPECT_EQ(components.property_keys[1].frame, 12);
      EXPECT_NE(components.property_keys[1].light->intensity, 1.0f);
    }
  }
}

// The slider is located while the timeline stands still, so the drag is known to hit a real
// control when playback then blocks it.
TEST(NodeInspector, PlayingTimelineMakesTheInspectorInert) {
  ProjectModel model;
  model.objects.push_back(camera_object(0, 0.01f, 1000.0f));
  UiState ui = state_selecting(std::move(model), 0);
  InspectorView view(ui);
  const auto far = view.find("##scene-node-far");
  ASSERT_TRUE(far);
  ui.timeline.playing = true;
  view.drag(*far, 5.0f, 4);
  EXPECT_TRUE(ui.document().undo_stack.empty());
}

// A NaN is unequal to itself, so comparing fields reports a light as different from its own copy.
// The bitwise comparison treats it as unchanged.
TEST(NodeInspector, LightComparisonsAndColourConversion) {
  SceneLight a;
  a.range = kNaN;
  EXPECT_FALSE(scene_light_eq(a, a));
  EXPECT_TRUE(same_light_bits(a, a));
  SceneLight b = a;
  b.intensity = 2.0f;
  EXPECT_FALSE(same_light_bits(a, b));
  // Values that are not finite become 0, including positive infinity, which is not clamped to
  // white.
  EXPECT_EQ(linear_to_srgb(kNaN), 0.0f);
  EXPECT_EQ(linear_to_srgb(std::numeric_limits<float>::infinity()), 0.0f);
  // By the sRGB curve, 1.055 * 0.5^(1/2.4) - 0.055 is about 0.7354.
  EXPECT_NEAR(linear_to_srgb(0.5f), 0.7354f, 1e-3f);
  EXPECT_NEAR(srgb_to_linear(linear_to_srgb(0.2f)), 0.2f, 1e-5f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Finds a scene-section button by its label and clicks it.
void click_scene_button(UiState& ui, SidebarHarness& harness, const char* message_id, std::string_view prefix = "") {
  // ImGui hashes the text before ## as well, so the prefix and the translated caption must match
  // what the section draws, character for character.
  const std::string label = std::string(prefix) + tr(ui.localizer, message_id) + "##" + message_id;
  ImGuiID wanted = 0;
  std::optional<ImVec2> found;
  auto probe = [&] {
    (void)show_scene_section({ui.session, ui.view, ui.library, ui.shell, ui.timeline, ui.localizer});
    wanted = ImGui::GetID(label.c_str());
  };
  // Probes two columns, x = 70 and x = 220, because buttons can stand side by side. The test of
  // found in the loop condition ends the outer loop; the break leaves only the inner one.
  for (float y = 2.0f; y < 850.0f && !found; y += 4.0f) {
    for (float x : {70.0f, 220.0f}) {
      harness.gui.input.mouse_pos = ImVec2(x, y);
      harness.frame(probe);
      if (GImGui->HoveredId == wanted) {
        found = ImVec2(x, y + 2.0f);
        break;
      }
    }
  }
  // A failed ASSERT returns from this helper only, so the calling test goes on and its own
  // expectations fail too.
  ASSERT_TRUE(found) << message_id;
  harness.click(*found, [&] {
    (void)show_scene_section({ui.session, ui.view, ui.library, ui.shell, ui.timeline, ui.localizer});
  });
}

// Both buttons change the selection through the document, yet the undo stack must stay empty. The
// first click also closes the library, which is opened here for that purpose.
TEST(SceneSection, SelectAllAndSelectVisibleAreSelectionsNotSteps) {
  ProjectModel model;
  model.objects.push_back(make_object(0, "Hidden"));
  model.objects[0].is_visible = false;
  model.objects.push_back(make_object(1, "Shown"));
  model.objects.push_back(make_object(2, "Also shown"));
  UiState ui = state_with(std::move(model));
  ui.library.library_open = true;
  SidebarHarness harness;
  commit_after_each_frame(harness.gui, ui);
  click_scene_button(ui, harness, "scene-select-all");
  EXPECT_EQ(ui.document().selection.object_ids.size(), 3u);
  EXPECT_EQ(ui.document().selection.mode, SelectionMode::scene);
  EXPECT_FALSE(ui.library.library_open);
  click_scene_button(ui, harness, "scene-select-visible", "\uE220 ");
  EXPECT_EQ(ui.document().selection.object_ids, IdSet{object_id(1)});
  EXPECT_TRUE(ui.document().undo_stack.empty());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
