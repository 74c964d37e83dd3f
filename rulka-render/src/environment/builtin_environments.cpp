// The six built-in environments, Radiance files linked into the library by
// builtin_environments.S (made at build time from CC0 maps; see the
// README). A build without them lights every built-in name with the
// fallback colour.
#include <cstdint>
#include <span>

#include "rulka/render/environment/environment.hpp"

#ifdef RULKA_BUILTIN_ENVIRONMENTS
extern "C" {
#define RULKA_ENVIRONMENT(index)                         \
  extern const std::uint8_t rulka_environment_##index[]; \
  extern const std::uint8_t rulka_environment_##index##_end[];
RULKA_ENVIRONMENT(0)
RULKA_ENVIRONMENT(1)
RULKA_ENVIRONMENT(2)
RULKA_ENVIRONMENT(3)
RULKA_ENVIRONMENT(4)
RULKA_ENVIRONMENT(5)
#undef RULKA_ENVIRONMENT
}
#endif

namespace rulka::render {

std::span<const std::uint8_t> builtin_environment_file(std::string_view identifier) {
#ifdef RULKA_BUILTIN_ENVIRONMENTS
  static const std::span<const std::uint8_t> files[6] = {
      {rulka_environment_0, rulka_environment_0_end}, {rulka_environment_1, rulka_environment_1_end},
      {rulka_environment_2, rulka_environment_2_end}, {rulka_environment_3, rulka_environment_3_end},
      {rulka_environment_4, rulka_environment_4_end}, {rulka_environment_5, rulka_environment_5_end}};
  for (std::size_t i = 0; i < kBuiltinEnvironments.size(); ++i) {
    if (kBuiltinEnvironments[i] == identifier) return files[i];
  }
#else
  (void)identifier;
#endif
  return {};
}

}  // namespace rulka::render
