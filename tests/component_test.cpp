/*
 * Tests the TStovrane component directly, below the command line: the defaults of a new instance,
 * the fixed version, how SetBackupMode touches SetArchiveFlag, the rate and percentage arithmetic,
 * and error and disk-request reporting. The fixture tests share ComponentTest's Stovrane, Host and
 * Dir. Reports go to OnError or OnNeedDisk when those are set, and otherwise to the host services.
 * TFaultyPlatform, installed with SetPlatform, forces a failure partway through a backup.
 */
#include <limits>

#include "backup/platform/terminal.h"
#include "backup/progress.h"
#include "support/faulty_platform.h"
#include "support/test_support.h"

namespace stovrane {
namespace {

using test::ComponentTest;
using test::RandomBytes;
using test::TFaultyPlatform;
using test::WriteFile;

TEST(Component, NewInstanceDefaults) {
  TStovrane Stovrane;
  EXPECT_EQ(Stovrane.BackupMode(), bmAll);
  EXPECT_EQ(Stovrane.RestoreMode, rmAll);
  EXPECT_EQ(Stovrane.CompressionLevel, clFastest);
  EXPECT_EQ(Stovrane.Codec, cdZlib);  // archives stay byte for byte those of zlib unless asked
  EXPECT_EQ(Stovrane.MaxSize, 0);
  EXPECT_EQ(Stovrane.BackupTitle, "");
  EXPECT_FALSE(Stovrane.SetArchiveFlag || Stovrane.RestoreFullPath || Stovrane.SaveFileID);
  EXPECT_FALSE(Stovrane.Busy() || Stovrane.ContinueFlag());
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_EQ(Stovrane.FileCount() + Stovrane.FilesProcessed(), 0);
  EXPECT_EQ(Stovrane.TotalSize() + Stovrane.BytesDone() + Stovrane.BytesWritten(), 0);
  EXPECT_EQ(Stovrane.InStream, nullptr);
  EXPECT_EQ(Stovrane.OutStream, nullptr);
  EXPECT_FALSE(Stovrane.OnProgress || Stovrane.OnNeedDisk || Stovrane.OnRestoreFile || Stovrane.OnFileRestored ||
               Stovrane.OnError);
  // Each of the four enums and TPercentage takes one byte, so the five sizes sum to 5.
  EXPECT_EQ(
      sizeof(TBackupMode) + sizeof(TRestoreMode) + sizeof(TCompressionLevel) + sizeof(TCodec) + sizeof(TPercentage),
      5u);
}

TEST(Component, VersionIgnoresWrites) {
  TStovrane Stovrane;
  EXPECT_EQ(Stovrane.Version(), "5.00");
  // SetVersion is accepted, but the version stays fixed.
  Stovrane.SetVersion("3.00");
  EXPECT_EQ(Stovrane.Version(), "5.00");
}

TEST(Component, OnlyAChangeToIncrementalSetsTheArchiveFlag) {
  // Only a change from bmAll to bmIncremental sets the flag. Keeping the same mode, or changing to
  // bmAll, leaves the flag as it was.
  const struct {
    TBackupMode From;
    bool FlagBefore;
    TBackupMode To;
    bool FlagAfter;
  } Cases[] = {
      {bmAll, false, bmIncremental, true}, {bmIncremental, false, bmIncremental, false},  // no change, flag stays
                                                                                          // cleared
      {bmIncremental, true, bmAll, true},  {bmIncremental, false, bmAll, false},         {bmAll, false, bmAll, false},
  };
  for (const auto& Case : Cases) {
    TStovrane Stovrane;
    Stovrane.SetBackupMode(Case.From);
    Stovrane.SetArchiveFlag = Case.FlagBefore;
    Stovrane.SetBackupMode(Case.To);
    EXPECT_EQ(Stovrane.BackupMode(), Case.To);
    EXPECT_EQ(Stovrane.SetArchiveFlag, Case.FlagAfter) << int(Case.From) << "->" << int(Case.To);
  }
}

TEST(Component, CompressionRate) {
  // The cases agree with 100 − BytesWritten × 100 / TotalSize in integer division, with 0 when
  // TotalSize is 0. The last case: 21474837 × 100 = 2147483700, which divided by 2147483647 gives
  // 1, so the rate is 100 − 1 = 99.
  const struct {
    std::int64_t TotalSize;
    std::int64_t BytesWritten;
    std::int32_t Rate;
  } Cases[] = {
      {0, 0, 0},
      {0, 500, 0},
      {1000, 250, 75},
      {100, 130, -30},
      {3, 4, -33},                // truncated toward zero
      {100000000, 60000000, 40},  // BytesWritten x 100 needs more than 32 bits
      {2147483647, 2147483647, 0},
      {2147483647, 21474837, 99},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(CompressionRateOf(Case.BytesWritten, Case.TotalSize), Case.Rate)
        << Case.BytesWritten << "/" << Case.TotalSize;
  // A fresh instance, which has written nothing, reports a rate of 0.
  EXPECT_EQ(TStovrane().CompressionRate(), 0);
}

TEST(Component, PercentageHasNoOverflowAndStaysWithin0To100) {
  const std::int64_t Max32 = std::numeric_limits<std::int32_t>::max();
  // The cases agree with BytesDone × 100 / TotalSize computed in 64 bits and capped at 100, with 0
  // when TotalSize is 0. For example 50 / 40 gives 125, which is capped to 100, and 5000000000 /
  // 6000000000 gives 83.
  const struct {
    std::int64_t BytesDone;
    std::int64_t TotalSize;
    TPercentage Percent;
  } Cases[] = {
      {0, 0, 0},
      {5, 0, 0},
      {21474837, Max32, 1},
      {1073741824, Max32, 50},
      {Max32, Max32, 100},
      {30000000, 40000000, 75},
      {21474837, 21474837, 100},
      {50, 40, 100},  // a file that grew while it was stored
      {5000000000, 6000000000, 83},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ProgressPercent(Case.BytesDone, Case.TotalSize), Case.Percent) << Case.BytesDone << "/" << Case.TotalSize;
}

class ErrorReportingTest : public ComponentTest {};

TEST_F(ErrorReportingTest, WithOnErrorTheHandlerGetsCodeAndTextAndNoBoxShows) {
  std::vector<std::pair<int, std::string>> Reported;
  // The handler receives the sending instance, so a single handler can serve several components.
  Stovrane.OnError = [&](TStovrane& Sender, int Error, const std::string& Text) {
    EXPECT_EQ(&Sender, &Stovrane);
    Reported.emplace_back(Error, Text);
  };
  Stovrane.DoError(4);
  Stovrane.DoError(42);
  // Code 42 has no text but is still passed to the handler, with an empty string.
  EXPECT_EQ(Reported, (std::vector<std::pair<int, std::string>>{{4, "Cannot write to archive"}, {42, ""}}));
  EXPECT_TRUE(Host.Errors.empty());
}

TEST_F(ErrorReportingTest, WithoutOnErrorTheHostShowsTheText) {
  Stovrane.DoError(7);
  EXPECT_EQ(Host.Errors, std::vector<std::string>{"Cannot create temporary file to save the file IDs"});
}

TEST_F(ErrorReportingTest, EveryCodeHasItsText) {
  // Codes 1 to 7 have texts while 0 and 8 map to ""; the loop reads indices 0 to 8, so nine
  // entries are needed.
  const char* Texts[] = {"",
                         "Cannot read file",
                         "Overwriting file failed",
                         "Cannot read archive",
                         "Cannot write to archive",
                         "Invalid archive type",
                         "Compression error",
                         "Cannot create temporary file to save the file IDs",
                         ""};
  for (int Code = 0; Code <= 8; ++Code) EXPECT_EQ(ErrorText(Code), Texts[Code]) << Code;
}

// The forced temporary-file failure records code 7, and the missing destination folder then
// records 4. Only the last code is kept, it is shown once, and the run's ContinueFlag ends up
// cleared.
TEST_F(ErrorReportingTest, RecordedErrorStopsTheRunAndTheLastCodeWins) {
  // No temporary file for the list (7), then no archive (4).
  TFaultyPlatform Faults;
  Faults.FailTempFile = true;
  Stovrane.SetPlatform(&Faults);
  Stovrane.SaveFileID = true;
  WriteFile(Dir / "a.txt", "a");
  EXPECT_FALSE(Stovrane.Backup({Dir / "a.txt"}, Dir / "no/such/x.bck"));
  EXPECT_EQ(Stovrane.ErrorCode(), 4);
  EXPECT_FALSE(Stovrane.ContinueFlag());
  EXPECT_EQ(Host.Errors, std::vector<std::string>{"Cannot write to archive"}) << "reported once, the last code";
}

// A backup of three chunks into volumes of one chunk each asks for disks 2 and 3.
class DiskRequestTest : public ComponentTest {
 protected:
  // Three chunks' worth of random bytes, so compression does not shrink them into fewer volumes.
  DiskRequestTest() { WriteFile(Dir / "a.bin", RandomBytes(3 * 16384)); }
  bool Backup() {
    Stovrane.MaxSize = 32876;
    return Stovrane.Backup({Dir / "a.bin"}, Dir / "x.bck");
  }
};

TEST_F(DiskRequestTest, HandlerGetsTheVolumeNumberAndDecides) {
  std::vector<std::uint16_t> Asked;
  // The handler's answer decides the outcome: it continues at disk 2 and stops at disk 3, so the
  // backup fails and the host is never asked.
  Stovrane.OnNeedDisk = [&](TStovrane&, std::uint16_t DiskID, bool& Continue) {
    Asked.push_back(DiskID);
    Continue = DiskID < 3;
  };
  EXPECT_FALSE(Backup());
  EXPECT_FALSE(Stovrane.ContinueFlag());
  EXPECT_EQ(Asked, (std::vector<std::uint16_t>{2, 3}));
  EXPECT_TRUE(Host.DiskRequests.empty());
}

TEST_F(DiskRequestTest, WithoutHandlerTheHostAsksAndItsAnswerSetsTheFlag) {
  // Without OnNeedDisk, Host.DiskAnswer decides. Answering yes lets both requests through, while
  // answering no stops the run right after the request for disk 2.
  Host.DiskAnswer = true;
  EXPECT_TRUE(Backup());
  EXPECT_EQ(Host.DiskRequests, (std::vector<std::string>{"Please insert disk 2 and click OK to continue.",
                                                         "Please insert disk 3 and click OK to continue."}));
  Host.DiskAnswer = false;
  Host.DiskRequests.clear();
  EXPECT_FALSE(Backup());
  EXPECT_FALSE(Stovrane.ContinueFlag());
  EXPECT_EQ(Host.DiskRequests, std::vector<std::string>{"Please insert disk 2 and click OK to continue."});
}

TEST(ConsoleHost, ErrorGoesToStandardErrorAndNoTerminalDeclinesTheDisk) {
  TStovrane Stovrane;
  // A new instance uses the console host services unless given others.
  EXPECT_EQ(&Stovrane.HostServices(), &ConsoleHostServices());
  testing::internal::CaptureStderr();
  // The console host writes the error text to standard error, followed by a newline.
  Stovrane.DoError(3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot read archive\n");
  // As the console host judges it: on Windows the NUL device is a character
  // device, which the C library takes for a terminal, but no console.
  if (platform::StandardInputIsTerminal()) GTEST_SKIP() << "standard input is a terminal";
  // With no terminal on standard input, AskForDisk declines, which would stop a spanned run.
  EXPECT_FALSE(ConsoleHostServices().AskForDisk("Please insert disk 2 and click OK to continue."));
}

}  // namespace
}  // namespace stovrane
