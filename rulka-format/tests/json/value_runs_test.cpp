// Long lists written in blocks, by helper threads where the process has more
// than one core: the values come out in order, once each, between the
// array's other values, and a renderer's failure reaches the caller.
#include "json/value_runs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "support/one_core.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

// "[7,<values>,8]", value i written as its number; throws at `failing`.
std::string array_text(std::size_t count, std::optional<std::size_t> failing = std::nullopt) {
  std::string text;
  JsonEmitter out([&](std::string_view bytes) {
    text.append(bytes);
    return true;
  });
  out.begin_array();
  out.u64_value(7);
  emit_value_run(out, count, [&](std::size_t begin, std::size_t end, std::string& run) {
    for (std::size_t i = begin; i < end; ++i) {
      if (failing == i) throw std::runtime_error("value " + std::to_string(i));
      if (i > begin) run.push_back(',');
      run += std::to_string(i);
    }
  });
  out.u64_value(8);
  out.end_array();
  EXPECT_TRUE(out.finish());
  return text;
}

// Around the run and block sizes and the size helpers start at, and far past it.
constexpr std::size_t kCounts[] = {0, 1, 31, 32, 33, 4095, 4096, 8191, 8192, 8193, 65536, 65537, 200'001};

TEST(ValueRuns, EveryValueOnceInOrderOnAnyNumberOfCores) {
  for (const bool one_core : {false, true}) {
    std::optional<test::OneCore> held;
    if (one_core) held.emplace();
    for (const std::size_t count : kCounts) {
      std::string expected = "[7";
      for (std::size_t i = 0; i < count; ++i) expected += "," + std::to_string(i);
      expected += ",8]";
      EXPECT_TRUE(array_text(count) == expected) << count << (one_core ? " on one core" : " on all cores");
    }
  }
}

TEST(ValueRuns, ARendererFailureReachesTheCaller) {
  for (const bool one_core : {false, true}) {
    std::optional<test::OneCore> held;
    if (one_core) held.emplace();
    for (const std::size_t failing : {std::size_t{0}, std::size_t{5'000}, std::size_t{150'000}, std::size_t{200'000}}) {
      try {
        array_text(200'001, failing);
        ADD_FAILURE() << "no failure at " << failing;
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "value " + std::to_string(failing));
      }
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
