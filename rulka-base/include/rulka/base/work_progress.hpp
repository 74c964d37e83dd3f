#pragma once
// Progress and cancellation of long work that runs on a helper thread.
//
// A long edit (a boolean, a many-segment bevel, subdivision levels, an array)
// runs the same pure algorithm as the synchronous path. The algorithm takes
// no token: its outer loops call `check_cancelled()` and `report_progress()`,
// which act on the `WorkProgress` the running thread is bound to through a
// `WorkScope`, and cost one thread-local read where no work is bound. A
// cancel throws `WorkCancelled` out of the algorithm; the algorithms build
// new values and change nothing they were given, so unwinding leaves nothing
// half done. `run_indexed` binds its helper threads to the caller's work.
//
//   WorkProgress progress;                  // shared with the frame
//   std::jthread worker([&] {
//     WorkScope scope(&progress);
//     try { result = subtract_mesh(a, b); } catch (const WorkCancelled&) { ... }
//   });
//   progress.request_cancel();              // from the frame, on Escape
//
// Nested steps report within their share of the whole with a
// `ProgressStage`: inside `ProgressStage stage(0.5, 1.0)` a report of 0.5
// reads as 0.75 of the whole.
#include <atomic>
#include <cstdint>
#include <exception>

namespace rulka {

struct WorkProgress {
  // Set by whoever waits for the work; read by the work at its next check.
  std::atomic<bool> cancel_requested{false};
  // The share done, in millionths, written by the work; never decreases.
  std::atomic<std::uint32_t> done_millionths{0};

  void request_cancel() noexcept { cancel_requested.store(true, std::memory_order_relaxed); }
  bool cancelled() const noexcept { return cancel_requested.load(std::memory_order_relaxed); }
  // In [0, 1].
  float fraction() const noexcept { return static_cast<float>(done_millionths.load(std::memory_order_relaxed)) / 1e6f; }
};

// Thrown by `check_cancelled` on a thread whose work was asked to stop.
struct WorkCancelled : std::exception {
  const char* what() const noexcept override;
};

// The work the calling thread is bound to, or null.
WorkProgress* current_work() noexcept;

// The calling thread's binding with its current stage, for handing to
// helper threads that do a share of the same step.
struct WorkBinding {
  WorkProgress* work = nullptr;
  float base = 0.0f;
  float span = 1.0f;
};
WorkBinding current_work_binding() noexcept;

// Binds the calling thread to `work` (null unbinds) for the scope's life and
// puts back the previous binding after.
class WorkScope {
 public:
  explicit WorkScope(WorkProgress* work) noexcept;
  // Binds to another thread's work in the stage it was in.
  explicit WorkScope(const WorkBinding& binding) noexcept;
  ~WorkScope();
  WorkScope(const WorkScope&) = delete;
  WorkScope& operator=(const WorkScope&) = delete;

 private:
  WorkBinding previous_;
};

// Throws WorkCancelled when the bound work was asked to stop; does nothing
// on an unbound thread.
void check_cancelled();

// Reports that `fraction` (clamped to [0, 1]) of the current stage is done.
// Never moves the shown progress backwards. Does nothing on an unbound thread.
void report_progress(float fraction) noexcept;

// Maps the progress reported inside it to [begin, end] of the enclosing
// stage, for a step that is one part of a longer piece of work.
class ProgressStage {
 public:
  ProgressStage(float begin, float end) noexcept;
  ~ProgressStage();
  ProgressStage(const ProgressStage&) = delete;
  ProgressStage& operator=(const ProgressStage&) = delete;

 private:
  float previous_base_;
  float previous_span_;
};

}  // namespace rulka
