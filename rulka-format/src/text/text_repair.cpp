/*
 * Walks a parsed JSON value depth first and rewrites in place the strings and member names that
 * are not valid UTF-8, passing up through the recursion whether anything changed.
 */
#include "text/text_repair.hpp"

#include <utility>

#include "text/utf8.hpp"

namespace rulka::format {

bool replace_invalid_utf8(JsonValue& value) {
  if (auto* text = std::get_if<std::string>(&value.value)) {
    if (is_valid_utf8(*text)) return false;
    *text = utf8_with_replacements(*text);
    return true;
  }
  if (auto* array = std::get_if<JsonArray>(&value.value)) {
    bool changed = false;
    // The recursive call stands left of the ||, so a change already found does not short-circuit
    // the repair of later elements.
    for (JsonValue& element : *array) changed = replace_invalid_utf8(element) || changed;
    return changed;
  }
  auto* object = std::get_if<JsonObject>(&value.value);
  if (object == nullptr) return false;
  bool changed = false;
  bool bad_key = false;
  for (auto& [key, member] : *object) {
    changed = replace_invalid_utf8(member) || changed;
    // Keys cannot be changed while iterating, so a bad one is only noted here.
    bad_key = bad_key || !is_valid_utf8(key);
  }
  if (bad_key) {
    // Two names may repair to the same text; the later one wins, as with a
    // name given twice.
    JsonObject repaired;
    for (auto& [key, member] : *object) repaired.insert_or_assign(utf8_with_replacements(key), std::move(member));
    *object = std::move(repaired);
  }
  return changed || bad_key;
}

}  // namespace rulka::format
