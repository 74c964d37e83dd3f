/*
 * Turns a document into a snapshot of draw lists, records and a pick index, hands it to the studio
 * renderer and an optional path preview, and draws both with the grid and component overlays into
 * an off-screen surface that is then copied out. A snapshot arrives in one go through sync_scene,
 * or in stages through begin_prepared_scene, prepare_scene and install_prepared_scene. Changes to
 * selection, hover, camera or shading restart the studio's sample accumulation, while per-frame
 * drawing is skipped when the finished picture still stands. When memory runs out,
 * recover_from_out_of_memory empties the snapshot and records a coarser way to build the same
 * revision next time.
 */
#include "rulka/render/viewport/viewport_renderer.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "gl/gl_support.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/scene/object_world_transform.hpp"
#include "scene/scene_snapshot.hpp"

namespace rulka::render {
namespace {

constexpr std::string_view kOverlayPipelineLabel = "Rulka component overlay pipeline";

// The overlays test depth as `compare` says but do not write it, so they never hide one another
// through depth: with alpha blending, the draw order decides what lies on top. The bias keeps
// geometry lying on a surface from flickering against it.
GlPipeline overlay_pipeline(std::string_view fragment_entry, DepthCompare compare) {
  return detail::build_pipeline({.file = "viewport.glsl",
                                 .vertex_entry = "mesh_vs",
                                 .fragment_entry = fragment_entry,
                                 .label = kOverlayPipelineLabel,
                                 .topology = Topology::triangles,
                                 .depth_compare = compare,
                                 .depth_write = false,
                                 .depth_bias = true,
                                 .alpha_blend = true});
}

// glTextureStorage2D gives immutable storage with a single level. Immutability matters for the
// colour texture: glTextureView in create_surface accepts no other kind.
GlObject create_texture(GLenum format, std::uint32_t width, std::uint32_t height, std::string_view label) {
  GLuint id = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &id);
  glTextureStorage2D(id, 1, format, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  detail::set_label(GL_TEXTURE, id, label);
  return GlObject(GlObjectKind::texture, id);
}

ViewportSurface create_surface(std::uint32_t width, std::uint32_t height) {
  ViewportSurface surface;
  // A minimised window can ask for a size of zero, for which GL refuses to create storage, so both
  // sides are at least one texel. resize_renderer compares with the same clamp.
  surface.width = std::max(width, 1u);
  surface.height = std::max(height, 1u);
  surface.color = create_texture(GL_SRGB8_ALPHA8, surface.width, surface.height, "Rulka viewport colour");
  surface.depth = create_texture(GL_DEPTH_COMPONENT32F, surface.width, surface.height, "Rulka viewport depth");
  // A view of the same texels without sRGB decoding: a GUI that samples it
  // writes the stored bytes, as it does its own sRGB colours.
  GLuint view = 0;
  // glTextureView needs a name that has no target yet, so this one comes from glGenTextures; a
  // name from glCreateTextures would already be a 2D texture and the call would fail.
  glGenTextures(1, &view);
  glTextureView(view, GL_TEXTURE_2D, surface.color.id(), GL_RGBA8, 0, 1, 0, 1);
  detail::set_clamped_sampling(view, GL_LINEAR, GL_LINEAR);
  detail::set_label(GL_TEXTURE, view, "Rulka viewport image");
  surface.gui_view = GlObject(GlObjectKind::texture, view);
  GLuint framebuffer = 0;
  glCreateFramebuffers(1, &framebuffer);
  glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, surface.color.id(), 0);
  glNamedFramebufferTexture(framebuffer, GL_DEPTH_ATTACHMENT, surface.depth.id(), 0);
  detail::set_label(GL_FRAMEBUFFER, framebuffer, "Rulka viewport target");
  surface.framebuffer = GlObject(GlObjectKind::framebuffer, framebuffer);
  return surface;
}

// Must follow whatever alters the picture the samples are averaged over, or old and new images
// would blend. With temporal refinement on, the zero count also makes needs_redraw ask for frames
// again.
void restart_accumulation(ViewportRenderer& renderer) { renderer.studio.accumulated_samples = 0; }

// The render settings' scene camera as a view, when it can be shown.
std::optional<SceneCameraView> scene_camera_view(const ProjectModel& model) {
  // Each missing link gives nullopt rather than an error: no camera chosen, an id with no object,
  // an object without a camera component, or a world transform that cannot be computed.
  const std::optional<Uuid>& id = model.render_settings.scene_camera_id;
  if (!id) return std::nullopt;
  const SceneObject* object = find_object(model, *id);
  if (object == nullptr || !object->components || !object->components->camera) return std::nullopt;
  const std::optional<ObjectWorldTransform> world = compute_object_world_transform(model.objects, *id);
  if (!world) return std::nullopt;
  const SceneCamera& camera = *object->components->camera;
  return SceneCameraView{world->position,  world->right,         world->up,
                         world->forward,   camera.field_of_view, camera.orthographic_size,
                         camera.near_clip, camera.far_clip,      camera.projection};
}

// The capacity the overlays may need; the buffer's storage follows what the
// frames write (build_viewport_overlays), since a software driver backs it
// with process memory that it zeroes whole.
void grow_overlay_buffer(ViewportRenderer& renderer, std::uint64_t needed) {
  // Capacity only rises here, so a smaller snapshot keeps the larger figure.
  if (needed <= renderer.overlay_vertex_capacity) return;
  renderer.overlay_vertex_capacity = needed;
}

// True when drawing again would give the same pixels: same rectangle and modes, and no pending
// change from overlays, grid or studio. While a path preview exists this is always false, so its
// frames are drawn anew each time.
bool picture_stands(const ViewportRenderer& renderer, const ViewportRenderer::DrawnPicture& picture) {
  return renderer.drawn_picture == picture && !renderer.overlays_changed && !renderer.grid.changed &&
         !renderer.studio.picture_changed && !renderer.path_preview;
}

}  // namespace

