/*
 * Checks write_file_atomically and the file readers against a real folder, and the replaceable
 * clock. The fixture gives each test an empty folder of its own; many tests save, read the target
 * back and count the folder's entries, which shows whether a temporary file was left behind.
 * Failures are provoked with what the system offers: a killed child process, locks, links,
 * permissions and a folder in the way. The test of streamed pieces keeps an expected string in
 * step with the stream and compares it with the file at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rulka/base/atomic_write.hpp"
#include "rulka/base/clock.hpp"
#include "rulka/base/codec.hpp"

namespace fs = std::filesystem;

namespace rulka {
namespace RULKA_UNITY_ID {

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs side by side apart; a folder left by an earlier
    // process with the same id is cleared first.
    dir_ = fs::temp_directory_path() / ("rulka-atomic-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Counts the folder's direct entries only, hidden names included, so a leftover temporary shows
  // up here.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(AtomicWrite, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  const fs::path target = dir_ / "project.astevarulka";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("old")));
  ASSERT_TRUE(write_file_atomically(target, std::string_view("new contents")));
  EXPECT_EQ(read_file(target).value(), "new contents");
  EXPECT_EQ(entries(), 1u);
}

// A big replaced file is let go on another thread; its space must still come
// back: no descriptor of it may stay open.
TEST_F(AtomicWrite, ABigReplacedFileIsLetGo) {
  const fs::path target = dir_ / "big.astevarulka";
  const std::string big(std::size_t{20} << 20, 'a');
  ASSERT_TRUE(write_file_atomically(target, std::string_view(big)));
  ASSERT_TRUE(write_file_atomically(target, std::string_view("small now")));
  EXPECT_EQ(read_file(target).value(), "small now");
  EXPECT_EQ(entries(), 1u);
  // Linux shows an open descriptor of a removed file as its old path followed by "(deleted)". An
  // entry whose link can no longer be read is passed over, since descriptors may close during the
  // walk.
  const auto holds_a_deleted_file = [&] {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string named = fs::read_symlink(entry.path(), error).string();
      if (!error && named.starts_with(dir_.string()) && named.ends_with("(deleted)")) return true;
    }
    return false;
  };
  // The release happens at no fixed time, so the test polls, for about ten seconds at most.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (holds_a_deleted_file() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(holds_a_deleted_file());
}

TEST_F(AtomicWrite, KeepsThePermissionsOfTheReplacedFile) {
  const fs::path target = dir_ / "script.sh";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("v1")));
  // The execute bit is one a newly created file does not normally get, so it should survive only
  // if the save carries the mode over.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  ASSERT_TRUE(write_file_atomically(target, std::string_view("v2")));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
}

TEST_F(AtomicWrite, BareFileNameWritesIntoTheCurrentFolder) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  const auto result = write_file_atomically("bare.txt", std::string_view("x"));
  // The current folder belongs to the whole process, so it is put back before any assertion can
  // leave the test.
  fs::current_path(previous);
  ASSERT_TRUE(result);
  EXPECT_EQ(read_file(dir_ / "bare.txt").value(), "x");
}

// A save killed while writing leaves its temporary file; the next save into
// the folder removes it. Here the kernel stops the writing child at a file
// size limit (SIGXFSZ), part way through.
TEST_F(AtomicWrite, TemporaryOfAKilledSaveGoesWithTheNextSave) {
  const fs::path target = dir_ / "project.astevarulka";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("original")));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child may write 64 KiB and tries 1 MiB, so the signal ends it inside the save.
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    (void)write_file_atomically(target, std::string(1 << 20, 'x'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that got through would end by _exit, not by a signal, and fail here.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not stopped part way";
  EXPECT_EQ(entries(), 2u);  // the target and the dead save's temporary
  EXPECT_EQ(read_file(target).value(), "original");

  ASSERT_TRUE(write_file_atomically(target, std::string_view("next")));
  EXPECT_EQ(read_file(target).value(), "next");
  EXPECT_EQ(entries(), 1u);
}

// Leftovers are told apart from the files of saves still running: those are
// locked. Temporaries of older versions, which did not lock, go when old.
TEST_F(AtomicWrite, KeepsTemporariesOfLiveSavesAndYoungLegacyOnes) {
  const fs::path target = dir_ / "keep.txt";
  const fs::path live = dir_ / ".rulka-save-0123456789abcdef.tmp";
  const fs::path dead = dir_ / ".rulka-save-fedcba9876543210.tmp";
  // Two numbers in place of 16 hex digits mark the older naming.
  const fs::path young_legacy = dir_ / ".rulka-save-4242-7.tmp";
  const fs::path old_legacy = dir_ / ".rulka-save-4242-8.tmp";
  // Shares the prefix but not the ending, so it is no temporary and must stay.
  const fs::path unrelated = dir_ / ".rulka-save-notes.txt";
  for (const fs::path& p : {live, dead, young_legacy, old_legacy, unrelated}) std::ofstream(p) << "leftover";
  // The other files were written a moment ago, so age alone separates the two legacy ones.
  const fs::file_time_type hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(old_legacy, hour_ago);
  // A flock lock belongs to the open file description, so it also stands against a descriptor that
  // the save opens itself in this same process.
  const int held = ::open(live.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(write_file_atomically(target, std::string_view("data")));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(young_legacy));
  EXPECT_FALSE(fs::exists(old_legacy));
  EXPECT_TRUE(fs::exists(unrelated));
  ::close(held);
}

// The temporary a save writes into is seen beside the target while the
// content is produced.
TEST_F(AtomicWrite, TemporaryNamesAreUnpredictable) {
  const fs::path target = dir_ / "named.txt";
  std::vector<std::string> names;
  for (int save = 0; save < 2; ++save) {
    ASSERT_TRUE(write_file_atomically(target, [&](AtomicFileStream& out) {
      for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
        // On the second save the target exists already and is skipped; what remains is the
        // temporary in use.
        if (entry.path() != target) names.push_back(entry.path().filename().string());
      }
      return out.write(as_bytes("x"));
    }));
  }
  // Exactly two names means one temporary per save, and none of the first save left during the
  // second.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  for (const std::string& name : names) {
    EXPECT_TRUE(name.starts_with(".rulka-save-") && name.ends_with(".tmp")) << name;
    // The prefix takes 12 characters and the ending 4, which with 16 digits makes a length of 32.
    ASSERT_EQ(name.size(), std::string_view(".rulka-save-.tmp").size() + 16) << name;
    const std::string_view digits = std::string_view(name).substr(12, 16);
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string_view::npos) << name;
  }
}

// Saving through a link replaces the file the link names, in its folder;
// the link stays a link.
TEST_F(AtomicWrite, SavingThroughALinkReplacesTheFileItNames) {
  fs::create_directories(dir_ / "real");
  const fs::path real = dir_ / "real" / "project.astevarulka";
  ASSERT_TRUE(write_file_atomically(real, std::string_view("old")));
  const fs::path link = dir_ / "link.astevarulka";
  const fs::path link_to_link = dir_ / "again.astevarulka";
  // A relative link is resolved from the link's own folder, not from the current one; the second
  // link is absolute, so the save has to follow both kinds.
  fs::create_symlink("real/project.astevarulka", link);
  fs::create_symlink(link, link_to_link);

  ASSERT_TRUE(write_file_atomically(link_to_link, std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(link_to_link));
  EXPECT_EQ(read_file(real).value(), "new");
  EXPECT_EQ(read_file(link_to_link).value(), "new");

  const fs::path loop = dir_ / "loop";
  // A link to itself never reaches a file, so the save must give up with an error instead of
  // following it for ever.
  fs::create_symlink("loop", loop);
  auto looped = write_file_atomically(loop, std::string_view("x"));
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error(), std::errc::too_many_symbolic_link_levels);
}

TEST_F(AtomicWrite, ReadOnlyTargetIsRefusedAndKept) {
  const fs::path target = dir_ / "locked.astevarulka";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("mine")));
  // Renaming over a file needs write permission on the folder, not on the file, so the refusal has
  // to come from a check in the save itself.
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto result = write_file_atomically(target, std::string_view("replacement"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), FileError::read_only_target);
  EXPECT_EQ(result.error().message(), "the file is read-only");
  EXPECT_EQ(read_file(target).value(), "mine");
  EXPECT_EQ(entries(), 1u);
  // Save As elsewhere still works.
  EXPECT_TRUE(write_file_atomically(dir_ / "copy.astevarulka", std::string_view("replacement")));
}

TEST_F(AtomicWrite, ReadFileReportsEachFailureAsItIs) {
  const fs::path fifo = dir_ / "pipe";
  // A plain open of a pipe for reading waits for a writer, and there is none, so a reader that did
  // not guard against it would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path loop = dir_ / "loop";
  fs::create_symlink("loop", loop);
  const fs::path big = dir_ / "big";
  ASSERT_TRUE(write_file_atomically(big, std::string(100, 'b')));
  struct Case {
    const char* name;
    fs::path path;
    std::error_code error;
  };
  const Case cases[] = {
      {"folder", dir_, std::make_error_code(std::errc::is_a_directory)},
      {"pipe, without waiting for a writer", fifo, make_error_code(FileError::not_a_regular_file)},
      {"link loop", loop, std::make_error_code(std::errc::too_many_symbolic_link_levels)},
      {"missing", dir_ / "absent", std::make_error_code(std::errc::no_such_file_or_directory)},
  };
  for (const Case& c : cases) {
    // The three readers must give the same error for the same path.
    auto read = read_file(c.path);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name << ": " << read.error().message();
    auto bytes = read_file_bytes(c.path);
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_EQ(bytes.error(), c.error) << c.name << " as bytes";
    auto head = read_file_head(c.path, 8);
    ASSERT_FALSE(head) << c.name;
    EXPECT_EQ(head.error(), c.error) << c.name << " head";
  }
  // The limit is inclusive: 100 bytes are refused at 99 and read at 100.
  auto capped = read_file(big, 99);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error(), FileError::too_large);
  EXPECT_EQ(read_file_bytes(big, 99).error(), FileError::too_large);
  EXPECT_EQ(read_file(big, 100).value(), std::string(100, 'b'));
  EXPECT_EQ(read_file_bytes(big, 100).value(), std::vector<std::uint8_t>(100, 'b'));
  // A head is read whatever the file's size, and a short file is all head.
  EXPECT_EQ(read_file_head(big, 8).value(), std::vector<std::uint8_t>(8, 'b'));
  EXPECT_EQ(read_file_head(big, 1000).value(), std::vector<std::uint8_t>(100, 'b'));
}

TEST_F(AtomicWrite, FailedRenameKeepsTargetAndRemovesTemporary) {
  // A non-empty folder under the target name cannot be replaced by a file.
  const fs::path target = dir_ / "occupied";
  fs::create_directories(target / "child");
  EXPECT_FALSE(write_file_atomically(target, std::string_view("data")));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, MissingFolderIsAnError) {
  // Missing parent folders are not created on the way.
  EXPECT_FALSE(write_file_atomically(dir_ / "no" / "such" / "file", std::string_view("x")));
  EXPECT_FALSE(read_file(dir_ / "absent").has_value());
}

TEST(Clock, FixedClockOverridesAndRestores) {
  const double before = seconds_since_2001();
  EXPECT_GT(before, 788918400.0);  // after 2026-01-01
  {
    ScopedFixedClock fixed(12.5);
    EXPECT_EQ(seconds_since_2001(), 12.5);
    fixed.set(99.0);
    EXPECT_EQ(seconds_since_2001(), 99.0);
  }
  // A clock still fixed at 99 would fall far below the earlier reading.
  EXPECT_GE(seconds_since_2001(), before);
}

// The span only points into the string, which must outlive it, as the strings in the calls below
// do.
std::span<const std::uint8_t> as_bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST_F(AtomicWrite, StreamedPiecesAndOverwritesLandWhereTheyBelong) {
  // Pieces smaller and larger than the stream's buffer, and overwrites of
  // ranges already in the file, still buffered, and across both.
  std::string expected;
  const fs::path target = dir_ / "streamed.bin";
  // The pieces add up to 3,900,016 bytes, each filled with its own letter, so a misplaced piece
  // shows in the comparison.
  const std::size_t sizes[] = {1, 7, 300'000, 5, 2'500'000, 900'000, 200'000, 3};
  auto written = write_file_atomically(target, [&](AtomicFileStream& stream) -> std::expected<void, std::error_code> {
    char fill = 'a';
    for (const std::size_t size : sizes) {
      const std::string piece(size, fill++);
      expected += piece;
      if (auto done = stream.write(as_bytes_of(piece)); !done) return done;
      EXPECT_EQ(stream.size(), expected.size());
    }
    // Each patch replaces as many bytes as it writes, so the length stays. The last covers
    // 3,300,000 to 3,899,999 and stops 16 bytes before the end, clear of "TAIL!".
    const std::pair<std::uint64_t, std::string> patches[] = {{0, "HEAD"},
                                                             {1'000'000, "in the file"},
                                                             {expected.size() - 5, "TAIL!"},
                                                             {3'300'000, std::string(600'000, 'x')}};
    for (const auto& [offset, text] : patches) {
      expected.replace(offset, text.size(), text);
      if (auto done = stream.overwrite(offset, as_bytes_of(text)); !done) return done;
    }
    // Slots filled in turn, as a long list's references are, with a stray
    // one between them.
    for (std::size_t i = 0; i < 3000; ++i) {
      // Slot i lies at 100,000 + 4i, so neighbouring slots touch. Slot 1500 goes to offset 20
      // instead, and the bytes from 106,000 to 106,003 keep their letter "c".
      const std::uint64_t offset = i == 1500 ? 20 : 100'000 + 4 * i;
      // Four digits in each case: the values run from 1000 to 3999.
      const std::string slot = std::to_string(1000 + i % 9000);
      expected.replace(offset, slot.size(), slot);
      if (auto done = stream.overwrite(offset, as_bytes_of(slot)); !done) return done;
    }
    return {};
  });
  ASSERT_TRUE(written) << written.error().message();
  // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 3.9 MB.
  EXPECT_TRUE(read_file(target).value() == expected);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, FailedStreamedWriteKeepsTheOldFile) {
  const fs::path target = dir_ / "project.astevarulka";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("old contents")));
  const std::string big(3'000'000, 'n');
  struct Case {
    const char* name;
    std::function<std::expected<void, std::error_code>(AtomicFileStream&)> produce;
    std::error_code error;
  };
  const Case cases[] = {
      {"the producer fails midway",
       [&](AtomicFileStream& stream) -> std::expected<void, std::error_code> {
         (void)stream.write(as_bytes_of(big));
         return std::unexpected(std::make_error_code(std::errc::operation_canceled));
       },
       std::make_error_code(std::errc::operation_canceled)},
      {"an overwrite past the end, ignored by the producer",
       [&](AtomicFileStream& stream) -> std::expected<void, std::error_code> {
         (void)stream.write(as_bytes_of(big));
         (void)stream.overwrite(big.size() - 1, as_bytes_of(big).first(2));
         // The overwrite put two bytes at one byte before the end. The producer reports success
         // all the same, so the save has to remember the stream's error itself.
         return {};
       },
       std::make_error_code(std::errc::invalid_argument)},
      {"memory runs out",
       [&](AtomicFileStream& stream) -> std::expected<void, std::error_code> {
         (void)stream.write(as_bytes_of(big));
         // The exception must not leave write_file_atomically; it has to come back as an error
         // code.
         throw std::bad_alloc();
       },
       std::make_error_code(std::errc::not_enough_memory)},
  };
  for (const Case& c : cases) {
    auto result = write_file_atomically(target, c.produce);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_EQ(read_file(target).value(), "old contents") << c.name;
    EXPECT_EQ(entries(), 1u) << c.name;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
