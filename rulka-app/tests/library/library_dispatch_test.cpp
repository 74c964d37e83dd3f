/*
 * Drives dispatch_library_request and receive_library_reply on one thread, with a scripted worker
 * in place of a real one. A test queues a request on ui.shell, dispatching turns it into a job in
 * FakeWorker::sent, and a scripted reply is then received and applied to ui.library. Between the
 * two calls the link holds the job in flight and the request deferred behind it, so the order of
 * requests and replies is what most of these tests vary. A follow-up request goes back to ui.shell
 * and waits there until the next dispatch().
 */
#include "library_host.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

namespace req = library::request;
namespace out = library::outcome;
using library::LibraryError;
using library::LibraryJob;
using library::LibraryReply;
using library::LibraryRequest;

// Ids differ in their last byte, so the same n gives an equal id each time. Bytes 6 and 8 carry
// the version 4 and variant bits of a standard UUID. The tests use 100 for the owner, 200 for the
// open document and 77 for a new publication.
Uuid id_of(std::uint8_t n) {
  Uuid id;
  id.bytes[0] = 0x42;
  id.bytes[6] = 0x40;
  id.bytes[8] = 0x80;
  id.bytes[15] = n;
  return id;
}

library::Record published(std::uint8_t n) {
  library::Record record;
  record.status = "published";
  record.id = id_of(n);
  record.owner_id = id_of(100);
  record.title = "Record " + std::to_string(n);
  return record;
}

// A worker stand-in: jobs land in `sent`, replies are scripted.
struct FakeWorker {
  // Jobs stay here after their replies, so a test can still read the cancel flag or the upload of
  // an earlier one.
  std::vector<LibraryJob> sent;
  std::deque<LibraryReply> replies;
  int spawned = 0;
  bool configured = true;
  bool accepts = true;
  std::optional<LibraryError> publication_error;
  int downloads_opened = 0;
  bool keep_open_project = false;

  // The callbacks capture this object by address, so it must outlive the services and any link
  // made from them. Switches such as accepts are read when a callback runs, so a test can flip
  // them after the services were built.
  LibraryServices services() {
    LibraryServices s;
    s.load_config = [this]() -> std::optional<library::Config> {
      if (!configured) return std::nullopt;
      return library::Config{"https://127.0.0.1:1", "sb_publishable_x", {"github"}, std::nullopt};
    };
    s.spawn_worker = [this](library::Config) {
      ++spawned;
      LibraryWorkerLink link;
      link.send = [this](LibraryJob job) {
        if (!accepts) return false;
        sent.push_back(std::move(job));
        return true;
      };
      // Replies leave in the order they were scripted, and an empty queue gives nullopt, the same
      // as a poll that finds nothing.
      link.receive = [this]() -> std::optional<LibraryReply> {
        if (replies.empty()) return std::nullopt;
        LibraryReply reply = std::move(replies.front());
        replies.pop_front();
        return reply;
      };
      return link;
    };
    s.prepare_publication =
        [this](const req::Publish& publish) -> std::expected<library::PublicationUpload, LibraryError> {
      if (publication_error) return std::unexpected(*publication_error);
      library::PublicationUpload upload;
      upload.publication.license = publish.license;
      // Publishing again keeps the open document's id 200, while as_new yields 77, so the id tells
      // a test which path was taken.
      upload.publication.document_id = publish.as_new ? id_of(77) : id_of(200);
      return upload;
    };
    s.make_texture = [](const std::string&, const ui::ThumbnailImage& image) {
      return ui::GuiImage{{}, image.width, image.height};
    };
    // The call is counted even when it returns false, so downloads_opened is the number of times
    // the host asked, not the number of projects opened.
    s.open_download = [this](out::Downloaded&) {
      ++downloads_opened;
      return !keep_open_project;
    };
    return s;
  }
};

// The library request the frame left for the shell, if any.
std::optional<LibraryRequest> queued(const ui::UiState& ui) {
  // Copies the request and leaves it queued, so a test can look at it and still send it with
  // dispatch().
  if (const LibraryRequest* request = ui.shell.find<LibraryRequest>()) return *request;
  return std::nullopt;
}