// Counts overlay vertices, not bytes. A cube with 8 vertex records and 12 edge records gives n = 8
// + 36 = 44, hence 6 * 44 + 256 = 520; an empty snapshot counts as n = 1 and gives 262. Widening
// to 64 bits before multiplying keeps large meshes from overflowing.
std::uint64_t snapshot_overlay_capacity(std::size_t vertex_records, std::size_t edge_records) {
  std::uint64_t n = static_cast<std::uint64_t>(vertex_records) + 3 * static_cast<std::uint64_t>(edge_records);
  if (n == 0) n = 1;
  return 6 * n + 256;
}

namespace {

// Puts `lists` in place of the snapshot's lists (which `lists` then holds),
// read from `model` at `revision`.
void exchange_snapshot(ViewportRenderer& renderer, const ProjectModel& model, std::optional<std::uint64_t> revision,
                       detail::SceneLists& lists) {
  // Swapping moves the lists without copying them and leaves the old ones with the caller, who
  // decides whether to refill or drop them. Everything derived from the old lists is reset below,
  // so a new derived cache must be reset here too.
  std::swap(lists.cage, renderer.cage);
  std::swap(lists.display, renderer.display);
  std::swap(lists.vertex_records, renderer.vertex_records);
  std::swap(lists.edge_records, renderer.edge_records);
  std::swap(lists.pivot_positions, renderer.pivot_positions);
  std::swap(lists.pivot_frames, renderer.pivot_frames);
  std::swap(lists.grid_extent, renderer.grid_extent);
  std::swap(lists.pick_index, renderer.pick_index);
  renderer.snapshot_revision = revision;
  renderer.edge_triangles = EdgeTriangleIndex{};  // built again when face mode first needs it
  renderer.studio.settings = sanitize_render_settings(model.render_settings);
  renderer.csg_overlay_cache.selection_key.reset();
  restart_accumulation(renderer);
}

// Without a revision nothing is kept. After running out of memory at this
// revision, the cages stand in for the previews (and some objects may be
// left out).
bool previews_at(ViewportRenderer& renderer, std::optional<std::uint64_t> revision) {
  // With cages_only_at = 7, a call for revision 7 returns false and keeps the left-out objects. A
  // call for revision 8, or without a revision, returns true and forgets both, so an edited
  // document gets its full previews tried again.
  const bool previews = !renderer.cages_only_at || renderer.cages_only_at != revision;
  if (previews) {
    renderer.cages_only_at.reset();
    renderer.objects_left_out.clear();
  }
  return previews;
}

// What follows the snapshot: the studio's scene, the path preview's, the
// overlays' room.
// `studio`: the studio's scene made already.
void hand_snapshot_on(ViewportRenderer& renderer, const ProjectModel& model,
                      std::optional<StudioScenePrep> studio = std::nullopt) {
  // Runs after exchange_snapshot, because it reads the display list and the record counts from the
  // renderer.
  if (studio) {
    install_studio_scene(renderer.studio, std::move(*studio));
  } else {
    upload_studio_scene(renderer.studio, model, renderer.display);
  }
  const RenderSettingsWire& settings = model.render_settings;
  // The preview is also held back while cages stand in after a memory failure. One that exists
  // already is not destroyed when the setting goes off; it is told so and given an empty list.
  const bool path_preview = settings.is_diffuse_path_preview_enabled && !renderer.cages_only_at;
  if (path_preview && !renderer.path_preview) renderer.path_preview = create_path_preview();
  if (renderer.path_preview) {
    if (path_preview && settings.is_studio_renderer_enabled) {
      // The display's triangles without its painted cells: what the
      // evaluated meshes give without material colours.
      update_path_preview_scene(*renderer.path_preview, true, renderer.display, model);
    } else {
      update_path_preview_scene(*renderer.path_preview, false, DrawList{}, model);
    }
  }
  grow_overlay_buffer(renderer,
                      snapshot_overlay_capacity(renderer.vertex_records.size(), renderer.edge_records.size()));
}

}  // namespace

