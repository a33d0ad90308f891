// End to end: the conventions of a Linux command: the manual page, shell
// completion, JSON for every command, text that cannot forge lines, the
// progress bar with names in any script.
#include <cstdio>
#include <filesystem>
#include <regex>

#include "cli_fixture.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

// Status stays -1 when the pipe cannot be opened or the shell does not exit normally, so a check
// for 0 fails in those cases.
struct TShellResult {
  int Status = -1;
  std::string Out;
};

// Runs Command with sh, standard error joined to the output.
TShellResult Shell(const std::string& Command) {
  TShellResult Result;
  // The command goes through sh with standard error redirected into the pipe, so Out holds both
  // streams; quoting of any path is up to the caller.
  FILE* Pipe = popen((Command + " 2>&1").c_str(), "r");
  if (Pipe == nullptr) return Result;
  char Buffer[4096];
  // Reads until fread returns 0 and appends exactly Read bytes each time, so output with NUL bytes
  // or no final newline is kept whole.
  for (std::size_t Read; (Read = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Result.Out.append(Buffer, Read);
  const int Status = pclose(Pipe);
  // A child killed by a signal has no exit status, so it is reported as -1 rather than as whatever
  // the wait status word holds.
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

// Single quotes keep blanks and shell characters in a path as one literal word; the text goes in
// as it is.
std::string Quoted(const std::string& Text) { return "'" + Text + "'"; }

// The commands checked in the manual page and the completion tests below.
const std::vector<std::string> Commands = {"backup", "list", "restore", "compare", "test"};

TEST_F(CliTest, ManualPageRendersWithEveryCommandAndTheExitStatuses) {
  // MANWIDTH fixes the rendered width at 100 columns, so the searched phrases are not split by
  // line wrapping; man -l renders the local file rather than an installed page.
  const TShellResult Man = Shell("MANWIDTH=100 man -l " + Quoted(STOVRANE_MAN_PAGE));
  ASSERT_EQ(Man.Status, 0) << Man.Out;
  for (const std::string& Part : {std::string("EXIT STATUS"), std::string("--exclude-caches"),
                                  std::string("--in-place"), std::string("stovrane 5.00")})
    EXPECT_NE(Man.Out.find(Part), std::string::npos) << Part;
  // Each command must have its own usage line in the page.
  for (const std::string& Command : Commands)
    EXPECT_NE(Man.Out.find("Usage: stovrane " + Command), std::string::npos) << Command;
}

// Every option a command's help names is completed, so the completion file
// cannot fall behind the program.
class CliCompletion : public CliTest {
 protected:
  // What the completion offers for the words typed, the last one being completed, one a line.
  std::string Offered(const std::string& Words) const {
    // The script sources the completion file, fills COMP_WORDS as bash would for "stovrane " plus
    // Words, and points COMP_CWORD at the last word; for "backup --level f" that is
    // COMP_WORDS=(stovrane backup --level f) and COMP_CWORD=3. It then calls _stovrane and prints
    // COMPREPLY one entry a line.
    WriteFile(At("complete.sh"), "source " + std::string(STOVRANE_BASH_COMPLETION) + "\nCOMP_WORDS=(stovrane " + Words +
                                     ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_stovrane\n" +
                                     "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    // Run with bash, not sh, because the script relies on bash arrays.
    const TShellResult Result = Shell("bash " + At("complete.sh"));
    EXPECT_EQ(Result.Status, 0) << Result.Out;
    return Result.Out;
  }
};

TEST_F(CliCompletion, BashCompletionLoadsAndOffersEveryOption) {
  // Group 2 is an option that starts a line or follows a blank or comma: "  -o, --output" yields
  // "-o" and then "--output".
  const std::regex Option("(^|[ ,])(--?[a-z][a-z-]*)");
  for (const std::string& Command : Commands) {
    const std::string FullHelp = Run({Command, "--help"}).Out;
    // Cuts the help at the first blank line after "Options:"; if either is missing, find returns
    // npos and substr keeps the whole text.
    const std::string Help = FullHelp.substr(0, FullHelp.find("\n\n", FullHelp.find("Options:")));  // not the examples
    // Completing a word that is just "-" after the command should list all of its options.
    const std::string Options = Offered(Command + " -");
    // The trailing newline makes each option match a whole entry's end, so "--in" would not be
    // satisfied by "--in-place".
    for (auto Match = std::sregex_iterator(Help.begin(), Help.end(), Option); Match != std::sregex_iterator(); ++Match)
      EXPECT_NE(Options.find((*Match)[2].str() + "\n"), std::string::npos) << Command << " " << (*Match)[2];
  }
  // Values of --level are completed too: "f" leaves only one.
  EXPECT_EQ(Offered("backup --level f"), "fastest\n");
  // The first word completes to command names.
  EXPECT_EQ(Offered("re"), "restore\n");
  // zsh -n parses the file without running it, so only its syntax is checked here.
  EXPECT_EQ(Shell("zsh -n " + Quoted(STOVRANE_ZSH_COMPLETION)).Status, 0);
}

// Each command's JSON parses and carries the fields the README names.
TEST_F(CliTest, EveryJsonOutputParsesAndCarriesItsFields) {
  MakeFile("src/a.txt", "a");
  const struct {
    std::vector<std::string> Arguments;
    std::vector<std::string> Fields;
  } Cases[] = {
      {{"backup", "-o", "x.bck", "--file-ids", "--no-catalogue", "-r", "src", "--json"},
       {"archive", "files_stored", "file_count", "total_size", "archive_size", "volumes", "saved_percent",
        "sources_skipped", "passed_over", "exit_status"}},
      {{"list", "x.bck", "--json"}, {"archive", "title", "file_count", "total_size", "files"}},
      {{"restore", "x.bck", "--to", "out", "--json"},
       {"archive", "target", "files_restored", "file_count", "files_not_restored", "dry_run", "exit_status"}},
      {{"compare", "x.bck", "--json"}, {"archive", "files_compared", "differences", "exit_status"}},
      {{"test", "x.bck", "--json"},
       {"archive", "intact", "entries", "total_size", "problem", "damaged_entry", "exit_status"}},
  };
  // The cases run in order: list, restore, compare and test all read x.bck, which only the first
  // case writes.
  for (const auto& Case : Cases) {
    const TProgramResult Result = Run(Case.Arguments);
    ASSERT_EQ(Result.ExitStatus, 0) << Case.Arguments.front() << Result.Err;
    // json.load fails on invalid JSON and python3 then exits non-zero; sorted on the loaded object
    // gives its top-level keys, printed as a Python list of single-quoted strings, which is why
    // each field is searched with quotes around it.
    WriteFile(At("out.json"), Result.Out);
    const TShellResult Parsed = Shell(
        "python3 -c " + Quoted("import json,sys; print(sorted(json.load(open(sys.argv[1]))))") + " " + At("out.json"));
    ASSERT_EQ(Parsed.Status, 0) << Case.Arguments.front() << ": " << Result.Out << Parsed.Out;
    for (const std::string& Field : Case.Fields)
      EXPECT_NE(Parsed.Out.find("'" + Field + "'"), std::string::npos) << Case.Arguments.front() << " " << Field;
  }
  // A damaged archive: the test result names the entry.
  std::string Bytes = ReadFile(At("x.bck"));
  // Dropping the last 8 bytes damages the archive while leaving the entry before the cut named.
  Bytes.resize(Bytes.size() - 8);
  WriteFile(At("cut.bck"), Bytes);
  const TProgramResult Damaged = Run({"test", "cut.bck", "--json"});
  EXPECT_EQ(Damaged.ExitStatus, 1);
  EXPECT_NE(Damaged.Out.find("\"intact\":false"), std::string::npos) << Damaged.Out;
  // The damaged entry is reported by the absolute path it was stored under.
  EXPECT_NE(Damaged.Out.find("\"damaged_entry\":\"" + At("src/a.txt") + "\""), std::string::npos) << Damaged.Out;
}

TEST_F(CliTest, TitleWithANewlineCannotForgeALine) {
  MakeFile("src/a.txt", "a");
  // The title holds a newline followed by text shaped like the listing's own Files line.
  ASSERT_EQ(Run({"backup", "-o", "x.bck", "--title", "Mine\nFiles:      999", "src"}).ExitStatus, 0);
  const TProgramResult List = Run({"list", "x.bck"});
  ASSERT_EQ(List.ExitStatus, 0) << List.Err;
  // The plain listing shows the newline as a backslash and n, keeping the title on one line.
  EXPECT_NE(List.Out.find("Title:      Mine\\nFiles:      999\n"), std::string::npos) << List.Out;
  // No line of the output may begin with the forged text.
  EXPECT_EQ(List.Out.find("\nFiles:      999"), std::string::npos) << List.Out;
  EXPECT_NE(Run({"list", "x.bck", "--json"}).Out.find("\"title\":\"Mine\\nFiles:      999\""), std::string::npos);
}

// Headers outweigh what a one-byte file could gain: no negative percentage.
TEST_F(CliTest, TinyInputSavesNothing) {
  MakeFile("src/a.txt", "a");
  const TProgramResult Backup = Run({"backup", "-o", "x.bck", "src"});
  ASSERT_EQ(Backup.ExitStatus, 0) << Backup.Err;
  EXPECT_NE(Backup.Out.find("Stored 1 of 1 files (1 B) in x.bck, nothing saved\n"), std::string::npos) << Backup.Out;
  // The trailing comma pins the whole value to 0, so a value only starting with 0 does not pass.
  EXPECT_NE(Run({"backup", "-o", "y.bck", "src", "--json"}).Out.find("\"saved_percent\":0,"), std::string::npos);
}

TEST_F(CliTest, EveryParseErrorBeginsWithTheProgramName) {
  for (const std::vector<std::string>& Arguments :
       {std::vector<std::string>{}, {"backup"}, {"restore", "x.bck", "--bogus"}, {"list", "--mode"}}) {
    const TProgramResult Result = Run(Arguments);
    EXPECT_EQ(Result.ExitStatus, 2);
    // rfind from position 0 is a starts-with test: the message must begin with "stovrane: ".
    EXPECT_EQ(Result.Err.rfind("stovrane: ", 0), 0U) << Result.Err;
  }
}

}  // namespace
}  // namespace stovrane::test
