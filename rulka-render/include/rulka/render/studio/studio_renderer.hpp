#pragma once
// The lit studio renderer as the viewport renderer calls it. This is a
// stand-in with the final names and calls, to be filled in place: it clears
// the viewport rectangle to the viewport background and the depth to 1.0,
// then (unless surfaces are hidden) draws the display records in their
// shaded colour with depth writes, so the overlays test against them.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/render/gl_objects.hpp"
#include "rulka/render/scene_records.hpp"
#include "rulka/render/viewport_camera.hpp"
#include "rulka/render/viewport_types.hpp"

namespace rulka::render {

struct StudioRenderer {
  RenderSettingsWire settings;             // sanitised copy of the document's
  std::uint32_t accumulated_samples = 0;   // set to 0 whenever the picture changes
  std::uint32_t target_width = 0;
  std::uint32_t target_height = 0;
  GlPipeline surface_pipeline;             // depth-tested, depth-writing, opaque
  GlVertexStream scene_vertices;           // world position and colour per corner
  std::uint32_t scene_vertex_count = 0;
  std::array<float, 16> clip_from_world{};  // column-major, from the frame's camera
  std::vector<float> upload_scratch;         // kept between uploads: no fresh pages per sync
};

// The viewport camera's projection as one matrix: world -> clip, column
// major, the clip form of camera_view_to_clip(camera_world_to_view(p)).
std::array<float, 16> camera_clip_matrix(const ViewportCamera& camera);

// Vertex data of the display records, world position and colour per
// corner, into `out` (resized).
void studio_scene_vertices(std::span<const DrawRecord> records, std::vector<float>& out);

StudioRenderer create_studio_renderer(const ProjectModel& model, std::uint32_t width, std::uint32_t height);
void create_studio_targets(StudioRenderer& studio, std::uint32_t width, std::uint32_t height);
// Takes the render settings and the display triangles; restarts the
// accumulation.
void upload_studio_scene(StudioRenderer& studio, const ProjectModel& model, std::span<const DrawRecord> records);
void prepare_studio_frame(StudioRenderer& studio, const ViewportCamera& camera, const SelectionState& selection,
                          const ViewportRect& rect, std::uint8_t display_mode);
// Draws into the target's rectangle; leaves the scene depth in the target's
// depth attachment for the viewport pass.
void render_studio_frame(StudioRenderer& studio, const SurfaceTarget& target, const ViewportRect& rect,
                         bool surfaces_hidden);

}  // namespace rulka::render
