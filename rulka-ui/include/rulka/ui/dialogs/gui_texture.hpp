#pragma once
// Pictures the GUI draws: RGBA8 bytes (rows top to bottom, unpremultiplied)
// loaded into a GL texture with linear filtering, clamped edges and no
// mipmaps. Needs the GL context current.
#include <cstdint>
#include <optional>
#include <span>

#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

// Nothing when the byte count is not width x height x 4 or a side is 0.
[[nodiscard]] std::optional<GuiImage> upload_gui_image(std::uint32_t width, std::uint32_t height,
                                                       std::span<const std::uint8_t> rgba);

inline ImTextureID gui_texture_id(const GuiImage& image) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(image.texture.id()));
}

}  // namespace rulka::ui
