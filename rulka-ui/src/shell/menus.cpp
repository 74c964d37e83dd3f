/*
 * Draws the menu bar with its menus, the recent-projects list, the import and export popup and the
 * undo and redo buttons. File and exchange entries push to the shell's queue, and undo, mode
 * changes and commands go into the request queue as values. Interface flags, the grid subdivision
 * and the studio switch are instead written through references on the spot. Where help is offered,
 * the click is read from the response that the help calls return and not from the widget itself.
 */
#include "rulka/ui/shell/menus.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <utility>

#include "rulka/base/utf8.hpp"
#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/edit/history_labels.hpp"
#include "rulka/core/scene/svg_shapes_import.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/shortcut_keys.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/shell/shortcuts.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/popups.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {
void show_edit_menu(const Document& document, RequestQueue& requests, const Localizer& localizer);
std::optional<InterchangeRequest> show_export_submenu(const Localizer& localizer);
void show_file_menu(const std::vector<std::filesystem::path>& recent_projects, bool has_file_path, ShellRequests& shell,
                    const Localizer& localizer);
void show_grid_menu(std::uint32_t& grid_subdivisions, const Localizer& localizer);
void show_interface_menu(bool& animated_buttons, bool& viewport_info, bool& video_feedback, const Localizer& localizer);
void show_menus(UiState& ui);
void show_mode_menu(RenderSettingsWire& render_settings, const PanelContext& panel);
}  // namespace

namespace {

// A menu entry with an optional shortcut text, drawn in the weak colour
// after the label. Labels are drawn as written: ids are pushed separately.
bool menu_entry(const std::string& label, const char* shortcut, bool selected, bool enabled) {
  // ImGui only draws the shortcut text and binds no key to it. The selected flag shows a tick and
  // is not changed by a click; a disabled entry returns false.
  return ImGui::MenuItem(label.c_str(), shortcut, selected, enabled);
}

std::string path_text(const std::filesystem::path& path) { return utf8_with_replacements(path.native()); }

constexpr float kRecentNameWidth = 360.0f;

}  // namespace

// These commands stay grey in the Actions menu whatever is selected; show_actions_menu asks here
// first and skips the availability check for them.
bool action_always_disabled(CommandId id) {
  using enum CommandId;
  for (const CommandId never :
       {resize, rotate, smart_poly, apply_material, clear_material, clear_paint, clear_appearance}) {
    if (id == never) return true;
  }
  return false;
}

void show_menu_bar(UiState& ui) {
  // The bar and the menus opened from it take the menu look; the rest of the
  // frame keeps its own.
  ImGuiStyle& style = ImGui::GetStyle();
  // The whole style is saved and put back because it is changed in place, outside ImGui's push and
  // pop stack. An early return before the restore would leave the menu look on the rest of the
  // interface.
  const ImGuiStyle saved = style;
  apply_menu_style(style);
  // The menus open as windows of their own and would take the bar's thin
  // padding (1 point high), so that their last entry touches the edge.
  style.WindowPadding = ImVec2(8.0f, 6.0f);
  if (ImGui::BeginMenuBar()) {
    show_menus(ui);
    ImGui::EndMenuBar();
  }
  style = saved;
}

namespace {

// A menu of the bar is at most as tall as the room below the bar: a longer
// one scrolls instead of being pushed up over the bar and its neighbours.
bool begin_bar_menu(const std::string& label) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImGuiStyle& style = ImGui::GetStyle();
  // With the viewport ending at 800, the cursor at 1, a frame height of 20 and a safe padding of
  // 3, top is 21 and the menu may be 776 high. In a very low window the room could shrink to
  // nothing, so four frame heights are the least it gets.
  const float top = ImGui::GetCursorScreenPos().y + ImGui::GetFrameHeight();
  const float room = viewport->Pos.y + viewport->Size.y - top - style.DisplaySafeAreaPadding.y;
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f),
                                      ImVec2(FLT_MAX, std::max(room, 4.0f * ImGui::GetFrameHeight())));
  return ImGui::BeginMenu(label.c_str());
}

