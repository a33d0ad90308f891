/*
 * Tests the record layer of the archive format: signed little-endian 32-bit integers,
 * length-prefixed texts, the header, the block signature, end markers, volume-switch records and
 * names, and the tab-and-equals lines of the file-ID list. A worked example is written with the
 * writer functions and read back with the readers in the same order, since the records carry no
 * tags and each read must match the write at that position. Damaged input is fed through memory
 * streams and a standard-input stream to check which exception each fault raises.
 */
#include "backup/records.h"

#include <gtest/gtest.h>

#include <sstream>

namespace stovrane::records {
namespace {

std::string Bytes(std::initializer_list<int> Values) {
  std::string Result;
  for (const int Value : Values) Result += static_cast<char>(Value);
  return Result;
}

std::string Contents(const platform::TMemoryStream& Stream) { return {Stream.Data().begin(), Stream.Data().end()}; }

// Rewinds after writing so that readers start at the first byte.
platform::TMemoryStream StreamOf(const std::string& Text) {
  platform::TMemoryStream Stream;
  Stream.WriteBuffer(Text.data(), Text.size());
  Stream.Seek(0);
  return Stream;
}

// Title "T", no file-ID list, one empty file c:\a.txt dated 2001-03-04 10:20:30.
const std::string WorkedExample = Bytes({0x01, 0x00, 0x00, 0x00, 0x54,                    // title
                                         0x00, 0x00, 0x00, 0x00,                          // total size
                                         0x01, 0x00, 0x00, 0x00,                          // file count
                                         0x08, 0x00, 0x00, 0x00, 0x63, 0x3A, 0x5C, 0x61,  // name
                                         0x2E, 0x74, 0x78, 0x74,                          //
                                         0x8F, 0x52, 0x64, 0x2A,                          // date-time
                                         0x45, 0x43, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00,  // empty block
                                         0x00, 0x00, 0x00, 0x00});                        // end marker

TEST(Records, WorkedExampleIsWrittenByteForByte) {
  platform::TMemoryStream Stream;
  WriteHeader(Stream, {"T", 0, 1});
  WriteText(Stream, "c:\\a.txt");
  // The date-time is a bare int32 between the name and the file's block.
  WriteInt32(Stream, 711217807);
  // A signature followed directly by the end of block, with no chunk between, is the block of an
  // empty file.
  WriteBlockSignature(Stream);
  WriteEndOfBlock(Stream);
  WriteEndMarker(Stream);
  EXPECT_EQ(Contents(Stream), WorkedExample);
}

TEST(Records, WorkedExampleReadsBack) {
  platform::TMemoryStream Stream = StreamOf(WorkedExample);
  const THeader Header = ReadHeader(Stream);
  EXPECT_EQ(Header.Title, "T");
  EXPECT_EQ(Header.TotalSize, 0);
  EXPECT_EQ(Header.FileCount, 1);
  // A name is read as its int32 length followed by ReadText of that many bytes, whereas ReadHeader
  // reads the title's length itself.
  EXPECT_EQ(ReadText(Stream, ReadInt32(Stream)), "c:\\a.txt");
  EXPECT_EQ(ReadInt32(Stream), 711217807);
  ReadBlockSignature(Stream);
  EXPECT_EQ(ReadInt32(Stream), 0);  // end of block
  EXPECT_EQ(ReadInt32(Stream), 0);  // end marker
  EXPECT_EQ(Stream.Position(), Stream.Size());
}

TEST(Records, Int32IsLittleEndianAndSigned) {
  platform::TMemoryStream Stream;
  WriteInt32(Stream, -16384);
  WriteInt32(Stream, 0x12345678);
  EXPECT_EQ(Contents(Stream), Bytes({0x00, 0xC0, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}));
  Stream.Seek(0);
  EXPECT_EQ(ReadInt32(Stream), -16384);
  EXPECT_EQ(ReadInt32(Stream), 0x12345678);
  // With no bytes left, ReadInt32 throws EStreamError rather than returning a value.
  EXPECT_THROW(ReadInt32(Stream), platform::EStreamError);
}

TEST(Records, VolumeSwitchRecord) {
  platform::TMemoryStream Stream;
  WriteVolumeSwitch(Stream, 2);
  EXPECT_EQ(Contents(Stream),
            Bytes({0x0C, 0x00, 0x00, 0x00, 0x4E, 0x45, 0x58, 0x54, 0x3A, 0x44, 0x49, 0x53, 0x4B, 0x30, 0x30, 0x32}));
  // The match is case-sensitive and needs all three volume digits.
  EXPECT_TRUE(IsVolumeSwitch("NEXT:DISK002"));
  EXPECT_FALSE(IsVolumeSwitch("next:disk002"));
  EXPECT_FALSE(IsVolumeSwitch("NEXT:DIS"));
  EXPECT_FALSE(IsVolumeSwitch(FileListName));
}

TEST(Records, VolumeDigitsAndNames) {
  EXPECT_EQ(VolumeDigits(2), "002");
  EXPECT_EQ(VolumeDigits(10), "010");
  EXPECT_EQ(VolumeDigits(999), "999");
  // VolumeName replaces only the extension of the last path part: "x.tar.bck" becomes "x.tar.002",
  // and a name without an extension gets ".002" appended. The dot in "my.dir" is not taken as an
  // extension, and a name already ending in the target number is unchanged.
  const struct {
    std::string Current;
    std::string Next;
  } Cases[] = {
      {"x.bck", "x.002"},
      {"x", "x.002"},
      {"my.dir/x", "my.dir/x.002"},
      {"/my.dir/backup.002", "/my.dir/backup.002"},
      {"/a/x.tar.bck", "/a/x.tar.002"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(VolumeName(Case.Current, "002"), Case.Next) << Case.Current;
  EXPECT_EQ(VolumeName("x.002", "003"), "x.003");
}

TEST(Records, BlockSignatureMustBeExactlyEc2AndZero) {
  // Only the exact four bytes pass; a wrong fourth byte, lower-case letters or another digit each
  // raise EStovraneError with the message below.
  const struct {
    std::string Bytes;
    bool Valid;
  } Cases[] = {
      {Bytes({'E', 'C', '2', 0}), true},  {Bytes({'E', 'C', '2', 1}), false}, {Bytes({'E', 'C', '2', ' '}), false},
      {Bytes({'e', 'c', '2', 0}), false}, {Bytes({'E', 'C', '3', 0}), false},
  };
  for (const auto& Case : Cases) {
    platform::TMemoryStream Stream = StreamOf(Case.Bytes);
    if (Case.Valid) {
      EXPECT_NO_THROW(ReadBlockSignature(Stream));
    } else {
      try {
        ReadBlockSignature(Stream);
        ADD_FAILURE() << "accepted " << Case.Bytes;
      } catch (const EStovraneError& Error) {
        EXPECT_STREQ(Error.what(), "Invalid archive type: memory");
      }
    }
  }
  // A signature cut short fails in the stream with EStreamError instead.
  platform::TMemoryStream Short = StreamOf("EC2");
  EXPECT_THROW(ReadBlockSignature(Short), platform::EStreamError);
}

TEST(Records, DamagedLengthsAreRefusedBeforeAllocating) {
  // Four 0xFF bytes read as -1, a negative title length.
  platform::TMemoryStream Negative = StreamOf(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'T'}));
  EXPECT_THROW(ReadHeader(Negative), platform::EStreamError);

  // This length lies far beyond the five-byte stream, so it is refused without reserving that
  // much.
  platform::TMemoryStream Huge = StreamOf(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'T'}));
  EXPECT_THROW(ReadHeader(Huge), platform::EStreamError);

