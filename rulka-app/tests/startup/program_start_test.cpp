// Runs the built program in environments where it can have no window and
// checks what it reports and how it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "documents.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/package/package_io.hpp"

extern char** environ;

namespace RULKA_UNITY_ID {

struct RunResult {
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;
  std::string standard_output;
  std::string standard_error;
};

std::string read_all(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return text;
}

// The environment of this test process with the display variables removed
// and `extra` ("NAME=value") added, in place of the entries it names.
std::vector<std::string> environment_without_display(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER" || name == "LSAN_OPTIONS") {
      continue;
    }
    // An extra entry takes the place of this one.
    if (std::any_of(extra.begin(), extra.end(),
                    [&](const std::string& added) { return added.starts_with(name + "="); })) {
      continue;
    }
    env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  // Leaks inside system libraries (libdbus under SDL) are not the program's.
  std::string lsan = std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + RULKA_LSAN_SUPPRESSIONS;
  if (const char* own = std::getenv("LSAN_OPTIONS"); own != nullptr && *own != '\0') lsan += std::string(":") + own;
  env.push_back(lsan);
  return env;
}

// A started program: its pid and the read ends of its output pipes.
struct Started {
  pid_t pid = 0;
  int out = -1;
  int err = -1;
};

// Starts the program with its output piped back; a pid of 0 when it could
// not be started (the test has failed then).
Started start_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  Started started;
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return started;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> args{RULKA_PROGRAM};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage = environment;
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, RULKA_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << RULKA_PROGRAM << ": " << std::strerror(spawned);
    close(out[0]);
    close(err[0]);
    return started;
  }
  return Started{pid, out[0], err[0]};
}