// Refreshes the CPU side only; sync_scene and create_renderer pass the result on to the studio.
// The scene camera is looked up again because an edit may have moved or removed it.
void sync_scene_snapshot(ViewportRenderer& renderer, const ProjectModel& model, std::optional<std::uint64_t> revision) {
  renderer.scene_nodes = collect_scene_node_records(model);
  renderer.camera.scene_view = scene_camera_view(model);
  // The lists are refilled in the memory of the snapshot's.
  detail::SceneLists lists;
  // This first exchange empties the renderer's lists into `lists`, and passing the current
  // revision back leaves that field as it was. The second exchange, after building, puts the
  // refilled lists in and sets the new revision.
  exchange_snapshot(renderer, model, renderer.snapshot_revision, lists);
  // Without a revision, what the caches hold for the document stays for its
  // next synchronisation (after a pose, say).
  const bool previews = previews_at(renderer, revision);
  // The caches travel with the revision, so meshes of unchanged objects can be reused. previews_at
  // has to run before this, as it may clear the left-out set that is passed along.
  detail::build_scene_lists(model, renderer.material_colours,
                            {&renderer.cage_meshes, &renderer.display_meshes, revision, &renderer.cage_placed,
                             &renderer.display_placed, &renderer.objects_left_out},
                            lists, previews);
  exchange_snapshot(renderer, model, revision, lists);
}

// Defined here, where detail::SceneLists is complete: destroying or moving the owning pointer to
// it needs the full type, which a header can then merely declare.
PreparedScene::PreparedScene() = default;
PreparedScene::PreparedScene(PreparedScene&&) noexcept = default;
PreparedScene& PreparedScene::operator=(PreparedScene&&) noexcept = default;
PreparedScene::~PreparedScene() = default;

// First of three stages. It copies or moves out of the renderer all that prepare_scene needs, so
// that stage works without the renderer while the old snapshot stays in place for drawing.
PreparedScene begin_prepared_scene(ViewportRenderer& renderer, std::uint64_t revision) {
  PreparedScene scene;
  scene.revision = revision;
  scene.material_colours = renderer.material_colours;
  // Comes before the copy of the left-out set on the next line, since previews_at clears that set
  // when the revision is a new one.
  scene.previews = previews_at(renderer, revision);
  scene.left_out = renderer.objects_left_out;
  scene.texture_limit = studio_texture_limit(renderer.studio);
  // The caches are moved, not copied, so until return_scene_caches or install_prepared_scene gives
  // them back, a synchronisation of the renderer would start from empty caches.
  scene.cage_meshes = std::move(renderer.cage_meshes);
  scene.display_meshes = std::move(renderer.display_meshes);
  scene.cage_placed = std::move(renderer.cage_placed);
  scene.display_placed = std::move(renderer.display_placed);
  // Moved from, the renderer's keep their forms and hold nothing.
  renderer.cage_meshes.entries.clear();
  renderer.display_meshes.entries.clear();
  renderer.cage_placed.entries.clear();
  renderer.display_placed.entries.clear();
  return scene;
}

// Second stage. It fills fresh lists instead of recycling the snapshot's memory as
// sync_scene_snapshot does, because the renderer still uses the old ones; both sets therefore
// exist at once until installation.
void prepare_scene(PreparedScene& scene, const ProjectModel& model) {
  scene.scene_nodes = collect_scene_node_records(model);
  scene.scene_view = scene_camera_view(model);
  scene.lists = std::make_unique<detail::SceneLists>();
  detail::build_scene_lists(model, scene.material_colours,
                            {&scene.cage_meshes, &scene.display_meshes, scene.revision, &scene.cage_placed,
                             &scene.display_placed, &scene.left_out},
                            *scene.lists, scene.previews);
  // Reads the display list, so it must follow build_scene_lists. The texture limit was taken from
  // the studio in begin_prepared_scene, as no renderer is at hand here.
  scene.studio = prepare_studio_scene(model, scene.lists->display, scene.texture_limit);
}

// Overwrites whatever the renderer's caches gathered since begin_prepared_scene and leaves the
// scene's caches moved-from, so it is meant to run once per prepared scene.
void return_scene_caches(ViewportRenderer& renderer, PreparedScene& scene) {
  renderer.cage_meshes = std::move(scene.cage_meshes);
  renderer.display_meshes = std::move(scene.display_meshes);
  renderer.cage_placed = std::move(scene.cage_placed);
  renderer.display_placed = std::move(scene.display_placed);
}

