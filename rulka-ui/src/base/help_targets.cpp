/*
 * Runs help mode: it maps label texts to help topics, records the controls on screen and turns a
 * click on one into a topic request. The state sits in the context's GuiMemory; until
 * publish_help_state stores it, lookups come back empty and notes are dropped. A widget captures
 * its result with last_item_response, and mark_help_target then records it and swallows the
 * interaction. take_help_request hands the requested topic over once. Topic icons and the stored
 * animation switch are served from here too.
 */
#include "rulka/ui/base/help_targets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/gui_memory.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/theme.hpp"

namespace rulka::ui {
namespace {

// build_help_label_map translates the key and uses the resulting text, not the key, to look up the
// topic.
struct LabelRow {
  std::string_view key;    // Fluent message id of the control's label
  std::string_view topic;  // help topic id
};

// Built-in rows, in insertion order (a repeated label keeps the later topic).
constexpr LabelRow kBuiltInLabels[] = {
    {"grid-settings", "snapGrid"},
    {"history-title", "undo"},
    {"paint-add-material", "paintPalette"},
    {"toolbar-preferences", "preferences"},
    {"toolbar-import-export", "exportShare"},
    {"toolbar-database", "projectDatabase"},
    {"viewport-perspective", "projection"},
    {"viewport-isometric", "projection"},
    {"viewport-enable-gizmo", "gizmo"},
    {"viewport-disable-gizmo", "gizmo"},
    {"viewport-lock-view", "viewLock"},
    {"viewport-look-selected", "lookAtSelected"},
    {"viewport-look-center", "lookAtCenter"},
    {"viewport-orientation", "viewCube"},
    {"menu-undo", "undo"},
    {"viewport-history", "undo"},
    {"menu-redo", "redo"},
    {"actions-display-full", "compactActionRail"},
    {"actions-display-names", "compactActionRail"},
    {"actions-display-icons", "compactActionRail"},
    {"selection-visibility-help", "faceVisibility"},
    {"selection-deselect", "deselectAll"},
    {"viewport-symmetry", "symmetry"},
    {"selection-click", "selectionGesture"},
    {"selection-drag", "selectionGesture"},
    {"selection-box", "selectionGesture"},
    {"selection-lasso", "selectionGesture"},
    {"selection-replace", "selectionOperation"},
    {"selection-add", "selectionOperation"},
    {"selection-remove", "selectionOperation"},
    {"paint-eyedropper", "paintPicker"},
    {"paint-show-details", "paintDetails"},
    {"paint-hide-details", "paintDetails"},
    {"paint-ignore-back-faces", "paintBackFaceMode"},
    {"viewport-uv-tools", "paintUVTools"},
    {"viewport-reset-transform", "transformCenter"},
    {"selection-vertex", "selection-vertex"},
    {"selection-edge", "selection-edge"},
    {"selection-face", "selection-face"},
    {"selection-object", "selection-object"},
    {"selection-paint", "selection-paint"},
    {"selection-scene", "selection-scene"},
    {"viewport-shaded", "mesh-shaded"},
    {"viewport-wireframe", "mesh-wireframe"},
    {"viewport-shaded-wireframe", "mesh-shadedWireframe"},
    {"viewport-normals", "mesh-normals"},
    {"viewport-studio", "rendererStudio"},
    {"viewport-ambient-occlusion", "rendererAmbientOcclusion"},
    {"viewport-bloom", "rendererBloom"},
    {"viewport-textures", "rendererTextures"},
    {"viewport-environment", "rendererEnvironment"},
    {"viewport-reflections", "rendererReflections"},
    {"viewport-renderer-options", "rendererOptions"},
    {"toolbar-create-box", "action-createBox"},
    {"toolbar-create-cylinder", "action-createCylinder"},
    {"toolbar-create-sphere", "action-createSphere"},
    {"toolbar-create-capsule", "action-createCapsule"},
    {"toolbar-create-torus", "action-createTorus"},
    {"toolbar-subdivision", "action-subdivisionPreview"},
    {"toolbar-subdivision-settings", "action-subdivisionPreview"},
    {"command-duplicate", "action-duplicate"},
    {"command-separate", "action-separate"},
    {"command-delete", "action-delete"},
    {"toolbar-animation", "timeline-animationWorkspace"},
    {"timeline-close", "timeline-animationWorkspace"},
    {"timeline-new", "timeline-animationClips"},
    {"timeline-rename", "timeline-animationClips"},
    {"timeline-delete-clip", "timeline-animationClips"},
    {"timeline-remove-object", "timeline-animationClips"},
    {"timeline-settings", "timeline-animationClips"},
    {"timeline-behavior", "timeline-channelBehavior"},
    {"timeline-preview-all", "timeline-scenePreview"},
    {"timeline-auto-on", "timeline-autoKey"},
    {"timeline-auto-off", "timeline-autoKey"},
    {"timeline-add-key", "timeline-addTransformKey"},
    {"timeline-current-pose", "timeline-currentPose"},
    {"timeline-select-frame", "timeline-keySelection"},
    {"timeline-select-all", "timeline-keySelection"},
    {"timeline-clear-selection", "timeline-keySelection"},
    {"timeline-earlier", "timeline-moveSelectedKeys"},
    {"timeline-later", "timeline-moveSelectedKeys"},
    {"timeline-first", "timeline-playbackControls"},
    {"timeline-prev-key", "timeline-playbackControls"},
    {"timeline-prev-frame", "timeline-playbackControls"},
    {"timeline-play", "timeline-playbackControls"},
    {"timeline-pause", "timeline-playbackControls"},
    {"timeline-stop", "timeline-playbackControls"},
    {"timeline-next-frame", "timeline-playbackControls"},
    {"timeline-next-key", "timeline-playbackControls"},
    {"timeline-last", "timeline-playbackControls"},
    {"help-hide", "helpMode"},
    {"scene-help-create", "scene-create"},
    {"scene-help-create-camera", "scene-create-camera"},
    {"scene-help-create-light", "scene-create-light"},
    {"scene-node-camera-view", "scene-view"},
    {"scene-help-view", "scene-view"},
    {"scene-sort", "sceneOutliner"},
    {"scene-select-visible-help", "sceneOutliner"},
    {"scene-multi-select", "sceneOutliner"},
    {"scene-rename", "sceneOutliner"},
    {"scene-delete", "sceneOutliner"},
    {"scene-active-object", "sceneOutliner"},
    {"scene-hide-object", "sceneOutliner"},
    {"scene-show-object", "sceneOutliner"},
    {"scene-object", "sceneOutliner"},
    {"scene-folder", "sceneOutliner"},
    {"scene-select-all-help", "sceneObjects"},
    {"scene-group-help", "sceneObjects"},
    {"scene-ungroup-help", "sceneObjects"},
    {"scene-parent-help", "sceneObjects"},
    {"scene-unparent-help", "sceneObjects"},
    {"scene-join-help", "sceneObjects"},
};

// Marks a row without an icon id. It is the largest value the field can hold, well above the ids
// used in the table.
constexpr std::uint8_t kFixedGlyph = 255;

// For a row with a real icon id, help_topic_icon asks icon_glyph and does not use code_point.
// Changing such a row's code point therefore leaves the returned icon as it was.
struct TopicIcon {
  std::string_view topic;
  std::uint8_t icon_id;  // kFixedGlyph: the code point is this table's own
  char32_t code_point;
};

// Searched from the top by exact topic, so the first row for a topic wins. A topic absent here
// gets the help mode glyph.
constexpr TopicIcon kTopicIcons[] = {
    {"scene-create", 0, 0xE10E},
    {"scene-create-camera", 0, 0xE10E},
    {"scene-keys", 0, 0xE10E},
    {"scene-optics", 0, 0xE10E},
    {"scene-relations", 0, 0xE10E},
    {"scene-view", 0, 0xE10E},
    {"scene-create-light", 1, 0xE2DC},
    {"scene-light", 1, 0xE2DC},
    {"viewCube", 2, 0xE1DA},
    {"snapGrid", 7, 0xE296},
    {"helpMode", 10, 0xE3E8},
    {"projectDatabase", 12, 0xE1DE},
    {"exportShare", 13, 0xEAF0},
    {"preferences", 14, 0xE270},
    {"selection-vertex", 15, 0xECE0},
    {"selection-edge", 16, 0xE6D2},
    {"selection-face", 17, 0xE462},
    {"paintScope-face", 17, 0xE462},
    {"selection-object", 18, 0xE1DA},
    {"paintScope-object", 18, 0xE1DA},
    {"selection-paint", 19, 0xE6F0},
    {"paintScope-brush", 19, 0xE6F0},
    {"paintMaterialEditor", 19, 0xE6F0},
    {"selection-scene", 20, 0xE464},
    {"selectionGesture", 24, 0xE3F2},
    {"selectionOperation", 27, 0xE186},
    {"deselectAll", 28, 0xE4F6},
    {"undo", 32, 0xE08A},
    {"redo", 33, 0xE08C},
    {"viewLock", 35, 0xE2FA},
    {"paintObjectPaletteLock", 35, 0xE2FA},
    {"lookAtSelected", 36, 0xE1D6},
    {"lookAtCenter", 37, 0xE2C2},
    {"paintBackFaceMode", 39, 0xE224},
    {"editMode", 40, 0xE3AE},
    {"projection", 44, 0xE626},
    {"mesh-shaded", 46, 0xE1DA},
    {"mesh-wireframe", 47, 0xE464},
    {"mesh-shadedWireframe", 48, 0xE1DA},
    {"mesh-normals", 49, 0xE092},
    {"paintPalette", 50, 0xEC8C},
    {"rendererTextures", 50, 0xEC8C},
    {"rendererStudio", 51, 0xEC7C},
    {"rendererEnvironment", 52, 0xE472},
    {"rendererAmbientOcclusion", 53, 0xE5B6},
    {"rendererBloom", 54, 0xE6A2},
    {"rendererReflections", 55, 0xE1EC},
    {"rendererOptions", 56, 0xE432},
    {"gizmo", 57, 0xE0A4},
    {"paintUVTools", 58, 0xEC8C},
    {"transformAxes", 59, 0xE288},
    {"transformCenter", 60, 0xE1D8},
    {"symmetry", 62, 0xE0A0},
    {"faceVisibility", 63, 0xE220},
    {"compactActionRail", 65, 0xE484},
    {"paintPicker", 67, 0xE568},
    {"paintDetails", 68, 0xEC24},
    {"timeline-deleteKeys", kFixedGlyph, 0xE0AE},
    {"timeline-pasteKeys", kFixedGlyph, 0xE196},
    {"timeline-copyKeys", kFixedGlyph, 0xE1CA},
    {"timeline-currentPose", kFixedGlyph, 0xE1D6},
    {"timeline-addTransformKey", kFixedGlyph, 0xE1EC},
    {"timeline-timelineKey", kFixedGlyph, 0xE1EC},
    {"timeline-keyEditing", kFixedGlyph, 0xE200},
    {"timeline-keyFrame", kFixedGlyph, 0xE2A2},
    {"timeline-playbackControls", kFixedGlyph, 0xE3D0},
    {"timeline-autoKey", kFixedGlyph, 0xE3EE},
    {"timeline-timelineScrubber", kFixedGlyph, 0xE434},
    {"timeline-scenePreview", kFixedGlyph, 0xE466},
    {"timeline-animationWorkspace", kFixedGlyph, 0xE4F6},
    {"timeline-animationClips", kFixedGlyph, 0xE792},
    {"timeline-channelBehavior", kFixedGlyph, 0xEA9A},
    {"timeline-cutKeys", kFixedGlyph, 0xEAE0},
    {"timeline-interpolation", kFixedGlyph, 0xEB00},
    {"timeline-moveSelectedKeys", kFixedGlyph, 0xEB06},
    {"timeline-keySelection", kFixedGlyph, 0xEC8C},
};

// Encoded at compile time, with index i matching kTopicIcons[i]. The array has static storage,
// which lets help_topic_icon return views into it.
constexpr auto kTopicGlyphs = [] {
  std::array<Utf8Glyph, std::size(kTopicIcons)> glyphs{};
  for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = encode_glyph(kTopicIcons[i].code_point);
  return glyphs;
}();

// Fallback for topics without a row; the same code point as in the helpMode row.
constexpr Utf8Glyph kHelpModeGlyph = encode_glyph(0xE3E8);

// Returns null when the context has no memory or no help state was published. The callers here
// treat that as help mode being off.
HelpState* stored_help(ImGuiContext& context) {
  // Looks first with the function that does not create, so that merely asking about help leaves no
  // empty entry behind. The gui_memory call below then finds the existing one.
  const internal::GuiMemory* memory = internal::find_gui_memory(context);
  if (memory == nullptr || !memory->help) return nullptr;
  return &internal::gui_memory(context).help.value();
}

}  // namespace

void publish_help_state(ImGuiContext& context, bool enabled, std::shared_ptr<const HelpLabelMap> labels) {
  // Replaces the whole state: the recorded controls are emptied and the count of open sections
  // returns to zero. A pending topic is discarded as well, so it must be taken before the next
  // publish.
  internal::gui_memory(context).help = HelpState{std::nullopt, std::move(labels), enabled, {}, 0};
}

// Returns a copy, so later notes and requests do not show in it. The label map itself is shared
// through its pointer rather than duplicated.
std::optional<HelpState> read_help_state(ImGuiContext& context) {
  if (HelpState* state = stored_help(context)) return *state;
  return std::nullopt;
}

bool is_help_mode_on(ImGuiContext& context) {
  const HelpState* state = stored_help(context);
  return state != nullptr && state->enabled;
}

// The label must equal the translated text exactly, since the map is keyed by what tr returned.
// Gives nullopt while help mode is off or when no map was published.
std::optional<std::string> find_help_topic_for_label(ImGuiContext& context, std::string_view label) {
  const HelpState* state = stored_help(context);
  if (state == nullptr || !state->enabled || !state->labels) return std::nullopt;
  const auto it = state->labels->find(std::string(label));
  if (it == state->labels->end()) return std::nullopt;
  return it->second;
}

void request_help_topic(ImGuiContext& context, std::string_view topic) {
  // One topic is held at a time, so a second request before take_help_request replaces the first.
  // Without a published state the request is dropped.
  if (HelpState* state = stored_help(context)) state->pending_topic = std::string(topic);
}

std::optional<std::string> take_help_request(ImGuiContext& context) {
  HelpState* state = stored_help(context);
  if (state == nullptr) return std::nullopt;
  // Reading also clears the topic, so one click opens help once and not again in each following
  // frame.
  return std::exchange(state->pending_topic, std::nullopt);
}

// Call it right after submitting the widget: LastItemData describes the latest item, and another
// item in between would replace it. The caller passes in clicked and changed, because the widget's
// own return value carries them.
ItemResponse last_item_response(bool clicked, bool changed) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ItemResponse response;
  response.item_id = g.LastItemData.ID;
  response.min_x = g.LastItemData.Rect.Min.x;
  response.min_y = g.LastItemData.Rect.Min.y;
  response.max_x = g.LastItemData.Rect.Max.x;
  response.max_y = g.LastItemData.Rect.Max.y;
  response.enabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0;
  // Plain text items have id 0 and cannot be clicked.
  response.senses_click = response.item_id != 0;
  // By default ImGui reports no hover for a disabled item or while another item is active. Both
  // flags lift that, so help can also explain a greyed-out control.
  response.hovered =
      ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  response.clicked = clicked;
  response.changed = changed;
  // NavActivateId names the item activated through keyboard or gamepad navigation. Comparing it
  // tells such an activation from a mouse click, and the test against 0 keeps items without an id
  // from matching.
  response.activated_by_keyboard = clicked && g.NavActivateId != 0 && g.NavActivateId == response.item_id;
  // The id test matters because ActiveId is 0 when nothing is active, which would otherwise make
  // every item without an id look held.
  response.held = response.item_id != 0 && g.ActiveId == response.item_id;
  response.dragged = response.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  return response;
}

