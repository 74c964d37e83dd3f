#pragma once
// Objects in a bucket of an S3-compatible store: path-style requests over
// libcurl, signed with AWS Signature Version 4. Bodies move between the
// store and spool files in pieces, never whole in memory.
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "https_server.hpp"

namespace rulka::library_server {

struct ObjectStoreSettings {
  std::string endpoint;  // scheme, host and port, and a path prefix if any
  std::string bucket;
  std::string region;
  std::string key_id;
  std::string secret;
};

// A request that failed, for the server's log: the store's HTTP status (0:
// no answer) and its error code or curl's complaint. Never the secret.
struct StoreFailure {
  long status = 0;
  std::string message;
  bool mismatch = false;  // the bytes differ from what their record says
};

// The SHA-256 of a spool file's bytes in lower-case hex; nothing when it
// cannot be read back.
std::optional<std::string> sha256_hex(const SpoolFile& file);

class ObjectStore {
 public:
  explicit ObjectStore(ObjectStoreSettings settings);
  ~ObjectStore();
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  // Whether the bucket is there and answers to the key.
  std::expected<void, StoreFailure> check_bucket();
  // Writes `body` under `key`; the store checks the bytes against `sha256`.
  std::expected<void, StoreFailure> put(const std::string& key, const SpoolFile& body, const std::string& sha256);
  // Hands the object's bytes to `sink` piece by piece (a false answer stops
  // the transfer and fails it); false when there is no such object. Bytes
  // of another length or digest than `size` and `sha256` fail it too.
  using Sink = std::function<bool(const char* data, std::size_t size)>;
  std::expected<bool, StoreFailure> get(const std::string& key, std::uint64_t size, const std::string& sha256,
                                        const Sink& sink);
  // Removes the object; one that is gone already counts as removed.
  std::expected<void, StoreFailure> remove(const std::string& key);

 private:
  struct Exchange;
  // The status of one request, or why it got none.
  std::expected<long, StoreFailure> perform(const char* method, const std::string& key, const std::string& sha256,
                                            Exchange& exchange);

  ObjectStoreSettings settings_;
  std::mutex mutex_;
  std::vector<void*> idle_;  // curl handles kept for their open connections
};

}  // namespace rulka::library_server