// Last stage; prepare_scene must have run, since scene.lists is dereferenced. The render settings
// and the path preview's scene come from `model`, so it has to match the document that was
// prepared. The old lists end up in `scene`, a by-value parameter, and go with it when the call is
// over.
void install_prepared_scene(ViewportRenderer& renderer, PreparedScene scene, const ProjectModel& model) {
  release_studio_scene(renderer.studio);
  return_scene_caches(renderer, scene);
  renderer.scene_nodes = std::move(scene.scene_nodes);
  renderer.camera.scene_view = scene.scene_view;
  exchange_snapshot(renderer, model, scene.revision, *scene.lists);
  hand_snapshot_on(renderer, model, std::move(scene.studio));
}

void drop_cached_meshes(ViewportRenderer& renderer) {
  renderer.cage_meshes.entries.clear();
  renderer.display_meshes.entries.clear();
  renderer.cage_placed.entries.clear();
  renderer.display_placed.entries.clear();
}

namespace {

// Adds to `left_out` the largest of the objects still drawn (most faces
// first, then document order) until at least half of their faces are left
// out; false when none was drawn.
bool leave_out_largest_objects(IdSet& left_out, const ProjectModel& model) {
  // Objects that are hidden, have no faces or are left out already do not count, so repeated calls
  // work through what remains.
  std::vector<std::pair<std::size_t, std::size_t>> drawn;  // faces, document index
  std::size_t faces = 0;
  for (std::size_t i = 0; i < model.objects.size(); ++i) {
    const SceneObject& object = model.objects[i];
    if (!object.is_visible || object.mesh.faces.empty() || left_out.contains(object.id)) continue;
    drawn.emplace_back(object.mesh.faces.size(), i);
    faces += object.mesh.faces.size();
  }
  if (drawn.empty()) return false;
  // Stability keeps objects with equal face counts in document order, which makes the choice
  // repeatable.
  std::ranges::stable_sort(drawn, std::greater<>{}, &std::pair<std::size_t, std::size_t>::first);
  std::size_t taken = 0;
  for (const auto& [object_faces, index] : drawn) {
    // Tested before taking, so at least one object goes. With 50, 40 and 10 faces the total is
    // 100: the 50 is taken, then 50 * 2 >= 100 stops the loop.
    if (taken * 2 >= faces) break;
    left_out.insert(model.objects[index].id);
    taken += object_faces;
  }
  // False as well when everything was taken: a lone object of 12 faces is left out, 12 < 12 fails,
  // and the caller learns that nothing remains to draw.
  return taken < faces;
}

}  // namespace

// Each failure at one revision takes a further step. The first at revision 7 returns `cages`;
// later ones at 7 return `fewer_objects`, leaving out about half of the remaining faces each time,
// and finally `nothing`. A failure at revision 8 starts again with cages. The caller has to
// synchronise again afterwards to see a scene.
ViewportFallback recover_from_out_of_memory(ViewportRenderer& renderer, const ProjectModel& model,
                                            std::uint64_t revision) {
  // Read before cages_only_at is overwritten below, since afterwards the comparison would always
  // hold.
  const bool cages_failed = renderer.cages_only_at == revision;
  // Each list is replaced by an empty one, which lets go of its memory.
  renderer.scene_nodes = {};
  renderer.cage = {};
  renderer.display = {};
  renderer.vertex_records = {};
  renderer.edge_records = {};
  renderer.edge_triangles = {};
  renderer.pick_index = {};
  renderer.pivot_positions = {};
  renderer.pivot_frames = {};
  renderer.grid_extent = {};
  // The emptied lists no longer show any revision, so none may be claimed for them.
  renderer.snapshot_revision.reset();
  drop_cached_meshes(renderer);
  drop_studio_scene(renderer.studio);
  renderer.path_preview.reset();  // made again by a synchronisation that wants it
  renderer.overlay_scratch = {};
  renderer.overlay_uploaded = {};
  // Zero counts keep render_viewport from drawing ranges of an overlay buffer whose contents
  // belong to the dropped snapshot.
  renderer.component_vertex_count = 0;
  renderer.overlay_vertex_count = 0;
  renderer.overlays_changed = true;
  renderer.csg_overlay_cache = {};
  renderer.drawn_picture.reset();
  renderer.cages_only_at = revision;
  restart_accumulation(renderer);
  if (!cages_failed) {
    // Objects left out for an earlier revision get another chance as cages before any are dropped
    // for this one.
    renderer.objects_left_out.clear();
    return ViewportFallback::cages;
  }
  return leave_out_largest_objects(renderer.objects_left_out, model) ? ViewportFallback::fewer_objects
                                                                     : ViewportFallback::nothing;
}

