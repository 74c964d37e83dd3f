#pragma once
// Styles of the SVG reader: which presentation values an element has, how
// they inherit down the element stack, and the one colour its fill becomes.
//
// Three sources give presentation values, strongest first: the element's
// style attribute, its own attributes, the class rules of earlier style
// elements (an earlier class in the class list beats a later one). The
// style attribute only counts for the eight presentation properties (fill,
// stroke, fill-rule, opacity, fill-opacity, display, visibility, color); a class
// rule may also supply geometry, a transform or an id.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/format/svg/document.hpp"
#include "rulka/format/svg/path_data.hpp"
#include "svg/svg_text.hpp"

namespace rulka::format {

// Property name (ASCII lower case) -> value (trimmed).
using SvgDeclarations = std::unordered_map<std::string, std::string, svg_text::TextHash, std::equal_to<>>;

// Every attribute name the reader ever looks up, geometry included. An
// element's attributes are gathered into one slot per name, so a lookup
// costs the same however many attributes or classes the element has.
inline constexpr std::array<std::string_view, 30> kSvgReadNames{
    "class",  "style",     "transform", "id",           "clip-path",  "mask",        "filter", "fill",
    "stroke", "fill-rule", "opacity",   "fill-opacity", "display",    "visibility",  "color",  "d",
    "x",      "y",         "width",     "height",       "rx",         "ry",          "r",      "cx",
    "cy",     "points",    "href",      "xlink:href",   "stop-color", "stop-opacity"};
std::optional<std::size_t> svg_read_name_index(std::string_view name);  // exact match
using SvgSlots = std::array<std::optional<std::string_view>, kSvgReadNames.size()>;

// One class's declarations, those the reader can read: (name index, value).
using SvgClassRule = std::vector<std::pair<std::uint8_t, std::string>>;
// Class name -> its rule.
using SvgClassRules = std::unordered_map<std::string, SvgClassRule, svg_text::TextHash, std::equal_to<>>;

// An element's attributes as the XML reader gives them, in written order.
using SvgOwnAttributes = std::span<const std::pair<std::string_view, std::string_view>>;

// The element attributes: its own, then for the names it does not have, the
// declarations of its classes in class-list order. Views into the XML
// reader's attributes and the class rules.
struct SvgElementAttributes {
  SvgSlots values;
  std::size_t class_bytes = 0;  // length of the values taken from class rules
  // Names outside kSvgReadNames are never found.
  std::optional<std::string_view> find(std::string_view name) const;
};

// The presentation attributes: the style attribute's declarations of the
// eight presentation properties over the element attributes.
struct SvgPresentationAttributes {
  const SvgElementAttributes* element = nullptr;
  SvgSlots style;  // views into the style attribute's text
  std::optional<std::string_view> find(std::string_view name) const;
};

SvgElementAttributes element_attributes(SvgOwnAttributes own, const SvgClassRules& rules);
SvgPresentationAttributes presentation_attributes(const SvgElementAttributes& element);

// A fill or stroke value as written (not trimmed, not lower-cased), and
// what it means, worked out once. Shared down the element stack, so a long
// value on a group costs nothing again for each element inside it.
struct SvgPaint {
  explicit SvgPaint(std::string written);
  std::string text;
  bool none = false;                       // exactly "none", ASCII case-insensitively
  bool url = false;                        // begins with "url(" once trimmed, case-insensitively
  std::optional<std::string> gradient_id;  // of a url: from its first '#' to the next ')'
  std::optional<ColorRgba> color;          // not a url: the colour read, nothing clamped yet
  bool current_color = false;              // "currentColor", ASCII case-insensitively: the color property
};
using SvgPaintRef = std::shared_ptr<const SvgPaint>;

// The inherited state, one per open element.
struct SvgStyleState {
  SvgPaintRef fill = std::make_shared<const SvgPaint>("black");
  SvgPaintRef stroke = std::make_shared<const SvgPaint>("none");
  SvgTransform transform;       // element user units -> document user units
  ColorRgba color{0, 0, 0, 1};  // the color property (what currentColor means), as read, nothing clamped
  float opacity = 1;            // product of the element's and its ancestors' opacities
  float fill_opacity = 1;       // replaced, not multiplied, by a descendant's
  bool even_odd = false;
  bool hidden = false;      // display none, or visibility hidden, here or above
  bool unrendered = false;  // inside defs, mask, symbol, marker, pattern or clipPath
};

SvgStyleState default_style_state();

// `name` is the element name in ASCII lower case.
SvgStyleState derive_style_state(const SvgStyleState& parent, std::string_view name,
                                 const SvgElementAttributes& element, const SvgPresentationAttributes& presentation);

// Splits at ';' and reads each "name: value" piece; a later name replaces an
// earlier one, pieces without ':' are ignored.
SvgDeclarations parse_declaration_block(std::string_view text);

// Reads the ".class { declarations }" rules of a style element's text into
// `rules`, replacing earlier rules of the same classes. Only the part after
// the selector's first '.' names the class, and it must be a plain name, so
// compound selectors, lists and pseudo-classes define nothing.
void collect_class_rules(std::string_view text, SvgClassRules& rules);

// Stops of every gradient, and the gradient each refers to by href. Ids are
// numbered once (slots), so following a chain of links costs no hashing.
struct SvgGradientTable {
  static constexpr std::uint32_t kNoLink = UINT32_MAX;
  std::unordered_map<std::string, std::uint32_t, svg_text::TextHash, std::equal_to<>> slots;
  std::vector<std::vector<ColorRgba>> stops;  // by slot
  std::vector<std::uint32_t> links;           // by slot, kNoLink for none

  std::uint32_t slot_of(std::string_view id);  // numbers a new id
};

// At a linearGradient or radialGradient start tag: the slot of the gradient
// now open (none without an id), its stop list emptied and its link set.
std::optional<std::uint32_t> begin_gradient(const SvgElementAttributes& element, SvgGradientTable& table);
void add_gradient_stop(const SvgElementAttributes& element, std::uint32_t gradient, SvgGradientTable& table);
// Links followed from one gradient before giving up: a cycle of links never
// reaches stops, and chains this long do not occur in real drawings.
inline constexpr int kMaxGradientLinks = 256;
// The mean of the stops of `id` (following links; none on a cycle or after
// kMaxGradientLinks links), alpha multiplied by `alpha`; adds Gradient when a
// colour is found.
std::optional<ColorRgba> gradient_color(const SvgGradientTable& table, std::string_view id, float alpha,
                                        std::vector<SvgWarning>& warnings);

struct SvgFillResult {
  enum class Kind : std::uint8_t { NoFill, NoColor, Color };
  Kind kind = Kind::NoFill;
  ColorRgba color{};
};

// No fill for fill "none" (adding Strokes when there is a stroke), no colour
// (adding Color) when the fill cannot be read, else the colour with alpha
// times opacity and fill-opacity.
SvgFillResult resolve_fill_color(const SvgStyleState& state, const SvgGradientTable& gradients,
                                 std::vector<SvgWarning>& warnings);

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", rgb()/rgba() with numbers or
// percentages, and a few names; alpha is multiplied by `opacity` and every
// component clamped to 0..1. Nothing for anything else.
std::optional<ColorRgba> parse_svg_color(std::string_view text, float opacity);

// An opacity value: its leading number, divided by 100 when a '%' follows.
std::optional<float> parse_opacity_value(std::string_view text);

}  // namespace rulka::format
