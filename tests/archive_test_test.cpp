// TestArchive: the read-only walk that expands every record of every volume
// and names the first damaged entry.
#include <functional>
#include <sstream>

#include "support/archive_builder.h"
#include "support/test_support.h"

namespace stovrane {
namespace {

using test::ComponentTest;
using test::SampleDosDate;
using test::TArchiveBytes;

// 20000 bytes fill one 16384-byte chunk and leave 3616 for a second.
const std::string LongText = test::TextBytes(20000);  // two chunks

// A zlib stream whose Adler-32 trailer no longer matches its data.
std::string WithBadChecksum(std::string Stream) {
  // The last four bytes of a zlib stream are its Adler-32 trailer. Inverting each byte changes
  // every one of them.
  for (std::size_t I = Stream.size() - 4; I < Stream.size(); ++I) Stream[I] = static_cast<char>(~Stream[I]);
  return Stream;
}

class ArchiveTest : public ComponentTest {
 protected:
  std::string Archive() const { return Dir / "a.bck"; }
  // Names stored in the archives: files that a restore would create.
  std::string Name(const std::string& Leaf) const { return Dir / ("restored/" + Leaf); }
  TArchiveBytes Start() const {
    TArchiveBytes Bytes;
    // A total of 20005 is a's 5 bytes plus the 20000 of LongText. The count of 3 is kept even in
    // archives that end after a, which FewerEntriesThanTheHeaderCountsAreIntact relies on.
    Bytes.Header("T", 20005, 3).File(Name("a"), SampleDosDate, "alpha");
    return Bytes;
  }
};

TEST_F(ArchiveTest, IntactArchiveIsExpandedWholeAndWritesNothing) {
  const std::string List = Name("a") + "\t1=5\r\n";
  TArchiveBytes Bytes;
  Bytes.Header("T", 20005, 3)
      .File("FILE:LIST", SampleDosDate, List)
      .File(Name("a"), SampleDosDate, "alpha")
      .File(Name("b"), SampleDosDate, LongText)
      .File(Name("c"), SampleDosDate, "")
      .EndMarker()
      .SaveTo(Archive());
  int Progress = 0;
  Stovrane.OnProgress = [&](TStovrane&, const std::string&, TPercentage, bool&) { ++Progress; };

  const TArchiveTestResult Result = Stovrane.TestArchive(Archive());
  EXPECT_TRUE(Result.Intact);
  // Four entries are stored, but the count is 3 because the "FILE:LIST" entry is not counted.
  // BytesDone still includes the list's bytes, and c adds 0.
  EXPECT_EQ(Result.Entries, 3);
  EXPECT_EQ(Result.Problem, "");
  EXPECT_EQ(Result.DamagedEntry, "");
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_EQ(Stovrane.BytesDone(), static_cast<std::int64_t>(List.size() + 5 + LongText.size()));
  EXPECT_GT(Progress, 0);
  EXPECT_FALSE(Stovrane.Busy());
  // Names under "restored" are never created, which shows the test writes nothing.
  EXPECT_FALSE(std::filesystem::exists(Dir / "restored"));
  EXPECT_TRUE(Host.Errors.empty());
}

TEST_F(ArchiveTest, NamesTheFirstDamagedEntry) {
  const std::string Chunk = test::Compress("bravo");
  const struct {
    const char* What;
    std::function<std::string()> Build;
    std::string Entry;
    int Code;
    const char* Problem;
  } Cases[] = {
      {"no end marker", [&] { return Start().Bytes(); }, Name("a"), ecInvalidArchiveType, "no end marker"},
      {"cut inside a block",
       [&] {
         const std::string Whole = Start().File(Name("b"), SampleDosDate, LongText).EndMarker().Bytes();
         return Whole.substr(0, Whole.size() - 100);
       },
       Name("b"), ecInvalidArchiveType, "end early"},
      {"expansion fails",
       [&] {
         return Start()
             .Entry(Name("b"), SampleDosDate)
             .Signature()
             .Int32(static_cast<std::int32_t>(Chunk.size()))
             .Raw(WithBadChecksum(Chunk))
             .EndOfBlock()
             .EndMarker()
             .Bytes();
       },
       Name("b"), ecCompressionError, "Compression error"},
      {"wrong block signature",
       [&] { return Start().Entry(Name("b"), SampleDosDate).Raw("EC2X").EndOfBlock().EndMarker().Bytes(); }, Name("b"),
       ecInvalidArchiveType, "Invalid archive type"},
      {"record longer than a chunk",
       [&] {
         return Start()
             .Entry(Name("b"), SampleDosDate)
             .Signature()
             .Int32(16385)
             .Raw(std::string(16385, 'x'))
             .EndOfBlock()
             .EndMarker()
             .Bytes();
       },
       Name("b"), ecCompressionError, "Compression error"},
      {"negative name length", [&] { return Start().Int32(-4).EndMarker().Bytes(); }, Name("a"), ecInvalidArchiveType,
       "negative"},
      {"end marker made from a damaged name length",
       [&] { return Start().EndMarker().File(Name("b"), SampleDosDate, "bravo").EndMarker().Bytes(); }, Name("a"),
       ecInvalidArchiveType, "after the end marker"},
      {"tail behind the end marker", [&] { return Start().EndMarker().Raw("tail").Bytes(); }, Name("a"),
       ecInvalidArchiveType, "4 bytes after the end marker"},
      {"name longer than 32 KiB", [&] { return Start().Text(std::string(32769, 'n')).Bytes(); }, Name("a"),
       ecInvalidArchiveType, "longer than 32768"},
      {"negative title length", [] { return TArchiveBytes().Int32(-1).Bytes(); }, "", ecInvalidArchiveType, "header"},
      {"header cut short", [] { return std::string("\x05\0\0\0ab", 6); }, "", ecInvalidArchiveType, "header"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TArchiveBytes().Raw(Case.Build()).SaveTo(Archive());
    const TArchiveTestResult Result = Stovrane.TestArchive(Archive());
    EXPECT_FALSE(Result.Intact);
    EXPECT_EQ(Result.DamagedEntry, Case.Entry);
    EXPECT_EQ(Stovrane.ErrorCode(), Case.Code);
    EXPECT_NE(Result.Problem.find(Case.Problem), std::string::npos) << Result.Problem;
    EXPECT_FALSE(Stovrane.Busy());
  }
  // TestArchive returns its findings in the result and sends nothing to the host's error list.
  EXPECT_TRUE(Host.Errors.empty()) << "the findings are returned, not reported";
}

// Files may vanish after they were selected: fewer entries than the header
// counts are no damage.
TEST_F(ArchiveTest, FewerEntriesThanTheHeaderCountsAreIntact) {
  Start().EndMarker().SaveTo(Archive());
  const TArchiveTestResult Result = Stovrane.TestArchive(Archive());
  EXPECT_TRUE(Result.Intact) << Result.Problem;
  EXPECT_EQ(Result.Entries, 1);
}

TEST_F(ArchiveTest, MissingArchiveCannotBeRead) {
  const TArchiveTestResult Result = Stovrane.TestArchive(Dir / "missing.bck");
  EXPECT_FALSE(Result.Intact);
  EXPECT_EQ(Stovrane.ErrorCode(), ecCannotReadArchive);
  EXPECT_NE(Result.Problem.find(Dir / "missing.bck"), std::string::npos) << Result.Problem;
}

class SpannedArchiveTest : public ArchiveTest {
 protected:
  // b's data runs from the first volume into the second.
  void Save(const std::string& SecondBlock) const {
    // b's first 16384 bytes end the first volume, and a.002 starts with SecondBlock, which carries
    // b's remaining 3616, before c.
    Start().Entry(Name("b"), SampleDosDate).Block(LongText.substr(0, 16384)).VolumeSwitch(2).SaveTo(Archive());
    TArchiveBytes().Raw(SecondBlock).File(Name("c"), SampleDosDate, "charlie").EndMarker().SaveTo(Dir / "a.002");
  }
  std::vector<int> Disks;
  bool Answer = true;
  void SetUp() override {
    Stovrane.OnNeedDisk = [this](TStovrane&, std::uint16_t Disk, bool& Continue) {
      Disks.push_back(Disk);
      // The third request is declined even when Answer is true, so a volume that never appears
      // ends after three asks.
      Continue = Answer && Disks.size() < 3;
    };
  }
};

TEST_F(SpannedArchiveTest, ReadsOnAcrossVolumes) {
  Save(TArchiveBytes().Block(LongText.substr(16384)).Bytes());
  const TArchiveTestResult Result = Stovrane.TestArchive(Archive());
  EXPECT_TRUE(Result.Intact) << Result.Problem;
  EXPECT_EQ(Result.Entries, 3);
  EXPECT_EQ(Disks, std::vector<int>{2});
  // 5 for a, 20000 for b across both volumes, and 7 for "charlie".
  EXPECT_EQ(Stovrane.BytesDone(), static_cast<std::int64_t>(5 + LongText.size() + 7));
}

TEST_F(SpannedArchiveTest, ExpandsTheContinuationOnTheNextVolume) {
  const std::string Chunk = test::Compress(LongText.substr(16384));
  Save(TArchiveBytes()
           .Signature()
           .Int32(static_cast<std::int32_t>(Chunk.size()))
           .Raw(WithBadChecksum(Chunk))
           .EndOfBlock()
           .Bytes());
  const TArchiveTestResult Result = Stovrane.TestArchive(Archive());
  EXPECT_FALSE(Result.Intact);
  EXPECT_EQ(Result.DamagedEntry, Name("b"));
  // The broken trailer is in b's continuation on a.002, so the damage is still charged to b.
  EXPECT_EQ(Stovrane.ErrorCode(), ecCompressionError);
}

TEST_F(SpannedArchiveTest, MissingVolumeDeclinedIsACancelNotDamage) {
  Save(TArchiveBytes().Block(LongText.substr(16384)).Bytes());
  std::filesystem::remove(Dir / "a.002");
  const TArchiveTestResult Result = Stovrane.TestArchive(Archive());
  EXPECT_FALSE(Result.Intact);
  EXPECT_EQ(Result.Problem, "");
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  // The disk is asked for three times, and the third refusal is a cancel: not intact, but with no
  // problem and no error code.
  EXPECT_EQ(Disks, (std::vector<int>{2, 2, 2}));
}

TEST_F(ArchiveTest, ReadsTheCallersStreamFromItsPosition) {
  std::istringstream In("prefix" + Start().EndMarker().Bytes() + "after");
  // The 6 bytes of "prefix" are skipped, and reading must start there and stop before "after".
  In.seekg(6);
  Stovrane.InStream = &In;
  const TArchiveTestResult Result = Stovrane.TestArchive(":STREAM");
  EXPECT_TRUE(Result.Intact) << Result.Problem;
  EXPECT_EQ(Result.Entries, 1);
  std::string Rest;
  In >> Rest;
  EXPECT_EQ(Rest, "after");
}

TEST_F(ArchiveTest, CancelIsNoDamageAndASecondOperationIsRefusedMeanwhile) {
  Start().File(Name("b"), SampleDosDate, LongText).EndMarker().SaveTo(Archive());
  TArchiveTestResult Inner;
  Stovrane.OnProgress = [&](TStovrane& Sender, const std::string&, TPercentage, bool& Continue) {
    // A nested TestArchive while the outer one is running is refused with no problem text.
    // Clearing Continue then cancels the outer one, which is likewise not intact and not damage,
    // and the object is no longer busy afterwards.
    Inner = Sender.TestArchive(Archive());
    Continue = false;
  };
  const TArchiveTestResult Result = Stovrane.TestArchive(Archive());
  EXPECT_FALSE(Inner.Intact);
  EXPECT_EQ(Inner.Problem, "");
  EXPECT_FALSE(Result.Intact);
  EXPECT_EQ(Result.Problem, "");
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_FALSE(Stovrane.Busy());
}

}  // namespace
}  // namespace stovrane
