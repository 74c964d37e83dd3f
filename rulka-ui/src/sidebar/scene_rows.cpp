/*
 * Draws the scene rows of the sidebar: a menu that adds scene objects, a combo that picks the
 * viewing camera and a checkbox for scene lighting; a separate arrow button offers the camera
 * choice as a menu. The rows edit a local copy of the render settings and write it back when it
 * differs, while new objects leave as requests. The menu helpers work as a pair: the begin call
 * opens a submenu or a popup depending on where it is drawn, and the end call needs the returned
 * value to close the same one.
 */
#include "rulka/ui/sidebar/scene_rows.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>

#include "rulka/ui/base/shown_text.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/state/scene_nodes.hpp"
#include "rulka/ui/widgets/section_with_help.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "widgets/sidebar_controls.hpp"

namespace rulka::ui {

namespace {

struct NodeKind {
  std::string_view kind;
  std::uint8_t light_kind;  // 255: not a light
};
// The kind text is used as a message id suffix, as part of the button's ImGui id, as the key for
// its help text and as the argument that makes the node, so renaming one affects all four. Menu
// order follows this table.
constexpr std::array<NodeKind, 6> kNodeKinds{
    {{"empty", 255}, {"camera", 255}, {"directional", 0}, {"point", 1}, {"spot", 2}, {"area", 3}}};

// Kind "spot" gives the message id "scene-node-spot".
std::string node_label(const Localizer &localizer, std::string_view kind) {
  return tr(localizer, std::string("scene-node-") + std::string(kind));
}

// The name of the listed camera `choice` names, else the editor camera.
std::string view_label(const Localizer &localizer, const std::optional<Uuid> &choice,
                       std::span<const SceneCameraEntry> cameras) {
  // An id that matches no listed camera also falls through to the editor label; the stored choice
  // isn't altered here.
  if (choice) {
    for (const SceneCameraEntry &camera : cameras) {
      if (camera.object_id == *choice) return shown_text(camera.name);
    }
  }
  return tr(localizer, "scene-node-editor");
}

// A selectable whose id comes from the object id, so a name holding "##"
// or "%" is shown whole and never changes the id.
bool camera_selectable(const SceneCameraEntry &camera, bool selected) {
  sidebar::push_object_id(camera.object_id);
  // Taken before the selectable, which moves the cursor to the next line.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable("##camera", selected);
  const std::string name = shown_text(camera.name);
  // Centres the text in the row: a row 24 high with a 16 point font starts the text 4 below the
  // top.
  const float text_y = at.y + (ImGui::GetItemRectSize().y - ImGui::GetFontSize()) * 0.5f;
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x, text_y), ImGui::GetColorU32(ImGuiCol_Text), name.data(),
                                      name.data() + name.size());
  ImGui::PopID();
  return clicked;
}

}  // namespace

// A kind other than "empty" and "camera" gets the light help, so a new kind that isn't a light
// needs its own case.
std::string_view scene_create_help_id(std::string_view kind) {
  if (kind == "empty") return "scene-help-create";
  if (kind == "camera") return "scene-help-create-camera";
  return "scene-help-create-light";
}

void show_scene_add_menu(const PanelContext &panel) {
  for (const NodeKind &node : kNodeKinds) {
    const std::string label = node_label(panel.localizer, node.kind) + "##" + std::string(node.kind);
    // Fills the available width but asks for at least 120, so the buttons stay usable in a menu
    // that has little width of its own.
    const bool clicked = ImGui::Button(label.c_str(), ImVec2(std::max(ImGui::GetContentRegionAvail().x, 120.0f), 0.0f));
    if (attach_hover_help_text(last_item_response(clicked), tr(panel.localizer, scene_create_help_id(node.kind)))
            .clicked) {
      panel.requests.push(request::AddSceneObject{make_scene_node(panel.localizer, node.kind, node.light_kind)});
      // A plain button doesn't close the popup around it, unlike a selectable, so the menu is
      // closed by hand.
      ImGui::CloseCurrentPopup();
    }
  }
}

