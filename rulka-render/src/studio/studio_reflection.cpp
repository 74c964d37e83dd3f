// The floor reflection: the mirrored surfaces, their depth first, into the
// planar reflection target that the materials pass reads.
#include "gl/gl_support.hpp"
#include "studio_bindings.hpp"
#include "studio_passes.hpp"

namespace rulka::render::studio_detail {

void render_planar_reflection(StudioRenderer& studio, const ViewportRect& rect, bool surfaces_hidden) {
  const StudioPrograms& p = studio.programs;
  const StudioTargets& t = studio.targets;
  const std::uint32_t th = std::max(studio.target_height, 1u);
  // The pass clears only what is read later: the
  // normal and material targets it also draws into are cleared again by the
  // materials pass before anything reads them, so here only the reflection
  // colour and its depth are kept; and where nothing is mirrored the
  // materials leave the reflection out and the pass has nothing to do.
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
      bind_surface(studio, object);
      draw_all_triangles(studio, object, &StudioSlice::reflected_clip_buffer);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(material_program(studio, true, 0).id());
    depth_state(true, false);
    for (const StudioObjectGeometry& object : studio.objects) {
      if (is_floor(studio, object)) continue;
      bind_surface(studio, object);
      draw_all_triangles(studio, object, &StudioSlice::reflected_clip_buffer);
    }
    glDisable(GL_SCISSOR_TEST);
  }
}

}  // namespace rulka::render::studio_detail
