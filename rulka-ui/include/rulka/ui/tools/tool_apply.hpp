#pragma once
// A tool's share of the commit step: its Apply and the commit of a released
// handle drag. The commit step (commit/) calls them after the GUI pass and
// hands them the document; nothing that draws does. The files that hold
// them (tools/<tool>/<tool>_apply.cpp) are the only ones of a tool that name
// a mutable document: the build check UiSources.OnlyTheCommitStepWrites
// names them beside the commit step.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "rulka/core/document/document.hpp"
#include "rulka/ui/state/requests.hpp"

namespace rulka::ui {

struct UiState;

// Commits the tool with its option values as one undo step and reports the
// outcome on the status line.
using ToolApply = void (*)(UiState& ui, Document& document);
// Commits a handle drag released after moving (`commit.amount`).
using HandleDragCommit = void (*)(UiState& ui, Document& document, const request::HandleCommit& commit);

// An Apply too big for one frame runs as a long edit (commit/long_edit.hpp)
// in two halves. The computation runs on the helper thread from copies only
// and gives the finish, which the main thread runs: it commits the result
// as one undo step and says what the synchronous Apply would have said.
using LongApplyFinish = std::function<void(UiState& ui, Document& document)>;
using LongApplyCompute = std::function<LongApplyFinish()>;
// Copies what the edit reads; none leaves Apply to the commit step, which
// then tells why it cannot apply.
using LongApplyStart = std::optional<LongApplyCompute> (*)(const UiState& ui);

// The finish of a result computed once: std::function wants copies, and
// the results are large.
template <class Value, class Finish>
LongApplyFinish finish_with(Value value, Finish finish) {
  auto held = std::make_shared<Value>(std::move(value));
  return [held, finish](UiState& ui, Document& document) { finish(ui, document, std::move(*held)); };
}

}  // namespace rulka::ui
