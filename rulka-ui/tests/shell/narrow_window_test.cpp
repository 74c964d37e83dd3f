// The whole frame at every width the window can take: no control lies over
// another, and no area of the heads-up display over another or past the
// viewport, from the narrowest window up.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/scene_nodes.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Something the frame shows: a control or an area, with where it is.
struct Shown {
  std::string what;
  ImRect rect;
  ImGuiID window = 0;  // the top-level window a control is drawn in; 0 for an area
};

bool overlap(const ImRect& a, const ImRect& b) {
  // Touching edges are no overlap; half a point of rounding is none either.
  return std::min(a.Max.x, b.Max.x) - std::max(a.Min.x, b.Min.x) > 0.5f &&
         std::min(a.Max.y, b.Max.y) - std::max(a.Min.y, b.Min.y) > 0.5f;
}

// The areas over the viewport, each as far as its content reaches.
const char* const kAreas[] = {"rulka_viewport_info",    "rulka_viewport_controls",    "rulka_orientation_controls",
                              "rulka_history_controls", "rulka_scene_camera_control", "rulka_selection_modes",
                              "rulka_quick_commands",   "rulka_primary_state",        "rulka_selection_controls",
                              "rulka_long_edit",        "rulka_scene_node_hud"};

std::vector<Shown> shown_areas() {
  std::vector<Shown> areas;
  for (const char* name : kAreas) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (window == nullptr || !window->Active || window->Hidden) continue;
    // Nothing of its content is cut off at its edges (it may reach into
    // the margin).
    EXPECT_LE(window->ContentSize.x + window->WindowPadding.x, window->Size.x + 0.5f) << name;
    EXPECT_LE(window->ContentSize.y + window->WindowPadding.y, window->Size.y + 0.5f) << name;
    // A row's window is fixed in size; its buttons may take less.
    const ImVec2 reach(
        window->Pos.x + std::min(window->Size.x, window->ContentSize.x + 2.0f * window->WindowPadding.x),
        window->Pos.y + std::min(window->Size.y, window->ContentSize.y + 2.0f * window->WindowPadding.y));
    areas.push_back({name, ImRect(window->Pos, reach), 0});
  }
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiWindow* window : g.Windows) {
    if (!window->Active || window->Hidden || std::string_view(window->Name).find("rulka_tool_options##") != 0) continue;
    areas.push_back({window->Name, window->Rect(), 0});
  }
  return areas;
}

struct Case {
  const char* name;
  std::function<void(UiState&)> set;
};

const Case kCases[] = {
    {"object mode", [](UiState&) {}},
    {"face mode with the knife",
     [](UiState& ui) {
       Document& document = writable_document(ui);
       set_selection_mode(document, SelectionMode::face);
       document.selection.object_ids = {document.model.objects.front().id};
       document.selection.face_ids = {document.model.objects.front().mesh.faces.front().id};
       document.active_tool = CommandId::cut;
     }},
    {"bevel options",
     [](UiState& ui) {
       Document& document = writable_document(ui);
       document.selection.object_ids = {document.model.objects.front().id};
       document.active_tool = CommandId::bevel;
     }},
    {"studio view", [](UiState& ui) { writable_document(ui).model.render_settings.is_studio_renderer_enabled = true; }},
    {"timeline open", [](UiState& ui) { ui.timeline.timeline_open = true; }},
    {"paint mode", [](UiState& ui) { set_selection_mode(writable_document(ui), SelectionMode::paint); }},
    // Two cameras, one of them active: the camera chooser and the node HUD.
    {"a camera",
     [](UiState& ui) {
       for (int i = 0; i < 2; ++i) {
         ui.session.requests.push(request::AddSceneObject{make_scene_node(ui.localizer, "camera", 255)});
         (void)commit_requests(ui);
       }
     }},
};

