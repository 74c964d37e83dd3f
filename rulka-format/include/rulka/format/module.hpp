#pragma once

namespace rulka::format {
// Name of this module, for diagnostics.
const char* module_name();
}  // namespace rulka::format
