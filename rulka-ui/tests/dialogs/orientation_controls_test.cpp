/*
 * Checks the cube that turns the camera, first as plain geometry and then as a widget in a
 * headless window. The geometry tests pass yaw and pitch, or a bare ray, and compare the face
 * number that comes back. The widget tests share CubeProbe, which draws the cube and keeps what
 * the last frame reported. A first frame must run before the mouse is placed, because the cube's
 * centre is known only once it has been drawn.
 */
#include "rulka/ui/dialogs/orientation_controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dialogs/dialog_probe.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

TEST(ViewCube, StraightOnOnlyTheFrontFaceShows) {
  const auto visible = collect_visible_cube_faces(view_cube_faces(), 0.0f, 0.0f, view_cube_corners());
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0].tag, 1) << "front";
  EXPECT_EQ(pick_view_cube_face({0, 0}, {104, 104}, {52, 52}, 0.0f, 0.0f), std::optional<std::uint8_t>(1));
  // Outside the cube's silhouette nothing is hit.
  EXPECT_EQ(pick_view_cube_face({0, 0}, {104, 104}, {1, 1}, 0.0f, 0.0f), std::nullopt);
}

TEST(ViewCube, PicksTheFaceTheCameraLooksAt) {
  // A quarter turn of yaw puts the eye at (-1, 0, 0) times its distance, so the left face, 4,
  // fills the centre. The pitch cases stop at 0.9 of a quarter, 81 degrees, just short of straight
  // overhead or underneath.
  constexpr float kQuarter = std::numbers::pi_v<float> / 2.0f;
  struct Case {
    float yaw, pitch;
    std::uint8_t view;
  };
  // The eye sits at (-sin yaw, sin pitch, cos yaw) times 4.7 (for pitch 0).
  for (const Case& c : {Case{kQuarter, 0.0f, 4}, Case{-kQuarter, 0.0f, 2}, Case{2.0f * kQuarter, 0.0f, 3},
                        Case{0.0f, kQuarter * 0.9f, 0}, Case{0.0f, -kQuarter * 0.9f, 5}}) {
    EXPECT_EQ(pick_view_cube_face({0, 0}, {104, 104}, {52, 52}, c.yaw, c.pitch), std::optional<std::uint8_t>(c.view))
        << c.yaw << " " << c.pitch;
  }
}

TEST(ViewCube, AnEdgeGoesToTheFaceTestedFirst) {
  // Rays through an edge meet both planes at the same distance.
  struct Case {
    Vector3 eye, direction;
    std::uint8_t view;
  };
  // From (3, 0, 3) along (-1, 0, -1) the planes x = h and z = h are both reached after 3 - h.
  // Right (2) wins over front (1), so ties do not follow the face numbers.
  for (const Case& c : {Case{{3, 0, 3}, {-1, 0, -1}, 2},     // right over front
                        Case{{-3, 0, -3}, {1, 0, 1}, 4},     // left over back
                        Case{{0, 3, 3}, {0, -1, -1}, 0},     // top over front
                        Case{{3, -3, 0}, {-1, 1, 0}, 2}}) {  // right over bottom
    EXPECT_EQ(view_cube_ray_face(c.eye, c.direction), std::optional<std::uint8_t>(c.view));
  }
  EXPECT_EQ(view_cube_ray_face({0, 0, 5}, {0, 0, 1}), std::nullopt) << "behind the eye";
}

struct CubeProbe {
  testing::DialogProbe probe;
  UiState ui = UiState::create(ProjectModel{});
  ViewCommand view_request = ViewCommand::none;
  std::array<float, 2> orbit{};
  ImVec2 centre{};
  std::function<void()> layout() {
    return probe.in_window([this] {
      // Cleared before drawing, so a value read after a frame was produced by that frame.
      view_request = ViewCommand::none;
      orbit = {0.0f, 0.0f};
      show_orientation_cube(ui.view, ui.localizer, OrientationInputs{0.0f, 0.0f, ui.view.view_locked}, view_request,
                            orbit);
      // Reads the last submitted item, so it must directly follow the cube.
      centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                      (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    });
  }
};

TEST(OrientationCube, AClickOnTheCentreAsksForTheFrontViewInIsometric) {
  CubeProbe cube;
  cube.probe.gui.frame(cube.layout());
  cube.probe.gui.click(cube.centre, cube.layout());
  EXPECT_EQ(cube.view_request, ViewCommand::front);
  EXPECT_TRUE(cube.ui.view.isometric_projection);
}

TEST(OrientationCube, ADragOrbitsAndNeverPicksEvenEndingWhereItBegan) {
  CubeProbe cube;
  cube.probe.gui.frame(cube.layout());
  auto& input = cube.probe.gui.input;
  input.mouse_pos = cube.centre;
  cube.probe.gui.frame(cube.layout());
  input.mouse_down[0] = true;
  cube.probe.gui.frame(cube.layout());
  input.mouse_pos = ImVec2(cube.centre.x + 20, cube.centre.y + 10);
  cube.probe.gui.frame(cube.layout());
  // Two units of orbit per point: 20 across gives 40, and 10 down gives -20 because the vertical
  // axis is flipped.
  EXPECT_EQ(cube.orbit[0], 40.0f);
  EXPECT_EQ(cube.orbit[1], -20.0f);
  // Back at the press point the net movement is zero, so comparing press and release positions
  // alone would take this for a click.
  input.mouse_pos = cube.centre;
  cube.probe.gui.frame(cube.layout());
  input.mouse_down[0] = false;
  cube.probe.gui.frame(cube.layout());
  EXPECT_EQ(cube.view_request, ViewCommand::none);
  EXPECT_FALSE(cube.ui.view.isometric_projection);
}

TEST(OrientationCube, ALockedViewNeitherOrbitsNorPicks) {
  CubeProbe cube;
  // layout() passes the lock on in every frame. The same click on an unlocked cube asks for the
  // front view.
  cube.ui.view.view_locked = true;
  cube.probe.gui.frame(cube.layout());
  cube.probe.gui.click(cube.centre, cube.layout());
  EXPECT_EQ(cube.view_request, ViewCommand::none);
  EXPECT_FALSE(cube.ui.view.isometric_projection);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
