#pragma once
// Who gets a connection and body memory when they run short, across all
// event loops. No client can lock others out by holding what it got:
//
//   - Connections are counted in all, per client address and per address
//     prefix (/24 for IPv4, /64 for IPv6). A newcomer whose address or
//     prefix is at its cap takes the place of one of that scope's
//     connections that does nothing: one closing, or one whose handshake or
//     head has had no byte for a quarter second. While the table has room
//     (under three quarters full) a newcomer with nothing of its own to take
//     is let in all the same, so that an office behind one address keeps its
//     pace; once the table is crowded the caps hold: its idle connections
//     (idle a second or more), waiting ones and then its slowest transfer
//     give way, else the newcomer is refused before its TLS handshake. An
//     address past twice its cap is answered 503 once its head is read
//     while the table has room, and refused at once when it is crowded.
//   - A full table takes, for anyone: one closing, else the handshake or
//     head that has had no byte the longest (a quarter second at least),
//     else the connection idle the longest, else the oldest handshake or
//     head still making progress, else the slowest transfer. One that a
//     worker holds is never taken; with nothing to take the newcomer is let
//     in past the table, to be answered 503 once its request head is read
//     (a small reserve of slots past the table).
//   - A client whose waiting connection was just ended for being slow or
//     taken for another, or whose idle connection a full table took for
//     another address while it held it silently, for the second time in a
//     short while (the first time it is only paced), and that comes back
//     while the table is crowded, is refused before its handshake for a
//     second: its reconnects cost no handshake and end no one else's
//     connection.
//   - Bodies read into memory are charged as their bytes arrive, never for
//     their declared length up front, against a budget in all, per address
//     and per prefix. A charge over a budget takes the memory of the
//     slowest holder in that scope; when the one charging is itself the
//     slowest, it is refused.
//
// Each connection has a slot. The owning loop publishes its stage, when a
// waiting one last received a byte and transfer progress there without a
// lock; admission decisions take one mutex. Connections picked for eviction
// are handed back to the caller, which tells their loops; until those close
// them, they count as gone.
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace rulka::library_server {

// A client address as 16 bytes, IPv4 as ::ffff:a.b.c.d.
struct ClientAddress {
  std::array<std::uint8_t, 16> bytes{};

  static ClientAddress from(const sockaddr_storage& address);
  // From text ("127.0.0.2", "2001:db8::1"); all zero when it does not read.
  static ClientAddress parse(const char* text);
  bool is_v4() const;
  // The /24 of an IPv4 address, the /64 of an IPv6 one.
  ClientAddress prefix() const;
  friend bool operator==(const ClientAddress&, const ClientAddress&) = default;
};

struct ClientAddressHash {
  std::size_t operator()(const ClientAddress& a) const;
};

struct AdmissionLimits {
  std::uint32_t max_connections = 1024;
  std::uint32_t per_address = 32;  // 0: no cap
  std::uint32_t per_prefix = 256;  // 0: no cap
  std::uint64_t memory = 64ull << 20;
  std::uint64_t memory_per_address = 4ull << 20;
  std::uint64_t memory_per_prefix = 16ull << 20;
};

// What a connection is doing, as eviction sees it.
enum class Stage : std::uint8_t {
  Free,
  Closing,   // lingering after its answer
  Waiting,   // TLS handshake or request head
  Idle,      // kept alive between requests
  Transfer,  // a body being read or written
  Busy,      // a worker has the request
};

class Admission {
 public:
  using Nanos = std::int64_t;  // steady clock

  // A connection (of `loop`, with that loop's `id`) to end for another.
  struct Victim {
    std::uint32_t loop = 0;
    std::uint64_t id = 0;
  };

  struct Entry {
    std::optional<std::uint32_t> slot;  // none: refused, before any handshake
    bool over_cap = false;              // answer 503 once its head is read
    std::vector<Victim> evict;
  };

  struct Charge {
    bool ok = false;  // false: refuse this body
    std::vector<Victim> evict;
  };

  explicit Admission(AdmissionLimits limits);

  // Takes a slot for a new connection from `address`.
  Entry admit(const ClientAddress& address, std::uint32_t loop, std::uint64_t id, Nanos now);
  // The connection is closed: its slot, counts and memory go back.
  void release(std::uint32_t slot);

  // Published by the owning loop, read when picking victims. A stage begun
  // counts as input received then.
  void set_stage(std::uint32_t slot, Stage stage, Nanos since);
  // A waiting connection received bytes of its handshake or head.
  void set_input(std::uint32_t slot, Nanos at);
  // The connection is being ended for its slowness (a handshake or head past
  // its deadline): its client is held off for a while when the deadline was
  // `shortened` for a filling table, or when it was held off lately.
  void note_slow(std::uint32_t slot, Nanos now, bool shortened = true);
  // An idle connection being ended for another is still held by its client,
  // which sent nothing more: when a full table took it for another
  // address's newcomer, its client's next connections are paced, and when
  // that happens again while they are, it is held off like a slow one. A
  // crowd larger than the table that comes straight back would otherwise
  // buy a full handshake with each return, and the handshakes' cost, not
  // the table, is what the server runs out of; a client taken once, a
  // moment after its answer, asks again and is served. One that was
  // leaving (its goodbye waiting) or asking again is not counted.
  void note_taken_silent(std::uint32_t slot, Nanos now);
  // Bytes moved since the stage began (a transfer's progress).
  void set_moved(std::uint32_t slot, std::uint64_t bytes);
  // Bytes per second over the last second or so of a transfer.
  void set_recent_rate(std::uint32_t slot, std::uint64_t bytes_per_second);

  // Charges `bytes` more of body memory to the slot.
  Charge charge(std::uint32_t slot, std::uint64_t bytes, Nanos now);
  // The same from another thread: refused when the slot no longer holds
  // connection `id` (it closed meanwhile).
  Charge charge_for(std::uint32_t slot, std::uint64_t id, std::uint64_t bytes, Nanos now);
  // Gives back all the body memory the slot holds.
  void uncharge(std::uint32_t slot);

  // Connections in the table, evicted ones that are not closed yet included.
  std::uint32_t taken() const;
  // How full the table is: 0 empty, 1 at max_connections (more past it).
  double fill() const;
  std::uint64_t memory_in_use() const;
  const AdmissionLimits& limits() const { return limits_; }

 private:
  struct Slot {
    // Set under the mutex while taken.
    std::uint32_t loop = 0;
    std::uint64_t id = 0;
    ClientAddress address;
    ClientAddress prefix;
    std::uint64_t held = 0;
    bool evicting = false;
    bool taken_idle = false;  // idle, taken for another address's newcomer
    // Written by the owning loop.
    std::atomic<Stage> stage{Stage::Free};
    std::atomic<Nanos> since{0};
    std::atomic<Nanos> input{0};  // the last byte of a handshake or head
    std::atomic<std::uint64_t> moved{0};
    std::atomic<std::uint64_t> recent_rate{~0ull};  // none measured yet
  };
  struct Count {
    std::uint32_t connections = 0;
    std::uint32_t evicting = 0;
    std::uint64_t held = 0;
  };
  enum class Scope { All, Address, Prefix };
  // A client lately held off, in a small table indexed by its address's hash.
  struct Recent {
    ClientAddress address;
    Nanos until = 0;      // held off until then
    Nanos paced_end = 0;  // its connections are paced until then
    int level = 0;        // the hold-off is kHeldOff << level
    bool set = false;
  };

  bool in_scope(const Slot& s, Scope scope, const ClientAddress& key) const;
  std::uint64_t rate_of(const Slot& s, Nanos now) const;
  // `crowded`: the table is three quarters full or more.
  std::optional<std::uint32_t> pick_connection(Scope scope, const ClientAddress& key, Nanos now, bool crowded) const;
  void remember_slow(const ClientAddress& address, Nanos now);
  // Whether `address` is held off; one just out of a hold-off is paced.
  bool lately_slow(const ClientAddress& address, Nanos now);
  std::optional<std::uint32_t> pick_holder(Scope scope, const ClientAddress& key, std::uint32_t self, Nanos now) const;
  void mark_evicting(std::uint32_t slot, std::vector<Victim>& out);
  Charge charge_locked(std::uint32_t slot, std::uint64_t bytes, Nanos now);
  void drop_held(Slot& s);

  AdmissionLimits limits_;
  mutable std::mutex mutex_;
  std::unique_ptr<Slot[]> slots_;
  std::uint32_t slot_count_ = 0;
  std::vector<std::uint32_t> free_;
  std::uint32_t taken_ = 0;
  std::uint32_t evicting_ = 0;
  std::uint64_t held_ = 0;
  std::unordered_map<ClientAddress, Count, ClientAddressHash> per_address_;
  std::unordered_map<ClientAddress, Count, ClientAddressHash> per_prefix_;
  std::vector<Recent> recent_;
};

}  // namespace rulka::library_server
