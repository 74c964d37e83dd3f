/*
 * Turns the text of a transform list into one affine matrix and applies such matrices to points.
 * The parser cuts the text at parentheses, builds a matrix from each name and its numbers, and
 * multiplies it onto the right of the running product. The rightmost entry therefore acts on a
 * point first.
 */
#include <cmath>

#include "rulka/format/svg/path_data.hpp"
#include "svg/svg_text.hpp"

namespace rulka::format {
namespace {

constexpr float kDegrees = 0.017453292f;

// Trims Unicode white space and commas from both ends.
std::string_view trim_name(std::string_view text) {
  // Repeats because removing commas can expose more white space: ", rotate" becomes " rotate",
  // then "rotate".
  for (;;) {
    const std::string_view trimmed = svg_text::trim_white_space(text);
    std::size_t begin = 0, end = trimmed.size();
    while (begin < end && trimmed[begin] == ',') ++begin;
    while (end > begin && trimmed[end - 1] == ',') --end;
    if (begin == 0 && end == trimmed.size()) return trimmed;
    text = trimmed.substr(begin, end - begin);
  }
}

// Expects a lowercase name. An unknown name, no numbers or a matrix with fewer than six gives a
// default SvgTransform; surplus numbers are ignored.
SvgTransform transform_of(std::string_view name, const std::vector<float>& n) {
  const std::size_t count = n.size();
  if (count == 0) return {};
  if (name == "translate") return {1, 0, 0, 1, n[0], count >= 2 ? n[1] : 0.0f};
  if (name == "scale") return {n[0], 0, 0, count >= 2 ? n[1] : n[0], 0, 0};
  if (name == "rotate") {
    const float a = n[0] * kDegrees;
    const float c = std::cos(a), s = std::sin(a);
    if (count < 3) return {c, s, -s, c, 0, 0};  // a centre needs both coordinates
    const float cx = n[1], cy = n[2];
    // The offset keeps the centre fixed: "rotate(90 10 0)" gets (10, -10), which brings (10, 0)
    // back to itself.
    return {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
  }
  if (name == "skewx") return {1, 0, std::tan(n[0] * kDegrees), 1, 0, 0};
  if (name == "skewy") return {1, std::tan(n[0] * kDegrees), 0, 1, 0, 0};
  if (name == "matrix" && count >= 6) return {n[0], n[1], n[2], n[3], n[4], n[5]};
  return {};
}

}  // namespace

// Applies t first, then m: translate(10) as m with scale(2) as t takes x = 1 to 12, swapped to 22.
SvgTransform compose_svg_transforms(const SvgTransform& m, const SvgTransform& t) {
  return {m.a * t.a + m.c * t.b, m.b * t.a + m.d * t.b,       m.a * t.c + m.c * t.d,
          m.b * t.c + m.d * t.d, m.a * t.e + m.c * t.f + m.e, m.b * t.e + m.d * t.f + m.f};
}

Vector2 apply_svg_transform(const SvgTransform& m, Vector2 p) {
  return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

SvgTransform parse_transform_list(std::string_view text) {
  SvgTransform m;
  std::size_t position = 0;
  for (;;) {
    const std::size_t open = text.find('(', position);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(')', open + 1);
    if (close == std::string_view::npos) break;  // an unterminated entry is ignored
    const std::string name = svg_text::ascii_lowered(trim_name(text.substr(position, open - position)));
    const std::vector<float> arguments = parse_number_list(text.substr(open + 1, close - open - 1));
    m = compose_svg_transforms(m, transform_of(name, arguments));
    // Separators after the ')' fall into the next name, where trim_name strips them.
    position = close + 1;
  }
  return m;
}

}  // namespace rulka::format
