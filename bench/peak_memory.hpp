#pragma once
// Peak resident memory of one call, for the "peak_MB" counters: the pages
// the call writes, its result included. The call runs in a forked copy of
// this process, where each page it writes becomes the copy's own (private
// and dirty) while what it only reads stays shared, so memory the heap
// already held free counts too: the program keeps freed memory resident for
// the next edit (rulka/base/heap.hpp), and a high-water mark of the resident
// size would not see a call reusing it. Linux only; elsewhere the counter
// reads 0.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace rulka::bench {

// Private dirty memory of this process, in bytes.
inline double private_dirty_bytes() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Private_Dirty:", 0) == 0) return std::stod(line.substr(line.find(':') + 1)) * 1024.0;
  }
  return 0;
}

// Megabytes the call `run()` made resident at its peak, its result included.
template <class Run>
double peak_megabytes(Run&& run) {
  int channel[2];
  if (pipe(channel) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const double before = private_dirty_bytes();
    run();
    const double megabytes = (private_dirty_bytes() - before) / 1e6;
    const bool sent = write(channel[1], &megabytes, sizeof megabytes) == sizeof megabytes;
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  double megabytes = 0;
  if (child > 0) {
    if (read(channel[0], &megabytes, sizeof megabytes) != sizeof megabytes) megabytes = 0;
    waitpid(child, nullptr, 0);
  }
  close(channel[0]);
  return megabytes;
}

}  // namespace rulka::bench
