#pragma once
// UiState: the one record of the interface. It owns the editor document and
// everything the interface remembers between frames: panel settings, tool
// option values, requests for the document and the application shell,
// readouts, transitions, help and library state. Main thread only. Panels
// read the document through `document()` (const) and change it only by
// requests (requests.hpp), which the commit step applies after the GUI pass.
//
//   UiState ui = UiState::create(std::move(model));
//   set_recent_projects(ui, has_path, recent);
//
// Requests to the shell are optional fields: one writer fills a field during
// the frame, exactly one consumer empties it after the GUI pass, and a newer
// request of the same kind replaces the older one.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/command/gizmo_drag.hpp"
#include "rulka/core/command/paint_at_pick.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/command/tool_previews.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/reference_image.hpp"
#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/transform.hpp"
#include "rulka/core/uv/uv_packing.hpp"
#include "rulka/library/host.hpp"
#include "rulka/library/records.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/render/gl_objects.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/base/motion.hpp"
#include "rulka/ui/base/ui_choices.hpp"
#include "rulka/ui/state/file_command.hpp"
#include "rulka/ui/state/gizmo_drag_record.hpp"
#include "rulka/ui/state/key_drag.hpp"
#include "rulka/ui/state/path_render_request.hpp"
#include "rulka/ui/state/requests.hpp"
#include "rulka/ui/state/tool_table.hpp"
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

// An SVG file chosen for import, waiting for its options dialog; confirmed,
// the same fields become the SvgImportRequest the shell imports.
struct SvgImportSource {
  std::string file_name;
  std::string file_stem;
  std::vector<std::uint8_t> contents;
  std::uint64_t curve_quality = 12;
  float width = 4.0f;
  float depth = 0.25f;
  bool combine_paths = true;
};
using SvgImportRequest = SvgImportSource;

// The points the knife tool placed on one face.
struct KnifePoints {
  Uuid object_id;
  Uuid face_id;
  std::vector<Vector3> points;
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
  std::uint8_t status = 0;  // 0 tracing or idle, 1 unavailable, 2 no preview
};

// One handle drag of a modal tool: live, and the amount when it began.
struct HandleDragSlot {
  bool live = false;
  float start_amount = 0.0f;
  std::uint8_t start_segments = 0;  // bevel only
  // The heads-up display's drag: screen direction, value so far, whether the
  // pointer moved (push/pull and extrude commit only then), bevel handle kind.
  std::array<float, 2> direction{};
  float accumulated = 0.0f;
  float accumulated_segments = 0.0f;
  bool moved = false;
  std::uint8_t kind = 0;  // bevel: 0 amount, 1 segments
};

// The last live preview of the active tool with what it was computed from
// (tool, document revision and option values); the heads-up display fills
// and reuses it, panels empty it to force a fresh one.
struct ToolPreviewCache {
  std::uint8_t tool = 255;
  std::uint64_t revision = 0;
  std::vector<float> values;
  std::uint8_t flags = 0;
  std::uint64_t selection_stamp = 0;  // selection_change_stamp of the selection
  // Shared so that frames with an unchanged key hand out one object.
  std::shared_ptr<const ToolPreview> preview;
  std::uint64_t generation = 0;  // rises with every new preview, never repeats
  // With no preview: why the selection gives the tool nothing to do, as a
  // message id for the status line (Loop Cut only); nullptr otherwise.
  const char* refusal = nullptr;
};

// The finished path-traced image and its size.
struct PathRenderImage {
  GuiImage image;
};

struct UiState {
  // ---- Library window state (moves into the next UiState on a new document)
  std::vector<library::Record> library_records;  // page order
  std::string library_query;                     // search text being edited
  std::string library_loaded_query;              // query of the last page applied
  std::string publish_title;
  std::string publish_author;
  std::string publish_tags;
  std::string publish_summary;
  std::string publish_license;
  std::optional<library::LibraryRequest> library_request;
  IdMap<GuiImage> library_thumbnails;
  IdSet library_failed_thumbnails;
  std::optional<std::string> library_status;  // message id
  std::uint64_t library_page = 0;
  bool library_open = false;
  bool library_configured = false;
  bool library_busy = false;
  std::optional<Uuid> library_user;
  bool library_has_more = false;
  bool library_failed = false;
  bool publish_consent = false;
  // Panel-owned: 0 metadata, 1 library; the revision the form was last filled from.
  std::uint8_t library_tab = 0;
  std::optional<std::uint64_t> library_form_revision;
  // The project's title, author, summary and tags as the form last took
  // them: a field that still reads so has not been edited.
  std::array<std::string, 4> publish_loaded;
  std::optional<Uuid> delete_confirm;  // the card whose delete confirmation is open

  FrameTimingReadout frame_timing;

  // ---- Timeline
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
  std::uint8_t new_key_interpolation = 1;   // stepped, linear, easeIn, easeOut, easeInOut
  std::vector<ClipboardKey> key_clipboard;  // sorted by frame offset
  std::optional<KeyDragRecord> key_drag;

