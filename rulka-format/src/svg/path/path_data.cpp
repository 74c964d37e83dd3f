// SVG numbers and path data. The path reader is one forward pass: a command
// letter stays current until the next one, so bare coordinates repeat it,
// and whatever cannot be read is stepped over without losing what came
// before (the recovery rules browsers follow).
#include "rulka/format/svg/path_data.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "svg/svg_text.hpp"

namespace rulka::format {
namespace {

using svg_text::is_ascii_digit;
using svg_text::is_ascii_letter;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ','; }

void skip_separators(NumberScanner& s) {
  while (s.position < s.text.size() && is_separator(s.text[s.position])) ++s.position;
}

void skip_one(NumberScanner& s) {
  if (s.position < s.text.size()) ++s.position;
}

std::size_t skip_digits(std::string_view text, std::size_t i) {
  while (i < text.size() && is_ascii_digit(text[i])) ++i;
  return i;
}

// from_chars reports both overflow and underflow as out of range. A number
// that underflows is a (signed) zero: the decimal exponent of its first
// significant digit tells which of the two happened.
bool underflows(std::string_view number) {
  std::size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  const std::size_t integer_begin = i;
  const std::size_t integer_end = skip_digits(number, integer_begin);
  std::int64_t magnitude = 0;
  bool found = false;
  for (std::size_t k = integer_begin; k < integer_end && !found; ++k) {
    if (number[k] != '0') {
      magnitude = static_cast<std::int64_t>(integer_end - k) - 1;
      found = true;
    }
  }
  i = integer_end;
  if (i < number.size() && number[i] == '.') {
    const std::size_t fraction_begin = i + 1;
    const std::size_t fraction_end = skip_digits(number, fraction_begin);
    for (std::size_t k = fraction_begin; k < fraction_end && !found; ++k) {
      if (number[k] != '0') {
        magnitude = -static_cast<std::int64_t>(k - fraction_begin) - 1;
        found = true;
      }
    }
    i = fraction_end;
  }
  if (!found) return true;
  std::int64_t exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    for (; i < number.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent < 0;
}

// The command state carried between path commands.
struct PathState {
  std::uint32_t segments = 4;
  char command = 0;        // current letter as written, 0 for none
  char last_executed = 0;  // upper case, 0 for none
  Vector2 current{};
  Vector2 start{};
  // Control points for the reflections of S and T, valid when the last
  // executed command was a cubic (C, S) or a quadratic (Q, T) respectively.
  Vector2 cubic_control{};
  Vector2 quadratic_control{};
  bool after_close = false;  // the next drawing command first adds `start`
  SvgPath contour;
  std::vector<SvgPath> finished;
  std::size_t finished_points = 0;

  void add(Vector2 p) {
    if (after_close) {
      contour.push_back(start);
      after_close = false;
    }
    contour.push_back(p);
  }

  // Keeps the contour being built when 3 or more distinct points remain.
  // At the end of the text (`final`) nothing when the limits are exceeded.
  bool finish_contour(bool final = false) {
    SvgPath kept = dedup_path_points(std::move(contour));
    contour.clear();
    if (final && (kept.size() > kMaxContourPoints || kept.size() + finished_points > kMaxPathPoints)) return false;
    if (kept.size() >= 3) {
      finished_points += kept.size();
      finished.push_back(std::move(kept));
    }
    return true;
  }

  bool over_limits() const {
    return contour.size() > kMaxContourPoints || contour.size() + finished_points > kMaxPathPoints;
  }
};

Vector2 lerp_point(float u3, float w1, float w2, float t3, Vector2 p0, Vector2 p1, Vector2 p2, Vector2 p3) {
  return {u3 * p0.x + w1 * p1.x + w2 * p2.x + t3 * p3.x, u3 * p0.y + w1 * p1.y + w2 * p2.y + t3 * p3.y};
}

void add_cubic(PathState& s, Vector2 p1, Vector2 p2, Vector2 p3) {
  const Vector2 p0 = s.current;
  const float n = static_cast<float>(s.segments);
  for (std::uint32_t i = 1; i <= s.segments; ++i) {
    const float t = static_cast<float>(i) / n;
    const float u = 1.0f - t;
    s.add(lerp_point(u * u * u, 3.0f * u * u * t, 3.0f * u * t * t, t * t * t, p0, p1, p2, p3));
  }
}

void add_quadratic(PathState& s, Vector2 p1, Vector2 p2) {
  const Vector2 p0 = s.current;
  const float n = static_cast<float>(s.segments);
  for (std::uint32_t i = 1; i <= s.segments; ++i) {
    const float t = static_cast<float>(i) / n;
    const float u = 1.0f - t;
    const float w0 = u * u, w1 = 2.0f * u * t, w2 = t * t;
    s.add({w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y});
  }
}

// The endpoint-to-centre conversion of the SVG arc, flattened. Worked in
// doubles and in the form with the radii scaled to the half chord, which
// stays exact when the chord is short beside the radii (drawing tools
// write such arcs at node joins) and at any scale of the drawing: nothing
// is compared with an absolute tolerance.
void add_arc(PathState& s, float rx_given, float ry_given, float angle, bool large_arc, bool sweep, Vector2 end) {
  const double x1 = s.current.x, y1 = s.current.y, x2 = end.x, y2 = end.y;
  if (x1 == x2 && y1 == y2) return;  // no arc at all
  double rx = std::fabs(static_cast<double>(rx_given)), ry = std::fabs(static_cast<double>(ry_given));
  if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) {
    s.add(end);  // a degenerate arc is the line it is
    return;
  }
  const double phi = static_cast<double>(angle) * 0.017453292519943295;
  const double c = std::cos(phi), sn = std::sin(phi);
  const double dx = (x1 - x2) / 2.0, dy = (y1 - y2) / 2.0;
  // The half chord in the ellipse's frame, and in units of the radii.
  const double x1p = c * dx + sn * dy;
  const double y1p = -sn * dx + c * dy;
  const double ux = x1p / rx, uy = y1p / ry;
  const double lambda = ux * ux + uy * uy;
  if (!(lambda > 0) || !std::isfinite(lambda)) {
    s.add(end);
    return;
  }
  // On the unit circle the centre lies k times the half chord's normal from
  // the midpoint: k^2 = (1 - lambda) / lambda, no cancellation when the
  // chord is short (lambda tiny). Radii too small are scaled up (k = 0).
  double k = 0;
  if (lambda < 1.0) {
    k = std::sqrt((1.0 - lambda) / lambda);
  } else {
    const double root = std::sqrt(lambda);
    rx *= root;
    ry *= root;
  }
  if (large_arc == sweep) k = -k;
  const double scaled = lambda < 1.0 ? 1.0 : std::sqrt(lambda);
  const double vx = ux / scaled, vy = uy / scaled;  // the half chord on the circle of the final radii
  const double ccx = k * vy, ccy = -k * vx;         // the centre, unit-circle frame
  const double cxp = ccx * rx, cyp = ccy * ry;
  const double cx = c * cxp - sn * cyp + (x1 + x2) / 2.0;
  const double cy = sn * cxp + c * cyp + (y1 + y2) / 2.0;
  const double theta1 = std::atan2(vy - ccy, vx - ccx);
  const double delta_raw = std::atan2(-vy - ccy, -vx - ccx) - theta1;
  double delta = std::remainder(delta_raw, 2.0 * std::numbers::pi);
  if (sweep && delta < 0) delta += 2.0 * std::numbers::pi;
  if (!sweep && delta > 0) delta -= 2.0 * std::numbers::pi;
  const std::uint32_t half = s.segments / 2;
  const std::uint32_t quarter = half < 3 ? 2 : half;
  const double wanted = std::ceil(std::fabs(delta) / (std::numbers::pi / 2.0) * static_cast<double>(quarter));
  // Saturating conversion: negative or NaN gives 0. The reader's segment
  // range keeps this near 4 * quarter.
  std::uint64_t n = 0;
  if (wanted > 0) n = wanted >= 1e9 ? 1'000'000'000u : static_cast<std::uint64_t>(wanted);
  if (n < 3) n = 2;
  for (std::uint64_t i = 1; i < n; ++i) {
    const double theta = theta1 + static_cast<double>(i) * delta / static_cast<double>(n);
    const double ct = std::cos(theta), st = std::sin(theta);
    s.add({static_cast<float>(cx + rx * c * ct - ry * sn * st), static_cast<float>(cy + rx * sn * ct + ry * c * st)});
  }
  s.add(end);
}

std::size_t argument_count(char upper) {
  switch (upper) {
    case 'M':
    case 'L':
    case 'T': return 2;
    case 'H':
    case 'V': return 1;
    case 'Q':
    case 'S': return 4;
    case 'C': return 6;
    case 'A': return 7;
    default: return 0;
  }
}

void close_contour(PathState& s) {
  s.finish_contour();
  s.current = s.start;
  s.command = 0;
  s.last_executed = 'Z';
  s.after_close = true;
}

void execute(PathState& s, char upper, bool relative, const std::array<float, 7>& n) {
  const Vector2 origin = relative ? s.current : Vector2{};
  const auto point = [&](std::size_t i) { return Vector2{n[i] + origin.x, n[i + 1] + origin.y}; };
  switch (upper) {
    case 'M': {
      s.finish_contour();
      s.after_close = false;
      s.start = point(0);
      s.contour.push_back(s.start);
      s.current = s.start;
      s.command = relative ? 'l' : 'L';
      break;
    }
    case 'L':
      s.current = point(0);
      s.add(s.current);
      break;
    case 'H':
      s.current.x = n[0] + origin.x;
      s.add(s.current);
      break;
    case 'V':
      s.current.y = n[0] + origin.y;
      s.add(s.current);
      break;
    case 'C':
    case 'S': {
      Vector2 c1, c2, end;
      if (upper == 'C') {
        c1 = point(0);
        c2 = point(2);
        end = point(4);
      } else {
        c1 = s.last_executed == 'C' || s.last_executed == 'S'
                 ? Vector2{2.0f * s.current.x - s.cubic_control.x, 2.0f * s.current.y - s.cubic_control.y}
                 : s.current;
        c2 = point(0);
        end = point(2);
      }
      add_cubic(s, c1, c2, end);
      s.cubic_control = c2;
      s.current = end;
      break;
    }
    case 'Q':
    case 'T': {
      Vector2 control, end;
      if (upper == 'Q') {
        control = point(0);
        end = point(2);
      } else {
        control = s.last_executed == 'Q' || s.last_executed == 'T'
                      ? Vector2{2.0f * s.current.x - s.quadratic_control.x, 2.0f * s.current.y - s.quadratic_control.y}
                      : s.current;
        end = point(0);
      }
      add_quadratic(s, control, end);
      s.quadratic_control = control;
      s.current = end;
      break;
    }
    case 'A': {
      const Vector2 end = point(5);
      add_arc(s, n[0], n[1], n[2], n[3] != 0.0f, n[4] != 0.0f, end);
      s.current = end;
      break;
    }
    default: break;
  }
  s.last_executed = upper;
}

}  // namespace

