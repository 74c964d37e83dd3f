// Who gives way when connections or body memory run short: the choices of
// the admission table on their own, with made-up times.
#include "admission.hpp"

#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using Nanos = Admission::Nanos;
constexpr Nanos kSecond = 1'000'000'000;

ClientAddress at(const char* text) { return ClientAddress::parse(text); }

// The ids of the victims, in order.
std::vector<std::uint64_t> ids(const std::vector<Admission::Victim>& victims) {
  std::vector<std::uint64_t> out;
  for (const auto& v : victims) out.push_back(v.id);
  return out;
}

TEST(ClientAddresses, PrefixesAreTheSlash24AndTheSlash64) {
  EXPECT_EQ(at("192.0.2.77").prefix(), at("192.0.2.0"));
  EXPECT_NE(at("192.0.2.77").prefix(), at("192.0.3.77").prefix());
  EXPECT_EQ(at("2001:db8:1:2:3:4:5:6").prefix(), at("2001:db8:1:2::"));
  EXPECT_NE(at("2001:db8:1:2::1").prefix(), at("2001:db8:1:3::1").prefix());
  // An IPv4 client on an IPv6 socket is the same client.
  EXPECT_EQ(at("::ffff:192.0.2.77"), at("192.0.2.77"));
  EXPECT_TRUE(at("127.0.0.1").is_v4());
  EXPECT_FALSE(at("::1").is_v4());
}

TEST(Admission, AnAddressAtItsCapGivesWayInTheOrderOfWhatItHolds) {
  // Per stage of the address's other connections, and whether the table is
  // crowded (three quarters full or more): which of them a newcomer takes
  // the place of, or whether it is let in all the same or refused.
  enum Outcome { kEvicts, kLetIn, kRefused };
  const struct {
    const char* what;
    std::vector<Stage> stages;  // of connections 1, 2, 3, made a second apart
    std::vector<std::uint64_t> rates;
    bool crowded;
    bool young;  // connection 3's stage began a moment ago
    Outcome outcome;
    std::uint64_t victim = 0;
  } cases[] = {
      {"the one stalled longest", {Stage::Waiting, Stage::Waiting, Stage::Waiting}, {}, false, false, kEvicts, 1},
      {"a closing one before a stalled one",
       {Stage::Waiting, Stage::Waiting, Stage::Closing},
       {},
       false,
       false,
       kEvicts,
       3},
      {"a stalled one before an idle one", {Stage::Idle, Stage::Busy, Stage::Waiting}, {}, false, false, kEvicts, 3},
      {"with room, not its idle ones", {Stage::Transfer, Stage::Idle, Stage::Transfer}, {}, false, false, kLetIn},
      {"with room, not its transfers",
       {Stage::Transfer, Stage::Transfer, Stage::Transfer},
       {9, 5, 7},
       false,
       false,
       kLetIn},
      {"with room, not one just begun", {Stage::Busy, Stage::Busy, Stage::Waiting}, {}, false, true, kLetIn},
      {"crowded, a stalled one before an idle one",
       {Stage::Idle, Stage::Busy, Stage::Waiting},
       {},
       true,
       false,
       kEvicts,
       3},
      {"crowded, an idle one before a transfer",
       {Stage::Transfer, Stage::Idle, Stage::Transfer},
       {},
       true,
       false,
       kEvicts,
       2},
      {"crowded, the slowest transfer",
       {Stage::Transfer, Stage::Transfer, Stage::Transfer},
       {9000, 50, 7000},
       true,
       false,
       kEvicts,
       2},
      {"crowded, never one a worker has", {Stage::Busy, Stage::Busy, Stage::Busy}, {}, true, false, kRefused},
      {"crowded, not one just answered", {Stage::Busy, Stage::Busy, Stage::Idle}, {}, true, true, kRefused},
  };
  for (const auto& c : cases) {
    Admission admission({.max_connections = 8, .per_address = 3, .per_prefix = 0});
    for (std::uint64_t id = 1; id <= 3; ++id) {
      const auto entry = admission.admit(at("198.51.100.7"), 0, id, static_cast<Nanos>(id) * kSecond);
      ASSERT_TRUE(entry.slot && entry.evict.empty() && !entry.over_cap) << c.what;
      admission.set_stage(*entry.slot, c.stages[id - 1], static_cast<Nanos>(id) * kSecond);
      if (!c.rates.empty()) admission.set_recent_rate(*entry.slot, c.rates[id - 1]);
    }
    // Other addresses are not counted with it; busy, they only fill the table.
    for (std::uint64_t id = 50; id < (c.crowded ? 53u : 51u); ++id) {
      const auto other = admission.admit(at(("203.0.113." + std::to_string(id)).c_str()), 0, id, 3 * kSecond);
      ASSERT_TRUE(other.slot && other.evict.empty()) << c.what;
      admission.set_stage(*other.slot, Stage::Busy, 3 * kSecond);
    }
    const Nanos now = c.young ? 3 * kSecond + kSecond / 10 : 5 * kSecond;
    const auto entry = admission.admit(at("198.51.100.7"), 1, 99, now);
    switch (c.outcome) {
      case kEvicts:
        ASSERT_TRUE(entry.slot) << c.what;
        EXPECT_EQ(ids(entry.evict), std::vector<std::uint64_t>{c.victim}) << c.what;
        EXPECT_FALSE(entry.over_cap) << c.what;
        break;
      case kLetIn:
        ASSERT_TRUE(entry.slot) << c.what;
        EXPECT_TRUE(entry.evict.empty()) << c.what;
        EXPECT_FALSE(entry.over_cap) << c.what;
        break;
      case kRefused:
        EXPECT_FALSE(entry.slot) << c.what;
        EXPECT_TRUE(entry.evict.empty()) << c.what;
        break;
    }
  }
}

