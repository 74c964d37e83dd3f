#pragma once
// Hand-assembled binary property lists, so tests can break any part of one.
#include <cstdint>
#include <optional>
#include <vector>

namespace rulka::format::testing {

struct BplistParts {
  std::vector<std::vector<std::uint8_t>> objects = {};  // encoded objects, index = object number
  std::uint8_t offset_size = 1;
  std::uint8_t ref_size = 1;
  std::uint64_t top = 0;
  std::optional<std::uint64_t> object_count = std::nullopt;  // overrides objects.size()
  std::optional<std::uint64_t> table_offset = std::nullopt;  // overrides the true offset
  std::vector<std::uint64_t> offset_overrides = {};          // replaces offsets[i] for i < size
};

std::vector<std::uint8_t> assemble_bplist(const BplistParts& parts);

// Encoders for single objects (references are one byte).
std::vector<std::uint8_t> bplist_ascii(const char* text);
std::vector<std::uint8_t> bplist_array(std::vector<std::uint8_t> refs);
std::vector<std::uint8_t> bplist_dict(std::vector<std::uint8_t> keys, std::vector<std::uint8_t> values);

}  // namespace rulka::format::testing