namespace {
// The editor camera, then every listed camera; a choice writes `choice`.
// Returns whether it changed.
bool show_camera_view_options(std::optional<Uuid> &choice, const Localizer &localizer,
                              std::span<const SceneCameraEntry> cameras) {
  bool changed = false;
  const std::string editor = tr(localizer, "scene-node-editor") + "##scene-node-editor";
  // The selectable also reports a click on the row already chosen; the extra test keeps that from
  // counting as a change. The camera rows below do the same.
  if (ImGui::Selectable(editor.c_str(), !choice.has_value()) && choice) {
    choice.reset();
    changed = true;
  }
  for (const SceneCameraEntry &camera : cameras) {
    if (camera_selectable(camera, choice == camera.object_id) && choice != camera.object_id) {
      choice = camera.object_id;
      changed = true;
    }
  }
  return changed;
}
}  // namespace

// Without a click neither output is touched, so the caller can tell a choice only by what is in
// them.
void show_view_camera_menu(const std::optional<Uuid> &current, std::optional<Uuid> &new_choice,
                           std::optional<Uuid> &remembered, const Localizer &localizer,
                           std::span<const SceneCameraEntry> cameras) {
  const std::string editor = tr(localizer, "scene-node-editor") + "##scene-node-editor";
  if (ImGui::Selectable(editor.c_str(), !current.has_value())) {
    // Keep the camera in use, so the control can switch back to it.
    remembered = current;
    // Must follow the assignment to `remembered`: if the caller passes one object as both
    // `current` and `new_choice`, resetting first would lose the camera.
    new_choice.reset();
    ImGui::CloseCurrentPopup();
  }
  for (const SceneCameraEntry &camera : cameras) {
    if (camera_selectable(camera, current == camera.object_id)) {
      new_choice = camera.object_id;
      remembered = camera.object_id;
      ImGui::CloseCurrentPopup();
    }
  }
}

// Returns true when the box was toggled. Turning scene lights on also turns the studio renderer
// on; turning them off leaves it as it is.
bool show_scene_lights_toggle(bool &uses_scene_lights, bool &studio_enabled, const Localizer &localizer) {
  bool uses = uses_scene_lights;
  const std::string label = tr(localizer, "scene-node-lighting") + "##scene-node-lighting";
  if (!add_checkbox(label.c_str(), &uses)) return false;
  uses_scene_lights = uses;
  if (uses) studio_enabled = true;
  return true;
}