TEST(Admission, AnAddressPastItsCapWithRoomIsLetInUpToTwiceItsCap) {
  // An office behind one address, its connections kept alive between
  // requests, while the table has room.
  Admission admission({.max_connections = 100, .per_address = 4, .per_prefix = 0});
  for (std::uint64_t id = 1; id <= 8; ++id) {
    const auto entry = admission.admit(at("192.0.2.1"), 0, id, static_cast<Nanos>(id) * kSecond);
    ASSERT_TRUE(entry.slot && entry.evict.empty() && !entry.over_cap) << id;
    admission.set_stage(*entry.slot, Stage::Idle, static_cast<Nanos>(id) * kSecond);
  }
  // Past twice its cap it is let in to be told to come back.
  const auto past = admission.admit(at("192.0.2.1"), 0, 9, 9 * kSecond);
  EXPECT_TRUE(past.slot && past.evict.empty() && past.over_cap);
}

TEST(Admission, AFullTableTakesWhatDoesNothingBeforeAHandshakeUnderWay) {
  // Four connections of four addresses in a table of four, then a newcomer
  // of a fifth: which one gives way.
  const struct {
    const char* what;
    std::vector<Stage> stages;
    std::vector<Nanos> input;  // when each last received a byte (stages began at 1 to 4 s)
    std::uint64_t victim;
  } cases[] = {
      {"the longest idle before a handshake under way",
       {Stage::Idle, Stage::Idle, Stage::Waiting, Stage::Idle},
       {1 * kSecond, 2 * kSecond, 5 * kSecond - kSecond / 100, 4 * kSecond},
       1},
      {"an idle one however short, before an old handshake still receiving",
       {Stage::Waiting, Stage::Busy, Stage::Busy, Stage::Idle},
       {5 * kSecond - kSecond / 100, 2 * kSecond, 3 * kSecond, 5 * kSecond - kSecond / 10},
       4},
      {"a stalled handshake before an idle one",
       {Stage::Idle, Stage::Waiting, Stage::Waiting, Stage::Busy},
       {1 * kSecond, 5 * kSecond - kSecond / 100, 3 * kSecond, 4 * kSecond},
       3},
      {"the stalled one with the oldest byte",
       {Stage::Waiting, Stage::Waiting, Stage::Busy, Stage::Busy},
       {4 * kSecond, 3 * kSecond, 3 * kSecond, 4 * kSecond},
       2},
      {"the oldest under way when nothing else goes",
       {Stage::Waiting, Stage::Busy, Stage::Waiting, Stage::Busy},
       {5 * kSecond - kSecond / 100, 2 * kSecond, 5 * kSecond - kSecond / 100, 4 * kSecond},
       1},
  };
  for (const auto& c : cases) {
    Admission admission({.max_connections = 4, .per_address = 0, .per_prefix = 0});
    for (std::uint64_t id = 1; id <= 4; ++id) {
      const Nanos began = static_cast<Nanos>(id) * kSecond;
      const auto entry = admission.admit(at(("203.0.113." + std::to_string(id)).c_str()), 0, id, began);
      ASSERT_TRUE(entry.slot) << c.what;
      admission.set_stage(*entry.slot, c.stages[id - 1], began);
      if (c.input[id - 1] != began) admission.set_input(*entry.slot, c.input[id - 1]);
    }
    const auto entry = admission.admit(at("192.0.2.1"), 0, 10, 5 * kSecond);
    ASSERT_TRUE(entry.slot) << c.what;
    EXPECT_FALSE(entry.over_cap) << c.what;
    EXPECT_EQ(ids(entry.evict), std::vector<std::uint64_t>{c.victim}) << c.what;
  }
}