struct Dispatch : ::testing::Test {
  // Members are built in declaration order, so worker exists before its address is captured for
  // services. The page starts open because receiving with a closed page cancels a download.
  Dispatch() : ui(make_state()), services(worker.services()) { ui.library.library_open = true; }
  static ui::UiState make_state() {
    ProjectModel model;
    model.id = id_of(200);
    return ui::UiState::create(std::move(model));
  }
  void request(LibraryRequest r) {
    ui.shell.push(std::move(r));
    dispatch();
  }
  // The queued library request goes out, as the frame sends it after its GUI pass.
  void dispatch() {
    for (ui::ShellRequest& queued : ui.shell.take()) {
      if (auto* r = std::get_if<LibraryRequest>(&queued)) dispatch_library_request(ui, std::move(*r), link, services);
    }
  }
  // The reply joins the back of the queue, so one left over from an earlier step would be handed
  // out first.
  void reply(LibraryReply r) {
    worker.replies.push_back(std::move(r));
    receive_library_reply(ui, link, services);
    ui::commit_requests(ui);  // as the frame does after its GUI pass
  }
  // The flag is the worker's own report. A job can be cancelled on the host's side while this is
  // still false, and several tests depend on that difference.
  static LibraryReply outcome(library::LibraryOutcome result, bool cancelled = false) {
    LibraryReply r;
    r.result = std::move(result);
    r.cancelled = cancelled;
    return r;
  }
  static LibraryReply failure(LibraryError error, bool cancelled = false) {
    LibraryReply r;
    r.result = std::unexpected(error);
    r.cancelled = cancelled;
    return r;
  }
  FakeWorker worker;
  ui::UiState ui;
  LibraryServices services;
  std::optional<LibraryWorkerLink> link;
};

