/*
 * Drives the help-mode state held for an ImGui context, first by direct calls and then through
 * headless frames with a real button. A frame publishes the state, draws the button, passes its
 * response through the help code and then takes any request. That order matters, because
 * publishing drops a request still waiting. Other tests pin down the table from labels to topics
 * and the glyph chosen for a topic. The English localizer is built once and shared by the tests
 * that need it.
 */
#include "rulka/ui/base/help_targets.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <set>

#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "widgets/widget_probe.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

const Localizer& english() {
  static const Localizer localizer = Localizer::create();
  return localizer;
}

TEST(HelpState, BeforeThePublicationHelpIsOffAndRequestsAreIgnored) {
  HeadlessGui gui;
  ImGuiContext& context = *gui.context();
  EXPECT_FALSE(is_help_mode_on(context));
  EXPECT_FALSE(read_help_state(context));
  request_help_topic(context, "undo");
  EXPECT_FALSE(take_help_request(context));
  EXPECT_FALSE(read_help_state(context)) << "a request creates no state";
  // Empty, not false: nothing has been stored yet, and the popups treat that case as animated.
  EXPECT_FALSE(read_animations_enabled(context));
}

TEST(HelpState, TheLaterRequestWinsAndIsTakenOnce) {
  HeadlessGui gui;
  ImGuiContext& context = *gui.context();
  const auto labels = std::make_shared<const HelpLabelMap>(HelpLabelMap{{"Undo", "undo"}});
  publish_help_state(context, true, labels);
  EXPECT_EQ(find_help_topic_for_label(context, "Undo"), "undo");
  // The table runs from label to topic and the match is exact, so the topic id "undo" is not
  // itself a key.
  EXPECT_FALSE(find_help_topic_for_label(context, "undo"));
  request_help_topic(context, "redo");
  // There is a single waiting slot. This call replaces "redo", and the first take empties the
  // slot, so the second take finds nothing.
  request_help_topic(context, "undo");
  EXPECT_EQ(take_help_request(context), "undo");
  EXPECT_FALSE(take_help_request(context));
  // A publication drops a request nobody took.
  request_help_topic(context, "redo");
  // The labels are the same as before, so the failed lookup below comes from the mode flag and not
  // from an empty table.
  publish_help_state(context, false, labels);
  EXPECT_FALSE(take_help_request(context));
  EXPECT_FALSE(find_help_topic_for_label(context, "Undo")) << "nothing is found with help mode off";
  store_animations_enabled(context, false);
  EXPECT_EQ(read_animations_enabled(context), false);
}

TEST(HelpLabelMap, HoldsEveryBuiltInLabelAndOneRowPerCommand) {
  const HelpLabelMap map = build_help_label_map(english());
  // The size counts distinct label texts. A new built-in label raises the fixed 112, while two
  // labels that translate to the same text would share a row and lower the total. A new command is
  // already covered by the second term.
  EXPECT_EQ(map.size(), 112u + command_table().size());
  // Several labels may lead to one topic: the menu entry, the viewport history and the history
  // title all give "undo".
  EXPECT_EQ(map.at(tr(english(), "menu-undo")), "undo");
  EXPECT_EQ(map.at(tr(english(), "viewport-history")), "undo");
  EXPECT_EQ(map.at(tr(english(), "history-title")), "undo");
  EXPECT_EQ(map.at(tr(english(), "selection-vertex")), "selection-vertex");
  EXPECT_EQ(map.at(tr(english(), "timeline-pause")), "timeline-playbackControls");
  const CommandDescriptor& first = command_table().front();
  // A command's row is keyed by its translated description, and its topic is "action-" followed by
  // the command identifier.
  EXPECT_EQ(map.at(tr(english(), format_action_description_key(first))),
            "action-" + std::string(get_command_identifier(first.id)));
}

TEST(HelpTopicIcon, KnownTopicsHaveTheirGlyphAndOthersTheHelpGlyph) {
  const std::string_view help = help_topic_icon("helpMode");
  EXPECT_EQ(help, icon_glyph(10));
  // The fallback covers the empty topic and a difference in case: "Undo" gets the help glyph
  // although "undo" has its own, checked below.
  for (const char* topic : {"", "action-move", "diffusePathPreview", "quickCommand", "selection-camera", "Undo"}) {
    EXPECT_EQ(help_topic_icon(topic), help) << topic;
  }
  for (const char* topic : {"viewCube", "selection-object", "mesh-shaded", "mesh-shadedWireframe"}) {
    EXPECT_EQ(help_topic_icon(topic), icon_glyph(2)) << topic;
  }
  EXPECT_EQ(help_topic_icon("undo"), icon_glyph(32));
  EXPECT_EQ(help_topic_icon("timeline-pasteKeys"), "\uE196");
  EXPECT_EQ(help_topic_icon("timeline-keySelection"), "\uEC8C");
}

