#pragma once
// The help window: while help mode is on it floats over the viewport's lower
// left corner and explains the current topic with an icon, the title, for
// commands the shortcut, and the sections "What it does", "Workflow use" and
// "Notes", all from the messages "help-" + topic + "-title" / "-summary" /
// "-workflow" / "-notes".
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rulka {
struct Localizer;
struct CommandDescriptor;
}  // namespace rulka

namespace rulka::ui {

struct HelpWindowState;

struct HelpWindowInputs {
  float width = 360.0f;  // clamp(viewport width - 28, 120, 360)
  const CommandDescriptor* command = nullptr;
  std::string topic;  // "helpMode" while no topic is current
  const Localizer* localizer = nullptr;
  std::array<float, 4> viewport{};  // min x, min y, max x, max y
  float bottom_clearance = 128.0f;  // 180 while the timeline is shown
  // The highest the card's top may reach: 8 below the info box where the
  // box is beside it, else 14 below the viewport's top (none: that).
  std::optional<float> top_bound;
};

// The top of the help card at its least height (a line of text): what the
// info box keeps above in help mode, so that the card never covers it.
float help_card_least_top(const std::array<float, 4>& viewport, bool timeline_open);

// The command an "action-" topic names (first row with that identifier).
const CommandDescriptor* help_topic_command(std::string_view topic);
// What the hub passes for this frame; the window sits higher while the
// timeline is open.
HelpWindowInputs help_window_inputs(const HelpWindowState& help, const Localizer& localizer, bool timeline_open,
                                    const std::array<float, 4>& viewport);

// The hub's part: takes the frame's help request as the current topic, then
// lays out the window while help mode is on and records where it was.
void show_help_overlay(HelpWindowState& help, const Localizer& localizer, bool timeline_open,
                       const std::array<float, 4>& viewport);
// "Del" for delete; otherwise the command's shortcut or nothing.
std::string help_shortcut_text(const CommandDescriptor& command);

}  // namespace rulka::ui
