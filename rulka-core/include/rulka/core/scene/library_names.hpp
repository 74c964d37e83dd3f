#pragma once
// Names of items merged from a library project. They are compared by a key
// that ignores case and accents, so "Café" and "cafe" count as the same name.
#include <string>
#include <string_view>
#include <unordered_set>

namespace rulka {

using LibraryNameKeys = std::unordered_set<std::string>;

// The comparison key of a UTF-8 name: canonical decomposition (NFD), every
// combining mark (general category M) dropped, then full Unicode lower-casing.
// Invalid UTF-8 bytes count as U+FFFD.
std::string library_name_key(std::string_view name);

// `name` without surrounding Unicode white space (or `fallback` when nothing
// is left), else that base, a space and a counter from 2: the first whose key
// is not in `keys`. The chosen name's key is added to `keys`.
std::string unique_library_name(std::string_view name, std::string_view fallback, LibraryNameKeys& keys);

}  // namespace rulka
