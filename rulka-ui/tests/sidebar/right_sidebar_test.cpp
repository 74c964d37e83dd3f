#include "rulka/ui/shell/right_sidebar.hpp"
#include "rulka/ui/headless_commit.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "sidebar/sidebar_fixture.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using testing::make_object;
using testing::SidebarHarness;
using testing::state_with;

TEST(RightSidebar, ReturnsTheObjectTheSceneSectionPicked) {
  ProjectModel model;
  model.objects.push_back(make_object(1, "Hidden"));
  model.objects.push_back(make_object(2, "Shown"));
  model.objects[0].is_visible = false;
  UiState ui = state_with(std::move(model));
  TransitionFrame<SidebarKey> page;
  page.key = 4;  // the scene section
  std::optional<Uuid> picked;
  bool over_sidebar = false;
  const auto body = [&] { picked = show_right_sidebar(page, ui, over_sidebar); };

  SidebarHarness harness;

  commit_after_each_frame(harness.gui, ui);
  const std::string id = "\uE220 " + tr(ui.localizer, "scene-select-visible") + "##scene-select-visible";
  std::optional<ImVec2> button;
  for (float y = 2.0f; y < 850.0f && !button; y += 4.0f) {
    harness.gui.input.mouse_pos = ImVec2(60.0f, y);
    ImGuiID wanted = 0;
    harness.frame([&] {
      body();
      wanted = ImGui::GetID(id.c_str());
    });
    if (GImGui->HoveredId == wanted) button = harness.gui.input.mouse_pos;
  }
  ASSERT_TRUE(button);
  EXPECT_FALSE(picked) << "hovering picks nothing";
  // Buttons click on release, the last of the three frames; the pick is
  // reported in that frame only.
  std::vector<std::optional<Uuid>> per_frame;
  harness.click(*button, [&] {
    body();
    per_frame.push_back(picked);
  });
  ASSERT_EQ(per_frame.size(), 3u);
  EXPECT_EQ(per_frame[0], std::nullopt);
  EXPECT_EQ(per_frame[1], std::nullopt);
  EXPECT_EQ(per_frame[2], testing::object_id(2));
  harness.frame(body);
  EXPECT_EQ(picked, std::nullopt);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
