#include "rulka/platform/close_requests.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

namespace rulka::platform {
namespace {

// What the signal handler, the program and a forked box child share. It
// lives in a page mapped shared, so that a child forked for a box and the
// program see each other's writes: the child publishes its pid and reads
// whether a request is pending; the handler counts the request and reads
// the pid. Each side writes before it reads (sequentially consistent), so
// at least one of them sees the other and the box ends either way.
struct Shared {
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> answered{0};
  std::atomic<bool> box_armed{false};
  std::atomic<std::uint64_t> box_thread{0};  // pthread_self() of the thread showing the box
  std::atomic<pid_t> box_child{0};
  std::atomic<bool> box_dismissed{false};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

Shared fallback;  // when no shared page can be mapped: the child's side is then lost
Shared* shared = &fallback;
constexpr std::size_t kWaiters = 2;
std::atomic<int> wake_read[kWaiters] = {-1, -1};
std::atomic<int> wake_write[kWaiters] = {-1, -1};
std::once_flag prepared;
std::once_flag installed;

std::uint64_t thread_key() { return static_cast<std::uint64_t>(pthread_self()); }

void count_request() {
  shared->received.fetch_add(1);
  if (const pid_t child = shared->box_child.load(); child > 0) {
    shared->box_dismissed.store(true);
    kill(child, SIGTERM);
  }
  for (const std::atomic<int>& write_end : wake_write) {
    if (const int fd = write_end.load(); fd >= 0) {
      const char byte = 1;
      // A full pipe already holds a wake-up.
      (void)!write(fd, &byte, 1);
    }
  }
}

void on_signal(int) {
  const int saved = errno;
  count_request();
  errno = saved;
}

// In every child the program forks (not the ones it starts with
// posix_spawn). Only async-signal-safe calls.
void in_forked_child() {
  // The child is not the program: a signal ends it as it ends any process.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  if (!shared->box_armed.load() || shared->box_thread.load() != thread_key()) return;
  shared->box_child.store(getpid());
  if (shared->received.load() != shared->answered.load()) {
    shared->box_dismissed.store(true);
    _exit(1);
  }
}

// The shared page, the pipes and the fork hook, made on first use: a
// request raised without the handler (tests) wakes the waiters too.
void prepare() {
  void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page != MAP_FAILED) shared = new (page) Shared();
  for (std::size_t waiter = 0; waiter < kWaiters; ++waiter) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_read[waiter].store(fds[0]);
      wake_write[waiter].store(fds[1]);
    }
  }
  pthread_atfork(nullptr, nullptr, in_forked_child);
}

void ensure_prepared() { std::call_once(prepared, prepare); }

void install() {
  ensure_prepared();
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

void install_close_request_handler() { std::call_once(installed, install); }

int close_request_wakeup_fd(CloseRequestWaiter waiter) {
  ensure_prepared();
  return wake_read[static_cast<std::size_t>(waiter)].load();
}

void drain_close_request_wakeups(CloseRequestWaiter waiter) {
  const int fd = close_request_wakeup_fd(waiter);
  if (fd < 0) return;
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

std::uint64_t close_requests_received() { return shared->received.load(); }

bool close_request_pending() { return shared->received.load() != shared->answered.load(); }

void answer_close_requests() { shared->answered.store(shared->received.load()); }

void raise_close_request() {
  ensure_prepared();
  count_request();
}

ForkedBoxScope::ForkedBoxScope() {
  ensure_prepared();
  shared->box_dismissed.store(false);
  shared->box_child.store(0);
  shared->box_thread.store(thread_key());
  shared->box_armed.store(true);
}

ForkedBoxScope::~ForkedBoxScope() {
  shared->box_armed.store(false);
  shared->box_child.store(0);
}

bool ForkedBoxScope::dismissed() const { return shared->box_dismissed.load(); }

}  // namespace rulka::platform