namespace {

// The control as it shows in the current window.
HelpControl shown_control(const ItemResponse& response, std::string label, std::string topic) {
  HelpControl control{response.item_id, std::move(label), std::move(topic)};
  const ImGuiWindow* window = ImGui::GetCurrentContext()->CurrentWindow;
  // Without a current window there is nothing to clip against, so the control keeps its default
  // rectangle and window id.
  if (window == nullptr) return control;
  const ImRect clip = window->ClipRect;
  // The rectangle is cut to the window's visible part, so a half-scrolled control does not reach
  // over its neighbours.
  control.min_x = std::max(response.min_x, clip.Min.x);
  control.min_y = std::max(response.min_y, clip.Min.y);
  // The far edge is kept from falling before the near one. An item at y 100 to 120 in a clip area
  // ending at 80 gets min_y 100 and max_y 100: an empty rectangle, not an inverted one.
  control.max_x = std::max(control.min_x, std::min(response.max_x, clip.Max.x));
  control.max_y = std::max(control.min_y, std::min(response.max_y, clip.Max.y));
  control.window_id = window->ID;
  return control;
}

}  // namespace

// Records a control that has a label but no help topic. It is skipped while help mode is off and
// inside an open help section.
void note_help_control_without_topic(ImGuiContext& context, const ItemResponse& response, std::string_view label) {
  HelpState* state = stored_help(context);
  // An item without an id (a group of text rows) is no control.
  if (state == nullptr || !state->enabled || state->open_sections > 0 || response.item_id == 0) return;
  // An entry with a topic outranks a bare label, so the item is not listed a second time.
  // mark_help_target covers the opposite order by removing the bare entry.
  for (const HelpControl& control : state->controls) {
    if (control.item_id == response.item_id && response.item_id != 0 && !control.topic.empty()) return;
  }
  // The empty topic is what marks this entry as unexplained; both the check above and
  // mark_help_target test for it.
  state->controls.push_back(shown_control(response, std::string(label), {}));
}

