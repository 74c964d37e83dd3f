/*
 * Returns the module's fixed name as a static string.
 */
#include "rulka/ui/module.hpp"

namespace rulka::ui {
const char* module_name() { return "rulka-ui"; }
}  // namespace rulka::ui
