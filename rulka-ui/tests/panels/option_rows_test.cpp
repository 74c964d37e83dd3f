/*
 * Number rules for option rows are checked first by plain calls that format, round and sanitise,
 * then through rows drawn in a test window. A drawn test captures a local value by reference in
 * the body of a PanelView, so the row writes straight into it as frames run. After a first frame,
 * find turns an item id into a point in the window, and type_into, drag or click acts there. The
 * local is then read back, so later steps in a test start from the value that earlier ones left.
 */
#include "rulka/ui/widgets/option_rows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panels/panel_fixture.hpp"
#include "tools/inset/inset.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(OptionNumbers, StepDecimalsOfEveryGridStep) {
  // The expected counts are the decimals of 1/n written out in full: 1/4 is 0.25 and needs two,
  // 1/64 is 0.015625 and needs six.
  const std::pair<std::uint32_t, int> cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}};
  for (const auto& [subdivisions, decimals] : cases) {
    EXPECT_EQ(step_decimals(grid_step(subdivisions)), decimals) << subdivisions;
  }
  EXPECT_EQ(step_decimals(0.05f), 2);
  EXPECT_EQ(step_decimals(0.000001f), 0);  // within 1e-5 of zero
}

TEST(OptionNumbers, FormatLength) {
  // The number of decimals follows from the size before rounding, sign ignored: 9.999 is below 10
  // and gets two, so it reads 10.00; 99.96 is below 100 and gets one, so it reads 100.0.
  const std::pair<float, const char*> cases[] = {
      {9.999f, "10.00 cm"}, {99.96f, "100.0 cm"}, {150.0f, "150 cm"}, {-150.0f, "-150 cm"}, {-0.001f, "-0.00 cm"},
      {100.0f, "100 cm"},   {12.5f, "12.5 cm"},   {kInf, "inf cm"},   {0.25f, "0.25 cm"},
  };
  for (const auto& [length, text] : cases) EXPECT_EQ(format_length(length, "cm"), text) << length;
  EXPECT_EQ(format_length(0.25f, unit_suffix(ProjectUnit::meters)), "0.25 m");
  EXPECT_EQ(format_length(kNaN, "m").substr(0, 3), "nan");
}

TEST(OptionNumbers, InsetLimitAndStep) {
  EXPECT_EQ(inset_limit(std::nullopt), 4.0f);
  EXPECT_EQ(inset_limit(0.00001f), 0.0001f);
  // Limits of 4 and 1 are cut into 200 steps. At 0.15 that would give 0.00075, and 0.001 is
  // expected instead; at 0.0001 a step of 0.001 would be longer than the whole range, so a
  // hundredth of the limit is expected.
  const std::pair<float, float> steps[] = {{4.0f, 0.02f}, {1.0f, 0.005f}, {0.15f, 0.001f}, {0.0001f, 0.000001f}};
  for (const auto& [limit, step] : steps) EXPECT_NEAR(inset_slider_step(limit), step, step * 1e-4f) << limit;
  EXPECT_LE(inset_slider_step(0.0001f), 0.0001f);
}

// Typed values and where each order leaves them.
TEST(OptionNumbers, SanitisingOrders) {
  const FloatOption extrude{-4.0f, 4.0f, 0.25f, SanitizeOrder::finite_snap_clamp};
  const FloatOption loop_cut{0.05f, 0.95f, 0.05f, SanitizeOrder::snap_clamp};
  const FloatOption circlify{0.0f, 1.0f, 0.05f, SanitizeOrder::clamp_snap};
  const FloatOption bevel{0.0f, 1.0f, 0.25f, SanitizeOrder::snap_clamp};
  struct Case {
    const FloatOption* option;
    float typed;
    float stored;
  };
  const Case cases[] = {
      {&extrude, 1.13f, 1.25f},  {&extrude, 7.0f, 4.0f},    {&extrude, -9.0f, -4.0f},
      {&extrude, kInf, 0.0f},    {&extrude, 0.375f, 0.5f},  {&extrude, -0.375f, -0.5f},  // halves away from zero
      {&loop_cut, 0.02f, 0.05f}, {&loop_cut, 0.97f, 0.95f}, {&loop_cut, 0.33f, 0.35f},
      {&circlify, -0.4f, 0.0f},  {&circlify, 0.62f, 0.6f},  {&circlify, 0.63f, 0.65f},
      {&bevel, kInf, 0.5f},      {&bevel, kNaN, 0.5f},  // no finite step: the field keeps its value
  };
  for (const Case& c : cases) {
    // The 0.5 is the value held before the change, which is what the two bevel cases fall back to.
    // Traced: 1.13 / 0.25 = 4.52 rounds to 5 steps, giving 1.25; for the loop cut, 0.02 snaps to 0
    // first and is then clamped up to 0.05.
    EXPECT_NEAR(sanitize_changed_value(0.5f, c.typed, *c.option), c.stored, 1e-6f) << c.typed;
  }
}

