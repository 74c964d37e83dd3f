/*
 * Supplies the module's name as a constant string.
 */
#include "rulka/platform/module.hpp"

namespace rulka::platform {
const char* module_name() { return "rulka-platform"; }
}  // namespace rulka::platform
