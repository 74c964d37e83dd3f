/*
 * Changes and reads the UI's central state: session status, cached per-frame results, the library
 * window, timeline preview, help mode and tool readouts. Document changes are not made here
 * directly; functions push requests onto a queue, while status and window flags are written at
 * once. Costly results sit in caches keyed by document revision and selection stamp, and are
 * recomputed when a key differs. Library calls follow a request's life: sent or waiting marks the
 * window busy, a received reply clears that, and the page, thumbnail or failure functions store
 * the outcome.
 */
#include "rulka/ui/state/ui_state.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <utility>
#include <variant>

#include "rulka/core/animation/animation_sampling.hpp"
#include "rulka/core/command/availability.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/command/subdivision_commands.hpp"
#include "rulka/core/command/tool_previews.hpp"
#include "rulka/core/command/transform_frame.hpp"
#include "rulka/core/document/animation_cursor_ops.hpp"

namespace rulka::ui {

UiState UiState::create(ProjectModel editor_model) {
  // Member initialisers hold every other initial value; the working copy of
  // the render settings starts at the defaults, not the document's own, and
  // the first frame replaces it.
  UiState ui;
  ui.session.editor_ = create_editor(std::move(editor_model));
  ui.session.render_settings = default_render_settings();
  ui.localizer = Localizer::create();
  return ui;
}

void set_recent_projects(UiState& ui, bool has_file_path, std::vector<std::filesystem::path> paths) {
  ui.session.has_file_path = has_file_path;
  ui.session.recent_projects = std::move(paths);
}

void set_status_message(UiState& ui, std::string_view message_id) {
  ui.session.status_line = tr(ui.localizer, message_id);
}

bool long_edit_running(const UiState& ui) { return ui.session.long_edit.has_value(); }

void refuse_during_long_edit(UiState& ui) {
  // Without a running long edit the command name is empty, but the message is still set and the
  // refusal still counted.
  const std::string command = ui.session.long_edit ? ui.session.long_edit->command : std::string();
  ui.session.status_line = tr_with_string(ui.localizer, "long-edit-busy", "command", command);
  // The counter moves even when the message text is the same as before, so a repeated refusal can
  // still be told apart.
  ++ui.session.refusal_count;
}

void set_frame_timing(ViewState& view, const FrameTimingReadout& timing) { view.frame_timing = timing; }

void set_path_preview_progress(ViewState& view, const PathPreviewProgress& progress) {
  view.path_preview_progress = progress;
}

void set_preferences(ViewState& view, const InterfacePreferences& preferences) { view.preferences = preferences; }

void set_environment_list(UiState& ui, std::vector<std::string> names) { ui.session.environments = std::move(names); }

namespace {

// Bit for bit, so that a sign of zero or a NaN never passes for unchanged.
bool same_view_axes(const ViewAxes& a, const ViewAxes& b) {
  const std::array<float, 9> left{a.x.x, a.x.y, a.x.z, a.y.x, a.y.y, a.y.z, a.z.x, a.z.y, a.z.z};
  const std::array<float, 9> right{b.x.x, b.x.y, b.x.z, b.y.x, b.y.y, b.y.z, b.z.x, b.z.y, b.z.z};
  return std::ranges::equal(
      left, right, [](float p, float q) { return std::bit_cast<std::uint32_t>(p) == std::bit_cast<std::uint32_t>(q); });
}

}  // namespace

std::optional<TransformFrame> compute_transform_gizmo(const UiState& ui, const ViewAxes& camera) {
  // Playback yields no gizmo and leaves the memo alone, so a matching result can be reused once it
  // stops.
  if (ui.timeline.playing) return std::nullopt;
  const Document& document = ui.document();
  TransformGizmoMemo& memo = ui.caches.transform_gizmo_memo;
  const std::uint64_t selection_stamp = selection_change_stamp(document.selection);
  // The memo holds only while every input of the computation matches, so a new input must be added
  // both to this test and to the stores below. The camera counts only in view space: orbiting with
  // another axis space still returns the stored frame.
  if (memo.filled && memo.selection_stamp == selection_stamp && memo.revision == document.revision &&
      memo.center == ui.view.transform_center && memo.axis == ui.view.transform_axis &&
      (ui.view.transform_axis != TransformAxisSpace::view || same_view_axes(memo.view, camera)) &&
      memo.animation_cursor == document.animation_cursor && memo.transform_overrides == document.transform_overrides) {
    return memo.frame;
  }
  memo.frame = compute_transform_frame(document, ui.view.transform_center, ui.view.transform_axis, camera);
  memo.revision = document.revision;
  memo.center = ui.view.transform_center;
  memo.axis = ui.view.transform_axis;
  memo.view = camera;
  memo.selection_stamp = selection_stamp;
  memo.animation_cursor = document.animation_cursor;
  memo.transform_overrides = document.transform_overrides;
  memo.filled = true;
  // Counts real computations only; a memo hit returns earlier.
  ++memo.computations;
  return memo.frame;
}

// The returned reference points into the memo. A later call after a document or selection change
// replaces the contents, so pointers or iterators into the list must not be kept across calls.
const std::vector<const CommandDescriptor*>& available_commands(const UiState& ui) {
  const Document& document = ui.document();
  auto& memo = ui.caches.available_commands_memo;
  const std::uint64_t selection_stamp = selection_change_stamp(document.selection);
  if (!memo.filled || memo.revision != document.revision || memo.selection_stamp != selection_stamp) {
    memo.commands = list_available_commands(document, document.selection);
    memo.revision = document.revision;
    memo.selection_stamp = selection_stamp;
    memo.filled = true;
  }
  return memo.commands;
}

std::array<std::string, 6> translate_grid_labels(const UiState& ui) {
  // The order is x, z, then y, positive before negative; callers index by position.
  return {tr(ui.localizer, "grid-positive-x"), tr(ui.localizer, "grid-negative-x"),
          tr(ui.localizer, "grid-positive-z"), tr(ui.localizer, "grid-negative-z"),
          tr(ui.localizer, "grid-positive-y"), tr(ui.localizer, "grid-negative-y")};
}

namespace {

const library::Record* find_record(const std::vector<library::Record>& records, const Uuid& id) {
  for (const library::Record& record : records) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

// A cached thumbnail stays only when its record is in the reply and the old
// list held it with the same "modified_at" and "thumbnail_path".
void prune_library_thumbnails(LibraryWindowState& library, const std::vector<library::Record>& reply) {
  // The iterator advances through next or through erase's return value, since erasing invalidates
  // the current one.
  for (auto it = library.library_thumbnails.begin(); it != library.library_thumbnails.end();) {
    const library::Record* fresh = find_record(reply, it->first);
    // Compares against the list still held, so this must run before the reply replaces
    // library_records.
    const library::Record* old = find_record(library.library_records, it->first);
    const bool keep = fresh != nullptr && old != nullptr && fresh->modified_at == old->modified_at &&
                      fresh->thumbnail_path == old->thumbnail_path;
    it = keep ? std::next(it) : library.library_thumbnails.erase(it);
  }
}

}  // namespace

void apply_library_page(LibraryWindowState& library, std::string_view query, std::uint64_t page,
                        std::vector<library::Record> records) {
  // A reply for a search text that has since changed is dropped whole, leaving list, page and
  // flags untouched.
  if (query != library.library_query) return;
  // A full page is taken to mean more may follow. If the total is an exact multiple of the page
  // size, one further request brings an empty page and clears the flag.
  library.library_has_more = records.size() == kLibraryPageSize;
  library.library_loaded_query = std::string(query);
  library.library_page = page;
  if (page > 0) {
    // Later pages are appended, and records already listed are skipped, as happens when entries
    // shift between pages while the user scrolls.
    IdSet listed;
    for (const library::Record& record : library.library_records) listed.insert(record.id);
    for (library::Record& record : records) {
      // Also drops a repeat within the reply itself.
      if (listed.insert(record.id).second) library.library_records.push_back(std::move(record));
    }
    return;
  }
  prune_library_thumbnails(library, records);
  library.library_records = std::move(records);
  // A new first page forgets failed thumbnails along with the old list, while a later page keeps
  // them.
  library.library_failed_thumbnails.clear();
}

void request_library_refresh(LibraryWindowState& library, ShellRequests& shell) {
  library.library_page = 0;
  // Holds off further pages until the first page's reply sets the flag again. The old records stay
  // listed meanwhile.
  library.library_has_more = false;
  shell.push(library::LibraryRequest(library::request::List{library.library_query, 0}));
}

// Moves the texts and the list out of the old state, which must not be relied on for them
// afterwards.
void carry_over_library_state(LibraryWindowState& from, LibraryWindowState& to) {
  // The list, the search and the form texts survive; requests, status,
  // thumbnails, flags and the tab start over, and the form reloads from the
  // new document. Sign-in state returns with the next reply.
  to.library_records = std::move(from.library_records);
  to.library_query = std::move(from.library_query);
  to.library_loaded_query = std::move(from.library_loaded_query);
  to.publish_title = std::move(from.publish_title);
  to.publish_author = std::move(from.publish_author);
  to.publish_tags = std::move(from.publish_tags);
  to.publish_summary = std::move(from.publish_summary);
  to.publish_license = std::move(from.publish_license);
  to.library_form_revision.reset();
}

LibraryRequestKind library_request_kind(const library::LibraryRequest& request) {
  if (std::holds_alternative<library::request::List>(request)) return LibraryRequestKind::list;
  if (std::holds_alternative<library::request::Thumbnail>(request)) return LibraryRequestKind::thumbnail;
  return LibraryRequestKind::other;
}

void library_request_sent(LibraryWindowState& library, LibraryRequestKind kind) {
  // Thumbnail requests leave all three fields alone, so background image loading neither shows as
  // busy nor wipes a message. A list request clears the failure flag but keeps the status; other
  // requests do the reverse.
  if (kind != LibraryRequestKind::thumbnail) library.library_busy = true;
  if (kind == LibraryRequestKind::list) library.library_failed = false;
  if (kind == LibraryRequestKind::other) library.library_status.reset();
}

void library_request_waiting(LibraryWindowState& library) { library.library_busy = true; }

void library_request_cancelled(LibraryWindowState& library) {
  library.library_failed = true;
  // The busy flag is not touched here; library_reply_received is what clears it.
  set_library_status(library, "library-cancelled");
}

void set_library_status(LibraryWindowState& library, std::string_view message_id) {
  library.library_status = std::string(message_id);
  // Server words and a retry time belong to an earlier failure and would otherwise be shown with
  // the new message.
  library.library_status_words.clear();
  library.library_status_seconds.reset();
}

void library_reply_received(LibraryWindowState& library, std::optional<Uuid> user) {
  library.library_busy = false;
  // Each reply overwrites the user, so one without a user clears the stored value.
  library.library_user = user;
}

void library_reply_failed(LibraryWindowState& library, std::string_view message_id, std::string server_words,
                          std::optional<std::uint32_t> retry_seconds) {
  // Sets the failure flag and all three status parts together, but does not end the busy state.
  library.library_failed = true;
  library.library_status = std::string(message_id);
  library.library_status_words = std::move(server_words);
  library.library_status_seconds = retry_seconds;
}

void set_library_thumbnail(LibraryWindowState& library, const Uuid& record_id, std::optional<GuiImage> image) {
  if (image) {
    library.library_thumbnails.insert_or_assign(record_id, std::move(*image));
  } else {
    // A failed load is remembered by id and removes no image already cached for that record.
    library.library_failed_thumbnails.insert(record_id);
  }
}

void set_library_configured(LibraryWindowState& library, bool configured) { library.library_configured = configured; }

void show_library_view(LibraryWindowState& library) { library.library_open = true; }

void set_published_document_id(UiState& ui, const Uuid& id) {
  // An unchanged id queues no edit.
  if (ui.document().model.id == id) return;
  ui.session.requests.push(request::Edit{DocumentEdit(edit::SetProjectIdentity{id})});
}

RenderSettingsWire clone_render_settings(const RenderSettingsWire& settings) { return settings; }

void apply_timeline_preview(UiState& ui) {
  // Runs before sampling, so a stopped timeline passes no clip time and the pose is requested with
  // current_frame alone.
  if (!ui.timeline.playing) {
    ui.timeline.playback_started = false;
    ui.timeline.current_clip_time.reset();
  }
  std::optional<AnimationCursor> cursor;
  if (ui.timeline.timeline_open && ui.timeline.target_clip) {
    AnimationCursor next;
    next.clip_id = *ui.timeline.target_clip;
    next.preview_pose = sample_clip_transforms(
        ui.document().model.animation, ui.document().model.objects, *ui.timeline.target_clip, ui.timeline.current_frame,
        ui.timeline.preview_all, ui.timeline.object_clips, ui.timeline.current_clip_time);
    next.frame = ui.timeline.current_frame;
    next.key_interpolation = ui.timeline.new_key_interpolation;
    next.auto_key = ui.timeline.auto_key;
    cursor = std::move(next);
  }
  // Pushed on every call, also with an empty cursor when the timeline is closed or has no target
  // clip, so the receiver learns that there is no preview.
  ui.session.requests.push(request::TimelinePreview{std::move(cursor)});
}

void publish_help_each_frame(UiState& ui, ImGuiContext& context) {
  // The label map is built once and then shared on each call; it is rebuilt only after the cached
  // pointer has been reset, for example when the labels' language changes.
  if (!ui.caches.help_labels)
    ui.caches.help_labels = std::make_shared<const HelpLabelMap>(build_help_label_map(ui.localizer));
  publish_help_state(context, ui.help.help_mode, ui.caches.help_labels);
}

void toggle_help_mode(UiState& ui, ImGuiContext& context) {
  ui.help.help_mode = !ui.help.help_mode;
  if (ui.help.help_mode) {
    ui.help.help_topic = "helpMode";
  } else {
    ui.help.help_topic.reset();
  }
  // Switching in either direction drops the stored window rectangle, then publishes at once so the
  // context does not keep the old mode until the next per-frame call.
  ui.help.help_window_rect.reset();
  publish_help_each_frame(ui, context);
}

std::string command_failure_message(const UiState& ui, const CommandFailure& failure) {
  // Only a limit failure carries a size and a limit to put into a translated message; other kinds
  // use their own text.
  if (failure.kind != CommandFailureKind::beyond_limit) return command_failure_text(failure);
  const MessageArguments arguments{{"size", failure.limit.size}, {"limit", failure.limit.limit}};
  return format_message(ui.localizer, document_limit_message_id(failure.limit.measure), arguments);
}

void report_command_failure(UiState& ui, const CommandFailure& failure) {
  ui.session.status_line = command_failure_message(ui, failure);
  ++ui.session.refusal_count;
}

// False covers both a failure, which is reported here, and a success that changed nothing. Callers
// that must tell them apart have to look at the outcome.
bool report_outcome(UiState& ui, const EditOutcome& outcome) {
  if (!outcome) {
    report_command_failure(ui, outcome.error());
    return false;
  }
  return outcome->changed;
}

void mark_tool_applied(ToolOptions& tools, PendingTool tool) {
  // Unlike mark_tool_committed, this leaves no mark of the document state behind.
  tools.pending_change(tool) = false;
  tools.tool_commit_mark.reset();
}

void mark_tool_committed(ToolOptions& tools, PendingTool tool, const Document& document) {
  tools.pending_change(tool) = false;
  // The mark records revision and selection as they are at the call, so it must follow the edit it
  // stands for.
  tools.tool_commit_mark = ToolOptions::ToolCommitMark{document.revision, selection_change_stamp(document.selection)};
}

void end_viewport_drag(ViewState& view) { view.viewport_drag = ViewportDrag{}; }

void dismiss_library_view(LibraryWindowState& library, ShellRequests& shell) {
  library.library_open = false;
  // Closing cancels only when something is pending, and the window stays busy until a reply clears
  // it.
  if (library.library_busy) shell.push(library::LibraryRequest{library::request::Cancel{}});
}

namespace {
// The subdivision level every selected object shares; none when the
// selection is empty or the levels differ.
std::optional<std::uint8_t> common_subdivision_level(const Document& document) {
  std::optional<std::uint8_t> level;
  bool any = false;
  for (const SceneObject& object : document.model.objects) {
    if (!document.selection.object_ids.contains(object.id)) continue;
    // The flag keeps the first selected object from being compared with the still empty level.
    // Levels 2 and 2 give 2; levels 2 and 3 give none at the second object.
    if (any && level != object.subdivision_level) return std::nullopt;
    level = object.subdivision_level;
    any = true;
  }
  return level;
}
}  // namespace

void refresh_subdivision_readouts(ToolOptions& tools, const Document& document) {
  // Mixed levels and an empty selection both read as 0.
  tools.subdivision_readout = common_subdivision_level(document).value_or(0);
  const std::optional<float> crease = average_selected_edge_crease(document);
  if (crease) {
    // The readout is overwritten only when the document's average moves. If the cache and the
    // average are both 0.5 and the readout has been set to 0.7, the 0.7 survives. This returns
    // from the whole function, so steps added below would be skipped.
    if (tools.edge_crease_cache && std::fabs(*crease - *tools.edge_crease_cache) < 1e-6f) return;
    tools.crease_readout = *crease;
    tools.edge_crease_cache = *crease;
  } else if (tools.edge_crease_cache) {
    tools.crease_readout = 0.0f;
    tools.edge_crease_cache.reset();
  }
}

}  // namespace rulka::ui