void enter_help_section(ImGuiContext& context) {
  // A count rather than a flag, so sections can nest: after two enters and one leave, bare labels
  // are still suppressed. Each enter needs a matching leave.
  if (HelpState* state = stored_help(context)) ++state->open_sections;
}

void leave_help_section(ImGuiContext& context) {
  // The count stops at zero, because publish_help_state may have reset it while a section was
  // open.
  if (HelpState* state = stored_help(context); state != nullptr && state->open_sections > 0) --state->open_sections;
}

// Outside help mode the response passes through untouched. In help mode the control is recorded, a
// click becomes a topic request, and the caller gets back a response with no interaction left in
// it. Callers must act on the returned value, not on the one they passed in.
ItemResponse mark_help_target(ImGuiContext& context, ItemResponse response, std::string_view topic) {
  if (!is_help_mode_on(context)) return response;
  if (HelpState* state = stored_help(context)) {
    // A hover text noted first (the widget's own) is explained now.
    std::erase_if(state->controls, [&](const HelpControl& control) {
      // Only entries without a topic are removed; earlier ones that carry a topic for this item
      // stay.
      return control.item_id == response.item_id && control.topic.empty();
    });
    // The label is left empty because the topic already says what to explain.
    state->controls.push_back(shown_control(response, {}, std::string(topic)));
  }
  // `hovered` is ImGui's test: the pointer is over the item and its window
  // is the topmost one under the pointer.
  const bool inside = response.hovered;
  // Any mouse button counts, not just the left one. Testing the release also reaches disabled
  // controls, which can be hovered but do not report a click.
  bool any_release = false;
  for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
    any_release |= context.IO.MouseReleased[button];
  }
  // Must be worked out before the flags below are cleared, since it reads two of them.
  const bool counts_as_click =
      response.activated_by_keyboard || (response.senses_click && response.clicked) || (inside && any_release);
  if (counts_as_click) request_help_topic(context, topic);
  // Clearing these keeps the control's normal action from running, so clicking Delete in help mode
  // explains it and deletes nothing. The item id, rectangle, enabled and hovered states are kept
  // for drawing.
  response.clicked = false;
  response.activated_by_keyboard = false;
  response.long_touched = false;
  response.drag_started = false;
  response.dragged = false;
  response.drag_stopped = false;
  response.held = false;
  response.changed = false;
  // ImGui has no help cursor; the hand is the nearest it draws.
  if (inside) context.MouseCursor = ImGuiMouseCursor_Hand;
  return response;
}

