#pragma once
// The project hash that tells the window title whether the project has
// unsaved changes, kept off the path of an edit. After an edit the title
// first asks the history: when the model is known to be as saved (an undo
// back to the save, an edit and its undo) the answer needs no hash. Otherwise
// the hash is taken on a helper thread from the document as committed, and
// the title changes its word once the hash is in. The helper reads the live
// document, so it must stop before the document changes: the commit step
// calls `before_change` (stop_title_hash) first, and the shell stops it
// before it replaces or drops a document. The same job takes the saved hash
// an open left for later, once the window is up.
//
//   if (const auto wait = schedule_title_hash(record, document, hashing, now)) {
//     come back after *wait;             // a hash is on its way
//   } else {
//     set_title(window_title(record, document));   // hashes nothing
//   }
//
// The value is format::project_hash's, as the saved hash and the close
// question compare it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "documents.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka::app {

// One hash on a helper thread at a time.
class ProjectHashJob {
 public:
  ProjectHashJob() = default;
  ProjectHashJob(const ProjectHashJob&) = delete;
  ProjectHashJob& operator=(const ProjectHashJob&) = delete;
  ~ProjectHashJob() { stop(); }

  // Hashes `document` at its current revision on a helper thread, stopping
  // any hash still running. `document` must not change or go away until
  // the hash is taken or stopped.
  void start(const Document& document);
  // Cancels the running hash and waits for its thread (a few kilobytes of
  // text at most). Nothing when none runs.
  void stop();
  // Whether a hash of `revision` runs or waits to be taken.
  bool holds(std::uint64_t revision) const;
  // The hash of `revision` once it is in; nothing while it runs, or when the
  // job holds another revision. A hash that ran out of memory gives nothing
  // and is dropped, so that the next call starts another.
  std::optional<std::uint64_t> take_if_done(std::uint64_t revision);
  // Waits for the hash of `revision`; nothing when the job holds another.
  std::optional<std::uint64_t> wait(std::uint64_t revision);

 private:
  struct Run {
    std::uint64_t revision = 0;
    WorkProgress progress;
    std::uint64_t value = 0;
    bool failed = false;  // ran out of memory: no value
    std::atomic<bool> done{false};
    std::jthread thread;
  };
  std::unique_ptr<Run> run_;
};

// How often the title looks again while a hash is on its way.
inline constexpr std::chrono::milliseconds kTitleHashPoll{50};

// Makes the record's hash cache hold the document's revision when that can
// be had without hashing here: known from the history as saved, taken from
// a finished job, or already there. Otherwise starts the job once the model
// has rested (kTitleHashRest) and says when to look again; nothing means
// window_title can run now without hashing.
std::optional<std::chrono::steady_clock::duration> schedule_title_hash(OpenDocument& record, const Document& document,
                                                                       ProjectHashJob& hashing,
                                                                       std::chrono::steady_clock::time_point now);

// For a question that needs the answer now (closing, a file command): the
// running hash of this revision is waited for instead of taken again, one of
// another revision is stopped. The record's cache then holds the revision
// when the job had it.
void settle_title_hash(OpenDocument& record, const Document& document, ProjectHashJob& hashing);

// Before the model changes: the saved hash an open left for later is taken
// now from the model as loaded (its job waited for, or the hash taken here).
void settle_saved_hash(OpenDocument& record, const Document& document, ProjectHashJob& hashing);

}  // namespace rulka::app
