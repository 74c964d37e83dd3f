#pragma once
// The four fonts built into the program: the interface text font, the text
// font behind it for the symbols it lacks, and the outline and filled icon
// fonts. The bytes live in the executable's read-only
// data for the whole run, so the GUI uses them in place without copying.
#include <cstdint>
#include <span>
#include <string_view>

namespace rulka::ui {

struct EmbeddedFont {
  std::string_view name;                // font data name: "Roboto", "DejaVu Sans", "phosphor-icons", ...
  std::span<const std::uint8_t> bytes;  // one whole TrueType file
};

EmbeddedFont roboto_font();
EmbeddedFont dejavu_sans_font();
EmbeddedFont phosphor_regular_font();
EmbeddedFont phosphor_fill_font();

}  // namespace rulka::ui
