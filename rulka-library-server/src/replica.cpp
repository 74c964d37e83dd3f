#include "rulka/library_server/replica.hpp"

#include <algorithm>
#include <cctype>

namespace rulka::library_server {
namespace {

// The primary's heartbeat, raised; the standby's as it has replayed it.
constexpr const char* kBeatSql = "SELECT api.heartbeat()::text";
constexpr const char* kSeenSql = "SELECT api.heartbeat_seen()::text";
// A beat is durable when it is acknowledged, whatever the database's own
// setting, so the standby can have it before the next check.
constexpr const char* kDurableSql = "SET synchronous_commit = on";

// Enough marks for minutes of checks; past that the oldest go, which only
// makes the lag look larger.
constexpr std::size_t kMaxMarks = 512;

std::optional<std::uint64_t> position_of(const DbResult& result) {
  if (!result || !*result || (*result)->empty() || (*result)->size() > 20 ||
      (*result)->find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(**result);
}

}  // namespace

void ReplayLag::primary_at(Clock::time_point at, std::uint64_t position) {
  if (marks_.size() == kMaxMarks) marks_.pop_front();
  marks_.emplace_back(at, position);
}

void ReplayLag::replayed(std::uint64_t position) {
  while (!marks_.empty() && marks_.front().second <= position) {
    caught_up_ = marks_.front().first;
    marks_.pop_front();
  }
}

std::expected<std::unique_ptr<ReadReplica>, std::string> ReadReplica::open(const ServerSettings& settings, Log log) {
  std::vector<DbConnection> connections;
  for (std::uint32_t i = 0; i < settings.threads; ++i) {
    auto c = DbConnection::open_read_only(settings.db_replica, settings.db_name, settings.db_api_user, true);
    if (!c) return std::unexpected("read replica: " + c.error());
    connections.push_back(std::move(*c));
  }
  return std::unique_ptr<ReadReplica>(
      new ReadReplica(settings, std::move(log), std::make_unique<DbPool>(std::move(connections))));
}

ReadReplica::ReadReplica(const ServerSettings& settings, Log log, std::unique_ptr<DbPool> pool)
    : conninfo_(settings.db_replica),
      primary_socket_dir_(settings.db_socket_dir),
      primary_port_(settings.db_port),
      database_(settings.db_name),
      user_(settings.db_api_user),
      max_lag_(settings.db_replica_max_lag_ms),
      log_(std::move(log)),
      pool_(std::move(pool)) {}

std::chrono::milliseconds ReadReplica::period() const {
  return std::clamp(max_lag_ / 4, std::chrono::milliseconds(25), std::chrono::milliseconds(1000));
}

void ReadReplica::note(bool in_use, std::string reason) {
  if (in_use == in_use_) return;
  in_use_ = in_use;
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) reason.pop_back();
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  if (log_) log_(in_use ? "read replica in use" : "read replica set aside: " + reason);
}

void ReadReplica::check() {
  const auto asked = ReplayLag::Clock::now();
  if (!primary_probe_) {
    auto c = DbConnection::open(primary_socket_dir_, primary_port_, database_, user_);
    if (!c || !c->call(kDurableSql, {})) return;  // the primary's trouble; the standby's freshness runs out on its own
    primary_probe_ = std::move(*c);
  }
  const auto beat = position_of(primary_probe_->call(kBeatSql, {}));
  if (!beat) {
    primary_probe_.reset();
    return;
  }
  lag_.primary_at(asked, *beat);
  if (!replica_probe_) {
    auto c = DbConnection::open_read_only(conninfo_, database_, user_, false);
    if (!c) {
      set_aside();
      note(false, c.error());
      return;
    }
    replica_probe_ = std::move(*c);
  }
  const auto seen = replica_probe_->call(kSeenSql, {});
  const auto position = position_of(seen);
  if (!position) {
    replica_probe_.reset();
    set_aside();
    note(false, seen ? "no heartbeat" : seen.error().message);
    return;
  }
  lag_.replayed(*position);
  const auto caught_up = lag_.caught_up_at();
  const auto until = caught_up ? *caught_up + max_lag_ : ReplayLag::Clock::time_point{};
  fresh_until_.store(until.time_since_epoch().count());
  const bool fresh = ReplayLag::Clock::now() < until;
  // One that has not caught up since the start was never in use: nothing to tell.
  if (fresh || in_use_) note(fresh, "more than " + std::to_string(max_lag_.count()) + " ms behind");
}

}  // namespace rulka::library_server