// The one-step way to show a document: it builds on the spot what the three prepared stages spread
// out. The snapshot must be complete before it is handed on, as the studio's scene is made from
// its display list.
void sync_scene(ViewportRenderer& renderer, const ProjectModel& model, std::optional<std::uint64_t> revision) {
  // The studio shares the old snapshot's drawn meshes: they go before the
  // new ones are made.
  release_studio_scene(renderer.studio);
  sync_scene_snapshot(renderer, model, revision);
  hand_snapshot_on(renderer, model);
}

ViewportRenderer create_renderer(const ProjectModel& model, std::uint32_t width, std::uint32_t height) {
  ViewportRenderer renderer;
  // Component overlays are hidden behind nearer surfaces; the x-ray and pivot pipelines ignore
  // depth and show through them.
  renderer.mesh_pipeline = overlay_pipeline("mesh_fs", DepthCompare::less_equal);
  renderer.xray_pipeline = overlay_pipeline("xray_fs", DepthCompare::always);
  renderer.pivot_pipeline = overlay_pipeline("pivot_fs", DepthCompare::always);
  // Has to precede the overlay capacity and the studio upload below, which both read the lists it
  // fills.
  sync_scene_snapshot(renderer, model);
  renderer.selection_copy = default_selection_for(model);
  renderer.overlay_vertex_capacity =
      snapshot_overlay_capacity(renderer.vertex_records.size(), renderer.edge_records.size());
  // Capacity and storage differ on purpose. Since the capacity is never below that of an empty
  // snapshot, the minimum comes to 262 vertices, and the buffer starts small however large the
  // document is.
  renderer.overlay_buffer = detail::create_vertex_stream(
      detail::VertexLayout::overlay,
      std::min(renderer.overlay_vertex_capacity, snapshot_overlay_capacity(0, 0)) * sizeof(OverlayVertex),
      "Rulka component overlay vertices");
  renderer.surface = create_surface(width, height);
  renderer.studio = create_studio_renderer(model, width, height);
  upload_studio_scene(renderer.studio, model, renderer.display);
  renderer.grid = create_world_grid();
  renderer.camera = ViewportCamera{};
  // Assigning a fresh camera wiped the scene view that sync_scene_snapshot had stored, so it is
  // looked up again.
  renderer.camera.scene_view = scene_camera_view(model);
  return renderer;
}

void resize_renderer(ViewportRenderer& renderer, std::uint32_t width, std::uint32_t height) {
  // Compared with the clamped size, so asking for 0 by 0 twice does not rebuild a 1 by 1 surface.
  // New textures have undefined contents, which is why the drawn picture is forgotten along with
  // the old ones.
  if (std::max(width, 1u) != renderer.surface.width || std::max(height, 1u) != renderer.surface.height) {
    renderer.surface = create_surface(width, height);
    renderer.drawn_picture.reset();
  }
  create_studio_targets(renderer.studio, width, height);
}

void sync_renderer_selection(ViewportRenderer& renderer, const SelectionState& selection) {
  // Comparing first lets a caller pass the selection every frame without throwing away the
  // accumulated samples.
  if (renderer.selection_copy == selection) return;
  renderer.selection_copy = selection;
  restart_accumulation(renderer);
}

void set_hover_target(ViewportRenderer& renderer, const ViewportPick& pick) {
  const ViewportPick& stored = renderer.hover_pick;
  // Two picks of nothing are equal whatever ids they carry, and for whole objects the element id
  // is ignored. Vertices, edges and faces must match in both ids, so moving between two faces of
  // one object counts as a change.
  const bool unchanged = (stored.kind == ViewportPick::Kind::nothing && pick.kind == ViewportPick::Kind::nothing) ||
                         (stored.kind == pick.kind && stored.object_id == pick.object_id &&
                          (pick.kind == ViewportPick::Kind::object || stored.element_id == pick.element_id));
  if (unchanged) return;
  renderer.hover_pick = pick;
  restart_accumulation(renderer);
}

void update_lathe_preview(ViewportRenderer& renderer, std::optional<LathePreviewRequest> request) {
  update_lathe_preview_geometry(renderer.lathe_preview, std::move(request));
}

void update_csg_overlay(ViewportRenderer& renderer, const ProjectModel& shown, const CsgDocumentKey& key,
                        const SelectionState& selection, bool show_result) {
  update_csg_overlay_cache(renderer.csg_overlay_cache, shown, key, selection, show_result);
  // The point count comes from the cache, so the cache is updated first. A snapshot needing 520
  // vertices with 100 overlay points asks for 520 + 900 = 1420.
  const std::uint64_t needed = snapshot_overlay_capacity(renderer.vertex_records.size(), renderer.edge_records.size()) +
                               9 * csg_overlay_point_count(renderer.csg_overlay_cache);
  grow_overlay_buffer(renderer, needed);
}