void show_menus(UiState& ui) {
  const Localizer& localizer = ui.localizer;
  if (begin_bar_menu(tr(localizer, "menu-file"))) {
    show_file_menu(ui.session.recent_projects, ui.session.has_file_path, ui.shell, localizer);
    ImGui::EndMenu();
  }
  if (begin_bar_menu(tr(localizer, "menu-edit"))) {
    show_edit_menu(ui.document(), ui.session.requests, localizer);
    ImGui::EndMenu();
  }
  if (begin_bar_menu(tr(localizer, "menu-interface"))) {
    show_interface_menu(ui.view.preferences.animated_buttons, ui.view.preferences.viewport_info,
                        ui.view.preferences.video_feedback, localizer);
    ImGui::EndMenu();
  }
  if (begin_bar_menu(tr(localizer, "menu-mode"))) {
    // The entries edit the session's working copy of the render settings, not the document.
    show_mode_menu(ui.session.render_settings, panel_context(ui));
    ImGui::EndMenu();
  }
  if (begin_bar_menu(tr(localizer, "menu-actions"))) {
    show_actions_menu(panel_context(ui), ui.help.help_mode);
    ImGui::EndMenu();
  }
  if (begin_bar_menu(tr(localizer, "menu-grid"))) {
    show_grid_menu(ui.tools.grid_subdivisions, localizer);
    ImGui::EndMenu();
  }
}
}  // namespace

// --- File ---------------------------------------------------------------------

namespace {
// One File entry raising `command`; "Ctrl+" + key text as its shortcut.
void add_file_menu_item(ShellRequests& shell, const Localizer& localizer, std::string_view message_id,
                        std::string_view key_text, FileCommand command, bool enabled) {
  // The key text is appended to Ctrl+, so Shift+S shows as Ctrl+Shift+S. An empty key text gives a
  // null shortcut and nothing is drawn for it. The message id serves as the ImGui id scope, so two
  // entries with the same translation stay apart.
  const std::string label = tr(localizer, message_id);
  const std::string shortcut = key_text.empty() ? std::string() : "Ctrl+" + std::string(key_text);
  ImGui::PushID(message_id.data(), message_id.data() + message_id.size());
  if (menu_entry(label, shortcut.empty() ? nullptr : shortcut.c_str(), false, enabled)) {
    shell.push(std::move(command));
  }
  ImGui::PopID();
}

void show_file_menu(const std::vector<std::filesystem::path>& recent_projects, bool has_file_path, ShellRequests& shell,
                    const Localizer& localizer) {
  add_file_menu_item(shell, localizer, "file-new", "N", FileCommand{FileCommandKind::New, {}}, true);
  add_file_menu_item(shell, localizer, "file-open", "O", FileCommand{FileCommandKind::Open, {}}, true);
  if (ImGui::BeginMenu(tr(localizer, "file-open-recent").c_str())) {
    show_recent_menu(recent_projects, shell, localizer);
    ImGui::EndMenu();
  }
  ImGui::Separator();
  add_file_menu_item(shell, localizer, "file-close", "W", FileCommand{FileCommandKind::Close, {}}, true);
  add_file_menu_item(shell, localizer, "file-save", "S", FileCommand{FileCommandKind::Save, {}}, true);
  // "Shift+S", as every other shortcut text writes Shift (Ctrl+Shift+Z).
  add_file_menu_item(shell, localizer, "file-save-as", "Shift+S", FileCommand{FileCommandKind::SaveAs, {}}, true);
  // Revert needs a file to go back to, so it is grey for a project without a path.
  add_file_menu_item(shell, localizer, "file-revert", "", FileCommand{FileCommandKind::Revert, {}}, has_file_path);
  ImGui::Separator();
  if (ImGui::BeginMenu(tr(localizer, "menu-export").c_str())) {
    // The submenu reports its choice instead of pushing it, so one frame brings at most one
    // request here.
    if (const auto request = show_export_submenu(localizer)) shell.push(*request);
    ImGui::EndMenu();
  }
  ImGui::Separator();
  add_file_menu_item(shell, localizer, "file-quit", "Q", FileCommand{FileCommandKind::Quit, {}}, true);
}
}  // namespace