TEST(Admission, AClientCutOffAsSlowIsRefusedForASecondWhileTheTableIsCrowded) {
  Admission admission({.max_connections = 4, .per_address = 0, .per_prefix = 0});
  std::vector<std::uint32_t> slots;
  for (std::uint64_t id = 1; id <= 4; ++id) {
    const auto entry = admission.admit(at(("203.0.113." + std::to_string(id)).c_str()), 0, id, 0);
    slots.push_back(*entry.slot);
  }
  // 203.0.113.1 stalled: a newcomer takes its place, and it may not come
  // straight back to take someone else's.
  const auto taken = admission.admit(at("192.0.2.1"), 0, 5, kSecond);
  ASSERT_EQ(ids(taken.evict), std::vector<std::uint64_t>{1});
  admission.release(slots[0]);
  EXPECT_FALSE(admission.admit(at("203.0.113.1"), 0, 6, kSecond + kSecond / 2).slot);
  // Another of 203.0.113.x whose handshake ran past its deadline is held off too.
  admission.note_slow(slots[1], kSecond);
  EXPECT_FALSE(admission.admit(at("203.0.113.2"), 0, 7, kSecond + kSecond / 2).slot);
  // Each is remembered on its own: holding off one forgets no other.
  EXPECT_FALSE(admission.admit(at("203.0.113.1"), 0, 7, kSecond + kSecond / 2).slot);
  // A fresh client is let in; after a second the others are again.
  EXPECT_TRUE(admission.admit(at("192.0.2.2"), 0, 8, kSecond + kSecond / 2).slot);
  EXPECT_TRUE(admission.admit(at("203.0.113.1"), 0, 9, 2 * kSecond + kSecond / 10).slot);
  // With room in the table no one is held off: an address at its cap whose
  // newcomers take its stalled connections' places goes on being served.
  Admission roomy({.max_connections = 100, .per_address = 2, .per_prefix = 0});
  ASSERT_TRUE(roomy.admit(at("203.0.113.1"), 0, 1, 0).slot);
  ASSERT_TRUE(roomy.admit(at("203.0.113.1"), 0, 2, 0).slot);
  EXPECT_EQ(ids(roomy.admit(at("203.0.113.1"), 0, 3, kSecond).evict), std::vector<std::uint64_t>{1});
  EXPECT_EQ(ids(roomy.admit(at("203.0.113.1"), 0, 4, kSecond + kSecond / 10).evict), std::vector<std::uint64_t>{2});
}

