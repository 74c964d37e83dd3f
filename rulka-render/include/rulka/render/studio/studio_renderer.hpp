#pragma once
// The lit studio renderer: physically based materials under an environment,
// a soft key-light shadow, authored lights with a shadow atlas, a floor
// reflection, glass, bloom, ambient occlusion, tone mapping and temporal
// refinement. The viewport renderer owns one and drives it:
//
//   create_studio_renderer(model, width, height)      once, GL context current
//   create_studio_targets(studio, width, height)      on every resize
//   upload_studio_scene(studio, model, display)       when the document changed
//   prepare_studio_frame(studio, camera, selection, rect, display mode)
//   render_studio_frame(studio, target, rect, geometry suppressed)
//
// The CPU does all projection: every frame each corner is projected with
// the viewport camera's clip form (camera_view_to_clip), so studio depth and
// overlay depth agree. A renderer that was never given a context (a
// default-constructed one, as the benchmarks use) does the CPU work and
// skips every GL call.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/gl/gl_objects.hpp"
#include "rulka/render/gl/viewport_types.hpp"
#include "rulka/render/scene/scene_records.hpp"
#include "rulka/render/studio/studio_records.hpp"

namespace rulka::render {

// How many vertices one slice of an object's GPU geometry holds at most
// (but for a slice of a single larger piece): a software driver fills a
// fresh buffer with zeros page by page, so a large object's buffers are made
// a slice at a time, over several frames when its scene is read beside them.
inline constexpr std::size_t kStudioSliceVertices = 1u << 18;

// A run of an object's vertex pieces, [first_piece, end_piece), with buffers
// of its own: its vertices [first_vertex, first_vertex + vertex_count) and
// its triangles [first_triangle, first_triangle + triangle_count) in drawing
// order, whose indices count from the slice's first vertex.
struct StudioSlice {
  std::uint32_t first_piece = 0;
  std::uint32_t end_piece = 0;
  std::uint32_t first_vertex = 0;
  std::uint32_t vertex_count = 0;
  std::uint32_t first_triangle = 0;
  std::uint32_t triangle_count = 0;
  GlObject vertex_buffer;  // "Rulka Studio geometry": StudioVertex per vertex
  GlObject index_buffer;   // "Rulka Studio triangles": three vertex indices per triangle, in drawing order
  // The clip lanes that the vertex input reads, apart, as a moving camera
  // changes only these: "Rulka Studio clips", and "Rulka reflected clips"
  // of the mirrored camera once the floor reflection is first drawn (the
  // mirrored pass reads the same vertices with its own clips, and its program
  // leaves the selection tint out).
  GlObject clip_buffer;
  GlObject reflected_clip_buffer;
};

// The slices of an object's pieces, in order, of at most `vertices` each
// but for a larger piece; buffers not made.
std::vector<StudioSlice> make_studio_slices(const StudioObjectCpu& object, std::size_t vertices);

// One object's GPU geometry beside its CPU record.
struct StudioObjectGeometry {
  StudioObjectCpu cpu;
  std::vector<StudioSlice> slices;
  GlObject atlas;    // "Rulka Studio UV indices"
  GlObject palette;  // "Rulka complete atlas materials"
  // Whether the buffers hold this frame's vertices (for the selection and
  // floor of StudioRenderer::built_*) and clip lanes (for its camera), and
  // the screen bounds of those clip lanes.
  bool vertices_current = false;
  bool clips_current = false;
  bool reflected_clips_current = false;
  ScreenBounds bounds;
};

// The viewport-sized targets; re-created whole on a size change, and made
// only once a studio frame needs them (frames with the studio off draw
// without them).
struct StudioTargets {
  std::uint32_t width = 0;  // as requested (0 kept), compared on resize
  std::uint32_t height = 0;
  bool made = false;  // the textures and framebuffers below exist
  GlObject hdr_scene, normal_roughness, material_properties, scene_depth;
  GlObject planar_reflection, planar_depth, opaque_scene, graded_scene, refinement_a, refinement_b;
  // The grade of the last drawn frame up to the ambient occlusion (rgb) and
  // the occlusion's strength (a, negative where the grade is the plain
  // colour): the frames of an accumulation, in which only the occlusion
  // changes, finish the grade from it.
  GlObject kept_grade;
  GlObject gbuffer_framebuffer, planar_framebuffer;
};

// Bloom and occlusion textures at 0.67 of the scene size.
struct PostResources {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::array<GlObject, 4> textures;      // threshold, horizontal, vertical, occlusion
  std::array<GlObject, 4> framebuffers;  // one per texture
  // Whether the bloom threshold let any texel through, for the passes that
  // follow it to be drawn only then; `bloom_counted` says the query holds
  // the answer for the surfaces the targets hold.
  GlObject bloom_query;
  bool bloom_counted = false;
};

struct StudioPrograms {
  GlObject material;  // vs + fs, with every part of the lit path
  // The material program without the parts a frame's settings switch off,
  // for the base pass or the paint overlay, made when first needed; keyed
  // by what each leaves in, its pass and the face orientation display.
  std::map<std::uint32_t, GlObject> material_variants;
  // vs + fs without the lit path, for frames with the studio off: the base
  // pass's and the paint overlay's, each in the plain shading and in the
  // face orientation display.
  std::array<std::array<GlObject, 2>, 2> plain;
  GlObject depth_only;               // vs + fs keeping only the base pass's cut-out: the depth before the shading
  GlObject transparent;              // vs + transparent_fs
  GlObject transparent_depth;        // vs + transparent_depth_fs
  GlObject key_shadow;               // shadow_vs
  GlObject scene_shadow;             // scene_shadow_vs
  GlObject grade, direct, temporal;  // grade and direct with every effect the grade has
  // Grade and direct programs without the effects a frame cannot use, and
  // the grades that keep their first half or finish from it, made when
  // first needed; keyed by what each leaves in and its role.
  std::map<std::uint32_t, GlObject> grade_variants;
  std::array<GlObject, 6> effects;  // threshold, blur_h, blur_v, wide_h, wide_v, ao
};

struct StudioRenderer {
  RenderSettingsWire settings;            // sanitised copy of the document's
  std::uint32_t accumulated_samples = 0;  // set to 0 whenever the picture changes
  std::uint64_t frame_counter = 0;
  std::uint32_t target_width = 0;  // the targets' size as requested
  std::uint32_t target_height = 0;
  bool gl = false;  // made with a context: GL objects exist

