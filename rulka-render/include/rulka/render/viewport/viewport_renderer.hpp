#pragma once
// The editing viewport's renderer: one object, owned by the application and
// used on the main thread with the GL context current.
//
// Each frame the studio renderer draws the scene surfaces into the viewport
// rectangle of a surface-sized offscreen target, then the viewport pass adds
// the world grid and the overlays, and the rectangle is copied into the
// window's framebuffer before the GUI paints around and over it.
//
// Per frame, in this order (after the window's GL context is current):
//   frame_timing_track_wait(timing, queue_idle)             frame_timing.hpp
//   renderer.camera to the interface, which places its handles (previous rect)
//   ... the interface is laid out ...
//   frame_timing_begin(timing)
//   renderer.component_xray / show_pivots = preferences
//   renderer.material_colours = ...; sync_scene only when the shown
//     document's revision, the tool preview shown instead, or
//     material_colours changed since the last synchronisation (with the
//     document's revision when it is the document that is shown)
//   picks (as the interaction needs them), set_hover_target
//   sync_renderer_selection, update_lathe_preview, update_csg_overlay
//   renderer.show_grid = ...; set_display_mode(renderer, mode)
//   set_camera_projection(renderer, projection)
//   at most one view command (set_standard_view, look_at_selected,
//     look_at_center)
//   camera_orbit_pan_zoom(renderer, drag, pan, wheel, rect)
//   prepare_viewport_frame, update_grid, build_viewport_overlays,
//   render_viewport(renderer, rect, window framebuffer)
//   ... the GUI pass into the same framebuffer ...
//   frame_timing_end(timing); swap buffers
//   finish_path_preview_submit; frame_timing_read_back(timing)
//   path_preview_progress, needs_redraw: while true, schedule the next
//     frame at most 16 ms later
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/command/viewport_pick.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/frame/world_grid.hpp"
#include "rulka/render/gl/gl_objects.hpp"
#include "rulka/render/gl/viewport_types.hpp"
#include "rulka/render/overlay/csg_overlay.hpp"
#include "rulka/render/overlay/lathe_preview.hpp"
#include "rulka/render/path/path_preview.hpp"
#include "rulka/render/scene/edge_triangle_index.hpp"
#include "rulka/render/scene/scene_records.hpp"
#include "rulka/render/studio/studio_renderer.hpp"

namespace rulka::render {

namespace detail {
struct SceneLists;
}

// The surface-sized target the viewport draws into before its rectangle
// is copied out: an sRGB colour texture, the depth texture "Rulka viewport
// depth" (32-bit float) that the studio and viewport passes share, and an
// RGBA8 view of the colour for a GUI that shows it as an image.
struct ViewportSurface {
  GlObject framebuffer;
  GlObject color;
  GlObject depth;
  GlObject gui_view;
  std::uint32_t width = 0;   // at least 1
  std::uint32_t height = 0;  // at least 1
};

struct ViewportRenderer {
  // The scene snapshot, replaced whole by sync_scene.
  std::optional<PathPreview> path_preview;
  std::vector<SceneNodeRecord> scene_nodes;
  StudioRenderer studio;
  DrawList cage;     // meshes as edited, hidden faces left out
  DrawList display;  // evaluated meshes, as drawn
  std::vector<VertexRecord> vertex_records;
  std::vector<EdgeRecord> edge_records;
  EdgeTriangleIndex edge_triangles;  // of cage and edge_records; emptied by sync_scene
  SnapshotPickIndex pick_index;      // of cage, vertex and edge records, made by sync_scene
  // The document revision the snapshot was read at; none for a model given
  // without one (a tool preview, a pose).
  std::optional<std::uint64_t> snapshot_revision;
  // The flat forms of the objects read at snapshot_revision: a second
  // synchronisation at the same revision (the textures switched, the path
  // preview turned on) takes them instead of flattening again.
  FlatMeshCache cage_meshes{FlatMeshForm::cage, FlatMeshOptions{.keep_placeable_triangles = true}, {}};
  FlatMeshCache display_meshes{FlatMeshForm::preview, FlatMeshOptions{.keep_placeable_triangles = true}, {}};
  // Their placed forms: an object whose flat form and placement are kept
  // keeps its drawn mesh, which the studio then takes as it stands.
  PlacedMeshCache cage_placed;
  PlacedMeshCache display_placed;
  IdMap<Vector3> pivot_positions;
  IdMap<PivotFrame> pivot_frames;
  GridExtent grid_extent;  // what the grid must cover
  // Set by recover_from_out_of_memory: while the shown document is at this
  // revision, subdivided objects are drawn as their cages, and the objects
  // left out not at all.
  std::optional<std::uint64_t> cages_only_at;
  IdSet objects_left_out;

  ViewportCamera camera;
  SelectionState selection_copy;
  ViewportPick hover_pick;
  WorldGrid grid;
  CsgOverlayCache csg_overlay_cache;
  LathePreview lathe_preview;

