// rulka-library-server [settings.json]: the library back end.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "rulka/library_server/log_queue.hpp"
#include "rulka/library_server/server.hpp"

namespace {

// The signal handler does nothing but set this flag, since locking a mutex or notifying a
// condition variable is not allowed there; the watcher thread in main polls it.
std::atomic<bool> g_stop{false};

void on_signal(int) { g_stop = true; }

// From the signal to the end of the process, whatever a worker or the log
// is stuck in; the log's last lines get the rest of the five seconds.
constexpr std::chrono::milliseconds kStopLimit{3500};
// With up to 50 ms before the watcher sees the signal, the waits add up to 50 + 3500 + 1000 = 4550
// ms.
constexpr std::chrono::milliseconds kLastLogLines{1000};

std::string stamped(const std::string& line) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(stamp) + " " + line;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rulka::library_server;
  if (argc > 2) {
    std::fprintf(stderr, "usage: rulka-library-server [settings.json]\n");
    return 2;
  }
  auto settings = load_server_settings(argc == 2 ? std::optional<std::string>(argv[1]) : std::nullopt);
  if (!settings) {
    std::fprintf(stderr, "rulka-library-server: %s\n", settings.error().c_str());
    return 1;
  }
  // Declared before the server so that it is destroyed after it, and lines logged during teardown
  // still have a queue.
  LogQueue log(STDERR_FILENO);
  const auto log_line = [&log](const std::string& line) { log.push(stamped(line)); };
  auto server = LibraryServer::create(*settings, log_line);
  if (!server) {
    log.push("rulka-library-server: " + server.error());
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Writing to a pipe or socket whose reader has gone then fails with EPIPE instead of killing the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  std::mutex mutex;
  std::condition_variable finished_changed;
  bool finished = false;
  std::thread watcher([&] {
    std::unique_lock lock(mutex);
    while (!g_stop.load() && !finished)
      finished_changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; });
    if (finished) return;
    (*server)->stop();
    // Waiting gives up the mutex, which main needs in order to set `finished`.
    if (finished_changed.wait_for(lock, kStopLimit, [&] { return finished; })) return;
    log_line("still stopping " + std::to_string(kStopLimit.count()) + " ms after the signal: exiting now");
    log.flush(kLastLogLines);
    // Runs no destructors, so a stuck thread cannot hold up the exit; the queue's own last flush
    // is skipped too, hence the explicit one above.
    std::_Exit(1);
  });
  const bool ok = (*server)->serve();
  // Done before `finished` is set, so a teardown that hangs also counts against kStopLimit.
  server->reset();
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  finished_changed.notify_all();
  watcher.join();
  return ok ? 0 : 1;  // the log's last lines get a second as it goes
}
