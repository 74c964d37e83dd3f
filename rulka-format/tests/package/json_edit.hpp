#pragma once
// Editing a package's manifest as a value tree, for damaged and foreign
// packages.
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>

#include "package/full_project.hpp"
#include "rulka/format/json/json.hpp"

namespace rulka::format::testing {

// The member at `path` (objects only), created as null when missing.
inline JsonValue& at(JsonValue& root, std::initializer_list<std::string_view> path) {
  JsonValue* node = &root;
  for (std::string_view key : path) node = &std::get<JsonObject>(node->value)[std::string(key)];
  return *node;
}

inline JsonObject& object_at(JsonValue& root, std::initializer_list<std::string_view> path) {
  return std::get<JsonObject>(at(root, path).value);
}

// The package with its manifest passed through `edit`.
inline Bytes edit_manifest(std::span<const std::uint8_t> bytes, const std::function<void(JsonValue&)>& edit) {
  JsonValue manifest = *parse_json(manifest_text(bytes));
  edit(manifest);
  return with_manifest(bytes, print_json(manifest));
}

}  // namespace rulka::format::testing
