#pragma once
// Array's share of the commit step (tools/tool_apply.hpp).
#include <cstdint>
#include <optional>

#include "rulka/ui/state/tool_options.hpp"
#include "rulka/ui/tools/tool_apply.hpp"

namespace rulka::ui {

// Makes the copies; the array keeps no preview flag and always applies.
void apply_array(UiState& ui, Document& document);

// The copies' work with the tool's count, in the units that tell a long edit.
std::uint64_t array_edit_work(const ToolOptions& tools, const Document& document);
// The same copies as a long edit; none when the selection has nothing to copy.
std::optional<LongApplyCompute> start_long_array(const UiState& ui);

}  // namespace rulka::ui
