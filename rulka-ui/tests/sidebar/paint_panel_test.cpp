/*
 * Drives the paint panel in a headless ImGui harness and checks what clicks and plain drawing do
 * to the document. Each test builds a state with paint_state and wraps it in a PaintView, which
 * commits after each frame and finds widgets by moving the mouse down a column until ImGui reports
 * the wanted id as hovered. The tests rebuild those ids by hand, so a changed label or id scope in
 * the panel has to be mirrored here.
 */
#include "rulka/ui/sidebar/paint_panel.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::DocumentMark;
using testing::make_object;
using testing::mark;
using testing::object_id;
using testing::SidebarHarness;
using testing::state_with;

Material material(std::uint16_t n, std::string name) {
  Material m;
  // The offset keeps material ids apart from the small numbers given to make_object: material 0
  // gets object_id(1000), material 1 gets object_id(1001).
  m.id = object_id(static_cast<std::uint16_t>(1000 + n));
  m.name = std::move(name);
  m.color = ColorRgba{0.2f, 0.4f, 0.6f, 1.0f};
  return m;
}

UiState paint_state(std::vector<Material> materials, std::size_t active) {
  ProjectModel model;
  model.objects.push_back(make_object(0, "Box"));
  model.materials = std::move(materials);
  UiState ui = state_with(std::move(model));
  // `active` is an index and must be below the number of materials. The list is read back through
  // the state because the local vector has been moved from.
  writable_document(ui).active_material_id = writable_document(ui).model.materials[active].id;
  return ui;
}

struct PaintView {
  // The state is held by reference, so it must outlive the view.
  explicit PaintView(UiState& state) : ui(state) { commit_after_each_frame(harness.gui, ui); }
  UiState& ui;
  SidebarHarness harness{300.0f, 1000.0f};
  std::function<void()> body() {
    return [this] {
      std::optional<Material> copy = active_material_copy(writable_document(ui));
      show_paint_panel(copy, ui.view, panel_context(ui));
    };
  }
  // Scans down the column at `x` for the item whose id `make_id` gives.
  std::optional<ImVec2> find(float x, const std::function<ImGuiID()>& make_id) {
    ImGuiID wanted = 0;
    for (float y = 2.0f; y < 990.0f; y += 3.0f) {
      harness.gui.input.mouse_pos = ImVec2(x, y);
      // The id is computed inside the frame, after the panel is drawn, because GetID hashes
      // against the id stack of the current window.
      harness.frame([&] {
        body()();
        wanted = make_id();
      });
      // The first hit may lie on the item's top edge, so the point moves 2 pixels further in: a
      // hit at y = 50 returns 52.
      if (GImGui->HoveredId == wanted) return ImVec2(x, y + 2.0f);
    }
    return std::nullopt;
  }
};

TEST(PaintPanel, GlassPresetSetsItsValuesInOneStep) {
  Material stored = material(0, "Clay");
  stored.roughness = 0.5f;
  // Starts above zero so that the later check for 0 shows the preset clears it.
  stored.emission_strength = 3.0f;
  UiState ui = paint_state({stored}, 0);
  PaintView view(ui);
  // ImGui hashes the whole string, with the translated text before the ##, so the label is part of
  // the id.
  const std::string label = tr(ui.localizer, "paint-preset-glass") + "##paint-preset-glass";
  const auto glass = view.find(200.0f, [&] {
    ImGui::PushID("paint_material_presets");
    const ImGuiID id = ImGui::GetID(label.c_str());
    ImGui::PopID();
    return id;
  });
  ASSERT_TRUE(glass);
  view.harness.click(*glass, view.body());
  const Material& m = writable_document(ui).model.materials[0];
  EXPECT_FLOAT_EQ(m.roughness, 0.05f);
  EXPECT_FLOAT_EQ(m.transmission, 0.72f);
  EXPECT_FLOAT_EQ(m.emission_strength, 0.0f);
  EXPECT_EQ(m.family, MaterialFamily::glass);
  EXPECT_EQ(m.name, "Clay");
  EXPECT_EQ(m.color, stored.color);
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  view.harness.click(*glass, view.body());
  EXPECT_EQ(ui.document().undo_stack.size(), 1u) << "re-applying equal values is no step";
}

