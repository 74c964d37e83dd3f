#pragma once
// The studio renderer's CPU records: the per-frame settings block and the
// projected vertex its programs read, the scene light record shared with the
// path tracer, and the per-object geometry the scene upload builds. Every
// record here is plain 32-bit data without gaps, so its byte image is what
// the GLSL blocks of studio.glsl and studio_post.glsl declare (checked
// against the linked programs by the studio tests).
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/core/scene/scene_placement.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/gl/viewport_types.hpp"
#include "rulka/render/scene/scene_records.hpp"

namespace rulka::render {

using Lane = std::array<float, 4>;
using Matrix4 = std::array<float, 16>;  // column by column

// "Settings" of both studio programs: eighteen 16-byte lanes, 288 bytes.
struct StudioSettingsUniform {
  std::array<std::uint32_t, 4> scene_lighting{};  // x scene lights on, y record count
  Lane camera{};                                  // eye; w 1 in the face-orientation display
  Lane options{};                                 // ambient occlusion, bloom, HDR reflections, environment intensity
  Lane reflection{};                              // probes on, sqrt(probe intensity), roughness floor, 1.18
  Lane renderer{};                                // clay, 1.14, studio on, environment rotation (radians)
  Lane viewport{};                                // rectangle x, y, width, height (rows from the top)
  Lane post{};                                    // exposure, tone mapper, bloom intensity, vignette
  Lane effects{};                                 // occlusion radius and strength, bloom threshold and radius
  Matrix4 shadow{};                               // key light projection
  Lane temporal{};                                // samples so far, blend weight
  Lane planar{};                                  // on, floor height, floor thickness, reflection strength
  Matrix4 reflection_matrix{};                    // world -> clip of the mirrored world
};
static_assert(sizeof(StudioSettingsUniform) == 288);

// One studio vertex as its buffer holds it, 80 bytes: the vertex input of
// studio.glsl but the clip position, which every frame projects anew into a
// buffer of its own (a moving camera changes only those). A vertex is one
// corner of a drawn face, shared by the face's triangles; a triangle is
// three indices.
struct StudioVertex {
  std::array<float, 3> world{};
  std::array<float, 3> normal{};
  std::array<float, 2> uv{};
  Lane color{};
  Lane surface{};  // roughness, metallic, transmission, subsurface
  Lane extra{};    // emission, selection tint, floor flag, 0
};
static_assert(sizeof(StudioVertex) == 80);

// One authored light, six lanes (96 bytes), the same for the path tracer.
struct SceneLightRecord {
  Lane position_kind{};
  Lane direction_range{};
  Lane color_intensity{};
  Lane right_width{};
  Lane up_height{};
  Lane parameters{};  // cos(inner / 2), cos(outer / 2), falloff, first layer + 1
};
static_assert(sizeof(SceneLightRecord) == 96);

// A paint palette entry (the GLSL "Material"), 48 bytes.
struct PaletteMaterial {
  Lane color{};
  Lane surface{};
  Lane extra{};
};
static_assert(sizeof(PaletteMaterial) == 48);

struct MaterialValues {
  Lane color{0.78f, 0.82f, 0.88f, 1.0f};
  Lane surface{0.55f, 0, 0, 0};
  Lane extra{};
  friend bool operator==(const MaterialValues&, const MaterialValues&) = default;
};

// A triangle's corners, for compute_corner_normals.
struct StudioTriangle {
  std::array<Vector3, 3> positions{};
};

// The floor and the reference bounds of the scene.
struct SceneExtent {
  IdSet key_shadow_casters;
  Vector3 reference_min{-1, -1, -1};
  Vector3 reference_max{1, 1, 1};
  bool floor_found = false;
  Uuid floor_object_id;
  float floor_height = 0;
  float floor_thickness = 0;
};

// One run of an object's display triangles: the drawn mesh it reads
// (shared with the snapshot it came from) and where its vertices lie among
// the object's.
struct StudioRun {
  std::shared_ptr<const PlacedMesh> placed;           // let go by release_studio_scene
  std::uint64_t placed_serial = 0;                    // its serial, kept
  std::shared_ptr<const std::vector<Uuid>> face_ids;  // by stored face, for the selection tint
  bool stored_faces = true;
  bool face_ids_distinct = false;              // as the drawn mesh found them
  std::vector<std::uint32_t> range_materials;  // per flat material range, into StudioObjectCpu::materials
  // Per flat vertex, where it reads the object's paint grids in the paint
  // texture (outside [0, 1] for a face without): the coordinates drawn
  // instead of the UVs. Empty when the run draws no paint grids.
  std::vector<Vector2> paint_uvs;
  bool same_geometry(const StudioRun& other) const {
    return placed_serial == other.placed_serial && stored_faces == other.stored_faces &&
           range_materials == other.range_materials;
  }
  std::uint32_t first_vertex = 0;  // of its flat vertices
};

// How many vertices the studio writes into a buffer at a time: the lists it
// builds per frame stay this small whatever the scene.
inline constexpr std::size_t kStudioVertexChunk = 65536;

// A piece of an object's vertices that is written apart from the others:
// whole faces of one run (triangles [first_triangle, end_triangle) in face
// order); it writes the object's vertices [first_vertex, end_vertex).
struct StudioVertexPiece {
  std::uint32_t run = 0;
  std::uint32_t first_triangle = 0;
  std::uint32_t end_triangle = 0;
  std::uint32_t first_vertex = 0;
  std::uint32_t end_vertex = 0;
};

// The CPU half of one object's studio geometry. Its vertices are the flat
// vertices of its runs in order; its triangles, in drawing order, each run's
// triangles in face order. The paint overlay draws the same triangles a
// second time with its own program, reading the paint texture: the
// object's material atlas, or its faces' paint grids.
struct StudioObjectCpu {
  Uuid object_id;
  std::vector<StudioRun> runs;
  std::vector<MaterialValues> materials;  // index 0 the default, then one per document material
  std::vector<Vector3> normals;           // per vertex
  std::vector<StudioVertexPiece> pieces;  // its vertices in order, in pieces of about kStudioVertexChunk
  // How the normals were made.
  bool smoothing = false;
  float smooth_angle_degrees = 0;
  // Its normals, pieces and triangles are those of the object it replaced,
  // whose geometry was the same (build_studio_objects' `previous`).
  bool kept = false;
  bool overlay = false;      // the paint texture is drawn as a second pass
  bool see_through = false;  // some triangle's material is glass or not opaque
  std::uint32_t vertex_count = 0;
  std::uint32_t triangle_count = 0;
  // Paint texture as uploaded: indices (65535 unpainted) and palette.
  std::uint32_t atlas_width = 1;
  std::uint32_t atlas_height = 1;
  std::vector<std::uint32_t> atlas_indices{65535u};
  std::vector<PaletteMaterial> palette;
};

// A triangle of an object in drawing order: its corners' vertices and
// world positions, its material and its stored face (none for a subdivided
// face).
struct StudioTriangleView {
  std::array<std::uint32_t, 3> vertices{};
  std::array<Vector3, 3> positions{};
  std::uint32_t material = 0;
};
// Calls visit(view) for each triangle of the object in drawing order.
void for_each_studio_triangle(const StudioObjectCpu& object,
                              const std::function<void(const StudioTriangleView&)>& visit);

struct TransparentDraw {
  std::uint64_t record = 0;       // the object's place in the studio's list
  std::uint32_t first_index = 0;  // of the triangle in its index list: three times its place in drawing order
  float depth = 0;
};
static_assert(sizeof(TransparentDraw) == 16);

// Lights (scene_lights.cpp).
// `placer` is over the model's objects: visibility and placement through it
// keep a pass over every object linear however deep the hierarchy.
std::optional<SceneLightRecord> scene_light_record(ScenePlacer& placer, const SceneObject& object);
std::vector<SceneLightRecord> collect_scene_light_records(const ProjectModel& model);
// Fills parameters.w of the shadow-casting records and returns one matrix
// per layer in layer order.
std::vector<Matrix4> build_scene_light_shadows(const ProjectModel& model, std::span<const Vector3> corners,
                                               std::vector<SceneLightRecord>& records);

// Shadow atlas: columns c and pages of a layer count under an array limit.
struct AtlasLayout {
  std::uint32_t columns = 1;
  std::uint32_t pages = 1;
};
AtlasLayout light_shadow_atlas_layout(std::uint64_t layers, std::uint32_t max_array_layers);

// Scene upload helpers (studio_scene.cpp).
// Over the display triangles of each object's first run of runs of its id.
SceneExtent compute_scene_extent(const ProjectModel& model, const DrawList& records);
// The smoothing rule per triangle corner: `faces` names each triangle's face
// and `vertices` its corners' vertices; equal numbers are one face or one
// vertex (any numbers, not only dense ones). The studio's own upload takes
// the same normals per vertex.
std::vector<std::array<Vector3, 3>> compute_corner_normals(std::span<const StudioTriangle> triangles,
                                                           std::span<const std::uint32_t> faces,
                                                           std::span<const std::array<std::uint32_t, 3>> vertices,
                                                           bool smoothing, float smooth_angle_degrees);
// The studio geometry of every object with triangles, in document order.
// `max_texture_size` bounds the paint atlas; a larger one shows unpainted.
// An object whose runs are those of its record in `previous` (the same
// placed forms and materials, normals made alike) takes that
// record's normals and pieces instead of making them again.
std::vector<StudioObjectCpu> build_studio_objects(const ProjectModel& model, const RenderSettingsWire& settings,
                                                  const DrawList& records, std::uint32_t max_texture_size,
                                                  IdMap<StudioObjectCpu>* previous = nullptr);

// The viewport camera's projection as one matrix: world -> clip, column
// major, the clip form of camera_view_to_clip(camera_world_to_view(p)).
std::array<float, 16> camera_clip_matrix(const ViewportCamera& camera);

// Frame preparation helpers (studio_frame.cpp).
Vector3 studio_eye_position(const ViewportCamera& camera);
Matrix4 fit_key_shadow_projection(Vector3 bounds_min, Vector3 bounds_max, bool floor_found, float floor_height);
ClipPoint studio_clip(Vector3 world, const ViewportCamera& camera);
Matrix4 mirrored_projection(const ViewportCamera& camera, float floor_height);

struct StudioFrameInputs {
  const RenderSettingsWire* settings = nullptr;
  std::uint32_t light_count = 0;
  const SceneExtent* extent = nullptr;  // null before the first upload
  ViewportRect rect;
  ShadingMode display_mode = ShadingMode::shaded;
};
// The packed settings with the temporal lane zero; also says whether the
// reflection pass runs.
StudioSettingsUniform pack_studio_settings(const StudioFrameInputs& inputs, const ViewportCamera& camera,
                                           bool& reflection_active);

// Blend weight and next stored count of the accumulation: the running
// mean 1 / (n + 1) up to min(max_samples, 64), then 0 (the history stays).
struct TemporalStep {
  float samples = 0;
  float weight = 1;
  std::uint32_t next_count = 0;
};
TemporalStep temporal_step(std::uint32_t stored, bool accumulate, std::uint32_t max_samples);

// Where the projected surfaces can lie on the screen, in normalised device
// coordinates: empty (x0 > x1) when nothing is drawn, everything when a
// corner is behind the eye or not a number (its clipped triangle can reach
// any edge).
struct ScreenBounds {
  static constexpr float kNone = std::numeric_limits<float>::infinity();
  bool everything = false;
  float x0 = kNone, y0 = kNone, x1 = -kNone, y1 = -kNone;
  bool empty() const { return !everything && x0 > x1; }
  void add(std::span<const Lane> clips);
  // Grows to hold what `other` holds.
  void merge(const ScreenBounds& other);

