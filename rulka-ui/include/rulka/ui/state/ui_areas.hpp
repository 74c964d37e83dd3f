#pragma once
// The records UiState is made of, one per area of the interface. A panel
// takes the areas it reads (usually const) and the queue it pushes requests
// to; only the frame and the commit step hold the whole UiState.
//
//   DocumentSession  the document, its working copies and what waits to reach it
//   ToolOptions      grid, primitive and modal-tool options, drags, previews
//                    (tool_options.hpp)
//   TimelineState    the timeline window and playback
//   LibraryWindowState  the online library page (kept across documents)
//   PathRenderState  the path-traced image render window
//   UvPanelState     the UV tools page
//   ViewState        interface flags, panel switches and viewport gestures
//   HelpWindowState  help mode and the help window
//   UiCaches         textures and memos kept between frames
//   ShellRequests    what the application shell carries out after the frame
//                    (shell_requests.hpp)
//
// Field names are the interface state's own names; the groups only say who
// uses them together.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/held_address_space.hpp"
#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/command/command_table.hpp"
#include "rulka/core/command/long_command.hpp"
#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/core/command/paint_at_pick.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/command/tool_previews.hpp"
#include "rulka/core/command/transform_frame.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/reference_image.hpp"
#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/uv/uv_packing.hpp"
#include "rulka/library/host.hpp"
#include "rulka/library/records.hpp"
#include "rulka/render/gl/gl_objects.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/motion.hpp"
#include "rulka/ui/base/ui_choices.hpp"
#include "rulka/ui/state/file_command.hpp"
#include "rulka/ui/state/gizmo_drag_record.hpp"
#include "rulka/ui/state/key_drag.hpp"
#include "rulka/ui/state/requests.hpp"
#include "rulka/ui/state/shell_requests.hpp"
#include "rulka/ui/state/tool_options.hpp"
#include "rulka/ui/state/transform_gizmo_memo.hpp"

namespace rulka::ui {

struct UvCanvasCache;  // uv/uv_canvas.hpp

// A rectangle in points.
struct ScreenRect {
  ImVec2 min{};
  ImVec2 max{};
};

// A texture the GUI draws, with its size. Dropping it deletes the texture
// (needs the GL context current); a default one holds nothing.
struct GuiImage {
  render::GlObject texture;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The texture of the reference picture, by picture id: none yet, failed
// (not decoded again until the id changes) or loaded.
struct ReferenceTextureCache {
  Uuid id;
  bool failed = false;
  GuiImage image;  // empty while failed
};

// Last used options of the SVG import dialog.
struct SvgImportOptions {
  std::uint64_t curve_quality = 12;
  float width = 4.0f;
  float depth = 0.25f;
  bool combine_paths = true;
  friend bool operator==(const SvgImportOptions&, const SvgImportOptions&) = default;
};

// A rename in progress in the outliner.
struct OutlinerRename {
  Uuid object_id;
  std::string text;
};

// Smoothed per-frame timings, in milliseconds, and frames per second.
struct FrameTimingReadout {
  double interface_ms = 0;
  double prepare_ms = 0;
  double acquire_ms = 0;
  double present_ms = 0;
  double wait_ms = 0;
  std::optional<double> gpu_ms;
  double frames_per_second = 0;
};

// A mark of the video-feedback overlay: a pointer position or a key label.
struct VideoFeedbackMark {
  double time = 0;
  std::optional<ImVec2> pointer;
  std::string key_label;
};

// The last pointer gesture that moved the scene camera: gestures on the same
// camera less than 0.25 s apart merge into one undo step.
struct SceneCameraGesture {
  Uuid object_id;
  double time = 0.0;  // seconds_since_2001
};

// A live drag over the viewport; commands that change the document end it.
struct ViewportDrag {
  std::uint8_t state = 0;  // 0 idle
  ImVec2 start{};
  ImVec2 last{};
};

// A box, lasso or drag-path selection being drawn over the viewport.
struct SelectionGesture {
  std::vector<ImVec2> points;
  ImVec2 start{};
  SelectionTool tool = SelectionTool::click;  // the selection tool when it began
};

// Progress of the path-traced preview as the renderer reports it.
struct PathPreviewProgress {
  std::uint32_t completed = 0;
  std::uint32_t target = 0;
  PathPreviewStatus status = PathPreviewStatus::tracing;
};

// The finished path-traced image and its size.
struct PathRenderImage {
  GuiImage image;
};

// The editor document and what belongs to it in the interface: the status
// line, the render-settings working copy, the frame's requests and the
// gesture they are committed under, and imports and edits still waiting.
// A long edit computing on a helper thread, as the status area shows it
// (commit/long_edit.hpp runs it).
struct LongEditShown {
  std::string command;  // the command's name, translated
  std::shared_ptr<const WorkProgress> progress;
};
// The running edit itself; only the commit step knows what it holds.
struct LongEditRun;

struct DocumentSession {
  // The editor document with history, selection, active tool, revision and
  // animation cursor. Everyone reads it; only the commit step changes it.
  const Document& document() const { return editor_; }

