/*
 * Chooses the names, message ids and unit figures that go with an export. An object name passes
 * through two stages: each character outside letters, numbers and the hyphen becomes an
 * underscore, then a file base also loses its leading and trailing punctuation. The enum lookups
 * end in a fallback return for values outside their cases.
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "rulka/base/utf8.hpp"
#include "rulka/format/export/export_file.hpp"

namespace rulka::format {

std::string_view export_error_message_id(ExportErrorKind kind) {
  switch (kind) {
    case ExportErrorKind::image: return "export-error-image";
    case ExportErrorKind::too_large: return "export-error-size";
    case ExportErrorKind::invalid_geometry: return "export-error-geometry";
    case ExportErrorKind::nothing_visible: return "export-error-empty";
  }
  return "export-error-geometry";
}

std::optional<std::string_view> paint_detail_message_id(PaintDetail detail) {
  switch (detail) {
    case PaintDetail::full: return std::nullopt;
    case PaintDetail::reduced: return "export-paint-reduced";
    case PaintDetail::material_colours: return "export-paint-material-colours";
  }
  return std::nullopt;
}

// A single selected id wins even if its object is hidden; an id that matches no object falls
// through to the visible objects. The name is returned as stored, not sanitized.
std::string export_object_name(const ProjectModel& model, const SelectionState& selection, bool for_stl) {
  if (selection.object_ids.size() == 1 && !model.objects.empty()) {
    for (const SceneObject& object : model.objects) {
      if (selection.object_ids.contains(object.id)) return object.name;
    }
  }
  const SceneObject* visible = nullptr;
  std::size_t visible_count = 0;
  for (const SceneObject& object : model.objects) {
    if (!is_object_visible(model, object)) continue;
    // Two visible objects already rule out a single name, so the count stops there.
    if (++visible_count > 1) break;
    visible = &object;
  }
  if (visible_count == 1) return visible->name;
  return for_stl ? "AstevaRulkaSTL" : "AstevaRulkaOBJ";
}

char32_t sanitize_name_char(char32_t c) {
  if (c == U'-') return c;
  // Tested before the cast, because UChar32 is signed and a large value could turn negative.
  if (c > 0x10FFFF) return U'_';
  const auto cp = static_cast<UChar32>(c);
  // Covers letters of every script, not just ASCII; the switch below adds numbers such as '7' or
  // '½', while a space or a dot becomes '_'.
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return c;
  switch (u_charType(cp)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return c;
    default: return U'_';
  }
}

std::string sanitize_object_name(std::string_view name) {
  if (name.empty()) return "Object";
  std::string out;
  out.reserve(name.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  // U8_NEXT works with 32-bit signed offsets, so bytes beyond INT32_MAX are dropped.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(name.size(), INT32_MAX));
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT gives a negative value for an ill-formed sequence: one character.
    if (c < 0) {
      // The macro has already moved `i` past the bad bytes, so the loop still advances.
      out.push_back('_');
      continue;
    }
    append_utf8(out, sanitize_name_char(static_cast<char32_t>(c)));
  }
  return out;
}

// "-Box 1!" is sanitized to "-Box_1_" and trimmed to "Box_1"; inner marks stay. A name of
// punctuation alone, such as "!!!", trims to nothing and gives "model", while an empty one arrives
// here as "Object".
std::string export_file_base(std::string_view name) {
  const std::string sanitized = sanitize_object_name(name);
  const auto strip = [](char c) { return c == '.' || c == '_' || c == '-'; };
  std::size_t begin = 0;
  std::size_t end = sanitized.size();
  while (begin < end && strip(sanitized[begin])) ++begin;
  while (end > begin && strip(sanitized[end - 1])) --end;
  if (begin == end) return "model";
  return sanitized.substr(begin, end - begin);
}

float millimetres_per_unit(ProjectUnit unit) {
  switch (unit) {
    case ProjectUnit::millimeters: return 1.0f;
    case ProjectUnit::centimeters: return 10.0f;
    case ProjectUnit::meters: return 1000.0f;
    case ProjectUnit::inches: return 25.4f;
  }
  return 1.0f;
}

float metres_per_unit(ProjectUnit unit) { return project_unit_meters(unit); }

std::string_view project_unit_label(ProjectUnit unit) {
  switch (unit) {
    case ProjectUnit::millimeters: return "mm";
    case ProjectUnit::centimeters: return "cm";
    case ProjectUnit::meters: return "m";
    case ProjectUnit::inches: return "in";
  }
  return "cm";
}

}  // namespace rulka::format
