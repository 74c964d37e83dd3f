#pragma once
// What the library worker does with one job: the request variants, the
// messages between the interface and the worker, the package gate that
// every library package passes, and `run_library_job`.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/library/publications.hpp"

namespace rulka::library {

namespace request {
struct SignIn {
  std::string provider;  // "google" or "github"
  friend bool operator==(const SignIn&, const SignIn&) = default;
};
struct List {
  std::string query;
  std::uint64_t page = 0;  // from 0
  friend bool operator==(const List&, const List&) = default;
};
struct SignOut {
  friend bool operator==(const SignOut&, const SignOut&) = default;
};
struct Download {
  Record record;
  bool merge = false;  // false loads, true merges into the open document
  friend bool operator==(const Download&, const Download&) = default;
};
struct Thumbnail {
  Record record;
  friend bool operator==(const Thumbnail&, const Thumbnail&) = default;
};
struct Publish {
  std::string license;  // trimmed
  bool as_new = false;
  friend bool operator==(const Publish&, const Publish&) = default;
};
struct Delete {
  Record record;
  friend bool operator==(const Delete&, const Delete&) = default;
};
struct Cancel {
  friend bool operator==(const Cancel&, const Cancel&) = default;
};
}  // namespace request

using LibraryRequest = std::variant<request::SignIn, request::List, request::SignOut, request::Download,
                                    request::Thumbnail, request::Publish, request::Delete, request::Cancel>;

// Everything a publish sends, prepared on the interface thread.
struct PublicationUpload {
  PublicationDraft publication;
  std::vector<std::uint8_t> package;    // with the thumbnail inside it
  std::vector<std::uint8_t> thumbnail;  // PNG
};

struct LibraryJob {
  std::optional<PublicationUpload> upload;  // only for Publish
  LibraryRequest request;
  std::shared_ptr<CancelFlag> cancel = std::make_shared<CancelFlag>(false);
};

namespace outcome {
struct Page {
  std::string query;
  std::vector<Record> records;
  std::uint64_t page = 0;
};
struct Published {
  Uuid document_id;
};
struct Downloaded {
  std::vector<std::uint8_t> package;
  ProjectModel document;
  bool merge = false;
  EditorState editor_state;
};
struct ThumbnailImage {
  std::string record_id;  // hyphenated lower case
  std::vector<std::uint8_t> bytes;
};
struct Status {
  std::string message_id;  // "library-signed-in", "library-signed-out", "library-deleted"
};
}  // namespace outcome

using LibraryOutcome =
    std::variant<outcome::Page, outcome::Published, outcome::Downloaded, outcome::ThumbnailImage, outcome::Status>;

// Opens a URL in the user's browser; Network when the system refuses.
using BrowserOpener = std::function<std::expected<void, LibraryError>(const std::string& url)>;

// Limits on packages from or to the library.
inline constexpr std::size_t kMaxManifestObjects = 1000;
inline constexpr std::uint64_t kMaxSubdivisionLevel = 3;
inline constexpr std::uint64_t kMaxAtlasSide = 4096;
inline constexpr std::uint64_t kMaxAtlasArea = 4096ull * 4096ull;
inline constexpr std::uint64_t kMaxEvaluatedFaces = 500000;

// Size, container, manifest object count, subdivision levels and atlas
// sizes, read from the manifest without loading the project.
std::expected<void, LibraryError> check_package_limits(std::span<const std::uint8_t> bytes);

// Sum over all objects (hidden ones too) of faces × 4^subdivision level,
// saturating.
std::uint64_t count_evaluated_faces(std::span<const SceneObject> objects);

// The whole gate of a library package: the limits, the project and editor
// state reading, and the evaluated-face limit. Downloads pass it before
// the interface sees them; publication runs it on the final bytes.
struct CheckedPackage {
  ProjectModel document;
  EditorState editor_state;
};
std::expected<CheckedPackage, LibraryError> check_library_package(std::span<const std::uint8_t> bytes);

// Timings of the sign-in wait; tests shorten them.
struct SignInTimings {
  std::chrono::milliseconds redirect_wait{180000};
  std::chrono::milliseconds accept_pause{100};
  std::chrono::milliseconds connection_deadline{2000};
};

// Runs one job on the worker's client.
std::expected<LibraryOutcome, LibraryError> run_library_job(LibraryClient& client, const LibraryJob& job,
                                                            const BrowserOpener& open_in_browser,
                                                            const SignInTimings& timings = {});

}  // namespace rulka::library
