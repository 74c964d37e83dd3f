#pragma once
// The SVG import dialog: after the user picked an SVG file, a modal asks for
// the solids' width, extrusion depth, curve quality and whether all paths
// become one object, and ends with Import Solid or Cancel. The options edited
// are the pending import's; the hub copies them back into the remembered
// options every frame, so a cancelled dialog keeps them for the next import.
#include <cstdint>
#include <optional>
#include <string_view>

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

struct ShellRequests;
struct SvgImportOptions;
struct SvgImportSource;

struct SvgDialogOutcome {
  bool import = false;
  bool cancel = false;
};

void show_svg_import_dialog(const Localizer& localizer, const SvgImportSource& pending, float& width, float& depth,
                            std::uint64_t& curve_quality, bool& combine_paths, SvgDialogOutcome& outcome);

// The hub's part: the modal while `source` holds an import; Import Solid
// moves it to the shell's requests, Cancel or a dismissal drops it. The
// options shown are copied into `remembered` every frame.
void show_svg_import_modal(std::optional<SvgImportSource>& source, SvgImportOptions& remembered, ShellRequests& shell,
                           const Localizer& localizer);

}  // namespace rulka::ui
