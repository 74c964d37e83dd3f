#pragma once
#include <cstddef>

namespace rulka {

// The cores this process may run on (its CPU affinity), at least 1.
std::size_t usable_cores();

}  // namespace rulka
