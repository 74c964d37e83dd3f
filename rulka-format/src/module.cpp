/*
 * Returns the module's name as a string literal, valid for the whole run.
 */
#include "rulka/format/module.hpp"

namespace rulka::format {
const char* module_name() { return "rulka-format"; }
}  // namespace rulka::format
