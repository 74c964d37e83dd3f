#include "admission.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace rulka::library_server {

ClientAddress ClientAddress::from(const sockaddr_storage& address) {
  ClientAddress out;
  if (address.ss_family == AF_INET) {
    out.bytes[10] = out.bytes[11] = 0xff;
    std::memcpy(out.bytes.data() + 12, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, 4);
  } else if (address.ss_family == AF_INET6) {
    std::memcpy(out.bytes.data(), &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, 16);
  }
  return out;
}

ClientAddress ClientAddress::parse(const char* text) {
  ClientAddress out;
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, text, &v4) == 1) {
    out.bytes[10] = out.bytes[11] = 0xff;
    std::memcpy(out.bytes.data() + 12, &v4, 4);
  } else if (inet_pton(AF_INET6, text, &v6) == 1) {
    std::memcpy(out.bytes.data(), &v6, 16);
  }
  return out;
}

bool ClientAddress::is_v4() const {
  return std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) && bytes[10] == 0xff &&
         bytes[11] == 0xff;
}

ClientAddress ClientAddress::prefix() const {
  ClientAddress out = *this;
  std::fill(out.bytes.begin() + (is_v4() ? 15 : 8), out.bytes.end(), std::uint8_t{0});
  return out;
}

std::size_t ClientAddressHash::operator()(const ClientAddress& a) const {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::memcpy(&high, a.bytes.data(), 8);
  std::memcpy(&low, a.bytes.data() + 8, 8);
  // Mixed so that every bit depends on every byte: an IPv4 address sits in
  // the upper half of `low`, and a table indexed by the low bits would
  // otherwise put every IPv4 client in one place.
  std::uint64_t h = high * 0x9e3779b97f4a7c15ull ^ low;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

namespace {
// Entries of the table of clients lately held off; a collision only forgets
// one. Many times the connection table: a crowd of a few thousand addresses
// whose idle connections are taken in turn is held off nearly whole.
constexpr std::size_t kRecentSize = 65536;
}  // namespace

Admission::Admission(AdmissionLimits limits) : limits_(limits) {
  // The reserve past the table: newcomers over a cap with nothing to take
  // yet, and evicted connections on their way out.
  slot_count_ = limits_.max_connections + std::max<std::uint32_t>(16, limits_.max_connections / 8);
  slots_ = std::make_unique<Slot[]>(slot_count_);
  free_.reserve(slot_count_);
  for (std::uint32_t i = slot_count_; i-- > 0;) free_.push_back(i);
  recent_.resize(kRecentSize);
}

bool Admission::in_scope(const Slot& s, Scope scope, const ClientAddress& key) const {
  switch (scope) {
    case Scope::All: return true;
    case Scope::Address: return s.address == key;
    case Scope::Prefix: return s.prefix == key;
  }
  return false;
}

std::uint64_t Admission::rate_of(const Slot& s, Nanos now) const {
  const std::uint64_t recent = s.recent_rate.load(std::memory_order_relaxed);
  if (recent != ~0ull) return recent;
  // Younger than a measuring period: the average since the transfer began.
  const Nanos elapsed = std::max<Nanos>(now - s.since.load(std::memory_order_relaxed), 1'000'000);
  return s.moved.load(std::memory_order_relaxed) * 1'000'000'000ull / static_cast<std::uint64_t>(elapsed);
}

// A handshake or head that has had no byte for this long is stalled as far
// as anyone can tell; one that has is still under way, and taking its
// place for a newcomer that is further from done would only let one
// client's burst of connections undo its own handshakes.
constexpr Admission::Nanos kStalled = 250'000'000;
// An idle connection younger than this has just had an answer and is most
// likely about to be used again: a busy client's kept-alive connections
// are not taken one by one for its own newcomers.
constexpr Admission::Nanos kYoungestIdle = 1'000'000'000;
// How long a client whose waiting connection was ended as slow, or taken,
// is refused at once should it come back into a crowded table.
constexpr Admission::Nanos kHeldOff = 1'000'000'000;
// One cut off again and again is held off up to 2^4 times as long.
constexpr int kMostHeldOff = 4;
// After a hold-off, the least time between its connections, times the same.
constexpr Admission::Nanos kPaced = kHeldOff / 16;
// How long after a hold-off its connections are paced, and a cut holds it
// off longer: longer than a head deadline lasts (ten seconds with the table
// under a quarter full, which it soon is while its like are held off).
constexpr Admission::Nanos kProbation = kHeldOff << kMostHeldOff;

std::optional<std::uint32_t> Admission::pick_connection(Scope scope, const ClientAddress& key, Nanos now,
                                                        bool crowded) const {
  // Lower ranks go first; within a rank the longest stalled or idle or the
  // oldest, and among transfers the slowest.
  enum Rank { kClosing, kStalledWaiting, kIdle, kWaiting, kTransfer, kNone };
  const bool full = scope == Scope::All;
  std::optional<std::uint32_t> best;
  int best_rank = kNone;
  std::uint64_t best_key = 0;
  for (std::uint32_t i = 0; i < slot_count_; ++i) {
    const Slot& s = slots_[i];
    const Stage stage = s.stage.load(std::memory_order_relaxed);
    if (stage == Stage::Free || stage == Stage::Busy || s.evicting || !in_scope(s, scope, key)) continue;
    const Nanos since = s.since.load(std::memory_order_relaxed);
    int rank = kNone;
    std::uint64_t order = static_cast<std::uint64_t>(since);
    switch (stage) {
      case Stage::Closing: rank = kClosing; break;
      case Stage::Waiting: {
        const Nanos input = s.input.load(std::memory_order_relaxed);
        if (now - input >= kStalled) {
          rank = kStalledWaiting;
          order = static_cast<std::uint64_t>(input);
        } else if (full || (crowded && now - since >= kStalled)) {
          rank = kWaiting;
        }
        break;
      }
      case Stage::Idle:
        // A full table takes the longest idle of anyone, however short;
        // an address at its cap its own only once the table is crowded.
        if (full || (crowded && now - since >= kYoungestIdle)) rank = kIdle;
        break;
      default:
        if (full || crowded) {
          rank = kTransfer;
          order = rate_of(s, now);
        }
        break;
    }
    if (rank == kNone) continue;
    if (!best || rank < best_rank || (rank == best_rank && order < best_key)) {
      best = i;
      best_rank = rank;
      best_key = order;
    }
  }
  return best;
}

void Admission::remember_slow(const ClientAddress& address, Nanos now) {
  Recent& r = recent_[ClientAddressHash()(address) % kRecentSize];
  const bool known = r.set && r.address == address;
  // Once held off, it is for the whole time, however the table empties
  // meanwhile (its own cut-off connections and refusals empty it).
  if (known && now < r.until) {
    // Its other connections go the same way.
    r.until = std::max(r.until, now + (kHeldOff << r.level));
    r.paced_end = std::max(r.paced_end, r.until + kProbation);
    return;
  }
  // Cut off again soon after its hold-off ended: held off twice as long.
  const int level = known && now < r.paced_end ? std::min(r.level + 1, kMostHeldOff) : 0;
  const Nanos until = now + (kHeldOff << level);
  r = Recent{address, until, until + kProbation, level, true};
}

bool Admission::lately_slow(const ClientAddress& address, Nanos now) {
  Recent& r = recent_[ClientAddressHash()(address) % kRecentSize];
  if (!r.set || r.address != address) return false;
  if (now < r.until) return true;
  // Just out of a hold-off: its connections come one at a time, the further
  // apart the longer it was held off, not all at once with a handshake each.
  if (now < r.paced_end) r.until = std::min(r.paced_end, now + (kPaced << r.level));
  return false;
}

void Admission::note_taken_silent(std::uint32_t slot, Nanos now) {
  std::lock_guard lock(mutex_);
  if (!slots_[slot].taken_idle) return;
  const ClientAddress& address = slots_[slot].address;
  Recent& r = recent_[ClientAddressHash()(address) % kRecentSize];
  // Taken again while paced: it comes back like a crowd, not like a client
  // between two requests.
  const bool watched = r.set && now < r.paced_end;
  if (watched && r.address == address) return remember_slow(address, now);
  // Keeping a connection alive is what clients do, and one taken a moment
  // after its answer may be about to close it or ask again: the first time,
  // its client is only paced, so that its next request is still answered.
  // That note does not push out another client that is held off or paced.
  if (!watched) r = Recent{address, now, now + kProbation, 0, true};
}

void Admission::note_slow(std::uint32_t slot, Nanos now, bool shortened) {
  std::lock_guard lock(mutex_);
  const ClientAddress& address = slots_[slot].address;
  if (!shortened) {
    // A lone slow client is no one's trouble, unless it was held off lately:
    // the table empties while its like are held off, and their deadline
    // grows back with it.
    const Recent& r = recent_[ClientAddressHash()(address) % kRecentSize];
    if (!r.set || r.address != address || now >= r.paced_end) return;
  }
  remember_slow(address, now);
}

std::optional<std::uint32_t> Admission::pick_holder(Scope scope, const ClientAddress& key, std::uint32_t self,
                                                    Nanos now) const {
  std::optional<std::uint32_t> best;
  std::uint64_t best_rate = 0;
  for (std::uint32_t i = 0; i < slot_count_; ++i) {
    const Slot& s = slots_[i];
    if (i == self || s.held == 0 || s.evicting || !in_scope(s, scope, key)) continue;
    if (s.stage.load(std::memory_order_relaxed) == Stage::Busy) continue;  // a worker has its body
    const std::uint64_t rate = rate_of(s, now);
    if (!best || rate < best_rate) {
      best = i;
      best_rate = rate;
    }
  }
  // The one asking goes without when it is the slowest itself.
  if (best && best_rate > rate_of(slots_[self], now)) return std::nullopt;
  return best;
}

void Admission::drop_held(Slot& s) {
  if (s.held == 0) return;
  held_ -= s.held;
  per_address_[s.address].held -= s.held;
  per_prefix_[s.prefix].held -= s.held;
  s.held = 0;
}

void Admission::mark_evicting(std::uint32_t slot, std::vector<Victim>& out) {
  Slot& s = slots_[slot];
  s.evicting = true;
  ++evicting_;
  ++per_address_[s.address].evicting;
  ++per_prefix_[s.prefix].evicting;
  // Its memory counts as free: its loop drops the body on eviction.
  drop_held(s);
  out.push_back(Victim{s.loop, s.id});
}

Admission::Entry Admission::admit(const ClientAddress& address, std::uint32_t loop, std::uint64_t id, Nanos now) {
  std::lock_guard lock(mutex_);
  Entry entry;
  if (free_.empty()) return entry;
  const bool crowded = 4ull * (taken_ - evicting_) >= 3ull * limits_.max_connections;
  const ClientAddress prefix = address.prefix();
  if (lately_slow(address, now) || lately_slow(prefix, now)) return entry;
  // An address past twice its cap (an office behind one address) is told
  // to come back while the table has room, never reset: its client can say
  // the library is busy rather than unreachable.
  const auto past_twice = [&] {
    const auto it = per_address_.find(address);
    return limits_.per_address > 0 && it != per_address_.end() &&
           it->second.connections - it->second.evicting >= 2 * limits_.per_address;
  };
  if (crowded && past_twice()) return entry;
  bool refused = false;
  const auto make_room = [&](Scope scope, const ClientAddress& key, std::uint32_t cap) {
    if (refused || cap == 0) return;
    const auto& counts = scope == Scope::Address ? per_address_ : per_prefix_;
    const auto it = counts.find(key);
    if (it == counts.end() || it->second.connections - it->second.evicting < cap) return;
    if (const auto victim = pick_connection(scope, key, now, crowded)) {
      const Slot& v = slots_[*victim];
      // A waiting connection that gives way is held off with its address,
      // unless it is the newcomer's own while the table has room (an
      // office's stale connections making way for its new ones). In a
      // crowded table, a prefix whose own newcomers take the places of its
      // waiting connections is held off as a whole: its addresses are many,
      // and each newcomer costs a handshake to undo another's.
      if (v.stage.load(std::memory_order_relaxed) == Stage::Waiting) {
        if (crowded)
          remember_slow(scope == Scope::Prefix ? key : v.address, now);
        else if (!(v.address == address))
          remember_slow(v.address, now);
      }
      mark_evicting(*victim, entry.evict);
    } else if (crowded) {
      refused = true;
    }
  };
  make_room(Scope::Address, address, limits_.per_address);
  make_room(Scope::Prefix, prefix, limits_.per_prefix);
  if (refused) return entry;
  entry.over_cap = past_twice();
  if (taken_ - evicting_ >= limits_.max_connections) {
    if (const auto victim = pick_connection(Scope::All, address, now, true)) {
      const Slot& v = slots_[*victim];
      const Stage stage = v.stage.load(std::memory_order_relaxed);
      if (stage == Stage::Waiting) remember_slow(v.address, now);
      // Another address's idle connection: its client is held off should
      // its loop find it still holding the connection without a word.
      if (stage == Stage::Idle && !(v.address == address)) slots_[*victim].taken_idle = true;
      mark_evicting(*victim, entry.evict);
    } else {
      entry.over_cap = true;
    }
  }

  Count& a = per_address_[address];
  Count& p = per_prefix_[prefix];
  const std::uint32_t slot = free_.back();
  free_.pop_back();
  Slot& s = slots_[slot];
  s.loop = loop;
  s.id = id;
  s.address = address;
  s.prefix = prefix;
  s.held = 0;
  s.evicting = false;
  s.taken_idle = false;
  s.since.store(now, std::memory_order_relaxed);
  s.input.store(now, std::memory_order_relaxed);
  s.moved.store(0, std::memory_order_relaxed);
  s.recent_rate.store(~0ull, std::memory_order_relaxed);
  s.stage.store(Stage::Waiting, std::memory_order_relaxed);
  ++a.connections;
  ++p.connections;
  ++taken_;
  entry.slot = slot;
  return entry;
}

void Admission::release(std::uint32_t slot) {
  std::lock_guard lock(mutex_);
  Slot& s = slots_[slot];
  drop_held(s);
  const auto forget = [&](auto& counts, const ClientAddress& key) {
    auto it = counts.find(key);
    if (it == counts.end()) return;
    --it->second.connections;
    if (s.evicting) --it->second.evicting;
    if (it->second.connections == 0) counts.erase(it);
  };
  forget(per_address_, s.address);
  forget(per_prefix_, s.prefix);
  if (s.evicting) --evicting_;
  s.evicting = false;
  --taken_;
  s.stage.store(Stage::Free, std::memory_order_relaxed);
  free_.push_back(slot);
}

void Admission::set_stage(std::uint32_t slot, Stage stage, Nanos since) {
  Slot& s = slots_[slot];
  s.since.store(since, std::memory_order_relaxed);
  s.input.store(since, std::memory_order_relaxed);
  s.moved.store(0, std::memory_order_relaxed);
  s.recent_rate.store(~0ull, std::memory_order_relaxed);
  s.stage.store(stage, std::memory_order_relaxed);
}

void Admission::set_input(std::uint32_t slot, Nanos at) { slots_[slot].input.store(at, std::memory_order_relaxed); }

void Admission::set_moved(std::uint32_t slot, std::uint64_t bytes) {
  slots_[slot].moved.store(bytes, std::memory_order_relaxed);
}

void Admission::set_recent_rate(std::uint32_t slot, std::uint64_t bytes_per_second) {
  slots_[slot].recent_rate.store(std::min<std::uint64_t>(bytes_per_second, ~std::uint64_t{0} - 1),
                                 std::memory_order_relaxed);
}

Admission::Charge Admission::charge(std::uint32_t slot, std::uint64_t bytes, Nanos now) {
  std::lock_guard lock(mutex_);
  return charge_locked(slot, bytes, now);
}

Admission::Charge Admission::charge_for(std::uint32_t slot, std::uint64_t id, std::uint64_t bytes, Nanos now) {
  std::lock_guard lock(mutex_);
  const Slot& s = slots_[slot];
  if (s.id != id || s.stage.load(std::memory_order_relaxed) == Stage::Free) return {};
  return charge_locked(slot, bytes, now);
}

Admission::Charge Admission::charge_locked(std::uint32_t slot, std::uint64_t bytes, Nanos now) {
  Charge result;
  Slot& s = slots_[slot];
  Count& a = per_address_[s.address];
  Count& p = per_prefix_[s.prefix];
  for (;;) {
    Scope over = Scope::All;
    ClientAddress key;
    if (held_ + bytes > limits_.memory) {
      over = Scope::All;
    } else if (limits_.memory_per_address > 0 && a.held + bytes > limits_.memory_per_address) {
      over = Scope::Address;
      key = s.address;
    } else if (limits_.memory_per_prefix > 0 && p.held + bytes > limits_.memory_per_prefix) {
      over = Scope::Prefix;
      key = s.prefix;
    } else {
      s.held += bytes;
      a.held += bytes;
      p.held += bytes;
      held_ += bytes;
      result.ok = true;
      return result;
    }
    const auto victim = pick_holder(over, key, slot, now);
    if (!victim) return result;
    mark_evicting(*victim, result.evict);
  }
}

void Admission::uncharge(std::uint32_t slot) {
  std::lock_guard lock(mutex_);
  drop_held(slots_[slot]);
}

std::uint32_t Admission::taken() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

double Admission::fill() const {
  std::lock_guard lock(mutex_);
  return static_cast<double>(taken_) / static_cast<double>(std::max<std::uint32_t>(limits_.max_connections, 1));
}

std::uint64_t Admission::memory_in_use() const {
  std::lock_guard lock(mutex_);
  return held_;
}

}  // namespace rulka::library_server