  // The frame's requests of the document (see requests.hpp).
  RequestQueue requests;
  // Written by the commit step only: the control whose edits merge into one
  // undo step, and the core's gesture they are steps of (begin_gesture).
  GestureId gesture = 0;
  std::uint64_t gesture_serial = 0;
  std::uint64_t refusal_count = 0;  // refusals reported so far (see CommitReport)

  // While a long edit runs the document changes only when it commits: the
  // commit step refuses every other change, saying why. Edits from
  // `long_edit_work` on (long_command.hpp) run that way; tests lower it.
  std::optional<LongEditShown> long_edit;
  std::shared_ptr<LongEditRun> long_edit_run;
  std::uint64_t long_edit_work = kLongEditWork;
  // Held by the commit step while edits compute and commit, and until a
  // long edit's result is shown: a save of the result then finds the room
  // it needs beyond what the document holds, or the edit runs out of memory
  // first and is refused with nothing changed.
  HeldAddressSpace save_room;
  // A shell that reads a big scene beside the frame sets `scene_follows`:
  // a long edit's result then stays under its bar (and every other change
  // waits as before) until the shell has shown the scene of the revision it
  // committed, `long_edit_scene`; the shell writes the revision of each
  // document scene it puts in place to `shown_scene`.
  bool scene_follows = false;
  std::optional<std::uint64_t> long_edit_scene;
  std::optional<std::uint64_t> shown_scene;
  // Called by the commit step before it changes the document, so that what
  // reads the document on another thread (the shell's title hash) stops
  // first; none to call.
  std::function<void()> before_change;

  std::optional<std::string> status_line;
  std::optional<std::string> boolean_panel_message;
  bool ruler_readout_on = false;
  float ruler_readout = 0.0f;

  RenderSettingsWire render_settings;                  // default settings until the first frame
  std::vector<std::filesystem::path> recent_projects;  // newest first
  bool has_file_path = false;                          // enables Revert
  std::vector<std::string> environments;

  std::optional<ReferenceImageOverlay> pending_reference_image;  // a slider's change while a button is held
  std::optional<SvgImportSource> svg_import_source;              // waiting for its options dialog
  SvgImportOptions svg_import_options;

 private:
  friend struct UiState;
  // Defined by the commit step (commit/document_access.hpp).
  friend Document& writable_document(DocumentSession& session);
  Document editor_;
};

// The timeline window: what it shows and edits, and the playback clock.
struct TimelineState {
  bool playback_started = false;
  double playback_start_time = 0.0;       // input time the clock started
  double playback_start_clip_time = 0.0;  // clip time at that moment
  std::optional<double> current_clip_time;
  std::vector<Uuid> timeline_followed_ids;
  IdMap<Uuid> object_clips;  // object id -> last clip edited
  IdSet selected_keys;
  std::uint64_t timeline_revision = 0;
  std::int32_t current_frame = 0;
  bool timeline_open = false;
  bool playing = false;
  std::optional<Uuid> target_clip;
  std::optional<Uuid> target_object;
  bool preview_all = false;
  bool auto_key = false;
  bool confirm_delete_clip = false;
  KeyInterpolation new_key_interpolation = KeyInterpolation::linear;
  std::vector<ClipboardKey> key_clipboard;  // sorted by frame offset
  std::optional<KeyDragRecord> key_drag;
};

// The online library page. Its list, search and form texts move into the
// next document's state (carry_over_library_state).
struct LibraryWindowState {
  std::vector<library::Record> library_records;  // page order
  std::string library_query;                     // search text being edited
  std::string library_loaded_query;              // query of the last page applied
  std::string publish_title;
  std::string publish_author;
  std::string publish_tags;
  std::string publish_summary;
  std::string publish_license;
  IdMap<GuiImage> library_thumbnails;
  IdSet library_failed_thumbnails;
  std::optional<std::string> library_status;  // message id
  // With a failed reply's status: the back end's own words, and the seconds
  // it asked to wait (the status message's "seconds").
  std::string library_status_words;
  std::optional<std::uint32_t> library_status_seconds;
  std::uint64_t library_page = 0;
  bool library_open = false;
  bool library_configured = false;
  bool library_busy = false;
  std::optional<Uuid> library_user;
  bool library_has_more = false;
  bool library_failed = false;
  bool publish_consent = false;
  // Panel-owned: the page shown and the revision the form was last filled from.
  LibraryTab library_tab = LibraryTab::metadata;
  std::optional<std::uint64_t> library_form_revision;
  // The project's title, author, summary and tags as the form last took
  // them: a field that still reads so has not been edited.
  std::array<std::string, 4> publish_loaded;
  std::optional<Uuid> delete_confirm;  // the card whose delete confirmation is open
};

// The path-traced image render: the job's progress as the shell reports
// it, and the finished image.
struct PathRenderState {
  std::optional<PathRenderImage> path_render_image;
  std::uint64_t path_render_progress = 0;  // completed, in the job's units
  std::uint64_t path_render_total = 0;     // 0: no render asked for yet
  bool path_render_finished = false;
  bool path_render_no_image = false;
  bool path_render_cancelled = false;  // the job was told to stop
  bool path_render_window_open = false;
};

// The UV tools page.
struct UvPanelState {
  std::string uv_rename_text;
  std::optional<Uuid> uv_rename_map_id;
  UvPackOptions uv_pack_options;  // 1024, 4, normalize, rotation, not to others
  float uv_smart_angle = 66.0f;
  std::optional<Uuid> uv_last_active_map;
  bool uv_show_seams = false;
  ToolAxis uv_projection_axis = ToolAxis::y;
  std::shared_ptr<UvCanvasCache> uv_canvas_cache;  // the canvas picture kept between frames
};

// The interface's own flags and switches, the pages of the sidebar, the
// viewport's pointer gestures and readouts, and the transitions.
struct ViewState {
  InterfacePreferences preferences;  // live copies of the stored preferences

