/*
 * Runs one library job from request to outcome and decides which packages are acceptable.
 * run_library_job picks the branch for the request's type and calls the matching client operation,
 * passing on the job's cancel flag. Downloaded bytes go through check_library_package, which
 * applies cheap limits to the manifest before the full load and then counts the subdivided faces.
 * Sign-in has its own sequence, with a local listener that receives the browser's redirect.
 */
#include "rulka/library/host.hpp"

#include <limits>

#include "rulka/format/container/container.hpp"
#include "rulka/format/json/json.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/library/auth.hpp"
#include "rulka/library/redirect_listener.hpp"
#include "rulka/localization/localizer.hpp"

namespace rulka::library {
namespace {

using Fail = std::unexpected<LibraryError>;

// Gives null both for a value that is not an object and for a missing key. The pointer refers into
// the given value and is good only while that value lives.
const JsonValue* member(const JsonValue& value, std::string_view key) {
  const auto* object = std::get_if<JsonObject>(&value.value);
  if (!object) return nullptr;
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

// Passes null through, so it can wrap member directly. A value held as any other type, such as a
// string, also gives null.
const std::uint64_t* as_u64(const JsonValue* value) {
  return value ? std::get_if<std::uint64_t>(&value->value) : nullptr;
}

std::expected<LibraryOutcome, LibraryError> run_sign_in(LibraryClient& client, const std::string& provider,
                                                        const CancelFlag& cancel, const BrowserOpener& open_in_browser,
                                                        const SignInTimings& timings) {
  // The listener comes first because its port is part of the redirect address that begin_sign_in
  // needs.
  auto listener = RedirectListener::open();
  if (!listener) return Fail(listener.error());
  const std::string auth_path = make_auth_path();
  const std::string redirect = "http://127.0.0.1:" + std::to_string(listener->port()) + auth_path;
  auto start = begin_sign_in(client, provider, redirect);
  if (!start) return Fail(start.error());
  // A missing opener is treated like a browser that failed to open.
  if (!open_in_browser || !open_in_browser(start->authorize_url)) return Fail(LibraryError::Network);
  // The wait is counted from here, after the browser has been opened.
  const auto until = std::chrono::steady_clock::now() + timings.redirect_wait;
  auto code = listener->wait_for_code(auth_path, until, cancel, timings.accept_pause, timings.connection_deadline);
  if (!code) return Fail(code.error());
  // The exchange runs while the browser is still waiting for its page, so the page can show the
  // real result. It needs the verifier made by begin_sign_in for this same attempt.
  const auto exchanged = exchange_auth_code(client, *code, start->code_verifier, cancel);
  const Localizer localizer = Localizer::create();
  listener->answer(tr(localizer, exchanged ? "library-browser-success" : "library-auth-error"),
                   timings.connection_deadline);
  // Returned only after the browser has been answered. The page shows one general message for a
  // failed exchange, while the caller gets the exact error.
  if (!exchanged) return Fail(exchanged.error());
  return outcome::Status{"library-signed-in"};
}

}  // namespace

// Reads just the container and its manifest, so oversized content is refused before load_package
// builds a document from it. The byte count is tested before anything is parsed.
std::expected<void, LibraryError> check_package_limits(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kPackageLimit) return Fail(LibraryError::Invalid);
  auto entries = format::parse_container(bytes);
  if (!entries) return Fail(LibraryError::Invalid);
  const auto manifest = entries->find(format::kManifestEntry);
  if (manifest == entries->end()) return Fail(LibraryError::Invalid);
  auto root = format::parse_json(
      std::string_view(reinterpret_cast<const char*>(manifest->second.data()), manifest->second.size()));
  if (!root) return Fail(LibraryError::Invalid);
  const JsonValue* objects = &*root;
  // Steps down model, state, scene, objects. A step that is missing, or whose parent is not an
  // object, makes the package Invalid.
  for (const char* key : {"model", "state", "scene", "objects"}) {
    objects = member(*objects, key);
    if (!objects) return Fail(LibraryError::Invalid);
  }
  const auto* list = std::get_if<JsonArray>(&objects->value);
  if (!list || list->size() > kMaxManifestObjects) return Fail(LibraryError::Invalid);
  std::uint64_t area_total = 0;
  for (const auto& object : *list) {
    // Only a non-negative integer level is checked; loading copes with others.
    if (const auto* level = as_u64(member(object, "subdivisionLevel")); level && *level > kMaxSubdivisionLevel)
      return Fail(LibraryError::Invalid);
    const JsonValue* uv = member(object, "uvWorkspace");
    const JsonValue* atlas = uv ? member(*uv, "materialAtlas") : nullptr;
    // An object without an atlas, or with a null one, adds nothing to the area.
    if (!atlas || atlas->is_null()) continue;
    const auto* width = as_u64(member(*atlas, "width"));
    const auto* height = as_u64(member(*atlas, "height"));
    // Once an atlas is present, both sides must be unsigned integers; a missing side is an error
    // and not zero.
    if (!width || !height) return Fail(LibraryError::Invalid);
    if (*width < 1 || *width > kMaxAtlasSide || *height < 1 || *height > kMaxAtlasSide)
      return Fail(LibraryError::Invalid);
    area_total += *width * *height;  // both at most 4096: no overflow
    // Tested after each addition, so the sum never gets further past the limit than one atlas.
    if (area_total > kMaxAtlasArea) return Fail(LibraryError::Invalid);
  }
  return {};
}

// Estimates faces after subdivision by counting four for each face at each level: 6 faces at level
// 2 become 24, then 96. Both the product and the sum stop at the largest 64-bit value, so a huge
// scene cannot wrap round to a small count.
std::uint64_t count_evaluated_faces(std::span<const SceneObject> objects) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 0;
  for (const auto& object : objects) {
    std::uint64_t faces = object.mesh.faces.size();
    // Once faces reaches kMax it stays there, as kMax is itself above kMax / 4.
    for (unsigned level = 0; level < object.subdivision_level; ++level) faces = faces > kMax / 4 ? kMax : faces * 4;
    total = total > kMax - faces ? kMax : total + faces;
  }
  return total;
}

