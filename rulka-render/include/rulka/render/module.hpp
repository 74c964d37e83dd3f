#pragma once

namespace rulka::render {
// Name of this module, for diagnostics.
const char* module_name();
}  // namespace rulka::render
