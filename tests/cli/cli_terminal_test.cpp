// End to end: what a user at a terminal sees and does: Ctrl-C, the disk
// request, the progress bar.
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli/utf8_text.h"
#include "cli_fixture.h"

namespace stovrane::test {
namespace {

using namespace std::chrono_literals;

class CliTerminal : public CliTest {
 protected:
  // A file far larger than a pipe holds, so a backup to an unread pipe blocks.
  void MakeBigSource() const { MakeFile("src/big.bin", RandomBytes(3 << 20)); }
  // Waits, without reading the child's output, for the file-ID list's
  // temporary file: the backup is then running.
  bool BackupRunning() const {
    for (auto Deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < Deadline;) {
      if (!TemporaryFiles().empty()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(CliTerminal, CtrlCCancelsCleanly) {
  MakeBigSource();
  TChildProcess Child(Options({"backup", "-o", "-", "--file-ids", "src"}));
  ASSERT_TRUE(BackupRunning());
  Child.Signal(SIGINT);
  const TProgramResult Result = Child.Finish();
  EXPECT_EQ(Result.ExitStatus, 130);
  EXPECT_NE(Result.Err.find("backup cancelled; the archive written is incomplete"), std::string::npos) << Result.Err;
  EXPECT_TRUE(TemporaryFiles().empty()) << "the file-ID list's temporary file is removed";
  EXPECT_LT(Result.Out.size(), std::size_t{3} << 20);
}

TEST_F(CliTerminal, SecondCtrlCEndsAtOnce) {
  MakeBigSource();
  TChildProcess Child(Options({"backup", "-o", "-", "src"}));
  ASSERT_TRUE(Child.WaitFor([&] { return !Child.Out().empty(); }));
  std::this_thread::sleep_for(300ms);
  // The child now blocks on the full pipe: only the second interrupt can end it.
  Child.Signal(SIGINT);
  std::this_thread::sleep_for(100ms);  // two pending interrupts would merge into one
  Child.Signal(SIGINT);
  const TProgramResult Result = Child.Finish();
  EXPECT_EQ(Result.ExitStatus, 130);
  EXPECT_NE(Result.Err.find("interrupted again"), std::string::npos) << Result.Err;
}

TEST_F(CliTerminal, DiskRequestIsAskedAndAnsweredOnTheTerminal) {
  // Two full volumes of two chunks each, and a third for the rest.
  MakeFile("src/big.bin", RandomBytes(70000));
  {
    TChildProcess Child(Options({"backup", "-o", "span.bck", "--volume-size", "40k", "src"}, true));
    for (const char* Disk : {"2", "3"}) {
      const std::string Question = "Please insert disk " + std::string(Disk) + " and press Enter, or q to cancel";
      ASSERT_TRUE(Child.WaitFor([&] { return Child.Err().find(Question) != std::string::npos; })) << Child.Err();
      Child.Write("\n");
    }
    const TProgramResult Result = Child.Finish();
    EXPECT_EQ(Result.ExitStatus, 0) << Result.Err;
    EXPECT_TRUE(std::filesystem::exists(At("span.003")));
    EXPECT_FALSE(std::filesystem::exists(At("span.004")));
  }
  TChildProcess Child(Options({"restore", "span.bck", "--to", "out"}, true));
  ASSERT_TRUE(Child.WaitFor([&] { return Child.Err().find("insert disk 2") != std::string::npos; }));
  Child.Write("q\n");
  const TProgramResult Result = Child.Finish();
  EXPECT_EQ(Result.ExitStatus, 130);
  EXPECT_NE(Result.Err.find("restore cancelled"), std::string::npos) << Result.Err;
}

// The disks a run asked for, in order.
std::vector<int> DisksAsked(const std::string& Err) {
  const std::string Question = "Please insert disk ";
  std::vector<int> Disks;
  for (std::size_t At = Err.find(Question); At != std::string::npos; At = Err.find(Question, At + 1))
    Disks.push_back(std::stoi(Err.substr(At + Question.size())));
  return Disks;
}

// Restoring one file of a spanned archive asks only for the volume that
// holds it when the archive has a catalogue, and for every volume after
// the first without one.
TEST_F(CliTerminal, SubsetRestoreAsksOnlyForTheVolumesHoldingTheChosenFiles) {
  // a.bin fills two volumes and part of a third, where b.txt and the start
  // of c.bin follow; c.bin fills two more.
  MakeFile("src/a.bin", RandomBytes(70000, 1));
  MakeFile("src/b.txt", "bee");
  MakeFile("src/c.bin", RandomBytes(70000, 2));
  struct TCase {
    const char* Archive;
    std::vector<std::string> Extra;
    std::vector<int> Asked;
  };
  for (const TCase& Case : {TCase{"cat.bck", {}, {3}}, TCase{"plain.bck", {"--no-catalogue"}, {2, 3, 4, 5}}}) {
    SCOPED_TRACE(Case.Archive);
    std::vector<std::string> Backup = {"backup", "-o", Case.Archive, "--volume-size", "40k", "--yes",
                                       "src/a.bin", "src/b.txt", "src/c.bin"};
    Backup.insert(Backup.end(), Case.Extra.begin(), Case.Extra.end());
    ASSERT_EQ(Run(Backup).ExitStatus, 0);
    const std::string Out = At(std::string("out-") + Case.Archive);
    TChildProcess Child(Options({"restore", Case.Archive, "--to", Out, "b.txt"}, true));
    std::size_t Answered = 0;
    while (Child.WaitFor([&] { return DisksAsked(Child.Err()).size() > Answered; })) {
      ++Answered;
      Child.Write("\n");
    }
    const TProgramResult Result = Child.Finish();
    EXPECT_EQ(Result.ExitStatus, 0) << Result.Err;
    EXPECT_EQ(DisksAsked(Result.Err), Case.Asked) << Result.Err;
    std::vector<std::string> Restored;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Out))
      if (Entry.is_regular_file()) Restored.push_back(Entry.path().filename().string());
    EXPECT_EQ(Restored, std::vector<std::string>{"b.txt"});
  }
}

TEST_F(CliTerminal, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
  MakeFile("src/data.bin", RandomBytes(1 << 20));
  const auto Backup = [&](std::vector<std::string> Extra, bool Terminal) {
    std::vector<std::string> Arguments = {"backup", "-o", "x.bck", "src"};
    Arguments.insert(Arguments.end(), Extra.begin(), Extra.end());
    TChildProcess Child(Options(Arguments, Terminal));
    return Child.Finish();
  };
  const TProgramResult OnTerminal = Backup({}, true);
  EXPECT_EQ(OnTerminal.ExitStatus, 0) << OnTerminal.Err;
  EXPECT_NE(OnTerminal.Err.find("% ["), std::string::npos) << OnTerminal.Err;
  EXPECT_NE(OnTerminal.Err.find("\r"), std::string::npos);

  const TProgramResult Quiet = Backup({"-q"}, true);
  EXPECT_EQ(Quiet.ExitStatus, 0);
  EXPECT_EQ(Quiet.Err, "");
  EXPECT_EQ(Quiet.Out, "");

  const TProgramResult Piped = Backup({}, false);
  EXPECT_EQ(Piped.ExitStatus, 0);
  EXPECT_EQ(Piped.Err, "");
  EXPECT_NE(Piped.Out.find("Stored 1 of 1 files"), std::string::npos) << Piped.Out;
}

// A long name in Japanese and with accents: each drawing of the bar fits
// the terminal and keeps whole characters, ending with the file's own name.
TEST_F(CliTerminal, ProgressBarShortensMultiByteNamesOnCharacterBoundaries) {
  std::string Folder;
  for (int Repeat = 0; Repeat < 12; ++Repeat) Folder += "\xe6\x97\xa5\xe6\x9c\xac\xc3\xa9";  // wide, wide, 1 column
  const std::string Name = "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.bin";
  MakeFile("src/" + Folder + "/" + Name, RandomBytes(1 << 20));
  TChildProcess Child(Options({"backup", "-o", "x.bck", "-r", "src"}, true));
  const TProgramResult Result = Child.Finish();
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Err;
  int Bars = 0;
  for (std::size_t Start = 0; Start < Result.Err.size();) {
    const std::size_t End = std::min(Result.Err.find('\r', Start), Result.Err.size());
    std::string Drawn = Result.Err.substr(Start, End - Start);
    Start = End + 1;
    if (const std::size_t Erase = Drawn.find("\033[K"); Erase != std::string::npos) Drawn.erase(Erase);
    if (Drawn.find("% [") == std::string::npos) continue;
    ++Bars;
    EXPECT_EQ(cli::TerminalText(Drawn), Drawn) << "a character cut in two";
    EXPECT_LE(cli::DisplayWidth(Drawn), 79U) << Drawn;
    if (Drawn.find(".bin") != std::string::npos) {
      EXPECT_NE(Drawn.find("..."), std::string::npos) << Drawn;
      EXPECT_EQ(Drawn.substr(Drawn.size() - Name.size()), Name) << Drawn;
    }
  }
  EXPECT_GT(Bars, 0) << Result.Err;
}

}  // namespace
}  // namespace stovrane::test