void show_recent_menu(const std::vector<std::filesystem::path>& recent, ShellRequests& shell,
                      const Localizer& localizer) {
  for (std::size_t i = 0; i < recent.size(); ++i) {
    // A file name is shown as written: "##" or "%" in it are text, so the
    // entry is an unlabelled selectable with the name drawn beside it, and
    // its id is its index.
    const std::string name = recent[i].has_filename() ? path_text(recent[i].filename()) : std::string();
    // A long name is cut: the submenu would otherwise grow as wide as the
    // window and cover the File menu. The tooltip has the whole path.
    const std::string shown = fit_text(ImGui::GetFont(), ImGui::GetFontSize(), name, kRecentNameWidth);
    // The index as id also keeps apart two files of the same name from different folders.
    ImGui::PushID(static_cast<int>(i));
    // The last argument is false so that text after ## counts in the width as well; the selectable
    // then matches the drawn name.
    const ImVec2 text_size = ImGui::CalcTextSize(shown.c_str(), shown.c_str() + shown.size(), false);
    const ImVec2 start = ImGui::GetCursorPos();
    const bool clicked = ImGui::Selectable("##recent", false, 0, ImVec2(text_size.x, 0.0f));
    // Asked before the name is submitted below, because the name then becomes the last item.
    if (ImGui::IsItemHovered()) {
      show_tooltip_text(path_text(recent[i]));
    }
    ImGui::SetCursorPos(start);
    ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
    ImGui::PopID();
    if (clicked) shell.push(FileCommand{FileCommandKind::OpenPath, recent[i]});
  }
  ImGui::Separator();
  add_file_menu_item(shell, localizer, "file-clear-recent", "", FileCommand{FileCommandKind::ClearRecent, {}},
                     !recent.empty());
}

namespace {
std::optional<InterchangeRequest> show_export_submenu(const Localizer& localizer) {
  using enum InterchangeRequest;
  // Text and request are paired here, so the rows can be reordered freely, unlike those of
  // show_import_export_popup.
  constexpr std::array<std::pair<const char*, InterchangeRequest>, 5> kEntries{{
      {"menu-export-obj", obj_textured},
      {"menu-export-obj-colors", obj_vertex_colors},
      {"menu-export-usdz", usdz},
      {"menu-export-stl", stl},
      {"menu-export-glb", glb},
  }};
  std::optional<InterchangeRequest> chosen;
  for (const auto& [id, request] : kEntries) {
    if (menu_entry(tr(localizer, id), nullptr, false, true)) chosen = request;
  }
  return chosen;
}
}  // namespace

void show_import_export_popup(ShellRequests& shell, const Localizer& localizer) {
  // The row number is cast to InterchangeRequest when a row is clicked, so the rows must keep that
  // enum's order.
  constexpr std::array<std::pair<const char*, const char*>, 7> kRows{{
      {"\uE20C", "svg-import"},
      {"\uE390", "export-obj-texture"},
      {"\uE3DC", "export-obj-colors"},
      {"\uEC7C", "export-usdz"},
      {"\uEC7C", "export-stl"},
      {"\uE1DA", "export-glb"},
      {"\uE2CA", "export-viewport-png"},
  }};
  // An empty item that holds the popup at least 232 points wide; the row buttons then fill the
  // width available.
  ImGui::Dummy(ImVec2(232.0f, 0.0f));
  ImGui::TextUnformatted(tr(localizer, "toolbar-import-export").c_str());
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 8.0f));
  for (std::uint8_t code = 0; code < kRows.size(); ++code) {
    if (code == 1) ImGui::Separator();
    const IconText icon = icon_text_regular(kRows[code].first);
    const std::string label = "   " + tr(localizer, kRows[code].second);
    ImGui::PushID(code);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The label begins with ##, so the button draws no text of its own and just takes the click.
    // Icon and caption are painted over it from pos, which is read before the button moves the
    // cursor.
    if (ImGui::Button(("##row" + label).c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 28.0f))) {
      shell.push(static_cast<InterchangeRequest>(code));
      ImGui::CloseCurrentPopup();
    }
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ImU32 color = ImGui::GetColorU32(ImGuiCol_Text);
    ImFont* font = icon.font != nullptr ? icon.font : ImGui::GetFont();
    // A 16-point icon in a 28-point row is centred at (28 - 16) / 2 = 6. The caption is centred
    // from the current font size in the same way, for example at 7.5 for a size of 13, and its
    // three leading spaces help keep it clear of the icon.
    painter.AddText(font, 16.0f, ImVec2(pos.x + 8.0f, pos.y + 6.0f), color, icon.text.c_str());
    painter.AddText(ImVec2(pos.x + 20.0f, pos.y + (28.0f - ImGui::GetFontSize()) * 0.5f), color, label.c_str());
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