  bool viewport_keyboard = false;  // the viewport shortcuts are live this frame
  bool scene_panel_open = false;
  bool uv_tools_open = false;
  bool paint_panel_shown = false;
  bool isometric_projection = false;
  ShadingMode shading_mode = ShadingMode::shaded;
  bool gizmo_visible = true;
  bool view_locked = false;
  // Options owned by their panels.
  TransformAxisSpace transform_axis = TransformAxisSpace::world;
  TransformCenter transform_center = TransformCenter::selection;
  PaintScope paint_scope = PaintScope::object;
  SelectionTool selection_tool = SelectionTool::click;
  SelectionChange selection_operation = SelectionChange::replace;  // the controls show remove, add, replace
  bool outliner_multi_select = false;
  // The outliner lists siblings by name (the Sort button) instead of in
  // scene order.
  bool outliner_sorted_by_name = false;
  bool path_preview_enabled = false;
  bool csg_preview_result = false;
  bool eyedropper_armed = false;
  bool paint_ignore_back_faces = true;
  bool paint_stroke_active = false;
  bool transform_details_open = false;

  std::optional<OutlinerRename> outliner_rename;
  bool outliner_rename_focus = false;

  std::optional<std::uint8_t> scene_camera_drag;
  std::optional<SceneCameraGesture> scene_camera_gesture;
  // The scene camera the view last looked through before the user left it.
  std::optional<Uuid> remembered_scene_camera;
  ViewportDrag viewport_drag;
  std::optional<ScreenRect> tool_options_rect;  // where the tool options were drawn this frame
  std::optional<SelectionGesture> selection_gesture;

  // Readouts the shell writes after each frame.
  FrameTimingReadout frame_timing;
  PathPreviewProgress path_preview_progress;
  std::vector<VideoFeedbackMark> video_feedback_marks;

  TransitionState<SidebarKey> sidebar_transition;
  TransitionState<ToolOptionsKey> tool_options_transition;
  TransitionState<OverlayKey> timeline_transition;
  TransitionState<OverlayKey> paint_transition;
};

// Help mode and the help window.
struct HelpWindowState {
  std::optional<std::string> help_topic;
  std::optional<ScreenRect> help_window_rect;  // the pointer over it disables the viewport shortcuts
  bool help_mode = false;
};

// Kept between frames only so that frames in which nothing changed are
// cheap: textures, the help label map and memos. The memos are refreshed by
// readers of a const UiState too.
struct UiCaches {
  std::shared_ptr<const HelpLabelMap> help_labels;  // built once
  std::optional<ReferenceTextureCache> reference_texture;
  mutable TransformGizmoMemo transform_gizmo_memo;  // the gizmo placement, see entry_points.hpp
  // The available commands of a document revision and selection: finding
  // them walks every face in scope, which several panels ask each frame.
  mutable struct AvailableCommandsMemo {
    bool filled = false;
    std::uint64_t revision = 0;
    std::uint64_t selection_stamp = 0;
    std::vector<const CommandDescriptor*> commands;
  } available_commands_memo;
};

}  // namespace rulka::ui
