// The GL objects of the studio renderer and the state its passes share.
#include <algorithm>
#include <cmath>

#include "gl/gl_support.hpp"
#include "rulka/render/environment/environment.hpp"
#include "studio_bindings.hpp"
#include "studio_passes.hpp"

namespace rulka::render::studio_detail {

// Allocates one fixed level, so filter must be a kind that needs no mipmaps. A zero width or
// height is raised to 1, because GL refuses empty storage.
GlObject texture_2d(GLenum format, std::uint32_t width, std::uint32_t height, std::string_view label, GLenum filter) {
  GLuint id = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &id);
  glTextureStorage2D(id, 1, format, static_cast<GLsizei>(std::max(width, 1u)),
                     static_cast<GLsizei>(std::max(height, 1u)));
  detail::set_clamped_sampling(id, static_cast<GLint>(filter), static_cast<GLint>(filter));
  detail::set_label(GL_TEXTURE, id, label);
  return GlObject(GlObjectKind::texture, id);
}

// The storage is immutable: its size is final, and without dynamic its contents cannot be changed
// later through glNamedBufferSubData.
GlObject buffer_with(std::span<const std::byte> bytes, std::string_view label, bool dynamic) {
  GLuint id = 0;
  glCreateBuffers(1, &id);
  glNamedBufferStorage(id, static_cast<GLsizeiptr>(std::max<std::size_t>(bytes.size(), 16)),
                       bytes.empty() ? nullptr : bytes.data(), dynamic ? GL_DYNAMIC_STORAGE_BIT : 0);
  detail::set_label(GL_BUFFER, id, label);
  return GlObject(GlObjectKind::buffer, id);
}

// Takes at most four colours, the size of the buffers array, and shader output i goes to
// colours[i]. A depth of 0 means no depth attachment.
GlObject framebuffer(std::span<const GLuint> colours, GLuint depth, std::string_view label) {
  GLuint id = 0;
  glCreateFramebuffers(1, &id);
  std::array<GLenum, 4> buffers{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    glNamedFramebufferTexture(id, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), colours[i], 0);
    buffers[i] = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
  }
  if (colours.empty()) {
    // A depth-only target has to turn colour output off explicitly, since the default draw buffer
    // names an attachment that is not there.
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

// Each page is one layer holding a square grid of 512-texel tiles: 4 columns and 3 pages make 2048
// by 2048 with 3 layers. The layout must fit the device limits. It is stored together with the
// texture so that tile lookups match what was allocated.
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

// The debug group stays open until the scope is destroyed, so scopes must nest. The label also
// stays in pass_labels after the scope ends.
PassScope::PassScope(StudioRenderer& studio, std::string_view label) {
  studio.pass_labels.push_back(label);
  glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, static_cast<GLsizei>(label.size()), label.data());
}

PassScope::~PassScope() { glPopDebugGroup(); }

void clear_colour(GLuint fb, int index, std::array<float, 4> value) {
  glClearNamedFramebufferfv(fb, GL_COLOR, index, value.data());
}
void clear_depth(GLuint fb) {
  const float one = 1.0f;
  // The depth mask applies to clears as well, so a mask left off by an earlier pass would make
  // this clear do nothing. It stays on afterwards.
  glDepthMask(GL_TRUE);
  glClearNamedFramebufferfv(fb, GL_DEPTH, 0, &one);
}

// GL writes depth only while the depth test is enabled. Writing without testing therefore enables
// the test with GL_ALWAYS, and compare is then ignored.
void depth_state(bool test, bool write, GLenum compare) {
  if (test || write) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(test ? compare : GL_ALWAYS);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(write ? GL_TRUE : GL_FALSE);
}

// Draws triangles first up to first + count, numbered across the object, from whichever slices
// hold them. clips chooses which clip-position buffer of each slice to use. The vertex array is
// only edited here, so the caller must already have it bound along with the program.
void draw_triangles(const StudioRenderer& studio, const StudioObjectGeometry& object, GlObject StudioSlice::*clips,
                    std::uint32_t first, std::uint32_t count) {
  if (count == 0) return;
  const GLuint vao = studio.studio_vertex_array.id();
  // The sum is taken in 64 bits so that a large first and count cannot wrap.
  const std::uint64_t end = std::uint64_t{first} + count;
  // The slices from the one that holds `first`, in order: the triangles are
  // drawn in the order of one draw.
  auto slice = std::upper_bound(object.slices.begin(), object.slices.end(), first,
                                [](std::uint32_t t, const StudioSlice& s) { return t < s.first_triangle; });
  // upper_bound finds the first slice that starts after first, so the one before it is the slice
  // that may contain it. This needs slices sorted by first_triangle.
  if (slice != object.slices.begin()) --slice;
  for (; slice != object.slices.end() && slice->first_triangle < end; ++slice) {
    const std::uint64_t from = std::max<std::uint64_t>(first, slice->first_triangle);
    const std::uint64_t to = std::min<std::uint64_t>(end, std::uint64_t{slice->first_triangle} + slice->triangle_count);
    const GlObject& lanes = (*slice).*clips;
    // A slice whose buffers are absent is passed over and the rest are still drawn.
    if (from >= to || !slice->vertex_buffer || !slice->index_buffer || !lanes) continue;
    glVertexArrayVertexBuffer(vao, 0, slice->vertex_buffer.id(), 0, sizeof(StudioVertex));
    glVertexArrayVertexBuffer(vao, 1, lanes.id(), 0, sizeof(Lane));
    glVertexArrayElementBuffer(vao, slice->index_buffer.id());
    // Three indices of four bytes per triangle.
    const std::uintptr_t offset = static_cast<std::uintptr_t>(from - slice->first_triangle) * 12;
    // With slices of 100 triangles, first = 90 and count = 20, the first slice draws 10 triangles
    // from byte offset 1080 and the second draws 10 from offset 0. Indices count from the start of
    // the slice's own vertex buffer.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((to - from) * 3), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(offset));
  }
}

