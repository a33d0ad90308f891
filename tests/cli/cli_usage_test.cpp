// End to end: exit statuses, help and version, and error messages that name
// the file concerned.
#include <filesystem>

#include "cli_fixture.h"

namespace stovrane::test {
namespace {

// Each argument list is invalid on its own: no command, an unknown one, a missing -o or source, a
// bad level, a bad or too small volume size, --floppy combined with a size or standard output, a
// lone /s, a bad restore mode, a missing archive, and -q either combined with -v or placed before
// the command.
TEST_F(CliTest, WrongUsageEndsWithStatusTwoAndWritesNothing) {
  MakeFile("src/a.txt", "a");
  const std::vector<std::vector<std::string>> Cases = {
      {},
      {"frobnicate"},
      {"backup", "src"},
      {"backup", "-o", "x.bck"},
      {"backup", "-o", "x.bck", "--level", "extreme", "src"},
      {"backup", "-o", "x.bck", "--volume-size", "12q", "src"},
      {"backup", "-o", "x.bck", "--volume-size", "1k", "src"},
      {"backup", "-o", "x.bck", "--volume-size", "1M", "--floppy", "src"},
      {"backup", "-o", "-", "--floppy", "src"},
      {"backup", "-o", "x.bck", "/s"},
      {"restore", "x.bck", "--mode", "sometimes"},
      {"restore", "x.bck", "--full-path"},
      {"list"},
      {"list", "-q", "-v", "x.bck"},
      {"-q", "list", "x.bck"},
  };
  for (const auto& Arguments : Cases) {
    std::string Line;
    // Joins the arguments into a single label for failure messages.
    for (const std::string& Argument : Arguments) Line += Argument + " ";
    const TProgramResult Result = Run(Arguments);
    EXPECT_EQ(Result.ExitStatus, 2) << Line;
    EXPECT_NE(Result.Err, "") << Line;
    EXPECT_EQ(Result.Out, "") << Line;
  }
  // Checked after the loop, so a wrong usage that created x.bck in any case fails here.
  EXPECT_FALSE(std::filesystem::exists(At("x.bck")));
}

// list, restore and test each end with status 1 and the same message naming the archive that is
// absent.
TEST_F(CliTest, MissingArchiveEndsWithStatusOneNamingIt) {
  for (const std::vector<std::string>& Arguments : {std::vector<std::string>{"list", "nothing.bck"},
                                                    {"restore", "nothing.bck", "--to", "out"},
                                                    {"test", "nothing.bck"}}) {
    const std::string& Command = Arguments.front();
    const TProgramResult Result = Run(Arguments);
    EXPECT_EQ(Result.ExitStatus, 1) << Command;
    EXPECT_NE(Result.Err.find("cannot open archive nothing.bck: no such file"), std::string::npos) << Result.Err;
  }
}

TEST_F(CliTest, VersionAndHelpWithExamples) {
  const TProgramResult Version = Run({"--version"});
  EXPECT_EQ(Version.ExitStatus, 0);
  // The version line is compared exactly, newline included.
  EXPECT_EQ(Version.Out, "stovrane 5.00\n");

  const TProgramResult Help = Run({"--help"});
  EXPECT_EQ(Help.ExitStatus, 0);
  for (const char* Text : {"backup", "list", "restore", "test", "Examples:"})
    EXPECT_NE(Help.Out.find(Text), std::string::npos) << Text;
  for (const char* Command : {"backup", "list", "restore", "test"}) {
    const TProgramResult CommandHelp = Run({Command, "--help"});
    EXPECT_EQ(CommandHelp.ExitStatus, 0) << Command;
    // Each command's help must show an Examples heading followed by a two-space indented call of
    // that same command.
    EXPECT_NE(CommandHelp.Out.find("Examples:\n  stovrane " + std::string(Command)), std::string::npos)
        << CommandHelp.Out;
  }
}

TEST_F(CliTest, FailuresNameTheFileConcerned) {
  MakeFile("src/a.txt", "a");
  const TProgramResult Backup = Run({"backup", "-o", "nowhere/x.bck", "src"});
  EXPECT_EQ(Backup.ExitStatus, 1);
  EXPECT_NE(Backup.Err.find("Cannot write to archive: nowhere/x.bck"), std::string::npos) << Backup.Err;

  ASSERT_EQ(Run({"backup", "-o", "x.bck", "src"}).ExitStatus, 0);
  // The folder takes the name that --flat gives the restored file, so creating the file fails, and
  // the message names the path twice.
  std::filesystem::create_directories(At("out/a.txt"));  // a folder where the file should go
  const TProgramResult Restore = Run({"restore", "x.bck", "--to", "out", "--flat"});
  EXPECT_EQ(Restore.ExitStatus, 1);
  EXPECT_NE(Restore.Err.find("Cannot restore \"out/a.txt\": Cannot create file \"out/a.txt\": a folder has that name"),
            std::string::npos)
      << Restore.Err;

  // The length 9 is needed because the bytes contain NULs; building the string from the literal
  // alone would stop at the first \0.
  WriteFile(At("junk.bck"), std::string("\x7f\0\0\0short", 9));
  const TProgramResult List = Run({"list", "junk.bck"});
  EXPECT_EQ(List.ExitStatus, 1);
  EXPECT_NE(List.Err.find("Invalid archive type: junk.bck"), std::string::npos) << List.Err;
}

}  // namespace
}  // namespace stovrane::test
