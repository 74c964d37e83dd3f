/*
 * Turns an element's written attributes into the style state it hands down and the one colour its
 * fill becomes. Values sit in slot arrays indexed by position in kSvgReadNames: element_attributes
 * fills the slots from own attributes and class rules, presentation_attributes lays the style
 * attribute over them, and derive_style_state folds the result into a copy of the parent's state.
 * Gradients gather in a table beside this, and resolve_fill_color joins state and table at the
 * end. The slots are views, so the attribute texts and the class rules must stay unchanged while
 * they are in use.
 */
#include "svg/style.hpp"

#include <algorithm>
#include <array>

namespace rulka::format {
namespace {

using svg_text::ascii_lowered;
using svg_text::equals_ascii_nocase;
using svg_text::trim_white_space;

// Calls `each` with every piece of `text` between runs of white space.
template <class Each>
void for_each_word(std::string_view text, Each&& each) {
  // Both inner loops stop at the end of the text, where white_space_length_at gives 0. Text ending
  // in white space leaves begin at text.size(), and the check before the call keeps that empty
  // piece from being reported.
  std::size_t i = 0;
  while (i < text.size()) {
    while (const std::size_t n = svg_text::white_space_length_at(text, i)) i += n;
    const std::size_t begin = i;
    while (i < text.size() && svg_text::white_space_length_at(text, i) == 0) ++i;
    if (i > begin) each(text.substr(begin, i - begin));
  }
}

// Calls each(name, value) for every piece of a declaration text that holds a
// ':', in order: name and value trimmed, the name not yet lower-cased. Split
// at every ';', then at each piece's first ':' (a value may hold more).
template <class Each>
void for_each_declaration(std::string_view text, Each&& each) {
  std::size_t begin = 0;
  // i runs one past the last character so that a final declaration without a ';' is still
  // reported: "fill:red;x" gives ("fill", "red"), and "x" is dropped for having no ':'.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i != text.size() && text[i] != ';') continue;
    const std::string_view piece = text.substr(begin, i - begin);
    begin = i + 1;
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    each(trim_white_space(piece.substr(0, colon)), trim_white_space(piece.substr(colon + 1)));
  }
}

// The slot of a declared property, names compared ASCII case-insensitively;
// none for a property the reader never reads.
std::optional<std::size_t> declared_name_index(std::string_view name) {
  // The longest names in kSvgReadNames have 12 characters. A name added there with more than 16
  // would never be found through here unless this buffer grows too.
  std::array<char, 16> lowered{};
  if (name.size() > lowered.size()) return std::nullopt;  // longer than every name read
  for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = svg_text::ascii_lower(name[i]);
  return svg_read_name_index(std::string_view(lowered.data(), name.size()));
}

// The declarations the reader can read, by slot, the last of each name
// winning; views into `text`.
SvgSlots readable_declarations(std::string_view text) {
  SvgSlots slots;
  // Each hit overwrites its slot, which is what lets the last one win: "fill:red;FILL:blue" leaves
  // "blue" in the slot of fill.
  for_each_declaration(text, [&](std::string_view name, std::string_view value) {
    if (const auto index = declared_name_index(name)) slots[*index] = value;
  });
  return slots;
}

bool is_presentation_property(std::size_t index) {
  // Matched by name rather than by position, so this test does not depend on the order of
  // kSvgReadNames.
  static constexpr std::array<std::string_view, 8> kPresentation{"fill",         "stroke",  "fill-rule",  "opacity",
                                                                 "fill-opacity", "display", "visibility", "color"};
  return std::ranges::find(kPresentation, kSvgReadNames[index]) != kPresentation.end();
}

// This is what turns away compound selectors: in "a.b", "a:hover" or "a, .b" the '.', ':' , ',' or
// space fails the character test. A leading '-' or digit fails as well.
bool is_class_name(std::string_view name) {
  if (name.empty()) return false;
  const char first = name.front();
  if (first != '_' && !svg_text::is_ascii_letter(first)) return false;
  return std::ranges::all_of(
      name, [](char c) { return svg_text::is_ascii_letter(c) || svg_text::is_ascii_digit(c) || c == '-' || c == '_'; });
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The whole text as one number, or nothing.
std::optional<float> whole_number(std::string_view text) {
  // Leading separators are refused before scanning, and the scan must then end exactly at the end
  // of the text, so a number with anything before or after it gives nothing.
  if (text.empty() || text.front() == ' ' || text.front() == ',' || text.front() == '\t' || text.front() == '\n' ||
      text.front() == '\r' || text.front() == '\f') {
    return std::nullopt;
  }
  NumberScanner scanner{text, 0};
  const std::optional<float> value = scan_svg_number(scanner);
  if (!value || scanner.position != text.size()) return std::nullopt;
  return value;
}

// Expects lower case, as parse_hex_color receives it; 'A' to 'F' would give nothing.
std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// The caller has checked the leading '#'. The lengths 4 and 5 count it, so they are the short
// forms, whose digits are doubled: "#f80" becomes "ff8800", which reads as 1, 136/255 and 0.
std::optional<ColorRgba> parse_hex_color(std::string_view lowered) {
  std::string digits(lowered.substr(1));
  if (lowered.size() == 4 || lowered.size() == 5) {
    std::string doubled;
    for (const char c : digits) doubled.append(2, c);
    digits = std::move(doubled);
  }
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  // Alpha starts at 1 and is overwritten only when there are eight digits.
  std::array<float, 4> channels{0, 0, 0, 1};
  for (std::size_t i = 0; i < digits.size() / 2; ++i) {
    const auto high = hex_digit(digits[2 * i]);
    const auto low = hex_digit(digits[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    channels[i] = static_cast<float>(*high * 16 + *low) / 255.0f;
  }
  return ColorRgba{channels[0], channels[1], channels[2], channels[3]};
}

std::optional<ColorRgba> parse_rgb_color(std::string_view lowered) {
  const std::size_t open = lowered.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = lowered.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inside = lowered.substr(open + 1, close - open - 1);
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  // Commas, spaces and slashes all separate, and empty pieces are skipped, so "255, 0, 0" and "255
  // 0 0 / 50%" both split cleanly. Since no piece is empty, piece.back() below is valid.
  for (std::size_t i = 0; i <= inside.size(); ++i) {
    if (i == inside.size() || inside[i] == ',' || inside[i] == ' ' || inside[i] == '/') {
      if (i > begin) pieces.push_back(inside.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  if (pieces.size() < 3) return std::nullopt;
  std::array<float, 4> channels{0, 0, 0, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string_view piece = pieces[i];
    if (piece.back() == '%') {
      // A colour channel that cannot be read counts as 0 instead of failing the whole colour.
      // Values out of range pass through here, "300" as about 1.18, and are clamped in
      // finish_color.
      channels[i] = whole_number(piece.substr(0, piece.size() - 1)).value_or(0.0f) / 100.0f;
    } else {
      channels[i] = whole_number(piece).value_or(0.0f) / 255.0f;
    }
  }
  // Alpha is a plain number or a percentage, not divided by 255, and one that cannot be read
  // counts as opaque. Pieces after the fourth are ignored.
  if (pieces.size() >= 4) {
    const std::string_view piece = pieces[3];
    if (piece.back() == '%') {
      channels[3] = whole_number(piece.substr(0, piece.size() - 1)).value_or(100.0f) / 100.0f;
    } else {
      channels[3] = whole_number(piece).value_or(1.0f);
    }
  }
  return ColorRgba{channels[0], channels[1], channels[2], channels[3]};
}

std::optional<ColorRgba> named_color(std::string_view name) {
  struct Named {
    std::string_view name;
    ColorRgba color;
  };
  // Names are compared exactly, so the caller lower-cases first. The half values are exactly 0.5,
  // so "gray" is not quite equal to "#808080", whose channels are 128/255, about 0.502.
  static constexpr std::array<Named, 13> kNames{{
      {"black", {0, 0, 0, 1}},
      {"white", {1, 1, 1, 1}},
      {"red", {1, 0, 0, 1}},
      {"green", {0, 0.5f, 0, 1}},
      {"blue", {0, 0, 1, 1}},
      {"yellow", {1, 1, 0, 1}},
      {"cyan", {0, 1, 1, 1}},
      {"aqua", {0, 1, 1, 1}},
      {"magenta", {1, 0, 1, 1}},
      {"fuchsia", {1, 0, 1, 1}},
      {"gray", {0.5f, 0.5f, 0.5f, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}},
      {"transparent", {0, 0, 0, 0}},
  }};
  for (const Named& named : kNames) {
    if (named.name == name) return named.color;
  }
  return std::nullopt;
}

// Appends without looking for an equal warning, so the list holds one entry per occurrence.
void add_warning(std::vector<SvgWarning>& warnings, SvgWarning warning) { warnings.push_back(warning); }

// The colour a text names, its channels as read (not clamped).
std::optional<ColorRgba> raw_svg_color(std::string_view text) {
  const std::string lowered = ascii_lowered(trim_white_space(text));
  if (lowered.empty()) return std::nullopt;
  if (lowered.front() == '#') return parse_hex_color(lowered);
  if (lowered.starts_with("rgb")) return parse_rgb_color(lowered);
  return named_color(lowered);
}

// Alpha times the opacity factor, every channel clamped to 0..1.
ColorRgba finish_color(const ColorRgba& color, float opacity) {
  // Alpha is clamped only after the multiplication, which is why colours are kept as read until
  // here: an alpha of 2 with opacity 0.5 gives 1, whereas clamping first would give 0.5.
  return {clamp01(color.r), clamp01(color.g), clamp01(color.b), clamp01(color.a * opacity)};
}

}  // namespace

std::optional<std::size_t> svg_read_name_index(std::string_view name) {
  for (std::size_t i = 0; i < kSvgReadNames.size(); ++i) {
    if (kSvgReadNames[i] == name) return i;
  }
  return std::nullopt;
}

std::optional<std::string_view> SvgElementAttributes::find(std::string_view name) const {
  const std::optional<std::size_t> index = svg_read_name_index(name);
  return index ? values[*index] : std::nullopt;
}

std::optional<std::string_view> SvgPresentationAttributes::find(std::string_view name) const {
  const std::optional<std::size_t> index = svg_read_name_index(name);
  // The element's slots already hold own attributes and class values merged, so falling back to
  // them completes the order of precedence. The element pointer must be set and still valid.
  if (index && style[*index]) return style[*index];
  return element->find(name);
}

SvgElementAttributes element_attributes(SvgOwnAttributes own, const SvgClassRules& rules) {
  SvgElementAttributes attributes;
  for (const auto& [key, value] : own) {
    // A slot is filled once, so of two own attributes with the same name the first written counts.
    // Keys are compared exactly, without lower-casing.
    if (const auto index = svg_read_name_index(key); index && !attributes.values[*index]) {
      attributes.values[*index] = value;
    }
  }
  // Slot 0 is "class", the first entry of kSvgReadNames; moving that entry would break this line
  // without a compile error.
  const auto classes = attributes.values[0];
  if (!classes || rules.empty()) return attributes;
  // Own attributes beat class rules, and an earlier class a later one.
  for_each_word(*classes, [&](std::string_view name) {
    const auto rule = rules.find(name);
    if (rule == rules.end()) return;
    for (const auto& [index, value] : rule->second) {
      // Only empty slots are filled, which gives both precedences at once. With class="a b", where
      // both rules set fill, the value of a is kept and b still supplies what a lacks. The views
      // point into the rule's strings, so replacing that class's rule would leave them dangling.
      if (!attributes.values[index]) {
        attributes.values[index] = value;
        attributes.class_bytes += value.size();
      }
    }
  });
  return attributes;
}

SvgPresentationAttributes presentation_attributes(const SvgElementAttributes& element) {
  // Keeps a pointer to `element`, which must outlive the result; passing a temporary would leave
  // it dangling.
  SvgPresentationAttributes attributes{&element, {}};
  if (const auto style = element.find("style")) {
    attributes.style = readable_declarations(*style);
    for (std::size_t i = 0; i < attributes.style.size(); ++i) {
      // Clearing the slot sends lookups back to the element: for style="x:5" the x attribute still
      // decides, not the 5.
      if (!is_presentation_property(i)) attributes.style[i].reset();
    }
  }
  return attributes;
}

SvgStyleState default_style_state() { return {}; }

// Starts from a copy of the parent's state, so whatever the element does not declare is inherited,
// with the paints shared by pointer and not parsed again.
SvgStyleState derive_style_state(const SvgStyleState& parent, std::string_view name,
                                 const SvgElementAttributes& element, const SvgPresentationAttributes& presentation) {
  SvgStyleState state = parent;
  // The parent's transform comes first because it is the outer one: the element's own maps its
  // units to the parent's, and the parent's maps those on to document units.
  state.transform =
      compose_svg_transforms(parent.transform, parse_transform_list(element.find("transform").value_or("")));
  if (const auto fill = presentation.find("fill")) state.fill = std::make_shared<const SvgPaint>(std::string(*fill));
  if (const auto stroke = presentation.find("stroke")) {
    state.stroke = std::make_shared<const SvgPaint>(std::string(*stroke));
  }
  if (const auto rule = presentation.find("fill-rule")) state.even_odd = equals_ascii_nocase(*rule, "evenodd");
  // currentColor, inherit and anything unreadable keep the inherited colour.
  if (const auto color = presentation.find("color")) state.color = raw_svg_color(*color).value_or(parent.color);

  // The group opacity multiplies down the stack: 0.5 inside 0.5 gives 0.25. A missing or
  // unreadable value is a factor of 1. fill-opacity below instead replaces the inherited value,
  // and keeps it when the text cannot be read.
  float opacity = 1;
  if (const auto text = presentation.find("opacity")) opacity = parse_opacity_value(*text).value_or(1.0f);
  state.opacity = parent.opacity * clamp01(opacity);
  if (const auto text = presentation.find("fill-opacity")) {
    if (const auto value = parse_opacity_value(*text)) state.fill_opacity = clamp01(*value);
  }

  const auto display = presentation.find("display");
  const bool display_none = display && equals_ascii_nocase(*display, "none");
  const auto visibility = presentation.find("visibility");
  const bool invisible = !display_none && visibility && equals_ascii_nocase(*visibility, "hidden");
  // Both flags are or-ed with the parent's, so once set they hold for the whole subtree.
  state.hidden = parent.hidden || display_none || invisible;
  state.unrendered = parent.unrendered || name == "defs" || name == "mask" || name == "symbol" || name == "marker" ||
                     name == "pattern" || name == "clippath";
  return state;
}

// Unlike readable_declarations, this keeps names the reader does not know and owns copies of its
// strings, so the result may outlive `text`.
SvgDeclarations parse_declaration_block(std::string_view text) {
  SvgDeclarations declarations;
  for_each_declaration(text, [&](std::string_view name, std::string_view value) {
    declarations.insert_or_assign(ascii_lowered(name), std::string(value));
  });
  return declarations;
}

void collect_class_rules(std::string_view text, SvgClassRules& rules) {
  std::size_t begin = 0;
  // Splits at every '}' and takes the end of the text as one more, so a last rule without its
  // closing brace is still read.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i != text.size() && text[i] != '}') continue;
    const std::string_view piece = text.substr(begin, i - begin);
    begin = i + 1;
    const std::size_t brace = piece.find('{');
    if (brace == std::string_view::npos) continue;
    const std::string_view selector = trim_white_space(piece.substr(0, brace));
    const std::size_t dot = selector.find('.');
    if (dot == std::string_view::npos) continue;
    const std::string_view name = selector.substr(dot + 1);
    if (!is_class_name(name)) continue;
    const SvgSlots slots = readable_declarations(piece.substr(brace + 1));
    SvgClassRule rule;
    for (std::size_t index = 0; index < slots.size(); ++index) {
      // The index fits a byte as long as kSvgReadNames has at most 256 entries. Values are copied
      // because the rules outlast the text they were read from.
      if (slots[index]) rule.emplace_back(static_cast<std::uint8_t>(index), std::string(*slots[index]));
    }
    // The later rule replaces the earlier one whole, without merging: after ".a{fill:red}" and
    // ".a{stroke:blue}", class a has only the stroke.
    rules.insert_or_assign(std::string(name), std::move(rule));
  }
}

std::uint32_t SvgGradientTable::slot_of(std::string_view id) {
  // A new id takes the next free index, and stops and links grow together right after, so a slot
  // number is valid in both vectors.
  const auto [it, inserted] = slots.try_emplace(std::string(id), static_cast<std::uint32_t>(stops.size()));
  if (inserted) {
    stops.emplace_back();
    links.push_back(kNoLink);
  }
  return it->second;
}

std::optional<std::uint32_t> begin_gradient(const SvgElementAttributes& element, SvgGradientTable& table) {
  const auto id = element.find("id");
  if (!id) return std::nullopt;
  const std::uint32_t slot = table.slot_of(*id);
  // A repeated id reuses its slot, and without this the new gradient's stops would be added to the
  // old ones.
  table.stops[slot].clear();
  const auto href = element.find("href") ? element.find("href") : element.find("xlink:href");
  if (href && !href->empty() && href->front() == '#') {
    // The target may not have been read yet; numbering it now gives it an empty stop list that its
    // own begin_gradient and stops fill later. slot_of can reallocate the vectors, so slots are
    // held as indices here, not as references.
    const std::uint32_t target = table.slot_of(href->substr(1));
    table.links[slot] = target;
  }
  return slot;
}

void add_gradient_stop(const SvgElementAttributes& element, std::uint32_t gradient, SvgGradientTable& table) {
  const SvgSlots declared = readable_declarations(element.find("style").value_or(""));
  // The index is dereferenced unchecked, so only names listed in kSvgReadNames may be asked for.
  const auto style_value = [&](std::string_view name) { return declared[*svg_read_name_index(name)]; };
  const std::string_view color_text =
      element.find("stop-color").or_else([&] { return style_value("stop-color"); }).value_or("black");
  const auto opacity_text = element.find("stop-opacity").or_else([&] { return style_value("stop-opacity"); });
  const float opacity = opacity_text ? parse_opacity_value(*opacity_text).value_or(1.0f) : 1.0f;
  // A stop whose colour cannot be read is left out altogether, so it does not weigh on the mean
  // that gradient_color takes.
  if (const auto color = parse_svg_color(color_text, opacity)) table.stops[gradient].push_back(*color);
}

std::optional<ColorRgba> gradient_color(const SvgGradientTable& table, std::string_view id, float alpha,
                                        std::vector<SvgWarning>& warnings) {
  const auto found = table.slots.find(id);
  if (found == table.slots.end()) return std::nullopt;
  std::uint32_t slot = found->second;
  // A cycle of links never meets stops (they would have been found before
  // coming round), so giving up after a fixed number of links is the same
  // as detecting it.
  for (int links = 0; links <= kMaxGradientLinks; ++links) {
    const std::vector<ColorRgba>& stops = table.stops[slot];
    if (!stops.empty()) {
      // A plain mean, with no regard to stop offsets: opaque red and opaque blue give (0.5, 0,
      // 0.5, 1). The stops were clamped when added, so the result stays within 0..1 as long as
      // `alpha` does.
      double r = 0, g = 0, b = 0, a = 0;
      for (const ColorRgba& stop : stops) {
        r += stop.r;
        g += stop.g;
        b += stop.b;
        a += stop.a;
      }
      const auto n = static_cast<double>(stops.size());
      add_warning(warnings, SvgWarning::Gradient);
      return ColorRgba{static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n),
                       static_cast<float>(a / n) * alpha};
    }
    if (table.links[slot] == SvgGradientTable::kNoLink) return std::nullopt;
    slot = table.links[slot];
  }
  return std::nullopt;
}

SvgFillResult resolve_fill_color(const SvgStyleState& state, const SvgGradientTable& gradients,
                                 std::vector<SvgWarning>& warnings) {
  using Kind = SvgFillResult::Kind;
  // Both paints are dereferenced, so a state must never hold a null fill or stroke; the default
  // state starts with "black" and "none".
  const SvgPaint& fill = *state.fill;
  if (fill.none) {
    if (!state.stroke->none) add_warning(warnings, SvgWarning::Strokes);
    return {Kind::NoFill, {}};
  }
  const float alpha = state.opacity * state.fill_opacity;
  std::optional<ColorRgba> color;
  // A url that names no gradient, or one without stops, leaves the colour empty and ends as
  // NoColor. A fill of "transparent" is a colour with alpha 0, not NoFill.
  if (fill.url) {
    if (fill.gradient_id) color = gradient_color(gradients, *fill.gradient_id, alpha, warnings);
  } else if (fill.color) {
    color = finish_color(*fill.color, alpha);
  } else if (fill.current_color) {
    // currentColor is looked up here and not when the paint is parsed, because a shared paint may
    // be used by elements with different color properties.
    color = finish_color(state.color, alpha);
  }
  if (!color) {
    add_warning(warnings, SvgWarning::Color);
    return {Kind::NoColor, {}};
  }
  return {Kind::Color, *color};
}

SvgPaint::SvgPaint(std::string written) : text(std::move(written)) {
  none = equals_ascii_nocase(text, "none");
  const std::string_view trimmed = trim_white_space(text);
  // The length test only spares a pointless comparison of shorter text; substr itself would accept
  // it.
  url = trimmed.size() >= 4 && equals_ascii_nocase(trimmed.substr(0, 4), "url(");
  if (url) {
    const std::size_t hash = text.find('#');
    // Without a '#', close takes the same npos as hash, so one test below covers both a missing
    // '#' and a missing ')'. "url(#a) red" gives "a".
    const std::size_t close = hash == std::string::npos ? hash : text.find(')', hash + 1);
    if (close != std::string::npos) gradient_id = text.substr(hash + 1, close - hash - 1);
  } else {
    color = raw_svg_color(text);
    current_color = equals_ascii_nocase(trimmed, "currentcolor");
  }
}

std::optional<ColorRgba> parse_svg_color(std::string_view text, float opacity) {
  const std::optional<ColorRgba> color = raw_svg_color(text);
  if (!color) return std::nullopt;
  return finish_color(*color, opacity);
}

// Not clamped here: the callers do that, derive_style_state directly and add_gradient_stop through
// parse_svg_color. The '%' must follow the number at once, and other text after it is ignored.
std::optional<float> parse_opacity_value(std::string_view text) {
  NumberScanner scanner{text, 0};
  const std::optional<float> value = scan_svg_number(scanner);
  if (!value) return std::nullopt;
  if (scanner.position < text.size() && text[scanner.position] == '%') return *value / 100.0f;
  return value;
}

}  // namespace rulka::format
