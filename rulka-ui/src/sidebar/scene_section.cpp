/*
 * Lays out the scene section: render rows, an inspector for the active node, object buttons, and
 * the outliner in a scrolling child. Object operations are not carried out here but queued as
 * requests on the session, built from the document as it stands during this pass; their push order
 * matters where a mode change precedes a selection. The render settings and some status fields are
 * handed on or written directly. The returned id is the object chosen by the visible-object button
 * or by an outliner row, if there was one.
 */
#include "rulka/ui/sidebar/scene_section.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/object_commands.hpp"
#include "rulka/core/command/scene_object_operations.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/ui/sidebar/node_inspector.hpp"
#include "rulka/ui/sidebar/outliner.hpp"
#include "rulka/ui/sidebar/scene_rows.hpp"
#include "rulka/ui/sidebar/section_headers.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {
namespace {

// Two buttons side by side, each (available - 8) / 2 wide and 26 high; the
// clicks of the first and second.
std::pair<bool, bool> add_button_pair(const Localizer& localizer, const char* first, const char* first_help,
                                      const char* second, const char* second_help) {
  // With 208 available each button is 100 wide. The floor of 1 matters because ImGui reads a width
  // of 0 as automatic and a negative one as measured from the right edge.
  const float width = std::max((ImGui::GetContentRegionAvail().x - 8.0f) / 2.0f, 1.0f);
  auto button = [&](const char* label, const char* help) {
    const std::string text = tr(localizer, label);
    const bool clicked = ImGui::Button((text + "##" + label).c_str(), ImVec2(width, 26.0f));
    return attach_hover_help_text(last_item_response(clicked), tr(localizer, help)).clicked;
  };
  // Both calls run as separate statements, so both buttons are drawn, in this order, whatever the
  // first returns.
  const bool a = button(first, first_help);
  ImGui::SameLine(0.0f, 8.0f);
  const bool b = button(second, second_help);
  return {a, b};
}

// Queues the mode change; callers push their selection afterwards, so it comes behind the mode in
// the queue.
void enter_scene_selection(LibraryWindowState& library, ShellRequests& shell, RequestQueue& requests) {
  dismiss_library_view(library, shell);
  requests.push(request::SetSelectionMode{SelectionMode::scene});
}

}  // namespace