  // ---- Path-traced render
  std::optional<PathRenderImage> path_render_image;
  std::uint64_t path_render_progress = 0;  // completed, in the job's units
  std::uint64_t path_render_total = 0;     // 0: no render asked for yet
  bool path_render_finished = false;
  bool path_render_no_image = false;
  bool path_render_cancelled = false;  // the job was told to stop
  bool path_render_window_open = false;
  PathRenderRequest path_render_request = PathRenderRequest::none;

  // ---- The frame's requests of the document (see requests.hpp)
  RequestQueue requests;

  // ---- UV panel
  std::string uv_rename_text;
  std::optional<Uuid> uv_rename_map_id;
  UvPackOptions uv_pack_options;  // 1024, 4, normalize, rotation, not to others
  float uv_smart_angle = 66.0f;
  std::optional<Uuid> uv_last_active_map;
  bool uv_show_seams = false;
  std::uint8_t uv_projection_axis = 1;             // 0 X, 1 Y, 2 Z
  std::shared_ptr<UvCanvasCache> uv_canvas_cache;  // the canvas picture kept between frames

  // ---- Render settings and lists
  RenderSettingsWire render_settings;                  // default settings until the first frame
  std::vector<std::filesystem::path> recent_projects;  // newest first
  std::vector<std::string> environments;
  std::vector<VideoFeedbackMark> video_feedback_marks;
  std::vector<Vector2> lathe_points;
  Localizer localizer;

  // ---- Pending imports and edits
  std::optional<SvgImportSource> svg_import_source;
  std::optional<SvgImportRequest> svg_import_request;
  std::optional<ReferenceImageOverlay> pending_reference_image;
  std::optional<ReferenceTextureCache> reference_texture;
  SvgImportOptions svg_import_options;
  std::uint8_t interchange_request = 255;  // 0 SVG, 1 OBJ+texture, 2 OBJ+colours, 3 USDZ, 4 STL, 5 GLB, 6 PNG
  bool reference_import_requested = false;
  bool hdr_import_requested = false;

  // ---- Help
  std::optional<std::string> help_topic;
  std::shared_ptr<const HelpLabelMap> help_labels;  // built once
  std::optional<ScreenRect> help_window_rect;
  bool help_mode = false;

  // ---- Status, tools and requests
  std::optional<std::string> status_line;
  std::optional<std::string> boolean_panel_message;
  std::optional<KnifePoints> knife_points;
  std::optional<OutlinerRename> outliner_rename;
  bool outliner_rename_focus = false;
  std::optional<FileCommand> pending_file_command;
  bool ruler_readout_on = false;
  float ruler_readout = 0.0f;
  std::optional<GizmoDragRecord> gizmo_drag;
  std::optional<std::uint8_t> scene_camera_drag;
  std::optional<SceneCameraGesture> scene_camera_gesture;
  // The scene camera the view last looked through before the user left it.
  std::optional<Uuid> remembered_scene_camera;
  ViewportDrag viewport_drag;
  std::optional<ScreenRect> tool_options_rect;
  std::optional<SelectionGesture> selection_gesture;
  std::optional<Vector2> lathe_hover_point;
  PathPreviewProgress path_preview_progress;

  // ---- Transitions
  TransitionState<SidebarKey> sidebar_transition;
  TransitionState<ToolOptionsKey> tool_options_transition;
  TransitionState<OverlayKey> timeline_transition;
  TransitionState<OverlayKey> paint_transition;

  // ---- Gizmo drag slots, indexed by HandleDragTool
  std::array<HandleDragSlot, kHandleDragToolCount> handle_drags{};

