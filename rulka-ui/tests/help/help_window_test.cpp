/*
 * Checks the help system from topic names up to whole frames. During a frame, controls and
 * sections leave a topic request in the ImGui context; the overlay, drawn last, takes it and
 * stores it in ui.help.help_topic, from which the window's contents are chosen. The state must be
 * published at the start of each frame, before any control is drawn. The first tests call the
 * lookup and text functions directly, and the later ones click through a headless GUI.
 */
#include "rulka/ui/help/help_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "rulka/core/command/command_table.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// An action topic is "action-" followed by a command identifier, and both parts must match. The
// bare prefix, an unknown identifier and "extrude" without the prefix all give null. The
// identifier can differ from the enumerator: "delete" stands for delete_selection.
TEST(HelpTopicCommand, NamesACommandOnlyForAnActionTopicOfAKnownIdentifier) {
  ASSERT_NE(help_topic_command("action-extrude"), nullptr);
  EXPECT_EQ(help_topic_command("action-extrude")->id, CommandId::extrude);
  EXPECT_EQ(help_topic_command("action-delete")->id, CommandId::delete_selection);
  EXPECT_EQ(help_topic_command("action-"), nullptr);
  EXPECT_EQ(help_topic_command("action-nothingLikeThis"), nullptr);
  EXPECT_EQ(help_topic_command("extrude"), nullptr);
  EXPECT_EQ(help_topic_command("helpMode"), nullptr);
}

TEST(HelpShortcut, DeleteShowsDelAndOthersTheirLiveKey) {
  EXPECT_EQ(help_shortcut_text(*find_command(CommandId::delete_selection)), "Del");
  const CommandDescriptor& extrude = *find_command(CommandId::extrude);
  ASSERT_TRUE(extrude.shortcut.has_value());
  EXPECT_EQ(help_shortcut_text(extrude), *extrude.shortcut);
  // The table's U names no key that runs Push/Pull: help shows none.
  EXPECT_EQ(help_shortcut_text(*find_command(CommandId::push_pull)), "");
  // A row without a shortcut must show an empty text. Delete is left out because it has to show
  // "Del", as checked above.
  for (const CommandDescriptor& row : command_table()) {
    if (!row.shortcut && row.id != CommandId::delete_selection) {
      EXPECT_EQ(help_shortcut_text(row), "");
    }
  }
}

TEST(HelpWindowInputs, WidthClearanceAndTopic) {
  UiState ui = UiState::create(ProjectModel{});
  // Captures ui by reference, so each call sees the timeline and topic changes made further down.
  const auto inputs_at = [&](const std::array<float, 4>& viewport) {
    return help_window_inputs(ui.help, ui.localizer, ui.timeline.timeline_open, viewport);
  };
  struct Case {
    float viewport_width;
    float width;
  };
  // The width is the viewport's less 28, held between 120 and 360: 300 gives 272, 100 would give
  // 72 and is raised to 120, and 1200 is cut to 360.
  for (const Case& c : {Case{100.0f, 120.0f}, Case{300.0f, 272.0f}, Case{1200.0f, 360.0f}}) {
    EXPECT_EQ(inputs_at({0.0f, 0.0f, c.viewport_width, 500.0f}).width, c.width) << c.viewport_width;
  }
  // The test has chosen no topic yet, and the window still gets the general help page.
  EXPECT_EQ(inputs_at({0, 0, 800, 600}).topic, "helpMode");
  EXPECT_EQ(inputs_at({0, 0, 800, 600}).bottom_clearance, 128.0f);
  ui.timeline.timeline_open = true;
  ui.help.help_topic = "action-extrude";
  const HelpWindowInputs inputs = inputs_at({0, 0, 800, 600});
  // The open timeline raises the clearance from 128 to 180, which keeps the window 52 higher.
  EXPECT_EQ(inputs.bottom_clearance, 180.0f);
  ASSERT_NE(inputs.command, nullptr);
  EXPECT_EQ(inputs.command->id, CommandId::extrude);
}

// Every message the window builds at run time exists in the English
// resource: the caption, the headings, and four texts for every topic a
// control can ask for.
TEST(HelpWindowMessages, EveryRunTimeIdExists) {
  const UiState ui = UiState::create(ProjectModel{});
  const Localizer& localizer = ui.localizer;
  for (const char* id : {"help-title", "help-summary-heading", "help-workflow-heading", "help-notes-heading"}) {
    EXPECT_TRUE(has_message(localizer, id)) << id;
  }
  // Topics named by hand; the command table and the label map add theirs below. A topic listed
  // twice is merely checked twice.
  std::vector<std::string> topics = {"helpMode",
                                     "diffusePathPreview",
                                     "quickCommand",
                                     "selection-camera",
                                     "viewCube",
                                     "scene-light",
                                     "scene-optics",
                                     "scene-relations",
                                     "scene-create",
                                     "scene-view",
                                     "paintUVTools",
                                     "paintMaterialEditor",
                                     "paintScope-brush",
                                     "timeline-interpolation",
                                     "timeline-keyFrame",
                                     "timeline-timelineKey",
                                     "timeline-timelineScrubber",
                                     "timeline-animationClips"};
  // Builds the same form that help_topic_command takes apart, so a new command row fails here
  // until its four help messages exist.
  for (const CommandDescriptor& row : command_table())
    topics.push_back("action-" + std::string(get_command_identifier(row.id)));
  const HelpLabelMap labels = build_help_label_map(localizer);
  // The exact count has to be updated whenever the number of labels in the map changes.
  EXPECT_EQ(labels.size(), 192u);
  for (const auto& [label, topic] : labels) topics.push_back(topic);
  for (const std::string& topic : topics) {
    for (const char* suffix : {"-title", "-summary", "-workflow", "-notes"}) {
      EXPECT_TRUE(has_message(localizer, "help-" + topic + suffix)) << topic << suffix;
    }
  }
}

