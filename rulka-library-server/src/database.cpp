#include "rulka/library_server/database.hpp"

#include <poll.h>

#include <algorithm>

#include <cstring>
#include <utility>

#include "rulka/base/codec.hpp"

namespace rulka::library_server {

DbParam text_param(std::string value) { return DbParam{std::move(value), false}; }
DbParam bytes_param(std::string value) { return DbParam{std::move(value), true}; }
DbParam null_param() { return DbParam{}; }

namespace {

// Connects with the keyword/value pairs; a connection that failed comes
// back unconnected when `keep_if_down`, else as an error.
std::expected<PGconn*, std::string> connect(std::vector<std::pair<std::string, std::string>> settings,
                                            bool keep_if_down) {
  settings.emplace_back("application_name", "rulka-library-server");
  std::vector<const char*> keys;
  std::vector<const char*> values;
  for (const auto& [key, value] : settings) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* connection = PQconnectdbParams(keys.data(), values.data(), 0);
  if (!connection) return std::unexpected("database connection failed: out of memory");
  // Notices (the server's farewell to a connection it ends, among them) are
  // not for the log.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  // An error that ends the connection (a panic of the server) comes back
  // as text alone, without its fields; the code must be in that text.
  PQsetErrorVerbosity(connection, PQERRORS_VERBOSE);
  if (PQstatus(connection) != CONNECTION_OK && !keep_if_down) {
    std::string error = PQerrorMessage(connection);
    PQfinish(connection);
    return std::unexpected("database connection failed: " + error);
  }
  return connection;
}

constexpr const char* kSessionOptions = "-c client_min_messages=warning";

}  // namespace

std::expected<DbConnection, std::string> DbConnection::open(const std::string& socket_dir, std::uint16_t port,
                                                            const std::string& database, const std::string& user) {
  std::vector<std::pair<std::string, std::string>> settings = {{"host", socket_dir},
                                                               {"port", std::to_string(port)},
                                                               {"dbname", database},
                                                               {"connect_timeout", "10"},
                                                               {"options", kSessionOptions}};
  if (!user.empty()) settings.emplace_back("user", user);
  auto connection = connect(std::move(settings), false);
  if (!connection) return std::unexpected(connection.error());
  return DbConnection(*connection);
}

std::expected<DbConnection, std::string> DbConnection::open_read_only(const std::string& conninfo,
                                                                      const std::string& database,
                                                                      const std::string& user, bool keep_if_down) {
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &error);
  if (!parsed) {
    // The text may hold a password: only libpq's own complaint is told.
    std::string message = error ? error : "out of memory";
    PQfreemem(error);
    return std::unexpected("bad database connection string: " + message);
  }
  std::string options = std::string(kSessionOptions) + " -c default_transaction_read_only=on";
  std::vector<std::pair<std::string, std::string>> settings = {{"dbname", database}, {"connect_timeout", "5"}};
  if (!user.empty()) settings.emplace_back("user", user);
  for (PQconninfoOption* o = parsed; o->keyword; ++o) {
    if (!o->val) continue;
    const std::string key = o->keyword;
    if (key == "options") {
      // Appended in place: " " + value builds a string by inserting at its
      // front, which GCC's optimiser takes for an overlapping copy.
      options.append(1, ' ').append(o->val);
      continue;
    }
    std::erase_if(settings, [&](const auto& s) { return s.first == key; });
    settings.emplace_back(key, o->val);
  }
  PQconninfoFree(parsed);
  settings.emplace_back("options", options);
  auto connection = connect(std::move(settings), keep_if_down);
  if (!connection) return std::unexpected(connection.error());
  return DbConnection(*connection);
}

