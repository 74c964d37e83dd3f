#pragma once
// The document's scene read beside the frame. A long edit's result waits
// under its bar until the viewport shows it (ui.session.long_edit_scene):
// meanwhile the frames draw the scene as it was, a helper thread reads the
// new one (render::prepare_scene), the frames after make its GPU buffers a
// share at a time, and a later frame swaps it in. The
// document does not change while the bar is up; a commit step that is to
// change it stops the reading first (stop, from before_change).
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "rulka/core/document/document.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::app {

class SceneRead {
 public:
  SceneRead() = default;
  SceneRead(const SceneRead&) = delete;
  SceneRead& operator=(const SceneRead&) = delete;
  ~SceneRead() { stop(nullptr); }

  // Reads `document` at its revision on a helper thread, with the
  // renderer's kept flat forms. `document` must not change or go away until
  // the reading is installed or stopped.
  void start(render::ViewportRenderer& renderer, const Document& document);
  // Whether it reads `revision` with these material colours.
  bool holds(std::uint64_t revision, bool material_colours) const;
  bool done() const;
  // Once done: makes part of the reading's GPU buffers (a frame's share);
  // true when they are all made, or when there are none to make.
  bool stage(const render::ViewportRenderer& renderer, const SelectionState& selection);
  // Whether an earlier call of stage made the last of them.
  bool staged() const { return run_ && run_->staged; }
  // Puts the finished reading in place; false when it ran out of memory,
  // having given the kept forms back and installed nothing.
  bool install(render::ViewportRenderer& renderer, const ProjectModel& model);
  // Waits for the helper and gives the kept forms back to `renderer` (lets
  // them go without one). Nothing when none runs.
  void stop(render::ViewportRenderer* renderer);

  // How much of fresh GPU buffers stage makes a frame: what a software
  // driver fills with zeros in well under a tenth of a second.
  std::size_t frame_bytes = std::size_t{64} << 20;

 private:
  struct Run {
    render::PreparedScene scene;
    bool failed = false;  // ran out of memory
    bool staged = false;  // its GPU buffers are all made
    std::atomic<bool> done{false};
    std::jthread thread;
  };
  std::unique_ptr<Run> run_;
};

// The live document's scene for this frame: when a long edit's result
// waits for it, read beside the frame and swapped in once ready, else read
// here. True when the viewport now shows the document's revision (which
// ui.session.shown_scene then holds).
bool show_document_scene(SceneRead& read, render::ViewportRenderer& renderer, ui::UiState& ui);

}  // namespace rulka::app
