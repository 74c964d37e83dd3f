// Bloom and ambient occlusion: the effect passes at 0.67 of the scene size,
// each drawn only over the texels a later read reaches.
#include "gl/gl_support.hpp"
#include "studio_bindings.hpp"
#include "studio_passes.hpp"

namespace rulka::render::studio_detail {

namespace {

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

}  // namespace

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

void render_effects(StudioRenderer& studio, const ViewportRect& rect, bool redraw_surfaces) {
  const RenderSettingsWire& s = studio.settings;
  const StudioPrograms& p = studio.programs;
  const StudioTargets& t = studio.targets;
  const bool studio_on = s.is_studio_renderer_enabled;
  const std::uint32_t th = std::max(studio.target_height, 1u);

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
}

}  // namespace rulka::render::studio_detail