std::optional<float> scan_svg_number(NumberScanner& s) {
  skip_separators(s);
  const std::string_view text = s.text;
  if (s.position >= text.size()) return std::nullopt;
  const std::size_t start = s.position;
  std::size_t i = start;
  if (text[i] == '+' || text[i] == '-') ++i;
  const std::size_t mantissa = i;
  std::size_t end = skip_digits(text, i);
  if (end > mantissa) {
    if (end < text.size() && text[end] == '.') end = skip_digits(text, end + 1);
  } else if (end < text.size() && text[end] == '.' && end + 1 < text.size() && is_ascii_digit(text[end + 1])) {
    end = skip_digits(text, end + 1);
  } else {
    return std::nullopt;  // a lone sign, a lone point or a letter: nothing read
  }
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t e = end + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    const std::size_t digits_end = skip_digits(text, e);
    if (digits_end > e) end = digits_end;
  }
  s.position = end;

  // from_chars takes no leading '+'.
  const std::size_t from = text[start] == '+' ? start + 1 : start;
  const std::string_view number = text.substr(from, end - from);
  float value = 0;
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (!underflows(number)) return std::nullopt;
    return number.front() == '-' ? -0.0f : 0.0f;
  }
  if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<float> parse_number_list(std::string_view text) {
  std::vector<float> values;
  NumberScanner s{text, 0};
  while (s.position < text.size()) {
    if (const std::optional<float> v = scan_svg_number(s)) {
      values.push_back(*v);
    } else {
      skip_one(s);
    }
  }
  return values;
}

