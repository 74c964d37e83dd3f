#pragma once
// Undo log of edit applications. Each application that may have to be taken
// back moves the values it overwrites into one step here instead of dropping
// them; rolling back runs the steps newest first. A failing batch and the
// simulation that builds a batch's inverse use it, so neither copies the
// document; so does every application that something after it can still
// undo (the commit's own later steps, which may run out of memory).
//
// A step is recorded before the change it takes back: recording takes
// memory, and a failure then leaves nothing changed. The step keeps what it
// puts back in memory taken when it was recorded, so a roll back needs none
// and cannot fail; and it puts back the whole value even over a change that
// failed half way (a copy that ran out of memory).
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "rulka/base/release_beside.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka::edit_detail {

class Journal {
 public:
  // Must not throw and must take no memory.
  using Step = std::function<void(Document&)>;

  std::size_t mark() const noexcept { return steps_.size(); }
  void record(Step step) { steps_.push_back(std::move(step)); }

  // Restores the document to its state at `mark`.
  void roll_back(Document& document, std::size_t mark) noexcept {
    while (steps_.size() > mark) {
      Step step = std::move(steps_.back());
      steps_.pop_back();
      step(document);
    }
  }

  // Keeps every change: the steps and the values they saved go, beside the
  // frame (an undo of new objects saves them whole). The steps hold their
  // values alone, so they may go on any thread.
  void clear() noexcept {
    if (!steps_.empty()) release_beside(std::exchange(steps_, {}));
  }

 private:
  std::vector<Step> steps_;
};

}  // namespace rulka::edit_detail
