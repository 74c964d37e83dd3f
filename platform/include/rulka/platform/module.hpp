#pragma once

namespace rulka::platform {
// Name of this module, for diagnostics.
const char* module_name();
}  // namespace rulka::platform