void set_display_mode(ViewportRenderer& renderer, ShadingMode display_mode) {
  if (renderer.display_mode == display_mode) return;
  renderer.display_mode = display_mode;
  restart_accumulation(renderer);
}

namespace {

// Positions of the selection copy's elements in the snapshot, in the order of
// the list each scans.
std::vector<Vector3> vertex_positions_of_selected_objects(const ViewportRenderer& renderer) {
  std::vector<Vector3> out;
  for (const VertexRecord& record : renderer.vertex_records) {
    if (renderer.selection_copy.object_ids.contains(record.object_id)) out.push_back(record.position);
  }
  return out;
}

std::vector<Vector3> vertex_positions_of_selected_vertices(const ViewportRenderer& renderer) {
  std::vector<Vector3> out;
  for (const VertexRecord& record : renderer.vertex_records) {
    if (renderer.selection_copy.vertex_ids.contains(record.vertex_id)) out.push_back(record.position);
  }
  return out;
}

std::vector<Vector3> edge_positions_of_selected_edges(const ViewportRenderer& renderer) {
  std::vector<Vector3> out;
  for (const EdgeRecord& record : renderer.edge_records) {
    if (!renderer.selection_copy.edge_ids.contains(record.edge_id)) continue;
    // Both ends go in for each edge, so a corner shared by two selected edges appears twice.
    out.push_back(record.positions[0]);
    out.push_back(record.positions[1]);
  }
  return out;
}

std::vector<Vector3> triangle_positions_of_selected_faces(const ViewportRenderer& renderer) {
  std::vector<Vector3> out;
  // Scans the cage rather than the display list, because the selection holds ids of the document's
  // own faces and not of evaluated ones.
  for (const DrawnMesh& mesh : renderer.cage.meshes) {
    const FlatMesh& flat = *mesh.placed->flat;
    for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
      // Two steps lead to an id: the triangle gives its source face's index, and that index gives
      // the id in face_ids. Meshes without stored faces are skipped before face_ids is read. A
      // selected quad made of two triangles adds six positions, its shared corners repeated.
      const std::uint32_t face = flat.triangle_source_faces[mesh.flat_triangle(k)];
      if (!mesh.stored_faces || !renderer.selection_copy.face_ids.contains((*mesh.face_ids)[face])) continue;
      const std::array<Vector3, 3> corners = triangle_world_corners(mesh, k);
      out.insert(out.end(), corners.begin(), corners.end());
    }
  }
  return out;
}

}  // namespace

// Answers from the stored selection copy and the current snapshot, so both must be synchronised
// first; ids that the snapshot lacks simply add nothing. Paint mode works on faces, and camera
// mode has no elements.
std::vector<Vector3> selected_element_positions(const ViewportRenderer& renderer) {
  switch (renderer.selection_copy.mode) {
    case SelectionMode::vertex: return vertex_positions_of_selected_vertices(renderer);
    case SelectionMode::edge: return edge_positions_of_selected_edges(renderer);
    case SelectionMode::face:
    case SelectionMode::paint: return triangle_positions_of_selected_faces(renderer);
    case SelectionMode::camera: return {};
    default: return vertex_positions_of_selected_objects(renderer);
  }
}

CameraAxes camera_orientation_matrix(const ViewportRenderer& renderer) { return camera_axes(renderer.camera); }

void camera_orbit_pan_zoom(ViewportRenderer& renderer, Vector2 drag, Vector2 pan, float wheel,
                           const ViewportRect& rect) {
  // Accumulation restarts only when the camera reports a change, so calls without input let
  // refinement go on.
  if (orbit_pan_zoom(renderer.camera, drag, pan, wheel, rect)) restart_accumulation(renderer);
}

void set_camera_projection(ViewportRenderer& renderer, CameraProjection projection) {
  if (switch_orbit_projection(renderer.camera, projection)) restart_accumulation(renderer);
}

void set_camera_state(ViewportRenderer& renderer, const CameraState& state) {
  load_camera_state(renderer.camera, state);
  // Restarts even if the loaded state equals the present one, as no result is checked here.
  restart_accumulation(renderer);
}

void update_grid(ViewportRenderer& renderer, const ProjectModel& model, const GridInput& input) {
  rebuild_world_grid(renderer.grid, model, renderer.camera, renderer.grid_extent, input, renderer.show_grid);
}

