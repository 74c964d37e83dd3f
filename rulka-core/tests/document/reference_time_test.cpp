/*
 * Checks the timestamp stored in project metadata, using a fixed clock in place of the real one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "rulka/base/clock.hpp"
#include "rulka/core/document/project_metadata.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

TEST(ReferenceTimeNow, CountsFrom2001AndStaysStorable) {
  struct Case {
    double clock;
    JsonValue expected;
  };
  // Times earlier than 1970 are held at -978307200, the seconds from 2001 back to 1970. NaN and
  // infinity become null, as JSON has no number for them.
  const Case cases[] = {
      {0.0, JsonValue(0.0)},
      {12.25, JsonValue(12.25)},
      {-2e9, JsonValue(-978307200.0)},  // before 1970
      {std::numeric_limits<double>::quiet_NaN(), JsonValue(nullptr)},
      {std::numeric_limits<double>::infinity(), JsonValue(nullptr)},
  };
  for (const Case& c : cases) {
    // The fixed clock lasts for one pass of the loop, so each row reads its own time.
    ScopedFixedClock clock(c.clock);
    EXPECT_EQ(reference_time_now(), c.expected) << c.clock;
  }
  ScopedFixedClock clock(5.5);
  const ProjectMetadata metadata = new_project_metadata();
  EXPECT_EQ(metadata.created_at, JsonValue(5.5));
  EXPECT_EQ(metadata.modified_at, JsonValue(5.5));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
