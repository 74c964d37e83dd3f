#include "rulka/ui/shell/shortcuts.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <span>
#include <utility>

#include "rulka/core/command/command_table.hpp"
#include "rulka/ui/base/shortcut_keys.hpp"
#include "rulka/ui/hud/transform_gizmo.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::ui {

namespace {

void request_file_command(UiState& ui, FileCommandKind kind) { ui.shell.push(FileCommand{kind, {}}); }

void run_file_keys(UiState& ui, FrameEvents& events) {
  // Ctrl+Shift+S first, so the Shift variant is never taken as a plain save.
  constexpr std::array<std::pair<Modifiers, std::pair<Key, FileCommandKind>>, 6> kFileKeys{{
      {kCommandShift, {U's', FileCommandKind::SaveAs}},
      {kCommand, {U'n', FileCommandKind::New}},
      {kCommand, {U'o', FileCommandKind::Open}},
      {kCommand, {U's', FileCommandKind::Save}},
      {kCommand, {U'w', FileCommandKind::Close}},
      {kCommand, {U'q', FileCommandKind::Quit}},
  }};
  for (const auto& [pattern, entry] : kFileKeys) {
    if (consume_key(events, pattern, entry.first)) {
      request_file_command(ui, entry.second);
      return;
    }
  }
}

// Ends a live handle drag, putting back the values it started from; the
// first live drag in the slots' order.
bool restore_live_drag(UiState& ui) {
  for (std::size_t i = 0; i < kHandleDragToolCount; ++i) {
    const auto slot_id = static_cast<HandleDragTool>(i);
    HandleDragSlot& slot = ui.tools.handle_drag(slot_id);
    if (!slot.live) continue;
    for (const ToolRow& row : tool_rows()) {
      if (row.handle != slot_id || row.restore_drag == nullptr) continue;
      row.restore_drag(ui.tools, slot);
      if (row.pending) ui.tools.pending_change(*row.pending) = true;
    }
    slot = HandleDragSlot{};
    return true;
  }
  return false;
}

// Closes the innermost open menu, drop-down or context popup, as Escape does
// in any desktop program. Dialogs answer Escape themselves.
bool close_top_popup() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr || context->OpenPopupStack.Size == 0) return false;
  const ImGuiWindow* top = context->OpenPopupStack.back().Window;
  if (top == nullptr || (top->Flags & ImGuiWindowFlags_Modal) != 0) return false;
  ImGui::ClosePopupToLevel(context->OpenPopupStack.Size - 1, true);
  return true;
}

void run_escape(UiState& ui, FrameEvents& events, bool text_focus) {
  // A text field being edited takes Escape itself: it puts back the text it
  // started from and lets go of the keyboard (the outliner's rename is then
  // cancelled). Taken here, the press would never reach the field, which
  // would keep the focus and commit what was typed on the next click.
  if (text_focus) return;
  if (!consume_key(events, kNoModifiers, kKeyEscape)) return;
  if (close_top_popup()) return;
  if (restore_live_drag(ui)) return;
  // A gizmo drag or a tool interaction is taken back, or the tool left.
  ui.session.requests.push(request::CancelInteraction{});
}

void run_history_keys(UiState& ui, FrameEvents& events) {
  // A step may bring back another selection mode, which the mode row shows.
  if (consume_key(events, kCommandShift, U'z')) {
    ui.session.requests.push(request::Redo{});
  } else if (consume_key(events, kCommand, U'z')) {
    ui.session.requests.push(request::Undo{});
  }
}

bool run_shift_rows(UiState& ui, FrameEvents& events) {
  for (const CommandDescriptor& row : command_table()) {
    const std::optional<Key> key = shift_row_key(row);
    if (key && consume_exact_key(events, *key, kShiftOnly)) {
      ui.session.requests.push(request::RunCommand{row.id});
      return true;
    }
  }
  return false;
}

