#pragma once
// The 8-bit id of an editing command. Only `move` (0) is named here; the
// command table gives the full list (values 0 to 80).
#include <cstdint>

namespace rulka {

enum class CommandId : std::uint8_t { move = 0 };

}  // namespace rulka
