#pragma once
// Styles of the SVG reader: which presentation values an element has, how
// they inherit down the element stack, and the one colour its fill becomes.
//
// Three sources give presentation values, strongest first: the element's
// style attribute, its own attributes, the class rules of earlier style
// elements (an earlier class in the class list beats a later one). The
// style attribute only counts for the seven presentation properties (fill,
// stroke, fill-rule, opacity, fill-opacity, display, visibility); a class
// rule may also supply geometry, a transform or an id.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/format/svg/document.hpp"
#include "rulka/format/svg/path_data.hpp"
#include "svg/svg_text.hpp"

namespace rulka::format {

// Property name (ASCII lower case) -> value (trimmed).
using SvgDeclarations = std::unordered_map<std::string, std::string, svg_text::TextHash, std::equal_to<>>;
// Class name -> its declarations.
using SvgClassRules = std::unordered_map<std::string, SvgDeclarations, svg_text::TextHash, std::equal_to<>>;

// An element's attributes as the XML reader gives them, in written order.
using SvgOwnAttributes = std::span<const std::pair<std::string_view, std::string_view>>;

// The element attributes: its own, then the declarations of its classes as
// further layers underneath (looked up, not copied).
struct SvgElementAttributes {
  SvgOwnAttributes own;
  std::vector<const SvgDeclarations*> classes;  // in class-list order, only classes with a rule
  std::optional<std::string_view> find(std::string_view name) const;
};

// The presentation attributes: the style attribute's declarations over the
// element attributes.
struct SvgPresentationAttributes {
  const SvgElementAttributes* element = nullptr;
  SvgDeclarations style;
  std::optional<std::string_view> find(std::string_view name) const;
};

SvgElementAttributes element_attributes(SvgOwnAttributes own, const SvgClassRules& rules);
SvgPresentationAttributes presentation_attributes(const SvgElementAttributes& element);

// The inherited state, one per open element.
struct SvgStyleState {
  std::string fill = "black";  // as written: not trimmed, not lower-cased
  std::string stroke = "none";
  SvgTransform transform;  // element user units -> document user units
  float opacity = 1;       // product of the element's and its ancestors' opacities
  float fill_opacity = 1;  // replaced, not multiplied, by a descendant's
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

// Stops of every gradient by id, and the gradient an id refers to by href.
struct SvgGradientTable {
  std::unordered_map<std::string, std::vector<ColorRgba>, svg_text::TextHash, std::equal_to<>> stops;
  std::unordered_map<std::string, std::string, svg_text::TextHash, std::equal_to<>> links;
};

// At a linearGradient or radialGradient start tag: the id of the gradient
// now open (none without an id), its stop list emptied and its link set.
std::optional<std::string> begin_gradient(const SvgElementAttributes& element, SvgGradientTable& table);
void add_gradient_stop(const SvgElementAttributes& element, const std::string& gradient_id, SvgGradientTable& table);
// The mean of the stops of `id` (following links, none on a cycle), alpha
// multiplied by `alpha`; adds Gradient when a colour is found.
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
