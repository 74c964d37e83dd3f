// The real client against the real server: sign-in through the loopback
// listener, publish, list, search, download, republish, delete.
#include <gtest/gtest.h>

#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/library/auth.hpp"
#include "rulka/library/publications.hpp"
#include "server_fixture.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using namespace rulka::library;

// Leaves the rest of the job at its defaults, so a request that carries files needs its upload set
// afterwards, as publish_job does.
LibraryJob make_job(LibraryRequest request) {
  LibraryJob job;
  job.request = std::move(request);
  return job;
}

// Title and document id go into both the project model and the publication draft, so a test can
// check the title in the listing and again inside the downloaded package. The id decides what a
// second publish does: the same id replaces the earlier publication, another id adds one beside
// it.
LibraryJob publish_job(const std::string& title, const Uuid& document_id) {
  ProjectModel model = new_document();
  model.title = title;
  model.id = document_id;
  PublicationUpload upload;
  upload.publication = PublicationDraft{title, "Ann", "A summary", {"wood", "seat"}, "CC0", document_id};
  upload.package = *format::save_package(model);
  const std::string png = test_png();
  upload.thumbnail.assign(png.begin(), png.end());
  LibraryJob job = make_job(request::Publish{"CC0", false});
  job.upload = std::move(upload);
  return job;
}

// A failed request is recorded with EXPECT, because ASSERT cannot return from a non-void function,
// and yields an empty list. A caller that expects no records therefore still fails when the
// request itself did. Pages count from zero.
std::vector<Record> list(LibraryClient& client, const std::string& query, std::uint64_t page = 0) {
  auto out = run_library_job(client, make_job(request::List{query, page}), {});
  EXPECT_TRUE(out) << "list " << query;
  if (!out) return {};
  return std::get<outcome::Page>(*out).records;
}

// Sorted, so comparisons do not depend on the server's order. A status other than published is
// appended in brackets, so comparing with bare titles also checks that each record is published.
std::vector<std::string> titles(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.title + (r.status == "published" ? "" : " [" + r.status + "]"));
  std::sort(out.begin(), out.end());
  return out;
}

Uuid uuid_of(const char* text) { return *parse_uuid(text); }

class EndToEnd : public ServerTest {};

TEST_F(EndToEnd, SignInPublishListDownloadRepublishDelete) {
  auto alice = signed_in_client("alice");
  ASSERT_TRUE(alice.session);
  const Uuid document = uuid_of("6ba7b810-9dad-41d1-80b4-00c04fd430c8");

  auto published = run_library_job(alice, publish_job("Oak Chair", document), {});
  ASSERT_TRUE(published) << library_error_message_id(published.error());
  EXPECT_EQ(std::get<outcome::Published>(*published).document_id, document);

  auto anonymous = new_client();
  auto records = list(anonymous, "");
  ASSERT_EQ(records.size(), 1u);
  // A copy, because records is reassigned after the republish while the old id and package path
  // are still needed.
  const Record first = records[0];
  EXPECT_EQ(first.status, "published");
  EXPECT_EQ(first.owner_id, alice.session->user.id);
  EXPECT_EQ(first.tags, (std::vector<std::string>{"wood", "seat"}));
  EXPECT_EQ(first.package_path, to_string(first.owner_id) + "/" + to_string(first.id) + "/project.astevarulka");
  EXPECT_EQ(titles(list(anonymous, "oak")), std::vector<std::string>{"Oak Chair"});
  // The word is only in the tags, in lower case, so this covers both tag search and case folding.
  EXPECT_EQ(titles(list(anonymous, "SEAT")), std::vector<std::string>{"Oak Chair"});
  EXPECT_TRUE(list(anonymous, "table").empty());
  // Page 1 is the second page; the single record is on page 0.
  EXPECT_TRUE(list(anonymous, "", 1).empty());

  auto downloaded = run_library_job(anonymous, make_job(request::Download{first, false}), {});
  ASSERT_TRUE(downloaded);
  // This title is read from the project inside the package, not from the listing.
  EXPECT_EQ(std::get<outcome::Downloaded>(*downloaded).document.title, "Oak Chair");
  auto thumbnail = run_library_job(anonymous, make_job(request::Thumbnail{first}), {});
  ASSERT_TRUE(thumbnail);
  const std::string png = test_png();
  EXPECT_EQ(std::get<outcome::ThumbnailImage>(*thumbnail).bytes, std::vector<std::uint8_t>(png.begin(), png.end()));

  // Republishing the same document replaces the earlier publication.
  ASSERT_TRUE(run_library_job(alice, publish_job("Oak Chair v2", document), {}));
  records = list(anonymous, "");
  ASSERT_EQ(titles(records), std::vector<std::string>{"Oak Chair v2"});
  // A republish creates a new publication id, and with it a new storage path, instead of updating
  // the old record in place.
  EXPECT_NE(records[0].id, first.id);
  // The old files are gone too.
  EXPECT_EQ(run_library_job(anonymous, make_job(request::Download{first, false}), {}).error(), LibraryError::Network);

  // A second document of alice's stays.
  ASSERT_TRUE(run_library_job(alice, publish_job("Stool", uuid_of("6ba7b811-9dad-41d1-80b4-00c04fd430c8")), {}));
  EXPECT_EQ(titles(list(anonymous, "")), (std::vector<std::string>{"Oak Chair v2", "Stool"}));

  // records was listed before Stool was published, so its only entry is Oak Chair v2.
  auto deleted = run_library_job(alice, make_job(request::Delete{records[0]}), {});
  ASSERT_TRUE(deleted);
  EXPECT_EQ(std::get<outcome::Status>(*deleted).message_id, "library-deleted");
  EXPECT_EQ(titles(list(anonymous, "")), std::vector<std::string>{"Stool"});

  ASSERT_TRUE(run_library_job(alice, make_job(request::SignOut{}), {}));
  EXPECT_FALSE(alice.session);
  // The same client still lists after signing out, since listing needs no session.
  EXPECT_EQ(titles(list(alice, "")), std::vector<std::string>{"Stool"});

  // Nothing secret reached the server's log.
  for (const auto& line : server->log_lines()) {
    // A question mark would mean a request target was logged together with its query string.
    EXPECT_EQ(line.find('?'), std::string::npos) << line;
    EXPECT_EQ(line.find("Bearer"), std::string::npos) << line;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
