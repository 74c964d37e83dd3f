#pragma once
// The SVG import dialog: after the user picked an SVG file, a modal asks for
// the solids' width, extrusion depth, curve quality and whether all paths
// become one object, and ends with Import Solid or Cancel. The options edited
// are the pending import's; the hub copies them back into the remembered
// options every frame, so a cancelled dialog keeps them for the next import.
#include <cstdint>
#include <string_view>

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct UiState;
struct SvgImportSource;

struct SvgDialogOutcome {
  bool import = false;
  bool cancel = false;
};

void show_svg_import_dialog(const Localizer& localizer, const SvgImportSource& pending, float& width, float& depth,
                            std::uint64_t& curve_quality, bool& combine_paths, SvgDialogOutcome& outcome);

// The hub's part: the modal while an import is pending; Import Solid moves it
// to `svg_import_request`, Cancel or a dismissal drops it.
void show_svg_import_modal(UiState& ui);

}  // namespace rulka::ui
