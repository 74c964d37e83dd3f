#pragma once
// What every export shares: its errors, the files it produces, the names it
// offers and writes, the project-unit factors the shell hands to the writers,
// and PNG encoding of RGBA frames.
//
// Writers never touch the file system: each returns its files' bytes, and the
// application shell writes them with `write_file_atomically`.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka::format {

enum class ExportErrorKind : std::uint8_t {
  image = 0,             // the PNG codec failed; `detail` holds its message
  too_large = 1,         // the export exceeds a size the format can hold
  invalid_geometry = 2,  // the input cannot be written (also an image whose size and bytes disagree)
  nothing_visible = 3,   // no visible face to write: a file of nothing that readers refuse
};

struct ExportError {
  ExportErrorKind kind = ExportErrorKind::invalid_geometry;
  std::string detail;  // the codec's message for `image`, else empty
  friend bool operator==(const ExportError&, const ExportError&) = default;
};

// "export-error-image", "export-error-size", "export-error-geometry" or
// "export-error-empty". A
// failed file write is the shell's "export-error-write", and a viewport PNG
// whose render produced nothing its "export-error-png".
std::string_view export_error_message_id(ExportErrorKind kind);

// How much of the paint a textured export (OBJ, GLB, USDZ) kept in its
// texture of at most 8192 x 8192 texels: all of it, at fewer texels per
// paint cell, or one colour per face. The shell tells the user in the status
// line when the export is not `full`.
enum class PaintDetail : std::uint8_t {
  full = 0,
  reduced = 1,           // "export-paint-reduced"
  material_colours = 2,  // "export-paint-material-colours"
};

// The status-line message of a textured export's detail; nothing for `full`.
std::optional<std::string_view> paint_detail_message_id(PaintDetail detail);

// One produced file: a bare name (no folder) and its bytes, and for the
// files of a textured export, the detail its paint kept.
struct ExportFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
  PaintDetail paint_detail = PaintDetail::full;
  friend bool operator==(const ExportFile&, const ExportFile&) = default;
};

// --- names ---------------------------------------------------------------

// The base name the shell offers for an export: the one selected object's
// name (whatever its visibility), else the one visible object's, else
// "AstevaRulkaSTL" for the STL export and "AstevaRulkaOBJ" for every other.
std::string export_object_name(const ProjectModel& model, const SelectionState& selection, bool for_stl);

// Letters of every script (Unicode Alphabetic), numbers (Nd, Nl, No) and "-"
// stay; every other character becomes "_".
char32_t sanitize_name_char(char32_t c);

// Each character (Unicode scalar value; an ill-formed UTF-8 byte counts as
// one character) through `sanitize_name_char`, so the result has as many
// characters as the input; "Object" for the empty name.
std::string sanitize_object_name(std::string_view name);

// The base of every export file name: the sanitised name with ".", "_" and
// "-" stripped from both ends, or "model" when nothing is left.
std::string export_file_base(std::string_view name);

// --- units ---------------------------------------------------------------

// Millimetres per project unit (the STL factor): 1, 10, 1000, 25.4.
float millimetres_per_unit(ProjectUnit unit);
// Metres per project unit (the GLB and USDZ scale): 0.001, 0.01, 1, 0.0254.
float metres_per_unit(ProjectUnit unit);
// The unit label of the OBJ headers: "mm", "cm", "m", "in".
std::string_view project_unit_label(ProjectUnit unit);

// --- PNG -----------------------------------------------------------------

// RGBA, 8 bits per channel, rows top to bottom and tightly packed, encoded
// unchanged (no premultiplication, no colour profile, no metadata) with fast
// compression and adaptive row filters. A zero side or a byte count other
// than width x height x 4 is `invalid_geometry`, before the codec runs.
std::expected<std::vector<std::uint8_t>, ExportError> encode_png_rgba(std::span<const std::uint8_t> pixels,
                                                                      std::uint32_t width, std::uint32_t height);

// The studio PNG render: `encode_png_rgba` at 1600 x 1200.
inline constexpr std::uint32_t kViewportPngWidth = 1600;
inline constexpr std::uint32_t kViewportPngHeight = 1200;
std::expected<std::vector<std::uint8_t>, ExportError> export_viewport_png(std::span<const std::uint8_t> pixels);

}  // namespace rulka::format