namespace {

// Exactly out.size() numbers into `out`, or false at the first that cannot
// be read (the scanner stays after the numbers read so far).
bool collect_path_numbers(NumberScanner& s, std::span<float> out) {
  for (float& value : out) {
    const std::optional<float> v = scan_svg_number(s);
    if (!v) return false;
    value = *v;
  }
  return true;
}

// An arc's seven arguments. Its two flags are one character each, '0' or
// '1', after optional separators: optimised files write "a7 7 0 100 14"
// for flags 1 and 0 and the end point (0, 14).
bool collect_arc_arguments(NumberScanner& s, std::span<float, 7> out) {
  if (!collect_path_numbers(s, out.first<3>())) return false;
  for (float& flag : out.subspan<3, 2>()) {
    skip_separators(s);
    if (s.position >= s.text.size() || (s.text[s.position] != '0' && s.text[s.position] != '1')) return false;
    flag = s.text[s.position++] == '1' ? 1.0f : 0.0f;
  }
  return collect_path_numbers(s, out.last<2>());
}

}  // namespace

std::optional<std::vector<SvgPath>> parse_path_data(std::string_view text, std::uint32_t segments) {
  PathState state;
  state.segments = segments;
  NumberScanner s{text, 0};
  std::array<float, 7> numbers{};
  while (s.position < text.size()) {
    if (state.over_limits()) return std::nullopt;
    const std::size_t p0 = s.position;
    skip_separators(s);
    if (s.position < text.size() && is_ascii_letter(text[s.position])) state.command = text[s.position++];
    const char letter = state.command;
    const bool relative = letter >= 'a' && letter <= 'z';
    const char upper = relative ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (upper == 'Z') {
      close_contour(state);
      continue;
    }
    const std::size_t count = argument_count(upper);
    if (count == 0) {
      skip_one(s);  // an unknown letter, or numbers with no command
      continue;
    }
    const bool read =
        upper == 'A' ? collect_arc_arguments(s, numbers) : collect_path_numbers(s, std::span(numbers.data(), count));
    if (!read) {
      if (s.position == p0) {
        skip_one(s);
      } else {
        skip_separators(s);
        if (s.position < text.size() && is_ascii_letter(text[s.position])) ++s.position;
      }
      continue;
    }
    execute(state, upper, relative, numbers);
  }
  if (!state.finish_contour(true)) return std::nullopt;
  return std::move(state.finished);
}

std::vector<Vector2> sample_ellipse_points(float cx, float cy, float rx, float ry, std::size_t n) {
  std::vector<Vector2> points;
  points.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const float t = static_cast<float>(k) * 6.2831855f / static_cast<float>(n);
    points.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
  }
  return points;
}

}  // namespace rulka::format