// Belongs before render_viewport in a frame: it advances the path preview and readies the studio
// for the same camera and rectangle.
void prepare_viewport_frame(ViewportRenderer& renderer, const ViewportRect& rect) {
  if (renderer.path_preview) step_path_preview(*renderer.path_preview, renderer.camera, rect);
  // The studio renderer always shows shaded surfaces, whatever display mode the user has chosen
  // for the plain viewport.
  const ShadingMode mode =
      renderer.studio.settings.is_studio_renderer_enabled ? ShadingMode::shaded : renderer.display_mode;
  prepare_studio_frame(renderer.studio, renderer.camera, renderer.selection_copy, rect, mode);
}

// Redraws the off-screen surface only when needed, but copies it to `target_framebuffer` every
// time. An empty rectangle returns before any GL state is touched.
void render_viewport(ViewportRenderer& renderer, const ViewportRect& rect, unsigned target_framebuffer) {
  if (rect.width == 0 || rect.height == 0) return;
  const SurfaceTarget target{renderer.surface.framebuffer.id(), renderer.surface.width, renderer.surface.height};
  // Depths are computed in 0..1 on the CPU and by the clip forms.
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);

  // Wireframe hides surfaces only while the studio renderer is off, matching the mode picked in
  // prepare_viewport_frame. viewport_picture_current repeats this expression and must stay in step
  // with it.
  const bool surfaces_hidden =
      renderer.display_mode == ShadingMode::wireframe && !renderer.studio.settings.is_studio_renderer_enabled;
  const ViewportRenderer::DrawnPicture picture{rect, surfaces_hidden, renderer.component_xray};
  if (!picture_stands(renderer, picture)) {
    // Surfaces come first because the grid and overlays are tested against their depth and blended
    // over their colour.
    render_studio_frame(renderer.studio, target, rect, surfaces_hidden);
    if (renderer.path_preview) composite_path_preview(*renderer.path_preview, target, rect);

    // "Rulka viewport pass": load the studio's colour and depth, add the
    // grid and the overlays.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
    // Makes GL encode the linear shader output on writing to the sRGB colour texture, and decode
    // it for blending.
    glEnable(GL_FRAMEBUFFER_SRGB);
    detail::set_viewport_rect(target, rect);
    draw_world_grid(renderer.grid);
    if (renderer.overlay_vertex_count != 0) {
      glBindVertexArray(renderer.overlay_buffer.vertex_array.id());
      const std::uint32_t components = renderer.component_vertex_count;
      // The buffer holds component vertices first and pivots after them: with 300 components among
      // 420 vertices, pivots start at 300 and number 120. The x-ray pass goes first, so the
      // depth-tested pass then paints the visible parts over it.
      if (renderer.component_xray) detail::draw_range(renderer.xray_pipeline, 0, components);
      detail::draw_range(renderer.mesh_pipeline, 0, components);
      detail::draw_range(renderer.pivot_pipeline, components, renderer.overlay_vertex_count - components);
    }
    // Recorded only after the drawing is done, so that picture_stands can rely on the surface
    // holding exactly this picture.
    renderer.drawn_picture = picture;
    renderer.overlays_changed = false;
    renderer.grid.changed = false;
  }

  // Copy the rectangle out as stored bytes (no sRGB conversion either way).
  glDisable(GL_FRAMEBUFFER_SRGB);
  // The scissor box also clips blits, so one left on by an earlier pass would cut the copy short.
  glDisable(GL_SCISSOR_TEST);
  const auto x0 = static_cast<GLint>(rect.x);
  // The rectangle counts rows from the top and GL from the bottom: on a surface 600 high, y = 50
  // with height 200 gives y0 = 350 and y1 = 550. Signed 64-bit arithmetic lets a rectangle past
  // the bottom edge go negative instead of wrapping round.
  const auto y0 = static_cast<GLint>(static_cast<std::int64_t>(target.height) - rect.y - rect.height);
  const auto x1 = static_cast<GLint>(rect.x + rect.width);
  const auto y1 = static_cast<GLint>(y0 + static_cast<GLint>(rect.height));
  // Source and destination are the same rectangle, so nothing is scaled and the target must share
  // the surface's layout.
  glBlitNamedFramebuffer(target.framebuffer, target_framebuffer, x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);

  // From here on the state is put back for whoever draws next: the target bound, the viewport
  // covering the full surface, tests and blending off, depth writes on, and GL's default clip
  // range of -1..1.
  glBindFramebuffer(GL_FRAMEBUFFER, target_framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glUseProgram(0);
  glBindVertexArray(0);
  glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}

// Tells a caller whether render_viewport with this rectangle would merely copy, so that a frame
// can be saved.
bool viewport_picture_current(const ViewportRenderer& renderer, const ViewportRect& rect) {
  const bool surfaces_hidden =
      renderer.display_mode == ShadingMode::wireframe && !renderer.studio.settings.is_studio_renderer_enabled;
  return picture_stands(renderer, {rect, surfaces_hidden, renderer.component_xray});
}

