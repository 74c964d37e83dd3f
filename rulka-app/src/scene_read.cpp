#include "scene_read.hpp"

#include <new>
#include <system_error>
#include <utility>

#include "rulka/base/cores.hpp"
#include "rulka/base/release_beside.hpp"

namespace rulka::app {

void SceneRead::start(render::ViewportRenderer& renderer, const Document& document) {
  stop(&renderer);
  auto run = std::make_unique<Run>();
  run->scene = render::begin_prepared_scene(renderer, document.revision);
  Run* raw = run.get();
  const ProjectModel* model = &document.model;
  const auto read = [raw, model] {
    try {
      render::prepare_scene(raw->scene, *model);
    } catch (const std::bad_alloc&) {
      raw->failed = true;
    } catch (const std::length_error&) {
      raw->failed = true;
    }
    raw->done.store(true, std::memory_order_release);
  };
  try {
    run->thread = std::jthread([read] {
      // The frame comes first.
      run_in_background();
      read();
    });
  } catch (const std::system_error&) {
    read();  // no thread to be had: read here
  }
  run_ = std::move(run);
}

bool SceneRead::holds(std::uint64_t revision, bool material_colours) const {
  return run_ && run_->scene.revision == revision && run_->scene.material_colours == material_colours;
}

bool SceneRead::done() const { return run_ && run_->done.load(std::memory_order_acquire); }

bool SceneRead::stage(const render::ViewportRenderer& renderer, const SelectionState& selection) {
  run_->staged = run_->failed || !run_->scene.studio ||
                 render::stage_studio_scene(renderer.studio, *run_->scene.studio, selection, frame_bytes);
  return run_->staged;
}

bool SceneRead::install(render::ViewportRenderer& renderer, const ProjectModel& model) {
  if (run_->thread.joinable()) run_->thread.join();
  const std::unique_ptr<Run> run = std::move(run_);
  if (run->failed) {
    render::return_scene_caches(renderer, run->scene);
    return false;
  }
  render::install_prepared_scene(renderer, std::move(run->scene), model);
  return true;
}

void SceneRead::stop(render::ViewportRenderer* renderer) {
  if (!run_) return;
  if (run_->thread.joinable()) run_->thread.join();
  if (renderer != nullptr) render::return_scene_caches(*renderer, run_->scene);
  run_.reset();
}

bool show_document_scene(SceneRead& read, render::ViewportRenderer& renderer, ui::UiState& ui) {
  const Document& document = ui.document();
  if (ui.session.long_edit_scene == document.revision) {
    if (!read.holds(document.revision, renderer.material_colours)) {
      read.start(renderer, document);
      return false;
    }
    if (!read.done()) return false;
    // The swap comes a frame after the last buffers are made, so that its
    // frame only draws the new scene (staging again when all are made only
    // checks the selection).
    const bool made_before = read.staged();
    if (!read.stage(renderer, document.selection) || !made_before) return false;
    if (read.install(renderer, document.model)) {
      ui.session.shown_scene = document.revision;
      return true;
    }
    // Out of memory: what is still being let go beside the frame comes back
    // before the synchronisation here tries again.
    wait_for_releases();
  }
  read.stop(&renderer);
  render::sync_scene(renderer, document.model, document.revision);
  ui.session.shown_scene = document.revision;
  return true;
}

}  // namespace rulka::app
