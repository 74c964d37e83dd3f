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

// Below this many blocks (a mesh of some 8k faces) starting threads costs
// more than they save; a project of many mid-sized objects is mostly runs
// just above it.
constexpr std::size_t kLeastParallelBlocks = 2;
constexpr std::size_t kMostHelpers = 7;
// Values per run written without helpers.
constexpr std::size_t kInlineValues = kValueRunStep;

thread_local bool written_alone = false;

std::size_t helpers_for(std::size_t blocks) {
  if (written_alone) return 0;
  return blocks < kLeastParallelBlocks ? 0 : std::min({usable_cores() - 1, kMostHelpers, blocks});
}

// Blocks rendered ahead wait in `window` slots, block b in slot b % window.
// Blocks are taken in order, each once, by the helpers and by the emitting
// thread while the block it needs next is not ready.
//
// Each side sleeps on its own condition and is woken only when what it
// waits for happened: the emitting thread when the block it needs arrives,
// one helper when a slot is handed on. (Waking every thread at every block
// cost the emitting thread more than hashing the text on a busy machine.)
class Pipeline {
 public:
  Pipeline(std::size_t blocks, const ValueBlockRenderer& render, std::size_t window)
      : blocks_(blocks), render_(render), texts_(window), held_(window, kEmpty) {}

  void help() {
    std::string text;
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!stopped_ && next_ < blocks_ && !can_take()) {
        ++helpers_waiting_;
        space_.wait(lock);
        --helpers_waiting_;
      }
      if (stopped_ || next_ >= blocks_) return;
      if (!render_next(lock, text)) return;
    }
  }

  // Hands block after block on, in order.
  template <class Hand>
  void hand_on(Hand&& hand) {
    std::string text;
    for (std::size_t block = 0; block < blocks_; ++block) {
      bool wake = false;
      {
        std::unique_lock lock(mutex_);
        const std::size_t slot = block % texts_.size();
        while (held_[slot] != block) {
          if (failure_) std::rethrow_exception(failure_);
          // The next block no one has begun, though not the one it needs:
          // on a busy machine the helpers fall behind the hasher.
          if (next_ < blocks_ && can_take()) {
            if (!render_next(lock, text)) std::rethrow_exception(failure_);
          } else {
            awaited_ = block;
            ready_.wait(lock);
            awaited_ = kEmpty;
          }
        }
        std::swap(text, texts_[slot]);
        held_[slot] = kEmpty;
        handed_ = block + 1;
        wake = helpers_waiting_ > 0 && next_ < blocks_;
      }
      // One slot came free: one helper can take a block.
      if (wake) space_.notify_one();
      hand(std::string_view(text));
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    space_.notify_all();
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
      render_(block, text);
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      stopped_ = true;
      space_.notify_all();
      ready_.notify_all();
      return false;
    }
    lock.lock();
    const std::size_t slot = block % texts_.size();
    std::swap(texts_[slot], text);
    held_[slot] = block;
    if (awaited_ == block) ready_.notify_one();
    return true;
  }

  const std::size_t blocks_;
  const ValueBlockRenderer& render_;
  std::mutex mutex_;
  std::condition_variable space_;  // helpers wait for a slot
  std::condition_variable ready_;  // the emitting thread waits for its block
  std::size_t next_ = 0;           // the next block to take
  std::size_t handed_ = 0;         // blocks handed on
  std::size_t helpers_waiting_ = 0;
  std::size_t awaited_ = kEmpty;  // the block the emitting thread sleeps for
  std::vector<std::string> texts_;
  std::vector<std::size_t> held_;  // the block each slot holds, or kEmpty
  std::exception_ptr failure_;
  bool stopped_ = false;
};

void run_pipeline(JsonEmitter& out, std::size_t blocks, const ValueBlockRenderer& render, std::size_t helpers_wanted) {
  Pipeline line(blocks, render, 2 * (helpers_wanted + 1));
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

thread_local const JsonEmitter* taken_out = nullptr;
thread_local ValueBlockTaker* taker = nullptr;

}  // namespace

ValueBlocksTaken::ValueBlocksTaken(const JsonEmitter& out, ValueBlockTaker& taken)
    : out_before_(taken_out), taker_before_(taker) {
  taken_out = &out;
  taker = &taken;
}

ValueBlocksTaken::~ValueBlocksTaken() {
  taken_out = out_before_;
  taker = taker_before_;
}

ValueRunsAlone::ValueRunsAlone() : before_(written_alone) { written_alone = true; }
ValueRunsAlone::~ValueRunsAlone() { written_alone = before_; }

bool value_blocks_taken(const JsonEmitter& out) { return taker != nullptr && taken_out == &out; }

void take_value_blocks(JsonEmitter& out, std::size_t blocks, ValueBlockRenderer render) {
  out.open_run();
  taker->take_blocks(blocks, std::move(render));
}

void emit_value_run(JsonEmitter& out, std::size_t count, const ValueRunRenderer& render) {
  if (count == 0) return;
  const std::size_t blocks = (count + kValueBlockValues - 1) / kValueBlockValues;
  if (count >= kLeastTakenValues && value_blocks_taken(out)) {
    take_value_blocks(out, blocks, [render, count](std::size_t block, std::string& text) {
      render(block * kValueBlockValues, std::min(count, (block + 1) * kValueBlockValues), text);
    });
    return;
  }
  const std::size_t helpers_wanted = helpers_for(blocks);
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
  run_pipeline(
      out, blocks,
      [&](std::size_t block, std::string& text) {
        render(block * kValueBlockValues, std::min(count, (block + 1) * kValueBlockValues), text);
      },
      helpers_wanted);
}

bool value_blocks_use_helpers(std::size_t blocks) { return helpers_for(blocks) > 0; }

void emit_value_blocks(JsonEmitter& out, std::size_t blocks, const ValueBlockRenderer& render) {
  if (blocks == 0) return;
  const std::size_t helpers_wanted = helpers_for(blocks);
  if (helpers_wanted == 0) {
    std::string text;
    for (std::size_t block = 0; block < blocks; ++block) {
      text.clear();
      render(block, text);
      out.raw_run(text);
    }
    return;
  }
  run_pipeline(out, blocks, render, helpers_wanted);
}

}  // namespace rulka::format
