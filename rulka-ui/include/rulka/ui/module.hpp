#pragma once

namespace rulka::ui {
// Name of this module, for diagnostics.
const char* module_name();
}  // namespace rulka::ui