TEST(PaintPanel, SwatchClickActivatesAndDisarmsTheEyedropper) {
  UiState ui = paint_state({material(0, "A"), material(1, "B")}, 1);
  ui.view.eyedropper_armed = true;
  PaintView view(ui);
  const Uuid first = writable_document(ui).model.materials[0].id;
  const auto swatch = view.find(view.harness.origin.x + 15.0f, [&] {
    ImGui::PushID("paint_material_library");
    ImGui::PushID(7);
    ImGui::PushID(30);
    const char* bytes = reinterpret_cast<const char*>(first.bytes.data());
    // The id's bytes are passed as a begin/end range because they are not null-terminated text.
    // The id must be taken before the loop below undoes the five pushes.
    ImGui::PushID(bytes, bytes + first.bytes.size());
    ImGui::PushID(0);
    const ImGuiID id = ImGui::GetID("swatch");
    for (int i = 0; i < 5; ++i) ImGui::PopID();
    return id;
  });
  ASSERT_TRUE(swatch);
  view.harness.click(*swatch, view.body());
  EXPECT_EQ(ui.document().active_material_id, first);
  EXPECT_FALSE(ui.view.eyedropper_armed);
}

// A slider starts after the longest label: "Emission Strength" was cut by
// the slider drawn over its end.
TEST(PaintPanel, SlidersStartAfterTheirLabels) {
  UiState ui = paint_state({material(0, "Plain")}, 0);
  PaintView view(ui);
  view.harness.frame(view.body());
  const float label_end =
      ImGui::GetStyle().WindowPadding.x + ImGui::CalcTextSize(tr(ui.localizer, "paint-emission").c_str()).x;
  const auto slider = [] { return ImGui::GetID("##paint-emission"); };
  EXPECT_TRUE(view.find(label_end + 40.0f, slider).has_value()) << "the slider is there";
  EXPECT_FALSE(view.find(label_end - 1.0f, slider).has_value()) << "but not over its label";
}

TEST(PaintPanel, DrawingAloneChangesNothing) {
  // The name holds format specifiers and ImGui's ## marker, and the numbers below include NaN,
  // infinity and colour channels outside 0 to 1; drawing must not write back a corrected value.
  Material hostile = material(0, "%s%n ##x");
  hostile.emission_strength = 10.0f;
  hostile.color = ColorRgba{std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f, 0.5f};
  hostile.roughness = std::numeric_limits<float>::infinity();
  std::vector<Material> many;
  for (std::uint16_t i = 0; i < 8; ++i) many.push_back(material(i, "m"));
  for (auto materials : {std::vector<Material>{material(0, "Plain")}, std::vector<Material>{hostile}, many}) {
    UiState ui = paint_state(materials, 0);
    PaintView view(ui);
    const DocumentMark before = mark(writable_document(ui));
    view.harness.gui.input.mouse_pos = ImVec2(150.0f, 200.0f);
    for (int i = 0; i < 5; ++i) view.harness.frame(view.body());
    view.harness.gui.input.mouse_pos = ImVec2(20.0f, 420.0f);
    for (int i = 0; i < 5; ++i) view.harness.frame(view.body());
    EXPECT_EQ(mark(ui.document()), before);
  }
  // No active material: the label replaces the editor, the rest still draws.
  UiState none = paint_state({material(0, "A")}, 0);
  // paint_state makes a material active, so the id is cleared here to reach the panel's empty
  // case.
  writable_document(none).active_material_id.reset();
  PaintView view(none);
  const DocumentMark before = mark(writable_document(none));
  view.harness.frame(view.body());
  EXPECT_EQ(mark(none.document()), before);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
