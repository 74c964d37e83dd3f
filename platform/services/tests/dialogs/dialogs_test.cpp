#include "rulka/platform/dialogs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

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
    folder = fs::temp_directory_path() / ("rulka-dialogs-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string program(const std::string& printed, int status) {
    const fs::path script = folder / "fake-zenity";
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (folder / "args").string() << "'\n"
        << "printf '%s' '" << printed << "'\n"
        << "exit " << status << "\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  Args recorded() const {
    std::ifstream in(folder / "args");
    Args args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

  fs::path folder;
};

TEST_F(FakeDialogProgram, ExitZeroGivesThePrintedPathAndOneIsACancel) {
  const Dialogs dialogs = zenity_file_dialogs(program("/home/u/-odd name.astevarulka\n", 0));
  const FileChoice chosen = dialogs.save_file({.title = "Save As…", .file_name = "-odd name.astevarulka"});
  ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
  EXPECT_EQ(*chosen, fs::path("/home/u/-odd name.astevarulka"));
  EXPECT_EQ(recorded(), zenity_save_arguments({.title = "Save As…", .file_name = "-odd name.astevarulka"}));

  const FileChoice cancelled = zenity_file_dialogs(program("", 1)).open_file({.title = "Open…"});
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(cancelled->has_value());
}

TEST_F(FakeDialogProgram, FailuresAreErrorsNotCancels) {
  const FileChoice crashed = zenity_file_dialogs(program("", 5)).choose_folder({.title = "Export"});
  ASSERT_FALSE(crashed.has_value());
  EXPECT_NE(crashed.error().message.find("status 5"), std::string::npos) << crashed.error().message;

  const FileChoice missing = zenity_file_dialogs("rulka-no-such-dialog-program").open_file({.title = "Open…"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message,
            "rulka-no-such-dialog-program was not "
            "found; it is needed for file dialogs");
}

TEST(ScriptedDialogs, AnswersInOrderAndRecordsEveryRequest) {
  ScriptedDialogs script;
  script.file_answers.push_back(std::optional<fs::path>(fs::path("/a.png")));
  script.message_answers.push_back(MessageAnswer::yes);
  const Dialogs dialogs = script.dialogs();
  EXPECT_EQ(*dialogs.open_file({.title = "Open…"}), fs::path("/a.png"));
  EXPECT_EQ(dialogs.message_box({.title = "Q"}), MessageAnswer::yes);
  EXPECT_EQ(script.unscripted, 0);
  // Nothing queued: a cancel and a closed box, counted.
  EXPECT_FALSE(dialogs.save_file({.title = "S"})->has_value());
  EXPECT_EQ(dialogs.message_box({.title = "Q2"}), MessageAnswer::closed);
  EXPECT_EQ(script.unscripted, 2);
  EXPECT_EQ(script.count<MessageRequest>(), 2);
  EXPECT_EQ(script.count<SaveFileRequest>(), 1);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::platform
