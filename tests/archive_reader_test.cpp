/*
 * Tests TArchiveReader, which walks archive bytes: a header, named entries whose data is a
 * signature followed by length-prefixed records, gaps, volume switches and an end marker. Records
 * with a positive length are zlib streams and records with a negative length are stored as they
 * are. A zero length ends the block. The fixture builds readers over memory streams and logs every
 * hook call, and its RecordRead hook clears GoOn after a failed record, so that KeepGoing stops
 * the block the way an owner would. Next must come before EntryName, ReadData or Skip, and
 * ReadHeader must come before the first Next.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "backup/archive_reader.h"
#include "support/archive_builder.h"
#include "support/block_layout.h"
#include "support/fault_streams.h"
#include "support/test_support.h"

namespace stovrane {
namespace {

using test::Int32Bytes;
using test::RandomBytes;
using test::TArchiveBytes;
using test::TextBytes;

// Four bytes with a NUL at the end; the string constructor with a length keeps that NUL.
const std::string Signature("EC2\0", 4);
const std::string EndOfBlock = Int32Bytes(0);

// A stored record: its length is written negated, so "abc" becomes Int32Bytes(-3) followed by
// "abc".
std::string RawRecord(const std::string& Chunk) { return Int32Bytes(-static_cast<std::int32_t>(Chunk.size())) + Chunk; }

// A compressed record made by zlib directly, of any expanded size.
std::string ZlibRecord(const std::string& Data) {
  // compress2 sets Length to the bytes actually written, and the string is cut to that before the
  // positive length prefix is added.
  uLongf Length = compressBound(static_cast<uLong>(Data.size()));
  std::string Stream(Length, '\0');
  compress2(reinterpret_cast<Bytef*>(Stream.data()), &Length, reinterpret_cast<const Bytef*>(Data.data()),
            static_cast<uLong>(Data.size()), 9);
  Stream.resize(Length);
  return Int32Bytes(static_cast<std::int32_t>(Stream.size())) + Stream;
}

std::unique_ptr<platform::TMemoryStream> MemoryOf(const std::string& Bytes) {
  auto Memory = std::make_unique<platform::TMemoryStream>();
  Memory->WriteBuffer(Bytes.data(), Bytes.size());
  // Rewinding puts the reader at the first byte written.
  Memory->Seek(0);
  return Memory;
}

// A reader over memory volumes that logs what its hooks see, the way an
// owner stops a block once a record failed.
class ArchiveReaderTest : public ::testing::Test {
 protected:
  TArchiveReaderHooks Hooks() {
    TArchiveReaderHooks Result;
    // KeepGoing reads GoOn on every call, so a test can stop a reader by changing GoOn at any
    // point.
    Result.KeepGoing = [this] { return GoOn; };
    Result.RecordRead = [this](const TRecordRead& Record) {
      Records.push_back(Record);
      if (Record.Failure.Kind != TRecordFailure::None) GoOn = false;
    };
    Result.EntryEnds = [this] {
      Log.push_back("entry ends");
      return true;
    };
    Result.VolumeEnds = [this] { Log.push_back("volume ends"); };
    Result.NextVolume = [this](std::uint16_t Number, const std::string& Name) -> std::unique_ptr<platform::TStream> {
      Log.push_back("volume " + std::to_string(Number) + " " + Name);
      // A volume name with no bytes in Volumes yields nullptr, which the reader treats as a
      // declined disk.
      if (!Volumes.count(Name)) return nullptr;
      return MemoryOf(Volumes[Name]);
    };
    return Result;
  }

  // A reader of Bytes (and a few bytes of what follows them).
  TArchiveReader& Open(const std::string& Bytes, bool CallersStream = false) {
    // The appended "next" gives four bytes after every archive, which BytesAfterEnd reports and
    // which shows where reading stopped.
    auto Memory = MemoryOf(Bytes + "next");
    Source = Memory.get();
    Reader = std::make_unique<TArchiveReader>(std::move(Memory), "x.bck", CallersStream, cdZlib, Hooks());
    return *Reader;
  }

  std::vector<std::size_t> Expanded() const {
    std::vector<std::size_t> Result;
    for (const TRecordRead& Record : Records) Result.push_back(Record.Expanded);
    return Result;
  }

  bool GoOn = true;
  std::vector<TRecordRead> Records;
  std::vector<std::string> Log;
  std::map<std::string, std::string> Volumes;
  platform::TMemoryStream* Source = nullptr;
  std::unique_ptr<TArchiveReader> Reader;
  const std::string Text = TextBytes(16384);
  const std::string Random = RandomBytes(16384);
  const std::string Rest = TextBytes(7232);
  // 16384 + 16384 + 7232 = 40000 bytes of data: two text records compressed and the random record
  // stored raw, between the signature and the end of block.
  const std::string ThreeRecords = Signature + ZlibRecord(Text) + RawRecord(Random) + ZlibRecord(Rest) + EndOfBlock;
};

TEST_F(ArchiveReaderTest, ReadDataExpandsEveryRecordAndReportsEachOne) {
  test::TFakeFileStream Target("");
  const TRecordFailure Failure = Open(ThreeRecords).ReadData(Target);
  EXPECT_EQ(Failure.Kind, TRecordFailure::None);
  EXPECT_EQ(Target.Contents(), Text + Random + Rest);
  EXPECT_EQ(Source->Position(), static_cast<std::int64_t>(ThreeRecords.size()));
  // The zero-length end of block is reported as a fourth record with 0 expanded.
  EXPECT_EQ(Expanded(), (std::vector<std::size_t>{16384, 16384, 7232, 0}));  // the end of block reports too
  EXPECT_EQ(Reader->EntryBytes(), static_cast<std::int64_t>(ThreeRecords.size()));
}

TEST_F(ArchiveReaderTest, EmptyBlockReportsOnce) {
  test::TFakeFileStream Target("");
  Open(Signature + EndOfBlock).ReadData(Target);
  EXPECT_EQ(Target.Contents(), "");
  EXPECT_EQ(Expanded(), std::vector<std::size_t>{0});
  EXPECT_EQ(Source->Position(), 8);
}

TEST_F(ArchiveReaderTest, SkipPassesOverWithoutExpanding) {
  Open(ThreeRecords).Skip();
  EXPECT_EQ(Source->Position(), static_cast<std::int64_t>(ThreeRecords.size()));
  // Skip reports each record with 0 expanded and none of them with ToSink set.
  EXPECT_EQ(Expanded(), (std::vector<std::size_t>{0, 0, 0, 0}));
  for (const TRecordRead& Record : Records) EXPECT_FALSE(Record.ToSink);
}

TEST_F(ArchiveReaderTest, WrongSignatureIsAnExceptionThatNamesTheVolume) {
  platform::TMemoryStream Memory;
  try {
    Open(std::string("EC2\x01", 4) + EndOfBlock).ReadData(Memory);
    FAIL() << "accepted";
  } catch (const EStovraneError& Error) {
    // The expected text names "memory" and not the "x.bck" given to Open. No record is reported,
    // because the signature is checked before any record is read.
    EXPECT_STREQ(Error.what(), "Invalid archive type: memory");
  }
  EXPECT_TRUE(Records.empty());
}

TEST_F(ArchiveReaderTest, DamagedRecordIsReportedAndTheOwnerStopsTheBlock) {
  // One MiB of zeros compresses to a small record that would expand far past one 16384-byte chunk.
  const std::string Bomb = ZlibRecord(std::string(1 << 20, '\0'));
  std::string BadChecksum = ZlibRecord(Rest);
  BadChecksum.back() ^= 0x01;
  const std::string After = RawRecord("after") + EndOfBlock;
  const struct {
    const char* Label;
    std::string Record;
    bool Extract;
    std::string Written;         // what reached the target
    std::size_t SourcePosition;  // where the reader stopped
  } Cases[] = {
      {"length 16385", Int32Bytes(16385) + std::string(16385, 'x'), true, "", 8},
      {"length -16385", Int32Bytes(-16385) + std::string(16385, 'x'), true, "", 8},
      {"smallest int32", Int32Bytes(-2147483647 - 1), true, "", 8},
      {"length 16385 skipped", Int32Bytes(16385) + std::string(16385, 'x'), false, "", 8},
      {"zlib bomb", Bomb, true, std::string(16384, '\0'), 4 + Bomb.size()},
      {"bad checksum", BadChecksum, true, Rest, 4 + BadChecksum.size()},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    GoOn = true;
    Records.clear();
    test::TFakeFileStream Target("");
    TArchiveReader& Read = Open(Signature + Case.Record + After);
    const TRecordFailure Failure = Case.Extract ? Read.ReadData(Target) : Read.Skip();
    // A Damaged failure carries "x.bck" in its reason, and its one reported record makes the hook
    // stop the block, so "after" is never written.
    EXPECT_EQ(Failure.Kind, TRecordFailure::Damaged);
    EXPECT_NE(Failure.Reason.find("x.bck"), std::string::npos) << Failure.Reason;
    EXPECT_EQ(Records.size(), 1u);
    EXPECT_EQ(Target.Contents(), Case.Written);
    EXPECT_EQ(Source->Position(), static_cast<std::int64_t>(Case.SourcePosition));
  }
}

TEST_F(ArchiveReaderTest, TruncatedBlockFailsWithTheStreamsError) {
  // A compressed record cut to 50 bytes, and a stored record cut inside its 4-byte length. In both
  // modes the end of the stream is an EStreamError rather than a reported failure.
  const std::string Truncated[] = {Signature + ZlibRecord(Text).substr(0, 50),
                                   Signature + RawRecord(Random).substr(0, 2)};
  for (const std::string& Bytes : Truncated) {
    for (const bool Extract : {true, false}) {
      TArchiveReader Cut(MemoryOf(Bytes), "x.bck", false, cdZlib, Hooks());
      platform::TMemoryStream Memory;
      EXPECT_THROW(Extract ? Cut.ReadData(Memory) : Cut.Skip(), platform::EStreamError);
    }
  }
}

TEST_F(ArchiveReaderTest, FailedSinkWriteIsReportedWithItsReason) {
  // A failed write is a SinkFailed failure and not damage. One write was attempted and the source
  // stands right behind the first record, so no later record was read.
  test::TFailingStream Full(1);
  const TRecordFailure Failure = Open(ThreeRecords).ReadData(Full);
  EXPECT_EQ(Failure.Kind, TRecordFailure::SinkFailed);
  EXPECT_FALSE(Failure.Reason.empty());
  EXPECT_EQ(Full.Writes(), 1);
  EXPECT_EQ(Source->Position(), static_cast<std::int64_t>(Signature.size() + ZlibRecord(Text).size()));
}

TEST_F(ArchiveReaderTest, KeepGoingFalseStopsAfterTheRecordInHand) {
  test::TFakeFileStream Target("");
  TArchiveReader& Read = Open(ThreeRecords);
  Read.ReadData(Target);
  EXPECT_EQ(Records.size(), 4u);

  // Stopped by the owner after the first record.
  test::TFakeFileStream Second("");
  TArchiveReaderHooks StopAfterOne = Hooks();
  // GoOn is cleared for every record, so only the first record in hand is written.
  StopAfterOne.RecordRead = [this](const TRecordRead&) { GoOn = false; };
  TArchiveReader Stopped(MemoryOf(ThreeRecords), "x.bck", false, cdZlib, StopAfterOne);
  Stopped.ReadData(Second);
  EXPECT_EQ(Second.Contents(), Text);

  // Stopped before it began: the signature is read and nothing more.
  auto Memory = MemoryOf(ThreeRecords);
  platform::TMemoryStream* Bytes = Memory.get();
  GoOn = false;
  TArchiveReader Idle(std::move(Memory), "x.bck", false, cdZlib, Hooks());
  Idle.ReadData(Second);
  // With KeepGoing false from the start, only the 4-byte signature is read.
  EXPECT_EQ(Bytes->Position(), 4);
}

TEST_F(ArchiveReaderTest, WalksEntriesToTheEndMarkerAndCountsWhatFollows) {
  TArchiveReader& Read = Open(
      TArchiveBytes().Header("Title", 6, 2).File("/a", 7, "alpha").Int32(-3).File("/b", 8, "b").EndMarker().Bytes());
  const records::THeader Header = Read.ReadHeader();
  EXPECT_EQ(Header.Title, "Title");
  EXPECT_EQ(Read.Next(), TArchiveReader::Entry);
  EXPECT_EQ(Read.EntryName(), "/a");
  EXPECT_EQ(Read.EntryDate(), 7);
  Read.Skip();
  EXPECT_EQ(Read.Next(), TArchiveReader::Gap);
  EXPECT_EQ(Read.Next(), TArchiveReader::Entry);
  platform::TMemoryStream Data;
  Read.ReadData(Data);
  EXPECT_EQ(std::string(Data.Data().begin(), Data.Data().end()), "b");
  EXPECT_EQ(Read.Next(), TArchiveReader::EndMarker);
  // These are the four bytes of "next" that Open appends.
  EXPECT_EQ(Read.BytesAfterEnd(), 4) << "the bytes behind the marker";
  // EntryEnds fires three times over the two entries and the gap.
  EXPECT_EQ(Log, (std::vector<std::string>{"entry ends", "entry ends", "entry ends"}));
  EXPECT_THROW(Read.Next(), platform::EStreamError) << "nothing is there to read";
}

TEST_F(ArchiveReaderTest, AMissingEndMarkerIsNamed) {
  TArchiveReader& Read = Open("");
  // The 4 bytes of "next" are skipped, so Next starts at the end of the stream.
  Source->Seek(4);  // past the bytes that follow, at the end
  try {
    Read.Next();
    FAIL() << "accepted";
  } catch (const platform::EStreamError& Error) {
    EXPECT_NE(std::string(Error.what()).find("no end marker"), std::string::npos) << Error.what();
  }
}

TEST_F(ArchiveReaderTest, FollowsAVolumeSwitchIntoTheNextVolume) {
  // The entry's first chunk is in the first volume. Its rest is the first block of x.002, which
  // has no entry name of its own.
  Volumes["x.002"] = TArchiveBytes().Block(Rest).EndMarker().Bytes();
  TArchiveReader& Read = Open(TArchiveBytes()
                                  .Header("T", 0, 1)
                                  .Entry("/a", 1)
                                  .Signature()
                                  .CompressedChunk(Text)
                                  .EndOfBlock()
                                  .VolumeSwitch(2)
                                  .Bytes());
  Read.ReadHeader();
  ASSERT_EQ(Read.Next(), TArchiveReader::Entry);
  platform::TMemoryStream Data;
  Read.ReadData(Data);
  // After the block on the first volume, Next meets the switch and returns MoreData. A further
  // ReadData continues the same entry's data from x.002.
  EXPECT_EQ(Read.Next(), TArchiveReader::MoreData);
  EXPECT_EQ(Read.VolumeName(), "x.002");
  Read.ReadData(Data);
  EXPECT_EQ(Data.Size(), static_cast<std::int64_t>(Text.size() + Rest.size()));
  EXPECT_EQ(Read.Next(), TArchiveReader::EndMarker);
  EXPECT_EQ(Read.BytesAfterEnd(), 0);
  // The first volume ends before NextVolume is asked for volume 2, and the entry ends only once,
  // after its data on x.002.
  EXPECT_EQ(Log, (std::vector<std::string>{"entry ends", "volume ends", "volume 2 x.002", "entry ends"}));
}

TEST_F(ArchiveReaderTest, ADeclinedVolumeStopsTheReading) {
  // No x.002 is in Volumes, so NextVolume returns nullptr and Next returns Stopped.
  TArchiveReader& Read = Open(TArchiveBytes().Header("T", 0, 1).File("/a", 1, "a").VolumeSwitch(2).Bytes());
  Read.ReadHeader();
  Read.Next();
  Read.Skip();
  EXPECT_EQ(Read.Next(), TArchiveReader::Stopped);
}

TEST_F(ArchiveReaderTest, SwitchesThatNoWriterMakesAreDamage) {
  const TArchiveBytes UpToTheSwitch = TArchiveBytes().Header("T", 1, 1).File("/a", 0, "a");
  const struct {
    const char* Label;
    std::string Bytes;
    bool CallersStream;
    const char* Message;
  } Cases[] = {
      {"before any file", TArchiveBytes().Header("T", 0, 0).VolumeSwitch(2).Bytes(), false, "Invalid archive type"},
      {"to volume one", TArchiveBytes(UpToTheSwitch).VolumeSwitch(1).Bytes(), false, "Invalid archive type"},
      {"no number", TArchiveBytes(UpToTheSwitch).Text("NEXT:DISK0x2").Bytes(), false, "Invalid archive type"},
      {"four digits", TArchiveBytes(UpToTheSwitch).Text("NEXT:DISK0002").Bytes(), false, "Invalid archive type"},
      {"in a caller's stream", TArchiveBytes(UpToTheSwitch).VolumeSwitch(2).Bytes(), true, "Cannot read archive"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    Log.clear();
    TArchiveReader& Read = Open(Case.Bytes, Case.CallersStream);
    Read.ReadHeader();
    try {
      while (Read.Next() == TArchiveReader::Entry) Read.Skip();
      ADD_FAILURE() << "accepted";
    } catch (const EStovraneError& Error) {
      EXPECT_NE(std::string(Error.what()).find(Case.Message), std::string::npos) << Error.what();
    }
    // Each refusal comes before the VolumeEnds hook runs, so the current volume is never left.
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "volume ends"), 0) << "refused before the volume is left";
  }
}

TEST_F(ArchiveReaderTest, ContinuesOnNextVolumeLooksNoFurtherThanASwitch) {
  Volumes["x.002"] = TArchiveBytes().Block("more").EndMarker().Bytes();
  TArchiveReader& Read = Open(TArchiveBytes().Header("T", 0, 2).File("/a", 1, "a").VolumeSwitch(2).Bytes());
  Read.ReadHeader();
  ASSERT_TRUE(Read.EntryFollows());
  ASSERT_EQ(Read.Next(), TArchiveReader::Entry);
  Read.Skip();
  // ContinuesOnNextVolume finds the switch and moves on to x.002, so the following Skip passes
  // over the "more" block there.
  EXPECT_TRUE(Read.ContinuesOnNextVolume());
  EXPECT_EQ(Read.VolumeName(), "x.002");
  Read.Skip();
  EXPECT_FALSE(Read.ContinuesOnNextVolume());
  // The end marker read by ContinuesOnNextVolume is kept for Next, which returns it.
  EXPECT_EQ(Read.Next(), TArchiveReader::EndMarker) << "what it read stays for Next";

  // The next entry's name is kept too.
  TArchiveReader& Two = Open(TArchiveBytes().Header("T", 0, 2).File("/a", 1, "a").File("/bbbbbbbbbbb", 2, "b").Bytes());
  Two.ReadHeader();
  Two.Next();
  Two.Skip();
  // When no switch follows, the entry that was read ahead keeps its whole name and date for the
  // following Next.
  EXPECT_FALSE(Two.ContinuesOnNextVolume());
  EXPECT_EQ(Two.Next(), TArchiveReader::Entry);
  EXPECT_EQ(Two.EntryName(), "/bbbbbbbbbbb");
  EXPECT_EQ(Two.EntryDate(), 2);
}

}  // namespace
}  // namespace stovrane