  // Scene (upload).
  std::vector<StudioObjectGeometry> objects;
  std::size_t slice_vertices = kStudioSliceVertices;  // the most of a slice (make_studio_slices)
  // Slices whose buffers the last upload let go, for the next upload to
  // take over where they fit.
  std::vector<StudioSlice> spare_slices;
  std::optional<SceneExtent> extent;
  std::uint32_t light_count = 0;
  std::uint64_t shadow_layers = 0;
  AtlasLayout atlas_layout;
  bool shadows_dirty = true;
  std::uint64_t scene_revision = 0;  // bumped by every upload
  // Whether any drawn material (or paint) is glass or subsurface: without
  // them the grade leaves refraction and the subsurface blur out.
  bool has_transmission = false;
  bool has_subsurface = false;

  // Frame (preparation).
  std::optional<StudioSettingsUniform> last_packed;  // temporal lane zeroed
  StudioSettingsUniform packed{};                    // this frame's, temporal lane filled
  bool reflection_active = false;
  bool picture_changed = true;  // what render_studio_frame would draw differs from what it last drew
  // The surfaces, their reflection, the bloom and the kept grade differ
  // from what the targets hold: everything but the temporal lane of the
  // settings, the camera, the vertices, the scene or the targets changed.
  bool surfaces_changed = true;
  bool kept_grade_valid = false;    // the kept grade is of the surfaces the targets hold
  bool graded_scene_valid = false;  // the graded scene is the whole grade of those surfaces
  ScreenBounds screen_bounds;       // of the projected vertices, with them
  std::vector<TransparentDraw> transparent;
  std::vector<StudioVertex> vertex_scratch;
  std::vector<Lane> clip_scratch;
  // What the vertex lists were last built from; equal inputs skip the rebuild.
  std::optional<ViewportCamera> built_camera;
  SelectionState built_selection;
  std::uint64_t built_revision = ~0ull;
  bool built_reflection = false;
  Matrix4 built_reflection_matrix{};
  std::optional<Uuid> built_floor;  // the floor object of the vertices' floor flag

  // Environment and lookup tables.
  std::optional<std::string> environment_name;  // what the cube was built from
  GlObject environment_cube;                    // "Rulka prefiltered HDR environment"
  GlObject brdf_lut;                            // "Rulka integrated BRDF"