 private:
  bool add_point(const Lane& clip);
};

// Receives consecutive pieces of an object's vertex data: the first vertex
// of the piece and the piece.
template <class T>
using StudioPieceSink = std::function<void(std::uint32_t first, std::span<const T> piece)>;

// The pieces of an object's vertices, in order, each at most about
// kStudioVertexChunk (a face larger than that is a piece of its own).
std::vector<StudioVertexPiece> make_studio_vertex_pieces(const StudioObjectCpu& object);
// One piece's vertices for the selection (the tint of selected faces or
// objects) and the extent (the floor flag); `out` holds the piece's count.
void build_studio_vertex_piece(const StudioObjectCpu& object, const StudioVertexPiece& piece,
                               const SelectionState& selection, const SceneExtent* extent, std::span<StudioVertex> out);
// The clip lanes of the vertices [first, first + out.size()) through a
// world -> clip matrix.
void build_studio_clip_range(const StudioObjectCpu& object, const Matrix4& clip_matrix, std::uint32_t first,
                             std::span<Lane> out);

// The object's vertices in order for the selection (the tint of selected
// faces or objects) and the extent (the floor flag), in pieces of at most
// kStudioVertexChunk built in `scratch`.
void build_studio_vertices(const StudioObjectCpu& object, const SelectionState& selection, const SceneExtent* extent,
                           std::vector<StudioVertex>& scratch, const StudioPieceSink<StudioVertex>& sink);
// The same vertices' clip lanes through a world -> clip matrix
// (camera_clip_matrix, or the mirrored projection).
void build_studio_clips(const StudioObjectCpu& object, const Matrix4& clip_matrix, std::vector<Lane>& scratch,
                        const StudioPieceSink<Lane>& sink);
// The object's triangles as vertex indices, three each, in drawing order;
// `first` of a piece counts indices.
void build_studio_indices(const StudioObjectCpu& object, std::vector<std::uint32_t>& scratch,
                          const StudioPieceSink<std::uint32_t>& sink);
void append_transparent_triangles(const StudioObjectCpu& object, std::uint64_t index, const ViewportCamera& camera,
                                  std::vector<TransparentDraw>& out);
// Stable, largest view depth first.
void sort_transparent_draws(std::vector<TransparentDraw>& draws);
void collect_transparent_triangles(std::span<const StudioObjectCpu> objects, const ViewportCamera& camera,
                                   std::vector<TransparentDraw>& out);

}  // namespace rulka::render