// Waits up to `limit` for the program to end; false (and SIGKILL) when it
// did not.
bool wait_for_end(pid_t pid, int& status, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// What the program printed, read to the end of its output.
RunResult read_output(const Started& started) {
  RunResult result;
  // Small outputs: reading one pipe to its end cannot block the other.
  result.standard_error = read_all(started.err);
  result.standard_output = read_all(started.out);
  close(started.out);
  close(started.err);
  return result;
}

void take_status(RunResult& result, int status) {
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Runs the program to its end. With `terminate_after`, sends it SIGTERM after
// that long (and SIGKILL, failing the test, if it does not end soon after).
RunResult run_program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      std::optional<std::chrono::seconds> terminate_after = std::nullopt) {
  const Started started = start_program(arguments, environment);
  if (started.pid == 0) return RunResult{};
  const pid_t pid = started.pid;
  int status = 0;
  if (terminate_after) {
    std::this_thread::sleep_for(*terminate_after);
    kill(pid, SIGTERM);
    if (!wait_for_end(pid, status, std::chrono::seconds(30))) ADD_FAILURE() << "the program did not end after SIGTERM";
  }
  RunResult result = read_output(started);
  if (!terminate_after) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  take_status(result, status);
  return result;
}

struct NoWindowCase {
  std::string name;
  std::vector<std::string> environment;
  std::vector<std::string> arguments;
  std::string error_start;  // how the error text after the fixed prefix begins
};

class ProgramWithoutWindow : public ::testing::TestWithParam<NoWindowCase> {};

TEST_P(ProgramWithoutWindow, ReportsTheWindowFailureAndExitsWithFailure) {
  const NoWindowCase& c = GetParam();
  const RunResult run = run_program(c.arguments, environment_without_display(c.environment));
  EXPECT_EQ(run.signal, 0) << run.standard_error;
  EXPECT_EQ(run.exit_status, 1) << run.standard_error;
  const std::string prefix = "Could not create the Rulka window: ";
  EXPECT_TRUE(run.standard_error.starts_with(prefix + c.error_start)) << run.standard_error;
  // One line, ended.
  EXPECT_TRUE(run.standard_error.ends_with("\n")) << run.standard_error;
  EXPECT_EQ(run.standard_error.find('\n'), run.standard_error.size() - 1) << run.standard_error;
  EXPECT_EQ(run.standard_output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramWithoutWindow,
    ::testing::Values(
        // No display at all: the program must not fall back to an invisible window.
        NoWindowCase{"no_display", {}, {}, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        NoWindowCase{"unreachable_x_display", {"DISPLAY=:65001"}, {}, "x11 not available"},
        // A video driver that does not exist fails the same way on every machine.
        NoWindowCase{
            "unknown_video_driver", {"SDL_VIDEODRIVER=rulka-no-such-driver"}, {}, "rulka-no-such-driver not available"},
        // The dummy driver makes windows but has no OpenGL.
        NoWindowCase{"video_without_opengl", {"SDL_VIDEODRIVER=dummy"}, {}, "OpenGL support"}),
    [](const ::testing::TestParamInfo<NoWindowCase>& param_info) { return param_info.param.name; });

// Only the first argument is a project: the program says it opens no
// other and, with a good one, gets as far as the window.
TEST(ProgramStart, TheFirstArgumentIsTheProject) {
  const std::string path = testing::TempDir() + "rulka-start-" + std::to_string(getpid()) + ".astevarulka";
  auto bytes = rulka::format::save_package(rulka::app::new_untitled_document());
  ASSERT_TRUE(bytes.has_value());
  ASSERT_TRUE(rulka::write_file_atomically(path, *bytes));
  const RunResult run = run_program({path, "more.astevarulka", "-"}, environment_without_display({}));
  std::remove(path.c_str());
  EXPECT_EQ(run.exit_status, 1) << run.standard_error;
  const std::string notice = "rulka: only one project is opened at a time; not opening 'more.astevarulka' '-'\n";
  EXPECT_TRUE(run.standard_error.starts_with(notice + "Could not create the Rulka window: no display"))
      << run.standard_error;
}

// Options are answered before any window and never taken for file names
// (after "--" every argument is a name: see the project that cannot be
// opened below).
TEST(ProgramStart, OptionsAreAnsweredAndUnknownOnesRefused) {
  const std::string usage = "Usage: rulka [project.astevarulka]\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string output_start;
    std::string error_start;
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h", "model.astevarulka"}, 0, usage, ""},
      {{"--version"}, 0, "Asteva: Rulka ", ""},
      {{"-v"}, 0, "Asteva: Rulka ", ""},
      {{"--bogus"}, 2, "", "rulka: unknown option '--bogus'\n" + usage},
      {{"model.astevarulka", "-x"}, 2, "", "rulka: unknown option '-x'\n" + usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const RunResult run = run_program(c.arguments, environment_without_display({"SDL_VIDEODRIVER=offscreen"}));
    EXPECT_EQ(run.exit_status, c.status) << run.standard_error;
    EXPECT_TRUE(run.standard_output.starts_with(c.output_start)) << run.standard_output;
    EXPECT_TRUE(run.standard_error.starts_with(c.error_start)) << run.standard_error;
    if (c.error_start.empty()) {
      EXPECT_EQ(run.standard_error, "");
    }
    if (c.output_start.empty()) {
      EXPECT_EQ(run.standard_output, "");
    }
  }
}

// SDL's offscreen driver gives a real window and OpenGL context without a
// display: the program starts, draws frames, and a termination signal (a
// close request) ends it normally.
TEST(ProgramOffscreen, RunsFramesAndClosesOnTermination) {
  const RunResult run =
      run_program({}, environment_without_display({"SDL_VIDEODRIVER=offscreen"}), std::chrono::seconds(10));
  EXPECT_EQ(run.signal, 0) << run.standard_error;
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, "");
}

// A project whose mesh table names nothing: every object opens empty, with
// a warning, so the warnings box comes up once the window is there.
std::string project_with_load_warnings(const std::string& name) {
  rulka::ProjectModel model = rulka::app::new_untitled_document();
  rulka::format::PackageEntries entries =
      rulka::format::parse_container(rulka::format::build_package(model).value()).value();
  std::string manifest(entries.at("manifest.json").begin(), entries.at("manifest.json").end());
  const std::size_t table = manifest.find("\"meshPathsByObjectID\":{") + 23;
  manifest.erase(table, manifest.find('}', table) - table);
  entries["manifest.json"] = rulka::format::Bytes(manifest.begin(), manifest.end());
  const std::string path = testing::TempDir() + name;
  EXPECT_TRUE(rulka::write_file_atomically(path, rulka::format::write_container(entries).value()).has_value());
  return path;
}

// A stand-in for zenity that shows nothing and stays up until it is ended:
// a box the user never answers. It writes its pid to `mark` when it starts.
std::string box_that_stays_up(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string program = folder + "/zenity";
  const std::string script =
      "#!/bin/sh\necho $$ >\"$RULKA_TEST_BOX\".part\nmv \"$RULKA_TEST_BOX\".part \"$RULKA_TEST_BOX\"\nexec sleep 300\n";
  EXPECT_TRUE(rulka::write_file_atomically(program, std::string_view(script)).has_value());
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return folder;
}

// The pid the stand-in wrote, once it has (at most a minute).
std::optional<pid_t> wait_for_box(const std::string& mark) {
  for (int i = 0; i < 6000; ++i) {
    if (auto text = rulka::read_file(mark); text && !text->empty()) return static_cast<pid_t>(std::stol(*text));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// A termination signal while a box is up (the load-warnings box here, which
// no one answers) dismisses the box as its close choice, and the program,
// with nothing unsaved, ends: all within a second.
TEST(ProgramOffscreen, TerminationWhileABoxIsUpEndsItAndTheProgram) {
  const std::string tag = std::to_string(getpid());
  const std::string project = project_with_load_warnings("rulka-box-" + tag + ".astevarulka");
  const std::string folder = box_that_stays_up(testing::TempDir() + "rulka-box-bin-" + tag);
  const std::string mark = folder + "/box-pid";
  const char* path = std::getenv("PATH");
  const Started started = start_program(
      {project}, environment_without_display({"SDL_VIDEODRIVER=offscreen", "RULKA_TEST_BOX=" + mark,
                                              "PATH=" + folder + ":" + (path != nullptr ? path : "/usr/bin:/bin")}));
  ASSERT_NE(started.pid, 0);
  const std::optional<pid_t> box = wait_for_box(mark);
  int status = 0;
  if (!box) {
    kill(started.pid, SIGKILL);
    waitpid(started.pid, &status, 0);
    FAIL() << "no box came up: " << read_output(started).standard_error;
  }
  const auto signalled = std::chrono::steady_clock::now();
  kill(started.pid, SIGTERM);
  const bool ended = wait_for_end(started.pid, status, std::chrono::seconds(30));
  const auto took = std::chrono::steady_clock::now() - signalled;
  RunResult run = read_output(started);
  take_status(run, status);
  EXPECT_TRUE(ended) << run.standard_error;
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_EQ(run.signal, 0) << run.standard_error;
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_TRUE(run.standard_error.starts_with("Warning: ")) << run.standard_error;
  // The box's process is gone, not left on the screen.
  EXPECT_NE(kill(*box, 0), 0);
  std::filesystem::remove_all(folder);
  std::remove(project.c_str());
}

// A stand-in for zenity that writes the text of the box it is asked for to
// `$RULKA_TEST_BOX` and answers at once, as a person pressing OK would.
std::string box_that_answers(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string program = folder + "/zenity";
  const std::string script =
      "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$RULKA_TEST_BOX\".part\nmv \"$RULKA_TEST_BOX\".part "
      "\"$RULKA_TEST_BOX\"\nexit 0\n";
  EXPECT_TRUE(rulka::write_file_atomically(program, std::string_view(script)).has_value());
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return folder;
}

// A project of one grid of `side` x `side` quads.
[[maybe_unused]] std::string grid_project_file(const std::string& name, std::size_t side) {
  rulka::ProjectModel model = rulka::app::new_untitled_document();
  std::vector<rulka::Vertex> vertices;
  for (std::size_t y = 0; y <= side; ++y) {
    for (std::size_t x = 0; x <= side; ++x) {
      vertices.push_back({rulka::new_uuid(), {static_cast<float>(x), 0.0f, static_cast<float>(y)}});
    }
  }
  std::vector<rulka::Face> faces;
  const auto at = [&](std::size_t x, std::size_t y) { return vertices[y * (side + 1) + x].id; };
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      faces.push_back(rulka::new_face({at(x, y), at(x, y + 1), at(x + 1, y + 1), at(x + 1, y)}));
    }
  }
  rulka::SceneObject& grid = model.objects.front();
  grid.mesh = rulka::rebuild_mesh_edges(std::move(vertices), std::move(faces));
  grid.uv_workspace = rulka::new_uv_workspace(grid.mesh);
  const std::string path = testing::TempDir() + name;
  const auto saved = rulka::format::save_package_file(path, model, std::nullopt, rulka::default_editor_state());
  EXPECT_TRUE(saved) << rulka::format::package_file_error_text(saved.error());
  return path;
}

// The program's window, GL context and renderer come before the project on
// its command line is read: a project that memory cannot hold once they
// are made is refused with the error box, and the window stays, empty and
// savable, instead of the driver running out of memory as it starts. Run
// under an address-space limit that the window fits in and the project
// (a million faces; at 300,000 the program now holds it) does not.
TEST(ProgramOffscreen, AProjectMemoryCannotHoldAtStartLeavesTheWindowAndSaysWhy) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory takes more address space than any limit would leave";
#else
  const std::string tag = std::to_string(getpid());
  const std::string project = grid_project_file("rulka-big-start-" + tag + ".astevarulka", 1000);
  const std::string folder = box_that_answers(testing::TempDir() + "rulka-big-box-" + tag);
  const std::string mark = folder + "/box-text";
  // Removed however the test ends: the project takes about 200 MB.
  const std::unique_ptr<const std::string, void (*)(const std::string*)> remove_at_end(
      &project, [](const std::string* p) { std::remove(p->c_str()); });
  const char* path = std::getenv("PATH");
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &own), 0);
  // The limit is the program's from its start: set for this process only
  // while it is started, as prlimit would.
  const rlimit limited{std::uint64_t{1536} << 20, own.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  const Started started = start_program(
      {project}, environment_without_display({"SDL_VIDEODRIVER=offscreen", "RULKA_TEST_BOX=" + mark,
                                              "PATH=" + folder + ":" + (path != nullptr ? path : "/usr/bin:/bin")}));
  ASSERT_EQ(setrlimit(RLIMIT_AS, &own), 0);
  ASSERT_NE(started.pid, 0);
  std::optional<std::string> box;
  for (int i = 0; i < 6000 && !box; ++i) {
    if (auto text = rulka::read_file(mark); text && !text->empty()) box = *text;
    if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int status = 0;
  if (!box) {
    kill(started.pid, SIGKILL);
    waitpid(started.pid, &status, 0);
    RunResult run = read_output(started);
    take_status(run, status);
    FAIL() << "no box came up (status " << run.exit_status << ", signal " << run.signal << "): " << run.standard_error;
  }
  // The window goes on drawing the empty project, which closes unasked.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(kill(started.pid, 0), 0) << "the program ended after the box";
  kill(started.pid, SIGTERM);
  const bool ended = wait_for_end(started.pid, status, std::chrono::seconds(30));
  RunResult run = read_output(started);
  take_status(run, status);
  EXPECT_TRUE(ended) << run.standard_error;
  EXPECT_EQ(run.signal, 0) << run.standard_error;
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_TRUE(run.standard_error.starts_with("Project open failed: ")) << run.standard_error;
  EXPECT_NE(box->find("could not be opened"), std::string::npos) << *box;
  std::filesystem::remove_all(folder);
#endif
}

// A project named on the command line that cannot be opened is said in the
// window, as Open says it: someone who started the program from a file
// manager sees no error stream. The program goes on with a new project and
// prints the sentence on its error stream too. After "--" an argument that
// looks like an option is such a name.
TEST(ProgramOffscreen, AProjectThatCannotBeOpenedIsSaidInABoxAndANewOneOpens) {
  const std::string tag = std::to_string(getpid());
  const std::string noise = testing::TempDir() + "rulka-noise-" + tag + ".astevarulka";
  ASSERT_TRUE(rulka::write_file_atomically(noise, std::string_view("\xC0\xFF\xEE random bytes, no package")));
  const struct {
    std::vector<std::string> arguments;
    std::string sentence;
  } cases[] = {
      {{"/nonexistent/model.astevarulka"}, "The file model.astevarulka does not exist."},
      {{noise}, "The file rulka-noise-" + tag + ".astevarulka is not an Asteva Rulka project."},
      {{"--", "--help"}, "The file --help does not exist."},
  };
  const std::string folder = box_that_answers(testing::TempDir() + "rulka-box-bin-" + tag);
  const std::string mark = folder + "/box-arguments";
  const char* path = std::getenv("PATH");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    std::remove(mark.c_str());
    const Started started = start_program(
        c.arguments,
        environment_without_display({"SDL_VIDEODRIVER=offscreen", "RULKA_TEST_BOX=" + mark,
                                     "PATH=" + folder + ":" + (path != nullptr ? path : "/usr/bin:/bin")}));
    ASSERT_NE(started.pid, 0);
    std::optional<std::string> box;
    for (int i = 0; i < 6000 && !box; ++i) {
      if (auto text = rulka::read_file(mark); text && !text->empty()) box = *text;
      if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The box answered, the program runs on with its new project until the
    // signal ends it; with nothing unsaved, normally.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(kill(started.pid, 0), 0) << "the program ended after the box";
    kill(started.pid, SIGTERM);
    int status = 0;
    const bool ended = wait_for_end(started.pid, status, std::chrono::seconds(30));
    RunResult run = read_output(started);
    take_status(run, status);
    EXPECT_TRUE(ended) << run.standard_error;
    ASSERT_TRUE(box.has_value()) << "no box came up: " << run.standard_error;
    EXPECT_NE(box->find("--error\n"), std::string::npos) << *box;
    EXPECT_NE(box->find("--title=Project File Error\n"), std::string::npos) << *box;
    EXPECT_NE(box->find("--text=The project could not be opened. A new project was opened instead."), std::string::npos)
        << *box;
    EXPECT_EQ(box->find("has not been changed"), std::string::npos) << "there was no project to keep: " << *box;
    EXPECT_NE(box->find(c.sentence), std::string::npos) << *box;
    EXPECT_EQ(run.signal, 0) << run.standard_error;
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_TRUE(run.standard_error.starts_with("Error: " + c.sentence + "\n")) << run.standard_error;
    EXPECT_EQ(run.standard_output, "");
  }
  std::filesystem::remove_all(folder);
  std::remove(noise.c_str());
}

}  // namespace RULKA_UNITY_ID
