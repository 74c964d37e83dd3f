/*
 * Checks the reference picture laid over the viewport: its rectangle, its opacity, the texture
 * cache and dragging it with the mouse. The first three are called directly with chosen numbers,
 * while dragging runs whole frames through ReferenceDrag. A drag changes a pending copy in the
 * session and leaves the document as it was while the button is held. Loaders are stubs, so no
 * picture data is ever decoded.
 */
#include "rulka/ui/dialogs/reference_overlay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dialogs/dialog_probe.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/state/frame_records.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The ID is what tells pictures apart in the cache test, so different arguments make different
// pictures. The three bytes are no real image; the loaders here never look at them.
ReferenceImageOverlay picture(std::uint8_t id) {
  ReferenceImageOverlay overlay;
  overlay.id.bytes[15] = id;
  overlay.image_data = SharedBytes(std::vector<std::uint8_t>{1, 2, 3});
  return overlay;
}

TEST(ReferenceImageRect, SizedAgainstTheWorkingWidthAndAtLeastSixtyPointsWide) {
  ReferenceImageOverlay overlay = picture(1);
  overlay.width_fraction = 0.5f;
  // The working width is viewport plus sidebar, 700 + 300 = 1000. Half of that is 500, and an
  // aspect of 2 gives a height of 250. With the icon sidebar 934 + 66 is again 1000, so the
  // picture keeps its size when the sidebar folds.
  const auto with_sidebar = reference_image_rect(overlay, {0, 0, 700, 500}, 300, 2.0f);
  ASSERT_TRUE(with_sidebar);
  EXPECT_EQ(with_sidebar->max.x - with_sidebar->min.x, 500.0f);
  EXPECT_EQ(with_sidebar->max.y - with_sidebar->min.y, 250.0f);
  // The icon-only layout: the viewport grows by what the sidebar loses.
  const auto icons = reference_image_rect(overlay, {0, 0, 934, 500}, 66, 2.0f);
  EXPECT_EQ(icons->max.x - icons->min.x, 500.0f);
  overlay.width_fraction = 0.0f;
  const auto smallest = reference_image_rect(overlay, {0, 0, 700, 500}, 300, 1.0f);
  EXPECT_EQ(smallest->max.x - smallest->min.x, 60.0f);
  // The centre is a fraction of the viewport alone: 0.5 of 700 is 350, with the sidebar left out.
  EXPECT_EQ((smallest->min.x + smallest->max.x) / 2, 350.0f);
}

TEST(ReferenceImageRect, NonFinitePlacementDrawsNothing) {
  const float bad[] = {kNaN, std::numeric_limits<float>::infinity()};
  for (const float value : bad) {
    for (int field = 0; field < 3; ++field) {
      // A fresh overlay for every pass, so exactly one field is bad at a time.
      ReferenceImageOverlay overlay = picture(1);
      (field == 0 ? overlay.center_x : field == 1 ? overlay.center_y : overlay.width_fraction) = value;
      EXPECT_FALSE(reference_image_rect(overlay, {0, 0, 700, 500}, 0, 1.0f)) << field;
    }
  }
  EXPECT_FALSE(reference_image_rect(picture(1), {0, 0, 700, 500}, 0, kNaN));
}

TEST(ReferenceImageAlpha, RoundsHalfUpClampsAndRefusesNaN) {
  struct Case {
    float opacity;
    int alpha;
  };
  // 0.5 * 255 is 127.5 and goes up to 128, while 0.55 * 255 is 140.25 and goes down to 140. Finite
  // values out of range are clamped, but an infinity is refused, not treated as a very large
  // number.
  for (const Case& c :
       {Case{0.0f, 0}, Case{0.5f, 128}, Case{0.55f, 140}, Case{1.0f, 255}, Case{3.0f, 255}, Case{-2.0f, 0}}) {
    ASSERT_TRUE(reference_image_alpha(c.opacity)) << c.opacity;
    EXPECT_EQ(*reference_image_alpha(c.opacity), c.alpha) << c.opacity;
  }
  EXPECT_FALSE(reference_image_alpha(kNaN));
  EXPECT_FALSE(reference_image_alpha(-std::numeric_limits<float>::infinity()));
}

