#pragma once
// A throw-away certificate authority for tests: a CA certificate and a
// server certificate for 127.0.0.1 and localhost, signed by it, written as
// PEM files into a fresh temporary folder that is removed afterwards.
#include <filesystem>
#include <string>

namespace rulka::library::testing {

class TestCa {
 public:
  TestCa();
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::string ca_file() const { return (folder_ / "ca.pem").string(); }
  std::string cert_file() const { return (folder_ / "server.pem").string(); }
  std::string key_file() const { return (folder_ / "server-key.pem").string(); }
  // A second, unrelated CA: trusting it must not trust the server.
  std::string other_ca_file() const { return (folder_ / "other-ca.pem").string(); }

 private:
  std::filesystem::path folder_;
};

// One CA for the whole test program (key generation is not free).
const TestCa& shared_test_ca();

}  // namespace rulka::library::testing