bool run_ctrl_digits(UiState& ui, FrameEvents& events) {
  for (int n = 0; n < kCtrlDigitCount; ++n) {
    if (consume_exact_key(events, static_cast<Key>(U'1' + n), kCtrlOnly)) {
      ui.session.requests.push(
          request::RunCommand{static_cast<CommandId>(static_cast<int>(kFirstCtrlDigitCommand) + n)});
      return true;
    }
  }
  return false;
}

bool run_command_keys(UiState& ui, FrameEvents& events, std::span<const CommandKey> keys) {
  for (const auto& [key, id] : keys) {
    if (consume_plain_key(events, key)) {
      ui.session.requests.push(request::RunCommand{id});
      return true;
    }
  }
  return false;
}

void run_plain_keys(UiState& ui, FrameEvents& events) {
  if (consume_plain_key(events, kKeyTab)) {
    ui.session.render_settings.is_studio_renderer_enabled = !ui.session.render_settings.is_studio_renderer_enabled;
    return;
  }
  if (consume_plain_key(events, kKeySpace)) {
    ui.session.requests.push(
        request::SwitchSelectionMode{next_cycle_mode(SelectionMode{ui.document().selection.mode})});
    return;
  }
  constexpr std::array<std::pair<Key, SelectionMode>, 4> kModeKeys{{{U'1', SelectionMode::vertex},
                                                                    {U'2', SelectionMode::edge},
                                                                    {U'3', SelectionMode::face},
                                                                    {U'4', SelectionMode::object}}};
  for (const auto& [key, mode] : kModeKeys) {
    if (consume_plain_key(events, key)) {
      ui.session.requests.push(request::SwitchSelectionMode{mode});
      return;
    }
  }
  // Table order of the shortcut list: E, F, O, X, V, P, M, S, R, then the rest.
  const std::span<const CommandKey> before_tools = std::span(kPlainCommandKeys).first(kPlainKeysBeforeTools);
  if (run_command_keys(ui, events, before_tools.first(2))) return;
  if (consume_plain_key(events, U'o')) {
    ui.session.requests.push(request::CollapseToCenter{});
    return;
  }
  if (run_command_keys(ui, events, before_tools.subspan(2))) return;
  if (consume_plain_key(events, U'p')) {
    ui.session.requests.push(request::SwitchSelectionMode{SelectionMode::paint});
    return;
  }
  for (const auto& [key, tool] : kToolKeys) {
    if (consume_plain_key(events, key)) {
      // As a command, so that a tool the selection cannot take says why.
      ui.session.requests.push(request::RunCommand{tool});
      return;
    }
  }
  (void)run_command_keys(ui, events, std::span(kPlainCommandKeys).subspan(kPlainKeysBeforeTools));
}

// Typed symbols: each line on its own; within a line the first wins.
void run_symbol_keys(UiState& ui, FrameEvents& events) {
  for (const SymbolLine& line : kSymbolLines) {
    for (const std::optional<SymbolKey>& symbol : line) {
      if (symbol && consume_key(events, symbol->shifted ? kShiftOnly : kNoModifiers, symbol->key)) {
        ui.session.requests.push(request::RunCommand{symbol->command});
        break;
      }
    }
  }
}

}  // namespace

SelectionMode next_cycle_mode(SelectionMode mode) {
  switch (mode) {
    case SelectionMode::object: return SelectionMode::vertex;
    case SelectionMode::vertex: return SelectionMode::edge;
    case SelectionMode::edge: return SelectionMode::face;
    case SelectionMode::face: return SelectionMode::object;
    default: return SelectionMode::vertex;
  }
}

void run_always_live_shortcuts(UiState& ui, FrameEvents& events, bool text_focus) {
  run_file_keys(ui, events);
  run_escape(ui, events, text_focus);
  run_history_keys(ui, events);
}

void run_viewport_shortcuts(UiState& ui, FrameEvents& events, bool text_focus) {
  if (!ui.view.viewport_keyboard || text_focus || ui.help.help_mode) return;
  if (run_shift_rows(ui, events)) return;
  if (run_ctrl_digits(ui, events)) return;
  run_plain_keys(ui, events);
  run_symbol_keys(ui, events);
}

}  // namespace rulka::ui
