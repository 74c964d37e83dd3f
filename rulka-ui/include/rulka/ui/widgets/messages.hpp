#pragma once
// Messages with named arguments, and the small captions and labels built on
// them. Numbers reach Fluent as 64-bit floats, counts clamped to 4294967295
// first; names and other texts as strings, never spliced into the id.
//
//   format_message_args2(ui.localizer, "csg-target-cutter",
//                        {"target", target.name}, {"cutter", cutter.name});
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rulka/core/document/document.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/localization/message_arguments.hpp"

namespace rulka::ui {

struct PanelContext;  // state/panel_context.hpp

// One named argument.
struct MessageArgument {
  std::string_view name;
  MessageValue value;
};

// A count as a Fluent number: min(count, 4294967295).
double count_argument(std::uint64_t count);
// A count for tr_with_number: min(count, 4294967295) as 32 bits.
std::uint32_t clamp_count(std::uint64_t count);

// The message formatted with its arguments; a missing message gives its id
// between U+27E6 and U+27E7. Formatting errors are not reported.
std::string format_message_args1(const Localizer& localizer, std::string_view id, MessageArgument a);
std::string format_message_args2(const Localizer& localizer, std::string_view id, MessageArgument a, MessageArgument b);
std::string format_message_args3(const Localizer& localizer, std::string_view id, MessageArgument a, MessageArgument b,
                                 MessageArgument c);

// The muted caption colour rgb(151, 154, 161).
inline constexpr std::uint32_t kMutedRgb = 0x979AA1;

// 8 px of space, then tr(id) in the muted colour.
void show_muted_caption(const Localizer& localizer, std::string_view message_id);

// "Target: … · Cutter: …" when the document is in object mode with exactly
// two objects selected: the target is the active object when it is one of
// them, else the first in document order. Nothing otherwise.
std::optional<std::string> csg_preview_caption(const Document& document, const Localizer& localizer);

// The CSG subtract section's message block: with two objects selected in
// object mode, "Target: … · Cutter: …" and the preview switch; then the last
// boolean panel message, if any. `preview_result` is the switch.
void show_csg_preview_status(const PanelContext& panel, bool& preview_result,
                             const std::optional<std::string>& panel_message);

// The value of a renderer option row: fixed point, two decimals, "-0.00"
// for small negatives.
std::string format_value_label(float value);
void show_value_label(const float& value);

// Rounded to thousandths (halves away from zero, in 32-bit floats), written
// with three decimals, trailing zeros and then a bare point dropped:
// 2 -> "2", 0.12345 -> "0.123", -0.0001 -> "-0". NaN and infinities come back
// as printed (no point, nothing dropped).
std::string format_trimmed_number(float value);

// "15°", "7.5°": whole angles without decimals, others with one.
std::string grid_angle_text(float degrees);

}  // namespace rulka::ui
