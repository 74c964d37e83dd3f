#include "title_hash.hpp"

#include <new>
#include <system_error>

#include "rulka/base/cores.hpp"
#include "rulka/format/project_hash/project_hash.hpp"

namespace rulka::app {

void ProjectHashJob::start(const Document& document) {
  stop();
  auto run = std::make_unique<Run>();
  run->revision = document.revision;
  Run* raw = run.get();
  const ProjectModel* model = &document.model;
  const auto hash = [raw, model] {
    const WorkScope scope(&raw->progress);
    // Nothing may leave the helper: running out of memory leaves no value,
    // and the hash is asked for again later.
    try {
      raw->value = format::project_hash(*model);
    } catch (const WorkCancelled&) {
    } catch (const std::bad_alloc&) {
      raw->failed = true;
    }
    raw->done.store(true, std::memory_order_release);
  };
  try {
    run->thread = std::jthread([hash] {
      run_in_background();
      hash();
    });
  } catch (const std::system_error&) {
    hash();  // no thread to be had: the hash is taken here
  }
  run_ = std::move(run);
}

void ProjectHashJob::stop() {
  if (!run_) return;
  run_->progress.request_cancel();
  if (run_->thread.joinable()) run_->thread.join();
  run_.reset();
}

bool ProjectHashJob::holds(std::uint64_t revision) const { return run_ && run_->revision == revision; }

std::optional<std::uint64_t> ProjectHashJob::take_if_done(std::uint64_t revision) {
  if (!holds(revision) || !run_->done.load(std::memory_order_acquire)) return std::nullopt;
  if (run_->thread.joinable()) run_->thread.join();
  const std::optional<std::uint64_t> value = run_->failed ? std::nullopt : std::optional<std::uint64_t>(run_->value);
  run_.reset();
  return value;
}

std::optional<std::uint64_t> ProjectHashJob::wait(std::uint64_t revision) {
  if (!holds(revision)) return std::nullopt;
  if (run_->thread.joinable()) run_->thread.join();
  return take_if_done(revision);
}

std::optional<std::chrono::steady_clock::duration> schedule_title_hash(OpenDocument& record, const Document& document,
                                                                       ProjectHashJob& hashing,
                                                                       std::chrono::steady_clock::time_point now) {
  // The saved hash an open left for later: the window is up now.
  if (saved_hash_awaited(record, document)) {
    if (const std::optional<std::uint64_t> value = hashing.take_if_done(document.revision)) {
      note_project_hash(record, document, *value);
    } else if (!hashing.holds(document.revision)) {
      hashing.start(document);
    }
  }
  if (record.title_revision == document.revision || hash_known_without_hashing(record, document)) {
    // A job of an older revision would only be thrown away.
    if (!hashing.holds(document.revision)) hashing.stop();
    return std::nullopt;
  }
  if (const std::optional<std::uint64_t> value = hashing.take_if_done(document.revision)) {
    note_project_hash(record, document, *value);
    return std::nullopt;
  }
  if (hashing.holds(document.revision)) return kTitleHashPoll;
  // A drag makes a new revision every frame: the hash waits until the model
  // has rested, so that it is not started and stopped every frame.
  if (record.resting_revision != document.revision) {
    record.resting_revision = document.revision;
    record.resting_since = now;
  }
  const auto rested = now - record.resting_since;
  if (rested < kTitleHashRest) return kTitleHashRest - rested;
  hashing.start(document);
  return kTitleHashPoll;
}

void settle_title_hash(OpenDocument& record, const Document& document, ProjectHashJob& hashing) {
  if (const std::optional<std::uint64_t> value = hashing.wait(document.revision)) {
    note_project_hash(record, document, *value);
  } else {
    hashing.stop();
  }
}

void settle_saved_hash(OpenDocument& record, const Document& document, ProjectHashJob& hashing) {
  if (!saved_hash_awaited(record, document)) return;
  if (const std::optional<std::uint64_t> value = hashing.wait(document.revision)) {
    note_project_hash(record, document, *value);
    return;
  }
  // Out of memory it stays untaken, and the model counts as changed until
  // the history knows it as loaded again.
  try {
    note_project_hash(record, document, format::project_hash(document.model));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace rulka::app
