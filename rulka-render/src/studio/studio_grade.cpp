// The grade and presentation: the graded scene through the temporal
// accumulation into the target, or the direct grade, with the scene depth
// copied out for the overlays.
#include "gl/gl_support.hpp"
#include "studio_bindings.hpp"
#include "studio_passes.hpp"

namespace rulka::render::studio_detail {

void render_grade(StudioRenderer& studio, const SurfaceTarget& target, const ViewportRect& rect, bool redraw_surfaces) {
  const RenderSettingsWire& s = studio.settings;
  const StudioPrograms& p = studio.programs;
  const StudioTargets& t = studio.targets;
  const bool studio_on = s.is_studio_renderer_enabled;
  const std::uint32_t th = std::max(studio.target_height, 1u);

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
}

}  // namespace rulka::render::studio_detail
