#pragma once
// The program keeps freed memory in the process across edits (see its
// main); a benchmark program that includes this does the same, so that
// repetitions after the first measure a later edit and the first one the
// cold start.
#include "rulka/base/heap.hpp"

[[maybe_unused]] inline const bool kBenchHeapKeptWarm = (rulka::keep_heap_warm(), true);
