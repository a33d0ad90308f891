/*
 * Tests GetArchiveInfo and ReadArchiveInfo, which read an archive's title, its header totals and
 * the optional list held in a first entry named "FILE:LIST". Each case builds bytes with
 * TArchiveBytes or a real Backup, then saves them or hands them over as a stream named ":STREAM".
 * It reads them through the fixture's Read helper, which seeds the list and title with "before" so
 * an untouched result can be told from a cleared one. File access goes through TFaultyPlatform, so
 * every read checks that no stream stays open, and open failures can be forced.
 */
#include <algorithm>
#include <sstream>

#include "stovrane/platform.h"
#include "support/archive_builder.h"
#include "support/error_checks.h"
#include "support/faulty_platform.h"
#include "support/named_case.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

class ArchiveInfoTest : public ComponentTest {
 protected:
  // Installing the faulty platform before any test body runs is what lets Read count open streams
  // and lets FileThatCannotBeOpenedIsCode3 force an open failure.
  ArchiveInfoTest() { Stovrane.SetPlatform(&Faults); }

  // Calls GetArchiveInfo with a list that holds one line beforehand.
  void Read(const std::string& Name, bool WithList = true) {
    // The seeded "before" values make "left alone" visible: a failed or list-less read must keep
    // the one line, and a silent miss must empty Title.
    Lines = {"before"};
    Title = "before";
    Stovrane.GetArchiveInfo(Name, WithList ? &Lines : nullptr, Title);
    // This is checked after every read, the damaged ones included.
    EXPECT_EQ(Faults.OpenStreams, 0) << "the archive is closed";
  }

  TFaultyPlatform Faults;
  // A second volume of this archive is named x.002, as ListThatGoesOnInTheNextVolumeIsReadWhole
  // saves it.
  const std::string Archive = Dir / "x.bck";
  std::vector<std::string> Lines;
  std::string Title;
};

TEST_F(ArchiveInfoTest, ReadsTitleTotalsAndFileIdListOfABackup) {
  const std::string A = Dir / "src/a.txt";
  const std::string B = Dir / "src/b=c.txt";
  WriteFile(A, "12345");
  WriteFile(B, "");
  // File ages are taken from the default platform, so the expected list lines carry the same dates
  // the backup stored.
  const std::int32_t DateA = platform::TPlatform::Default().FileAge(A);
  const std::int32_t DateB = platform::TPlatform::Default().FileAge(B);
  Stovrane.BackupTitle = "My backup";
  Stovrane.SaveFileID = true;
  ASSERT_TRUE(Stovrane.Backup({A, B}, Archive));

  Read(Archive);
  EXPECT_EQ(Title, "My backup");
  EXPECT_EQ(Stovrane.FileCount(), 2);
  // Each list line is the stored name, a tab, the date, "=" and the size: a.txt holds 5 bytes and
  // b=c.txt holds 0, and the "=" inside b's name must not confuse this.
  const std::vector<std::string> Expected = {A + "\t" + std::to_string(DateA) + "=5",
                                             B + "\t" + std::to_string(DateB) + "=0"};
  EXPECT_EQ(Lines, Expected);
  std::int64_t ListLength = 0;
  // Each line counts with 2 more bytes for its "\r\n". The header's total is a's 5 data bytes plus
  // this list text, since the list entry counts in it too.
  for (const std::string& Line : Expected) ListLength += static_cast<std::int64_t>(Line.size()) + 2;
  EXPECT_EQ(Stovrane.TotalSize(), 5 + ListLength);
  EXPECT_EQ(Stovrane.FilesProcessed(), 0);
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Host.Errors.empty());
}

// The list is loaded only from a first entry named "FILE:LIST".
TEST_F(ArchiveInfoTest, ListIsLeftAloneWithoutAFileIdListFirst) {
  // The first case has no list at all, the second has "FILE:LIST" only as a second entry, and the
  // third has no entries. None of them may touch the seeded list.
  const TArchiveBytes Cases[] = {
      TArchiveBytes().Header("T", 3, 1).File("/a.txt", 0, "abc").EndMarker(),
      TArchiveBytes().Header("T", 3, 1).File("/a.txt", 0, "abc").File("FILE:LIST", 0, "x\r\n").EndMarker(),
      TArchiveBytes().Header("T", 0, 0).EndMarker(),
  };
  for (const TArchiveBytes& Bytes : Cases) {
    Bytes.SaveTo(Archive);
    Read(Archive);
    EXPECT_EQ(Title, "T");
    EXPECT_EQ(Lines, std::vector<std::string>{"before"});
    EXPECT_TRUE(Host.Errors.empty());
  }
}