TEST(Admission, OneCutOffAgainSoonIsHeldOffLonger) {
  // A quarter of the table taken by others: the head deadline shrinks from
  // here on, and hold-offs count.
  Admission admission({.max_connections = 8, .per_address = 0, .per_prefix = 0});
  for (std::uint64_t id = 50; id < 52; ++id) {
    const auto other = admission.admit(at(("203.0.113." + std::to_string(id)).c_str()), 0, id, 0);
    admission.set_stage(*other.slot, Stage::Busy, 0);
  }
  const auto cut = [&](std::uint64_t id, Nanos at_time) {
    const auto entry = admission.admit(at("198.51.100.7"), 0, id, at_time);
    ASSERT_TRUE(entry.slot) << id;
    admission.note_slow(*entry.slot, at_time + kSecond / 2);
    admission.release(*entry.slot);
  };
  cut(1, 0);  // held off until 1.5 s
  EXPECT_FALSE(admission.admit(at("198.51.100.7"), 0, 2, kSecond).slot);
  // Cut again within a second after: held off two seconds, until 4.3 s...
  cut(3, 1800'000'000);
  EXPECT_FALSE(admission.admit(at("198.51.100.7"), 0, 4, 4 * kSecond).slot);
  // ... and again: four, until 9 s.
  cut(5, 4500'000'000);
  EXPECT_FALSE(admission.admit(at("198.51.100.7"), 0, 6, 8 * kSecond + kSecond / 2).slot);
  // Long after its last hold-off, a cut holds it off for a second again.
  cut(7, 30 * kSecond);
  EXPECT_FALSE(admission.admit(at("198.51.100.7"), 0, 8, 31 * kSecond + kSecond * 4 / 10).slot);
  EXPECT_TRUE(admission.admit(at("198.51.100.7"), 0, 9, 31 * kSecond + kSecond * 6 / 10).slot);
  // Past a whole head deadline (the table has emptied meanwhile) only one
  // held off lately is held off again.
  const auto lone = admission.admit(at("198.51.100.9"), 0, 10, 32 * kSecond);
  admission.note_slow(*lone.slot, 33 * kSecond, false);
  admission.release(*lone.slot);
  EXPECT_TRUE(admission.admit(at("198.51.100.9"), 0, 11, 33 * kSecond + kSecond / 10).slot);
  const auto again = admission.admit(at("198.51.100.7"), 0, 12, 33 * kSecond);
  ASSERT_TRUE(again.slot);
  admission.note_slow(*again.slot, 40 * kSecond, false);
  EXPECT_FALSE(admission.admit(at("198.51.100.7"), 0, 13, 41 * kSecond).slot);
}

TEST(Admission, APrefixWhoseNewcomersTakeItsWaitingPlacesIsHeldOff) {
  // Others fill the table to three quarters with the prefix's two.
  Admission admission({.max_connections = 8, .per_address = 0, .per_prefix = 2});
  for (std::uint64_t id = 50; id < 54; ++id) {
    const auto other = admission.admit(at(("203.0.113." + std::to_string(id)).c_str()), 0, id, 0);
    admission.set_stage(*other.slot, Stage::Busy, 0);
  }
  // Two of 192.0.2.x in their heads, silent.
  ASSERT_TRUE(admission.admit(at("192.0.2.1"), 0, 1, 0).slot);
  ASSERT_TRUE(admission.admit(at("192.0.2.2"), 0, 2, 0).slot);
  // A third address of the prefix takes the place of the one silent longest...
  const auto third = admission.admit(at("192.0.2.3"), 0, 3, kSecond);
  ASSERT_TRUE(third.slot);
  EXPECT_EQ(ids(third.evict), std::vector<std::uint64_t>{1});
  // ... and the prefix's next newcomers are refused before their handshakes,
  // from any of its addresses, instead of undoing another's.
  EXPECT_FALSE(admission.admit(at("192.0.2.4"), 0, 4, kSecond + kSecond / 10).slot);
  EXPECT_FALSE(admission.admit(at("192.0.2.1"), 0, 5, kSecond + kSecond / 10).slot);
  EXPECT_TRUE(admission.admit(at("198.51.100.1"), 0, 6, kSecond + kSecond / 10).slot);
}