std::optional<Uuid> show_scene_section(const SceneSectionAreas& areas) {
  DocumentSession& session = areas.session;
  const Document& document = session.document();
  const Localizer& localizer = areas.localizer;
  const PanelContext panel{document, localizer, session.requests};
  std::optional<Uuid> clicked;
  // Disables the whole section during playback. It is matched by EndDisabled at the bottom, so an
  // early return in between would leave ImGui's disabled stack unbalanced.
  ImGui::BeginDisabled(areas.timeline.playing);
  const std::string title = tr(localizer, "scene-title");
  ImGui::TextUnformatted(title.data(), title.data() + title.size());
  ImGui::Separator();
  show_scene_rows(session.render_settings, panel);

  // Cameras and lights are inspected in the viewport's node panel.
  const SceneObject* node = active_or_first_selected(document);
  // A node without a components object passes this test as well and gets the inspector.
  if (node != nullptr && !(node->components && (node->components->camera || node->components->light))) {
    show_scene_node_inspector(session.render_settings, areas.timeline, panel);
    ImGui::Separator();
  }

  ImGui::Dummy(ImVec2(1.0f, 2.0f));
  const auto [select_all, group] =
      add_button_pair(localizer, "scene-select-all", "scene-select-all-help", "scene-group", "scene-group-help");
  const auto [parent, unparent] =
      add_button_pair(localizer, "scene-parent", "scene-parent-help", "scene-unparent", "scene-unparent-help");
  const auto [ungroup, join] =
      add_button_pair(localizer, "scene-ungroup", "scene-ungroup-help", "scene-join", "scene-join-help");
  // The test for an empty model is needed because the first object's id is read below.
  if (select_all && !document.model.objects.empty()) {
    // Every object, the first active; a selection change, no history step.
    enter_scene_selection(areas.library, areas.shell, session.requests);
    SelectionState selection = convert_selection_to_mode(document.selection, SelectionMode::scene, document.model);
    for (const SceneObject& object : document.model.objects) selection.object_ids.insert(object.id);
    selection.active_object_id = document.model.objects.front().id;
    session.requests.push(request::SetSelection{std::move(selection)});
  }
  if (join && document.selection.mode == SelectionMode::scene) {
    // Select All leaves the panel in scene mode, whose command list has no
    // Join; the button joins the selected objects all the same.
    session.status_line.reset();
    session.ruler_readout_on = false;
    session.requests.push(request::JoinObjects{});
  } else if (join) {
    session.requests.push(request::RunCommand{CommandId::join});
  }
  if (group || ungroup) {
    // Collected by walking the model, so the ids come in document order rather than in the order
    // of the selection set.
    std::vector<Uuid> chosen;
    for (const SceneObject& object : document.model.objects) {
      if (document.selection.object_ids.contains(object.id)) chosen.push_back(object.id);
    }
    // The group comes selected; after Ungroup, the children it had.
    SelectionState after = document.selection;
    // Only the object ids and the active id are replaced; the rest of the selection, such as its
    // mode, stays as copied.
    after.object_ids.clear();
    after.active_object_id.reset();
    if (group) {
      // The id is made here, before the group exists, so the selection sent with the request can
      // already name it.
      const Uuid id = new_uuid();
      after.object_ids.insert(id);
      after.active_object_id = id;
      session.requests.push(
          request::GroupObjects{std::move(chosen), id, tr(localizer, "scene-group"), std::move(after)});
    } else {
      for (const Uuid& id : chosen) {
        const SceneObject* object = find_object(document.model, id);
        // A chosen object that isn't an empty one stays in the request but adds nothing to the new
        // selection. Ungrouping one group with children A and B and another with C selects all
        // three, with A active.
        if (!is_empty_object(*object)) continue;
        for (const Uuid& child : object->children_ids) {
          after.object_ids.insert(child);
          if (!after.active_object_id) after.active_object_id = child;
        }
      }
      session.requests.push(request::UngroupObjects{std::move(chosen), std::move(after)});
    }
  }
  if (parent || unparent) {
    // The selected objects in document order; Parent leaves out the active
    // one, which becomes their parent.
    const SelectionState& selection = document.selection;
    std::optional<Uuid> active;
    // The active object counts as a parent only if it is selected too.
    if (selection.active_object_id && selection.object_ids.contains(*selection.active_object_id)) {
      active = *selection.active_object_id;
    }
    std::vector<Uuid> moved;
    for (const SceneObject& object : document.model.objects) {
      // With A, B and C selected and B active, Parent moves A and C under B, while Unparent moves
      // all three.
      if (selection.object_ids.contains(object.id) && (unparent || object.id != active)) moved.push_back(object.id);
    }
    if (unparent) {
      session.requests.push(request::SetObjectsParent{std::move(moved), std::nullopt});
    } else if (parent && active) {
      // Without a selected active object, Parent queues nothing.
      session.requests.push(request::SetObjectsParent{std::move(moved), active});
    }
  }

  const std::string visible_label = "\uE220 " + tr(localizer, "scene-select-visible");
  const bool select_visible = ImGui::Button((visible_label + "##scene-select-visible").c_str(),
                                            ImVec2(ImGui::GetContentRegionAvail().x, 26.0f));
  if (attach_hover_help_text(last_item_response(select_visible), tr(localizer, "scene-select-visible-help")).clicked) {
    enter_scene_selection(areas.library, areas.shell, session.requests);
    std::optional<Uuid> first_visible;
    // Stops at the first visible object in document order, so hidden ones ahead of it are passed
    // over.
    for (const SceneObject& object : document.model.objects) {
      if (object.is_visible) {
        first_visible = object.id;
        break;
      }
    }
    session.requests.push(request::SelectObject{first_visible});
    // With nothing visible, the empty selection request is followed by an explicit clear, and no
    // id is returned from this button.
    if (!first_visible) session.requests.push(request::ClearSelection{});
    clicked = first_visible;
  }
  ImGui::Dummy(ImVec2(1.0f, 4.0f));
  show_outliner_header(areas.view, localizer);
  if (ImGui::BeginChild("scene-outliner-scroll", ImVec2(0.0f, 0.0f), false)) {
    // A row picked in the outliner replaces an id set by the button above.
    if (const auto row = show_scene_outliner({areas.view, areas.library, areas.shell, panel})) clicked = row;
  }
  // Unlike the popup, menu and combo calls, EndChild must run even when BeginChild returned false.
  ImGui::EndChild();
  ImGui::EndDisabled();
  return clicked;
}

}  // namespace rulka::ui
