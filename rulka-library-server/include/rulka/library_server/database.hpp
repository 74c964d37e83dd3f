#pragma once
// PostgreSQL over libpq: parameterised calls only, a bounded pool of
// connections of the request role, and the migrations run at start.
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rulka::library_server {

struct DbParam {
  std::optional<std::string> value;  // nullopt: SQL NULL
  bool binary = false;               // bytea parameters go as raw bytes
};
DbParam text_param(std::string value);
DbParam bytes_param(std::string value);
DbParam null_param();

// The first column of the first row (nullopt for NULL), or the HTTP status
// of the failure: "RLnnn" raised by a procedure gives nnn, bad input 400,
// anything else 500.
struct DbError {
  int status = 500;
  std::string message;  // for the server's own log; never sent to clients
};
using DbResult = std::expected<std::optional<std::string>, DbError>;

class DbConnection {
 public:
  static std::expected<DbConnection, std::string> open(const std::string& socket_dir, std::uint16_t port,
                                                       const std::string& database, const std::string& user);
  DbConnection(DbConnection&&) noexcept;
  DbConnection& operator=(DbConnection&&) noexcept;
  ~DbConnection();

  DbResult call(const char* sql, std::span<const DbParam> params, bool binary_result = false);
  // Runs a script of statements (migrations); the error text on failure.
  std::optional<std::string> exec_script(const std::string& sql);
  bool healthy() const;
  void reset();

 private:
  explicit DbConnection(PGconn* connection) : connection_(connection) {}
  PGconn* connection_ = nullptr;
};

class DbPool {
 public:
  DbPool(std::vector<DbConnection> connections) : free_(std::move(connections)) {}

  class Lease {
   public:
    Lease(DbPool* pool, DbConnection connection) : pool_(pool), connection_(std::move(connection)) {}
    Lease(Lease&& other) noexcept
        : pool_(std::exchange(other.pool_, nullptr)), connection_(std::move(other.connection_)) {
      other.connection_.reset();
    }
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    DbConnection* operator->() { return &*connection_; }

   private:
    DbPool* pool_;
    std::optional<DbConnection> connection_;
  };

  // A connection, waiting at most `wait`.
  std::optional<Lease> acquire(std::chrono::milliseconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<DbConnection> free_;
};

struct Migration {
  std::string name;
  std::string_view sql;
};
// The migrations built into the server, in order.
std::span<const Migration> built_in_migrations();

// Applies the migrations not yet applied, each in a transaction, under an
// advisory lock; one that was applied with a different text stops it.
std::optional<std::string> run_migrations(DbConnection& owner, std::span<const Migration> migrations);

}  // namespace rulka::library_server
