#pragma once
// PostgreSQL over libpq: parameterised calls only, bounded pools of
// connections that notice a lost connection before they hand it out, and
// the migrations run at start.
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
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
  std::string message;           // for the server's own log; never sent to clients
  bool connection_lost = false;  // the connection broke (status 503)
  bool out_of_space = false;     // the database's disk is full (status 507, for now)
  std::string refusal = {};      // a procedure's own reason for refusing ("storage quota"), for clients
};
using DbResult = std::expected<std::optional<std::string>, DbError>;

// The failure for a statement's SQLSTATE `code` (empty when none came), on a
// connection that is still up or not.
DbError classify_db_error(std::string_view code, bool connected, std::string message = {});

class DbConnection {
 public:
  static std::expected<DbConnection, std::string> open(const std::string& socket_dir, std::uint16_t port,
                                                       const std::string& database, const std::string& user);
  // A connection whose transactions are read-only, after a libpq connection
  // string whose keys win over `database` and `user`. With `keep_if_down`, a
  // connection that fails is handed back all the same, unconnected, and
  // connects when it is next revived.
  static std::expected<DbConnection, std::string> open_read_only(const std::string& conninfo,
                                                                 const std::string& database, const std::string& user,
                                                                 bool keep_if_down);
  DbConnection(DbConnection&&) noexcept;
  DbConnection& operator=(DbConnection&&) noexcept;
  ~DbConnection();

  DbResult call(const char* sql, std::span<const DbParam> params, bool binary_result = false);
  // Streams one bytea value of `length` bytes into a `COPY ... FROM STDIN
  // (FORMAT binary)` of one column, asking `read` for it piece by piece
  // (offset, buffer, size; the bytes given, 0 or less on failure), so the
  // value is never whole in this process.
  using PieceReader = std::function<long(std::uint64_t offset, char* out, std::size_t size)>;
  std::expected<void, DbError> copy_bytea_in(const char* copy_sql, std::uint64_t length, const PieceReader& read);
  // Runs a script of statements (migrations); the error text on failure.
  std::optional<std::string> exec_script(const std::string& sql);
  bool healthy() const;
  void reset();
  // For a connection that sat idle in a pool: whether the server closed it
  // meanwhile (a restart, or its backend ended); then it reconnects.
  // Returns whether the connection is usable.
  bool revive_if_closed();

 private:
  explicit DbConnection(PGconn* connection) : connection_(connection) {}
  PGconn* connection_ = nullptr;
};

// Whether a failed piece of work may simply run again: only work whose
// repetition changes nothing further (reads, checks, replacing an object
// with the same bytes) is retried after a lost connection.
enum class Retry { Never, Once };

class DbPool {
 public:
  // Pools on one cluster share `disk_full`: what one found out about its
  // disk holds for the others.
  explicit DbPool(std::vector<DbConnection> connections,
                  std::shared_ptr<std::atomic<bool>> disk_full = std::make_shared<std::atomic<bool>>(false))
      : free_(std::move(connections)), disk_full_(std::move(disk_full)) {}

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

  // A connection, waiting at most `wait`; one the server closed while it
  // sat here is reconnected first.
  std::optional<Lease> acquire(std::chrono::milliseconds wait);

  // Runs `work` on a pooled connection. With Retry::Once, work that lost its
  // connection runs once more on a reconnected one.
  template <typename T>
  std::expected<T, DbError> run(Retry retry, const std::function<std::expected<T, DbError>(DbConnection&)>& work,
                                std::chrono::milliseconds wait = std::chrono::milliseconds(10000)) {
    auto lease = acquire(wait);
    if (!lease) return std::unexpected(DbError{503, "no database connection free", false});
    auto result = work(*lease->operator->());
    note_disk(result);
    if (!result && result.error().connection_lost && retry == Retry::Once) {
      (*lease)->reset();
      result = work(*lease->operator->());
      note_disk(result);
    }
    return result;
  }
  DbResult call(Retry retry, const char* sql, std::vector<DbParam> params, bool binary_result = false) {
    return run<std::optional<std::string>>(retry,
                                           [&](DbConnection& db) { return db.call(sql, params, binary_result); });
  }

 private:
  // A full disk, of the WAL in particular, takes the database server down
  // with it; until a statement goes through again, a lost or refused
  // connection is that full disk still.
  template <typename T>
  void note_disk(std::expected<T, DbError>& result) {
    if (result) {
      disk_full_->store(false, std::memory_order_relaxed);
    } else if (result.error().out_of_space) {
      disk_full_->store(true, std::memory_order_relaxed);
    } else if (result.error().connection_lost && disk_full_->load(std::memory_order_relaxed)) {
      result.error().status = 507;
      result.error().out_of_space = true;
      result.error().message += " (its disk was found full)";
    }
  }

  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<DbConnection> free_;
  std::shared_ptr<std::atomic<bool>> disk_full_;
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