DbConnection::DbConnection(DbConnection&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

DbConnection& DbConnection::operator=(DbConnection&& other) noexcept {
  if (this != &other) {
    if (connection_) PQfinish(connection_);
    connection_ = std::exchange(other.connection_, nullptr);
  }
  return *this;
}

DbConnection::~DbConnection() {
  if (connection_) PQfinish(connection_);
}

bool DbConnection::healthy() const { return connection_ && PQstatus(connection_) == CONNECTION_OK; }

void DbConnection::reset() {
  if (connection_) PQreset(connection_);
}

bool DbConnection::revive_if_closed() {
  if (!connection_) return false;
  if (PQstatus(connection_) == CONNECTION_OK) {
    // An idle connection has nothing to read, unless the server said
    // goodbye or hung up.
    pollfd p{PQsocket(connection_), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) PQconsumeInput(connection_);
  }
  if (PQstatus(connection_) != CONNECTION_OK) PQreset(connection_);
  return healthy();
}

DbError classify_db_error(std::string_view code, bool connected, std::string message) {
  DbError error;
  error.message = std::move(message);
  // Class 08 is a connection failure; 57P01 to 57P03 the server shutting down.
  error.connection_lost = !connected || code.starts_with("08") || code == "57P01" || code == "57P02" || code == "57P03";
  if (code == "53100") {
    // disk_full: the request may well go through later, unlike a quota. A
    // full WAL disk makes the server panic, so the connection is lost as
    // well; that is still no reason to say the library cannot be reached.
    error.status = 507;
    error.out_of_space = true;
  } else if (error.connection_lost) {
    error.status = 503;
  } else if (code.starts_with("53")) {
    error.status = 503;  // out of memory, connections or another resource: for now
  } else if (code.size() == 5 && code.starts_with("RL")) {
    error.status = std::atoi(std::string(code.substr(2)).c_str());
    const std::string prefix = std::string(code) + " ";
    if (error.message.starts_with(prefix)) error.refusal = error.message.substr(prefix.size(), 200);
  } else if (code.starts_with("22") || code.starts_with("23")) {
    error.status = 400;  // data exceptions: bad JSON, a number out of range, ...
  }
  return error;
}

namespace {

// The failure of a statement as the server answers it.
DbError error_of(PGresult* result, PGconn* connection) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string code = state ? state : "";
  std::string text = primary ? primary : PQerrorMessage(connection);
  if (!primary) {
    // "SEVERITY:  CODE: message", its severity in the server's language,
    // then the detail on lines of their own.
    text = text.substr(0, text.find('\n'));
    const auto at = text.find(":  ");
    if (code.empty() && at != std::string::npos && text.size() >= at + 9 && text[at + 8] == ':' &&
        std::all_of(text.begin() + static_cast<long>(at) + 3, text.begin() + static_cast<long>(at) + 8,
                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }))
      code = text.substr(at + 3, 5);
  }
  return classify_db_error(code, PQstatus(connection) == CONNECTION_OK, code + " " + text);
}

void put_be(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::expected<void, DbError> DbConnection::copy_bytea_in(const char* copy_sql, std::uint64_t length,
                                                         const PieceReader& read) {
  constexpr std::size_t kPiece = 64 << 10;
  if (length > 0x7fffffff) return std::unexpected(DbError{413, "value too long for one field", false});
  if (!healthy()) reset();
  PGresult* start = PQexec(connection_, copy_sql);
  if (PQresultStatus(start) != PGRES_COPY_IN) {
    DbError error = error_of(start, connection_);
    PQclear(start);
    return std::unexpected(error);
  }
  PQclear(start);
  // Binary COPY: signature, flags, header extension; one tuple of one field
  // (count, length, bytes); the end marker.
  std::string frame("PGCOPY\n\377\r\n\0", 11);
  put_be(frame, 0, 4);
  put_be(frame, 0, 4);
  put_be(frame, 1, 2);
  put_be(frame, length, 4);
  bool sent = PQputCopyData(connection_, frame.data(), static_cast<int>(frame.size())) == 1;
  std::string piece(kPiece, '\0');
  for (std::uint64_t offset = 0; sent && offset < length;) {
    const long n =
        read(offset, piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - offset)));
    if (n <= 0) {
      PQputCopyEnd(connection_, "the body could not be read back");
      sent = false;
      break;
    }
    sent = PQputCopyData(connection_, piece.data(), static_cast<int>(n)) == 1;
    offset += static_cast<std::uint64_t>(n);
  }
  if (sent) {
    const char trailer[2] = {'\xff', '\xff'};
    sent = PQputCopyData(connection_, trailer, 2) == 1 && PQputCopyEnd(connection_, nullptr) == 1;
  }
  std::optional<DbError> failure;
  while (PGresult* result = PQgetResult(connection_)) {
    if (PQresultStatus(result) != PGRES_COMMAND_OK && !failure) failure = error_of(result, connection_);
    PQclear(result);
  }
  if (!failure && !sent) failure = error_of(nullptr, connection_);
  if (failure) return std::unexpected(*failure);
  return {};
}

