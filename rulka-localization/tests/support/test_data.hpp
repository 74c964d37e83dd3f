#pragma once

#include <string>
#include <vector>

namespace rulka::test {

// The lines of a file under tests/data (found through RULKA_TEST_DATA),
// without blank lines and "#" comment lines.
std::vector<std::string> read_data_lines(const std::string& file_name);

}  // namespace rulka::test