  // GL objects.
  StudioPrograms programs;
  StudioTargets targets;
  std::optional<PostResources> post;
  GlObject settings_buffer;                  // "Rulka Studio settings"
  GlObject reflected_camera;                 // "Rulka reflected camera"
  GlObject scene_lights;                     // "Rulka scene lights"
  GlObject shadow_matrices;                  // "Rulka scene shadow matrices"
  std::vector<GlObject> shadow_projections;  // one 64-byte block per layer
  GlObject light_shadow_atlas;               // "Rulka scene light shadows"
  GlObject key_shadow_map;                   // "Rulka Studio shadow", 2048 x 2048
  GlObject shadow_framebuffer;               // depth-only, re-pointed per pass
  GlObject empty_atlas;                      // 1 x 1 unpainted, for objects without one
  GlObject studio_vertex_array;              // StudioVertex format; the buffer is bound per draw
  GlObject effect_vertex_array;              // no attributes: full-screen triangles

  // Labels of the passes the last render_studio_frame recorded, in order.
  std::vector<std::string_view> pass_labels;
};

// Creates the programs, buffers, the key shadow map and the targets at
// width x height (0 raised to 1) in the current context. Draws with the
// default render settings until the first upload.
StudioRenderer create_studio_renderer(const ProjectModel& model, std::uint32_t width, std::uint32_t height);
// Re-creates the targets when the size differs from the last request (true
// then); always restarts the accumulation. The textures themselves are made
// now only while the studio is on, else by make_studio_targets when a frame
// first needs them.
bool create_studio_targets(StudioRenderer& studio, std::uint32_t width, std::uint32_t height);
void make_studio_targets(StudioRenderer& studio);
// Takes the render settings, lights and display triangles; restarts the
// accumulation and marks the shadows for re-rendering. The studio's objects
// read the display's drawn meshes, which they share.
void upload_studio_scene(StudioRenderer& studio, const ProjectModel& model, const DrawList& records);
// The same in two halves: what upload_studio_scene works out from the model
// and triangles (any thread; `previous`, when given, gives the normals of
// objects whose geometry is the same), then its putting in place (main
// thread). `texture_limit` is studio_texture_limit's.
struct StudioScenePrep {
  std::vector<SceneLightRecord> lights;
  std::vector<Matrix4> matrices;
  std::optional<SceneExtent> extent;
  RenderSettingsWire settings;
  std::vector<StudioObjectCpu> objects;
  // The objects' GPU geometry made ahead by stage_studio_scene (one list of
  // slices per object once begun, none for one that takes over the buffers
  // its object has), the vertices for `selection`.
  std::vector<std::vector<StudioSlice>> staged;
  std::size_t staged_objects = 0;  // the objects whose slices are all made
  std::size_t staged_slices = 0;   // of the next object
  SelectionState selection;
};
StudioScenePrep prepare_studio_scene(const ProjectModel& model, const DrawList& records, std::uint32_t texture_limit,
                                     IdMap<StudioObjectCpu>* previous = nullptr);
std::uint32_t studio_texture_limit(const StudioRenderer& studio);
void install_studio_scene(StudioRenderer& studio, StudioScenePrep prep);
// Makes part of the prepared scene's GPU geometry (main thread): each call
// makes slices until about `bytes` of fresh buffers, their indices and their
// vertices for `selection` written. True once all are made (at once without
// a context); install_studio_scene then takes them as they stand.
bool stage_studio_scene(const StudioRenderer& studio, StudioScenePrep& prep, const SelectionState& selection,
                        std::size_t bytes);
// Lets go of the drawn meshes the scene shares (keeping the GL buffers for
// the next upload to take over): called before the snapshot is built anew,
// so that the old and the new flat forms are not held at once. Nothing is
// drawn until the next upload.
void release_studio_scene(StudioRenderer& studio);
// Drops the scene whole, its GL buffers included: an empty scene.
void drop_studio_scene(StudioRenderer& studio);
// Per frame: environment, settings block, accumulation, projected vertices
// and the glass list. Display mode 3 shows face orientation; 1 suppresses
// the floor reflection.
void prepare_studio_frame(StudioRenderer& studio, const ViewportCamera& camera, const SelectionState& selection,
                          const ViewportRect& rect, ShadingMode display_mode);
// Draws into the target's rectangle; leaves the scene depth in the target's
// depth attachment for the viewport pass. Needs glClipControl(GL_LOWER_LEFT,
// GL_ZERO_TO_ONE). Leaves scissor, blending and depth test as it found
// them only in the sense that the viewport pass sets its own state.
void render_studio_frame(StudioRenderer& studio, const SurfaceTarget& target, const ViewportRect& rect,
                         bool surfaces_hidden);

// Whether the accumulation still wants frames (studio and refinement on and
// below min(temporalMaxSamples, 64)).
bool studio_needs_more_samples(const StudioRenderer& studio);

}  // namespace rulka::render
