#pragma once

namespace rulka::library {
// Name of this module, for diagnostics.
const char* module_name();
}  // namespace rulka::library