TEST_F(ArchiveInfoTest, WithoutAListOnlyTheHeaderAndFirstNameLengthAreRead) {
  const std::string Bytes = TArchiveBytes().Header("T", 3, 1).File("FILE:LIST", 0, "x\r\n").EndMarker().Bytes();
  std::istringstream In(Bytes);
  Stovrane.InStream = &In;
  Read(":STREAM", false);
  EXPECT_EQ(Title, "T");
  EXPECT_EQ(Stovrane.TotalSize(), 3);
  EXPECT_EQ(Stovrane.FileCount(), 1);
  // 17 bytes: the title's 4-byte length and its 1 byte, the header's two 4-byte numbers, and the
  // first entry's 4-byte name length. Without a list, the entry's name itself is never read.
  EXPECT_EQ(In.tellg(), 4 + 1 + 4 + 4 + 4);
}

TEST_F(ArchiveInfoTest, StreamModeReadsFromTheCallersPositionAndLeavesTheStreamBehindTheList) {
  const std::string Bytes = TArchiveBytes().Header("T", 10, 0).File("FILE:LIST", 0, "one\r\ntwo\r\n").Bytes();
  // "JUNK" is skipped before the call, so the archive must be read from the stream's current
  // position and not from its start. "TAIL" shows where reading stopped.
  std::istringstream In("JUNK" + Bytes + "TAIL");
  In.ignore(4);
  Stovrane.InStream = &In;
  Stovrane.Abort();  // a cancel before the call does not stop the list
  Read(":STREAM");
  EXPECT_EQ(Title, "T");
  EXPECT_EQ(Lines, (std::vector<std::string>{"one", "two"}));
  std::string Rest;
  In >> Rest;
  EXPECT_EQ(Rest, "TAIL");

  // Only the exact spelling ":STREAM" selects InStream. Any other spelling is looked up as a file,
  // and a file that does not exist clears Title without a report.
  Read(":stream");
  EXPECT_EQ(Title, "") << "another spelling is a file name, and that file is missing";
  EXPECT_TRUE(Host.Errors.empty());
}

// The list's text counts in the header's total, so a list that expands past
// it is damaged; reading it stops there instead of filling memory.
TEST_F(ArchiveInfoTest, ListLargerThanTheTotalSizeIsCode5) {
  // The header claims 5 bytes, but the list alone expands to 10 ("one\r\ntwo\r\n"), so reading
  // stops with code 5.
  TArchiveBytes().Header("T", 5, 0).File("FILE:LIST", 0, "one\r\ntwo\r\n").EndMarker().SaveTo(Archive);
  Read(Archive);
  EXPECT_EQ(Title, "T");
  EXPECT_EQ(Stovrane.ErrorCode(), 5);
  EXPECT_EQ(Host.Errors, std::vector<std::string>{"Invalid archive type"});
  EXPECT_EQ(Lines, std::vector<std::string>{"before"});
}

// A list of 50 chunks of 16384 line ends: under 2 KB in the archive that
// expand to 819200 empty lines, under a header that claims any size.
TArchiveBytes ListOfEmptyLines() {
  TArchiveBytes Bytes;
  // A total of 0x7FFFFFFF defeats the total-size check, so only a limit tied to the list's
  // compressed bytes can stop these 50 × 16384 = 819200 lines.
  Bytes.Header("T", 0x7FFFFFFF, 1).Entry("FILE:LIST", 0).Signature();
  for (int Chunk = 0; Chunk < 50; ++Chunk) Bytes.CompressedChunk(std::string(16384, '\n'));
  return Bytes.EndOfBlock().File("/a.txt", 0, "a").EndMarker();
}

TEST_F(ArchiveInfoTest, ListBeyondWhatItsBytesCanHoldIsCode5) {
  ListOfEmptyLines().SaveTo(Archive);
  Read(Archive);
  EXPECT_EQ(Title, "T");
  EXPECT_EQ(Stovrane.ErrorCode(), 5);
  EXPECT_EQ(Host.Errors, std::vector<std::string>{"Invalid archive type"});
  EXPECT_EQ(Lines, std::vector<std::string>{"before"});
}

