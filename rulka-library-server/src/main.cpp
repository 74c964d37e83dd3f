// rulka-library-server [settings.json]: the library back end.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "rulka/library_server/server.hpp"

namespace {

std::atomic<bool> g_stop{false};

void on_signal(int) { g_stop = true; }

void log_line(const std::string& line) {
  static std::mutex mutex;
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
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
  auto server = LibraryServer::create(*settings, log_line);
  if (!server) {
    std::fprintf(stderr, "rulka-library-server: %s\n", server.error().c_str());
    return 1;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGPIPE, SIG_IGN);
  std::thread watcher([&] {
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (*server)->stop();
  });
  const bool ok = (*server)->serve();
  g_stop = true;
  watcher.join();
  return ok ? 0 : 1;
}
