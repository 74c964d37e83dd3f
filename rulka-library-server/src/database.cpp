#include "rulka/library_server/database.hpp"

#include <cstring>
#include <utility>

#include "rulka/base/codec.hpp"

namespace rulka::library_server {

DbParam text_param(std::string value) { return DbParam{std::move(value), false}; }
DbParam bytes_param(std::string value) { return DbParam{std::move(value), true}; }
DbParam null_param() { return DbParam{}; }

std::expected<DbConnection, std::string> DbConnection::open(const std::string& socket_dir, std::uint16_t port,
                                                            const std::string& database, const std::string& user) {
  const std::string port_text = std::to_string(port);
  std::vector<const char*> keys = {"host", "port", "dbname", "application_name", "connect_timeout", "options"};
  std::vector<const char*> values = {socket_dir.c_str(),
                                     port_text.c_str(),
                                     database.c_str(),
                                     "rulka-library-server",
                                     "10",
                                     "-c client_min_messages=warning"};
  if (!user.empty()) {
    keys.push_back("user");
    values.push_back(user.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* connection = PQconnectdbParams(keys.data(), values.data(), 0);
  if (!connection || PQstatus(connection) != CONNECTION_OK) {
    std::string error = connection ? PQerrorMessage(connection) : "out of memory";
    PQfinish(connection);
    return std::unexpected("database connection failed: " + error);
  }
  return DbConnection(connection);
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
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    DbError error;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    error.message = code + " " + (primary ? primary : PQerrorMessage(connection_));
    if (code.size() == 5 && code.starts_with("RL")) {
      error.status = std::atoi(code.c_str() + 2);
    } else if (code.starts_with("22") || code.starts_with("23")) {
      error.status = 400;  // data exceptions: bad JSON, a number out of range, ...
    } else if (!healthy()) {
      error.status = 503;
    }
    return std::unexpected(error);
  }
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
