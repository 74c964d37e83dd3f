// The studio renderer's GL side: programs, targets, the scene upload, the
// per-frame uploads and the passes. WebGPU-style pipelines and bind groups
// of the design map onto GL state set before each pass; every binding
// number comes from studio_bindings.hpp.
#include "rulka/render/studio/studio_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gl/gl_support.hpp"
#include "gl/shader_sources.hpp"
#include "rulka/render/environment/environment.hpp"
#include "studio_bindings.hpp"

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

// --- programs ---------------------------------------------------------------

GlObject studio_program(std::string_view file, std::string_view vertex, std::string_view fragment,
                        std::string_view label, std::string_view variant = {}) {
  return detail::build_program(file, vertex, fragment, label, detail::studio_binding_defines() + std::string(variant));
}

std::string variant_flag(std::string_view name, bool on) {
  return "#define " + std::string(name) + (on ? " 1\n" : " 0\n");
}

// --- resources --------------------------------------------------------------

GlObject texture_2d(GLenum format, std::uint32_t width, std::uint32_t height, std::string_view label,
                    GLenum filter = GL_LINEAR) {
  GLuint id = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &id);
  glTextureStorage2D(id, 1, format, static_cast<GLsizei>(std::max(width, 1u)),
                     static_cast<GLsizei>(std::max(height, 1u)));
  glTextureParameteri(id, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTextureParameteri(id, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  glTextureParameteri(id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  detail::set_label(GL_TEXTURE, id, label);
  return GlObject(GlObjectKind::texture, id);
}

GlObject buffer_with(std::span<const std::byte> bytes, std::string_view label, bool dynamic = false) {
  GLuint id = 0;
  glCreateBuffers(1, &id);
  glNamedBufferStorage(id, static_cast<GLsizeiptr>(std::max<std::size_t>(bytes.size(), 16)),
                       bytes.empty() ? nullptr : bytes.data(), dynamic ? GL_DYNAMIC_STORAGE_BIT : 0);
  detail::set_label(GL_BUFFER, id, label);
  return GlObject(GlObjectKind::buffer, id);
}

GlObject framebuffer(std::span<const GLuint> colours, GLuint depth, std::string_view label) {
  GLuint id = 0;
  glCreateFramebuffers(1, &id);
  std::array<GLenum, 4> buffers{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    glNamedFramebufferTexture(id, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), colours[i], 0);
    buffers[i] = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
  }
  if (colours.empty()) {
    glNamedFramebufferDrawBuffer(id, GL_NONE);
  } else {
    glNamedFramebufferDrawBuffers(id, static_cast<GLsizei>(colours.size()), buffers.data());
  }
  if (depth != 0) glNamedFramebufferTexture(id, GL_DEPTH_ATTACHMENT, depth, 0);
  detail::set_label(GL_FRAMEBUFFER, id, label);
  return GlObject(GlObjectKind::framebuffer, id);
}

std::uint32_t max_texture_size() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return static_cast<std::uint32_t>(std::max(size, 1));
}

std::uint32_t max_array_layers() {
  GLint layers = 0;
  glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layers);
  return static_cast<std::uint32_t>(std::max(layers, 1));
}

void create_light_shadow_atlas(StudioRenderer& studio, AtlasLayout layout) {
  GLuint id = 0;
  glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &id);
  glTextureStorage3D(id, 1, GL_DEPTH_COMPONENT32F, static_cast<GLsizei>(512 * layout.columns),
                     static_cast<GLsizei>(512 * layout.columns), static_cast<GLsizei>(layout.pages));
  glTextureParameteri(id, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTextureParameteri(id, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  detail::set_label(GL_TEXTURE, id, "Rulka scene light shadows");
  studio.light_shadow_atlas = GlObject(GlObjectKind::texture, id);
  studio.atlas_layout = layout;
}

void create_post_resources(StudioRenderer& studio) {
  PostResources post;
  const auto scaled = [](std::uint32_t size) {
    return std::max<std::uint32_t>(static_cast<std::uint32_t>((67ull * std::max(size, 1u) + 99) / 100), 1);
  };
  post.width = scaled(studio.target_width);
  post.height = scaled(studio.target_height);
  constexpr std::array<std::string_view, 4> labels{"Rulka bloom threshold", "Rulka bloom horizontal",
                                                   "Rulka bloom vertical", "Rulka ambient occlusion"};
  for (std::size_t i = 0; i < 4; ++i) {
    post.textures[i] = texture_2d(GL_RGBA16F, post.width, post.height, labels[i]);
    const GLuint colour = post.textures[i].id();
    post.framebuffers[i] = framebuffer(std::span(&colour, 1), 0, "Rulka bloom");
  }
  GLuint query = 0;
  glCreateQueries(GL_ANY_SAMPLES_PASSED, 1, &query);
  post.bloom_query = GlObject(GlObjectKind::query, query);
  studio.post = std::move(post);
}

void bind_texture(std::uint32_t unit, const GlObject& texture) { glBindTextureUnit(unit, texture.id()); }

// --- passes -------------------------------------------------------------------

struct PassScope {
  PassScope(StudioRenderer& studio, std::string_view label) {
    studio.pass_labels.push_back(label);
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, static_cast<GLsizei>(label.size()), label.data());
  }
  ~PassScope() { glPopDebugGroup(); }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;
};

void clear_colour(GLuint fb, int index, std::array<float, 4> value) {
  glClearNamedFramebufferfv(fb, GL_COLOR, index, value.data());
}
void clear_depth(GLuint fb) {
  const float one = 1.0f;
  glDepthMask(GL_TRUE);
  glClearNamedFramebufferfv(fb, GL_DEPTH, 0, &one);
}

void depth_state(bool test, bool write, GLenum compare = GL_LEQUAL) {
  if (test || write) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(test ? compare : GL_ALWAYS);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void draw_vertices(const StudioRenderer& studio, GLuint buffer, GLuint clips, std::uint32_t first,
                   std::uint32_t count) {
  if (count == 0 || buffer == 0 || clips == 0) return;
  glVertexArrayVertexBuffer(studio.studio_vertex_array.id(), 0, buffer, 0, sizeof(StudioVertex));
  glVertexArrayVertexBuffer(studio.studio_vertex_array.id(), 1, clips, 0, sizeof(Lane));
  glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
}

std::uint32_t base_vertices(const StudioObjectGeometry& object) {
  return object.cpu.vertex_count >> (object.cpu.overlay ? 1 : 0);
}

// Draws an object's base pass and then its paint overlay, each with the
// program of its own pass (`program_of(pass)`).
template <typename ProgramOf>
void draw_passes(const StudioRenderer& studio, const StudioObjectGeometry& object, GLuint buffer, GLuint clips,
                 const ProgramOf& program_of) {
  const std::uint32_t base = base_vertices(object);
  glUseProgram(program_of(0).id());
  draw_vertices(studio, buffer, clips, 0, base);
  if (object.cpu.vertex_count == base) return;
  glUseProgram(program_of(1).id());
  draw_vertices(studio, buffer, clips, base, object.cpu.vertex_count - base);
}

void bind_lighting(const StudioRenderer& studio, const GlObject& settings_buffer, const GlObject& planar) {
  glBindBufferBase(GL_UNIFORM_BUFFER, detail::kSettingsBlock, settings_buffer.id());
  bind_texture(detail::kEnvironmentUnit, studio.environment_cube);
  bind_texture(detail::kBrdfUnit, studio.brdf_lut);
  bind_texture(detail::kShadowsUnit, studio.key_shadow_map);
  bind_texture(detail::kPlanarUnit, planar);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, detail::kSceneLightsBuffer, studio.scene_lights.id());
  bind_texture(detail::kSceneShadowsUnit, studio.light_shadow_atlas);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, detail::kShadowMatricesBuffer, studio.shadow_matrices.id());
}