TEST(NarrowWindow, NothingLiesOverAnythingElseAtAnyWidth) {
  for (const float height : {600.0f, 900.0f}) {
    for (const float width : {320.0f, 400.0f, 480.0f, 560.0f, 600.0f, 640.0f, 680.0f, 720.0f, 760.0f, 800.0f, 860.0f,
                              900.0f, 1024.0f, 1440.0f, 1920.0f}) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(width)) + " x " + std::to_string(static_cast<int>(height)) + ", " +
                     c.name);
        HeadlessGui gui(ImVec2(width, height));
        apply_ui_theme(*gui.context(), gui.fonts());  // the program's sizes
        UiState ui = UiState::create(new_document());
        commit_after_each_frame(gui, ui);
        ui.view.preferences.animated_buttons = false;
        c.set(ui);
        toggle_help_mode(ui, *gui.context());
        std::vector<HelpControl> controls;
        FrameOutput out;
        const auto layout = [&] {
          out = show_frame(ui, FrameInputs{});
          if (auto state = read_help_state(*ImGui::GetCurrentContext())) controls = state->controls;
        };
        for (int i = 0; i < 4; ++i) gui.frame(layout);

        const ImGuiWindow* surface = ImGui::FindWindowByName("rulka_viewport");
        const ImRect viewport(ImVec2(out.viewport_rect[0], out.viewport_rect[1]),
                              ImVec2(out.viewport_rect[2], out.viewport_rect[3]));
        std::vector<Shown> things;
        std::vector<ImGuiID> controls_ids;
        for (const HelpControl& control : controls) {
          const ImRect rect(ImVec2(control.min_x, control.min_y), ImVec2(control.max_x, control.max_y));
          // The timeline's header row wraps when narrow: none of its
          // buttons is cut off at the row's edge or hidden under a bar.
          if (const ImGuiWindow* row = ImGui::FindWindowByID(control.window_id);
              row != nullptr && std::string_view(row->Name).find("timeline_header_scroll") != std::string_view::npos) {
            EXPECT_TRUE(row->Rect().Contains(rect)) << (control.label.empty() ? control.topic : control.label)
                                                    << " is cut off by the timeline's header row";
            EXPECT_FALSE(row->ScrollbarX) << "the timeline's header row scrolls";
          }
          // The handles drawn over the scene lie where the scene puts them.
          if (surface != nullptr && control.window_id == surface->ID) continue;
          if (rect.GetWidth() < 1.0f || rect.GetHeight() < 1.0f) continue;
          // Controls of a scrolled child belong to the area it is in.
          const ImGuiWindow* window = ImGui::FindWindowByID(control.window_id);
          const ImGuiID root = window != nullptr && window->RootWindow != nullptr ? window->RootWindow->ID : 0;
          things.push_back({control.label.empty() ? control.topic : control.label, rect, root});
          controls_ids.push_back(control.item_id);
        }
        const std::size_t control_count = things.size();
        // The help card floats over the viewport's controls, which it
        // explains, but never over the info box beside them.
        const ImGuiWindow* card = ImGui::FindWindowByName("rulka_help_overlay");
        const ImGuiWindow* info = ImGui::FindWindowByName("rulka_viewport_info");
        if (card != nullptr && info != nullptr && card->Active && info->Active && !info->Hidden) {
          EXPECT_FALSE(overlap(card->Rect(), info->Rect()))
              << "the help card (" << card->Pos.y << " to " << card->Pos.y + card->Size.y
              << ") lies over the info box (" << info->Pos.y << " to " << info->Pos.y + info->Size.y << ")";
        }
        const std::vector<Shown> areas = shown_areas();
        for (const Shown& area : areas) {
          EXPECT_TRUE(viewport.Contains(area.rect)) << area.what << " reaches past the viewport";
        }
        things.insert(things.end(), areas.begin(), areas.end());
        for (std::size_t i = 0; i < things.size(); ++i) {
          for (std::size_t j = i + 1; j < things.size(); ++j) {
            const Shown& a = things[i];
            const Shown& b = things[j];
            // A control noted twice (its hover text, then its topic), or a
            // section's help target around a control of its own.
            if (j < control_count && controls_ids[i] == controls_ids[j]) continue;
            if (j < control_count && a.window == b.window && (a.rect.Contains(b.rect) || b.rect.Contains(a.rect))) {
              continue;
            }
            // A control inside its own area is where it belongs.
            const bool control_in_area = (i < control_count) != (j < control_count);
            if (control_in_area) {
              const Shown& control = i < control_count ? a : b;
              const Shown& area = i < control_count ? b : a;
              const ImGuiWindow* window = ImGui::FindWindowByName(area.what.c_str());
              if (window != nullptr && window->ID == control.window) continue;
            }
            EXPECT_FALSE(overlap(a.rect, b.rect))
                << a.what << " (" << a.rect.Min.x << ", " << a.rect.Min.y << ")-(" << a.rect.Max.x << ", "
                << a.rect.Max.y << ") lies over " << b.what << " (" << b.rect.Min.x << ", " << b.rect.Min.y << ")-("
                << b.rect.Max.x << ", " << b.rect.Max.y << ")";
          }
        }
      }
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
