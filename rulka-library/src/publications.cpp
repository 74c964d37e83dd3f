#include "rulka/library/publications.hpp"

#include <algorithm>
#include <utility>

#include "rulka/library/auth.hpp"

namespace rulka::library {
namespace {

std::string storage_folder(const Uuid& owner, const Uuid& publication) {
  return to_string(owner) + "/" + to_string(publication);
}

// A finalize reply names publications to delete; only the caller's own
// earlier versions of the same document qualify, with the paths their ids
// give, so a faulty or hostile reply cannot steer the deletes elsewhere.
bool is_superseded_publication(const Record& record, const Uuid& user, const Uuid& new_id, const Uuid& document_id) {
  if (record.owner_id != user || record.id == new_id || record.document_id != document_id) return false;
  const std::string folder = storage_folder(record.owner_id, record.id);
  return record.package_path == folder + "/" + std::string(kPackageObject) &&
         record.thumbnail_path == folder + "/" + std::string(kThumbnailObject);
}

JsonValue id_body(const Uuid& id) {
  JsonObject body;
  body["publication_id"] = to_string(id);
  return body;
}

JsonValue prefixes_body(const std::string& path) {
  JsonObject body;
  body["prefixes"] = JsonArray{JsonValue(path)};
  return body;
}

// The draft's JSON object (keys as the fields, the id as hyphenated text).
JsonValue publication_draft_json(const PublicationDraft& draft) {
  JsonObject object;
  object["title"] = draft.title;
  object["author"] = draft.author;
  object["summary"] = draft.summary;
  JsonArray tags;
  for (const auto& tag : draft.tags) tags.emplace_back(tag);
  object["tags"] = std::move(tags);
  object["license"] = draft.license;
  object["document_id"] = to_string(draft.document_id);
  return object;
}

// A storage path the downloads accept: exactly two "/", only ASCII letters,
// digits, "-", "." and "/", and no "..".
bool is_valid_storage_path(std::string_view path) {
  if (std::count(path.begin(), path.end(), '/') != 2) return false;
  if (path.find("..") != std::string_view::npos) return false;
  for (char c : path) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::expected<std::vector<Record>, LibraryError> list_publications(LibraryClient& client, std::string_view search_text,
                                                                   std::uint64_t page_number,
                                                                   const CancelFlag& cancel) {
  // A session the back end would not renew is dropped; one that could not
  // be renewed for now (no network) stays, and this page goes without it.
  std::optional<Session> kept;
  if (client.session) {
    auto refreshed = refresh_session(client, cancel);
    if (!refreshed) {
      if (refreshed.error() == LibraryError::Cancelled) return std::unexpected(LibraryError::Cancelled);
      if (!is_refusal(refreshed.error())) kept = std::exchange(client.session, std::nullopt);
    }
  }
  JsonObject body;
  body["search_text"] = std::string(search_text);
  body["page_number"] = page_number;
  auto reply =
      call_library_json(client, "POST", "/rest/v1/rpc/rulka_library_list", JsonValue(std::move(body)), cancel, true);
  if (kept) client.session = std::move(kept);
  if (!reply) return std::unexpected(reply.error());
  auto records = deserialize_record_list(*reply);
  if (!records || records->size() > kListPageSize) return std::unexpected(LibraryError::Invalid);
  return std::move(*records);
}

namespace {

// Runs one step of a signed-in job. A step the back end refuses for its
// token (401: expired, or refused since the last refresh) is repeated once
// after a refresh; a step that may take `ahead` seconds refreshes first
// when the session would run out meanwhile.
template <typename Step>
auto signed_in_step(LibraryClient& client, std::uint64_t ahead, const CancelFlag& cancel, const Step& step)
    -> decltype(step()) {
  if (auto refreshed = refresh_session_ahead(client, ahead, cancel); !refreshed)
    return std::unexpected(refreshed.error());
  auto result = step();
  if (result || result.error() != LibraryError::Auth || !client.session) return result;
  const ServerRefusal refusal = client.last_refusal;
  if (auto renewed = renew_session(client, cancel); !renewed) {
    // The step's own refusal is what the user sees.
    client.last_refusal = refusal;
    return std::unexpected(LibraryError::Auth);
  }
  return step();
}

}  // namespace

std::expected<void, LibraryError> publish_project(LibraryClient& client, const PublicationDraft& draft,
                                                  std::vector<std::uint8_t> package,
                                                  std::vector<std::uint8_t> thumbnail, const CancelFlag& cancel) {
  if (auto refreshed = refresh_session(client, cancel); !refreshed) return refreshed;
  if (package.size() > kPackageLimit || thumbnail.size() > kThumbnailLimit) return std::unexpected(LibraryError::Quota);

  JsonObject reserve;
  reserve["publication"] = publication_draft_json(draft);
  const JsonValue reserve_body(std::move(reserve));
  auto reserved = signed_in_step(client, 0, cancel, [&] {
    return call_library_json(client, "POST", "/rest/v1/rpc/rulka_library_reserve", reserve_body, cancel);
  });
  if (!reserved) return std::unexpected(reserved.error());
  const auto* id_text = std::get_if<std::string>(&reserved->value);
  const auto publication_id = id_text ? parse_record_uuid(*id_text) : std::nullopt;
  if (!publication_id) return std::unexpected(LibraryError::Invalid);
  if (!client.session) return std::unexpected(LibraryError::Auth);
  const Uuid user = client.session->user.id;
  const std::string digest = sha256_hex(package);
  const std::string folder = storage_folder(user, *publication_id);

  // A publish that fails from here on takes its reservation back (with what
  // was uploaded), so it neither counts against the quota nor lingers; the
  // back end refuses to remove one that was published after all.
  const auto give_up = [&](LibraryError error) -> std::expected<void, LibraryError> {
    const ServerRefusal refusal = client.last_refusal;
    if (client.session) {
      CancelFlag keep_going{false};
      (void)call_library_json(client, "POST", "/rest/v1/rpc/rulka_library_remove", id_body(*publication_id),
                              keep_going);
    }
    client.last_refusal = refusal;
    return std::unexpected(error);
  };

  struct Upload {
    std::string_view bucket, object, content_type;
    std::vector<std::uint8_t>* bytes;
  };
  const Upload uploads[] = {{kPackageBucket, kPackageObject, "application/octet-stream", &package},
                            {kThumbnailBucket, kThumbnailObject, "image/png", &thumbnail}};
  for (const auto& upload : uploads) {
    const std::string path =
        "/storage/v1/object/" + std::string(upload.bucket) + "/" + folder + "/" + std::string(upload.object);
    auto request = build_library_request(client, "POST", path);
    request.headers.emplace_back("Content-Type", std::string(upload.content_type));
    request.body = std::move(*upload.bytes);
    request.time_limit = TimeLimit::WithoutProgress;
    // Storing the same object again replaces it.
    request.repeatable = true;
    // How long it may take at worst: at the back end's least rate.
    const std::uint64_t ahead = request.body.size() / kLibraryMinimumBytesPerSecond;
    auto sent = signed_in_step(client, ahead, cancel, [&] {
      // The headers of the session as it is now, a refreshed one's too.
      auto fresh = build_library_request(client, "POST", path);
      fresh.headers.emplace_back("Content-Type", std::string(upload.content_type));
      request.headers = std::move(fresh.headers);
      return send_capped(client, request, kUploadReplyCap, cancel);
    });
    if (!sent) return give_up(sent.error());
  }

  JsonObject finalize;
  finalize["publication_id"] = to_string(*publication_id);
  finalize["digest"] = digest;
  const JsonValue finalize_body(std::move(finalize));
  // The back end answers a finalize sent again as it did the first time.
  auto finalized = signed_in_step(client, 0, cancel, [&] {
    return call_library_json(client, "POST", "/rest/v1/rpc/rulka_library_finalize", finalize_body, cancel, true);
  });
  if (!finalized && finalized.error() == LibraryError::Network) {
    // The answer may have been lost after the back end published.
    auto again = call_library_json(client, "POST", "/rest/v1/rpc/rulka_library_finalize", finalize_body, cancel);
    if (again) finalized = std::move(again);
  }
  if (!finalized) return give_up(finalized.error());
  auto superseded = deserialize_record_list(*finalized);
  if (!superseded) return std::unexpected(LibraryError::Invalid);
  for (const auto& record : *superseded) {
    if (!client.session || !is_superseded_publication(record, user, *publication_id, draft.document_id)) continue;
    (void)delete_publication(client, record, cancel);
  }
  return {};
}

std::expected<void, LibraryError> delete_publication(LibraryClient& client, const Record& record,
                                                     const CancelFlag& cancel) {
  if (auto refreshed = refresh_session(client, cancel); !refreshed) return refreshed;
  if (auto r =
          call_library_json(client, "POST", "/rest/v1/rpc/rulka_library_withdraw", id_body(record.id), cancel, true);
      !r)
    return std::unexpected(r.error());
  if (auto r = call_library_json(client, "DELETE", "/storage/v1/object/" + std::string(kPackageBucket),
                                 prefixes_body(record.package_path), cancel, true);
      !r)
    return std::unexpected(r.error());
  if (auto r = call_library_json(client, "DELETE", "/storage/v1/object/" + std::string(kThumbnailBucket),
                                 prefixes_body(record.thumbnail_path), cancel, true);
      !r)
    return std::unexpected(r.error());
  if (auto r = call_library_json(client, "POST", "/rest/v1/rpc/rulka_library_remove", id_body(record.id), cancel); !r)
    return std::unexpected(r.error());
  return {};
}

std::expected<std::vector<std::uint8_t>, LibraryError> download_library_file(LibraryClient& client,
                                                                             const Record& record, bool thumbnail,
                                                                             const CancelFlag& cancel) {
  const std::string& path = thumbnail ? record.thumbnail_path : record.package_path;
  if (!is_valid_storage_path(path)) return std::unexpected(LibraryError::Invalid);
  const std::string_view bucket = thumbnail ? kThumbnailBucket : kPackageBucket;
  auto request = build_library_request(client, "GET", "/storage/v1/object/public/" + std::string(bucket) + "/" + path);
  request.time_limit = TimeLimit::WithoutProgress;
  request.repeatable = true;
  auto bytes = send_capped(client, request, thumbnail ? kThumbnailLimit : kPackageLimit, cancel);
  if (!bytes || thumbnail) return bytes;
  if (bytes->size() != record.byte_size || sha256_hex(*bytes) != record.sha256)
    return std::unexpected(LibraryError::Invalid);
  return bytes;
}

}  // namespace rulka::library