void bind_surface(const StudioRenderer& studio, const StudioObjectGeometry& object) {
  bind_texture(detail::kAtlasUnit, object.atlas ? object.atlas : studio.empty_atlas);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, detail::kPaletteBuffer, object.palette.id());
}

void set_rect(std::uint32_t target_height, const ViewportRect& rect) {
  detail::set_viewport_rect(SurfaceTarget{0, target_height, target_height}, rect);
}

GLuint attachment_of(GLuint fb, GLenum attachment) {
  GLint name = 0;
  glGetNamedFramebufferAttachmentParameteriv(fb, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  return static_cast<GLuint>(name);
}

void upload_environment(StudioRenderer& studio) {
  const PrefilteredEnvironment texels =
      prefilter_environment_texels(load_environment_image(studio.settings.environment_map));
  GLuint id = 0;
  glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &id);
  glTextureStorage2D(id, 7, GL_RGBA16F, kEnvironmentCubeSize, kEnvironmentCubeSize);
  for (int m = 0; m < 7; ++m) {
    const GLsizei s = static_cast<GLsizei>(kEnvironmentCubeSize >> m);
    glTextureSubImage3D(id, m, 0, 0, 0, s, s, 6, GL_RGBA, GL_HALF_FLOAT,
                        texels.levels[static_cast<std::size_t>(m)].data());
  }
  glTextureParameteri(id, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTextureParameteri(id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTextureParameteri(id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTextureParameteri(id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTextureParameteri(id, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  detail::set_label(GL_TEXTURE, id, "Rulka prefiltered HDR environment");
  studio.environment_cube = GlObject(GlObjectKind::texture, id);
}

void upload_brdf_lut(StudioRenderer& studio) {
  const std::vector<std::uint16_t> texels = build_brdf_lut_texels();
  studio.brdf_lut = texture_2d(GL_RG16F, 96, 96, "Rulka integrated BRDF");
  glTextureSubImage2D(studio.brdf_lut.id(), 0, 0, 0, 96, 96, GL_RG, GL_HALF_FLOAT, texels.data());
}

// A box of target pixels or effect texels, rows from the bottom, [x0, x1) by
// [y0, y1).
struct PixelBox {
  GLint x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  PixelBox grown(GLint dx, GLint dy, GLint width, GLint height) const {
    if (empty()) return *this;
    return {std::max(x0 - dx, 0), std::max(y0 - dy, 0), std::min(x1 + dx, width), std::min(y1 + dy, height)};
  }
  void scissor() const {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, x1 - x0, y1 - y0);
  }
};

// The pixels of the rectangle that the projected surfaces can cover, with
// a pixel to spare on each side.
PixelBox covered_pixels(const ScreenBounds& bounds, const ViewportRect& rect, std::uint32_t target_height) {
  const double vx = rect.x;
  const double vy = static_cast<double>(target_height) - rect.y - rect.height;
  const PixelBox all{static_cast<GLint>(vx), static_cast<GLint>(vy), static_cast<GLint>(vx + rect.width),
                     static_cast<GLint>(vy + rect.height)};
  if (bounds.everything) return all;
  if (bounds.empty()) return {};
  // Beyond the edges is outside the rectangle anyway.
  const auto to_pixel = [](float ndc, double origin, double size) {
    return origin + (std::clamp(static_cast<double>(ndc), -2.0, 2.0) * 0.5 + 0.5) * size;
  };
  return {std::max(static_cast<GLint>(std::floor(to_pixel(bounds.x0, vx, rect.width))) - 1, all.x0),
          std::max(static_cast<GLint>(std::floor(to_pixel(bounds.y0, vy, rect.height))) - 1, all.y0),
          std::min(static_cast<GLint>(std::ceil(to_pixel(bounds.x1, vx, rect.width))) + 1, all.x1),
          std::min(static_cast<GLint>(std::ceil(to_pixel(bounds.y1, vy, rect.height))) + 1, all.y1)};
}

// The effect texels that the grade's bilinear reads at the pixels of `box`
// (of a target width x height) touch, with a texel to spare.
PixelBox effect_texels(const PixelBox& box, std::uint32_t width, std::uint32_t height, const PostResources& post) {
  if (box.empty()) return {};
  const auto first = [](GLint pixel, std::uint32_t size, std::uint32_t texels) {
    return static_cast<GLint>(std::floor((pixel + 0.5) / size * texels - 0.5)) - 1;
  };
  const auto end = [](GLint pixel, std::uint32_t size, std::uint32_t texels) {
    return static_cast<GLint>(std::floor((pixel - 0.5) / size * texels - 0.5)) + 3;
  };
  const auto pw = static_cast<GLint>(post.width), ph = static_cast<GLint>(post.height);
  return PixelBox{first(box.x0, width, post.width), first(box.y0, height, post.height), end(box.x1, width, post.width),
                  end(box.y1, height, post.height)}
      .grown(0, 0, pw, ph);
}

// How far, in texels, a blur pass of `radius` reads beyond the texel it
// writes, the bilinear neighbour and a texel to spare included.
GLint blur_reach(float radius) {
  return static_cast<GLint>(std::ceil(3.230769 * std::max(static_cast<double>(radius), 0.25))) + 2;
}

bool is_floor(const StudioRenderer& studio, const StudioObjectGeometry& object) {
  return studio.extent && studio.extent->floor_found && object.cpu.object_id == studio.extent->floor_object_id;
}

// Whether the floor reflection shows anything: it is drawn this frame and
// some surface other than the floor is mirrored. Without it the reflection
// target would hold nothing but alpha 0, which adds nothing to any surface.
bool reflection_shows(const StudioRenderer& studio) {
  if (!studio.reflection_active) return false;
  return std::ranges::any_of(studio.objects, [&studio](const StudioObjectGeometry& object) {
    return !is_floor(studio, object) && base_vertices(object) != 0;
  });
}

// The material program for this frame's settings block: the parts of the
// lit path that its lanes switch off are left out. `planar_reads` is false
// for the mirrored pass, whose settings turn the floor reflection off.
const GlObject& material_program(StudioRenderer& studio, bool planar_reads, int pass) {
  const StudioSettingsUniform& u = studio.packed;
  const bool clay = u.renderer[0] > 0.5f;
  const bool lights = u.scene_lighting[0] != 0;
  const bool environment = u.options[3] > 0.0001f;
  const bool specular = (!clay && u.reflection[0] > 0.5f) || u.options[2] > 0.5f;
  const bool planar = planar_reads && u.planar[0] > 0.5f && reflection_shows(studio);
  const bool subsurface = !clay && studio.has_subsurface;
  StudioPrograms& p = studio.programs;
  const bool orientation = u.camera[3] > 0.5f;
  const std::uint32_t key = (lights ? 1u : 0u) | (environment ? 2u : 0u) | (specular ? 4u : 0u) | (planar ? 8u : 0u) |
                            (subsurface ? 16u : 0u) | (clay ? 32u : 0u) | (pass != 0 ? 64u : 0u) |
                            (orientation ? 128u : 0u);
  const auto [it, made] = p.material_variants.try_emplace(key);
  if (made) {
    const std::string variant =
        variant_flag("MATERIAL_LIGHTS", lights) + variant_flag("MATERIAL_ENVIRONMENT", environment) +
        variant_flag("MATERIAL_SPECULAR", specular) + variant_flag("MATERIAL_PLANAR", planar) +
        variant_flag("MATERIAL_SUBSURFACE", subsurface) + variant_flag("MATERIAL_CLAY", clay) + "#define STUDIO_PASS " +
        std::to_string(pass) + "\n#define STUDIO_ORIENTATION " + (orientation ? "1\n" : "0\n");
    it->second = studio_program("studio.glsl", "vs", "fs", "vs", variant);
  }
  return it->second;
}

// What a grade program does: the whole grade, the whole grade keeping its
// first half as well, or the second half from what was kept.
enum class GradeRole : std::uint8_t { whole, keeping, finishing };

// This frame's grade (or direct grade) program, without the effects the
// frame cannot show.
// `bloom` is false where the bloom has nothing to add, or was not drawn.
const GlObject& grade_program(StudioRenderer& studio, bool direct, GradeRole role, bool bloom) {
  const RenderSettingsWire& s = studio.settings;
  const bool clay = !s.are_textures_enabled || s.material_preview_style == MaterialPreviewStyle::clay;
  const bool occlusion = s.is_ambient_occlusion_enabled;
  const bool glass = !clay && studio.has_transmission;
  const bool subsurface = !clay && studio.has_subsurface;
  StudioPrograms& p = studio.programs;
  if (bloom && occlusion && glass && subsurface && role == GradeRole::whole) return direct ? p.direct : p.grade;
  const std::uint32_t key = (direct ? 1u : 0u) | (bloom ? 2u : 0u) | (occlusion ? 4u : 0u) | (glass ? 8u : 0u) |
                            (subsurface ? 16u : 0u) | (static_cast<std::uint32_t>(role) << 5);
  const auto [it, made] = p.grade_variants.try_emplace(key);
  if (made) {
    std::string variant = variant_flag("GRADE_BLOOM", bloom) + variant_flag("GRADE_OCCLUSION", occlusion) +
                          variant_flag("GRADE_GLASS", glass) + variant_flag("GRADE_SUBSURFACE", subsurface);
    if (role == GradeRole::keeping) variant += "#define GRADE_KEEP\n";
    if (role == GradeRole::finishing) variant += "#define GRADE_FINISH\n";
    it->second = studio_program("studio_post.glsl", "vs", direct ? "direct_fs" : "fs", "vs", variant);
  }
  return it->second;
}

// With the studio off the grade is the plain surface colour, clamped: the
// surfaces are drawn straight into the output, with the scene depth, and no
// G-buffer, reflection or post pass runs.
void render_plain_frame(StudioRenderer& studio, const SurfaceTarget& target, const ViewportRect& rect,
                        bool surfaces_hidden) {
  PassScope pass(studio, "Rulka plain surfaces");
  const GLuint fb = target.framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  set_rect(std::max(studio.target_height, 1u), rect);
  clear_colour(fb, 0, {0.10f, 0.13f, 0.17f, 1.0f});
  clear_depth(fb);
  if (!surfaces_hidden) {
    depth_state(true, true);
    glBindBufferBase(GL_UNIFORM_BUFFER, detail::kSettingsBlock, studio.settings_buffer.id());
    const std::size_t orientation = studio.packed.camera[3] > 0.5f ? 1 : 0;
    const auto plain = [&studio, orientation](int which) -> const GlObject& {
      return studio.programs.plain[static_cast<std::size_t>(which)][orientation];
    };
    for (const StudioObjectGeometry& object : studio.objects) {
      bind_surface(studio, object);
      draw_passes(studio, object, object.vertex_buffer.id(), object.clip_buffer.id(), plain);
    }
  }
  glDisable(GL_SCISSOR_TEST);
  glDepthFunc(GL_LESS);
  glBindVertexArray(0);
  glUseProgram(0);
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

StudioRenderer create_studio_renderer(const ProjectModel&, std::uint32_t width, std::uint32_t height) {
  StudioRenderer studio;
  studio.gl = true;
  studio.settings = default_render_settings();
  StudioPrograms& p = studio.programs;
  p.material = studio_program("studio.glsl", "vs", "fs", "vs");
  for (std::size_t pass = 0; pass < 2; ++pass) {
    for (std::size_t orientation = 0; orientation < 2; ++orientation) {
      p.plain[pass][orientation] =
          studio_program("studio.glsl", "vs", "fs", "Rulka plain surfaces",
                         "#define STUDIO_PLAIN\n#define STUDIO_PASS " + std::to_string(pass) +
                             "\n#define STUDIO_ORIENTATION " + std::to_string(orientation) + "\n");
    }
  }
  p.depth_only = studio_program("studio.glsl", "vs", "fs", "Rulka surface depth", "#define STUDIO_DEPTH_ONLY\n");
  p.transparent = studio_program("studio.glsl", "vs", "transparent_fs", "Rulka transparent material shader");
  p.transparent_depth =
      studio_program("studio.glsl", "vs", "transparent_depth_fs", "Rulka transparent material shader");
  p.key_shadow = studio_program("studio.glsl", "shadow_vs", "", "shadow_vs");
  p.scene_shadow = studio_program("studio.glsl", "scene_shadow_vs", "", "Rulka scene shadow shader");
  p.grade = studio_program("studio_post.glsl", "vs", "fs", "vs");
  p.direct = studio_program("studio_post.glsl", "vs", "direct_fs", "vs");
  p.temporal = studio_program("studio_post.glsl", "vs", "temporal_fs", "vs");
  constexpr std::array<std::string_view, 6> effects{"threshold_fs", "blur_h", "blur_v", "wide_h", "wide_v", "ao_fs"};
  for (std::size_t i = 0; i < 6; ++i)
    p.effects[i] = studio_program("studio_post.glsl", "effect_vs", effects[i], effects[i]);

  const StudioSettingsUniform zero{};
  const auto zero_bytes = std::as_bytes(std::span(&zero, 1));
  studio.settings_buffer = buffer_with(zero_bytes, "Rulka Studio settings", true);
  studio.reflected_camera = buffer_with(zero_bytes, "Rulka reflected camera", true);
  const SceneLightRecord no_light{};
  studio.scene_lights = buffer_with(std::as_bytes(std::span(&no_light, 1)), "Rulka scene lights");
  const Matrix4 no_matrix{};
  studio.shadow_matrices = buffer_with(std::as_bytes(std::span(&no_matrix, 1)), "Rulka empty shadow matrices");
  create_light_shadow_atlas(studio, light_shadow_atlas_layout(1, max_array_layers()));
  studio.key_shadow_map = texture_2d(GL_DEPTH_COMPONENT32F, 2048, 2048, "Rulka Studio shadow", GL_NEAREST);
  GLuint fb = 0;
  glCreateFramebuffers(1, &fb);
  glNamedFramebufferDrawBuffer(fb, GL_NONE);
  detail::set_label(GL_FRAMEBUFFER, fb, "Rulka shadow target");
  studio.shadow_framebuffer = GlObject(GlObjectKind::framebuffer, fb);
  studio.empty_atlas = texture_2d(GL_R32UI, 1, 1, "Rulka Studio UV indices", GL_NEAREST);
  const std::uint32_t unpainted = 65535;
  glTextureSubImage2D(studio.empty_atlas.id(), 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, &unpainted);

  GLuint vao = 0;
  glCreateVertexArrays(1, &vao);
  // Locations 0-6: clip, world, normal, uv, colour, surface, extra. The
  // clip lanes come from their own buffer (binding 1), the rest from the
  // StudioVertex records (binding 0), whose clip lane stays unread.
  constexpr std::array<std::pair<GLint, GLuint>, 7> attributes{
      {{4, 0}, {3, 16}, {3, 28}, {2, 40}, {4, 48}, {4, 64}, {4, 80}}};
  for (GLuint i = 0; i < attributes.size(); ++i) {
    glEnableVertexArrayAttrib(vao, i);
    glVertexArrayAttribFormat(vao, i, attributes[i].first, GL_FLOAT, GL_FALSE, i == 0 ? 0 : attributes[i].second);
    glVertexArrayAttribBinding(vao, i, i == 0 ? 1 : 0);
  }
  detail::set_label(GL_VERTEX_ARRAY, vao, "Rulka Studio vertices");
  studio.studio_vertex_array = GlObject(GlObjectKind::vertex_array, vao);
  glCreateVertexArrays(1, &vao);
  studio.effect_vertex_array = GlObject(GlObjectKind::vertex_array, vao);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

  studio.targets.width = ~0u;  // force the first creation
  create_studio_targets(studio, width, height);
  return studio;
}

bool create_studio_targets(StudioRenderer& studio, std::uint32_t width, std::uint32_t height) {
  studio.accumulated_samples = 0;
  if (width == studio.targets.width && height == studio.targets.height) return false;
  studio.targets.width = width;
  studio.targets.height = height;
  const std::uint32_t w = std::max(width, 1u);
  const std::uint32_t h = std::max(height, 1u);
  studio.target_width = width;
  studio.target_height = height;
  studio.picture_changed = true;
  studio.surfaces_changed = true;
  if (!studio.gl) return true;
  StudioTargets& t = studio.targets;
  t.hdr_scene = texture_2d(GL_RGBA16F, w, h, "Rulka HDR scene");
  t.normal_roughness = texture_2d(GL_RGBA16F, w, h, "Rulka normal roughness");
  t.material_properties = texture_2d(GL_RGBA16F, w, h, "Rulka material properties");
  t.scene_depth = texture_2d(GL_DEPTH_COMPONENT32F, w, h, "Rulka scene depth", GL_NEAREST);
  studio.post.reset();
  t.planar_reflection = texture_2d(GL_RGBA16F, w, h, "Rulka planar reflection");
  t.planar_depth = texture_2d(GL_DEPTH_COMPONENT32F, w, h, "Rulka planar depth", GL_NEAREST);
  t.opaque_scene = texture_2d(GL_RGBA16F, w, h, "Rulka opaque scene");
  t.graded_scene = texture_2d(GL_RGBA16F, w, h, "Rulka graded scene", GL_NEAREST);
  t.refinement_a = texture_2d(GL_RGBA16F, w, h, "Rulka refinement A", GL_NEAREST);
  t.refinement_b = texture_2d(GL_RGBA16F, w, h, "Rulka refinement B", GL_NEAREST);
  t.kept_grade = texture_2d(GL_RGBA32F, w, h, "Rulka grade before occlusion", GL_NEAREST);
  // The histories are read before they are first written (with weight 1,
  // which takes nothing of them but must not meet a NaN), and no frame
  // clears them.
  const std::array<float, 4> background{0.10f, 0.13f, 0.17f, 1.0f};
  for (const GlObject* history : {&t.refinement_a, &t.refinement_b}) {
    glClearTexImage(history->id(), 0, GL_RGBA, GL_FLOAT, background.data());
  }
  const std::array<GLuint, 3> gbuffer{t.hdr_scene.id(), t.normal_roughness.id(), t.material_properties.id()};
  t.gbuffer_framebuffer = framebuffer(gbuffer, t.scene_depth.id(), "Rulka HDR materials");
  // The mirrored pass's normals and material values go nowhere: the
  // materials pass clears and rewrites those targets before they are read.
  const GLuint planar = t.planar_reflection.id();
  t.planar_framebuffer = framebuffer(std::span(&planar, 1), t.planar_depth.id(), "Rulka planar reflection");
  studio.accumulated_samples = 0;
  return true;
}

void upload_studio_scene(StudioRenderer& studio, const ProjectModel& model, const DrawList& records) {
  // Lights and their shadow layers.
  std::vector<SceneLightRecord> lights = collect_scene_light_records(model);
  // Every corner (three per triangle, then per painted cell behind it), for
  // the directional shadow fit; only gathered when some light can receive
  // shadow layers.
  std::vector<Vector3> corners;
  const RenderSettingsWire& wire = model.render_settings;
  if (!lights.empty() && wire.uses_scene_lights && wire.is_studio_renderer_enabled) {
    corners.reserve(records.triangle_count() * 3);
    for (const DrawnMesh& mesh : records.meshes) {
      std::size_t cell = 0;
      for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
        const std::array<Vector3, 3> triangle = triangle_world_corners(mesh, k);
        corners.insert(corners.end(), triangle.begin(), triangle.end());
        for (; cell < mesh.cells.size() && mesh.cells[cell].after == k; ++cell) {
          const std::array<Vector3, 3>& painted = mesh.cells[cell].record.positions;
          corners.insert(corners.end(), painted.begin(), painted.end());
        }
      }
    }
  }
  const std::vector<Matrix4> matrices = build_scene_light_shadows(model, corners, lights);
  studio.shadow_layers = matrices.size();
  studio.light_count = static_cast<std::uint32_t>(std::min<std::size_t>(lights.size(), 0xFFFFFFFFu));
  studio.extent = compute_scene_extent(model, records);
  studio.settings = sanitize_render_settings(model.render_settings);
  const std::uint32_t texture_limit = studio.gl ? max_texture_size() : 16384;
  std::vector<StudioObjectCpu> objects = build_studio_objects(model, studio.settings, records, texture_limit);

  // Glass: above the grade's 0.02 by a margin, as the G-buffer stores half
  // floats. Subsurface: above the material program's 0.001.
  const auto glass = [](const Lane& surface) { return surface[2] > 0.019f; };
  const auto subsurface = [](const Lane& surface) { return surface[3] > 0.0009f; };
  studio.has_transmission = false;
  studio.has_subsurface = false;
  // Only what is drawn counts: the material table holds every material of
  // the document, and the palette is read only by the paint overlay.
  const auto note = [&studio, &glass, &subsurface](const Lane& surface) {
    studio.has_transmission = studio.has_transmission || glass(surface);
    studio.has_subsurface = studio.has_subsurface || subsurface(surface);
  };
  // Which objects have triangles for the glass list, which every moving
  // frame builds anew: the others are not walked.
  std::vector<bool> see_through(objects.size(), false);
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const StudioObjectCpu& cpu = objects[o];
    std::vector<bool> used(cpu.materials.size(), false);
    for (const StudioTriangle& triangle : cpu.triangles) {
      if (triangle.material < used.size()) used[triangle.material] = true;
    }
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (!used[i]) continue;
      const MaterialValues& m = cpu.materials[i];
      note(m.surface);
      if (m.surface[2] > 0.02f || m.color[3] < 0.98f) see_through[o] = true;
    }
    if (cpu.overlay) {
      for (const PaletteMaterial& m : cpu.palette) note(m.surface);
    }
  }
  // The previous scene's vertex buffers by object, for the same object to
  // take over below where they fit: a fresh buffer is filled with zeros by
  // the driver and faulted in page by page (on llvmpipe), which for a mesh
  // of a million faces was most of the upload.
  IdMap<std::array<GlObject, 4>> spare;
  for (StudioObjectGeometry& old : studio.objects) {
    spare.try_emplace(old.cpu.object_id,
                      std::array<GlObject, 4>{std::move(old.vertex_buffer), std::move(old.reflected_vertex_buffer),
                                              std::move(old.clip_buffer), std::move(old.reflected_clip_buffer)});
  }
  studio.objects.clear();
  studio.objects.reserve(objects.size());
  for (StudioObjectCpu& cpu : objects)
    studio.objects.push_back(StudioObjectGeometry{std::move(cpu), {}, {}, {}, {}, {}, {}});
  for (std::size_t o = 0; o < objects.size(); ++o) studio.objects[o].see_through = see_through[o];
  studio.accumulated_samples = 0;
  studio.shadows_dirty = true;
  studio.picture_changed = true;
  studio.surfaces_changed = true;
  ++studio.scene_revision;
  if (!studio.gl) return;

  const AtlasLayout layout = light_shadow_atlas_layout(matrices.size(), max_array_layers());
  if (layout.columns != studio.atlas_layout.columns || layout.pages != studio.atlas_layout.pages) {
    create_light_shadow_atlas(studio, layout);
  }
  if (matrices.empty()) {
    const Matrix4 none{};
    studio.shadow_matrices = buffer_with(std::as_bytes(std::span(&none, 1)), "Rulka scene shadow matrices");
  } else {
    studio.shadow_matrices = buffer_with(std::as_bytes(std::span(matrices)), "Rulka scene shadow matrices");
  }
  studio.shadow_projections.clear();
  for (const Matrix4& m : matrices) {
    studio.shadow_projections.push_back(buffer_with(std::as_bytes(std::span(&m, 1)), "Rulka shadow projection"));
  }
  if (lights.empty()) {
    const SceneLightRecord none{};
    studio.scene_lights = buffer_with(std::as_bytes(std::span(&none, 1)), "Rulka scene lights");
  } else {
    studio.scene_lights = buffer_with(std::as_bytes(std::span(lights)), "Rulka scene lights");
  }
  for (StudioObjectGeometry& object : studio.objects) {
    const StudioObjectCpu& cpu = object.cpu;
    if (cpu.overlay) {
      object.atlas = texture_2d(GL_R32UI, cpu.atlas_width, cpu.atlas_height, "Rulka Studio UV indices", GL_NEAREST);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glTextureSubImage2D(object.atlas.id(), 0, 0, 0, static_cast<GLsizei>(cpu.atlas_width),
                          static_cast<GLsizei>(cpu.atlas_height), GL_RED_INTEGER, GL_UNSIGNED_INT,
                          cpu.atlas_indices.data());
    }
    object.palette = buffer_with(std::as_bytes(std::span(cpu.palette)), "Rulka complete atlas materials");
    const std::size_t bytes = static_cast<std::size_t>(cpu.vertex_count) * sizeof(StudioVertex);
    const std::size_t clip_bytes = static_cast<std::size_t>(cpu.vertex_count) * sizeof(Lane);
    constexpr std::array<std::string_view, 4> labels{"Rulka Studio geometry", "Rulka reflected geometry",
                                                     "Rulka Studio clips", "Rulka reflected clips"};
    const auto previous = spare.find(cpu.object_id);
    std::array<GlObject, 4> buffers;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      const auto size = static_cast<GLint64>(std::max<std::size_t>(i < 2 ? bytes : clip_bytes, 16));
      // Draws name their vertex counts, so a buffer may be larger than its
      // geometry; one more than four times as large is let go.
      if (previous != spare.end() && previous->second[i]) {
        GLint64 held = 0;
        glGetNamedBufferParameteri64v(previous->second[i].id(), GL_BUFFER_SIZE, &held);
        if (held >= size && held / 4 <= size) {
          buffers[i] = std::move(previous->second[i]);
          continue;
        }
      }
      GLuint id = 0;
      glCreateBuffers(1, &id);
      glNamedBufferStorage(id, static_cast<GLsizeiptr>(size), nullptr, GL_DYNAMIC_STORAGE_BIT);
      detail::set_label(GL_BUFFER, id, labels[i]);
      buffers[i] = GlObject(GlObjectKind::buffer, id);
    }
    object.vertex_buffer = std::move(buffers[0]);
    object.reflected_vertex_buffer = std::move(buffers[1]);
    object.clip_buffer = std::move(buffers[2]);
    object.reflected_clip_buffer = std::move(buffers[3]);
  }
}

void prepare_studio_frame(StudioRenderer& studio, const ViewportCamera& camera, const SelectionState& selection,
                          const ViewportRect& rect, ShadingMode display_mode) {
  const RenderSettingsWire& s = studio.settings;
  if (studio.gl) {
    if (!studio.environment_cube || studio.environment_name != s.environment_map) {
      upload_environment(studio);
      studio.environment_name = s.environment_map;
      studio.picture_changed = true;
      studio.surfaces_changed = true;
    }
    if (!studio.brdf_lut) upload_brdf_lut(studio);
    if (!studio.post) create_post_resources(studio);
  }
  const StudioFrameInputs inputs{&s, studio.light_count, studio.extent ? &*studio.extent : nullptr, rect, display_mode};
  bool reflection = false;
  StudioSettingsUniform packed = pack_studio_settings(inputs, camera, reflection);
  if (!studio.last_packed || std::memcmp(&*studio.last_packed, &packed, sizeof packed) != 0) {
    studio.accumulated_samples = 0;
    studio.last_packed = packed;
    studio.surfaces_changed = true;
  }
  const bool accumulate = s.is_studio_renderer_enabled && s.is_temporal_refinement_enabled;
  if (!accumulate) studio.accumulated_samples = 0;
  const TemporalStep step = temporal_step(studio.accumulated_samples, accumulate, s.temporal_max_samples);
  packed.temporal = {step.samples, step.weight, 0, 0};
  studio.accumulated_samples = step.next_count;
  ++studio.frame_counter;
  // The temporal lane counts: a frame that still accumulates draws anew.
  if (std::memcmp(&studio.packed, &packed, sizeof packed) != 0) studio.picture_changed = true;
  studio.packed = packed;
  studio.reflection_active = reflection;
  if (studio.gl) {
    glNamedBufferSubData(studio.settings_buffer.id(), 0, sizeof packed, &packed);
    if (reflection) {
      StudioSettingsUniform mirrored = packed;
      mirrored.camera[1] = 2 * packed.planar[1] - packed.camera[1];
      mirrored.planar[0] = 0.0f;
      glNamedBufferSubData(studio.reflected_camera.id(), 0, sizeof mirrored, &mirrored);
    }
  }
  // The glass list and the projected vertices change only with the camera,
  // the selection, the scene and the reflection: skip them otherwise. When
  // the camera alone moved only the clip lanes are made and sent.
  const bool geometry_same = studio.built_revision == studio.scene_revision && studio.built_selection == selection &&
                             studio.built_reflection == reflection;
  const bool same = geometry_same && studio.built_camera && *studio.built_camera == camera &&
                    (!reflection || studio.built_reflection_matrix == packed.reflection_matrix);
  if (same) return;
  studio.picture_changed = true;
  studio.surfaces_changed = true;
  studio.built_camera = camera;
  studio.built_selection = selection;
  studio.built_revision = studio.scene_revision;
  studio.built_reflection = reflection;
  studio.built_reflection_matrix = packed.reflection_matrix;
  studio.transparent.clear();
  for (std::size_t o = 0; o < studio.objects.size(); ++o) {
    if (studio.objects[o].see_through)
      append_transparent_triangles(studio.objects[o].cpu, o, camera, studio.transparent);
  }
  sort_transparent_draws(studio.transparent);
  const SceneExtent* extent = studio.extent ? &*studio.extent : nullptr;
  std::vector<StudioVertex>& list = studio.vertex_scratch;
  std::vector<Lane>& clips = studio.clip_scratch;
  const auto send = [](const GlObject& buffer, const auto& values) {
    glNamedBufferSubData(buffer.id(), 0, static_cast<GLsizeiptr>(values.size() * sizeof(values[0])), values.data());
  };
  const auto clips_of = [&clips](const std::vector<StudioVertex>& vertices) {
    clips.resize(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) clips[i] = vertices[i].clip;
  };
  // Only the studio's passes are bounded by what the surfaces cover; frames
  // with the studio off draw the surfaces whole and skip the walk.
  studio.screen_bounds = ScreenBounds{};
  studio.screen_bounds.everything = !s.is_studio_renderer_enabled;
  for (StudioObjectGeometry& object : studio.objects) {
    if (geometry_same) {
      build_studio_clips(object.cpu, camera, clips);
    } else {
      build_studio_vertices(object.cpu, camera, selection, extent, list);
      clips_of(list);
    }
    studio.screen_bounds.add(std::span<const Lane>(clips).first(clips.size() >> (object.cpu.overlay ? 1 : 0)));
    if (!studio.gl) continue;
    send(object.clip_buffer, clips);
    if (!geometry_same) send(object.vertex_buffer, list);
    if (!reflection) continue;
    if (geometry_same) {
      mirror_studio_clips(object.cpu, packed.reflection_matrix, clips);
    } else {
      mirror_studio_vertices(list, packed.reflection_matrix);
      send(object.reflected_vertex_buffer, list);
      clips_of(list);
    }
    send(object.reflected_clip_buffer, clips);
  }
}

void render_studio_frame(StudioRenderer& studio, const SurfaceTarget& target, const ViewportRect& rect,
                         bool surfaces_hidden) {
  studio.pass_labels.clear();
  if (!studio.gl || !studio.post || !studio.environment_cube) return;
  const RenderSettingsWire& s = studio.settings;
  const StudioPrograms& p = studio.programs;
  const StudioTargets& t = studio.targets;
  const bool studio_on = s.is_studio_renderer_enabled;
  const std::uint32_t th = std::max(studio.target_height, 1u);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindVertexArray(studio.studio_vertex_array.id());
  studio.picture_changed = false;
  if (!studio_on) {
    render_plain_frame(studio, target, rect, surfaces_hidden);
    return;
  }
  const GLuint shadow_fb = studio.shadow_framebuffer.id();
  // Frames whose surfaces stand (an accumulation, or overlays drawn anew)
  // keep the reflection, the materials, the glass and the bloom of the last
  // frame; only what changes with the sample count is drawn again.
  const bool redraw_surfaces = studio.surfaces_changed;
  if (redraw_surfaces) {
    studio.kept_grade_valid = false;
    studio.graded_scene_valid = false;
  }

  // 1. Light-shadow tiles.
  if (studio_on && s.uses_scene_lights && studio.shadows_dirty && p.scene_shadow) {
    const std::uint32_t columns = studio.atlas_layout.columns;
    const std::uint64_t per_page = static_cast<std::uint64_t>(columns) * columns;
    for (std::uint64_t i = 0; i < studio.shadow_layers; ++i) {
      PassScope pass(studio, "Rulka scene light shadow");
      const std::uint64_t tile = i % per_page;
      const auto page = static_cast<GLint>(i / per_page);
      glNamedFramebufferTextureLayer(shadow_fb, GL_DEPTH_ATTACHMENT, studio.light_shadow_atlas.id(), 0, page);
      glBindFramebuffer(GL_FRAMEBUFFER, shadow_fb);
      if (tile == 0) clear_depth(shadow_fb);
      glViewport(static_cast<GLint>(512 * (tile % columns)), static_cast<GLint>(512 * (tile / columns)), 512, 512);
      glUseProgram(p.scene_shadow.id());
      depth_state(true, true);
      glBindBufferBase(GL_UNIFORM_BUFFER, detail::kShadowProjectionBlock, studio.shadow_projections[i].id());
      for (const StudioObjectGeometry& object : studio.objects) {
        draw_vertices(studio, object.vertex_buffer.id(), object.clip_buffer.id(), 0, base_vertices(object));
      }
    }
  }
  // 2. Key shadow.
  if (studio_on && studio.shadows_dirty) {
    PassScope pass(studio, "Rulka Studio key shadow");
    glNamedFramebufferTexture(shadow_fb, GL_DEPTH_ATTACHMENT, studio.key_shadow_map.id(), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fb);
    clear_depth(shadow_fb);
    glViewport(0, 0, 2048, 2048);
    glUseProgram(p.key_shadow.id());
    depth_state(true, true);
    glBindBufferBase(GL_UNIFORM_BUFFER, detail::kSettingsBlock, studio.settings_buffer.id());
    for (const StudioObjectGeometry& object : studio.objects) {
      if (studio.extent && !studio.extent->key_shadow_casters.contains(object.cpu.object_id)) continue;
      draw_vertices(studio, object.vertex_buffer.id(), object.clip_buffer.id(), 0, base_vertices(object));
    }
    studio.shadows_dirty = false;
  }
  // 3. Planar reflection. The pass clears only what is read later: the
  // normal and material targets it also draws into are cleared again by the
  // materials pass before anything reads them, so here only the reflection
  // colour and its depth are kept; and where nothing is mirrored the
  // materials leave the reflection out and the pass has nothing to do.
  if (redraw_surfaces) {
    PassScope pass(studio, "Rulka planar reflection");
    if (!surfaces_hidden && reflection_shows(studio)) {
      const GLuint fb = t.planar_framebuffer.id();
      glBindFramebuffer(GL_FRAMEBUFFER, fb);
      clear_colour(fb, 0, {0, 0, 0, 0});
      clear_depth(fb);
      set_rect(th, rect);
      bind_lighting(studio, studio.reflected_camera, t.opaque_scene);
      glUseProgram(p.depth_only.id());
      depth_state(true, true);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      for (const StudioObjectGeometry& object : studio.objects) {
        if (is_floor(studio, object)) continue;
        draw_vertices(studio, object.reflected_vertex_buffer.id(), object.reflected_clip_buffer.id(), 0,
                      base_vertices(object));
      }
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glUseProgram(material_program(studio, false, 0).id());
      depth_state(true, false);
      for (const StudioObjectGeometry& object : studio.objects) {
        if (is_floor(studio, object)) continue;
        bind_surface(studio, object);
        draw_vertices(studio, object.reflected_vertex_buffer.id(), object.reflected_clip_buffer.id(), 0,
                      base_vertices(object));
      }
      glDisable(GL_SCISSOR_TEST);
    }
  }
  // 4. HDR materials.
  const GLuint gbuffer = t.gbuffer_framebuffer.id();
  if (redraw_surfaces) {
    PassScope pass(studio, "Rulka HDR materials");
    glBindFramebuffer(GL_FRAMEBUFFER, gbuffer);
    clear_colour(gbuffer, 0, {0.10f, 0.13f, 0.17f, 1.0f});
    clear_colour(gbuffer, 1, {0, 0, 0, 0});
    clear_colour(gbuffer, 2, {0, 0, 0, 0});
    clear_depth(gbuffer);
    set_rect(th, rect);
    bind_lighting(studio, studio.settings_buffer, t.planar_reflection);
    if (!surfaces_hidden) {
      // The nearest depth first, then the shading where it is met: hidden
      // surfaces cost only their depth test. The paint overlay lies at the
      // depth of its base triangles.
      glUseProgram(p.depth_only.id());
      depth_state(true, true);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      for (const StudioObjectGeometry& object : studio.objects) {
        draw_vertices(studio, object.vertex_buffer.id(), object.clip_buffer.id(), 0, base_vertices(object));
      }
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      depth_state(true, false);
      const auto material = [&studio](int which) -> const GlObject& { return material_program(studio, true, which); };
      for (const StudioObjectGeometry& object : studio.objects) {
        bind_surface(studio, object);
        draw_passes(studio, object, object.vertex_buffer.id(), object.clip_buffer.id(), material);
      }
    }
  }
  // 5. Glass.
  if (redraw_surfaces && !surfaces_hidden && studio_on && !studio.transparent.empty()) {
    glCopyImageSubData(t.hdr_scene.id(), GL_TEXTURE_2D, 0, 0, 0, 0, t.opaque_scene.id(), GL_TEXTURE_2D, 0, 0, 0, 0,
                       static_cast<GLsizei>(std::max(studio.target_width, 1u)), static_cast<GLsizei>(th), 1);
    PassScope pass(studio, "Rulka transparent materials");
    glBindFramebuffer(GL_FRAMEBUFFER, gbuffer);
    set_rect(th, rect);
    bind_lighting(studio, studio.settings_buffer, t.planar_reflection);
    bind_texture(detail::kOpaqueUnit, t.opaque_scene);
    glUseProgram(p.transparent.id());
    depth_state(true, false);
    glEnablei(GL_BLEND, 0);
    glBlendFuncSeparatei(0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const TransparentDraw& draw : studio.transparent) {
      const StudioObjectGeometry& object = studio.objects[draw.record];
      draw_vertices(studio, object.vertex_buffer.id(), object.clip_buffer.id(), draw.first_vertex, 3);
    }
    glDisablei(GL_BLEND, 0);
    glUseProgram(p.transparent_depth.id());
    depth_state(true, true);
    glColorMaski(0, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    for (const TransparentDraw& draw : studio.transparent) {
      const StudioObjectGeometry& object = studio.objects[draw.record];
      draw_vertices(studio, object.vertex_buffer.id(), object.clip_buffer.id(), draw.first_vertex, 3);
    }
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  glDisable(GL_SCISSOR_TEST);
  // 6. Effects.
  glBindVertexArray(studio.effect_vertex_array.id());
  glBindBufferBase(GL_UNIFORM_BUFFER, detail::kSettingsBlock, studio.settings_buffer.id());
  if (studio_on && studio.post) {
    const PostResources& post = *studio.post;
    struct Effect {
      int input;  // -1: HDR scene
      int output;
      bool bloom;
    };
    constexpr std::array<Effect, 6> passes{
        {{-1, 0, true}, {0, 1, true}, {1, 2, true}, {2, 1, true}, {1, 2, true}, {-1, 3, false}}};
    // Each pass writes only the texels that a later read reaches: the grade
    // reads bloom and occlusion where surfaces can be, and each blur reads
    // its input that far along its axis. The background adds to the bloom
    // only under a threshold below its brightest channel (0.17) plus the
    // soft knee (0.18); then the bloom passes cover everything.
    const auto pw = static_cast<GLint>(post.width), ph = static_cast<GLint>(post.height);
    const PixelBox all{0, 0, pw, ph};
    const PixelBox read =
        effect_texels(covered_pixels(studio.screen_bounds, rect, th), std::max(studio.target_width, 1u), th, post);
    const bool background_blooms = s.bloom_threshold < 0.17f + 0.18f + 0.001f;
    const GLint wide = blur_reach(2.35f * s.bloom_radius);
    const GLint narrow = blur_reach(s.bloom_radius);
    std::array<PixelBox, 6> boxes;
    boxes[5] = read;
    boxes[4] = background_blooms ? all : read;
    boxes[3] = background_blooms ? all : boxes[4].grown(0, wide, pw, ph);
    boxes[2] = background_blooms ? all : boxes[3].grown(wide, 0, pw, ph);
    boxes[1] = background_blooms ? all : boxes[2].grown(0, narrow, pw, ph);
    boxes[0] = background_blooms ? all : boxes[1].grown(narrow, 0, pw, ph);
    depth_state(false, false);
    // The bloom follows the surfaces alone; the occlusion's noise turns with
    // the sample count, so an accumulating frame draws it anew.
    const bool occlusion_changes = redraw_surfaces || s.is_temporal_refinement_enabled;
    if (redraw_surfaces) studio.post->bloom_counted = false;
    for (std::size_t i = 0; i < passes.size(); ++i) {
      const Effect& e = passes[i];
      if (e.bloom ? !(s.is_bloom_enabled && redraw_surfaces) : !(s.is_ambient_occlusion_enabled && occlusion_changes))
        continue;
      if (boxes[i].empty()) continue;
      PassScope pass(studio, "Rulka bloom");
      // Most views have nothing as bright as the threshold: the threshold
      // pass counts the texels it lets through, and the blurs of nothing
      // (all zero, so nothing to clear either) are left to that count.
      const bool threshold = i == 0;
      const bool blur = e.bloom && !threshold && studio.post->bloom_counted;
      if (threshold) glBeginQuery(GL_ANY_SAMPLES_PASSED, post.bloom_query.id());
      if (blur) glBeginConditionalRender(post.bloom_query.id(), GL_QUERY_WAIT);
      const GLuint fb = post.framebuffers[static_cast<std::size_t>(e.output)].id();
      glBindFramebuffer(GL_FRAMEBUFFER, fb);
      glViewport(0, 0, pw, ph);
      boxes[i].scissor();
      clear_colour(fb, 0, {0, 0, 0, 0});
      glUseProgram(p.effects[i].id());
      bind_texture(detail::kPostSourceUnit,
                   e.input < 0 ? t.hdr_scene : post.textures[static_cast<std::size_t>(e.input)]);
      bind_texture(detail::kPostNormalsUnit, t.normal_roughness);
      bind_texture(detail::kPostDepthUnit, t.scene_depth);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      if (blur) glEndConditionalRender();
      if (threshold) {
        glEndQuery(GL_ANY_SAMPLES_PASSED);
        studio.post->bloom_counted = true;
      }
    }
    glDisable(GL_SCISSOR_TEST);
  }
  // 7. Grade and presentation into the target.
  const GLuint output_colour = attachment_of(target.framebuffer, GL_COLOR_ATTACHMENT0);
  const GLuint output_depth = attachment_of(target.framebuffer, GL_DEPTH_ATTACHMENT);
  bind_texture(detail::kPostSourceUnit, t.hdr_scene);
  bind_texture(detail::kPostNormalsUnit, t.normal_roughness);
  bind_texture(detail::kPostMaterialsUnit, t.material_properties);
  bind_texture(detail::kPostDepthUnit, t.scene_depth);
  bind_texture(detail::kPostBloomUnit, studio.post->textures[2]);
  bind_texture(detail::kPostOcclusionUnit, studio.post->textures[3]);
  // The scene depth goes into the output for the overlays, and for the
  // grade's test: its triangle on the far plane passes only where a surface
  // is nearer, so background pixels keep the clear and cost nothing.
  {
    const auto x = static_cast<GLint>(rect.x);
    const auto y = static_cast<GLint>(static_cast<std::int64_t>(th) - rect.y - rect.height);
    glCopyImageSubData(t.scene_depth.id(), GL_TEXTURE_2D, 0, x, y, 0, output_depth, GL_TEXTURE_2D, 0, x, y, 0,
                       static_cast<GLsizei>(rect.width), static_cast<GLsizei>(rect.height), 1);
  }
  constexpr std::array<float, 4> kBackground{0.10f, 0.13f, 0.17f, 1.0f};
  const PixelBox covered = covered_pixels(studio.screen_bounds, rect, th);
  // Draws a grade program over the surfaces of `fb`, whose colour targets
  // are cleared first when `clear` says so (the output, where the
  // background shows).
  const auto grade_into = [&](GLuint fb, GradeRole role, bool clear, bool direct) {
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    set_rect(th, rect);
    if (clear) clear_colour(fb, 0, kBackground);
    if (covered.empty()) return;
    covered.scissor();
    depth_state(true, false, GL_GREATER);
    bind_texture(detail::kPostKeptUnit, t.kept_grade);
    // The direct grade writes linear colour for the sRGB output to encode;
    // the clear above is stored as it is shown.
    if (direct) glEnable(GL_FRAMEBUFFER_SRGB);
    const auto draw_grade = [&](bool bloom) {
      glUseProgram(grade_program(studio, direct, role, bloom).id());
      glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    // The finishing grade starts after the bloom. Where the threshold let
    // nothing through, the grade leaves the bloom out.
    const bool bloom = s.is_bloom_enabled && role != GradeRole::finishing;
    if (bloom && studio.post->bloom_counted) {
      const GLuint query = studio.post->bloom_query.id();
      glBeginConditionalRender(query, GL_QUERY_WAIT);
      draw_grade(true);
      glEndConditionalRender();
      glBeginConditionalRender(query, GL_QUERY_WAIT_INVERTED);
      draw_grade(false);
      glEndConditionalRender();
    } else {
      draw_grade(bloom);
    }
    glDisable(GL_FRAMEBUFFER_SRGB);
  };
  if (studio_on && s.is_temporal_refinement_enabled) {
    // The graded scene and the history are read only where a surface is,
    // which every frame of an accumulation writes: they are never cleared.
    // While the surfaces stand the grade changes only with the occlusion:
    // it is finished from its first half, kept by the first frame that
    // found the surfaces standing, or, without occlusion, not drawn at all.
    // A moving view keeps nothing, as its next frame draws anew.
    const bool occlusion = s.is_ambient_occlusion_enabled;
    if (redraw_surfaces || (occlusion ? !studio.kept_grade_valid : !studio.graded_scene_valid)) {
      PassScope pass(studio, "Rulka Studio grade");
      const bool keep = occlusion && !redraw_surfaces;
      const std::array<GLuint, 2> colours{t.graded_scene.id(), t.kept_grade.id()};
      GlObject fb = framebuffer(std::span(colours).first(keep ? 2 : 1), output_depth, "Rulka Studio grade");
      grade_into(fb.id(), keep ? GradeRole::keeping : GradeRole::whole, false, false);
      studio.kept_grade_valid = keep;
      studio.graded_scene_valid = true;
    } else if (occlusion) {
      PassScope pass(studio, "Rulka Studio grade");
      const GLuint colour = t.graded_scene.id();
      GlObject fb = framebuffer(std::span(&colour, 1), output_depth, "Rulka Studio grade");
      grade_into(fb.id(), GradeRole::finishing, false, false);
    }
    {
      PassScope pass(studio, "Rulka idle accumulation");
      const std::size_t parity = studio.frame_counter % 2;
      const GlObject& written = parity == 0 ? t.refinement_a : t.refinement_b;
      const GlObject& history = parity == 0 ? t.refinement_b : t.refinement_a;
      const std::array<GLuint, 2> colours{output_colour, written.id()};
      GlObject fb = framebuffer(colours, output_depth, "Rulka idle accumulation");
      // Like the grade, only where a surface is: the background's running
      // mean is the background itself.
      glBindFramebuffer(GL_FRAMEBUFFER, fb.id());
      set_rect(th, rect);
      clear_colour(fb.id(), 0, kBackground);
      covered.scissor();
      depth_state(true, false, GL_GREATER);
      glEnable(GL_FRAMEBUFFER_SRGB);
      bind_texture(detail::kPostPreviousUnit, history);
      bind_texture(detail::kPostCurrentUnit, t.graded_scene);
      glUseProgram(p.temporal.id());
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glDisable(GL_FRAMEBUFFER_SRGB);
    }
  } else {
    PassScope pass(studio, "Rulka direct grade");
    const GLuint colour = output_colour;
    GlObject fb = framebuffer(std::span(&colour, 1), output_depth, "Rulka direct grade");
    grade_into(fb.id(), GradeRole::whole, true, true);
  }
  studio.surfaces_changed = false;
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glDisable(GL_SCISSOR_TEST);
  glDepthFunc(GL_LESS);
  glBindVertexArray(0);
  glUseProgram(0);
}

bool studio_needs_more_samples(const StudioRenderer& studio) {
  const RenderSettingsWire& s = studio.settings;
  return s.is_studio_renderer_enabled && s.is_temporal_refinement_enabled &&
         studio.accumulated_samples < std::min<std::uint32_t>(s.temporal_max_samples, 64);
}

}  // namespace rulka::render
