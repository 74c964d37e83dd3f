#pragma once
// A structural check of a GLB file, run on every GLB the tests write.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/json_value.hpp"

namespace rulka::format::testing {

struct GlbFile {
  std::string json_text;  // without the chunk's fill
  JsonValue json;
  std::vector<std::uint8_t> bin;
};

// Header and chunk lengths; JSON parses; every index in range; views inside
// the buffer and 4-aligned; accessor sizes fit their views; bounds numeric
// and exactly those of the data (POSITION must have them); unit normals;
// vertex indices below the attribute count; nodes a forest whose roots are
// the scene's; TRS and animation numbers finite; sampler inputs rising with
// matching output counts; unit quaternions; embedded PNGs decoding, to
// `texture_side` (width, height) when given; and the validator's errors this
// writer could make: no array present but empty, material extensions
// exactly those declared, emissive factors within [0, 1].
::testing::AssertionResult check_glb(std::span<const std::uint8_t> bytes, GlbFile* out = nullptr,
                                     std::optional<std::pair<int, int>> texture_side = std::nullopt);

// Accessor `index` read back as floats (or as unsigned integers widened).
std::vector<double> accessor_values(const GlbFile& glb, std::size_t index);

// Lookups into the parsed document.
const JsonValue& member(const JsonValue& object, std::string_view key);
const JsonArray& array_of(const JsonValue& value);
double number_of(const JsonValue& value);

}  // namespace rulka::format::testing