  // Overlays: [0, component_vertex_count) drawn depth-tested (and first
  // through surfaces when component_xray is set), then
  // [component_vertex_count, overlay_vertex_count) over everything.
  GlPipeline mesh_pipeline;
  GlPipeline xray_pipeline;
  GlPipeline pivot_pipeline;
  // The capacity is what the overlays of the snapshot may need (it only
  // grows); the buffer's storage holds what the frames have written, at
  // most the capacity: a software driver backs a buffer with process memory
  // and zeroes it whole, so storage for every edge of a large mesh would
  // cost that much memory in object mode, which draws none of them.
  GlVertexStream overlay_buffer;
  std::uint64_t overlay_vertex_capacity = 0;
  std::uint32_t component_vertex_count = 0;
  std::uint32_t overlay_vertex_count = 0;
  std::vector<OverlayVertex> overlay_scratch;   // kept for its memory
  std::vector<OverlayVertex> overlay_uploaded;  // what overlay_buffer holds
  bool overlays_changed = true;                 // since the last drawn picture

  // Options the application writes every frame.
  bool component_xray = false;
  bool show_pivots = false;
  bool show_grid = true;
  bool material_colours = true;  // "Textures" in the interface
  ShadingMode display_mode = ShadingMode::shaded;

  ViewportSurface surface;
  // What the surface's picture was drawn with: a frame whose overlays, grid
  // and studio frame are unchanged copies it out again instead of drawing.
  struct DrawnPicture {
    ViewportRect rect;
    bool surfaces_hidden = false;
    bool component_xray = false;
    friend bool operator==(const DrawnPicture&, const DrawnPicture&) = default;
  };
  std::optional<DrawnPicture> drawn_picture;
};

// Creates every GL object in the current context and builds the snapshot of
// `model` (the studio receives it as at a synchronisation). The camera has
// its defaults; load the document's with set_camera_state. Width and height
// are the window surface's (drawable) size.
ViewportRenderer create_renderer(const ProjectModel& model, std::uint32_t width, std::uint32_t height);
// After the window's drawable size changed; the offscreen target is
// re-created only when the size really differs.
void resize_renderer(ViewportRenderer& renderer, std::uint32_t width, std::uint32_t height);

// Rebuilds the snapshot from the shown model (the document's, or a tool
// preview's in its place) and hands it to the studio renderer. `revision` is
// the document's revision when the model is the document's: each object's
// flat forms are then kept for that revision (and those of other revisions
// dropped). Without one nothing is kept.
void sync_scene(ViewportRenderer& renderer, const ProjectModel& model,
                std::optional<std::uint64_t> revision = std::nullopt);
// The snapshot part alone, without GL: the lists, the scene nodes, the scene
// camera choice; for tests and benchmarks of the CPU work.
void sync_scene_snapshot(ViewportRenderer& renderer, const ProjectModel& model,
                         std::optional<std::uint64_t> revision = std::nullopt);
// The same reading beside the frame, for a large scene: begin_prepared_scene
// (main thread) takes the renderer's kept flat forms into the reading, which
// a synchronisation meanwhile does without; prepare_scene (any thread, the
// model unchanged until it is installed) builds what sync_scene would;
// install_prepared_scene (main thread) puts it in place as sync_scene would
// have left it, the kept forms back. A reading not installed gives its kept
// forms back with return_scene_caches.
struct PreparedScene {
  PreparedScene();
  PreparedScene(PreparedScene&&) noexcept;
  PreparedScene& operator=(PreparedScene&&) noexcept;
  ~PreparedScene();

