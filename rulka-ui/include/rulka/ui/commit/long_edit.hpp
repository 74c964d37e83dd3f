#pragma once
// Long edits off the frame. A request whose edit would take longer than a
// frame can wait (Subtract, Bevel, Array, Freeze Sub-D, Subdivide of a big
// input; rulka/core/command/long_command.hpp decides by the input's size) is
// not run in the commit step: its command's prepare step copies what the edit
// reads, a helper thread computes the result from that copy, and a later
// commit step commits it on the main thread as one undo step, with the
// status the synchronous command would have given. Meanwhile the window
// keeps drawing, the status area shows the command's progress with a Cancel
// button, Escape cancels too, the camera still moves, and every other change
// of the document is refused with a message saying what runs: a change made
// meanwhile would either be overwritten by the result or change what it was
// computed from.
//
//   commit_requests(ui);         // starts a long request, or commits one that finished
//   long_edit_running(ui);       // (ui_state.hpp) the shell keeps frames coming meanwhile
//   ui.session.requests.push(request::CancelLongEdit{});   // Escape, Cancel, a close request
//
// A tool's Apply runs long through its row (tools/tool_row.hpp): the row
// tells its work and offers the halves that run on the helper and the main
// thread, so this launcher names no tool.
//
// The helper draws fresh ids from where the main thread's id source stands
// and hands back where it stopped, so a long edit gives exactly the document
// the synchronous one gives. A cancelled or failed edit changes nothing.
#include <functional>
#include <optional>
#include <string>

#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/ui/state/requests.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {

// What a finished computation does on the main thread: commits its result
// and says how it went, as the synchronous command does.
using LongEditCommit = std::function<void(UiState& ui, Document& document)>;

struct LongEditJob {
  std::string command;                         // the name the progress shows, translated
  std::function<LongEditCommit()> compute;     // runs on the helper thread, from copies only
  std::optional<CommandId> id = std::nullopt;  // the command, which names the undo step
};

// Starts `job` on a helper thread. Nothing when a long edit already runs.
void start_long_edit(UiState& ui, LongEditJob job);

// Reads an SVG import beside the window (request::ImportSvgBeside).
void start_svg_import(UiState& ui, const request::ImportSvgBeside& request);

// Starts `request` as a long edit when it is one (see above); false leaves
// it to the synchronous commit step.
bool start_long_request(UiState& ui, const DocumentRequest& request);

// Asks the running edit to stop; it ends at its next check for a cancel,
// and the next commit step drops it. A result committed but still waiting
// for its scene (session.scene_follows) is taken back at once: undone, the
// id source where it stood before. Nothing without one.
void cancel_long_edit(UiState& ui);

// When the helper has stopped: commits its result (after `before_change`),
// or drops a cancelled one and says so. With session.scene_follows a result
// that changed the document keeps the bar up until session.shown_scene is
// its revision, and a later call ends it then. True when a long edit ended
// or its wait did.
bool finish_long_edit(UiState& ui);

// Blocks until the helper has stopped, then finishes as above, waiting for
// no scene.
void wait_for_long_edit(UiState& ui);

}  // namespace rulka::ui
