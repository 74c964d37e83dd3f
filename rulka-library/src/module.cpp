/*
 * Supplies the module's name as a string literal with static lifetime.
 */
#include "rulka/library/module.hpp"

namespace rulka::library {
const char* module_name() { return "rulka-library"; }
}  // namespace rulka::library
