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

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/panel_context.hpp"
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

// The document, translations and request queue every panel is handed.
inline PanelContext panel_context(UiState& ui) { return {ui.document(), ui.localizer, ui.session.requests}; }

// --- Interface-side follow-ups of commands: they change the interface state only.

// Why the core refused a command, as the status line says it: a limit the
// document would pass as its Fluent message with the size and the limit,
// anything else as the core's text.
std::string command_failure_message(const UiState& ui, const CommandFailure& failure);
// The status line shows why the core refused a command.
void report_command_failure(UiState& ui, const CommandFailure& failure);
// True when `outcome` changed the document; a failure is reported.
bool report_outcome(UiState& ui, const EditOutcome& outcome);
// An explicit Apply used up the tool's values: they are no longer pending,
// and a second Apply repeats the edit on purpose.
void mark_tool_applied(ToolOptions& tools, PendingTool tool);
// A released handle drag committed the tool's values: Apply has nothing new
// to do until a value, the document or the selection changes, so a click
// cannot repeat the drag unseen.
void mark_tool_committed(ToolOptions& tools, PendingTool tool, const Document& document);

// Ends a live viewport drag.
void end_viewport_drag(ViewState& view);
// Closes the library window; a request in progress is cancelled. Every
// selection change made from the interface does this.
void dismiss_library_view(LibraryWindowState& library, ShellRequests& shell);
// The readouts of the subdivision level and of the selected edges' crease.
void refresh_subdivision_readouts(ToolOptions& tools, const Document& document);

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
// The stored preferences, at start-up and when a new document's state is
// made.
void set_preferences(ViewState& view, const InterfacePreferences& preferences);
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

// What the shell reports of the library requests its worker runs; each
// changes the library page only.
// What a request is to the page: a page of the list, a thumbnail, or any
// other (publish, delete, sign-in, download ...).
enum class LibraryRequestKind : std::uint8_t { list, thumbnail, other };
LibraryRequestKind library_request_kind(const library::LibraryRequest& request);
// A request of `kind` went to the worker: the page is busy unless it asked
// for a thumbnail; a list clears an earlier failure, and any other request
// clears the status.
void library_request_sent(LibraryWindowState& library, LibraryRequestKind kind);
// A request waits behind the one in flight: the page is busy.
void library_request_waiting(LibraryWindowState& library);
// The request in flight was told to stop: the page says so, as a failure.
void library_request_cancelled(LibraryWindowState& library);
// A request that could not be sent, or a reply's outcome: its message id
// as the page's status.
void set_library_status(LibraryWindowState& library, std::string_view message_id);
// A reply came: the page is no longer busy, signed in as `user` or not.
void library_reply_received(LibraryWindowState& library, std::optional<Uuid> user);
// A reply that failed: the page says why, with what the back end said and
// how long it asked to wait, when it did.
void library_reply_failed(LibraryWindowState& library, std::string_view message_id, std::string server_words = {},
                          std::optional<std::uint32_t> retry_seconds = std::nullopt);
// A record's thumbnail as a texture, or none when it could not be decoded
// (it is not asked for again).
void set_library_thumbnail(LibraryWindowState& library, const Uuid& record_id, std::optional<GuiImage> image);
// Whether the library has a back end to talk to.
void set_library_configured(LibraryWindowState& library, bool configured);
// The page shows again (a project downloaded from it was opened).
void show_library_view(LibraryWindowState& library);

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
