#pragma once
// The studio renderer's CPU records: the per-frame settings block and the
// projected vertex its programs read, the scene light record shared with the
// path tracer, and the per-object geometry the scene upload builds. Every
// record here is plain 32-bit data without gaps, so its byte image is what
// the GLSL blocks of studio.glsl and studio_post.glsl declare (checked
// against the linked programs by the studio tests).
#include <array>
#include <cstdint>
#include <limits>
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

// One CPU-projected corner, 96 bytes: the vertex input of studio.glsl.
struct StudioVertex {
  Lane clip{};
  std::array<float, 3> world{};
  std::array<float, 3> normal{};
  std::array<float, 2> uv{};
  Lane color{};
  Lane surface{};  // roughness, metallic, transmission, subsurface
  Lane extra{};    // emission, selection tint, floor flag, pass index
};
static_assert(sizeof(StudioVertex) == 96);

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
};

// A drawn triangle's corners with its resolved material (an index into the
// object's material list); copied, since the snapshot is replaced on sync.
// `face_id` is its stored face's, what the selection tint asks for; the nil
// id for a subdivided face, which no selection names.
struct StudioTriangle {
  std::array<Vector3, 3> positions{};
  std::array<Vector2, 3> uvs{};
  Uuid face_id;
  std::uint32_t material = 0;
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

// The CPU half of one object's studio geometry.
struct StudioObjectCpu {
  Uuid object_id;
  std::vector<StudioTriangle> triangles;
  std::vector<MaterialValues> materials;               // what StudioTriangle::material indexes
  std::vector<std::array<Vector3, 3>> corner_normals;  // one triple per triangle
  bool overlay = false;                                // the paint atlas is drawn as a second pass
  std::uint32_t vertex_count = 0;                      // 3 per triangle, doubled with the overlay
  // Paint atlas as uploaded: indices (65535 unpainted) and palette.
  std::uint32_t atlas_width = 1;
  std::uint32_t atlas_height = 1;
  std::vector<std::uint32_t> atlas_indices{65535u};
  std::vector<PaletteMaterial> palette;
};

struct TransparentDraw {
  std::uint64_t record = 0;
  std::uint32_t first_vertex = 0;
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
// Over the display triangles (painted cells included) of each object's first
// run of runs of its id.
SceneExtent compute_scene_extent(const ProjectModel& model, const DrawList& records);
// `faces` names each triangle's face and `vertices` its corners' vertices:
// equal numbers are one face or one vertex (any numbers, not only dense ones).
std::vector<std::array<Vector3, 3>> compute_corner_normals(std::span<const StudioTriangle> triangles,
                                                           std::span<const std::uint32_t> faces,
                                                           std::span<const std::array<std::uint32_t, 3>> vertices,
                                                           bool smoothing, float smooth_angle_degrees);
// The studio geometry of every object with triangles, in document order:
// its triangles in face order, each followed by its painted cells.
// `max_texture_size` bounds the paint atlas; a larger one shows unpainted.
std::vector<StudioObjectCpu> build_studio_objects(const ProjectModel& model, const RenderSettingsWire& settings,
                                                  const DrawList& records, std::uint32_t max_texture_size);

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
  void add(std::span<const StudioVertex> vertices);
  void add(std::span<const Lane> clips);

 private:
  bool add_point(const Lane& clip);
};

// The projected vertices of one object (base pass, then the overlay copy).
void build_studio_vertices(const StudioObjectCpu& object, const ViewportCamera& camera, const SelectionState& selection,
                           const SceneExtent* extent, std::vector<StudioVertex>& out);
// Rewrites vertices for the mirrored pass: clip from the matrix, no tint.
void mirror_studio_vertices(std::vector<StudioVertex>& vertices, const Matrix4& reflection_matrix);
// The clip lanes alone, equal to those of build_studio_vertices and
// mirror_studio_vertices: a frame whose camera alone moved sends only these.
void build_studio_clips(const StudioObjectCpu& object, const ViewportCamera& camera, std::vector<Lane>& out);
void mirror_studio_clips(const StudioObjectCpu& object, const Matrix4& reflection_matrix, std::vector<Lane>& out);
void append_transparent_triangles(const StudioObjectCpu& object, std::uint64_t index, const ViewportCamera& camera,
                                  std::vector<TransparentDraw>& out);
// Stable, largest view depth first.
void sort_transparent_draws(std::vector<TransparentDraw>& draws);
void collect_transparent_triangles(std::span<const StudioObjectCpu> objects, const ViewportCamera& camera,
                                   std::vector<TransparentDraw>& out);

}  // namespace rulka::render
