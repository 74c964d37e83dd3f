// The shadow passes: each shadow layer of the authored lights into its tile
// of the light-shadow atlas, then the key light's map of the casters.
#include "gl/gl_support.hpp"
#include "studio_bindings.hpp"
#include "studio_passes.hpp"

namespace rulka::render::studio_detail {

// Both parts attach their own depth image to the one shadow framebuffer, so each attaches and
// binds again before it draws.
void render_shadows(StudioRenderer& studio) {
  const RenderSettingsWire& s = studio.settings;
  const StudioPrograms& p = studio.programs;
  const bool studio_on = s.is_studio_renderer_enabled;
  const GLuint shadow_fb = studio.shadow_framebuffer.id();
  // Each shadow layer of the authored lights into its tile.
  if (studio_on && s.uses_scene_lights && studio.shadows_dirty && p.scene_shadow) {
    // An atlas page is a square of columns by columns tiles. With 4 columns a page holds 16: layer
    // 21 falls on page 1, tile 5, so column 1 and row 1, and its viewport starts at (512, 512).
    const std::uint32_t columns = studio.atlas_layout.columns;
    const std::uint64_t per_page = static_cast<std::uint64_t>(columns) * columns;
    for (std::uint64_t i = 0; i < studio.shadow_layers; ++i) {
      PassScope pass(studio, "Rulka scene light shadow");
      const std::uint64_t tile = i % per_page;
      const auto page = static_cast<GLint>(i / per_page);
      glNamedFramebufferTextureLayer(shadow_fb, GL_DEPTH_ATTACHMENT, studio.light_shadow_atlas.id(), 0, page);
      glBindFramebuffer(GL_FRAMEBUFFER, shadow_fb);
      // A clear ignores the viewport, so one at a later tile would wipe the shadows already drawn
      // on that page. This relies on the layers being walked in ascending order.
      if (tile == 0) clear_depth(shadow_fb);
      glViewport(static_cast<GLint>(512 * (tile % columns)), static_cast<GLint>(512 * (tile / columns)), 512, 512);
      glUseProgram(p.scene_shadow.id());
      depth_state(true, true);
      glBindBufferBase(GL_UNIFORM_BUFFER, detail::kShadowProjectionBlock, studio.shadow_projections[i].id());
      for (const StudioObjectGeometry& object : studio.objects) {
        draw_all_triangles(studio, object, &StudioSlice::clip_buffer);
      }
    }
  }
  // The key light, of the key-shadow casters.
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
      // Without an extent no object is skipped.
      if (studio.extent && !studio.extent->key_shadow_casters.contains(object.cpu.object_id)) continue;
      draw_all_triangles(studio, object, &StudioSlice::clip_buffer);
    }
    // Dropped after both parts have tested it; dropped sooner, the key map would be left out. With
    // the studio off the flag stays set, so the maps are drawn once it is on again.
    studio.shadows_dirty = false;
  }
}

}  // namespace rulka::render::studio_detail
