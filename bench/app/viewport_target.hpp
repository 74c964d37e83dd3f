#pragma once
// The viewport's part of a program frame for the app benchmarks: a colour
// target the size of the window and the renderer's drawing into it, with the
// scene read again only when the document's revision changed.
#include <epoxy/gl.h>

#include <chrono>
#include <cstdint>

#include "bench_timing.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::bench {

inline constexpr std::uint32_t kWidth = 1440;
inline constexpr std::uint32_t kHeight = 900;

// The window's colour target: the frame is copied there as into the window.
class Target {
 public:
  Target() {
    glCreateRenderbuffers(1, &colour_);
    glNamedRenderbufferStorage(colour_, GL_RGBA8, kWidth, kHeight);
    glCreateFramebuffers(1, &framebuffer_);
    glNamedFramebufferRenderbuffer(framebuffer_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  }
  ~Target() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &colour_);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  GLuint framebuffer() const { return framebuffer_; }

 private:
  GLuint colour_ = 0;
  GLuint framebuffer_ = 0;
};

// The renderer's part of a frame, in the program's order, finished with
// glFinish (which stands in for the buffer swap). The scene is read at the
// document's revision, as the program reads its live document, so that the
// renderer's caches serve it as they serve the program. Returns the time
// the scene synchronisation took.
inline double draw_frame(render::ViewportRenderer& renderer, const Document& document, std::uint64_t& synced_revision,
                         const Target& target) {
  const render::ViewportRect rect{0, 0, kWidth, kHeight};
  double sync_ms = 0;
  if (synced_revision != document.revision) {
    const auto sync_start = std::chrono::steady_clock::now();
    render::sync_scene(renderer, document.model, document.revision);
    sync_ms = ms_since(sync_start);
    synced_revision = document.revision;
  }
  render::sync_renderer_selection(renderer, document.selection);
  render::update_csg_overlay(renderer, document.model, render::CsgDocumentKey{document.revision, 0}, document.selection,
                             false);
  render::prepare_viewport_frame(renderer, rect);
  render::update_grid(renderer, document.model,
                      render::GridInput{.labels = {"+X", "-X", "+Z", "-Z", "+Y", "-Y"}, .viewport_height = 900.0f});
  render::build_viewport_overlays(renderer, rect);
  render::render_viewport(renderer, rect, target.framebuffer());
  glFinish();
  return sync_ms;
}

}  // namespace rulka::bench