// Replaces any earlier source with the file's name, stem and bytes, which are moved in, and starts
// it with the session's present import options. The values are given by position, so their order
// must match the fields of SvgImportSource.
void set_svg_import_source(UiState& ui, std::string file_name, std::string file_stem,
                           std::vector<std::uint8_t> contents) {
  const SvgImportOptions& options = ui.session.svg_import_options;
  ui.session.svg_import_source =
      SvgImportSource{std::move(file_name), std::move(file_stem), std::move(contents),  options.curve_quality,
                      options.width,        options.depth,        options.combine_paths};
}

// --- Edit and history -----------------------------------------------------------

namespace {
// Undo and redo, as requests.
void show_edit_menu(const Document& document, RequestQueue& requests, const Localizer& localizer) {
  // Redo is drawn only if Undo was not chosen in this frame, so one call pushes at most one
  // request. An empty undo or redo history greys its entry.
  if (menu_entry(tr(localizer, "menu-undo"), "Ctrl+Z", false, undo_depth(document) != 0)) {
    requests.push(request::Undo{});
  } else if (menu_entry(tr(localizer, "menu-redo"), "Ctrl+Shift+Z", false, redo_depth(document) != 0)) {
    requests.push(request::Redo{});
  }
}
}  // namespace

// Names the step that would be undone by placing its translated label in the action slot of the
// message; with no label it falls back to the plain menu text.
std::string undo_step_text(const Document& document, const Localizer& localizer) {
  if (const auto label = undo_label(document)) {
    return tr_with_string(localizer, "history-undo-action", "action", tr(localizer, *label));
  }
  return tr(localizer, "menu-undo");
}

std::string redo_step_text(const Document& document, const Localizer& localizer) {
  if (const auto label = redo_label(document)) {
    return tr_with_string(localizer, "history-redo-action", "action", tr(localizer, *label));
  }
  return tr(localizer, "menu-redo");
}

// In help mode both buttons are live even with an empty history, since a disabled button could not
// be clicked for its help. The response passes through mark_help_target and attach_hover_help_text
// before the click is read, so a click taken for help pushes no request.
void show_history_controls(const Document& document, RequestQueue& requests, bool help_mode,
                           const Localizer& localizer) {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  const auto glyph_button = [&](const char* id, const char* glyph, bool enabled) {
    const IconText icon = icon_text_regular(glyph);
    if (icon.font != nullptr) ImGui::PushFont(icon.font);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button((icon.text + "##" + id).c_str());
    ImGui::EndDisabled();
    if (icon.font != nullptr) ImGui::PopFont();
    return clicked;
  };
  const std::string undo_text = undo_step_text(document, localizer);
  bool clicked = glyph_button("undo", "\uE08A", help_mode || undo_depth(document) != 0);
  ItemResponse response = mark_help_target(context, last_item_response(clicked), "undo");
  response = attach_hover_help_text(response, undo_text);
  if (response.clicked) requests.push(request::Undo{});

  ImGui::SameLine();
  const std::string redo_text = redo_step_text(document, localizer);
  clicked = glyph_button("redo", "\uE08C", help_mode || redo_depth(document) != 0);
  response = mark_help_target(context, last_item_response(clicked), "redo");
  response = attach_hover_help_text(response, redo_text);
  if (response.clicked) requests.push(request::Redo{});

  // No third, history button: there is no history list for it to open, and
  // a button that does nothing when clicked only misleads.
}

// --- Interface, Mode, Actions, Grid ---------------------------------------------

