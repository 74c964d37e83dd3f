#pragma once
// Texts of the viewport info read-out: the short number format of the status
// texts, the path-trace progress row and the scene / selection statistics.
#include <cstdint>
#include <string>

namespace rulka {
struct Localizer;
}

namespace rulka::ui {

// Rounded to thousandths (halves away from zero, in 32-bit floats), written
// with three decimals, trailing zeros and then a bare point dropped:
// 2 -> "2", 0.12345 -> "0.123", -0.0001 -> "-0". NaN and infinities come back
// as printed (no point, nothing dropped).
std::string format_trimmed_number(float value);

// The trace row: "trace-progress-preparing" for status 2 or status 0 with no
// planned passes, "trace-progress-unavailable" for status 1, else
// "trace-progress-value" with target S, samples S x n / N and percent
// n x 100 / N (64-bit integer division).
std::string trace_progress_text(const Localizer& localizer, std::uint8_t status, std::uint64_t completed,
                                std::uint64_t planned, std::uint64_t target);

// "Objects 3 · V 24 · E 36 · Polys 18".
std::string scene_statistics_text(const Localizer& localizer, std::uint64_t objects, std::uint64_t vertices,
                                  std::uint64_t edges, std::uint64_t faces);

}  // namespace rulka::ui
