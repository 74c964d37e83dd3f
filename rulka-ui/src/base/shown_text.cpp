/*
 * Shortens text longer than kShownTextBytes and appends an ellipsis, stepping the cut back to a
 * UTF-8 character boundary.
 */
#include "rulka/ui/base/shown_text.hpp"

namespace rulka::ui {

std::string shown_text(std::string_view text) {
  if (text.size() <= kShownTextBytes) return std::string(text);
  std::size_t cut = kShownTextBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string shown(text.substr(0, cut));
  shown += "\u2026";
  return shown;
}

}  // namespace rulka::ui
