/*
 * Holds one constant row per tool, tying its command to a preview flag, a handle slot, an Apply
 * caption, a footer group and whether it has a panel. Code elsewhere looks a row up by command id
 * and reads these traits from it rather than switching on the tool. In the rows as they stand,
 * each with the apply footer has a caption and a panel, and each with a handle slot also has a
 * preview flag. The reverse does not hold: flatten and array have a caption but no preview flag,
 * and lathe has a panel under its own footer.
 */
#include "rulka/ui/state/tool_table.hpp"

#include <array>

namespace rulka::ui {

namespace {

using enum FooterGroup;
// One nullopt constant serves both optional columns, since it converts to either optional type.
constexpr std::nullopt_t kNone = std::nullopt;

// clang-format off
constexpr std::array kToolRows{
    //     tool                      preview flag              handle slot                  Apply caption        footer         panel
    ToolRow{CommandId::move,          kNone,                   kNone,                       {},                  none,          false},
    ToolRow{CommandId::offset,        PendingTool::offset,     kNone,                       "offset-apply",      apply,         true},
    ToolRow{CommandId::resize,        kNone,                   kNone,                       {},                  none,          false},
    ToolRow{CommandId::rotate,        kNone,                   kNone,                       {},                  none,          false},
    ToolRow{CommandId::align_to_face, kNone,                   kNone,                       {},                  align_to_face, false},
    ToolRow{CommandId::flatten,       kNone,                   kNone,                       "flatten-apply",     apply,         true},
    ToolRow{CommandId::circlify,      PendingTool::circlify,   kNone,                       "circlify-apply",    apply,         true},
    ToolRow{CommandId::push_pull,     PendingTool::push_pull,  HandleDragTool::push_pull,   "push-pull-apply",   apply,         true},
    ToolRow{CommandId::extrude,       PendingTool::extrude,    HandleDragTool::extrude,     "extrude-apply",     apply,         true},
    ToolRow{CommandId::inset,         PendingTool::inset,      HandleDragTool::inset,       "inset-apply",       apply,         true},
    ToolRow{CommandId::arc,           PendingTool::arc,        HandleDragTool::arc,         "arc-apply",         apply,         true},
    ToolRow{CommandId::cut,           kNone,                   kNone,                       {},                  knife,         false},
    ToolRow{CommandId::lathe,         kNone,                   kNone,                       {},                  lathe,         true},
    ToolRow{CommandId::loop_cut,      PendingTool::loop_cut,   kNone,                       "loop-cut-apply",    apply,         true},
    ToolRow{CommandId::edge_slide,    PendingTool::edge_slide, kNone,                       "edge-slide-apply",  apply,         true},
    ToolRow{CommandId::solidify,      PendingTool::solidify,   HandleDragTool::solidify,    "solidify-apply",    apply,         true},
    ToolRow{CommandId::bevel,         PendingTool::bevel,      HandleDragTool::bevel,       "bevel-apply",       apply,         true},
    ToolRow{CommandId::array,         kNone,                   kNone,                       "array-apply",       apply,         true},
};
// clang-format on

}  // namespace

// A linear scan, with null as the answer for a command that has no row, so callers must test the
// result. A found pointer refers to static storage and stays valid for the whole run.
const ToolRow* find_tool_row(CommandId id) {
  for (const ToolRow& row : kToolRows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace rulka::ui
