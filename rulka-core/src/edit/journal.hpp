#pragma once
// Undo log of edit applications. Each application that may have to be taken
// back moves the values it overwrites into one step here instead of dropping
// them; rolling back runs the steps newest first. A failing batch and the
// simulation that builds a batch's inverse use it, so neither copies the
// document.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "rulka/core/document/document.hpp"

namespace rulka::edit_detail {

class Journal {
 public:
  using Step = std::function<void(Document&)>;

  std::size_t mark() const { return steps_.size(); }
  void record(Step step) { steps_.push_back(std::move(step)); }

  // Restores the document to its state at `mark`.
  void roll_back(Document& document, std::size_t mark) {
    while (steps_.size() > mark) {
      Step step = std::move(steps_.back());
      steps_.pop_back();
      step(document);
    }
  }

 private:
  std::vector<Step> steps_;
};

}  // namespace rulka::edit_detail
