// A log that cannot be written (stderr a pipe held open and not read) holds
// up neither requests nor the stop: lines are dropped and counted instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "rulka/library/publications.hpp"
#include "rulka/library_server/log_queue.hpp"
#include "server_fixture.hpp"
#include "support/test_ca.hpp"

namespace rulka::library_server::testing {
namespace RULKA_UNITY_ID {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(LogQueue, AFullLogDropsLinesAndSaysHowManyOnceItIsReadAgain) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  std::string text;
  {
    LogQueue log(fds[1], 16 << 10);
    // Nobody reads: the pipe and then the queue fill, and pushing never waits.
    const auto start = Clock::now();
    for (int i = 0; i < 2000; ++i) log.push("line " + std::to_string(i) + std::string(90, '.'));
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
    const std::uint64_t dropped = log.dropped();
    EXPECT_GT(dropped, 1000u);  // a page in the pipe, a batch being written and the queue were kept
    EXPECT_FALSE(log.flush(milliseconds(100)));
    // Read again.
    auto reader = std::async(std::launch::async, [&] {
      std::string all;
      char buffer[4096];
      ssize_t n;
      while ((n = read(fds[0], buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
      return all;
    });
    // Once what waited is out, word of the rest comes first.
    EXPECT_TRUE(log.flush(milliseconds(2000)));
    log.push("after");
    EXPECT_TRUE(log.flush(milliseconds(2000)));
    close(fds[1]);
    text = reader.get();
    // Every line is there or counted in a notice that stands where they went
    // missing, and the line after the stall comes last.
    const std::string notice = " log line(s) dropped: the log could not be written\n";
    std::uint64_t counted = 0;
    int kept = 0;
    std::size_t last_notice_end = 0;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at) + 1;
      const std::string line = text.substr(at, end - at);
      if (line.ends_with(notice)) {
        counted += std::stoull(line);
        last_notice_end = end;
      } else if (line.starts_with("line ")) {
        EXPECT_EQ(line.substr(0, line.find('.')), "line " + std::to_string(std::stoi(line.substr(5))));
        ++kept;
      }
      at = end;
    }
    EXPECT_EQ(counted, dropped);
    EXPECT_EQ(kept + counted, 2000u);
    EXPECT_GT(last_notice_end, 0u);
    EXPECT_TRUE(text.ends_with("\nafter\n"));
    EXPECT_EQ(text.find("line 0."), 0u);  // what fitted is kept, in order
  }
  close(fds[0]);
}

class StalledLog : public ServerTest {};

TEST_F(StalledLog, RequestsGoOnAndSigtermStopsTheServer) {
  server.reset();  // the program in its own process serves this test
  ServerProcess process(process_settings(*cluster, database->name()));
  const std::string url = process.wait_until_listening(milliseconds(30000));
  ASSERT_TRUE(url.starts_with("https://127.0.0.1:")) << url;
  library::Config config;
  config.url = url;
  config.publishable_key = "sb_publishable_rulka-local-development-key-000";
  config.ca_file = library::testing::shared_test_ca().ca_file();
  httplib::Client noisy(url);
  noisy.set_ca_cert_path(library::testing::shared_test_ca().ca_file().c_str());
  noisy.enable_server_certificate_verification(true);
  noisy.set_read_timeout(5, 0);
  // Each answer is a log line of some 4 KiB: far more than the pipe holds.
  const std::string long_path = "/nowhere/" + std::string(4000, 'x');
  const auto make_noise = [&](int requests) {
    for (int i = 0; i < requests; ++i) {
      auto res = noisy.Get(long_path);
      ASSERT_TRUE(res) << i;
      EXPECT_EQ(res->status, 404);
    }
  };

  const auto limit = probe_limit(config);
  process.pause_log();
  make_noise(200);
  for (int probe = 0; probe < 3; ++probe) {
    std::string failure;
    const long took = timed_list(config, failure);
    EXPECT_GE(took, 0) << probe << ": " << failure;
    EXPECT_LT(took, limit.count()) << probe;
  }
  // Read again, the log says how much it lost and goes on.
  process.resume_log();
  for (int i = 0; i < 100 && process.log_text().find("log line(s) dropped") == std::string::npos; ++i) {
    make_noise(1);
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_NE(process.log_text().find("log line(s) dropped: the log could not be written"), std::string::npos);

  // Stalled again, with lines waiting: SIGTERM still stops it.
  process.pause_log();
  make_noise(100);
  const auto start = Clock::now();
  EXPECT_TRUE(process.terminate_within(milliseconds(5000)));
  EXPECT_LT(Clock::now() - start, milliseconds(5000));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library_server::testing
