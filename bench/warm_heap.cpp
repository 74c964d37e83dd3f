// Every benchmark program keeps freed memory in the process as the program
// does from the start of its main, so that repetitions after the first
// measure a later edit and the first one the cold start.
#include "rulka/base/heap.hpp"

namespace {
[[maybe_unused]] const bool kBenchHeapKeptWarm = (rulka::keep_heap_warm(), true);
}  // namespace
