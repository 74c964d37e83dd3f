/*
 * Talks to an S3-style bucket over libcurl. Each public request method sets up an Exchange on its
 * stack, and perform sends it as one signed request and hands back the HTTP status. The callers
 * judge that status, because a 404 means one thing to get and another to remove. Exchange's
 * callbacks feed an upload from its spool file and steer a reply to the caller's sink or into a
 * short error text. Handles are shared through idle_, and mutex_ is held just to take or return
 * one, so requests can run side by side.
 */
#include "object_store.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <memory>

#include "rulka/base/codec.hpp"

namespace rulka::library_server {
namespace {

// The SHA-256 of nothing: what bodiless requests declare.
constexpr const char* kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::size_t kPiece = 64 << 10;
constexpr std::size_t kErrorBodyLimit = 4096;

// SHA-256 over bytes given piece by piece, in lower-case hex at the end.
class Sha256Stream {
 public:
  Sha256Stream() : context_(EVP_MD_CTX_new()) {
    // ok_ gathers failures: once a step is refused, later pieces are skipped and hex() gives
    // nullopt, so callers need to check the end alone.
    ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
  }
  void add(const char* data, std::size_t size) { ok_ = ok_ && EVP_DigestUpdate(context_.get(), data, size) == 1; }
  // Finalizes the context, so a stream gives its digest once.
  std::optional<std::string> hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return std::nullopt;
    return to_hex(std::span<const std::uint8_t>(digest, length));
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context_;
  bool ok_ = false;
};

// The error code of an S3 error reply ("<Code>NoSuchBucket</Code>").
std::string error_code(const std::string& body) {
  const auto start = body.find("<Code>");
  const auto end = start == std::string::npos ? start : body.find("</Code>", start);
  // The distance counts the six characters of the opening tag, so a code of up to 64 passes:
  // NoSuchBucket gives 6 + 12 = 18.
  if (end == std::string::npos || end - start > 70) return "";
  // The leading space lets callers append the result straight after the status number; no code
  // adds nothing.
  std::string code = " ";
  code.append(body, start + 6, end - start - 6);
  return code;
}

}  // namespace

std::optional<std::string> sha256_hex(const SpoolFile& file) {
  Sha256Stream digest;
  std::string piece(kPiece, '\0');
  for (std::uint64_t offset = 0; offset < file.size();) {
    const long n = file.read_at(offset, piece.data(), piece.size());
    // A short read is fine, since the offset moves by what came. Zero before the end must fail, or
    // the loop would never finish.
    if (n <= 0) return std::nullopt;
    digest.add(piece.data(), static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return digest.hex();
}

// What one request sends and receives.
struct ObjectStore::Exchange {
  CURL* handle = nullptr;
  const SpoolFile* upload = nullptr;
  std::uint64_t sent = 0;
  const Sink* sink = nullptr;
  // Set when this side ended the transfer; perform then returns the status instead of curl's write
  // error.
  bool sink_refused = false;
  std::string error_body;  // of a reply that is not 200, cut short

  // Called from libcurl's C frames: an exception must not cross them, so
  // one from the sink or an allocation aborts the transfer instead.
  static std::size_t read(char* out, std::size_t size, std::size_t count, void* user) noexcept {
    auto& x = *static_cast<Exchange*>(user);
    const long n = x.upload->read_at(x.sent, out, size * count);
    // Zero tells curl the body is over. A negative count needs the abort code, since cast to a
    // size it would be enormous.
    if (n < 0) return CURL_READFUNC_ABORT;
    x.sent += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
  static std::size_t write(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& x = *static_cast<Exchange*>(user);
    try {
      const std::size_t n = size * count;
      long status = 0;
      // The status arrives before the body, so a reply can be sorted here: a 200 goes to the sink,
      // if there is one.
      curl_easy_getinfo(x.handle, CURLINFO_RESPONSE_CODE, &status);
      if (status == 200 && x.sink) {
        if ((*x.sink)(data, n)) return n;
        x.sink_refused = true;
        return CURL_WRITEFUNC_ERROR;
      }
      // With 4000 bytes held, a piece of 500 adds 96. The rest is dropped but reported as taken,
      // or curl would fail the transfer.
      if (x.error_body.size() < kErrorBodyLimit)
        x.error_body.append(data, std::min(n, kErrorBodyLimit - x.error_body.size()));
      return n;
    } catch (...) {
      x.sink_refused = true;
      return CURL_WRITEFUNC_ERROR;
    }
  }
};

ObjectStore::ObjectStore(ObjectStoreSettings settings) : settings_(std::move(settings)) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

ObjectStore::~ObjectStore() {
  for (void* h : idle_) curl_easy_cleanup(static_cast<CURL*>(h));
}

// Returns whatever status came; an error means the transfer itself failed. After a refusal by the
// sink it still returns the status, so get must look at the flags. An empty key addresses the
// bucket itself.
std::expected<long, StoreFailure> ObjectStore::perform(const char* method, const std::string& key,
                                                       const std::string& sha256, Exchange& x) {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      x.handle = static_cast<CURL*>(idle_.back());
      idle_.pop_back();
    }
  }
  if (!x.handle) x.handle = curl_easy_init();
  if (!x.handle) return std::unexpected(StoreFailure{0, "out of memory"});
  CURL* h = x.handle;
  // Clears the options but keeps the open connections, for which handles are pooled.
  curl_easy_reset(h);
  const std::string url = settings_.endpoint + "/" + settings_.bucket + (key.empty() ? "" : "/" + key);
  const std::string signing = "aws:amz:" + settings_.region + ":s3";
  // Curl signs with the digest given here instead of working one out. It does not copy the list,
  // which must live until the transfer ends.
  curl_slist* headers = curl_slist_append(nullptr, ("x-amz-content-sha256: " + sha256).c_str());
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // The signature is made for this host, so a redirect comes back as its 3xx status, which the
  // callers report as a failure.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(h, CURLOPT_AWS_SIGV4, signing.c_str());
  curl_easy_setopt(h, CURLOPT_USERNAME, settings_.key_id.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, settings_.secret.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // A transfer that stalls is given up well before the hour after which an
  // object whose row never came is removed.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
  // Caps even a steady transfer: 20 MiB must average about 23 KiB a second to fit.
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 900L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  const std::string verb = method;
  if (verb == "PUT") {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // Without a size curl would send the body with no declared length.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(x.upload->size()));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &Exchange::read);
    curl_easy_setopt(h, CURLOPT_READDATA, &x);
  } else if (verb == "HEAD") {
    // HEAD as a mere custom verb would leave curl waiting for a body that never comes.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (verb != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
  }
  const CURLcode code = curl_easy_perform(h);
  curl_slist_free_all(headers);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Nothing secret stays in a kept handle's options once it is reset.
  curl_easy_reset(h);
  if (code == CURLE_OK) {
    std::lock_guard lock(mutex_);
    // A handle is created just when none is idle, so the list grows no longer than the peak of
    // simultaneous requests. One whose transfer failed is dropped with its connection.
    idle_.push_back(h);
  } else {
    curl_easy_cleanup(h);
  }
  x.handle = nullptr;
  // The address goes with a failure to reach the store, so the log says
  // where it looked; it holds no secret.
  if (code != CURLE_OK && !x.sink_refused)
    return std::unexpected(StoreFailure{status, std::string(method) + " " + url + ": " + curl_easy_strerror(code)});
  return status;
}

std::expected<void, StoreFailure> ObjectStore::check_bucket() {
  Exchange x;
  auto status = perform("HEAD", "", kEmptySha256, x);
  if (!status) return std::unexpected(status.error());
  if (*status != 200)
    return std::unexpected(StoreFailure{*status, "bucket " + settings_.bucket + ": HTTP " + std::to_string(*status)});
  return {};
}

std::expected<void, StoreFailure> ObjectStore::put(const std::string& key, const SpoolFile& body,
                                                   const std::string& sha256) {
  Exchange x;
  x.upload = &body;
  auto status = perform("PUT", key, sha256, x);
  if (!status) return std::unexpected(status.error());
  if (*status != 200)
    return std::unexpected(
        StoreFailure{*status, "PUT " + key + ": HTTP " + std::to_string(*status) + error_code(x.error_body)});
  return {};
}

// Bytes reach the sink before the digest is known, so on a failure the caller must discard what it
// kept.
std::expected<bool, StoreFailure> ObjectStore::get(const std::string& key, std::uint64_t size,
                                                   const std::string& sha256, const Sink& sink) {
  Sha256Stream digest;
  std::uint64_t received = 0;
  bool too_long = false;
  const Sink checked = [&](const char* data, std::size_t n) {
    // Counted first: with a size of 10 and pieces of 8 and 4, the second makes 12 and none of it
    // reaches the sink.
    received += n;
    if (received > size) {
      too_long = true;
      return false;
    }
    digest.add(data, n);
    return sink(data, n);
  };
  Exchange x;
  x.sink = &checked;
  auto status = perform("GET", key, kEmptySha256, x);
  if (!status) return std::unexpected(status.error());
  const std::string what = "GET " + key + ": ";
  // Tested before sink_refused, which is set in this case too: this is a mismatch, the other a
  // failure to keep the bytes.
  if (too_long) return std::unexpected(StoreFailure{*status, what + "longer than its record", true});
  if (x.sink_refused) return std::unexpected(StoreFailure{*status, what + "the body could not be kept"});
  if (*status == 404) return false;
  if (*status != 200)
    return std::unexpected(StoreFailure{*status, what + "HTTP " + std::to_string(*status) + error_code(x.error_body)});
  // A body cut short shows up here. A failed hash gives nullopt, which equals no string and so
  // counts as a mismatch.
  if (received != size || digest.hex() != sha256)
    return std::unexpected(StoreFailure{*status, what + "differs from its record", true});
  return true;
}

std::expected<void, StoreFailure> ObjectStore::remove(const std::string& key) {
  Exchange x;
  auto status = perform("DELETE", key, kEmptySha256, x);
  if (!status) return std::unexpected(status.error());
  // Accepting 404 lets the same removal be repeated after a crash.
  if (*status != 204 && *status != 200 && *status != 404)
    return std::unexpected(
        StoreFailure{*status, "DELETE " + key + ": HTTP " + std::to_string(*status) + error_code(x.error_body)});
  return {};
}

}  // namespace rulka::library_server