TEST(Admission, AWaitingConnectionTakenForAnotherAddressIsHeldOffWithItsAddress) {
  // The table has room; 192.0.2.0/24 is at its cap of two.
  Admission admission({.max_connections = 100, .per_address = 0, .per_prefix = 2});
  ASSERT_TRUE(admission.admit(at("192.0.2.1"), 0, 1, 0).slot);
  ASSERT_TRUE(admission.admit(at("192.0.2.2"), 0, 2, 0).slot);
  EXPECT_EQ(ids(admission.admit(at("192.0.2.3"), 0, 3, kSecond).evict), std::vector<std::uint64_t>{1});
  // 192.0.2.1 may not come straight back to undo another's handshake; the
  // rest of its prefix is not held off.
  EXPECT_FALSE(admission.admit(at("192.0.2.1"), 0, 4, kSecond + kSecond / 10).slot);
  EXPECT_EQ(ids(admission.admit(at("192.0.2.4"), 0, 5, kSecond + kSecond / 10).evict), std::vector<std::uint64_t>{2});
}

TEST(Admission, ACrowdLargerThanTheTableWhoseIdleConnectionsAreTakenIsHeldOffNearlyWhole) {
  // A full table of idle clients, then 3,000 more addresses, each taking
  // the place of the one idle longest: the ones taken come straight back.
  Admission admission({.max_connections = 1024, .per_address = 0, .per_prefix = 0});
  std::unordered_map<std::uint64_t, std::uint32_t> slot_of;
  const auto address = [](int i) {
    return at(("10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1").c_str());
  };
  std::unordered_map<std::uint64_t, ClientAddress> address_of;
  std::vector<ClientAddress> taken;
  std::uint64_t id = 0;
  // Admits a connection that goes idle at once, the ones it takes the place
  // of closing: whether it was let in.
  const auto connect = [&](const ClientAddress& a, Nanos now) {
    const auto entry = admission.admit(a, 0, ++id, now);
    if (!entry.slot) return false;
    for (const auto& victim : entry.evict) {
      // Its loop finds its client holding it without a word.
      admission.note_taken_silent(slot_of.at(victim.id), now);
      admission.release(slot_of.at(victim.id));
      taken.push_back(address_of.at(victim.id));
    }
    admission.set_stage(*entry.slot, Stage::Idle, now);
    slot_of[id] = *entry.slot;
    address_of[id] = a;
    return true;
  };
  for (int i = 0; i < 4024; ++i) ASSERT_TRUE(connect(address(i), i < 1024 ? 0 : kSecond + i * 10'000)) << i;
  ASSERT_EQ(taken.size(), 3000u);
  // Taken once, a client may have been about to ask again: every one is let
  // back in, and takes another's place in turn.
  std::vector<ClientAddress> returning = std::move(taken);
  taken.clear();
  for (std::size_t j = 0; j < returning.size(); ++j)
    ASSERT_TRUE(connect(returning[j], 2 * kSecond + static_cast<Nanos>(j) * 10'000)) << j;
  ASSERT_EQ(taken.size(), 3000u);
  // Taken again while paced: refused before their handshakes, nearly all of
  // them (a few share an entry of the table that remembers them).
  std::unordered_set<ClientAddress, ClientAddressHash> twice;
  for (const auto& a : returning) twice.insert(a);
  returning = std::move(taken);
  taken.clear();
  int again = 0;
  int refused = 0;
  for (const auto& a : returning) {
    if (!twice.contains(a)) continue;
    ++again;
    refused += connect(a, 3 * kSecond) ? 0 : 1;
  }
  EXPECT_GE(again, 1900);
  EXPECT_GE(refused, again * 97 / 100) << refused << " of " << again;
  // A fresh address is let in.
  EXPECT_TRUE(connect(at("192.0.2.1"), 3 * kSecond + kSecond / 2));

  // An address whose own newcomer takes its idle connection is not held off.
  Admission own({.max_connections = 2, .per_address = 0, .per_prefix = 0});
  const auto first = own.admit(at("192.0.2.1"), 0, 1, 0);
  own.set_stage(*first.slot, Stage::Idle, 0);
  const auto other = own.admit(at("198.51.100.1"), 0, 2, 0);
  own.set_stage(*other.slot, Stage::Busy, 0);
  const auto second = own.admit(at("192.0.2.1"), 0, 3, kSecond);
  EXPECT_EQ(ids(second.evict), std::vector<std::uint64_t>{1});
  own.note_taken_silent(*first.slot, kSecond);
  own.release(*first.slot);
  EXPECT_TRUE(own.admit(at("192.0.2.1"), 0, 4, kSecond + kSecond / 10).slot);
}

TEST(Admission, AFullTableTakesTheOldestWaitingConnectionOfAnyone) {
  Admission admission({.max_connections = 4, .per_address = 0, .per_prefix = 0});
  for (std::uint64_t id = 1; id <= 4; ++id) {
    // All of them began their handshakes a moment ago.
    const auto entry = admission.admit(at(("203.0.113." + std::to_string(id)).c_str()), 0, id, static_cast<Nanos>(id));
    ASSERT_TRUE(entry.slot && entry.evict.empty());
  }
  EXPECT_DOUBLE_EQ(admission.fill(), 1.0);
  // Young as they are: a full table is a flood.
  EXPECT_EQ(ids(admission.admit(at("192.0.2.1"), 0, 10, 5).evict), std::vector<std::uint64_t>{1});
  // One on its way out counts as gone: the next takes the next oldest.
  EXPECT_EQ(ids(admission.admit(at("192.0.2.1"), 0, 11, 6).evict), std::vector<std::uint64_t>{2});
  EXPECT_EQ(admission.taken(), 6u);
}

TEST(Admission, PrefixesAreCappedLikeAddresses) {
  Admission admission({.max_connections = 100, .per_address = 0, .per_prefix = 2});
  ASSERT_TRUE(admission.admit(at("192.0.2.1"), 0, 1, 1 * kSecond).evict.empty());
  ASSERT_TRUE(admission.admit(at("192.0.2.2"), 0, 2, 2 * kSecond).evict.empty());
  ASSERT_TRUE(admission.admit(at("192.0.3.1"), 0, 3, 3 * kSecond).evict.empty());
  // A third address of 192.0.2.0/24 takes the place of the prefix's oldest.
  EXPECT_EQ(ids(admission.admit(at("192.0.2.3"), 0, 4, 4 * kSecond).evict), std::vector<std::uint64_t>{1});
}

TEST(Admission, AnAddressPastTwiceItsCapIsToldToComeBackUnlessTheTableIsCrowded) {
  // Four busy connections of one address at a cap of two, in a table with
  // room and in one that is three quarters full.
  for (const std::uint32_t table : {100u, 8u}) {
    SCOPED_TRACE(table);
    Admission admission({.max_connections = table, .per_address = 2, .per_prefix = 0});
    std::vector<std::uint32_t> slots;
    for (std::uint64_t id = 1; id <= 4; ++id) {
      const auto entry = admission.admit(at("192.0.2.1"), 0, id, static_cast<Nanos>(id) * kSecond);
      ASSERT_TRUE(entry.slot);
      EXPECT_FALSE(entry.over_cap);
      admission.set_stage(*entry.slot, Stage::Busy, static_cast<Nanos>(id) * kSecond);
      slots.push_back(*entry.slot);
    }
    if (table == 8) {
      ASSERT_TRUE(admission.admit(at("192.0.2.9"), 0, 90, 5 * kSecond).slot);
      ASSERT_TRUE(admission.admit(at("192.0.2.10"), 0, 91, 5 * kSecond).slot);
    }
    const auto past = admission.admit(at("192.0.2.1"), 0, 5, 5 * kSecond);
    if (table == 100) {
      ASSERT_TRUE(past.slot);
      EXPECT_TRUE(past.over_cap);
      admission.release(*past.slot);
    } else {
      EXPECT_FALSE(past.slot);
    }
    admission.release(slots[0]);
    const auto again = admission.admit(at("192.0.2.1"), 0, 6, 6 * kSecond);
    ASSERT_TRUE(again.slot);
    EXPECT_FALSE(again.over_cap);
  }
}

TEST(Admission, BodyMemoryGoesToTheFasterAndIsRefusedToTheSlowest) {
  Admission admission({.max_connections = 100,
                       .per_address = 0,
                       .per_prefix = 0,
                       .memory = 100,
                       .memory_per_address = 60,
                       .memory_per_prefix = 80});
  const auto open = [&](const char* address, std::uint64_t id) {
    const auto slot = admission.admit(at(address), 0, id, 0).slot.value();
    admission.set_stage(slot, Stage::Transfer, 0);
    return slot;
  };
  const auto slow = open("192.0.2.1", 1);
  const auto fast = open("192.0.2.1", 2);
  admission.set_recent_rate(slow, 10);
  admission.set_recent_rate(fast, 10000);
  ASSERT_TRUE(admission.charge(slow, 30, kSecond).ok);
  ASSERT_TRUE(admission.charge(fast, 30, kSecond).ok);
  // Over the address's 60: the slower holder gives way to the faster one.
  auto more = admission.charge(fast, 10, kSecond);
  EXPECT_TRUE(more.ok);
  EXPECT_EQ(ids(more.evict), std::vector<std::uint64_t>{1});
  EXPECT_EQ(admission.memory_in_use(), 40u);
  // A newcomer of the address that is slower than the holder is refused.
  const auto slower = open("192.0.2.1", 3);
  admission.set_recent_rate(slower, 5);
  EXPECT_TRUE(admission.charge(slower, 20, kSecond).ok);  // 60: still within
  const auto refused = admission.charge(slower, 1, kSecond);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.evict.empty());
  // The prefix's 80, then the whole 100, count other addresses too.
  const auto neighbour = open("192.0.2.9", 4);
  admission.set_recent_rate(neighbour, 20000);
  EXPECT_TRUE(admission.charge(neighbour, 20, kSecond).ok);
  more = admission.charge(neighbour, 1, kSecond);
  EXPECT_TRUE(more.ok);
  EXPECT_EQ(ids(more.evict), std::vector<std::uint64_t>{3});
  const auto elsewhere = open("203.0.113.5", 5);
  EXPECT_FALSE(admission.charge(elsewhere, 59, kSecond).ok);  // nothing moved yet: the slowest
  admission.set_recent_rate(elsewhere, 50000);
  more = admission.charge(elsewhere, 59, kSecond);
  EXPECT_TRUE(more.ok);
  EXPECT_EQ(ids(more.evict), std::vector<std::uint64_t>{2});
  EXPECT_EQ(admission.memory_in_use(), 21u + 59u);
  // Released with its connection.
  admission.release(neighbour);
  EXPECT_EQ(admission.memory_in_use(), 59u);
}

TEST(Admission, AYoungTransferIsJudgedByItsAverageRate) {
  Admission admission({.max_connections = 100, .per_address = 0, .per_prefix = 0, .memory = 100});
  const auto a = admission.admit(at("192.0.2.1"), 0, 1, 0).slot.value();
  const auto b = admission.admit(at("203.0.113.1"), 0, 2, 0).slot.value();
  admission.set_stage(a, Stage::Transfer, 0);
  admission.set_stage(b, Stage::Transfer, kSecond / 2);
  admission.set_moved(a, 50);   // 50 bytes in 0.9 s
  admission.set_moved(b, 400);  // 400 bytes in 0.4 s
  ASSERT_TRUE(admission.charge(a, 50, kSecond - kSecond / 10).ok);
  const auto charged = admission.charge(b, 60, kSecond - kSecond / 10);
  EXPECT_TRUE(charged.ok);
  EXPECT_EQ(ids(charged.evict), std::vector<std::uint64_t>{1});
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
