#pragma once
// A hot standby that takes the reads which may be a moment old (anonymous
// lists and searches, public downloads), while it keeps up with the primary.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rulka/library_server/database.hpp"
#include "rulka/library_server/settings.hpp"

namespace rulka::library_server {

// How far a standby is behind, from a counter that only grows, read now
// and then: its value on the primary at a time, and on the standby.
class ReplayLag {
 public:
  using Clock = std::chrono::steady_clock;
  // The primary's value, taken at or after `at`.
  void primary_at(Clock::time_point at, std::uint64_t position);
  void replayed(std::uint64_t position);
  // The standby has replayed everything the primary had written by this
  // time; nothing while it has not caught up with any position yet.
  std::optional<Clock::time_point> caught_up_at() const { return caught_up_; }

 private:
  std::deque<std::pair<Clock::time_point, std::uint64_t>> marks_;  // not replayed yet, oldest first
  std::optional<Clock::time_point> caught_up_;
};

class ReadReplica {
 public:
  using Log = std::function<void(const std::string& line)>;
  // A pool of `settings.threads` connections to `settings.db_replica`; the
  // standby may be down, and is not used before check() finds it current.
  static std::expected<std::unique_ptr<ReadReplica>, std::string> open(const ServerSettings& settings, Log log);

  // Whether reads may go to the standby now: it has replayed every
  // transaction the primary committed up to the allowed lag ago.
  bool fresh() const { return ReplayLag::Clock::now().time_since_epoch().count() < fresh_until_.load(); }
  // Takes it out of use until the next check finds it current again.
  void set_aside() { fresh_until_.store(0); }
  DbPool& pool() { return *pool_; }

  // Raises the heartbeat on the primary and reads it on the standby; the
  // server calls it every period().
  void check();
  std::chrono::milliseconds period() const;

 private:
  ReadReplica(const ServerSettings& settings, Log log, std::unique_ptr<DbPool> pool);
  void note(bool in_use, std::string reason);

  std::string conninfo_;
  std::string primary_socket_dir_;
  std::uint16_t primary_port_;
  std::string database_;
  std::string user_;
  std::chrono::milliseconds max_lag_;
  Log log_;
  std::unique_ptr<DbPool> pool_;
  std::optional<DbConnection> primary_probe_;
  std::optional<DbConnection> replica_probe_;
  ReplayLag lag_;
  std::atomic<std::int64_t> fresh_until_{0};  // steady-clock ticks
  std::optional<bool> in_use_;                // what the log last said
};

}  // namespace rulka::library_server
