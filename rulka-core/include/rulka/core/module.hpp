#pragma once

namespace rulka::core {
// Name of this module, for diagnostics.
const char* module_name();
}  // namespace rulka::core