// Holds the GUI and the interface state together for whole-frame help tests. The functions from
// layout() point back to this object, so it must outlive them.
struct HelpGui {
  HeadlessGui gui{ImVec2(1200.0f, 800.0f)};
  UiState ui = UiState::create(ProjectModel{});
  HelpGui() { apply_ui_theme(*gui.context(), gui.fonts()); }
  // One frame's layout: publish, `body` in a panel window, then the hub.
  std::function<void()> layout(std::function<void()> body) {
    return [this, body = std::move(body)] {
      // Comes first because section_with_help is given no UiState and can learn of help mode only
      // through the context. It also drops a request left over from after the last overlay.
      publish_help_each_frame(ui, *ImGui::GetCurrentContext());
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 400));
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      body();
      ImGui::End();
      // Comes after the body so that a topic requested there is taken in the same frame.
      show_help_overlay(ui.help, ui.localizer, ui.timeline.timeline_open, {0.0f, 0.0f, 1000.0f, 800.0f});
    };
  }
  void frame(std::function<void()> body) { gui.frame(layout(std::move(body))); }
};

TEST(HelpOverlay, TakesTheFramesRequestAndRecordsWhereItIs) {
  HelpGui help;
  help.frame([] {});
  EXPECT_FALSE(help.ui.help.help_window_rect.has_value());
  toggle_help_mode(help.ui, *help.gui.context());
  help.frame([] {});
  help.frame([] {});  // an auto-sized window learns its size in its first frame
  EXPECT_EQ(help.ui.help.help_topic, "helpMode");
  ASSERT_TRUE(help.ui.help.help_window_rect.has_value());
  // Lower left corner: left + 14, bottom above the clearance.
  EXPECT_EQ(help.ui.help.help_window_rect->min.x, 14.0f);
  // The clearance of 128 is the one for a closed timeline, which puts the bottom edge at 658.
  EXPECT_EQ(help.ui.help.help_window_rect->max.y, 800.0f - 128.0f - 14.0f);

  help.frame([] {
    request_help_topic(*ImGui::GetCurrentContext(), "undo");
    request_help_topic(*ImGui::GetCurrentContext(), "action-extrude");
  });
  EXPECT_EQ(help.ui.help.help_topic, "action-extrude") << "the later request wins";
  // A request after the hub took the frame's is dropped by the next frame.
  request_help_topic(*help.gui.context(), "redo");
  help.frame([] {});
  EXPECT_EQ(help.ui.help.help_topic, "action-extrude");

  // Leaving help mode clears both the topic and the recorded rectangle, so no stale area remains.
  toggle_help_mode(help.ui, *help.gui.context());
  help.frame([] {});
  EXPECT_FALSE(help.ui.help.help_topic.has_value());
  EXPECT_FALSE(help.ui.help.help_window_rect.has_value());
}

// A section: an empty part asks for the section's topic, a labelled control
// inside for its own, and nothing inside acts.
TEST(SectionWithHelp, EmptyPartAsksForTheSectionAndALabelledControlForItsOwn) {
  HelpGui help;
  const std::string undo_label = tr(help.ui.localizer, "menu-undo");
  bool pressed = false;
  int returned = 0;
  ImVec2 button_center{};
  ImVec2 empty_point{};
  const auto body = [&] {
    // The section passes on its body's return value; 7 is just a recognizable number.
    returned = section_with_help("diffusePathPreview", [&] {
      const bool clicked = ImGui::Button("Undo", ImVec2(80, 30));
      button_center = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                             (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
      // Gathers with |= because a click spans several frames and the button reports it in only
      // one; plain assignment would let a later frame erase it.
      pressed |= attach_hover_help_text(last_item_response(clicked), undo_label).clicked;
      ImGui::SameLine();
      ImGui::Dummy(ImVec2(120, 30));
      empty_point = ImVec2(ImGui::GetItemRectMin().x + 60, ImGui::GetItemRectMin().y + 15);
      return 7;
    });
  };
  // Help mode off: the button works and the body's value comes back.
  help.frame(body);
  help.gui.click(button_center, help.layout(body));
  EXPECT_TRUE(pressed);
  EXPECT_EQ(returned, 7);

  // Must be cleared by hand, since the body only ever adds to it.
  pressed = false;
  toggle_help_mode(help.ui, *help.gui.context());
  help.frame(body);
  help.gui.click(empty_point, help.layout(body));
  EXPECT_EQ(help.ui.help.help_topic, "diffusePathPreview");
  EXPECT_EQ(returned, 7);

  // The point lies in both the section and the button, so both could ask for a topic here.
  help.gui.click(button_center, help.layout(body));
  EXPECT_EQ(help.ui.help.help_topic, "undo") << "the control's own topic, not the section's";
  EXPECT_FALSE(pressed) << "nothing inside acts in help mode";

  // Hovering alone asks for nothing.
  help.ui.help.help_topic = "helpMode";
  help.gui.input.mouse_pos = empty_point;
  help.frame(body);
  help.frame(body);
  EXPECT_EQ(help.ui.help.help_topic, "helpMode");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
