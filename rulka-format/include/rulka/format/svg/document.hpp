#pragma once
// The SVG importer: the bytes of an SVG file in, one closed extruded solid
// per visible filled shape out, plus warnings for what it cannot reproduce.
//
//   const auto result = parse_svg_document(bytes, {.curve_quality = 16, .width = 4, .depth = 0.2f});
//   if (!result) show(svg_import_error_message_id(result.error().error));
//   else {
//     for (SvgWarning w : result->warnings) note(svg_warning_message_id(w));  // Watertight takes $count
//     commit(import_svg_shapes(document, result->solids, stem, combine, ...));
//   }
//
// Shapes are paths, rects, circles, ellipses, polygons and polylines with a
// solid fill (gradients become their mean colour), with transforms, class
// rules, style attributes and inherited presentation attributes applied and
// holes made by the fill rule. Text, strokes, linked content, clipping,
// masks and filters are not drawn; each such kind adds one warning. The
// artwork is scaled as a whole to `width` model units across (its height
// follows), centred on x = 0 with its lowest point on y = 0, and every shape
// is extruded `depth` along z, centred on z = 0. The document's own size
// attributes and units are not read. The call has no state and may run on
// any thread; bound to long work (rulka/base/work_progress.hpp) it reports
// its progress by shapes and stops with WorkCancelled when asked. Input is
// untrusted: every limit below gives an error or a warning, never a crash
// or an unbounded amount of work. What a shape costs to fill is judged
// before it is filled: one too complex is refused by name (Complex), so no
// file within the limits takes more than a few seconds. Outlines are judged
// small beside the whole drawing, not in absolute units.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/scene/svg_shapes_import.hpp"

namespace rulka::format {

struct SvgImportOptions {
  // Points per curve segment, clamped to 4..48 (a circle gets 4 times that).
  std::uint64_t curve_quality = 16;
  float width = 1;  // of the whole artwork, model units; at least 0.001 is used
  float depth = 1;  // of every solid, model units; at least 0.001 is used
  // The shapes become one object: shapes of one colour are filled together,
  // as one solid of their union (where they overlap or touch, no point of
  // one left inside another), named, placed and indexed as the first.
  bool combine = false;
};

enum class SvgImportError : std::uint8_t {
  Document = 0,    // not well-formed XML, or not one svg root element
  Empty = 1,       // no visible filled shape, or none could be extruded
  Dimensions = 2,  // the shapes have no width and no height, or width or depth is not finite
  Size = 3,        // over 32 MiB, 16,384 points in a contour or 200,000 in all, entities expanding
                   // past the file's size, or attribute values (class-rule values and class words
                   // taken by elements counted) beyond 4 times the file's size and 4 MiB in all
  Complex = 4,     // every shape that could have been made was too complex to fill (complex_shape names one)
  Depth = 5,       // elements nested deeper than 256
};

enum class SvgWarning : std::uint8_t {
  Text = 0,        // text elements are not drawn
  Linked = 1,      // use, image and foreignObject are not drawn
  Clipping = 2,    // clip-path, mask and filter are ignored (the element is drawn unclipped)
  Strokes = 3,     // an unfilled element with a stroke is not drawn
  Color = 4,       // a fill colour could not be read: the element is not drawn
  Gradient = 5,    // a gradient fill became the mean of its stops
  Watertight = 6,  // a shape could not be made into a closed solid and was dropped
  Complex = 7,     // a shape was too complex to fill in the work allowed and was dropped
  Small = 8,       // outlines too small beside the whole drawing to make a solid were dropped
};

// The shapes an import left out, by cause, and the name of the first one
// too complex to fill (its id, or its element's name and 1-based place among
// the shapes).
struct SvgDroppedShapes {
  std::size_t watertight = 0;  // shapes that could not be made into closed solids (Watertight)
  std::size_t complex = 0;     // shapes too complex to fill (Complex)
  std::size_t small = 0;       // shapes that lost outlines as too small (Small), wholly or in part
  std::string complex_shape;
};

struct SvgImport {
  std::vector<SvgSolid> solids;      // never empty, in document order
  std::vector<SvgWarning> warnings;  // each kind once, in order of first occurrence
  std::size_t dropped_shapes = 0;    // shapes that could not be made into closed solids (Watertight)
  SvgDroppedShapes dropped;          // every kind of drop, Watertight's count again included
};

// Why an import made nothing. The Empty failure keeps what a successful
// read would have said: the warnings (a file of strokes alone is refused with
// Strokes, one whose shapes all failed with Watertight among them) and the
// count of shapes dropped. Other failures carry no warnings.
struct SvgImportFailure {
  SvgImportError error = SvgImportError::Document;
  std::vector<SvgWarning> warnings;
  std::size_t dropped_shapes = 0;
  SvgDroppedShapes dropped;
};

inline constexpr std::size_t kMaxSvgBytes = 33'554'432;
inline constexpr std::size_t kMaxSvgOpenElements = 256;

std::expected<SvgImport, SvgImportFailure> parse_svg_document(std::span<const std::uint8_t> bytes,
                                                              const SvgImportOptions& options);
std::expected<SvgImport, SvgImportFailure> parse_svg_document(std::string_view text, const SvgImportOptions& options);

// Fluent ids of the messages to show: "svg-error-document" ... and
// "svg-warning-text" ...; "svg-warning-watertight" and "svg-warning-small"
// take the number of dropped shapes as $count, "svg-warning-complex" and
// "svg-error-complex" the shape's name as $name.
std::string_view svg_import_error_message_id(SvgImportError error);
std::string_view svg_warning_message_id(SvgWarning warning);

}  // namespace rulka::format