  std::uint64_t revision = 0;
  bool material_colours = true;
  bool previews = true;
  IdSet left_out;  // the renderer's objects_left_out while it draws no previews
  FlatMeshCache cage_meshes;
  FlatMeshCache display_meshes;
  PlacedMeshCache cage_placed;
  PlacedMeshCache display_placed;
  std::vector<SceneNodeRecord> scene_nodes;
  std::optional<SceneCameraView> scene_view;
  std::unique_ptr<detail::SceneLists> lists;
  std::uint32_t texture_limit = 0;
  std::optional<StudioScenePrep> studio;
};
PreparedScene begin_prepared_scene(ViewportRenderer& renderer, std::uint64_t revision);
void prepare_scene(PreparedScene& scene, const ProjectModel& model);
void install_prepared_scene(ViewportRenderer& renderer, PreparedScene scene, const ProjectModel& model);
void return_scene_caches(ViewportRenderer& renderer, PreparedScene& scene);

// Forgets the kept flat forms, for a document put in place of another
// (revisions count anew, object ids may recur).
void drop_cached_meshes(ViewportRenderer& renderer);

// What the viewport draws after running out of memory, until the shown
// document changes.
enum class ViewportFallback : std::uint8_t {
  cages,          // subdivided objects as their cages
  fewer_objects,  // the cages of the objects that fit, the largest left out
  nothing,        // no object: the grid and the overlays alone
};

// After a frame ran out of memory (std::bad_alloc from any of its stages):
// lets go of everything the scene was drawn with (the snapshot, the kept
// flat forms, the studio's scene and buffers, the path preview's scene, the
// overlay lists), leaving an empty scene that draws safely. The next
// synchronisation draws less while the shown document stays at `revision`
// (the revision the failed frame showed, `model` its document): first
// subdivided objects show their cages instead of their previews and the path
// preview stays off; each failure after that leaves out the largest objects
// still drawn, at least half of their faces, until none is left. The scene
// is read again for all but `nothing`, which had better stay empty until the
// document changes.
ViewportFallback recover_from_out_of_memory(ViewportRenderer& renderer, const ProjectModel& model,
                                            std::uint64_t revision);

// Copies the selection when it differs (sets compare as sets) and restarts
// the studio accumulation then.
void sync_renderer_selection(ViewportRenderer& renderer, const SelectionState& selection);
// Stores the pick when it differs: kinds, objects and, except for object
// picks, elements; restarts the studio accumulation then.
void set_hover_target(ViewportRenderer& renderer, const ViewportPick& pick);
// The lathe tool's state (none while the tool is not active).
void update_lathe_preview(ViewportRenderer& renderer, std::optional<LathePreviewRequest> request);
// Refreshes the CSG cache for the shown document, then raises the overlay
// capacity to 6 n + 9 p + 256 vertices (n as for the snapshot, p the cached
// polygon points) when that is more than it was.
void update_csg_overlay(ViewportRenderer& renderer, const ProjectModel& shown, const CsgDocumentKey& key,
                        const SelectionState& selection, bool show_result);
// Writes display_mode; a change restarts the studio accumulation.
void set_display_mode(ViewportRenderer& renderer, ShadingMode display_mode);

// By the copy's mode: vertices, edges, faces (face and paint modes), none in
// camera mode, else the selected objects' vertices.
std::vector<Vector3> selected_element_positions(const ViewportRenderer& renderer);

// Camera operations on the renderer: each change restarts the studio
// accumulation. Navigation does nothing while a scene camera is shown.
CameraAxes camera_orientation_matrix(const ViewportRenderer& renderer);
void camera_orbit_pan_zoom(ViewportRenderer& renderer, Vector2 drag, Vector2 pan, float wheel,
                           const ViewportRect& rect);
void set_camera_projection(ViewportRenderer& renderer, CameraProjection projection);
void set_camera_state(ViewportRenderer& renderer, const CameraState& state);

// The grid's vertices for this frame's camera.
void update_grid(ViewportRenderer& renderer, const ProjectModel& model, const GridInput& input);

// Per-frame preparation of the path preview and the studio renderer.
void prepare_viewport_frame(ViewportRenderer& renderer, const ViewportRect& rect);
// Draws the studio frame, the grid and the overlays into the rectangle of
// the renderer's surface and copies the rectangle into `target_framebuffer`
// (a framebuffer of the surface's size; 0 is the window's). A zero-sized
// rectangle draws nothing.
//
// GL state afterwards: draw and read framebuffer `target_framebuffer`, the
// viewport covering the surface, scissor, depth test, blending, polygon
// offset and GL_FRAMEBUFFER_SRGB off, depth writes on, no program or vertex
// array bound, clip control back to (GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE).
void render_viewport(ViewportRenderer& renderer, const ViewportRect& rect, unsigned target_framebuffer);

// Whether the surface already holds the picture render_viewport would draw
// into `rect` now: since it last drew, the overlays, the grid and the studio
// frame (camera, settings, scene, selection tint, a refinement still
// accumulating) are unchanged, and no path preview composites into it. Then
// render_viewport only copies the rectangle out. Valid after this frame's
// prepare_viewport_frame, update_grid and build_viewport_overlays.
bool viewport_picture_current(const ViewportRenderer& renderer, const ViewportRect& rect);

// For a GUI that shows the viewport as an image instead of the copy: the
// texture (RGBA8 view of the sRGB colour: the bytes as stored) and the
// texture coordinates of the rectangle, top-left then bottom-right.
unsigned viewport_gui_texture(const ViewportRenderer& renderer);
std::array<float, 4> viewport_gui_uv(const ViewportRenderer& renderer, const ViewportRect& rect);

// After the frame's commands were submitted.
void finish_path_preview_submit(ViewportRenderer& renderer);
// Whether the application must keep producing frames: temporal refinement
// below min(temporalMaxSamples, 64) samples, or path preview work left.
bool needs_redraw(const ViewportRenderer& renderer);
PathPreviewProgress path_preview_progress(const ViewportRenderer& renderer);

// Overlay vertices needed for the snapshot: 6 (vertices + 3 edges, at least
// 1) + 256.
std::uint64_t snapshot_overlay_capacity(std::size_t vertex_records, std::size_t edge_records);

// What the renderer holds for its scene, counted by what each list and
// buffer has room for: the studio's buffers and normals, the flat and placed
// forms, the pick index, the vertex and edge records and the overlay buffer.
// The subdivision preview's budget counts on it per drawn triangle.
std::size_t held_scene_bytes(const ViewportRenderer& renderer);

}  // namespace rulka::render
