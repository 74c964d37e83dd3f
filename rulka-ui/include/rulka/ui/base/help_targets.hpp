#pragma once
// Help mode within one frame: the state the interface shell publishes in the
// GUI's per-context memory, the label map from a control's translated label
// to its help topic, and the rule that turns a control into a help target
// (its click requests the topic and is not reported to its owner).
//
// Frame order: store_animations_enabled, publish_help_state, lay out (help
// targets call request_help_topic; the later request wins), then the
// overlay hub calls take_help_request once. A request not taken is dropped by
// the next publication.
//
// Before the first publication help mode reads as off and requests are
// ignored; nothing here ever creates a state implicitly.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ImGuiContext;

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

using HelpLabelMap = std::unordered_map<std::string, std::string>;

// A control that offered help in help mode this frame: its item, and its
// topic (empty when its label has none, so its click would not explain it).
struct HelpControl {
  unsigned item_id = 0;
  std::string label;
  std::string topic;
  // Where it shows: its rectangle within what its window lets show (empty
  // when scrolled or clipped away), and the window it is drawn in.
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  unsigned window_id = 0;
};

struct HelpState {
  std::optional<std::string> pending_topic;    // requested this frame, not yet taken
  std::shared_ptr<const HelpLabelMap> labels;  // built once, never changed
  bool enabled = false;
  std::vector<HelpControl> controls;  // in help mode, in drawing order
  int open_sections = 0;              // help sections being drawn, which explain their controls
};

void publish_help_state(ImGuiContext& context, bool enabled, std::shared_ptr<const HelpLabelMap> labels);
std::optional<HelpState> read_help_state(ImGuiContext& context);
bool is_help_mode_on(ImGuiContext& context);
// The topic of a label (exact bytes); nothing when help mode is off.
std::optional<std::string> find_help_topic_for_label(ImGuiContext& context, std::string_view label);
void request_help_topic(ImGuiContext& context, std::string_view topic);
std::optional<std::string> take_help_request(ImGuiContext& context);

// What a control reported this frame, as `mark_help_target` needs it. Built
// from the last item with `last_item_response` right after the widget call.
struct ItemResponse {
  unsigned item_id = 0;                              // ImGuiID of the item
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // interaction rectangle
  bool senses_click = false;                         // the item is clickable
  bool enabled = true;
  bool hovered = false;                // ImGui's own hover test
  bool clicked = false;                // primary click
  bool activated_by_keyboard = false;  // simulated primary click
  bool held = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  bool changed = false;  // value changed
  bool long_touched = false;
};

// The last ImGui item as a response; `clicked` and `changed` are the
// widget's own results, which ImGui returns rather than stores.
ItemResponse last_item_response(bool clicked, bool changed = false);

// In help mode: a click on the control (its own click, a keyboard
// activation, or any pointer button released over it) requests the topic;
// every interaction result is cleared and the pointer over it shows the help
// cursor. Outside help mode the response comes back unchanged.
ItemResponse mark_help_target(ImGuiContext& context, ItemResponse response, std::string_view topic);
// In help mode: notes that the item offered help under `label` without a
// topic, unless it was marked a target already or lies in a help section.
// Outside help mode nothing.
void note_help_control_without_topic(ImGuiContext& context, const ItemResponse& response, std::string_view label);
// A help section's body is being drawn: its controls are explained by it.
void enter_help_section(ImGuiContext& context);
void leave_help_section(ImGuiContext& context);

// 112 built-in rows, then one row per command descriptor.
HelpLabelMap build_help_label_map(const Localizer& localizer);

// The glyph the help window shows for a topic; U+E3E8 for unknown ids.
std::string_view help_topic_icon(std::string_view topic);

void store_animations_enabled(ImGuiContext& context, bool enabled);
// Nothing when never stored (callers treat that as on).
std::optional<bool> read_animations_enabled(ImGuiContext& context);

}  // namespace rulka::ui
