/*
 * Formats the toolbar messages twice, first from a small resource defined here and then from the
 * built-in English one, so that argument handling is tested apart from the application's own
 * wording.
 */
#include "rulka/ui/widgets/messages_toolbar.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// The CRLF line ends must not leak into the formatted texts, and the double space before the angle
// must be kept.
const char* const kResource =
    "# Test resource\r\n"
    "grid-rotate-axis = Rotate { $axis }  { $angle }\r\n"
    "toolbar-grid-summary = 1/{ $subdivision } · { $angle }\r\n"
    "primitive-create-summary = Create { $name } ({ $segments })\r\n"
    "toolbar-cylinder = Cylinder\r\n";

Localizer make() {
  auto localizer = Localizer::from_resource(kResource);
  EXPECT_TRUE(localizer.has_value()) << (localizer ? "" : localizer.error());
  return std::move(*localizer);
}

TEST(ToolbarMessages, FormatsNamedArguments) {
  const Localizer localizer = make();
  EXPECT_EQ(tr_grid_rotate_axis(localizer, "X", "15°"), "Rotate X  15°");
  EXPECT_EQ(tr_toolbar_grid_summary(localizer, 8, "15°"), "1/8 · 15°");
  EXPECT_EQ(tr_primitive_create_summary(localizer, "toolbar-cylinder", 16), "Create Cylinder (16)");
  // The name is passed as a message id and looked up in turn. An id that is absent appears between
  // marks inside an otherwise complete sentence.
  EXPECT_EQ(tr_primitive_create_summary(localizer, "toolbar-cone", 8), "Create \u27E6toolbar-cone\u27E7 (8)");
}

TEST(ToolbarMessages, EnglishTexts) {
  const Localizer l = Localizer::create();
  EXPECT_EQ(tr_grid_rotate_axis(l, "Y", "15°"), "Rotate Y  15°");
  EXPECT_EQ(tr_toolbar_grid_summary(l, 4, "15°"), "1/4 · 15°");
  EXPECT_EQ(tr_primitive_create_summary(l, "toolbar-cylinder", 16), "Create Cylinder (16)");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
