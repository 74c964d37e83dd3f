#include "rulka/render/studio/studio_renderer.hpp"

#include <cmath>

#include "../gl_support.hpp"
#include "rulka/core/document/render_settings.hpp"

namespace rulka::render {
namespace {

using Matrix = std::array<std::array<double, 4>, 4>;  // [row][column]

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[r][k] * b[k][c];
      out[r][c] = sum;
    }
  }
  return out;
}

double dot3(Vector3 a, Vector3 b) {
  return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

float srgb_channel_to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

}  // namespace

std::array<float, 16> camera_clip_matrix(const ViewportCamera& camera) {
  const CameraAxes axes = camera_axes(camera);
  const Vector3 origin = camera.scene_view ? camera.scene_view->position : camera.target;
  const double eye = camera.scene_view ? 0.0 : static_cast<double>(orbit_eye_offset(camera));
  const Matrix view{{{axes.right.x, axes.right.y, axes.right.z, -dot3(axes.right, origin)},
                     {axes.up.x, axes.up.y, axes.up.z, -dot3(axes.up, origin)},
                     {axes.back.x, axes.back.y, axes.back.z, -dot3(axes.back, origin) - eye},
                     {0, 0, 0, 1}}};
  const ClipPlanes planes = camera_clip_planes(camera);
  const double n = planes.near_plane;
  const double f = planes.far_plane;
  const double a = camera.aspect;
  Matrix projection{};
  if (camera_is_parallel(camera)) {
    const double h = camera_parallel_half_height(camera);
    projection[0][0] = 1.0 / (a * h);
    projection[1][1] = 1.0 / h;
    if (camera.scene_view) {
      projection[2][2] = -1.0 / (f - n);
      projection[2][3] = -n / (f - n);
    } else {
      projection[2][2] = -1.0 / (2.0 * f);
      projection[2][3] = 0.5;
    }
    projection[3][3] = 1.0;
  } else {
    const double t = std::tan(static_cast<double>(camera_half_fov(camera)));
    projection[0][0] = 1.0 / (t * a);
    projection[1][1] = 1.0 / t;
    projection[2][2] = -f / (f - n);
    projection[2][3] = -n * f / (f - n);
    projection[3][2] = -1.0;
  }
  const Matrix clip = multiply(projection, view);
  std::array<float, 16> out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) out[static_cast<std::size_t>(c * 4 + r)] = static_cast<float>(clip[r][c]);
  }
  return out;
}

void studio_scene_vertices(std::span<const DrawRecord> records, std::vector<float>& data) {
  data.resize(records.size() * 18);
  float* out = data.data();
  for (const DrawRecord& record : records) {
    for (const Vector3& p : record.positions) {
      *out++ = p.x;
      *out++ = p.y;
      *out++ = p.z;
      *out++ = record.color.x;
      *out++ = record.color.y;
      *out++ = record.color.z;
    }
  }
}

StudioRenderer create_studio_renderer(const ProjectModel& model, std::uint32_t width, std::uint32_t height) {
  StudioRenderer studio;
  studio.settings = sanitize_render_settings(model.render_settings);
  studio.surface_pipeline = detail::build_pipeline({.file = "studio.glsl",
                                                    .vertex_entry = "studio_vs",
                                                    .fragment_entry = "studio_fs",
                                                    .label = "Rulka studio surfaces",
                                                    .topology = Topology::triangles,
                                                    .depth_compare = DepthCompare::less,
                                                    .depth_write = true,
                                                    .alpha_blend = false});
  studio.scene_vertices = detail::create_vertex_stream(detail::VertexLayout::studio, 0, "Rulka studio scene");
  create_studio_targets(studio, width, height);
  return studio;
}

void create_studio_targets(StudioRenderer& studio, std::uint32_t width, std::uint32_t height) {
  // The stand-in draws straight into the viewport's target: nothing to size.
  studio.target_width = width;
  studio.target_height = height;
}

void upload_studio_scene(StudioRenderer& studio, const ProjectModel& model, std::span<const DrawRecord> records) {
  studio.settings = sanitize_render_settings(model.render_settings);
  studio.accumulated_samples = 0;
  std::vector<float>& data = studio.upload_scratch;
  studio_scene_vertices(records, data);
  const std::uint64_t bytes = data.size() * sizeof(float);
  if (studio.scene_vertices.vertex_array) {
    if (bytes > studio.scene_vertices.size_bytes) {
      detail::replace_stream_buffer(studio.scene_vertices, bytes, "Rulka studio scene");
    }
    detail::write_stream(studio.scene_vertices, std::as_bytes(std::span<const float>(data)));
  }
  studio.scene_vertex_count = static_cast<std::uint32_t>(std::min<std::size_t>(records.size() * 3, 0xFFFFFFFFu));
}

void prepare_studio_frame(StudioRenderer& studio, const ViewportCamera& camera, const SelectionState&,
                          const ViewportRect&, std::uint8_t) {
  studio.clip_from_world = camera_clip_matrix(camera);
  // The stand-in's picture is final at once; it still counts one sample per
  // frame so that temporal refinement ends as it will with the real renderer.
  if (studio.settings.is_studio_renderer_enabled && studio.settings.is_temporal_refinement_enabled &&
      studio.accumulated_samples < 0xFFFFFFFFu) {
    ++studio.accumulated_samples;
  }
}

void render_studio_frame(StudioRenderer& studio, const SurfaceTarget& target, const ViewportRect& rect,
                         bool surfaces_hidden) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  glEnable(GL_FRAMEBUFFER_SRGB);
  detail::set_viewport_rect(target, rect);
  // The viewport background, (0.10, 0.13, 0.17) in sRGB; the target encodes.
  glClearColor(srgb_channel_to_linear(0.10f), srgb_channel_to_linear(0.13f), srgb_channel_to_linear(0.17f), 1.0f);
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (surfaces_hidden || studio.scene_vertex_count == 0 || !studio.surface_pipeline.program) return;
  glProgramUniformMatrix4fv(studio.surface_pipeline.program.id(), 0, 1, GL_FALSE, studio.clip_from_world.data());
  glBindVertexArray(studio.scene_vertices.vertex_array.id());
  detail::draw_range(studio.surface_pipeline, 0, studio.scene_vertex_count);
}

}  // namespace rulka::render