TEST_F(Dispatch, LaterRequestsCancelAListButWaitForAPublishOrDelete) {
  struct Case {
    const char* name;
    LibraryRequest first;
    bool first_cancelled;
  };
  const Case cases[] = {
      {"list", req::List{"", 0}, true},
      {"download", req::Download{published(1), false}, true},
      {"publish", req::Publish{"CC0", false}, false},
      {"delete", req::Delete{published(1)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case ends with its second job in flight and the busy flag set, so the link and
    // the flag are reset by hand. Assigning to worker keeps its address, and the link has to go
    // because it still holds the old job.
    worker = FakeWorker{};
    services = worker.services();
    link.reset();
    ui.library.library_busy = false;
    request(c.first);
    ASSERT_EQ(worker.sent.size(), 1u);
    request(req::List{"a", 0});
    request(req::List{"b", 0});             // only the latest waits
    request(req::Thumbnail{published(2)});  // dropped, never deferred
    EXPECT_EQ(worker.sent.size(), 1u);
    EXPECT_TRUE(ui.library.library_busy);
    EXPECT_EQ(worker.sent[0].cancel->load(), c.first_cancelled);
    ASSERT_TRUE(link->deferred_request);
    EXPECT_EQ(*link->deferred_request, LibraryRequest(req::List{"b", 0}));

    // The end of the first job only moves the deferred list back to the shell queue. The second
    // job goes out at the dispatch() below.
    reply(failure(LibraryError::Cancelled, c.first_cancelled));
    EXPECT_FALSE(ui.library.library_busy);
    ASSERT_TRUE(queued(ui));
    EXPECT_EQ(*queued(ui), LibraryRequest(req::List{"b", 0}));
    dispatch();
    EXPECT_EQ(worker.sent.size(), 2u);
  }
  // The worker is replaced for each case, so this counts the last one: its two jobs shared a
  // single link.
  EXPECT_EQ(worker.spawned, 1);
}

// An explicit Cancel differs from a later request in two ways: it sets the flag of a publish too,
// and it discards the deferred request.
TEST_F(Dispatch, CancelStopsEvenAPublishAndShowsCancelled) {
  request(req::Publish{"CC0", true});
  ASSERT_EQ(worker.sent.size(), 1u);
  EXPECT_EQ(worker.sent[0].upload->publication.document_id, id_of(77));
  request(req::List{"", 0});
  request(req::Cancel{});
  EXPECT_TRUE(worker.sent[0].cancel->load());
  EXPECT_FALSE(link->deferred_request);
  EXPECT_EQ(ui.library.library_status, "library-cancelled");
  EXPECT_TRUE(ui.library.library_failed);
  // A publish that finished before the flag was seen is still applied.
  reply(outcome(out::Published{id_of(77)}, true));
  EXPECT_EQ(ui.document().model.id, id_of(77));
  EXPECT_EQ(ui.library.library_status, "library-published");
  // The deferred list was dropped by the cancel, so this one is the refresh that follows a
  // publish.
  EXPECT_EQ(queued(ui), LibraryRequest(req::List{"", 0}));
}

TEST_F(Dispatch, ACancelWithoutAWorkerStillShowsCancelled) {
  request(req::Cancel{});
  EXPECT_FALSE(link);
  EXPECT_EQ(ui.library.library_status, "library-cancelled");
  EXPECT_TRUE(ui.library.library_failed);
}

TEST_F(Dispatch, NoConfigurationStartsNoWorker) {
  worker.configured = false;
  request(req::List{"", 0});
  EXPECT_EQ(worker.spawned, 0);
  EXPECT_EQ(ui.library.library_status, "library-not-configured");
  // Receiving must cope with an empty link, since no worker was ever started.
  receive_library_reply(ui, link, services);
  EXPECT_FALSE(ui.library.library_configured);
}

// The upload is prepared before the worker is spawned, so an error there leaves spawned at 0 and
// shows as the request's status.
TEST_F(Dispatch, AFailedPublicationPreparationSendsNothing) {
  worker.publication_error = LibraryError::Invalid;
  request(req::Publish{"CC0", false});
  EXPECT_EQ(worker.spawned, 0);
  EXPECT_EQ(ui.library.library_status, "library-invalid-error");
}

TEST_F(Dispatch, ThumbnailsDoNotSetBusyAndTheirFailuresAreSilent) {
  ui.library.library_status = "library-deleted";
  request(req::Thumbnail{published(3)});
  EXPECT_FALSE(ui.library.library_busy);
  EXPECT_EQ(ui.library.library_status, "library-deleted");  // only other requests clear it
  LibraryReply r = failure(LibraryError::Network);
  // The record id travels with the failure, which is how the host knows which thumbnail to mark as
  // failed.
  r.thumbnail_record_id = to_string(id_of(3));
  reply(std::move(r));
  EXPECT_TRUE(ui.library.library_failed_thumbnails.contains(id_of(3)));
  EXPECT_EQ(ui.library.library_status, "library-deleted");
  EXPECT_FALSE(ui.library.library_failed);

  // Bytes that are no image: the id joins the failed set, no texture.
  request(req::Thumbnail{published(4)});
  reply(outcome(out::ThumbnailImage{to_string(id_of(4)), {1, 2, 3}}));
  EXPECT_TRUE(ui.library.library_failed_thumbnails.contains(id_of(4)));
  EXPECT_FALSE(ui.library.library_thumbnails.contains(id_of(4)));
}

TEST_F(Dispatch, AFailureShowsTheServersWordsAndItsWait) {
  // Invalid maps to two statuses: with words from the server it is library-refused-error, without
  // them library-invalid-error. The wait of 5 is passed on for Busy, while the 60 given with
  // OutOfSpace is left out.
  const struct {
    LibraryError error;
    library::ServerRefusal refusal;
    const char* status;
    std::optional<std::uint32_t> seconds;
  } cases[] = {
      {LibraryError::Busy, {503, "too many at once", 5}, "library-busy-error", 5},
      {LibraryError::Invalid, {422, "thumbnail: IDAT: invalid literal/lengths set", {}}, "library-refused-error", {}},
      {LibraryError::Invalid, {}, "library-invalid-error", {}},
      // A wait only where the message has room for it.
      {LibraryError::OutOfSpace, {507, "", 60}, "library-out-of-space-error", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    request(req::List{"", 0});
    LibraryReply r = failure(c.error);
    r.refusal = c.refusal;
    reply(std::move(r));
    EXPECT_EQ(ui.library.library_status, c.status);
    EXPECT_EQ(ui.library.library_status_words, c.refusal.message);
    EXPECT_EQ(ui.library.library_status_seconds, c.seconds);
  }
  // A status of the program's own has no words of the server's.
  ui::set_library_status(ui.library, "library-published");
  EXPECT_TRUE(ui.library.library_status_words.empty());
  EXPECT_FALSE(ui.library.library_status_seconds);
}

TEST_F(Dispatch, AFailedListShowsTheErrorAndStopsPagingUntilTheNextList) {
  ui.library.library_status = "library-deleted";
  request(req::List{"", 1});
  reply(failure(LibraryError::Network));
  EXPECT_EQ(ui.library.library_status, "library-network-error");
  EXPECT_TRUE(ui.library.library_failed);
  request(req::List{"", 0});
  EXPECT_FALSE(ui.library.library_failed);
  EXPECT_EQ(ui.library.library_status, "library-network-error");  // a search keeps the status
  request(req::SignOut{});                                        // deferred: a List is in flight
  // The reply itself says it was not cancelled, yet its record is discarded, because the host had
  // already set the cancel flag when the sign-out arrived.
  reply(outcome(out::Page{"", {published(1)}, 0}));
  EXPECT_TRUE(ui.library.library_records.empty());  // the sign-out cancelled that list
  dispatch();
  EXPECT_FALSE(ui.library.library_status);  // any other request clears it
}

TEST_F(Dispatch, RepliesForAnotherDocumentOrACancelledJobOnlyUpdateTheFlags) {
  request(req::List{"", 0});
  writable_document(ui).model.id = id_of(201);  // another project was opened meanwhile
  request(req::SignOut{});
  LibraryReply r = outcome(out::Page{"", {published(1)}, 0});
  // The user is taken from the reply even though its page of records is thrown away. The later
  // reply without a user clears it again.
  r.user_id = to_string(id_of(100));
  reply(std::move(r));
  EXPECT_TRUE(ui.library.library_records.empty());
  EXPECT_FALSE(ui.library.library_busy);
  EXPECT_EQ(ui.library.library_user, id_of(100));
  EXPECT_EQ(queued(ui), LibraryRequest(req::SignOut{}));

  dispatch();
  reply(outcome(out::Status{"library-signed-out"}, true));
  EXPECT_FALSE(ui.library.library_status);
  EXPECT_FALSE(ui.library.library_user);  // no user in the reply
}

TEST_F(Dispatch, ClosingThePageCancelsTheDownloadAndItsReplyIsIgnored) {
  request(req::Download{published(1), false});
  ui.library.library_open = false;
  // No reply is waiting here; the call alone notices the closed page and sets the flag of the
  // running download.
  receive_library_reply(ui, link, services);
  EXPECT_TRUE(worker.sent[0].cancel->load());
  reply(outcome(out::Downloaded{{}, ProjectModel{}, false, {}}, true));
  EXPECT_EQ(worker.downloads_opened, 0);

  // Finished just before the close reached the worker: still ignored.
  ui.library.library_open = true;
  request(req::Download{published(1), false});
  ui.library.library_open = false;
  reply(outcome(out::Downloaded{{}, ProjectModel{}, false, {}}, false));
  EXPECT_EQ(worker.downloads_opened, 0);
  EXPECT_FALSE(ui.library.library_busy);
}

TEST_F(Dispatch, ALoadOpensTheDownloadAndKeepsTheLibraryInView) {
  request(req::Download{published(1), false});
  // Nothing receives while the page is closed, and dispatch() finds no queued request, so the
  // download is not cancelled and still opens once the page is back.
  ui.library.library_open = false;  // the open project's state is replaced by the load
  worker.replies.push_back(outcome(out::Downloaded{{}, ProjectModel{}, false, {}}));
  dispatch();
  ui.library.library_open = true;
  receive_library_reply(ui, link, services);
  EXPECT_EQ(worker.downloads_opened, 1);
  EXPECT_TRUE(ui.library.library_open);

  // open_download now returns false, as when the open project is kept. The host still asks, so the
  // count goes from 1 to 2.
  worker.keep_open_project = true;
  ui.library.library_open = true;
  request(req::Download{published(1), false});
  reply(outcome(out::Downloaded{{}, ProjectModel{}, false, {}}));
  EXPECT_EQ(worker.downloads_opened, 2);
}

TEST_F(Dispatch, AStatusReplyShowsItsMessageAndRefreshes) {
  request(req::Delete{published(1)});
  reply(outcome(out::Status{"library-deleted"}));
  EXPECT_EQ(ui.library.library_status, "library-deleted");
  EXPECT_EQ(queued(ui), LibraryRequest(req::List{"", 0}));
}

TEST_F(Dispatch, AJobTheWorkerCannotTakeIsDropped) {
  // The worker is spawned and the link exists, but send returns false. The job must not be
  // recorded as in flight, or the interface would stay busy waiting for a reply that cannot come.
  worker.accepts = false;
  request(req::List{"", 0});
  EXPECT_FALSE(link->in_flight);
  EXPECT_FALSE(ui.library.library_busy);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