TEST_F(ArchiveInfoTest, ReadArchiveInfoHandsOverEveryLineWithoutHoldingThem) {
  ListOfEmptyLines().SaveTo(Archive);
  std::int64_t Count = 0;
  std::int64_t NonEmpty = 0;
  std::int32_t FileCountAtFirstLine = -1;
  // ReadArchiveInfo passes each line to the callback and keeps none, so the same archive that
  // GetArchiveInfo rejects is read whole here without error.
  Stovrane.ReadArchiveInfo(
      Archive,
      [&](const std::string& Line) {
        if (Count++ == 0) FileCountAtFirstLine = Stovrane.FileCount();
        NonEmpty += Line.empty() ? 0 : 1;
      },
      Title);
  EXPECT_EQ(Title, "T");
  EXPECT_EQ(Count, 50 * 16384);
  EXPECT_EQ(NonEmpty, 0);
  EXPECT_EQ(FileCountAtFirstLine, 1) << "the header is read before the first line";
  EXPECT_EQ(Stovrane.ErrorCode(), 0);

  // 32768 + 65 = 32833 'x' characters with no line end follow "ok". The lines before it still
  // reach the callback, and the overlong one ends the read with code 5.
  TArchiveBytes()
      .Header("T", 0x7FFFFFFF, 1)
      .File("FILE:LIST", 0, "ok\r\n" + std::string(32768 + 65, 'x'))
      .EndMarker()
      .SaveTo(Archive);
  std::vector<std::string> Seen;
  Stovrane.ReadArchiveInfo(
      Archive, [&](const std::string& Line) { Seen.push_back(Line); }, Title);
  EXPECT_EQ(Seen, std::vector<std::string>{"ok"});
  EXPECT_EQ(Stovrane.ErrorCode(), 5) << "a line longer than a name can make";
}

TEST_F(ArchiveInfoTest, MissingFileIsSilent) {
  TArchiveBytes().Header("T", 3, 1).EndMarker().SaveTo(Archive);
  Read(Archive);
  // A silent miss must also clear the totals that the preceding successful read set.
  Read(Dir / "missing.bck");
  EXPECT_EQ(Title, "");
  EXPECT_EQ(Stovrane.TotalSize(), 0);
  EXPECT_EQ(Stovrane.FileCount(), 0);
  EXPECT_EQ(Lines, std::vector<std::string>{"before"});
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Host.Errors.empty());
}

TEST_F(ArchiveInfoTest, FileThatCannotBeOpenedIsCode3) {
  TArchiveBytes().Header("T", 3, 1).EndMarker().SaveTo(Archive);
  // A file that exists but cannot be opened is code 3 and is reported, unlike a file that does not
  // exist.
  Faults.FailOpenOf = Archive;
  Read(Archive);
  EXPECT_EQ(Title, "");
  EXPECT_EQ(Stovrane.ErrorCode(), 3);
  EXPECT_EQ(Host.Errors, std::vector<std::string>{"Cannot read archive"});
  EXPECT_EQ(Lines, std::vector<std::string>{"before"});
}

struct TDamageCase : TNamedCase {
  std::string Bytes;
  // Title is what the read is expected to return in Title after the damage is met: an empty string
  // when the header itself is broken, otherwise "T".
  const char* Title;  // what was read before the damage
};

class ArchiveInfoDamageTest : public ArchiveInfoTest, public ::testing::WithParamInterface<TDamageCase> {};

TEST_P(ArchiveInfoDamageTest, IsCode5ReportedOnce) {
  WriteFile(Archive, GetParam().Bytes);
  Read(Archive);
  EXPECT_EQ(Title, GetParam().Title);
  EXPECT_EQ(Stovrane.ErrorCode(), 5);
  EXPECT_EQ(Host.Errors, std::vector<std::string>{"Invalid archive type"});
  EXPECT_EQ(Lines, std::vector<std::string>{"before"});
}

