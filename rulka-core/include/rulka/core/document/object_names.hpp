#pragma once
// Names of new scene objects and of names typed by the user.
#include <string>
#include <string_view>
#include <unordered_set>

namespace rulka {

// `base`, else "base 2", "base 3", ..., the first not in `taken` (exact,
// case-sensitive); the result is added to `taken`.
std::string make_unique_name(const std::string& base, std::unordered_set<std::string>& taken);

// `text` without leading and trailing Unicode white space (UTF-8; an invalid
// byte counts as text).
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace rulka
