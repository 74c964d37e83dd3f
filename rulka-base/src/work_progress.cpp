/*
 * Carries a job's cancel flag and progress to deep code through a thread-local binding, so
 * functions need no extra parameter. WorkScope binds a job to the thread and puts the previous
 * binding back at its end; ProgressStage narrows the part of the whole that reports made under it
 * fill. Scopes and stages must therefore end in the reverse order of their start.
 */
#include "rulka/base/work_progress.hpp"

#include <algorithm>

namespace rulka {
namespace {

// The stage a thread reports into: a report of f is base + span * f.
thread_local WorkBinding t_binding;

}  // namespace

const char* WorkCancelled::what() const noexcept { return "the work was cancelled"; }

WorkProgress* current_work() noexcept { return t_binding.work; }

WorkBinding current_work_binding() noexcept { return t_binding; }

WorkScope::WorkScope(WorkProgress* work) noexcept : previous_(t_binding) { t_binding = WorkBinding{work, 0.0f, 1.0f}; }

WorkScope::WorkScope(const WorkBinding& binding) noexcept : previous_(t_binding) { t_binding = binding; }

WorkScope::~WorkScope() { t_binding = previous_; }

void check_cancelled() {
  const WorkProgress* work = t_binding.work;
  if (work != nullptr && work->cancelled()) throw WorkCancelled{};
}

void report_progress(float fraction) noexcept {
  WorkProgress* work = t_binding.work;
  if (work == nullptr) return;
  // NaN reads as no progress.
  const float clamped = fraction >= 0.0f ? std::min(fraction, 1.0f) : 0.0f;
  const float whole = std::clamp(t_binding.base + t_binding.span * clamped, 0.0f, 1.0f);
  const auto millionths = static_cast<std::uint32_t>(whole * 1e6f);
  std::uint32_t seen = work->done_millionths.load(std::memory_order_relaxed);
  // Progress only rises: a lower report, or one overtaken by another thread, ends the loop
  // unwritten.
  while (seen < millionths &&
         !work->done_millionths.compare_exchange_weak(seen, millionths, std::memory_order_relaxed)) {
  }
}

// A stage 0.5 to 1 holding a stage 0 to 0.5 gives base 0.5 and span 0.25, so a report of 1 there
// reads 0.75.
ProgressStage::ProgressStage(float begin, float end) noexcept
    : previous_base_(t_binding.base), previous_span_(t_binding.span) {
  const float b = std::clamp(begin, 0.0f, 1.0f);
  const float e = std::clamp(end, b, 1.0f);
  t_binding.base = previous_base_ + previous_span_ * b;
  t_binding.span = previous_span_ * (e - b);
}

ProgressStage::~ProgressStage() {
  t_binding.base = previous_base_;
  t_binding.span = previous_span_;
}

}  // namespace rulka