namespace {
// These are preferences and not document data, so the checkboxes write to them directly and no
// request is pushed.
void show_interface_menu(bool& animated_buttons, bool& viewport_info, bool& video_feedback,
                         const Localizer& localizer) {
  add_checkbox(tr(localizer, "menu-animated-buttons").c_str(), &animated_buttons);
  add_checkbox(tr(localizer, "menu-viewport-info").c_str(), &viewport_info);
  add_checkbox(tr(localizer, "menu-video-feedback").c_str(), &video_feedback);
}

void show_mode_menu(RenderSettingsWire& render_settings, const PanelContext& panel) {
  const Localizer& localizer = panel.localizer;
  // No key is bound to the Edit entry (Ctrl+E does nothing), so it shows none.
  (void)menu_entry(tr(localizer, "menu-edit-mode"), nullptr, true, true);
  if (menu_entry(tr(localizer, "menu-toggle-studio"), "Tab", false, true)) {
    render_settings.is_studio_renderer_enabled = !render_settings.is_studio_renderer_enabled;
  }
  ImGui::Separator();
  if (menu_entry(tr(localizer, "menu-cycle-components"), "Space", false, true)) {
    panel.requests.push(request::SwitchSelectionMode{next_cycle_mode(SelectionMode{panel.document.selection.mode})});
  }
  constexpr std::array<std::tuple<const char*, const char*, SelectionMode>, 6> kModes{{
      {"selection-vertex", "1", SelectionMode::vertex},
      {"selection-edge", "2", SelectionMode::edge},
      {"selection-face", "3", SelectionMode::face},
      {"selection-object", "4", SelectionMode::object},
      {"selection-paint", "P", SelectionMode::paint},
      {"selection-camera", nullptr, SelectionMode::camera},
  }};
  // The tick marks the document's current mode. Choosing that mode again still pushes a request.
  for (const auto& [id, key, mode] : kModes) {
    if (menu_entry(tr(localizer, id), key, panel.document.selection.mode == mode, true))
      panel.requests.push(request::SwitchSelectionMode{mode});
  }
}
}  // namespace

void show_actions_menu(const PanelContext& panel, bool help_mode) {
  const Localizer& localizer = panel.localizer;
  const Document& document = panel.document;
  (void)menu_entry("\u2610  " + tr(localizer, "menu-merge-to-center"), nullptr, false, false);
  ImGui::Separator();

  // Collapsing needs vertex mode and at least two selected vertices.
  const bool collapse_enabled =
      document.selection.mode == SelectionMode::vertex && document.selection.vertex_ids.size() > 1;
  // Help mode keeps the entry live so that it can be clicked for its help; that is why the
  // condition is tested again before the request is pushed.
  bool clicked = menu_entry(tr(localizer, "shortcut-collapse-center"), "O", false, collapse_enabled || help_mode);
  ItemResponse response = mark_help_target(*ImGui::GetCurrentContext(), last_item_response(clicked), "action-merge");
  response = attach_hover_help(response, tr(localizer, "shortcut-collapse-center-help"));
  if (response.clicked && collapse_enabled) panel.requests.push(request::CollapseToCenter{});
  ImGui::Separator();

  for (const CommandDescriptor& row : command_table()) {
    const CommandId id = row.id;
    const std::string label = tr_or_fallback(localizer, format_action_title_key(row), row.label);
    const std::string shortcut(shortcut_label(row).value_or(""));
    const bool enabled = !action_always_disabled(id) && is_command_available(row, document, document.selection);
    // The command id is the scope, since two commands may translate to the same label.
    ImGui::PushID(static_cast<int>(id));
    clicked = menu_entry(label, shortcut.empty() ? nullptr : shortcut.c_str(), row.id == document.active_tool, enabled);
    ImGui::PopID();
    if (clicked) panel.requests.push(request::RunCommand{id});
  }
}

namespace {
// Offers the powers of two from 1 to 64 and writes the choice directly. A current value outside
// this list leaves all entries unticked.
void show_grid_menu(std::uint32_t& grid_subdivisions, const Localizer& localizer) {
  for (std::uint32_t value : {1u, 2u, 4u, 8u, 16u, 32u, 64u}) {
    if (menu_entry(tr_with_number(localizer, "menu-grid-subdivision", "subdivision", value), nullptr,
                   grid_subdivisions == value, true)) {
      grid_subdivisions = value;
    }
  }
}
}  // namespace

}  // namespace rulka::ui
