#include "rulka/platform/browser.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace rulka::platform {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

// A folder of its own, removed afterwards.
struct TempFolder {
  fs::path path = fs::temp_directory_path() / ("rulka-browser-" + std::to_string(getpid()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() { fs::remove_all(path); }
};

void write_program(const fs::path& file, const std::string& body) {
  std::ofstream(file) << body;
  chmod(file.c_str(), 0755);
}

// Sets PATH for the test's length.
struct PathFor {
  std::string before = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  explicit PathFor(const std::string& path) { setenv("PATH", path.c_str(), 1); }
  ~PathFor() { setenv("PATH", before.c_str(), 1); }
};

TEST(ProgramOnPath, FindsOnlyExecutablesInTheListedFolders) {
  TempFolder temp;
  const fs::path bin = temp.path / "bin";
  fs::create_directories(bin);
  write_program(bin / "opener", "#!/bin/sh\n");
  std::ofstream(bin / "plain") << "not executable";
  const std::string listed = "/nonexistent:" + bin.string();
  struct Case {
    const char* program;
    const char* path;
    bool found;
  };
  const Case cases[] = {
      {"opener", listed.c_str(), true},   {"opener", "/nonexistent", false}, {"plain", listed.c_str(), false},
      {"missing", listed.c_str(), false}, {"opener", nullptr, false},        {"", listed.c_str(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(program_on_path(c.program, c.path), c.found) << c.program;
}

// Without an opener the request fails at once instead of claiming success;
// with one, the opener gets the address as its one argument.
TEST(OpenInBrowser, FailsWithoutAnOpenerAndHandsTheAddressToOne) {
  TempFolder temp;
  {
    PathFor path(temp.path.string());
    EXPECT_FALSE(open_in_browser("https://example.invalid/a"));
  }
  const fs::path seen = temp.path / "seen.txt";
  write_program(temp.path / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + seen.string() + "'\n");
  {
    PathFor path(temp.path.string() + ":/usr/bin:/bin");
    ASSERT_TRUE(open_in_browser("https://example.invalid/a?b=1&c='d e'"));
  }
  // The opener runs detached: wait for its file.
  std::string text;
  for (int i = 0; i < 200 && text.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(seen);
    std::getline(in, text);
  }
  EXPECT_EQ(text, "https://example.invalid/a?b=1&c='d e'");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::platform
