#pragma once
#include <cstddef>

namespace rulka {

// The cores this process may run on (its CPU affinity), at least 1.
std::size_t usable_cores();

// Lowers the calling thread's scheduling priority (its nice value) to the
// background's: work that runs beside the frame (a long edit, the title's
// hash) then takes only the processor time the frame leaves, on a machine
// with fewer cores than busy threads too. Threads it starts afterwards
// inherit it. Nothing happens where the system refuses.
void run_in_background();

}  // namespace rulka
