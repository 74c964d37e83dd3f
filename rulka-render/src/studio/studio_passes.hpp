#pragma once
// The studio renderer's GL side, file by file: the GL objects it makes
// (studio_gl.cpp), its programs (studio_programs.cpp) and its passes, each
// in a file of its own in the order render_studio_frame records them:
//
//   studio_shadows.cpp     light-shadow tiles, key shadow
//   studio_reflection.cpp  planar reflection of the floor
//   studio_surfaces.cpp    HDR materials, glass; the plain frame (studio off)
//   studio_effects.cpp     bloom and ambient occlusion
//   studio_grade.cpp       grade, temporal accumulation, presentation
//
// WebGPU-style pipelines and bind groups of the design map onto GL state set
// before each pass; every binding number comes from studio_bindings.hpp.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "rulka/render/studio/studio_renderer.hpp"

namespace rulka::render::studio_detail {

// --- GL objects (studio_gl.cpp) ---------------------------------------------

GlObject texture_2d(GLenum format, std::uint32_t width, std::uint32_t height, std::string_view label,
                    GLenum filter = GL_LINEAR);
GlObject buffer_with(std::span<const std::byte> bytes, std::string_view label, bool dynamic = false);
GlObject framebuffer(std::span<const GLuint> colours, GLuint depth, std::string_view label);
std::uint32_t max_texture_size();
std::uint32_t max_array_layers();
void create_light_shadow_atlas(StudioRenderer& studio, AtlasLayout layout);
void upload_environment(StudioRenderer& studio);
void upload_brdf_lut(StudioRenderer& studio);

inline void bind_texture(std::uint32_t unit, const GlObject& texture) { glBindTextureUnit(unit, texture.id()); }

// A debug group around one pass, its label noted in pass_labels.
struct PassScope {
  PassScope(StudioRenderer& studio, std::string_view label);
  ~PassScope();
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;
};

void clear_colour(GLuint fb, int index, std::array<float, 4> value);
void clear_depth(GLuint fb);
void depth_state(bool test, bool write, GLenum compare = GL_LEQUAL);
// Viewport and scissor on the rectangle of a target of that height.
void set_rect(std::uint32_t target_height, const ViewportRect& rect);
GLuint attachment_of(GLuint fb, GLenum attachment);

// Draws the triangles [first, first + count) (in drawing order) of an
// object, with its vertices and the given clip lanes of its slices.
void draw_triangles(const StudioRenderer& studio, const StudioObjectGeometry& object, GlObject StudioSlice::*clips,
                    std::uint32_t first, std::uint32_t count);
inline void draw_all_triangles(const StudioRenderer& studio, const StudioObjectGeometry& object,
                               GlObject StudioSlice::*clips) {
  draw_triangles(studio, object, clips, 0, object.cpu.triangle_count);
}
void bind_surface(const StudioRenderer& studio, const StudioObjectGeometry& object);

// Draws every object's base pass, then the paint overlays (the same
// triangles) over all of them, each with the program of its own pass
// (`program_of(pass)`) and the depth test the caller set. The overlays blend
// into colour target 0 by the paint's alpha and write no depth: paint that
// lets its surface through shows whatever lies behind it.
template <typename ProgramOf>
void draw_surface_passes(const StudioRenderer& studio, const ProgramOf& program_of) {
  glUseProgram(program_of(0).id());
  for (const StudioObjectGeometry& object : studio.objects) {
    bind_surface(studio, object);
    draw_all_triangles(studio, object, &StudioSlice::clip_buffer);
  }
  glUseProgram(program_of(1).id());
  GLboolean depth_write = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_write);
  glDepthMask(GL_FALSE);
  glEnablei(GL_BLEND, 0);
  glBlendFuncSeparatei(0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const StudioObjectGeometry& object : studio.objects) {
    if (!object.cpu.overlay) continue;
    bind_surface(studio, object);
    draw_all_triangles(studio, object, &StudioSlice::clip_buffer);
  }
  glDisablei(GL_BLEND, 0);
  glDepthMask(depth_write);
}

void bind_lighting(const StudioRenderer& studio, const GlObject& settings_buffer, const GlObject& planar);

bool is_floor(const StudioRenderer& studio, const StudioObjectGeometry& object);
// Whether the floor reflection shows anything: it is drawn this frame and
// some surface other than the floor is mirrored. Without it the reflection
// target would hold nothing but alpha 0, which adds nothing to any surface.
bool reflection_shows(const StudioRenderer& studio);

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
PixelBox covered_pixels(const ScreenBounds& bounds, const ViewportRect& rect, std::uint32_t target_height);

// --- programs (studio_programs.cpp) -----------------------------------------

// Every program made at creation.
StudioPrograms create_studio_programs();
// The material program for this frame's settings block, without the parts
// of the lit path that its lanes switch off; `mirrored` for the planar
// reflection's pass, whose settings turn the floor reflection off. `pass` is
// 0 for the base pass and 1 for the paint overlay.
const GlObject& material_program(StudioRenderer& studio, bool mirrored, int pass);
// What a grade program does: the whole grade, the whole grade keeping its
// first half as well, or the second half from what was kept.
enum class GradeRole : std::uint8_t { whole, keeping, finishing };
// This frame's grade (or direct grade) program, without the effects the
// frame cannot show. `bloom` is false where the bloom has nothing to add, or
// was not drawn.
const GlObject& grade_program(StudioRenderer& studio, bool direct, GradeRole role, bool bloom);

// --- passes -------------------------------------------------------------------

// The light-shadow atlas and the key shadow, when the shadows are dirty.
void render_shadows(StudioRenderer& studio);
// The floor reflection into its target (when the surfaces are drawn again).
void render_planar_reflection(StudioRenderer& studio, const ViewportRect& rect, bool surfaces_hidden);
// The G-buffer: the opaque surfaces, then the glass over them.
void render_surface_materials(StudioRenderer& studio, const ViewportRect& rect, bool surfaces_hidden);
void render_glass(StudioRenderer& studio, const ViewportRect& rect);
// With the studio off the grade is the plain surface colour, clamped: the
// surfaces are drawn straight into the output, with the scene depth, and no
// G-buffer, reflection or post pass runs.
void render_plain_frame(StudioRenderer& studio, const SurfaceTarget& target, const ViewportRect& rect,
                        bool surfaces_hidden);
// Bloom and occlusion textures at 0.67 of the targets' size.
void create_post_resources(StudioRenderer& studio);
// The bloom and the ambient occlusion; `redraw_surfaces` when the G-buffer
// was drawn again this frame.
void render_effects(StudioRenderer& studio, const ViewportRect& rect, bool redraw_surfaces);
// The grade into the target (through the temporal accumulation when it is
// on), with the scene depth for the overlays.
void render_grade(StudioRenderer& studio, const SurfaceTarget& target, const ViewportRect& rect, bool redraw_surfaces);

}  // namespace rulka::render::studio_detail