// The order matters: the limits hold down the cost of loading, and the face count needs the loaded
// meshes. prepare_publication applies this same check to a package before upload.
std::expected<CheckedPackage, LibraryError> check_library_package(std::span<const std::uint8_t> bytes) {
  if (auto limits = check_package_limits(bytes); !limits) return Fail(limits.error());
  auto document = format::load_package(bytes);
  if (!document) return Fail(LibraryError::Invalid);
  auto state = format::read_editor_state(bytes);
  if (!state) return Fail(LibraryError::Invalid);
  if (count_evaluated_faces(document->objects) > kMaxEvaluatedFaces) return Fail(LibraryError::Invalid);
  return CheckedPackage{std::move(*document), std::move(*state)};
}

std::expected<LibraryOutcome, LibraryError> run_library_job(LibraryClient& client, const LibraryJob& job,
                                                            const BrowserOpener& open_in_browser,
                                                            const SignInTimings& timings) {
  // job.cancel must point to a flag that outlives this call.
  const CancelFlag& cancel = *job.cancel;
  return std::visit(
      [&](const auto& request) -> std::expected<LibraryOutcome, LibraryError> {
        using T = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<T, request::SignIn>) {
          return run_sign_in(client, request.provider, cancel, open_in_browser, timings);
        } else if constexpr (std::is_same_v<T, request::List>) {
          auto records = list_publications(client, request.query, request.page, cancel);
          if (!records) return Fail(records.error());
          // The query and page are copied from the request into the outcome beside the records.
          return outcome::Page{request.query, std::move(*records), request.page};
        } else if constexpr (std::is_same_v<T, request::SignOut>) {
          // Signed out here whatever happens; the message says when the
          // back end could not be told to end the session.
          if (!sign_out(client, cancel)) return outcome::Status{"library-signed-out-locally"};
          return outcome::Status{"library-signed-out"};
        } else if constexpr (std::is_same_v<T, request::Download>) {
          // The false asks for the package itself; the thumbnail branch passes true.
          auto bytes = download_library_file(client, request.record, false, cancel);
          if (!bytes) return Fail(bytes.error());
          auto checked = check_library_package(*bytes);
          if (!checked) return Fail(checked.error());
          return outcome::Downloaded{std::move(*bytes), std::move(checked->document), request.merge,
                                     std::move(checked->editor_state)};
        } else if constexpr (std::is_same_v<T, request::Thumbnail>) {
          auto bytes = download_library_file(client, request.record, true, cancel);
          if (!bytes) return Fail(bytes.error());
          return outcome::ThumbnailImage{to_string(request.record.id), std::move(*bytes)};
        } else if constexpr (std::is_same_v<T, request::Publish>) {
          // The prepared package travels in job.upload, apart from the request, so a publish job
          // without it cannot run.
          if (!job.upload) return Fail(LibraryError::Invalid);
          const auto& upload = *job.upload;
          auto published = publish_project(client, upload.publication, upload.package, upload.thumbnail, cancel);
          if (!published) return Fail(published.error());
          // The id comes from the draft that was sent, not from the server's reply.
          return outcome::Published{upload.publication.document_id};
        } else if constexpr (std::is_same_v<T, request::Delete>) {
          auto deleted = delete_publication(client, request.record, cancel);
          if (!deleted) return Fail(deleted.error());
          return outcome::Status{"library-deleted"};
        } else {
          // A request type with no branch above ends as Cancelled.
          return Fail(LibraryError::Cancelled);
        }
      },
      job.request);
}

}  // namespace rulka::library
