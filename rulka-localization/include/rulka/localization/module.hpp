#pragma once

namespace rulka::localization {
// Name of this module, for diagnostics.
const char* module_name();
}  // namespace rulka::localization
