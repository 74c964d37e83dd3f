#pragma once
// The application's side of the library worker: the library page's request
// of the frame goes to the worker (at most one job in flight, one more
// waiting), and the worker's reply, taken without waiting once per frame,
// lands on the page state and the document.
//
//   receive_library_reply(ui, link, services);   // before the interface pass
//   ui::show_frame(ui, ...);
//   dispatch_library_request(ui, request, link, services);  // a queued request, after it
//
// The link owns the worker thread: dropping it cancels the job in flight
// and joins the thread, so nothing runs on while the program tears down.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rulka/library/host.hpp"
#include "rulka/library/worker.hpp"
#include "rulka/ui/library/library_thumbnail.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::app {

struct App;

struct LibraryWorkerLink {
  // The two one-slot channels' interface ends.
  std::function<bool(library::LibraryJob)> send;
  std::function<std::optional<library::LibraryReply>()> receive;
  std::shared_ptr<void> worker;       // the thread's owner
  std::string in_flight_document_id;  // document id (hyphenated) at the last dispatch
  std::optional<library::LibraryRequest> deferred_request;
  std::shared_ptr<library::CancelFlag> cancel = std::make_shared<library::CancelFlag>(false);
  bool in_flight = false;
  // A publish or delete is in flight: stopping it halfway leaves the back
  // end half done, so later requests wait for it instead of cancelling it;
  // only Cancel (the button, closing the page) stops it.
  bool in_flight_holds = false;
};

// What dispatch and replies need of the application.
struct LibraryServices {
  std::function<std::optional<library::Config>()> load_config;
  std::function<LibraryWorkerLink(library::Config)> spawn_worker;
  // The upload of a publish, prepared on this thread (render, package,
  // thumbnail); the error kind is shown.
  std::function<std::expected<library::PublicationUpload, library::LibraryError>(const library::request::Publish&)>
      prepare_publication;
  // A texture of a decoded thumbnail, named "public-" + record id.
  std::function<ui::GuiImage(const std::string& record_id, const ui::ThumbnailImage& image)> make_texture;
  // A loaded project replaces the open one after the unsaved-changes
  // question; false when the user kept the open project.
  std::function<bool(library::outcome::Downloaded& download)> open_download;
};

void dispatch_library_request(ui::UiState& ui, library::LibraryRequest request, std::optional<LibraryWorkerLink>& link,
                              const LibraryServices& services);
void receive_library_reply(ui::UiState& ui, std::optional<LibraryWorkerLink>& link, const LibraryServices& services);

// A worker thread on `config`; `wake` runs on it after each reply.
LibraryWorkerLink spawn_library_worker(library::Config config, std::function<void()> wake);

// The services over the running application (window, renderer, dialogs).
LibraryServices app_library_services(App& app);

}  // namespace rulka::app
