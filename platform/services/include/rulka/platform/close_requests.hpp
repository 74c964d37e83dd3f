#pragma once
// Termination signals as close requests.
//
// SIGTERM and SIGINT ask the program to close, as the window's close button
// does, and must get the same answer within a second: the Save Changes
// question with unsaved changes, the program's end otherwise. The handler
// only counts the request and writes a byte to a pipe; the event loop
// watches that pipe from a thread of its own (a signal may land on any
// thread, and the one that waits for window events would not wake) and
// turns each request into a close event.
//
// A request is pending from its signal until the event loop hands it to
// the close path (`answer_close_requests`). While one is pending, a modal
// box the program shows (a zenity dialog, SDL's message box) goes away as
// its cancel or close choice, so that the close path can run: the dialog
// runners wake on their pipe and look at `close_request_pending`, and a box
// SDL shows in a forked child (`ForkedBoxScope`) is ended by the handler
// itself.
//
//   install_close_request_handler();  // early in main
//   ...
//   if (close_request_pending()) { /* end the box as cancelled */ }
#include <cstdint>

namespace rulka::platform {

// Installs the handler for SIGTERM and SIGINT (once; later calls do
// nothing). Children the program starts get the default handling back when
// they run another program, and forked ones at once.
void install_close_request_handler();

// Who sleeps until a request comes: each has a pipe of its own, which the
// handler writes a byte to per request.
enum class CloseRequestWaiter : std::uint8_t {
  event_loop,  // the event loop's watcher thread
  dialogs,     // a dialog the program waits for (one at a time)
};

// Readable (POLLIN) after a request, whether or not the handler is
// installed; -1 when no pipe could be made.
int close_request_wakeup_fd(CloseRequestWaiter waiter);
// Reads the bytes written so far, without blocking.
void drain_close_request_wakeups(CloseRequestWaiter waiter);

// Requests received, ever.
std::uint64_t close_requests_received();
// A request came that the close path has not been handed yet.
bool close_request_pending();
// The close path now has every request received so far.
void answer_close_requests();

// What a signal does, for tests: counts a request and wakes the waiters.
void raise_close_request();

// While one lives on a thread, a child process that this thread forks
// (SDL's X11 message box shows itself in one) is the box: a close request
// ends it, also one that was pending when it was forked. `dismissed()`
// tells afterwards whether that happened, so the box's failure is not
// taken for a box that could not be shown. One at a time per process.
class ForkedBoxScope {
 public:
  ForkedBoxScope();
  ~ForkedBoxScope();
  ForkedBoxScope(const ForkedBoxScope&) = delete;
  ForkedBoxScope& operator=(const ForkedBoxScope&) = delete;
  bool dismissed() const;
};

}  // namespace rulka::platform