// Keys are translated texts, so the map fits one language and has to be rebuilt when the
// localizer's language changes.
HelpLabelMap build_help_label_map(const Localizer& localizer) {
  HelpLabelMap map;
  // Two keys that translate to the same text share one entry, and the later row decides its topic.
  for (const LabelRow& row : kBuiltInLabels) map.insert_or_assign(tr(localizer, row.key), std::string(row.topic));
  for (const CommandDescriptor& descriptor : command_table()) {
    // Command topics are "action-" plus the command identifier, the same form the built-in rows
    // use, as in "action-delete". This loop runs second, so a command description replaces a
    // built-in row with equal text.
    std::string topic = "action-";
    topic += get_command_identifier(descriptor.id);
    map.insert_or_assign(tr(localizer, format_action_description_key(descriptor)), std::move(topic));
  }
  return map;
}

// Returns the UTF-8 text of the topic's icon glyph, ready to be drawn with an icon font.
std::string_view help_topic_icon(std::string_view topic) {
  for (std::size_t i = 0; i < std::size(kTopicIcons); ++i) {
    if (kTopicIcons[i].topic != topic) continue;
    if (kTopicIcons[i].icon_id != kFixedGlyph) return icon_glyph(kTopicIcons[i].icon_id);
    // Code points from U+E000 to U+F8FF take three bytes in UTF-8; 0xE0AE becomes EE 82 AE. The
    // explicit length means no terminator is needed.
    return std::string_view(kTopicGlyphs[i].data(), 3);
  }
  return std::string_view(kHelpModeGlyph.data(), 3);
}

void store_animations_enabled(ImGuiContext& context, bool enabled) {
  internal::gui_memory(context).animations_enabled = enabled;
}

// Nullopt means no choice was stored for this context, which a caller can tell apart from a stored
// false. Reading creates no entry.
std::optional<bool> read_animations_enabled(ImGuiContext& context) {
  const internal::GuiMemory* memory = internal::find_gui_memory(context);
  return memory != nullptr ? memory->animations_enabled : std::nullopt;
}

}  // namespace rulka::ui
