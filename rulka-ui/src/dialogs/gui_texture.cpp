/*
 * Turns tightly packed RGBA bytes into a single-level GL texture with linear filtering, or returns
 * nothing when the size is zero, the byte count is wrong or GL yields no texture name; a GL
 * context must be current.
 */
#include "rulka/ui/dialogs/gui_texture.hpp"

#include <epoxy/gl.h>

#include "rulka/render/gl/gl_objects.hpp"

namespace rulka::ui {

std::optional<GuiImage> upload_gui_image(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0) return std::nullopt;
  // The division runs first because width * height * 4 can wrap; the exact product then catches
  // leftover bytes. For 2 x 3, 25 bytes pass the division (3 rows) but fail the product (24).
  if (rgba.size() / 4 / width != height || rgba.size() != std::size_t{width} * height * 4) return std::nullopt;
  GLuint id = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &id);
  if (id == 0) return std::nullopt;
  GuiImage image{render::GlObject(render::GlObjectKind::texture, id), width, height};
  glTextureStorage2D(id, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  render::detail::set_clamped_sampling(id, GL_LINEAR, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTextureSubImage2D(id, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                      rgba.data());
  // Back to GL's default for whoever uploads next.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return image;
}

}  // namespace rulka::ui
