/*
 * Carries library requests from the interface to a worker and applies the worker's replies to the
 * page state and the document. `dispatch_library_request` turns a request into a job, starting the
 * worker on first use, and `receive_library_reply` polls for the answer. Both share one optional
 * link, whose flags decide whether a request is sent, deferred or dropped. They reach the
 * application only through `LibraryServices`, which `app_library_services` fills in.
 */
#include "library_host.hpp"

#include <epoxy/gl.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app.hpp"
#include "interchange.hpp"
#include "rulka/format/export/export_file.hpp"
#include "rulka/library/publication.hpp"
#include "rulka/platform/browser.hpp"
#include "rulka/platform/wake.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/dialogs/gui_texture.hpp"

namespace rulka::app {
namespace {

namespace req = library::request;
namespace out = library::outcome;

bool holds_on(const library::LibraryRequest& request) {
  return std::holds_alternative<req::Publish>(request) || std::holds_alternative<req::Delete>(request);
}

void set_status(ui::UiState& ui, library::LibraryError error) {
  ui::set_library_status(ui.library, library::library_error_message_id(error));
}

// Takes the result by mutable reference because records and downloads are moved out of it; the
// caller must not read it afterwards.
void apply_outcome(ui::UiState& ui, library::LibraryOutcome& result, const LibraryServices& services) {
  if (auto* page = std::get_if<out::Page>(&result)) {
    ui::apply_library_page(ui.library, page->query, page->page, std::move(page->records));
  } else if (const auto* published = std::get_if<out::Published>(&result)) {
    ui::set_published_document_id(ui, published->document_id);
    ui::set_library_status(ui.library, "library-published");
    ui::request_library_refresh(ui.library, ui.shell);
  } else if (auto* download = std::get_if<out::Downloaded>(&result)) {
    if (download->merge) {
      // A refused merge says why in the status line.
      ui.session.requests.push(ui::request::ImportLibraryProject{std::move(download->document),
                                                                 download->editor_state.selection.active_object_id});
      (void)ui::commit_requests(ui);
    } else if (services.open_download(*download)) {
      // The new document's state starts over; the library stays in view.
      ui::show_library_view(ui.library);
    }
  } else if (const auto* thumbnail = std::get_if<out::ThumbnailImage>(&result)) {
    const std::optional<Uuid> id = parse_uuid(thumbnail->record_id);
    if (!id) return;
    // Bytes that do not decode are still recorded, as a thumbnail without a picture, the same
    // entry a failed fetch gets in `take_library_reply`.
    std::optional<ui::ThumbnailImage> image = ui::decode_library_thumbnail(thumbnail->bytes);
    ui::set_library_thumbnail(ui.library, *id,
                              image ? std::optional(services.make_texture(to_string(*id), *image)) : std::nullopt);
  } else if (const auto* status = std::get_if<out::Status>(&result)) {
    ui::set_library_status(ui.library, status->message_id);
    ui::request_library_refresh(ui.library, ui.shell);
  }
}

}  // namespace

void dispatch_library_request(ui::UiState& ui, library::LibraryRequest request, std::optional<LibraryWorkerLink>& link,
                              const LibraryServices& services) {
  // Cancel never becomes a job. It leaves `in_flight` set, since the worker still owes a reply, so
  // a request made right after it is deferred rather than sent.
  if (std::holds_alternative<req::Cancel>(request)) {
    if (link) {
      link->deferred_request.reset();
      link->cancel->store(true, std::memory_order_relaxed);
    }
    ui::library_request_cancelled(ui.library);
    return;
  }
  if (link && link->in_flight) {
    // A thumbnail request met by a running job is dropped: it neither takes the waiting slot nor
    // cancels that job.
    if (ui::library_request_kind(request) == ui::LibraryRequestKind::thumbnail) return;
    // The newest request wins the single slot: with one job running, a request B and then a
    // request C leave only C waiting.
    link->deferred_request = std::move(request);
    if (!link->in_flight_holds) link->cancel->store(true, std::memory_order_relaxed);
    ui::library_request_waiting(ui.library);
    return;
  }
  std::optional<library::Config> config = services.load_config();
  if (!config) {
    ui::set_library_status(ui.library, "library-not-configured");
    return;
  }
  // Filled only for a publish. It is prepared before the link is touched, so a failure here leaves
  // no worker started and nothing marked in flight.
  std::optional<library::PublicationUpload> upload;
  if (const auto* publish = std::get_if<req::Publish>(&request)) {
    auto prepared = services.prepare_publication(*publish);
    if (!prepared) {
      set_status(ui, prepared.error());
      return;
    }
    upload = std::move(*prepared);
  }
  // A worker that already runs keeps the configuration it was started with; the one just loaded is
  // used only to start a new one.
  if (!link) link = services.spawn_worker(std::move(*config));
  // Each job gets its own flag. The old one may still be set from an earlier cancel, and reusing
  // it would start this job cancelled.
  link->cancel = std::make_shared<library::CancelFlag>(false);
  link->in_flight_document_id = to_string(ui.document().model.id);
  // The kind and the hold are read here because the request is moved into the job below.
  const ui::LibraryRequestKind kind = ui::library_request_kind(request);
  const bool holds = holds_on(request);
  library::LibraryJob job{std::move(upload), std::move(request), link->cancel};
  // `in_flight` is set only after a successful send: with no job there is no reply to clear it,
  // and later requests would wait forever.
  if (!link->send(std::move(job))) return;
  link->in_flight = true;
  link->in_flight_holds = holds;
  ui::library_request_sent(ui.library, kind);
}

namespace {

// The reply steps after the configuration check.
void take_library_reply(ui::UiState& ui, std::optional<LibraryWorkerLink>& link, const LibraryServices& services) {
  if (!link) return;
  // With the page closed this runs each frame, even when no job is in flight; a flag set on an
  // idle link does no harm, as the next dispatch replaces it.
  if (!ui.library.library_open) {
    link->deferred_request.reset();
    link->cancel->store(true, std::memory_order_relaxed);
  }
  std::optional<library::LibraryReply> reply = link->receive();
  if (!reply) return;
  // Cleared before the early returns below, so a reply that is then discarded still frees the link
  // for the next job.
  link->in_flight = false;
  link->in_flight_holds = false;
  // The waiting request goes back through the interface's queue, even when this reply was
  // cancelled, which is the usual case, as deferring it set the flag.
  if (link->deferred_request) {
    ui.shell.push(std::move(*link->deferred_request));
    link->deferred_request.reset();
  }
  ui::library_reply_received(ui.library, reply->user_id ? parse_uuid(*reply->user_id) : std::nullopt);

  // A reply built just before its flag was set counts as cancelled too: a
  // download finished after the page closed must not replace the project.
  const bool cancelled = reply->cancelled || link->cancel->load(std::memory_order_relaxed);
  const bool published = reply->result && std::holds_alternative<out::Published>(*reply->result);
  // A publish that finished despite the cancel is still applied, so that the document learns its
  // published id.
  if (cancelled && !published) return;
  // The open document changed since the dispatch; applying the reply could, for example, put a
  // published id on the wrong document.
  if (to_string(ui.document().model.id) != link->in_flight_document_id) return;
  if (reply->result) {
    apply_outcome(ui, *reply->result, services);
    return;
  }
  // A failed thumbnail fetch is recorded as having no picture and shows no error on the page.
  if (reply->thumbnail_record_id) {
    if (const std::optional<Uuid> id = parse_uuid(*reply->thumbnail_record_id)) {
      ui::set_library_thumbnail(ui.library, *id, std::nullopt);
    }
    return;
  }
  const library::LibraryError error = reply->result.error();
  // A wait is shown only where the message says it.
  const bool busy = error == library::LibraryError::Busy;
  ui::library_reply_failed(ui.library, library::library_failure_message_id(error, reply->refusal),
                           reply->refusal.message, busy ? reply->refusal.retry_after_seconds : std::nullopt);
}

}  // namespace

void receive_library_reply(ui::UiState& ui, std::optional<LibraryWorkerLink>& link, const LibraryServices& services) {
  // Read on every call, link or not, so the page knows whether the library is configured before
  // any request is made.
  const bool configured = services.load_config().has_value();
  ui::set_library_configured(ui.library, configured);
  take_library_reply(ui, link, services);
  // A load starts the page state over; this frame still knows the answer.
  ui::set_library_configured(ui.library, configured);
}

LibraryWorkerLink spawn_library_worker(library::Config config, std::function<void()> wake) {
  // The worker gets one error kind for any failure to open the browser.
  const library::BrowserOpener opener = [](const std::string& url) -> std::expected<void, library::LibraryError> {
    if (platform::open_in_browser(url)) return {};
    return std::unexpected(library::LibraryError::Network);
  };
  auto worker = std::make_shared<library::LibraryWorker>(std::move(config), std::move(wake), opener);
  LibraryWorkerLink link;
  // The two functions hold a plain pointer, valid only while `link.worker` keeps the worker alive;
  // moving the link does not move the worker.
  library::LibraryWorker* raw = worker.get();
  link.send = [raw](library::LibraryJob job) { return raw->send(std::move(job)); };
  link.receive = [raw] { return raw->try_receive(); };
  link.worker = std::move(worker);
  return link;
}

// Most of these functions capture `app` by reference, so it must outlive the returned services.
LibraryServices app_library_services(App& app) {
  LibraryServices services;
  services.load_config = [] { return library::load_library_config(); };
  services.spawn_worker = [&app](library::Config config) {
    // The id is copied out here so that the wake call, which runs on the worker's thread, never
    // touches `app`.
    const platform::WindowId window = app.window->id();
    return spawn_library_worker(std::move(config), [window] { platform::request_redraw_from_any_thread(window); });
  };
  services.prepare_publication =
      [&app](const req::Publish& publish) -> std::expected<library::PublicationUpload, library::LibraryError> {
    if (!app.renderer) return std::unexpected(library::LibraryError::Invalid);
    const std::optional<RgbaImage> render = render_viewport_image(*app.renderer);
    if (!render) return std::unexpected(library::LibraryError::Invalid);
    const EditorState editor_state = snapshot_editor_state(app);
    // The source only points at the model, the editor state and the pixels, so these must live
    // until `prepare_publication` returns.
    library::PublicationSource source;
    source.model = &app.ui->document().model;
    source.editor_state = &editor_state;
    if (app.open_document.package_bytes)
      source.opened_from = std::span<const std::uint8_t>(*app.open_document.package_bytes);
    source.render = render->pixels;
    const library::PngEncoder encode =
        [](std::uint32_t width, std::uint32_t height,
           std::span<const std::uint8_t> rgba) -> std::optional<std::vector<std::uint8_t>> {
      auto png = format::encode_png_rgba(rgba, width, height);
      if (!png) return std::nullopt;
      return std::move(*png);
    };
    return library::prepare_publication(source, publish, encode);
  };
  services.make_texture = [](const std::string& record_id, const ui::ThumbnailImage& image) {
    std::optional<ui::GuiImage> uploaded = ui::upload_gui_image(image.width, image.height, image.rgba);
    if (!uploaded) return ui::GuiImage{};
    const std::string name = "public-" + record_id;
    glObjectLabel(GL_TEXTURE, uploaded->texture.id(), static_cast<GLsizei>(name.size()), name.c_str());
    return std::move(*uploaded);
  };
  services.open_download = [&app](library::outcome::Downloaded& download) {
    // Asked before anything is moved out of the download, so a refusal leaves both the open
    // project and the download whole.
    if (!confirm_unsaved_changes(app.open_document, app.ui->document(), app.dialogs)) return false;
    // The record is built from the document before `apply_loaded_document` takes it by move; the
    // order matters.
    OpenDocument record = new_package_document(download.document, download.editor_state, std::move(download.package));
    // The project came from the library, not from a file.
    record.recent_projects = app.open_document.recent_projects;
    record.recent_projects_file = app.open_document.recent_projects_file;
    apply_loaded_document(app, std::move(record), std::move(download.document));
    return true;
  };
  return services;
}

}  // namespace rulka::app