// The settings buffer and planar texture are parameters because they can differ between passes. A
// pass must not hand in as planar the texture it is rendering to, since GL leaves reading and
// writing the same texels undefined.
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
  // An object without an atlas gets the shared empty one, so the unit never keeps the previous
  // object's texture.
  bind_texture(detail::kAtlasUnit, object.atlas ? object.atlas : studio.empty_atlas);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, detail::kPaletteBuffer, object.palette.id());
}

void set_rect(std::uint32_t target_height, const ViewportRect& rect) {
  detail::set_viewport_rect(SurfaceTarget{0, target_height, target_height}, rect);
}

// The name is only borrowed: whoever owns the attached texture still deletes it.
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
  // Seven levels need a cube of at least 64 texels a side, as 64 >> 6 is 1.
  glTextureStorage2D(id, 7, GL_RGBA16F, kEnvironmentCubeSize, kEnvironmentCubeSize);
  for (int m = 0; m < 7; ++m) {
    const GLsizei s = static_cast<GLsizei>(kEnvironmentCubeSize >> m);
    // The direct-access call treats the six cube faces as layers, so each level's texels must hold
    // all six faces one after another.
    glTextureSubImage3D(id, m, 0, 0, 0, s, s, 6, GL_RGBA, GL_HALF_FLOAT,
                        texels.levels[static_cast<std::size_t>(m)].data());
  }
  detail::set_clamped_sampling(id, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true);
  detail::set_label(GL_TEXTURE, id, "Rulka prefiltered HDR environment");
  // The old cube is replaced only after the new one is complete.
  studio.environment_cube = GlObject(GlObjectKind::texture, id);
}

void upload_brdf_lut(StudioRenderer& studio) {
  const std::vector<std::uint16_t> texels = build_brdf_lut_texels();
  studio.brdf_lut = texture_2d(GL_RG16F, 96, 96, "Rulka integrated BRDF");
  // Two half floats per texel make 96 * 96 * 2 = 18432 values that the table must supply.
  glTextureSubImage2D(studio.brdf_lut.id(), 0, 0, 0, 96, 96, GL_RG, GL_HALF_FLOAT, texels.data());
}

PixelBox covered_pixels(const ScreenBounds& bounds, const ViewportRect& rect, std::uint32_t target_height) {
  const double vx = rect.x;
  const double vy = static_cast<double>(target_height) - rect.y - rect.height;
  const PixelBox all{static_cast<GLint>(vx), static_cast<GLint>(vy), static_cast<GLint>(vx + rect.width),
                     static_cast<GLint>(vy + rect.height)};
  if (bounds.everything) return all;
  if (bounds.empty()) return {};
  // Beyond the edges is outside the rectangle anyway.
  const auto to_pixel = [](float ndc, double origin, double size) {
    // Clamping comes before the conversion to integers, which could not hold a huge value from a
    // point close to the eye. An ndc of 0 with origin 100 and size 800 gives 500.
    return origin + (std::clamp(static_cast<double>(ndc), -2.0, 2.0) * 0.5 + 0.5) * size;
  };
  // Edges are rounded outwards with one spare pixel, then held inside the rectangle. Bounds wholly
  // off one side can come out with the low edge beyond the high one, so such a box has to be read
  // as empty.
  return {std::max(static_cast<GLint>(std::floor(to_pixel(bounds.x0, vx, rect.width))) - 1, all.x0),
          std::max(static_cast<GLint>(std::floor(to_pixel(bounds.y0, vy, rect.height))) - 1, all.y0),
          std::min(static_cast<GLint>(std::ceil(to_pixel(bounds.x1, vx, rect.width))) + 1, all.x1),
          std::min(static_cast<GLint>(std::ceil(to_pixel(bounds.y1, vy, rect.height))) + 1, all.y1)};
}

bool is_floor(const StudioRenderer& studio, const StudioObjectGeometry& object) {
  return studio.extent && studio.extent->floor_found && object.cpu.object_id == studio.extent->floor_object_id;
}

// The reflection is worth drawing only if something other than the floor has triangles to show in
// it.
bool reflection_shows(const StudioRenderer& studio) {
  if (!studio.reflection_active) return false;
  return std::ranges::any_of(studio.objects, [&studio](const StudioObjectGeometry& object) {
    return !is_floor(studio, object) && object.cpu.triangle_count != 0;
  });
}

}  // namespace rulka::render::studio_detail
