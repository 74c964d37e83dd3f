#pragma once
// Stored text must be UTF-8 or the reader refuses the whole manifest. Names
// can come from file names, which need not be UTF-8, so the builder repairs
// them before printing: each maximal invalid sequence becomes U+FFFD.
#include <string>
#include <string_view>

#include "rulka/core/document/json_value.hpp"
#include "text/utf8.hpp"

namespace rulka::format {

// Every string and member name in the tree; returns whether any changed.
bool replace_invalid_utf8(JsonValue& value);

}  // namespace rulka::format