  // ---- Grid, primitives and tool options
  std::uint32_t grid_subdivisions = 4;  // 1, 2, 4 ... 64
  float rotation_snap = 15.0f;          // degrees
  bool grid_visible = true;
  float crease_readout = 0.0f;
  float torus_thickness = 0.28f;
  Vector3 array_offset{2.0f, 0.0f, 0.0f};
  float array_angle = 90.0f;  // degrees
  float brush_size = 16.0f;
  float offset_amount = 0.25f;
  float circlify_amount = 1.0f;
  float push_pull_amount = 0.1f;
  float extrude_amount = 0.25f;
  float inset_amount = 0.25f;
  float arc_amount = 0.5f;
  float loop_cut_position = 0.5f;
  float edge_slide_amount = 0.0f;
  float bevel_amount = 0.1f;
  float solidify_thickness = 0.1f;
  std::uint16_t cylinder_segments = 16;
  std::uint16_t sphere_segments = 16;
  std::uint16_t capsule_segments = 16;
  std::uint16_t torus_segments = 16;
  std::uint16_t lathe_segments = 16;
  bool lathe_top_cap = true;
  bool lathe_bottom_cap = true;
  std::uint8_t lathe_profile_subdivisions = 1;
  std::uint8_t array_count = 4;
  std::uint8_t arc_segments = 8;
  std::uint8_t bevel_segments = 1;
  bool array_radial = false;
  std::uint8_t array_axis = 2;    // 0 X, 1 Y, 2 Z
  std::uint8_t array_center = 0;  // 0 world, 1 selection
  std::uint8_t offset_axis = 0;
  std::uint8_t flatten_mode = 0;
  bool circlify_preserve_surface = true;
  bool circlify_regular_spacing = true;
  bool extrude_per_face = false;
  bool inset_per_face = true;
  std::uint8_t arc_direction = 0;
  bool loop_cut_mirror = false;
  bool solidify_inward = false;
  std::uint8_t symmetry_origin = 0;  // 0 local, 1 world
  // Indexed by PendingTool: the tool's preview must be rebuilt.
  std::array<bool, kPendingToolCount> pending_changes{true, true, true, true, true, true, true, true, true, true};
  // The document revision and selection a tool's values were last committed
  // at: Apply has nothing new to do until either, or a value, changes.
  struct ToolCommitMark {
    std::uint64_t revision = 0;
    std::uint64_t selection_stamp = 0;
  };
  std::optional<ToolCommitMark> tool_commit_mark;
  std::optional<float> edge_crease_cache;
  std::optional<ToolPreviewCache> tool_preview_cache;
  // Numbers the previews across cache resets: the shell re-reads the scene
  // only when the number changes, so a reset must not start it again at 1.
  std::uint64_t last_preview_generation = 0;
  mutable TransformGizmoMemo transform_gizmo_memo;  // the gizmo placement, see entry_points.hpp
  // The Inset limit of the current document and selection; a cache that
  // readers of a const UiState refresh too.
  mutable InsetLimitMemo inset_limit_memo;

  // ---- Interface flags and mirrors
  bool animated_buttons = true;
  bool viewport_info = true;
  bool video_feedback = false;
  bool component_xray = false;
  bool show_pivots = false;
  ActionLayout action_layout = ActionLayout::full;
  bool viewport_keyboard = false;
  bool scene_panel_open = false;
  bool uv_tools_open = false;
  bool paint_panel_shown = false;
  bool has_file_path = false;
  std::uint8_t selection_mode_mirror = 0;
  std::uint8_t subdivision_readout = 0;
  std::uint8_t last_subdivision_level = 1;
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
  bool path_preview_enabled = false;
  bool csg_preview_result = false;
  bool paint_details_open = false;
  bool eyedropper_armed = false;
  bool paint_ignore_back_faces = true;
  bool paint_stroke_active = false;
  bool transform_details_open = false;

  // ---- Written by the commit step only
  // The gesture whose edits merge into one undo step, and the serial that
  // tells one gesture's step from the next one's.
  GestureId gesture = 0;
  std::uint64_t gesture_serial = 0;

  // Every field at its initial value, holding `editor_model` as the document.
  static UiState create(ProjectModel editor_model);

  // The editor document with history, selection, active tool, revision and
  // animation cursor. Everyone reads it; only the commit step changes it.
  const Document& document() const { return editor_; }

  bool& pending_change(PendingTool tool) { return pending_changes[static_cast<std::size_t>(tool)]; }
  HandleDragSlot& handle_drag(HandleDragTool tool) { return handle_drags[static_cast<std::size_t>(tool)]; }

 private:
  // Defined by the commit step (commit/document_access.hpp).
  friend Document& writable_document(UiState& ui);
  Document editor_;
};

// --- Interface-side follow-ups of commands: they change the interface state only.

// The selection mode mirror := the document's mode.
void mirror_selection_mode(UiState& ui);
// Ends a live viewport drag.
void end_viewport_drag(UiState& ui);
// Closes the library window; a request in progress is cancelled. Every
// selection change made from the interface does this.
void dismiss_library_view(UiState& ui);
// The subdivision level every selected object shares; none when the
// selection is empty or the levels differ.
std::optional<std::uint8_t> common_subdivision_level(const Document& document);
// The readouts of the subdivision level and of the selected edges' crease.
void refresh_subdivision_readouts(UiState& ui);
// The inset amount the apply and the inset handle use, and whether the
// faces are inset as one region.
struct InsetAmount {
  float amount = 0.0f;
  bool as_region = false;
};
InsetAmount clamp_inset_amount(const UiState& ui);

// Stores the flag and replaces the recent-projects list.
void set_recent_projects(UiState& ui, bool has_file_path, std::vector<std::filesystem::path> paths);

// The library page size: a full page means more may follow.
inline constexpr std::size_t kLibraryPageSize = 24;

// Applies a search reply. A reply for another query than the one now in the
// search field changes nothing. Page 0 replaces the list (keeping only
// thumbnails of records whose "modified_at" and "thumbnail_path" did not
// change); a later page appends the records not yet listed.
void apply_library_page(UiState& ui, std::string_view query, std::uint64_t page, std::vector<library::Record> records);
// Page 0 of the current query replaces any pending request.
void request_library_refresh(UiState& ui);
// Moves the records, search texts and form texts of `from` into `to` (a new
// document's state); everything else of the library page starts over.
void carry_over_library_state(UiState& from, UiState& to);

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