DbResult DbConnection::call(const char* sql, std::span<const DbParam> params, bool binary_result) {
  if (!healthy()) reset();
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const auto& p : params) {
    values.push_back(p.value ? p.value->data() : nullptr);
    lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
    formats.push_back(p.binary ? 1 : 0);
  }
  PGresult* result = PQexecParams(connection_, sql, static_cast<int>(params.size()), nullptr, values.data(),
                                  lengths.data(), formats.data(), binary_result ? 1 : 0);
  struct Clear {
    PGresult* r;
    ~Clear() { PQclear(r); }
  } clear{result};
  const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) return std::unexpected(error_of(result, connection_));
  if (status == PGRES_COMMAND_OK || PQntuples(result) == 0 || PQnfields(result) == 0 || PQgetisnull(result, 0, 0))
    return std::optional<std::string>();
  return std::optional<std::string>(std::string(PQgetvalue(result, 0, 0), PQgetlength(result, 0, 0)));
}

std::optional<std::string> DbConnection::exec_script(const std::string& sql) {
  PGresult* result = PQexec(connection_, sql.c_str());
  const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  std::optional<std::string> error;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
    error = result ? PQresultErrorMessage(result) : PQerrorMessage(connection_);
  PQclear(result);
  return error;
}

DbPool::Lease::~Lease() {
  if (connection_ && pool_) {
    std::lock_guard lock(pool_->mutex_);
    pool_->free_.push_back(std::move(*connection_));
    pool_->available_.notify_one();
  }
}

std::optional<DbPool::Lease> DbPool::acquire(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!available_.wait_for(lock, wait, [this] { return !free_.empty(); })) return std::nullopt;
  DbConnection connection = std::move(free_.back());
  free_.pop_back();
  lock.unlock();
  // A connection that cannot be revived is handed out all the same: its
  // call fails with 503 and the next lease tries to reconnect again.
  connection.revive_if_closed();
  return Lease(this, std::move(connection));
}

std::optional<std::string> run_migrations(DbConnection& owner, std::span<const Migration> migrations) {
  // One server migrates at a time; the lock ends with the session or below.
  if (auto e = owner.exec_script("SELECT pg_advisory_lock(7422061)")) return "migration lock: " + *e;
  std::optional<std::string> failure;
  if (auto e = owner.exec_script(
          "CREATE TABLE IF NOT EXISTS public.rulka_migrations (name text PRIMARY KEY, sha256 text NOT NULL, "
          "applied_at timestamptz NOT NULL DEFAULT now())"))
    failure = "migration table: " + *e;
  for (const auto& m : migrations) {
    if (failure) break;
    const std::string digest = to_hex(sha256(m.sql));
    const DbParam name[] = {text_param(m.name)};
    auto recorded = owner.call("SELECT sha256 FROM public.rulka_migrations WHERE name = $1", name);
    if (!recorded) {
      failure = "migration " + m.name + ": " + recorded.error().message;
      break;
    }
    if (*recorded) {
      if (**recorded != digest) failure = "migration " + m.name + " was applied with a different text";
      continue;
    }
    if (auto e = owner.exec_script("BEGIN")) {
      failure = *e;
      break;
    }
    if (auto e = owner.exec_script(std::string(m.sql))) {
      owner.exec_script("ROLLBACK");
      failure = "migration " + m.name + ": " + *e;
      break;
    }
    const DbParam record[] = {text_param(m.name), text_param(digest)};
    if (auto r = owner.call("INSERT INTO public.rulka_migrations (name, sha256) VALUES ($1, $2)", record); !r) {
      owner.exec_script("ROLLBACK");
      failure = "migration " + m.name + ": " + r.error().message;
      break;
    }
    if (auto e = owner.exec_script("COMMIT")) failure = *e;
  }
  owner.exec_script("SELECT pg_advisory_unlock(7422061)");
  return failure;
}

}  // namespace rulka::library_server
