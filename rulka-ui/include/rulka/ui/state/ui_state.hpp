#pragma once
// UiState: the one record of the interface. It owns the editor document and
// everything the interface remembers between frames, in one record per area
// (state/ui_areas.hpp): the document session, tool options, timeline,
// library page, path render, UV panel, view flags, help, caches and the
// requests to the shell. Main thread only. Panels read the document through
// `document()` (const) and change it only by requests (requests.hpp), which
// the commit step applies after the GUI pass.
//
//   UiState ui = UiState::create(std::move(model));
//   set_recent_projects(ui, has_path, recent);
#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

struct UiState {
  DocumentSession session;
  ToolOptions tools;
  TimelineState timeline;
  LibraryWindowState library;  // moves into the next UiState on a new document
  PathRenderState path_render;
  UvPanelState uv;
  ViewState view;
  HelpWindowState help;
  UiCaches caches;
  ShellRequests shell;
  Localizer localizer;

  // Every field at its initial value, holding `editor_model` as the document.
  static UiState create(ProjectModel editor_model);

  const Document& document() const { return session.document(); }
};

// --- Interface-side follow-ups of commands: they change the interface state only.

// The selection mode mirror := the document's mode.
void mirror_selection_mode(UiState& ui);
// Ends a live viewport drag.
void end_viewport_drag(ViewState& view);
// Closes the library window; a request in progress is cancelled. Every
// selection change made from the interface does this.
void dismiss_library_view(LibraryWindowState& library, ShellRequests& shell);
// The subdivision level every selected object shares; none when the
// selection is empty or the levels differ.
std::optional<std::uint8_t> common_subdivision_level(const Document& document);
// The readouts of the subdivision level and of the selected edges' crease.
void refresh_subdivision_readouts(ToolOptions& tools, const Document& document);
// The inset amount the apply and the inset handle use, and whether the
// faces are inset as one region.
struct InsetAmount {
  float amount = 0.0f;
  bool as_region = false;
};
InsetAmount clamp_inset_amount(const UiState& ui);

// --- What the shell hands back after a frame; it changes the interface
// state only through these and the setters of the areas' own headers
// (set_environment_list, set_svg_import_source, set_path_render_result, the
// library page's apply_library_page).

// Stores the flag and replaces the recent-projects list.
void set_recent_projects(UiState& ui, bool has_file_path, std::vector<std::filesystem::path> paths);
// A message of the shell's own (an id, translated here) in the status line.
void set_status_message(UiState& ui, std::string_view message_id);
// Whether a long edit computes off the frame (commit/long_edit.hpp); the
// document then changes only when it commits.
bool long_edit_running(const UiState& ui);
// The status line's answer to a change asked for while a long edit runs,
// counted as a refusal.
void refuse_during_long_edit(UiState& ui);
// The readouts of the viewport info: the frame timings and the path-traced
// preview's progress.
void set_frame_timing(ViewState& view, const FrameTimingReadout& timing);
void set_path_preview_progress(ViewState& view, const PathPreviewProgress& progress);
// The lathe profile point under the pointer this frame, or none.
void set_lathe_hover_point(ToolOptions& tools, std::optional<Vector2> point);
// The available HDR environments (at start-up, for a new document, after an
// import).
void set_environment_list(UiState& ui, std::vector<std::string> names);

// --- What the shell reads for the renderer.

// The transform gizmo of the selection as the camera sees it, none while the
// timeline plays; kept until the document, selection, pose, centre, axes or
// (for view axes) the camera change.
std::optional<TransformFrame> compute_transform_gizmo(const UiState& ui, const ViewAxes& camera);

// list_available_commands for the document and its own selection, kept
// until either changes.
const std::vector<const CommandDescriptor*>& available_commands(const UiState& ui);
// The grid's axis labels: +X, -X, +Z, -Z, +Y, -Y.
std::array<std::string, 6> translate_grid_labels(const UiState& ui);

// The library page size: a full page means more may follow.
inline constexpr std::size_t kLibraryPageSize = 24;

// Applies a search reply. A reply for another query than the one now in the
// search field changes nothing. Page 0 replaces the list (keeping only
// thumbnails of records whose "modified_at" and "thumbnail_path" did not
// change); a later page appends the records not yet listed.
void apply_library_page(LibraryWindowState& library, std::string_view query, std::uint64_t page,
                        std::vector<library::Record> records);
// Page 0 of the current query replaces any pending request.
void request_library_refresh(LibraryWindowState& library, ShellRequests& shell);
// Moves the records, search texts and form texts of `from` into `to` (a new
// document's state); everything else of the library page starts over.
void carry_over_library_state(LibraryWindowState& from, LibraryWindowState& to);

// Makes `id` the document's id through one project-identity edit; nothing
// when it already is.
void set_published_document_id(UiState& ui, const Uuid& id);

RenderSettingsWire clone_render_settings(const RenderSettingsWire& settings);

// Hands the timeline's pose to the document as its animation cursor (none
// while the timeline is closed or has no clip).
void apply_timeline_preview(UiState& ui);

// Builds the help label map once, then publishes the help state.
void publish_help_each_frame(UiState& ui, ImGuiContext& context);
// Flips help mode: on opens the "helpMode" topic, off clears the topic.
void toggle_help_mode(UiState& ui, ImGuiContext& context);

}  // namespace rulka::ui
