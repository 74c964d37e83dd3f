#pragma once
// The library's wire records: what the program keeps of the back end's JSON
// answers. They are only read, never written. Each type reads from its JSON
// object form (keys named as the fields) or from an array holding the fields
// in declaration order. Every field is required; a null never stands for a
// missing one.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/core/document/json_value.hpp"

namespace rulka::library {

// One published project as the library lists it. `status` reads "published"
// once the upload is complete; anything else is unfinished or withdrawn.
struct Record {
  std::string status;
  Uuid id;
  Uuid owner_id;
  Uuid document_id;
  std::string title;
  std::string author;
  std::string summary;
  std::vector<std::string> tags;  // in the order received
  std::string created_at;         // as the back end writes it, not parsed
  std::string modified_at;
  std::string license;
  std::string package_path;    // "<owner>/<publication>/project.astevarulka" in "rulka-public"
  std::string thumbnail_path;  // "<owner>/<publication>/thumbnail.png" in "rulka-thumbnails"
  std::uint64_t byte_size = 0;
  std::string sha256;  // lower-case hex of the package
  friend bool operator==(const Record&, const Record&) = default;
};

inline Record clone_library_record(const Record& record) { return record; }

struct User {
  Uuid id;
  friend bool operator==(const User&, const User&) = default;
};

// The tokens of a signed-in user. Secrets: kept in memory only, never
// written to a file, a log or the screen.
struct Session {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_in = 0;  // seconds from the arrival of the reply
  User user;
  friend bool operator==(const Session&, const Session&) = default;
};

// Carries nothing: every caller maps a failed read to an error kind of its own.
struct ReadError {
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

std::expected<Record, ReadError> deserialize_record(const JsonValue& value);
// A JSON array of records, in array order; the first bad element fails all.
std::expected<std::vector<Record>, ReadError> deserialize_record_list(const JsonValue& value);
std::expected<Session, ReadError> deserialize_session(const JsonValue& value);

// The four UUID text forms the records accept: 32 digits, hyphenated (36),
// braced (38) and "urn:uuid:" + hyphenated (45); hex digits of either case.
std::optional<Uuid> parse_record_uuid(std::string_view text);

}  // namespace rulka::library