// Each case breaks one step of the read: a negative title length, a title length of 0x7FFFFFF0
// over 5 bytes, no name length after the header, a name length of 9 over the 4 bytes "FILE", a
// block opened by "EC2x", and a block with no end.
INSTANTIATE_TEST_SUITE_P(
    Damage, ArchiveInfoDamageTest,
    ::testing::Values(
        TDamageCase{"EmptyFile", "", ""},
        TDamageCase{"NegativeTitleLength", TArchiveBytes().Int32(-1).Raw(std::string(16, '\0')).Bytes(), ""},
        TDamageCase{"TitleBeyondTheEnd", TArchiveBytes().Int32(0x7FFFFFF0).Raw("title").Bytes(), ""},
        TDamageCase{"NoFirstNameLength", TArchiveBytes().Header("T", 0, 0).Bytes(), "T"},
        TDamageCase{"ListNameCutShort", TArchiveBytes().Header("T", 0, 0).Int32(9).Raw("FILE").Bytes(), "T"},
        TDamageCase{
            "ListBlockWithoutItsSignature",
            TArchiveBytes().Header("T", 0, 0).Entry("FILE:LIST", 0).Raw(std::string("EC2x", 4)).EndOfBlock().Bytes(),
            "T"},
        TDamageCase{"ListBlockCutShort",
                    TArchiveBytes().Header("T", 0, 0).Entry("FILE:LIST", 0).Signature().RawChunk("a\r\n").Bytes(),
                    "T"}),
    CaseName());

TEST_F(ArchiveInfoTest, StreamModeWithoutAStreamIsCode5) {
  // No InStream was set, so the stream name has nothing to read and counts as damage.
  Read(":STREAM");
  EXPECT_EQ(Stovrane.ErrorCode(), 5);
  EXPECT_EQ(Host.Errors, std::vector<std::string>{"Invalid archive type"});
}

// An expansion failure keeps what was expanded and is not reported.
TEST_F(ArchiveInfoTest, ListChunkThatDoesNotExpandGivesThePartBeforeIt) {
  std::string Damaged = Compress("late\r\n");
  // Flipping the last byte spoils the zlib stream's trailer, so this chunk fails to expand after
  // "early" already did. The failure is code 6 with no report, and the raw "never" chunk after it
  // is not read.
  Damaged.back() ^= 0x55;
  TArchiveBytes()
      .Header("T", 100, 0)
      .Entry("FILE:LIST", 0)
      .Signature()
      .RawChunk("early\r\n")
      .Int32(static_cast<std::int32_t>(Damaged.size()))
      .Raw(Damaged)
      .RawChunk("never\r\n")
      .EndOfBlock()
      .EndMarker()
      .SaveTo(Archive);
  Read(Archive);
  EXPECT_EQ(Stovrane.ErrorCode(), 6);
  EXPECT_TRUE(Host.Errors.empty());
  EXPECT_EQ(Lines.front(), "early");
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "never"), 0);
}

}  // namespace
}  // namespace stovrane::test

namespace stovrane::test {
namespace {

// A list too long for the first volume goes on in the next, as Restore
// reads it: the disk is asked for, and a declined disk leaves the list alone.
TEST_F(ArchiveInfoTest, ListThatGoesOnInTheNextVolumeIsReadWhole) {
  // The list's first chunk is in x.bck and its second is the first block of x.002, behind the
  // volume switch.
  TArchiveBytes()
      .Header("T", 20, 1)
      .Entry("FILE:LIST", 0)
      .Signature()
      .CompressedChunk("/a\t1=2\r\n")
      .EndOfBlock()
      .VolumeSwitch(2)
      .SaveTo(Archive);
  TArchiveBytes().Block("/b\t3=4\r\n").File("/a", 0, "aa").EndMarker().SaveTo(Dir / "x.002");
  // The disk is asked for once whichever way the answer goes. A declined disk keeps the seeded
  // list and is not an error.
  for (const bool Answer : {true, false}) {
    SCOPED_TRACE(Answer);
    std::vector<int> Disks;
    Stovrane.OnNeedDisk = [&](TStovrane&, std::uint16_t Disk, bool& Continue) {
      Disks.push_back(Disk);
      Continue = Answer;
    };
    Read(Archive);
    EXPECT_EQ(Disks, std::vector<int>{2});
    EXPECT_EQ(Lines, Answer ? (std::vector<std::string>{"/a\t1=2", "/b\t3=4"}) : std::vector<std::string>{"before"});
    EXPECT_EQ(Stovrane.ErrorCode(), 0);
    EXPECT_TRUE(Host.Errors.empty());
  }
}

}  // namespace
}  // namespace stovrane::test
