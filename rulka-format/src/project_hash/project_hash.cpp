#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "json/value_runs.hpp"
#include "rulka/base/cores.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/base/siphash.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/format/json/emitter.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/format/records/animation.hpp"
#include "rulka/format/records/layer.hpp"
#include "rulka/format/records/material.hpp"
#include "rulka/format/records/project_unit.hpp"
#include "rulka/format/records/record.hpp"
#include "rulka/format/records/reference_image.hpp"
#include "rulka/format/records/render_settings.hpp"
#include "rulka/format/records/scene_object.hpp"
#include "rulka/format/records/symmetry.hpp"

namespace rulka::format {
namespace {

// The project model in declaration order, through the same record writers
// the files use (stream mode keeps every value as the document holds it).
void emit_project_model(JsonEmitter& out, const ProjectModel& model) {
  out.begin_object();
  out.key("metadata");
  out.begin_object();
  emit_project_metadata_members(out, model.metadata);
  out.end_object();
  serialize_scene_layer_list_field(out, "layers", model.layers);
  out.key("animation");
  emit_animation_library(out, model.animation);
  serialize_optional_reference_image_field(out, "referenceImage", model.reference_image);
  out.key("renderSettings");
  emit_render_settings(out, model.render_settings);
  serialize_id_field(out, "document_id", model.id);
  serialize_text_field(out, "name", model.title);
  serialize_scene_object_list_field(out, "objects", model.objects);
  serialize_material_list_field(out, "materials", model.materials);
  out.key("projectUnit");
  emit_project_unit(out, model.project_unit);
  out.key("symmetry");
  emit_symmetry(out, model.symmetry);
  out.end_object();
}

// The hash text written on several threads, as a big project's text takes
// longer to write than to hash. A walker writes the model's text but hands
// each long list over in blocks (value_runs.hpp); the calling thread hashes
// that text and the blocks in order; the walker once it is through, any
// further helpers, and the hashing thread when the next block is nobody's
// yet, render the blocks. Each block is rendered once, by whichever thread
// takes it, into the text a plain write gives it. Held at once: a few blocks
// (about a megabyte each) and a few megabytes of text.
class HashPipeline final : public ValueBlockTaker {
 public:
  explicit HashPipeline(std::size_t threads) : most_blocks_(2 * threads + 2) {}

  // The walker's side: the emitter's text, the lists it hands over, the end.
  bool add_text(std::string_view text) {
    pending_.append(text);
    if (pending_.size() >= kTextPiece) push_pending();
    return !stopped();
  }
  void take_blocks(std::size_t blocks, ValueBlockRenderer render) override {
    push_pending();
    auto shared = std::make_shared<const ValueBlockRenderer>(std::move(render));
    for (std::size_t b = 0; b < blocks; ++b) {
      std::unique_lock lock(mutex_);
      wait_for_room(lock, [&] { return blocks_held_ < most_blocks_; });
      if (stopped_) return;
      Piece& piece = pieces_.emplace_back();
      piece.state = State::Open;
      piece.render = shared;
      piece.block = b;
      piece.first_of_list = b == 0;
      ++blocks_held_;
      changed_.notify_all();
    }
  }
  void end_walk() {
    push_pending();
    const std::lock_guard lock(mutex_);
    walk_ended_ = true;
    changed_.notify_all();
  }
  void fail(std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(error);
    stopped_ = true;
    changed_.notify_all();
  }
  void stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  // Renders blocks nobody has taken, until none are to come.
  void help() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
      if (Piece* open = first_open()) {
        render(lock, *open);
      } else if (walk_ended_) {
        return;
      } else {
        changed_.wait(lock);
      }
    }
  }

