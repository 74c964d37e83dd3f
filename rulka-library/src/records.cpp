/*
 * Turns parsed JSON replies into Record, User and Session values. Each of these types has a table
 * that pairs a JSON key with a reader for one member, and read_fields walks that table for both
 * the object and the array form. A reader reports a mismatch as false, which fails the whole value
 * with ReadError, so a caller gets a completely read value or none. A session reads its nested
 * user through the same path.
 */
#include "rulka/library/records.hpp"

#include <array>

namespace rulka::library {
namespace {

// Declared ahead because the session table calls it, while its definition needs the user table and
// so comes later.
std::expected<User, ReadError> deserialize_user(const JsonValue& value);

using ReadFail = std::unexpected<ReadError>;

bool read_text(const JsonValue& value, std::string& out) {
  const auto* text = std::get_if<std::string>(&value.value);
  if (!text) return false;
  out = *text;
  return true;
}

bool read_uuid(const JsonValue& value, Uuid& out) {
  const auto* text = std::get_if<std::string>(&value.value);
  if (!text) return false;
  const auto id = parse_record_uuid(*text);
  if (!id) return false;
  out = *id;
  return true;
}

// Matches just the unsigned 64-bit alternative of the JSON value; a number held as another
// alternative is refused, not converted.
bool read_u64(const JsonValue& value, std::uint64_t& out) {
  const auto* n = std::get_if<std::uint64_t>(&value.value);
  if (!n) return false;
  out = *n;
  return true;
}

bool read_tags(const JsonValue& value, std::vector<std::string>& out) {
  const auto* array = std::get_if<JsonArray>(&value.value);
  if (!array) return false;
  // Collected apart from `out`, so one element that is not a string leaves the caller's list
  // untouched.
  std::vector<std::string> tags;
  tags.reserve(array->size());
  for (const auto& element : *array) {
    const auto* text = std::get_if<std::string>(&element.value);
    if (!text) return false;
    tags.push_back(*text);
  }
  out = std::move(tags);
  return true;
}

// A field of a record type: its JSON key and how to read it into `T`.
template <typename T>
struct Field {
  const char* key;
  // A plain function pointer: the table lambdas convert to it because they capture nothing, so a
  // reader cannot carry state.
  bool (*read)(const JsonValue&, T&);
};

// Reads either form of a record type: an object with every key of `fields`
// (other keys skipped), or an array of exactly the fields in order.
template <typename T, std::size_t N>
std::expected<T, ReadError> read_fields(const JsonValue& value, const std::array<Field<T>, N>& fields) {
  T out{};
  if (const auto* object = std::get_if<JsonObject>(&value.value)) {
    for (const auto& field : fields) {
      const auto it = object->find(field.key);
      // A missing key fails like a wrong type does; no field is optional.
      if (it == object->end() || !field.read(it->second, out)) return ReadFail(ReadError{});
    }
    return out;
  }
  if (const auto* array = std::get_if<JsonArray>(&value.value)) {
    // For a record this means exactly 15 elements; 14 or 16 are refused.
    if (array->size() != N) return ReadFail(ReadError{});
    for (std::size_t i = 0; i < N; ++i)
      if (!fields[i].read((*array)[i], out)) return ReadFail(ReadError{});
    return out;
  }
  return ReadFail(ReadError{});
}

// The row order is the element order of the array form: element 0 is the status, element 13 the
// byte size. Moving a row changes how arrays are read, while objects are looked up by key. Keep
// the count equal to the rows, since surplus entries would hold null reader pointers.
const std::array<Field<Record>, 15> kRecordFields{{
    {"status", [](const JsonValue& v, Record& r) { return read_text(v, r.status); }},
    {"id", [](const JsonValue& v, Record& r) { return read_uuid(v, r.id); }},
    {"owner_id", [](const JsonValue& v, Record& r) { return read_uuid(v, r.owner_id); }},
    {"document_id", [](const JsonValue& v, Record& r) { return read_uuid(v, r.document_id); }},
    {"title", [](const JsonValue& v, Record& r) { return read_text(v, r.title); }},
    {"author", [](const JsonValue& v, Record& r) { return read_text(v, r.author); }},
    {"summary", [](const JsonValue& v, Record& r) { return read_text(v, r.summary); }},
    {"tags", [](const JsonValue& v, Record& r) { return read_tags(v, r.tags); }},
    {"created_at", [](const JsonValue& v, Record& r) { return read_text(v, r.created_at); }},
    {"modified_at", [](const JsonValue& v, Record& r) { return read_text(v, r.modified_at); }},
    {"license", [](const JsonValue& v, Record& r) { return read_text(v, r.license); }},
    {"package_path", [](const JsonValue& v, Record& r) { return read_text(v, r.package_path); }},
    {"thumbnail_path", [](const JsonValue& v, Record& r) { return read_text(v, r.thumbnail_path); }},
    {"byte_size", [](const JsonValue& v, Record& r) { return read_u64(v, r.byte_size); }},
    {"sha256", [](const JsonValue& v, Record& r) { return read_text(v, r.sha256); }},
}};

const std::array<Field<User>, 1> kUserFields{{
    {"id", [](const JsonValue& v, User& u) { return read_uuid(v, u.id); }},
}};

const std::array<Field<Session>, 4> kSessionFields{{
    {"access_token", [](const JsonValue& v, Session& s) { return read_text(v, s.access_token); }},
    {"refresh_token", [](const JsonValue& v, Session& s) { return read_text(v, s.refresh_token); }},
    {"expires_in", [](const JsonValue& v, Session& s) { return read_u64(v, s.expires_in); }},
    {"user",
     [](const JsonValue& v, Session& s) {
       // Takes either form by itself, so a session object may hold its user as an array.
       auto user = deserialize_user(v);
       if (!user) return false;
       s.user = *user;
       return true;
     }},
}};

}  // namespace

// The prefix has 9 characters and a hyphenated id 36, hence the 45 below.
std::optional<Uuid> parse_record_uuid(std::string_view text) {
  // parse_uuid also takes "urn:uuid:" with 32 digits; the records do not.
  if (text.starts_with("urn:uuid:") && text.size() != 45) return std::nullopt;
  return parse_uuid(text);
}

std::expected<Record, ReadError> deserialize_record(const JsonValue& value) {
  return read_fields(value, kRecordFields);
}

// One unreadable element fails the whole list, so publish_project deletes nothing on a partly
// readable reply. An empty array gives an empty list.
std::expected<std::vector<Record>, ReadError> deserialize_record_list(const JsonValue& value) {
  const auto* array = std::get_if<JsonArray>(&value.value);
  if (!array) return ReadFail(ReadError{});
  std::vector<Record> records;
  records.reserve(array->size());
  for (const auto& element : *array) {
    auto record = deserialize_record(element);
    if (!record) return ReadFail(ReadError{});
    records.push_back(std::move(*record));
  }
  return records;
}

namespace {

std::expected<User, ReadError> deserialize_user(const JsonValue& value) { return read_fields(value, kUserFields); }

}  // namespace

std::expected<Session, ReadError> deserialize_session(const JsonValue& value) {
  return read_fields(value, kSessionFields);
}

}  // namespace rulka::library
