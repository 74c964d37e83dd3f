/*
 * Fills localized messages with arguments and turns numbers into the short texts the panels show.
 * The format_message_args functions gather their arguments into one list for the localizer, and
 * the caption helpers draw the result in the muted colour. The subtraction preview builds on both:
 * its caption exists only for a suitable selection, and the result checkbox depends on that
 * caption.
 */
#include "rulka/ui/widgets/messages.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rulka/render/scene/scene_geometry.hpp"
#include "rulka/ui/base/shown_text.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {
namespace {

constexpr std::uint64_t kMaxCount = 4294967295u;

std::string format_with(const Localizer& localizer, std::string_view id, std::initializer_list<MessageArgument> args) {
  // The name is copied into a string of its own, while the value is handed on as it is.
  MessageArguments list;
  for (const MessageArgument& arg : args) list.set(std::string(arg.name), arg.value);
  return format_message(localizer, id, list);
}

ImVec4 muted_color() { return ImVec4(151.0f / 255.0f, 154.0f / 255.0f, 161.0f / 255.0f, 1.0f); }

// Wrapped at the panel's edge: a status names objects and counts, and can
// be longer than the sidebar is wide.
void muted_text(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, muted_color());
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

}  // namespace

// Counts above the 32-bit maximum are shown as that maximum. A double holds each whole number up
// to there exactly.
double count_argument(std::uint64_t count) { return static_cast<double>(std::min(count, kMaxCount)); }

std::uint32_t clamp_count(std::uint64_t count) { return static_cast<std::uint32_t>(std::min(count, kMaxCount)); }

std::string format_message_args1(const Localizer& localizer, std::string_view id, MessageArgument a) {
  return format_with(localizer, id, {std::move(a)});
}

std::string format_message_args2(const Localizer& localizer, std::string_view id, MessageArgument a,
                                 MessageArgument b) {
  return format_with(localizer, id, {std::move(a), std::move(b)});
}

std::string format_message_args3(const Localizer& localizer, std::string_view id, MessageArgument a, MessageArgument b,
                                 MessageArgument c) {
  return format_with(localizer, id, {std::move(a), std::move(b), std::move(c)});
}

void show_muted_caption(const Localizer& localizer, std::string_view message_id) {
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  muted_text(tr(localizer, message_id));
}

// Names the target and the cutter, or gives nothing unless object mode has exactly two ids
// selected.
std::optional<std::string> csg_preview_caption(const Document& document, const Localizer& localizer) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::object || selection.object_ids.size() != 2) return std::nullopt;
  const std::vector<const SceneObject*> selected =
      render::collect_objects_in_id_set(document.model.objects, selection.object_ids);
  // The ids alone are not enough: both objects must also be found in the document, since both are
  // read below.
  if (selected.size() != 2) return std::nullopt;
  // The active selected object is the target, as for the subtraction itself.
  std::size_t target = 0;
  // The first object found is the target unless the second is the active one. With A and B
  // selected and B active, B is the target and A the cutter; with no active object it is the other
  // way round.
  if (selection.active_object_id && selected[1]->id == *selection.active_object_id) target = 1;
  return format_message_args2(localizer, "csg-target-cutter", {"target", shown_text(selected[target]->name)},
                              {"cutter", shown_text(selected[1 - target]->name)});
}

void show_csg_preview_status(const PanelContext& panel, bool& preview_result,
                             const std::optional<std::string>& panel_message) {
  if (const std::optional<std::string> caption = csg_preview_caption(panel.document, panel.localizer)) {
    muted_text(*caption);
    const std::string label = tr(panel.localizer, "csg-preview-result");
    add_checkbox(label.c_str(), &preview_result);
  }
  // Shown whether or not there is a caption, so a message still appears when the selection does
  // not suit.
  if (panel_message) muted_text(*panel_message);
}

std::string format_value_label(float value) {
  char text[64];
  // %.2f keeps the sign of a value that rounds to zero: -0.004 shows "-0.00".
  // A huge value still fits: floats stay below 3.5e38 (39 digits).
  std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(value));
  return text;
}

void show_value_label(const float& value) {
  const std::string text = format_value_label(value);
  ImGui::TextUnformatted(text.c_str());
}

// Up to three decimals without trailing zeros: 1.5 becomes "1.500" and then "1.5", while 2 becomes
// "2.000", "2." and then "2".
std::string format_trimmed_number(float value) {
  const float rounded = std::round(value * 1000.0f) / 1000.0f;
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.3f", static_cast<double>(rounded));
  std::string text(buffer);
  // Infinity and NaN print without a point and are returned untouched. Past this check the zeros
  // removed are decimals, and the point stops the trimming.
  if (text.find('.') == std::string::npos) return text;
  while (text.ends_with('0')) text.pop_back();
  if (text.ends_with('.')) text.pop_back();
  return text;
}

// Whole angles drop their decimal: 45 gives "45°" and 22.5 gives "22.5°".
std::string grid_angle_text(float degrees) {
  char buffer[32];
  if (std::fabs(degrees - std::trunc(degrees)) < 1.1920929e-7f) {
    std::snprintf(buffer, sizeof buffer, "%.0f\u00B0", static_cast<double>(degrees));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f\u00B0", static_cast<double>(degrees));
  }
  return buffer;
}

}  // namespace rulka::ui
