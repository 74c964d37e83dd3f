#pragma once
// The library operations on the back end: list, publish, delete and
// download, each a fixed sequence of remote procedures and storage requests
// with the size limits, path rules and integrity checks that protect the
// program from what comes back. All block; the cancel flag comes last.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/library/client.hpp"

namespace rulka::library {

struct PublicationDraft {
  std::string title;
  std::string author;
  std::string summary;
  std::vector<std::string> tags;
  std::string license;
  Uuid document_id;
  friend bool operator==(const PublicationDraft&, const PublicationDraft&) = default;
};

inline constexpr std::size_t kListPageSize = 24;
inline constexpr std::string_view kPackageBucket = "rulka-public";
inline constexpr std::string_view kThumbnailBucket = "rulka-thumbnails";
inline constexpr std::string_view kPackageObject = "project.astevarulka";
inline constexpr std::string_view kThumbnailObject = "thumbnail.png";

// 0 to 24 records of one page. Signed in, the session is refreshed first;
// when the back end refuses that, the list goes on signed out.
std::expected<std::vector<Record>, LibraryError> list_publications(LibraryClient& client, std::string_view search_text,
                                                                   std::uint64_t page_number, const CancelFlag& cancel);

// Reserve, upload package and thumbnail, finalize, then delete the
// superseded publications that finalize names: only those the signed-in user
// owns, with the draft's document id, not the new one, and whose paths are
// exactly the ones their ids give.
std::expected<void, LibraryError> publish_project(LibraryClient& client, const PublicationDraft& draft,
                                                  std::vector<std::uint8_t> package,
                                                  std::vector<std::uint8_t> thumbnail, const CancelFlag& cancel);

// Withdraw, delete both objects, remove; the first failure ends it.
std::expected<void, LibraryError> delete_publication(LibraryClient& client, const Record& record,
                                                     const CancelFlag& cancel);

// The package (checked against the record's size and digest) or the
// thumbnail as it arrived.
std::expected<std::vector<std::uint8_t>, LibraryError> download_library_file(LibraryClient& client,
                                                                             const Record& record, bool thumbnail,
                                                                             const CancelFlag& cancel);

}  // namespace rulka::library
