#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <variant>

#include "json/number_text.hpp"
#include "json/shortest_float.hpp"
#include "rulka/format/json/json.hpp"

namespace rulka::format {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Whole values below 1000 as JSON text ("7.0"), looked up: grids, UV
// corners, creases and snapped positions are full of them, and they print
// in plain digits.
struct SmallWholeText {
  char text[7];
  char size;
};

constexpr std::array<SmallWholeText, 1000> make_small_whole_texts() {
  std::array<SmallWholeText, 1000> texts{};
  for (unsigned v = 0; v < 1000; ++v) {
    SmallWholeText& t = texts[v];
    int n = 0;
    if (v >= 100) t.text[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) t.text[n++] = static_cast<char>('0' + v / 10 % 10);
    t.text[n++] = static_cast<char>('0' + v % 10);
    t.text[n++] = '.';
    t.text[n++] = '0';
    t.size = static_cast<char>(n);
  }
  return texts;
}

constexpr std::array<SmallWholeText, 1000> kSmallWholeTexts = make_small_whole_texts();

template <class Float>
bool is_small_whole(Float value) {
  return value > -1000 && value < 1000 && value == static_cast<Float>(static_cast<int>(value));
}

// Writes eight bytes, of which the text is the first few.
template <class Float>
char* write_small_whole(char* at, Float value) {
  if (std::signbit(value)) *at++ = '-';
  const SmallWholeText& whole = kSmallWholeTexts[static_cast<std::size_t>(std::abs(static_cast<int>(value)))];
  std::memcpy(at, &whole, sizeof whole);
  return at + whole.size;
}

// to_chars gives the shortest round-trip digits but printf-style exponents
// ("1e+20", "1e-07") and no fraction for whole values: make every float read
// back as a float and drop the exponent's padding. Written in place; `room`
// leaves two bytes for the ".0".
template <class Float>
char* write_json_number(char* at, Float value, std::size_t room) {
  if (!std::isfinite(value)) {
    std::memcpy(at, "null", 4);
    return at + 4;
  }
  if (is_small_whole(value)) return write_small_whole(at, value);
  char* const begin = at;
  char* end = std::to_chars(at, at + room - 2, value).ptr;
  char* e = begin;
  bool has_point = false;
  for (; e != end && *e != 'e'; ++e) has_point |= *e == '.';
  if (e == end) {
    if (!has_point) {
      std::memcpy(end, ".0", 2);
      end += 2;
    }
    return end;
  }
  char* from = e + 1;
  char* to = e + 1;
  if (*from == '+')
    ++from;
  else if (*from == '-')
    *to++ = *from++;
  while (end - from > 1 && *from == '0') ++from;
  while (from != end) *to++ = *from++;
  return to;
}

}  // namespace

// The text write_json_number would give, from the shortest digits found
// without to_chars: plain notation unless exponent notation is shorter (a
// tie keeps plain), as to_chars chooses.
char* write_json_f32(char* at, float value) {
  if (!std::isfinite(value)) {
    std::memcpy(at, "null", 4);
    return at + 4;
  }
  if (is_small_whole(value)) return write_small_whole(at, value);
  if (std::signbit(value)) *at++ = '-';
  const float magnitude = std::abs(value);
  const DecimalFloat decimal = shortest_decimal(magnitude);
  // The digits one place on, where the exponent form needs them.
  char* const digits = at + 1;
  const int n = static_cast<int>(std::to_chars(digits, digits + 10, decimal.digits).ptr - digits);
  const int k = decimal.exponent;
  const int point = n + k;  // digits before the decimal point
  const int plain = k >= 0 ? n + k : point > 0 ? n + 1 : 2 - point + n;
  const int exponential = n + (n > 1 ? 1 : 0) + 4;  // a float's exponent has two digits
  if (plain > exponential) {
    // The first digit, the point over its old place, then the rest.
    at[0] = at[1];
    at[1] = '.';
    at += n > 1 ? n + 1 : 1;
    *at++ = 'e';
    return std::to_chars(at, at + 4, point - 1).ptr;
  }
  if (k > 0) {
    // Plain notation shows a whole number exactly, as printf's "%.0f" does,
    // not its shortest digits padded with zeros. Below 10^14 here.
    at = std::to_chars(at, at + kJsonF32Chars - 3, static_cast<std::uint64_t>(magnitude)).ptr;
    std::memcpy(at, ".0", 2);
    return at + 2;
  }
  if (k == 0) {
    std::memmove(at, digits, static_cast<std::size_t>(n));
    std::memcpy(at + n, ".0", 2);
    return at + n + 2;
  }
  if (point > 0) {
    std::memmove(at, digits, static_cast<std::size_t>(point));
    at[point] = '.';
    return at + n + 1;
  }
  // At most three zeros after the point, else the exponent form is shorter.
  std::memmove(at + 2 - point, digits, static_cast<std::size_t>(n));
  std::memcpy(at, "0.000", static_cast<std::size_t>(2 - point));
  return at + 2 - point + n;
}

char* write_json_f64(char* at, double value) { return write_json_number(at, value, kJsonF64Chars); }

void append_json_f64(std::string& out, double value) {
  char buffer[kJsonF64Chars];
  out.append(buffer, write_json_f64(buffer, value));
}

void append_json_f32(std::string& out, float value) {
  char buffer[kJsonF32Chars];
  out.append(buffer, write_json_f32(buffer, value));
}

std::string format_json_f64(double value) {
  std::string out;
  append_json_f64(out, value);
  return out;
}

std::string format_json_f32(float value) {
  std::string out;
  append_json_f32(out, value);
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

void append_json(std::string& out, const JsonValue& value) {
  struct Print {
    std::string& out;
    void operator()(std::nullptr_t) const { out.append("null"); }
    void operator()(bool b) const { out.append(b ? "true" : "false"); }
    void operator()(std::uint64_t n) const {
      char buffer[24];
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
    }
    void operator()(std::int64_t n) const {
      char buffer[24];
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
    }
    void operator()(double d) const { append_json_f64(out, d); }
    void operator()(const std::string& s) const { append_json_string(out, s); }
    void operator()(const JsonArray& array) const {
      out.push_back('[');
      bool first = true;
      for (const auto& element : array) {
        if (!first) out.push_back(',');
        first = false;
        append_json(out, element);
      }
      out.push_back(']');
    }
    void operator()(const JsonObject& object) const {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : object) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, key);
        out.push_back(':');
        append_json(out, member);
      }
      out.push_back('}');
    }
  };
  std::visit(Print{out}, value.value);
}

std::string print_json(const JsonValue& value) {
  std::string out;
  out.reserve(128);
  append_json(out, value);
  return out;
}

std::string json_error_text(const JsonError& error) {
  if (error.line == 0) return error.message;
  return error.message + " at line " + std::to_string(error.line) + " column " + std::to_string(error.column);
}

}  // namespace rulka::format