// One button and a probe of what help mode does to its response.
struct HelpProbe {
  testing::ThemedGui probe;
  ItemResponse response;
  int button_clicks = 0;
  bool help_on = true;
  // Keeps the latest topic across frames, since a frame that takes nothing leaves it as it was.
  std::optional<std::string> taken;
  ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;

  // The returned function holds a pointer to this probe, so the probe must outlive it and must not
  // be moved.
  std::function<void()> layout() {
    return probe.in_window([this] {
      ImGuiContext& context = *ImGui::GetCurrentContext();
      // An empty table is enough here, because the topic is handed to mark_help_target directly
      // and not found by label.
      publish_help_state(context, help_on, std::make_shared<const HelpLabelMap>());
      const bool clicked = ImGui::Button("Target", ImVec2(120.0f, 40.0f));
      // Counts what ImGui itself reports, before mark_help_target has had a chance to withhold the
      // click from the owner.
      button_clicks += clicked ? 1 : 0;
      // Must follow the button with no other item between, since the response is built from the
      // last item drawn.
      response = mark_help_target(context, last_item_response(clicked), "undo");
      // Taken in the same frame as the click. Left until the next frame, the request would be
      // dropped by the publication at its start.
      if (auto topic = take_help_request(context)) taken = topic;
      cursor = ImGui::GetMouseCursor();
    });
  }
};

TEST(MarkHelpTarget, OffLeavesTheResponseAlone) {
  HelpProbe p;
  p.help_on = false;
  const auto layout = p.layout();
  // One frame runs first so that the button has been laid out before its centre is asked for.
  p.probe.gui.frame(layout);
  p.probe.gui.click(p.probe.item_center(), layout);
  EXPECT_EQ(p.button_clicks, 1);
  EXPECT_FALSE(p.taken);
  EXPECT_EQ(p.cursor, ImGuiMouseCursor_Arrow);
}

TEST(MarkHelpTarget, HoverChangesTheCursorAndAClickRequestsTheTopic) {
  HelpProbe p;
  const auto layout = p.layout();
  p.probe.gui.frame(layout);
  // Only the pointer moves and no button is pressed, so these two frames show the effect of
  // hovering by itself.
  p.probe.gui.input.mouse_pos = p.probe.item_center();
  p.probe.gui.frame(layout);
  p.probe.gui.frame(layout);
  EXPECT_NE(p.cursor, ImGuiMouseCursor_Arrow);
  EXPECT_FALSE(p.taken) << "resting on a target requests nothing";
  p.probe.gui.click(p.probe.item_center(), layout);
  EXPECT_EQ(p.taken, "undo");
  EXPECT_FALSE(p.response.clicked) << "the owner never sees the click";
}

TEST(MarkHelpTarget, ARightClickCountsToo) {
  HelpProbe p;
  const auto layout = p.layout();
  p.probe.gui.frame(layout);
  p.probe.gui.click(p.probe.item_center(), layout, ImGuiMouseButton_Right);
  EXPECT_EQ(p.taken, "undo");
  // An ImGui button answers only the left mouse button by default, so the request cannot come from
  // the button's own click result.
  EXPECT_EQ(p.button_clicks, 0);
}

TEST(MarkHelpTarget, ALabelWithoutATopicKeepsItsTooltipAndActs) {
  testing::ThemedGui probe;
  int clicks = 0;
  const auto layout = probe.in_window([&] {
    // Help mode is on but the table is empty, so "Plain" finds no topic and the click must still
    // reach the owner.
    publish_help_state(*ImGui::GetCurrentContext(), true, std::make_shared<const HelpLabelMap>());
    const bool clicked = ImGui::Button("Plain", ImVec2(100.0f, 30.0f));
    clicks += attach_hover_help_text(last_item_response(clicked), "Plain").clicked ? 1 : 0;
  });
  probe.gui.frame(layout);
  probe.gui.click(probe.item_center(), layout);
  EXPECT_EQ(clicks, 1);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
