#pragma once
// Peak resident memory of one call, for the "peak_MB" counters: the kernel's
// high-water mark is reset before the call (freed heap returned first) and read after it, less what was
// resident before. Linux only; elsewhere the counter reads 0.
#include <malloc.h>

#include <fstream>
#include <string>

namespace rulka::bench {

// VmHWM or VmRSS of this process, in bytes.
inline double status_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) * 1024.0;
  }
  return 0;
}

// Megabytes the call `run()` made resident at its peak, its result included.
template <class Run>
double peak_megabytes(Run&& run) {
  // Freed heap goes back first, or the call could reuse it unseen.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const double before = status_bytes("VmRSS:");
  run();
  return (status_bytes("VmHWM:") - before) / 1e6;
}

}  // namespace rulka::bench
