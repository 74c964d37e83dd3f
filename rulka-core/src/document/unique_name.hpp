#pragma once
// The counter loop of unique_name_in_set, with its start exposed so the
// exhaustion path can be tested.
#include <cstdint>
#include <string>
#include <unordered_set>

namespace rulka::detail {

std::string unique_name_from(std::unordered_set<std::string>& taken, const std::string& base,
                             std::uint64_t first_counter);

}  // namespace rulka::detail