  // Hashes the pieces in order; rethrows the first failure of any thread.
  std::uint64_t hash() {
    SipHasher13 hasher(0, 0);
    bool list_written = false;  // a block of the current list held values
    std::string text;
    for (;;) {
      bool block = false;
      bool first_of_list = false;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          if (stopped_) {
            if (failure_) std::rethrow_exception(failure_);
            throw WorkCancelled();
          }
          if (!pieces_.empty()) {
            Piece& front = pieces_.front();
            if (front.state == State::Text || front.state == State::Ready) break;
            if (front.state == State::Open) {
              render(lock, front);
              continue;
            }
          } else if (walk_ended_) {
            return hasher.finish();
          }
          changed_.wait(lock);
        }
        Piece& front = pieces_.front();
        block = front.state == State::Ready;
        first_of_list = front.first_of_list;
        std::swap(text, front.text);
        if (block) {
          --blocks_held_;
        } else {
          text_held_ -= text.size();
        }
        pieces_.pop_front();
        ++popped_;
      }
      changed_.notify_all();
      // A hash on a helper thread stops here when cancelled.
      check_cancelled();
      if (!block) {
        hasher.write(text);
        continue;
      }
      if (first_of_list) list_written = false;
      if (text.empty()) continue;
      if (list_written) hasher.write(std::string_view(","));
      hasher.write(text);
      list_written = true;
    }
  }

 private:
  static constexpr std::size_t kTextPiece = std::size_t{64} << 10;
  static constexpr std::size_t kMostText = std::size_t{1} << 20;
  enum class State : std::uint8_t { Text, Open, Taken, Ready };
  struct Piece {
    State state = State::Text;
    std::string text;
    std::shared_ptr<const ValueBlockRenderer> render;
    std::size_t block = 0;
    bool first_of_list = false;
  };

  bool stopped() {
    const std::lock_guard lock(mutex_);
    return stopped_;
  }
  // The first block nobody has taken; `open_from_` counts the pieces before
  // it that are not (pieces_ holds those from `popped_` on).
  Piece* first_open() {
    if (open_from_ < popped_) open_from_ = popped_;
    while (open_from_ - popped_ < pieces_.size()) {
      Piece& piece = pieces_[open_from_ - popped_];
      if (piece.state == State::Open) return &piece;
      ++open_from_;
    }
    return nullptr;
  }
  // Renders `piece` unlocked (the deque keeps it in place meanwhile).
  void render(std::unique_lock<std::mutex>& lock, Piece& piece) {
    piece.state = State::Taken;
    const std::shared_ptr<const ValueBlockRenderer> renderer = piece.render;
    lock.unlock();
    std::exception_ptr error;
    try {
      piece.text.clear();
      (*renderer)(piece.block, piece.text);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    piece.state = State::Ready;
    piece.render.reset();
    if (error) {
      if (!failure_) failure_ = error;
      stopped_ = true;
    }
    changed_.notify_all();
  }
  // Waits until `room()` (or a stop), rendering open blocks meanwhile.
  template <class Room>
  void wait_for_room(std::unique_lock<std::mutex>& lock, Room&& room) {
    while (!stopped_ && !room()) {
      if (Piece* open = first_open()) {
        render(lock, *open);
      } else {
        changed_.wait(lock);
      }
    }
  }
  void push_pending() {
    if (pending_.empty()) return;
    std::unique_lock lock(mutex_);
    wait_for_room(lock, [&] { return text_held_ + pending_.size() <= kMostText || text_held_ == 0; });
    if (stopped_) return;
    text_held_ += pending_.size();
    pieces_.emplace_back().text = std::move(pending_);
    pending_ = std::string();
    changed_.notify_all();
  }

  const std::size_t most_blocks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pieces_;  // those not yet hashed
  std::size_t popped_ = 0;    // pieces hashed
  std::size_t open_from_ = 0;
  std::size_t blocks_held_ = 0;
  std::size_t text_held_ = 0;
  bool walk_ended_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
  std::string pending_;  // the walker's text not yet a piece
};

// project_hash on the calling thread and at least one more; nothing when no
// thread is to be had.
std::optional<std::uint64_t> pipelined_project_hash(const ProjectModel& model) {
  const std::size_t cores = usable_cores();
  const std::size_t helpers = std::min<std::size_t>(cores - 2, 6);
  HashPipeline pipeline(helpers + 2);
  const WorkBinding bound = current_work_binding();
  std::vector<std::jthread> threads;  // joined before the pipeline goes
  struct StopOnExit {
    HashPipeline& pipeline;
    ~StopOnExit() { pipeline.stop(); }
  };
  const auto walk = [&pipeline, &model, bound] {
    const WorkScope scope(bound);
    try {
      JsonEmitter out([&pipeline](std::string_view text) { return pipeline.add_text(text); });
      const ValueBlocksTaken taken(out, pipeline);
      emit_project_model(out, model);
      out.finish();
      pipeline.end_walk();
      pipeline.help();
    } catch (...) {
      pipeline.fail(std::current_exception());
    }
  };
  if (!start_helper(threads, walk)) return std::nullopt;
  const StopOnExit stop_on_exit{pipeline};  // however the hash ends, the threads stop before they are joined
  start_helpers(threads, helpers, [&pipeline, bound] {
    const WorkScope scope(bound);
    pipeline.help();
  });
  return pipeline.hash();
}

}  // namespace

std::expected<void, ByteSinkError> write_project_hash_json(const ProjectModel& model, const ByteSink& sink) {
  std::optional<ByteSinkError> failure;
  JsonEmitter out([&](std::string_view chunk) {
    auto written = sink(chunk);
    if (written) return true;
    failure = std::move(written.error());
    return false;
  });
  emit_project_model(out, model);
  if (!out.finish() && failure) return std::unexpected(std::move(*failure));
  return {};
}

std::expected<void, ByteSinkError> write_project_hash_json(const Document& document, const ByteSink& sink) {
  return write_project_hash_json(document.model, sink);
}

std::uint64_t project_hash(const ProjectModel& model) {
  if (usable_cores() > 1) {
    try {
      if (const std::optional<std::uint64_t> value = pipelined_project_hash(model)) return *value;
    } catch (const std::bad_alloc&) {
      // The threads and the blocks in flight take some megabytes, which a
      // process short of memory (just after a save) may not have: the text
      // written here alone needs a few kilobytes.
    }
  }
  const ValueRunsAlone alone;
  SipHasher13 hasher(0, 0);
  auto written = write_project_hash_json(model, [&](std::string_view bytes) -> std::expected<void, ByteSinkError> {
    // A hash taken on a helper thread stops here when cancelled (the text
    // comes in pieces of a few kilobytes).
    check_cancelled();
    hasher.write(bytes);
    return {};
  });
  // The hashing sink never fails, so neither can the write.
  assert(written && "project serialization to hash cannot fail");
  (void)written;
  return hasher.finish();
}

std::uint64_t project_hash(const Document& document) { return project_hash(document.model); }

}  // namespace rulka::format
