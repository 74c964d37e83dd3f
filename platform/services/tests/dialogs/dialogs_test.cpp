/*
 * Exercises the zenity dialogs at three levels: the argument lists as plain values, whole runs
 * against small shell scripts put in zenity's place, and the scripted table that answers from
 * queues without starting a process. The fixture gives each test its own folder, where a script
 * leaves the arguments it received for the test to read back. Close requests are counted for the
 * whole process, so a test that raises one also has to answer it; otherwise the next dialog would
 * be dismissed before it starts.
 */
#include "rulka/platform/dialogs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "rulka/platform/close_requests.hpp"

namespace rulka::platform {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(ZenityArguments, EachValueStaysInsideItsOption) {
  const FileFilter images{"Images", {"png", "jpg"}};
  struct Case {
    const char* name;
    Args got;
    Args want;
  };
  // Whole lists are compared, so the order of the options counts too. The folder cases cover both
  // forms of the trailing separator: "/home/u/pics" gains a slash, while "/tmp/" keeps the one it
  // has.
  const Case cases[] = {
      {"open, bare", zenity_open_arguments({.title = "Open…"}), {"--file-selection", "--title=Open…"}},
      {"open with filter and folder",
       zenity_open_arguments({.title = "Import", .filter = images, .folder = fs::path("/home/u/pics")}),
       {"--file-selection", "--title=Import", "--filename=/home/u/pics/",
        "--file-filter=Images | *.png *.PNG *.jpg *.JPG"}},
      {"folder",
       zenity_folder_arguments({.title = "Export", .folder = fs::path("/tmp/")}),
       {"--file-selection", "--title=Export", "--directory", "--filename=/tmp/"}},
      {"save, name only",
       zenity_save_arguments({.title = "Save As…",
                              .filter = FileFilter{"Project", {"astevarulka"}},
                              .file_name = "Untitled.astevarulka"}),
       {"--file-selection", "--title=Save As…", "--save", "--confirm-overwrite", "--filename=Untitled.astevarulka",
        "--file-filter=Project | *.astevarulka *.ASTEVARULKA"}},
      {"save in a folder",
       zenity_save_arguments({.title = "T", .file_name = "a.glb", .folder = fs::path("/d")}),
       {"--file-selection", "--title=T", "--save", "--confirm-overwrite", "--filename=/d/a.glb"}},
      // Hostile values: an option-like title and name stay values.
      {"option-like values",
       zenity_save_arguments({.title = "--help", .file_name = "-rf --directory"}),
       {"--file-selection", "--title=--help", "--save", "--confirm-overwrite", "--filename=-rf --directory"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// A stand-in for zenity: records its arguments, prints an answer, exits
// with a given status.
class FakeDialogProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test's name keep test processes that run side by side out of each other's
    // folders. Clearing the folder first drops what an earlier process with the same pid may have
    // left.
    folder = fs::temp_directory_path() / ("rulka-dialogs-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Each call rewrites the same script, so a path returned earlier then runs the newer one. The
  // printed text goes between single quotes in the shell script and must not hold a plain '
  // itself; the typographic one in "Don’t Save" is an ordinary character to the shell.
  std::string program(const std::string& printed, int status) {
    const fs::path script = folder / "fake-zenity";
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (folder / "args").string() << "'\n"
        << "printf '%s' '" << printed << "'\n"
        << "exit " << status << "\n";
    // The text must be flushed before the script runs, and Linux can refuse to execute a file that
    // is still open for writing.
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  Args recorded() const {
    // Every run of the script overwrites this file, so it tells of the last run only. One argument
    // is one line here: an argument with a newline in it would come back as two.
    std::ifstream in(folder / "args");
    Args args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

  fs::path folder;
};

TEST_F(FakeDialogProgram, ExitZeroGivesThePrintedPathAndOneIsACancel) {
  // The trailing newline imitates a printed answer line; the run removes exactly one, so the path
  // compares equal below.
  const Dialogs dialogs = zenity_dialogs(program("/home/u/-odd name.astevarulka\n", 0));
  const FileChoice chosen = dialogs.save_file({.title = "Save As…", .file_name = "-odd name.astevarulka"});
  ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
  EXPECT_EQ(*chosen, fs::path("/home/u/-odd name.astevarulka"));
  EXPECT_EQ(recorded(), zenity_save_arguments({.title = "Save As…", .file_name = "-odd name.astevarulka"}));

  const FileChoice cancelled = zenity_dialogs(program("", 1)).open_file({.title = "Open…"});
  // The outer value says that the dialog ran without an error, the inner one whether a path was
  // chosen. A cancel has the first and lacks the second.
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(cancelled->has_value());
}

TEST_F(FakeDialogProgram, FailuresAreErrorsNotCancels) {
  // Only 0 and 1 are answers of a file dialog; 5 falls to the default case, which puts the status
  // in the message.
  const FileChoice crashed = zenity_dialogs(program("", 5)).choose_folder({.title = "Export"});
  ASSERT_FALSE(crashed.has_value());
  EXPECT_NE(crashed.error().message.find("status 5"), std::string::npos) << crashed.error().message;

  // A name without a slash is searched for in PATH, and the failed search comes back from the
  // spawn as ENOENT, which has a message of its own.
  const FileChoice missing = zenity_dialogs("rulka-no-such-dialog-program").open_file({.title = "Open…"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message,
            "rulka-no-such-dialog-program was not "
            "found; it is needed for file dialogs");
}

TEST(ZenityMessageArguments, ButtonsLevelsAndTextsAsGiven) {
  struct Case {
    const char* name;
    MessageRequest request;
    Args want;
  };
  // With one button the level picks the kind of box; with more it is always a question and the
  // level only changes the icon. Missing labels are filled in by position: yes_no_cancel without
  // labels gives Yes, No and Cancel, and No, the middle one, goes last as the extra button.
  const Case cases[] = {
      {"error with its own OK label",
       {.level = MessageLevel::error, .title = "Project File Error", .text = "Not opened.", .labels = {"OK!"}},
       {"--error", "--title=Project File Error", "--text=Not opened.", "--no-markup", "--ok-label=OK!"}},
      {"warning, no label",
       {.level = MessageLevel::warning, .title = "W", .text = "a\nb"},
       {"--warning", "--title=W", "--text=a\nb", "--no-markup", "--ok-label=OK"}},
      {"two buttons",
       {.title = "Replace?", .text = "Exists.", .buttons = MessageButtons::ok_cancel, .labels = {"Replace", "Cancel"}},
       {"--question", "--icon-name=dialog-question", "--title=Replace?", "--text=Exists.", "--no-markup",
        "--ok-label=Replace", "--cancel-label=Cancel"}},
      {"three buttons: the middle one is the extra button",
       {.title = "Save Changes?",
        .text = "Save?",
        .buttons = MessageButtons::yes_no_cancel,
        .labels = {"Save", "Don’t Save", "Cancel"}},
       {"--question", "--icon-name=dialog-question", "--title=Save Changes?", "--text=Save?", "--no-markup",
        "--ok-label=Save", "--cancel-label=Cancel", "--extra-button=Don’t Save"}},
      {"three buttons, labels missing, a warning",
       {.level = MessageLevel::warning, .title = "Q", .text = "<b>&amp;", .buttons = MessageButtons::yes_no_cancel},
       {"--question", "--icon-name=dialog-warning", "--title=Q", "--text=<b>&amp;", "--no-markup", "--ok-label=Yes",
        "--cancel-label=Cancel", "--extra-button=No"}},
      {"option-like values stay values",
       {.title = "--help", .text = "--extra-button=x", .labels = {"--cancel-label=y"}},
       {"--info", "--title=--help", "--text=--extra-button=x", "--no-markup", "--ok-label=--cancel-label=y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(zenity_message_arguments(c.request), c.want) << c.name;
}

TEST_F(FakeDialogProgram, MessageAnswersFollowTheExitStatusAndTheExtraButton) {
  const MessageRequest ok{.title = "E", .text = "t"};
  const MessageRequest two{.title = "R", .buttons = MessageButtons::ok_cancel, .labels = {"Replace", "Cancel"}};
  const MessageRequest three{
      .title = "S", .buttons = MessageButtons::yes_no_cancel, .labels = {"Save", "Don’t Save", "Cancel"}};
  struct Case {
    const char* name;
    // A reference, so the requests above have to outlive the table.
    const MessageRequest& request;
    const char* printed;
    int status;
    MessageAnswer want;
  };
  // Status 1 stands for several outcomes, and the printed text tells them apart. For three
  // buttons, "Don’t Save\n" loses its newline, equals the middle label and gives no; with nothing
  // printed the last button, cancel, is the answer. A lone OK box has no cancel and gives closed.
  const Case cases[] = {
      {"OK pressed", ok, "", 0, MessageAnswer::ok},
      {"lone OK box closed", ok, "", 1, MessageAnswer::closed},
      {"first of two", two, "", 0, MessageAnswer::ok},
      {"second of two, or closed", two, "", 1, MessageAnswer::cancel},
      {"first of three", three, "", 0, MessageAnswer::yes},
      {"the extra button", three, "Don’t Save\n", 1, MessageAnswer::no},
      {"cancel of three, or closed", three, "", 1, MessageAnswer::cancel},
  };
  for (const Case& c : cases) {
    const auto answer = run_message_program(program(c.printed, c.status), c.request);
    ASSERT_TRUE(answer.has_value()) << c.name << ": " << answer.error().message;
    EXPECT_EQ(*answer, c.want) << c.name;
  }
  // Holds because the last case in the table uses this request; a case with another request added
  // at the end would change what is recorded.
  EXPECT_EQ(recorded(), zenity_message_arguments(three));
  // Through the table as well.
  EXPECT_EQ(zenity_dialogs(program("Don’t Save\n", 1)).message_box(three), MessageAnswer::no);
}

TEST_F(FakeDialogProgram, AMessageBoxThatCannotBeShownIsAnError) {
  const MessageRequest request{.title = "E", .text = "t"};
  const auto crashed = run_message_program(program("", 5), request);
  ASSERT_FALSE(crashed.has_value());
  EXPECT_NE(crashed.error().message.find("status 5"), std::string::npos) << crashed.error().message;
  const auto missing = run_message_program("rulka-no-such-dialog-program", request);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "rulka-no-such-dialog-program was not found; it is needed for message boxes");
  // The table's message box has no way to return an error, so a failure looks like a closed box
  // there.
  EXPECT_EQ(zenity_dialogs("rulka-no-such-dialog-program").message_box(request), MessageAnswer::closed);
}

// A stand-in that stays up until it is ended, after writing its pid to
// `started`: a dialog nobody answers.
std::string dialog_that_stays_up(const fs::path& folder) {
  const fs::path script = folder / "stays-up";
  std::ofstream out(script);
  // The pid is written under another name and then moved, so that "started" never appears half
  // written. The exec makes sleep take over the shell's pid: the signal sent to that pid ends
  // sleep itself, and no further child stays behind.
  out << "#!/bin/sh\necho $$ > '" << (folder / "started.part").string() << "'\nmv '"
      << (folder / "started.part").string() << "' '" << (folder / "started").string() << "'\nexec sleep 300\n";
  out.close();
  fs::permissions(script, fs::perms::owner_all);
  return script.string();
}

// Runs `show` on a thread, ends it with `close` once the dialog is up, and
// gives what `show` returned and how long after `close` it took.
template <class Show, class Close>
auto answer_after_close(const fs::path& folder, Show show, Close close) {
  using Answer = decltype(show());
  // The thread writes both of these and they are read only after the join, so they need no lock.
  std::optional<Answer> answer;
  std::chrono::steady_clock::time_point answered;
  std::thread shown([&] {
    answer = show();
    answered = std::chrono::steady_clock::now();
  });
  // Waits up to 6000 times 10 ms, a minute, which leaves room for a slow machine. If the dialog
  // never shows up the check below fails but the function goes on, since the thread still has to
  // be joined.
  for (int i = 0; i < 6000 && !fs::exists(folder / "started"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(folder / "started")) << "the dialog never came up";
  const auto closed = std::chrono::steady_clock::now();
  close();
  shown.join();
  // Must come after the join: answered earlier, the request could stop being pending before the
  // waiting thread looks, and the dialog would stay up. Left unanswered, it would keep the next
  // dialog from starting.
  answer_close_requests();
  return std::pair{*answer, answered - closed};
}

// A close request ends a dialog that is up as its cancel, well within a
// second, whether it comes from a signal or is raised in the program; one
// pending before a dialog keeps the dialog from being shown at all.
TEST_F(FakeDialogProgram, ACloseRequestEndsADialogAsItsCancel) {
  const std::string stays_up = dialog_that_stays_up(folder);
  const MessageRequest ok{.title = "E", .text = "t"};
  const MessageRequest three{.title = "S", .buttons = MessageButtons::yes_no_cancel};

  const auto [box, box_took] = answer_after_close(
      folder, [&] { return run_message_program(stays_up, three); }, [] { raise_close_request(); });
  ASSERT_TRUE(box.has_value()) << box.error().message;
  EXPECT_EQ(*box, MessageAnswer::cancel);
  // SIGKILL is sent only after more than a second, so this bound also shows that SIGTERM was
  // enough.
  EXPECT_LT(box_took, std::chrono::seconds(1));
  std::string started;
  std::getline(std::ifstream(folder / "started"), started);
  // Signal 0 delivers nothing and only asks whether the process exists. An ended child that nobody
  // waited for would still count as existing, so this checks that it was reaped too.
  EXPECT_NE(kill(static_cast<pid_t>(std::stol(started)), 0), 0) << "the dialog's process is gone";
  // A file left over would make the next wait return at once and close before its dialog is up.
  fs::remove(folder / "started");

  // SIGTERM to the program itself, taken by the handler.
  install_close_request_handler();
  // The handler has to be installed by now, because the default action of SIGTERM would end the
  // test process. Whichever thread takes the signal, the pipe wakes the one waiting for the
  // dialog.
  const auto [file, file_took] = answer_after_close(
      folder, [&] { return zenity_dialogs(stays_up).open_file({.title = "Open…"}); }, [] { kill(getpid(), SIGTERM); });
  ASSERT_TRUE(file.has_value()) << file.error().message;
  EXPECT_FALSE(file->has_value()) << "a cancelled choice";
  EXPECT_LT(file_took, std::chrono::seconds(1));
  fs::remove(folder / "started");

  raise_close_request();
  // An OK box has no cancel button, so its dismissed answer is closed, where the three-button box
  // above gave cancel.
  EXPECT_EQ(zenity_dialogs(stays_up).message_box(ok), MessageAnswer::closed);
  EXPECT_FALSE(fs::exists(folder / "started")) << "nothing was started";
  answer_close_requests();
  EXPECT_FALSE(close_request_pending());
  EXPECT_EQ(dismissed_answer(MessageButtons::ok_cancel), MessageAnswer::cancel);
}

TEST(ScriptedDialogs, AnswersInOrderAndRecordsEveryRequest) {
  ScriptedDialogs script;
  script.file_answers.push_back(std::optional<fs::path>(fs::path("/a.png")));
  script.message_answers.push_back(MessageAnswer::yes);
  // The table's functions point back to the script, which must outlive them; they use its queues
  // and counters as these stand at each call.
  const Dialogs dialogs = script.dialogs();
  EXPECT_EQ(*dialogs.open_file({.title = "Open…"}), fs::path("/a.png"));
  EXPECT_EQ(dialogs.message_box({.title = "Q"}), MessageAnswer::yes);
  EXPECT_EQ(script.unscripted, 0);
  // Nothing queued: a cancel and a closed box, counted.
  EXPECT_FALSE(dialogs.save_file({.title = "S"})->has_value());
  EXPECT_EQ(dialogs.message_box({.title = "Q2"}), MessageAnswer::closed);
  EXPECT_EQ(script.unscripted, 2);
  // Requests are recorded whether or not an answer was queued: "Q" and "Q2" make two.
  EXPECT_EQ(script.count<MessageRequest>(), 2);
  EXPECT_EQ(script.count<SaveFileRequest>(), 1);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::platform
