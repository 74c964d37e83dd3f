// The surfaces: the opaque materials into the G-buffer, their depth first,
// the glass over them back to front; and the plain frame of the studio off.
#include "gl/gl_support.hpp"
#include "studio_bindings.hpp"
#include "studio_passes.hpp"

namespace rulka::render::studio_detail {

// Clears the G-buffer even when the surfaces are hidden, so that later passes find the background
// and no leftovers of the frame before.
void render_surface_materials(StudioRenderer& studio, const ViewportRect& rect, bool surfaces_hidden) {
  const StudioPrograms& p = studio.programs;
  const StudioTargets& t = studio.targets;
  const std::uint32_t th = std::max(studio.target_height, 1u);
  const GLuint gbuffer = t.gbuffer_framebuffer.id();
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
    // The depth pass runs with the colour attachments still bound, so the mask keeps their clear
    // values until the shading.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Paint that lets its surface through leaves its pixels to what lies
    // behind (the program reads each object's paint).
    for (const StudioObjectGeometry& object : studio.objects) {
      bind_surface(studio, object);
      draw_all_triangles(studio, object, &StudioSlice::clip_buffer);
    }
    // The mask is context state and also holds back colour clears: left off, the shading below and
    // later clears would write nothing.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    depth_state(true, false);
    draw_surface_passes(studio,
                        [&studio](int which) -> const GlObject& { return material_program(studio, false, which); });
  }
}

// Walks the same sorted triangles twice, first blending their colour, then laying down their
// depth. Expects the opaque surfaces to be drawn already, since it copies their picture and adds
// to the G-buffer without clearing it.
void render_glass(StudioRenderer& studio, const ViewportRect& rect) {
  const StudioPrograms& p = studio.programs;
  const StudioTargets& t = studio.targets;
  const std::uint32_t th = std::max(studio.target_height, 1u);
  const GLuint gbuffer = t.gbuffer_framebuffer.id();
  // Taken before any glass is drawn and bound below at kOpaqueUnit, so what lies there does not
  // change while the triangles are blended one over another.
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
  // Colour is mixed by the source alpha, while alpha itself adds up as coverage. Glass of alpha
  // 0.25 over an opaque pixel gives a quarter of its colour and three quarters of what was there,
  // and an alpha of 0.25 + 1 * 0.75 = 1.
  glBlendFuncSeparatei(0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // One draw call a triangle, because blending depends on order and neighbours in the list may
  // belong to different objects. first_index counts indices, so 12 means triangle 4.
  for (const TransparentDraw& draw : studio.transparent) {
    const StudioObjectGeometry& object = studio.objects[draw.record];
    draw_triangles(studio, object, &StudioSlice::clip_buffer, draw.first_index / 3, 1);
  }
  glDisablei(GL_BLEND, 0);
  // Depth comes after the colour, so the blended triangles were tested against the opaque depth
  // and not against one another.
  glUseProgram(p.transparent_depth.id());
  depth_state(true, true);
  // Masks attachment 0 alone: the blended colour stays as it is, and the other attachments remain
  // writable to this program.
  glColorMaski(0, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  for (const TransparentDraw& draw : studio.transparent) {
    const StudioObjectGeometry& object = studio.objects[draw.record];
    draw_triangles(studio, object, &StudioSlice::clip_buffer, draw.first_index / 3, 1);
  }
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
}

// Draws straight into the target's framebuffer, with neither the G-buffer nor the glass pass.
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
    // Picks one program of each pair by the fourth camera value, once for the whole frame.
    const std::size_t orientation = studio.packed.camera[3] > 0.5f ? 1 : 0;
    const auto plain = [&studio, orientation](int which) -> const GlObject& {
      return studio.programs.plain[static_cast<std::size_t>(which)][orientation];
    };
    draw_surface_passes(studio, plain);
  }
  // A scissor left on would also clip the clears of whatever draws next; the depth function goes
  // back to OpenGL's default.
  glDisable(GL_SCISSOR_TEST);
  glDepthFunc(GL_LESS);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace rulka::render::studio_detail
