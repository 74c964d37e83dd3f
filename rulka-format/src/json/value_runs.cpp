#include "json/value_runs.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "rulka/base/cores.hpp"
#include "rulka/base/helper_threads.hpp"

namespace rulka::format {
namespace {

// Values per block: about a megabyte of face text.
constexpr std::size_t kBlockValues = 128 * kValueRunStep;
// Below this many blocks (a mesh of some 8k faces) starting threads costs
// more than they save; a project of many mid-sized objects is mostly runs
// just above it.
constexpr std::size_t kLeastParallelBlocks = 2;
constexpr std::size_t kMostHelpers = 7;
// Values per run written without helpers.
constexpr std::size_t kInlineValues = kValueRunStep;

// Blocks rendered ahead wait in `window` slots, block b in slot b % window.
// Blocks are taken in order, each once, by the helpers and by the emitting
// thread while the block it needs next is not ready.
class Pipeline {
 public:
  Pipeline(std::size_t count, const ValueRunRenderer& render, std::size_t window)
      : count_(count),
        blocks_((count + kBlockValues - 1) / kBlockValues),
        render_(render),
        texts_(window),
        held_(window, kEmpty) {}

  void help() {
    std::string text;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopped_ || next_ >= blocks_ || can_take(); });
      if (stopped_ || next_ >= blocks_) return;
      if (!render_next(lock, text)) return;
    }
  }

  // Hands block after block on, in order.
  template <class Hand>
  void hand_on(Hand&& hand) {
    std::string text;
    for (std::size_t block = 0; block < blocks_; ++block) {
      {
        std::unique_lock lock(mutex_);
        const std::size_t slot = block % texts_.size();
        while (held_[slot] != block) {
          if (failure_) std::rethrow_exception(failure_);
          if (next_ < blocks_ && can_take()) {
            if (!render_next(lock, text)) std::rethrow_exception(failure_);
          } else {
            changed_.wait(lock);
          }
        }
        std::swap(text, texts_[slot]);
        held_[slot] = kEmpty;
        handed_ = block + 1;
      }
      changed_.notify_all();
      hand(std::string_view(text));
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kEmpty = ~std::size_t{0};

  // Whether the next block's slot has been handed on.
  bool can_take() const { return next_ < handed_ + texts_.size(); }

  // Takes the next block and renders it unlocked into `text`, which then
  // swaps with its slot's. False when rendering threw (recorded).
  bool render_next(std::unique_lock<std::mutex>& lock, std::string& text) {
    const std::size_t block = next_++;
    lock.unlock();
    text.clear();
    try {
      render_(block * kBlockValues, std::min(count_, (block + 1) * kBlockValues), text);
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      stopped_ = true;
      changed_.notify_all();
      return false;
    }
    lock.lock();
    const std::size_t slot = block % texts_.size();
    std::swap(texts_[slot], text);
    held_[slot] = block;
    changed_.notify_all();
    return true;
  }

  const std::size_t count_;
  const std::size_t blocks_;
  const ValueRunRenderer& render_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;    // the next block to take
  std::size_t handed_ = 0;  // blocks handed on
  std::vector<std::string> texts_;
  std::vector<std::size_t> held_;  // the block each slot holds, or kEmpty
  std::exception_ptr failure_;
  bool stopped_ = false;
};

}  // namespace

void emit_value_run(JsonEmitter& out, std::size_t count, const ValueRunRenderer& render) {
  if (count == 0) return;
  const std::size_t blocks = (count + kBlockValues - 1) / kBlockValues;
  const std::size_t helpers_wanted =
      blocks < kLeastParallelBlocks ? 0 : std::min({usable_cores() - 1, kMostHelpers, blocks});
  if (helpers_wanted == 0) {
    // Short runs, so that the hasher reads them while they are in cache.
    std::string text;
    for (std::size_t begin = 0; begin < count; begin += kInlineValues) {
      text.clear();
      render(begin, std::min(count, begin + kInlineValues), text);
      out.raw_run(text);
    }
    return;
  }
  Pipeline line(count, render, 2 * (helpers_wanted + 1));
  std::vector<std::jthread> helpers;
  // Declared after the helpers, so it runs before they are joined: however
  // this thread leaves, they stop.
  struct StopOnExit {
    Pipeline& line;
    ~StopOnExit() { line.stop(); }
  } stop_on_exit{line};
  start_helpers(helpers, helpers_wanted, [&line] { line.help(); });  // this thread renders too
  line.hand_on([&](std::string_view text) { out.raw_run(text); });
}

}  // namespace rulka::format
