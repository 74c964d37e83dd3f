/*
 * Gives the module's name as a string with static lifetime.
 */
#include "rulka/render/module.hpp"

namespace rulka::render {
const char* module_name() { return "rulka-render"; }
}  // namespace rulka::render