TEST(ReferenceTexture, AFailedPictureIsNotDecodedAgainUntilItsIdChanges) {
  std::optional<ReferenceTextureCache> cache;
  int loads = 0;
  bool succeed = false;
  const ReferenceLoader load = [&](std::span<const std::uint8_t>) -> std::optional<GuiImage> {
    ++loads;
    if (!succeed) return std::nullopt;
    return GuiImage{{}, 4, 2};
  };
  // The failure is stored along with the ID, so the second and third frames find the same picture
  // and skip the loader.
  for (int frame = 0; frame < 3; ++frame) refresh_reference_texture(cache, picture(1), load);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(cache->failed);
  succeed = true;
  refresh_reference_texture(cache, picture(2), load);
  refresh_reference_texture(cache, picture(2), load);
  // One failed load for picture 1 and one for picture 2; the repeated call with ID 2 is served
  // from the cache.
  EXPECT_EQ(loads, 2);
  EXPECT_FALSE(cache->failed);
  EXPECT_EQ(cache->image.width, 4u);
}

// The viewport is the probe window's area; the picture sits in its middle.
struct ReferenceDrag {
  testing::DialogProbe probe;
  UiState ui;
  std::array<float, 4> viewport{0, 0, 600, 400};
  explicit ReferenceDrag(bool locked) : ui(make(locked)) {
    // Fills the cache under the picture's own ID with a 100 by 100 image, so drawing has a texture
    // and never needs the stub loader.
    ui.caches.reference_texture =
        ReferenceTextureCache{writable_document(ui).model.reference_image->id, false, GuiImage{{}, 100, 100}};
  }
  // Static because it builds the value for a member while the object is still being constructed.
  static UiState make(bool locked) {
    ProjectModel model;
    model.reference_image = picture(7);
    model.reference_image->is_locked = locked;
    return UiState::create(std::move(model));
  }
  std::function<void()> layout() {
    return [this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 400));
      ImGui::Begin("viewport", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      (void)show_reference_image(ui.session.pending_reference_image, ui.caches, panel_context(ui), viewport,
                                 pick_sidebar_page(ui).width,
                                 [](std::span<const std::uint8_t>) { return std::nullopt; });
      ImGui::End();
    };
  }
  // Hovers, presses at the viewport's centre, where the picture lies, and moves in four equal
  // steps. The button stays down at the end, so callers see the state in the middle of a drag.
  void drag_to(ImVec2 end) {
    auto& input = probe.gui.input;
    input.mouse_pos = ImVec2(300, 200);
    probe.gui.frame(layout());
    input.mouse_down[0] = true;
    probe.gui.frame(layout());
    for (int step = 1; step <= 4; ++step) {
      input.mouse_pos = ImVec2(300 + (end.x - 300) * step / 4, 200 + (end.y - 200) * step / 4);
      probe.gui.frame(layout());
    }
  }
};

TEST(ReferenceImageDrag, StopsAtAQuarterOutsideTheViewport) {
  ReferenceDrag drag(false);
  drag.drag_to(ImVec2(5000, -5000));
  ASSERT_TRUE(drag.ui.session.pending_reference_image.has_value());
  // Unclamped, 4700 points right of 600 would put the centre near 8.33, and 5200 up of 400 at
  // -12.5. Both stop a quarter of the viewport outside its edges.
  EXPECT_EQ(drag.ui.session.pending_reference_image->center_x, 1.25f);
  EXPECT_EQ(drag.ui.session.pending_reference_image->center_y, -0.25f);
  EXPECT_EQ(drag.ui.document().model.reference_image->center_x, 0.5f) << "the document waits for the release";
}

TEST(ReferenceImageDrag, ALockedPictureDoesNotMove) {
  ReferenceDrag drag(true);
  // Well inside the drag limits: unlocked, the centre would move to about 0.67 across and 0.625
  // down.
  drag.drag_to(ImVec2(400, 250));
  EXPECT_FALSE(drag.ui.session.pending_reference_image.has_value());
}

TEST(ReferenceImageDrag, AClickStagesNothing) {
  ReferenceDrag drag(false);
  drag.probe.gui.click(ImVec2(300, 200), drag.layout());
  EXPECT_FALSE(drag.ui.session.pending_reference_image.has_value());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
