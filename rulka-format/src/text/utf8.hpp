#pragma once
// UTF-8 helpers shared by the readers of this module.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rulka/base/utf8.hpp"

namespace rulka::format {

bool is_valid_utf8(std::string_view text);

using rulka::append_utf8;
using rulka::utf8_with_replacements;

// Big-endian UTF-16 code units to UTF-8; nullopt on an unpaired surrogate.
std::optional<std::string> utf16be_to_utf8(const std::uint8_t* units, std::size_t count);

// Appends `text` as big-endian UTF-16; `text` must be valid UTF-8. Returns the
// number of code units written.
std::size_t append_utf16be(std::string& out, std::string_view text);

// `text` between double quotes with backslash escapes, for debug forms.
std::string debug_quoted(std::string_view text);

}  // namespace rulka::format