// Draws an entry that opens a menu. Inside a popup, a child menu or a menu bar it becomes a
// submenu; elsewhere it is a button with a popup. The caller fills the menu when `open` is set and
// then passes the result to end_menu_button.
MenuButton begin_menu_button(const char *label, const char *popup_id, ImVec2 size) {
  MenuButton button;
  const ImGuiWindow *window = ImGui::GetCurrentWindow();
  button.in_menu =
      (window->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0 || window->DC.MenuBarAppending;
  if (button.in_menu) {
    button.open = ImGui::BeginMenu(label);
    // An open submenu is the current window now; its entry is not the last item.
    button.drawn = !button.open;
  } else {
    const bool clicked = ImGui::Button(label, size);
    button.drawn = true;
    // The popup id is hashed with the current id stack, so this call and the BeginPopup below must
    // run at the same id level.
    if (clicked) ImGui::OpenPopup(popup_id);
  }
  // The response and rectangle are read before BeginPopup, because an open popup becomes the
  // current window and the button is no longer the last item. A rectangle from (10, 20) to (34,
  // 44) gives the centre (22, 32).
  if (button.drawn) {
    button.response = last_item_response(false);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    button.center = ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  }
  if (!button.in_menu) button.open = ImGui::BeginPopup(popup_id);
  return button;
}

void end_menu_button(const MenuButton &button) {
  // ImGui allows EndMenu and EndPopup only after a begin call that returned true.
  if (!button.open) return;
  if (button.in_menu) {
    ImGui::EndMenu();
  } else {
    ImGui::EndPopup();
  }
}

namespace {
// The arrow alone, without the help wrapper.
void show_view_camera_arrow_button(const std::optional<Uuid> &current, std::optional<Uuid> &new_choice,
                                   std::optional<Uuid> &remembered, const Localizer &localizer,
                                   std::span<const SceneCameraEntry> cameras) {
  const float side = ImGui::GetFrameHeight();
  const MenuButton button = begin_menu_button("##scene-view-arrow", "scene-view-menu", ImVec2(side, side));
  if (button.drawn) {
    // The button's label has no visible part, so the glyph is drawn over its centre. This is
    // skipped when a submenu is open, since the current draw list would then be the submenu's.
    draw_glyph(*ImGui::GetWindowDrawList(), current_ui_fonts().phosphor_regular, 12.0f, button.center, kMutedColor,
               "\uE136");
    (void)attach_hover_help_text(button.response, tr(localizer, "scene-node-view"));
  }
  if (button.open) show_view_camera_menu(current, new_choice, remembered, localizer, cameras);
  end_menu_button(button);
}
}  // namespace

void show_view_camera_arrow(const std::optional<Uuid> &current, std::optional<Uuid> &new_choice,
                            std::optional<Uuid> &remembered, const Localizer &localizer,
                            std::span<const SceneCameraEntry> cameras) {
  show_with_help("scene-view",
                 [&] { show_view_camera_arrow_button(current, new_choice, remembered, localizer, cameras); });
}

namespace {
// Menu button "scene-node-add" (a submenu entry inside a menu) with the
// add menu; hover help "scene-help-create".
void show_scene_add_button(const PanelContext &panel) {
  const std::string add = tr(panel.localizer, "scene-node-add") + "##scene-node-add";
  const MenuButton button = begin_menu_button(add.c_str(), "scene-node-add-menu");
  if (button.drawn) (void)attach_hover_help_text(button.response, tr(panel.localizer, "scene-help-create"));
  if (button.open) show_scene_add_menu(panel);
  end_menu_button(button);
}
}  // namespace

void show_scene_rows(RenderSettingsWire &render_settings, const PanelContext &panel) {
  const Localizer &localizer = panel.localizer;

  section_with_help("scene-create", [&] { show_scene_add_button(panel); });

  // The widgets below change this copy, which is compared with the original at the end.
  RenderSettingsWire settings = render_settings;
  const std::vector<SceneCameraEntry> cameras = list_scene_cameras(panel.document.model.objects);
  // Worked out before the combo is drawn, so a camera picked in this frame shows in the closed
  // combo from the next one.
  const std::string shown = view_label(localizer, settings.scene_camera_id, cameras);

  muted_label(tr(localizer, "scene-node-view"));
  section_with_help("scene-view", [&] {
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    // The closed text is drawn by the combo itself; "##" keeps a camera
    // name from becoming part of the id.
    const bool open = ImGui::BeginCombo("##scene-camera-view", shown.c_str());
    (void)attach_hover_help_text(last_item_response(false), tr(localizer, "scene-help-view"));
    if (open) {
      (void)show_camera_view_options(settings.scene_camera_id, localizer, cameras);
      ImGui::EndCombo();
    }
  });

  section_with_help("scene-light", [&] {
    (void)show_scene_lights_toggle(settings.uses_scene_lights, settings.is_studio_renderer_enabled, localizer);
    (void)attach_hover_help_text(last_item_response(false), tr(localizer, "scene-help-light"));
  });

  // This comparison catches a change from either the combo or the checkbox, which is why their
  // results are ignored above. Without a difference the caller's settings aren't written.
  if (!(settings == render_settings)) render_settings = std::move(settings);
}

}  // namespace rulka::ui
