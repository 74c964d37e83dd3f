/*
 * Pairs font bytes linked into the program with the font name shown in the atlas. The arrays are
 * declared without a bound, so the length must come from the companion 64-bit size symbol. Nothing
 * is copied: the returned value refers to static data that stays valid for the whole run.
 */
#include "rulka/ui/base/embedded_fonts.hpp"

#include <cstdint>

// Defined in the generated embedded_fonts_data.cpp.
extern "C" {
extern const std::uint8_t rulka_font_roboto[];
extern const std::uint64_t rulka_font_roboto_size;
extern const std::uint8_t rulka_font_dejavu_sans[];
extern const std::uint64_t rulka_font_dejavu_sans_size;
extern const std::uint8_t rulka_font_phosphor_regular[];
extern const std::uint64_t rulka_font_phosphor_regular_size;
extern const std::uint8_t rulka_font_phosphor_fill[];
extern const std::uint64_t rulka_font_phosphor_fill_size;
}

namespace rulka::ui {

EmbeddedFont roboto_font() { return {"Roboto", {rulka_font_roboto, static_cast<std::size_t>(rulka_font_roboto_size)}}; }

EmbeddedFont dejavu_sans_font() {
  return {"DejaVu Sans", {rulka_font_dejavu_sans, static_cast<std::size_t>(rulka_font_dejavu_sans_size)}};
}

EmbeddedFont phosphor_regular_font() {
  return {"phosphor-icons", {rulka_font_phosphor_regular, static_cast<std::size_t>(rulka_font_phosphor_regular_size)}};
}

EmbeddedFont phosphor_fill_font() {
  return {"phosphor-icons-fill", {rulka_font_phosphor_fill, static_cast<std::size_t>(rulka_font_phosphor_fill_size)}};
}

}  // namespace rulka::ui
