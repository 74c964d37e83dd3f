/*
 * Checks the text shown to the user: counts and names placed in localized messages, the mark for a
 * missing message, number labels, and the caption naming the target and cutter of a CSG preview.
 * The formatting tests compare strings directly. The caption tests build a UiState, edit its
 * selection through writable_document and read the caption from the document. The drawing tests
 * run the status inside headless frames with a commit after each, to see that drawing edits
 * nothing and that long text stays within the panel.
 */
#include "rulka/ui/widgets/messages.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

const Localizer& english() {
  static const Localizer localizer = Localizer::create();
  return localizer;
}

TEST(MessageFormatting, CountsAreClampedTo32BitsBeforeFormatting) {
  // Five billion is above 4294967295, the largest 32-bit count, so it stops there. Wrapping would
  // instead have shown 705032704.
  const std::string text =
      format_message_args2(english(), "csg-subtraction-committed", {"added", count_argument(5'000'000'000ull)},
                           {"removed", count_argument(3)});
  EXPECT_EQ(text, "CSG Subtract committed: 4294967295 faces added, 3 faces removed.");
  EXPECT_EQ(clamp_count(5'000'000'000ull), 4294967295u);
  EXPECT_EQ(clamp_count(7), 7u);
}

TEST(MessageFormatting, NamesArePassedAsTextArgumentsNeverAsPartOfTheId) {
  // Braces and dollar signs in a name are plain text to Fluent.
  EXPECT_EQ(format_message_args2(english(), "csg-target-cutter", {"target", "{ $cutter }"}, {"cutter", "Cyl"}),
            "Target: { $cutter } · Cutter: Cyl");
}

TEST(MessageFormatting, AMissingMessageShowsItsIdBetweenMarks) {
  // Built, not literal: the resource test checks every literal id exists.
  const std::string missing = std::string("no-such-") + "message";
  EXPECT_EQ(format_message_args1(english(), missing, {"count", 1}), "\u27E6no-such-message\u27E7");
  // Whole number, text and fraction arguments are all ignored when the message is missing; only
  // the id is shown.
  EXPECT_EQ(format_message_args3(english(), missing, {"a", 1}, {"b", "x"}, {"c", 2.5}), "\u27E6no-such-message\u27E7");
}

// The sign survives rounding to zero, so -0.004 reads "-0.00". Rounding works on the stored float:
// 0.005f lies just under 0.005 and gives "0.00", while 2.345f lies just over 2.345 and gives
// "2.35". The last check follows from 3.0e38 having 39 digits before the point: 39 + 1 + 2 = 42
// characters.
TEST(ValueLabel, ShowsTwoDecimalsWithTheSignOfAnyNegative) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1.5f, "1.50"},   {-0.004f, "-0.00"}, {0.0f, "0.00"},       {-0.0f, "-0.00"}, {0.0051f, "0.01"},
      {0.005f, "0.00"}, {2.345f, "2.35"},   {1234.5f, "1234.50"}, {-7.0f, "-7.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_value_label(c.value), c.text) << c.value;
  // Huge values fit; no crash.
  EXPECT_EQ(format_value_label(3.0e38f).size(), 42u);
}

// Only the last id byte is set, so objects in one model need different values of n to have
// different ids.
SceneObject named_object(std::uint8_t n, std::string name) {
  SceneObject object;
  object.id.bytes[15] = n;
  object.name = std::move(name);
  return object;
}

TEST(CsgPreviewStatus, TargetIsTheActiveObjectElseTheFirstInDocumentOrder) {
  ProjectModel model;
  model.objects = {named_object(1, "Box"), named_object(2, "Cylinder"), named_object(3, "Sphere")};
  UiState ui = UiState::create(std::move(model));
  const auto& objects = writable_document(ui).model.objects;
  writable_document(ui).selection.mode = SelectionMode::object;
  // Cylinder is listed before Box, yet Box becomes the target: with no active object the order of
  // the model's list decides, however the selection was filled.
  writable_document(ui).selection.object_ids = {objects[1].id, objects[0].id};
  writable_document(ui).selection.active_object_id.reset();
  EXPECT_EQ(csg_preview_caption(ui.document(), ui.localizer), "Target: Box · Cutter: Cylinder");

  // The active object takes the target role even though Box comes earlier, and the other selected
  // object becomes the cutter.
  writable_document(ui).selection.active_object_id = objects[1].id;
  EXPECT_EQ(csg_preview_caption(ui.document(), ui.localizer), "Target: Cylinder · Cutter: Box");

  // An active object outside the selection does not count.
  writable_document(ui).selection.active_object_id = objects[2].id;
  EXPECT_EQ(csg_preview_caption(ui.document(), ui.localizer), "Target: Box · Cutter: Cylinder");

  // Three selected objects give no caption. The third is then removed again, so the last check
  // depends on the face mode alone.
  writable_document(ui).selection.object_ids.insert(objects[2].id);
  EXPECT_FALSE(csg_preview_caption(ui.document(), ui.localizer));
  writable_document(ui).selection.object_ids.erase(objects[2].id);
  writable_document(ui).selection.mode = SelectionMode::face;
  EXPECT_FALSE(csg_preview_caption(ui.document(), ui.localizer));
}

TEST(CsgPreviewStatus, DrawsWithoutChangingTheDocument) {
  ProjectModel model;
  // The percent signs here and in the panel message would be read as conversions if either text
  // were given to ImGui as a format string. They have to go through as plain text.
  model.objects = {named_object(1, "Box"), named_object(2, "%s%n")};
  UiState ui = UiState::create(std::move(model));
  writable_document(ui).selection.object_ids = {writable_document(ui).model.objects[0].id,
                                                writable_document(ui).model.objects[1].id};
  ui.session.boolean_panel_message = "100%";
  HeadlessGui gui;
  commit_after_each_frame(gui, ui);
  for (int i = 0; i < 3; ++i) {
    gui.frame([&] {
      ImGui::Begin("csg");
      show_csg_preview_status(panel_context(ui), ui.view.csg_preview_result, ui.session.boolean_panel_message);
      ImGui::End();
    });
  }
  // Still at revision 0 after three frames, each followed by a commit, so drawing asked for no
  // document edit.
  EXPECT_EQ(ui.document().revision, 0u);
  EXPECT_FALSE(ui.view.csg_preview_result);
}

// A status longer than the sidebar is wide wraps inside it rather than
// running past its edge.
TEST(CsgPreviewStatus, ALongMessageWrapsWithinThePanel) {
  UiState ui = UiState::create(ProjectModel{});
  ui.session.boolean_panel_message = "CSG Subtract committed: 4294967295 faces added, 4294967295 faces removed.";
  HeadlessGui gui;
  commit_after_each_frame(gui, ui);
  float right = 0.0f, content_right = 0.0f, height = 0.0f, line = 0.0f;
  gui.frame([&] {
    // Applies to the next Begin, so it has to come first. At 180 pixels the window is too narrow
    // for the message on one line.
    ImGui::SetNextWindowSize(ImVec2(180.0f, 300.0f));
    ImGui::Begin("sidebar");
    // The content region is relative to the window, while item rectangles are in screen
    // coordinates, so the window position is added before the two are compared.
    content_right = ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x;
    show_csg_preview_status(panel_context(ui), ui.view.csg_preview_result, ui.session.boolean_panel_message);
    // Reads the last item drawn, so nothing may be drawn between the status and these
    // measurements.
    right = ImGui::GetItemRectMax().x;
    height = ImGui::GetItemRectSize().y;
    line = ImGui::GetTextLineHeight();
    ImGui::End();
  });
  EXPECT_LE(right, content_right + 0.5f);
  // A height of two lines or more shows that the text wrapped; the right edge alone would also
  // pass for a text cut short.
  EXPECT_GE(height, 2.0f * line);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
