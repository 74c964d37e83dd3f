// Drawing never changes the document: whole frames with this folder's
// overlays up (help window, path render window, SVG dialog, reference
// picture, orientation cube) on a hostile document.
#include <gtest/gtest.h>

#include <limits>

#include "dialogs/dialog_probe.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/shell/menus.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

TEST(OverlayRule, FramesOnAHostileDocumentChangeNothing) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  ProjectModel model;
  ReferenceImageOverlay picture;
  picture.id.bytes[15] = 9;
  picture.image_data = SharedBytes(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0, 0, 0});  // not a picture
  picture.opacity = kNaN;
  picture.center_x = kNaN;
  model.reference_image = picture;
  model.render_settings.exposure = kNaN;
  model.render_settings.path_trace_samples = 1;
  model.render_settings.environment_map = "user:%s%n";
  UiState ui = UiState::create(std::move(model));
  ui.path_render.path_render_window_open = true;
  ui.path_render.path_render_total = 0;
  set_svg_import_source(ui, "%s%n.svg", "%s%n", {});
  const testing::DocumentMark before = testing::mark(writable_document(ui));
  testing::DialogProbe probe;
  for (const bool help : {false, true}) {
    if (ui.help.help_mode != help) toggle_help_mode(ui, *probe.gui.context());
    for (int frame = 0; frame < 4; ++frame) probe.gui.frame([&] { (void)show_frame(ui, FrameInputs{}); });
  }
  EXPECT_EQ(testing::mark(ui.document()), before);
  EXPECT_TRUE(ui.session.svg_import_source.has_value()) << "the dialog stays until the user answers";
  ASSERT_TRUE(ui.caches.reference_texture.has_value());
  EXPECT_TRUE(ui.caches.reference_texture->failed);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
