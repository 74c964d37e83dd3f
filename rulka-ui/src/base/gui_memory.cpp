/*
 * Keeps one GuiMemory per ImGui context in a map and gathers repaint requests in it. gui_memory
 * creates an entry on demand, while find_gui_memory only looks. Requests merge to the shortest
 * delay until take_repaint_request hands it over and clears it.
 */
#include "base/gui_memory.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "rulka/ui/base/repaint.hpp"

namespace rulka::ui::internal {
namespace {

// Main thread only, like the contexts themselves.
std::unordered_map<ImGuiContext*, GuiMemory>& registry() {
  static std::unordered_map<ImGuiContext*, GuiMemory> memories;
  return memories;
}

void forget_context(ImGuiContext* context, ImGuiContextHook*) { registry().erase(context); }

}  // namespace

GuiMemory& gui_memory(ImGuiContext& context) {
  auto [it, inserted] = registry().try_emplace(&context);
  // The hook is added only with a new entry, so a context gets one. Without it, a later context at
  // the same address would inherit stale state. ImGui stores a copy, so the local hook may go out
  // of scope.
  if (inserted) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = &forget_context;
    ImGui::AddContextHook(&context, &hook);
  }
  return it->second;
}

const GuiMemory* find_gui_memory(ImGuiContext& context) {
  const auto it = registry().find(&context);
  return it == registry().end() ? nullptr : &it->second;
}

}  // namespace rulka::ui::internal

namespace rulka::ui {

void request_repaint(ImGuiContext& context, double delay_seconds) {
  std::optional<double>& after = internal::gui_memory(context).repaint_after;
  const double delay = delay_seconds > 0.0 ? delay_seconds : 0.0;  // NaN too
  // Requests for 0.5 s and then 0.1 s leave 0.1 s.
  after = after ? std::min(*after, delay) : delay;
}

void request_frames_for_fades(ImGuiContext& context) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // ImGui looks for the modal in the current context, so this one is made current briefly and the
  // previous one restored.
  ImGui::SetCurrentContext(&context);
  const bool fading = ImGui::GetTopMostPopupModal() != nullptr && context.DimBgRatio < 1.0f;
  ImGui::SetCurrentContext(previous);
  if (fading) request_repaint(context);
}

std::optional<double> take_repaint_request(ImGuiContext& context) {
  const internal::GuiMemory* memory = internal::find_gui_memory(context);
  if (memory == nullptr) return std::nullopt;
  return std::exchange(internal::gui_memory(context).repaint_after, std::nullopt);
}

}  // namespace rulka::ui
