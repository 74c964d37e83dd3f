/*
 * Supplies the module's name as a string literal with static lifetime.
 */
#include "rulka/localization/module.hpp"

namespace rulka::localization {
const char* module_name() { return "rulka-localization"; }
}  // namespace rulka::localization