// A row alone at the top of the window, typed into like a user does: the
// number typed is kept as typed (only dragging snaps to the grid), and it
// changes the value once, when it is entered, not at each keystroke.
TEST(OptionRows, TypedValueIsKeptAsTypedAndChangesOnceWhenEntered) {
  float value = 0.25f;
  int changes = 0;
  const FloatOption option{-4.0f, 4.0f, 0.25f, SanitizeOrder::finite_snap_clamp};
  testing::PanelView view([&] {
    // This 0 must match the scope given to row_item_id below; with another number the rebuilt id
    // fits no item, find returns nothing and the assertion ends the test.
    ImGui::PushID(0);
    if (add_slider_row(value, value_box_row("Amount", option))) ++changes;
    ImGui::PopID();
  });
  view.frames(3);
  EXPECT_EQ(changes, 0);
  const auto box = view.find([] { return testing::row_item_id(0, "Amount", "##box"); });
  ASSERT_TRUE(box);
  view.type_into(*box, "1.13");
  EXPECT_FLOAT_EQ(value, 1.13f);
  EXPECT_EQ(changes, 1);
  view.type_into(*box, "0.02", /*one_key_a_frame=*/true);
  EXPECT_FLOAT_EQ(value, 0.02f);
  EXPECT_EQ(changes, 2) << "each keystroke changed the value";
  view.type_into(*box, "9");
  EXPECT_FLOAT_EQ(value, 4.0f);  // into the range
  EXPECT_EQ(changes, 3);
  view.type_into(*box, "1e39");  // ImGui reads infinity: nothing changes
  EXPECT_FLOAT_EQ(value, 4.0f);
  EXPECT_EQ(changes, 3);
  // Dragging the box still moves in grid steps.
  view.drag(*box, -40.0f, 3);
  const float steps = value / 0.25f;
  EXPECT_NEAR(steps, std::round(steps), 1e-4f) << value;
}

// The SVG dialog's lengths: the value box keeps a typed value as typed,
// clamped into the range, and a typed value that is not a number changes
// nothing; the slider steps from the minimum.
TEST(OptionRows, AValueBoxThatClampsOverASliderThatSteps) {
  float value = 4.0f;
  const SliderRow row{.label = "Width",
                      .range = FloatOption{0.1f, 100.0f, 0.1f, SanitizeOrder::finite_snap_clamp, 2},
                      .gesture = SliderGesture::snap_from_minimum,
                      .box_gesture = SliderGesture::clamp,
                      .layout = SliderLayout::value_box,
                      .id_scope = "Width",
                      .flags = ImGuiSliderFlags_AlwaysClamp};
  testing::PanelView view([&] {
    ImGui::PushID(0);
    (void)add_slider_row(value, row);
    ImGui::PopID();
  });
  view.frames(3);
  const auto box = view.find([] { return testing::row_item_id(0, "Width", "##box"); });
  ASSERT_TRUE(box);
  view.type_into(*box, "4.25");
  EXPECT_FLOAT_EQ(value, 4.25f);
  view.type_into(*box, "500");
  EXPECT_FLOAT_EQ(value, 100.0f);
  view.type_into(*box, "nan");
  EXPECT_FLOAT_EQ(value, 100.0f);
  const auto slider = view.find([] { return testing::row_item_id(0, "Width", "##slider"); });
  ASSERT_TRUE(slider);
  view.drag(*slider, -37.0f, 3);
  const float steps = (value - 0.1f) / 0.1f;
  EXPECT_NEAR(steps, std::round(steps), 1e-3f) << value;
  // The starting value of 100 is itself 999 steps above 0.1, so the grid check alone would pass
  // without any movement; this shows that the drag did lower the value.
  EXPECT_LT(value, 100.0f);
}

TEST(OptionRows, SliderRowClampsOnlyWhenMoved) {
  float value = 1.4f;
  bool changed = false;
  testing::PanelView view([&] {
    changed |= add_slider_row(value, SliderRow{.label = "Roughness", .range = {0.0f, 1.0f}, .id_scope = "Roughness"});
  });
  view.frames(3);
  EXPECT_EQ(value, 1.4f);  // drawing writes nothing
  EXPECT_FALSE(changed);
  const auto slider = view.find([] {
    ImGui::PushID("Roughness");
    const ImGuiID id = ImGui::GetID("##slider");
    ImGui::PopID();
    return id;
  });
  ASSERT_TRUE(slider);
  view.drag(*slider, 400.0f, 2);
  EXPECT_TRUE(changed);
  EXPECT_EQ(value, 1.0f);
}

TEST(OptionRows, IntegerRowKeepsItsRange) {
  int value = 8;
  testing::PanelView view([&] {
    ImGui::PushID(0);
    (void)add_integer_value_row("Segments", value, 2, 24, 0.25f, true);
    ImGui::PopID();
  });
  view.frame();
  const auto box = view.find([] { return testing::row_item_id(0, "Segments", "##box"); });
  ASSERT_TRUE(box);
  const std::pair<const char*, int> cases[] = {{"1", 2}, {"30", 24}, {"7.6", 7}, {"junk", 7}};
  // The cases build on each other: junk is expected to leave the 7 that 7.6 stored, and 7.6 itself
  // loses its fraction instead of rounding to 8.
  for (const auto& [typed, stored] : cases) {
    view.type_into(*box, typed);
    EXPECT_EQ(value, stored) << typed;
  }
}

TEST(OptionRows, ChipReportsItsClick) {
  bool selected = true;
  bool clicked = false;
  // view.click draws a further frame after the click itself, so |= is needed to keep a true result
  // from being overwritten.
  testing::PanelView view([&] { clicked |= add_option_chip("X", selected, 60.0f, 28.0f).clicked; });
  view.frame();
  const auto chip = view.find([] { return ImGui::GetID("X"); }, 30.0f);
  ASSERT_TRUE(chip);
  view.click(*chip);
  EXPECT_TRUE(clicked);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
