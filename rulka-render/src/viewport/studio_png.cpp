/*
 * Renders one studio frame at a fixed size into a texture of its own and returns the raw RGBA
 * bytes, top row first; no PNG encoding happens here. It borrows the viewport's studio: the
 * targets are resized, the frame is prepared, drawn and read back, and the targets then return to
 * their old size. The result is empty when the studio has no GL or the read-back reports an error.
 */
#include "rulka/render/viewport/studio_png.hpp"

#include <cstring>

#include "gl/gl_support.hpp"

namespace rulka::render {

std::optional<std::vector<std::uint8_t>> render_png_image(ViewportRenderer& renderer) {
  StudioRenderer& studio = renderer.studio;
  if (!studio.gl) return std::nullopt;
  glFinish();
  const std::uint32_t old_width = studio.targets.width;
  const std::uint32_t old_height = studio.targets.height;

  // Output and depth of the render's own: the viewport's surface is not
  // touched, so it needs no restoring.
  GLuint textures[2] = {0, 0};
  glCreateTextures(GL_TEXTURE_2D, 2, textures);
  const GlObject colour(GlObjectKind::texture, textures[0]);
  const GlObject depth(GlObjectKind::texture, textures[1]);
  glTextureStorage2D(colour.id(), 1, GL_SRGB8_ALPHA8, kPngRenderWidth, kPngRenderHeight);
  glTextureStorage2D(depth.id(), 1, GL_DEPTH_COMPONENT32F, kPngRenderWidth, kPngRenderHeight);
  detail::set_label(GL_TEXTURE, colour.id(), "Rulka PNG output");
  detail::set_label(GL_TEXTURE, depth.id(), "Rulka PNG depth");
  GLuint fb_id = 0;
  glCreateFramebuffers(1, &fb_id);
  const GlObject framebuffer(GlObjectKind::framebuffer, fb_id);
  glNamedFramebufferTexture(fb_id, GL_COLOR_ATTACHMENT0, colour.id(), 0);
  glNamedFramebufferTexture(fb_id, GL_DEPTH_ATTACHMENT, depth.id(), 0);
  detail::set_label(GL_FRAMEBUFFER, fb_id, "Rulka PNG render");

  create_studio_targets(studio, kPngRenderWidth, kPngRenderHeight);
  ViewportCamera camera = renderer.camera;
  // Set on a copy, so the viewport's camera keeps its own aspect.
  camera.aspect = 1.3333334f;
  studio.accumulated_samples = 0;
  // Normals are kept only while the studio is off; any other mode, the wireframes included, gives
  // a shaded picture.
  const ShadingMode mode = renderer.display_mode == ShadingMode::normals && !studio.settings.is_studio_renderer_enabled
                               ? ShadingMode::normals
                               : ShadingMode::shaded;
  const ViewportRect rect{0, 0, kPngRenderWidth, kPngRenderHeight};
  // The empty selection keeps the user's current one out of the picture.
  prepare_studio_frame(studio, camera, SelectionState{}, rect, mode);
  // The zero-to-one depth range holds for this draw alone; OpenGL's default returns right after
  // it.
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  render_studio_frame(studio, SurfaceTarget{fb_id, kPngRenderWidth, kPngRenderHeight}, rect, false);
  glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);

  // A row is a multiple of four bytes, so the pack alignment of 4 adds no padding and kBytes is
  // exact.
  constexpr std::size_t kRow = std::size_t{kPngRenderWidth} * 4;
  constexpr std::size_t kBytes = kRow * kPngRenderHeight;
  std::vector<std::uint8_t> bottom_up(kBytes);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTextureImage(colour.id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(kBytes), bottom_up.data());
  // Kept for later, so that a failed read still gives the viewport its targets back before
  // returning.
  const bool ok = glGetError() == GL_NO_ERROR;

  // Back to the viewport's size; its next frame starts accumulating again.
  create_studio_targets(studio, old_width, old_height);
  studio.accumulated_samples = 0;
  studio.built_camera.reset();
  if (!ok) return std::nullopt;
  std::vector<std::uint8_t> image;
  image.reserve(kBytes);
  // OpenGL's first row is the bottom one. The test comes before the decrement, so the unsigned
  // counter runs from the last row down to 0 without wrapping.
  for (std::size_t row = kPngRenderHeight; row-- > 0;) {
    image.insert(image.end(), bottom_up.begin() + static_cast<std::ptrdiff_t>(row * kRow),
                 bottom_up.begin() + static_cast<std::ptrdiff_t>((row + 1) * kRow));
  }
  return image;
}

}  // namespace rulka::render