  // A stream of unknown size: the text is read as far as the data go.
  std::istringstream In(Bytes({0xFF, 0xFF, 0xFF, 0x7F}) + "only a few bytes");
  // A TStdInStream over an istringstream cannot report its size, so the same length is refused
  // only when the data run out.
  platform::TStdInStream Pipe(In);
  EXPECT_THROW(ReadHeader(Pipe), platform::EStreamError);
}

TEST(Records, FileIdLineFormat) {
  // The line is the path, a tab, the decimal date-time, "=" and the decimal size; the caller
  // appends the CRLF.
  EXPECT_EQ(FileIdLine("c:\\a.txt", 711217807, 5) + "\r\n",
            Bytes({0x63, 0x3A, 0x5C, 0x61, 0x2E, 0x74, 0x78, 0x74, 0x09, 0x37, 0x31,
                   0x31, 0x32, 0x31, 0x37, 0x38, 0x30, 0x37, 0x3D, 0x35, 0x0D, 0x0A}));
  // A negative date-time and a size above the int32 range are both written in full.
  EXPECT_EQ(FileIdLine("/a", -1, 3000000000), "/a\t-1=3000000000");
}

TEST(Records, FileIdLineSplitsAtFirstTabAndFirstEqualsAfterIt) {
  // A line splits at its first tab and then at the first "=" after it. An "=" inside the path
  // stays in Path, and all text after the splitting "=" is Size, kept as text, so "0=1" is
  // allowed. Refused lines have no tab, no "=", an empty or non-numeric date-time, a second tab,
  // or 2147483648, one above the int32 range.
  const struct {
    std::string Line;
    bool Valid;
    std::string Path;
    std::int32_t DosDateTime;
    std::string Size;
  } Cases[] = {
      {"c:\\a.txt\t711217807=5", true, "c:\\a.txt", 711217807, "5"},
      {"/x=y/a=b\t-1=12", true, "/x=y/a=b", -1, "12"},
      {"/a\t-2147483648=0=1", true, "/a", -2147483647 - 1, "0=1"},
      {"/a\t711217807", false, "", 0, ""},
      {"/a 711217807=5", false, "", 0, ""},
      {"/a\t=5", false, "", 0, ""},
      {"/a\tx1=5", false, "", 0, ""},
      {"/a\t1\t2=5", false, "", 0, ""},
      {"/a\t2147483648=5", false, "", 0, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Line);
    TFileIdFields Fields;
    // ASSERT ends the test on a wrong verdict, since Fields would then not be worth checking.
    ASSERT_EQ(SplitFileIdLine(Case.Line, Fields), Case.Valid);
    if (!Case.Valid) continue;
    EXPECT_EQ(Fields.Path, Case.Path);
    EXPECT_EQ(Fields.DosDateTime, Case.DosDateTime);
    EXPECT_EQ(Fields.Size, Case.Size);
  }
}

}  // namespace
}  // namespace stovrane::records
