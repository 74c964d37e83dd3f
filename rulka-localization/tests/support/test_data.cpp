/*
 * Reads a test data file into its meaningful lines, throwing when it cannot be opened.
 */
#include "support/test_data.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace rulka::test {

std::vector<std::string> read_data_lines(const std::string& file_name) {
  const char* folder = std::getenv("RULKA_TEST_DATA");
  const std::string path = std::string(folder ? folder : "tests/data") + "/" + file_name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open test data file " + path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Dropped before the blank test, so that the empty lines of a CRLF file are skipped too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace rulka::test
