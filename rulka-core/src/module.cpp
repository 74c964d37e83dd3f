/*
 * Returns the library's name as a string literal with static lifetime.
 */
#include "rulka/core/module.hpp"

namespace rulka::core {
const char* module_name() { return "rulka-core"; }
}  // namespace rulka::core
