#pragma once
// Exceptions and the callbacks a C library calls (expat's handlers, curl's
// write function, libtiff's error handler). An exception must never leave
// such a callback: the library's frames are not built for it, and unwinding
// through them skips the library's own clean-up and leaves its state half
// changed (a curl handle still marked busy, a half-opened TIFF never freed).
// A callback runs its body through CallbackGuard::run, which keeps the first
// exception and answers false; the callback then stops the library the way
// the library offers (XML_StopParser, curl's error value, libtiff's error
// return), and once the library call has returned, rethrow() throws the
// exception on in C++ frames, where its handler waits.
//
//   CallbackGuard guard;                 // beside the library's user data
//   ...                                  // in the callback:
//   if (!guard.run([&] { body(); })) return kStop;
//   ...                                  // after the library call returns:
//   guard.rethrow();
#include <exception>
#include <utility>

namespace rulka {

class CallbackGuard {
 public:
  // Runs `body` unless an earlier body failed; false when it throws or an
  // earlier one threw.
  template <class Body>
  bool run(Body&& body) noexcept {
    if (failure_) return false;
    try {
      std::forward<Body>(body)();
      return true;
    } catch (...) {
      failure_ = std::current_exception();
      return false;
    }
  }

  bool failed() const noexcept { return static_cast<bool>(failure_); }

  // Throws the kept exception, if any, and forgets it.
  void rethrow() {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  std::exception_ptr failure_;
};

}  // namespace rulka