// The name belongs to the surface and dies with it, so ask again after resize_renderer has changed
// the size.
unsigned viewport_gui_texture(const ViewportRenderer& renderer) { return renderer.surface.gui_view.id(); }

// Gives u and v of the top left corner, then of the bottom right. On an 800 by 600 surface, a
// rectangle of 400 by 300 at the origin gives 0, 1, 0.5, 0.5.
std::array<float, 4> viewport_gui_uv(const ViewportRenderer& renderer, const ViewportRect& rect) {
  const auto w = static_cast<float>(std::max(renderer.surface.width, 1u));
  const auto h = static_cast<float>(std::max(renderer.surface.height, 1u));
  // Texture rows count from the bottom.
  return {static_cast<float>(rect.x) / w, 1.0f - static_cast<float>(rect.y) / h,
          static_cast<float>(rect.x + rect.width) / w, 1.0f - static_cast<float>(rect.y + rect.height) / h};
}

void finish_path_preview_submit(ViewportRenderer& renderer) {
  if (renderer.path_preview) watch_path_preview_submission(*renderer.path_preview);
}

bool needs_redraw(const ViewportRenderer& renderer) {
  const RenderSettingsWire& settings = renderer.studio.settings;
  // The sample goal is capped at 64: a setting of 200 stops at 64, one of 16 at 16, and 0 asks for
  // no refinement frames.
  if (settings.is_studio_renderer_enabled && settings.is_temporal_refinement_enabled &&
      renderer.studio.accumulated_samples < std::min<std::uint32_t>(settings.temporal_max_samples, 64)) {
    return true;
  }
  return renderer.path_preview && path_preview_has_work(*renderer.path_preview);
}

PathPreviewProgress path_preview_progress(const ViewportRenderer& renderer) {
  // A null pointer stands for a preview that has not been made.
  return path_preview_progress_of(renderer.path_preview ? &*renderer.path_preview : nullptr);
}

namespace {

template <class T>
std::size_t bytes_of(const std::vector<T>& list) {
  // Counts capacity, since that is what the allocation occupies, and not memory that the elements
  // own themselves.
  return list.capacity() * sizeof(T);
}

std::size_t buffer_bytes(const GlObject& buffer) {
  // An unset handle counts as zero. Otherwise the driver is asked, so a GL context must be
  // current.
  if (!buffer) return 0;
  GLint64 size = 0;
  glGetNamedBufferParameteri64v(buffer.id(), GL_BUFFER_SIZE, &size);
  return static_cast<std::size_t>(size);
}

}  // namespace

// Adds up GPU buffers and CPU lists of the scene for a memory figure. Surface textures are not
// included, nor are meshes held by the caches alone.
std::size_t held_scene_bytes(const ViewportRenderer& renderer) {
  std::size_t bytes = 0;
  for (const StudioObjectGeometry& object : renderer.studio.objects) {
    for (const StudioSlice& slice : object.slices) {
      for (const GlObject* buffer :
           {&slice.vertex_buffer, &slice.index_buffer, &slice.clip_buffer, &slice.reflected_clip_buffer}) {
        bytes += buffer_bytes(*buffer);
      }
    }
    bytes += bytes_of(object.cpu.normals);
  }
  // Cage and display may share placed meshes, and several placements may share one flat mesh.
  // Recording both kinds of address here counts shared storage once.
  std::set<const void*> seen;
  for (const DrawList* list : {&renderer.cage, &renderer.display}) {
    for (const DrawnMesh& mesh : list->meshes) {
      if (!seen.insert(mesh.placed.get()).second) continue;
      const PlacedMesh& placed = *mesh.placed;
      bytes += bytes_of(placed.world) + bytes_of(placed.order) + bytes_of(placed.uvs);
      if (!seen.insert(placed.flat.get()).second) continue;
      const FlatMesh& flat = *placed.flat;
      bytes += bytes_of(flat.positions) + bytes_of(flat.normals) + bytes_of(flat.uvs) + bytes_of(flat.corner_vertices) +
               bytes_of(flat.indices) + bytes_of(flat.triangle_faces) + bytes_of(flat.triangle_source_faces);
    }
  }
  const SnapshotPickIndex& pick = renderer.pick_index;
  bytes += bytes_of(pick.cage_links) + bytes_of(pick.faces) + bytes_of(pick.edge_ends);
  bytes += bytes_of(renderer.vertex_records) + bytes_of(renderer.edge_records);
  bytes +=
      renderer.overlay_buffer.size_bytes + bytes_of(renderer.overlay_scratch) + bytes_of(renderer.overlay_uploaded);
  return bytes;
}

}  // namespace rulka::render
