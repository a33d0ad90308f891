/*
 * Tests restoring an archive whose first file, a.txt, spans two volumes, built byte by byte with
 * TArchiveBytes. The fixture routes file access through a TFaultyPlatform so that ExpectReleased
 * can check every stream is closed, and it records each name handed to OnFileRestored and each
 * disk ID asked for. The tests cover volume naming, the temporary file that gathers a spanning
 * file, the host's disk box, declining a disk, trailing bytes, repeated requests, skipped files,
 * and malformed switch records or a switch inside a caller's stream.
 */
#include <filesystem>
#include <sstream>

#include "stovrane/platform.h"
#include "support/archive_builder.h"
#include "support/error_checks.h"
#include "support/faulty_platform.h"
#include "support/named_case.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

// A file a.txt of three chunks: the first on the first volume, the rest on
// the second, which also holds a small file b.txt.
class VolumeReadingTest : public ComponentTest {
 protected:
  VolumeReadingTest() {
    Stovrane.SetPlatform(&Faults);
    // A file spread over volumes is handed over once per volume it touches, so a.txt appears twice
    // in Restored.
    Stovrane.OnFileRestored = [this](TStovrane&, std::string& Filename, std::unique_ptr<platform::TFileStream>&) {
      Restored.push_back(Filename);
    };
  }

  // Writes the two volumes under First and Second.
  void WriteVolumes(const std::string& First, const std::string& Second) {
    TArchiveBytes()
        .Header("T", 40001, 2)
        .Entry(PathIn(Out, "a.txt"), FA)
        .Signature()
        .CompressedChunk(Data.substr(0, 16384))
        .EndOfBlock()
        .VolumeSwitch(2)
        .SaveTo(First);
    // The second volume continues a.txt's block with bytes 16384 to 39999, which is 23616 bytes,
    // then holds b.txt with one byte and the end marker.
    TArchiveBytes().Block(Data.substr(16384)).File(PathIn(Out, "b.txt"), FA, "b").EndMarker().SaveTo(Second);
  }

  // Answers every disk request; a reader that keeps asking is stopped.
  void AnswerDisks(bool Continue) {
    Stovrane.OnNeedDisk = [this, Continue](TStovrane&, std::uint16_t DiskID, bool& Answer) {
      Disks.push_back(DiskID);
      // The answer turns false from the tenth request on, so a reader stuck asking for the same
      // disk ends instead of looping forever.
      Answer = Continue && Disks.size() < 10;
      if (Disks.size() == 10) ADD_FAILURE() << "the reader keeps asking for disks";
    };
  }

  TFaultyPlatform Faults;
  const std::string Out = Dir / "out";
  // Sized past one chunk so the file must cross the switch: 16384 bytes go on the first volume and
  // 23616 on the second.
  const std::string Data = TextBytes(40000);
  const std::int32_t FA = DosDate(2010, 6, 15, 12, 0, 0);
  std::vector<std::string> Restored;
  std::vector<int> Disks;
};

struct TVolumeNames : TNamedCase {
  const char* First;
  const char* Second;
};

class VolumeNamesTest : public VolumeReadingTest, public ::testing::WithParamInterface<TVolumeNames> {};

TEST_P(VolumeNamesTest, FileAcrossTwoVolumesIsRestoredWhole) {
  // Both names lie below Dir; each case checks how the second volume's name is derived from the
  // first's.
  WriteVolumes(Dir / GetParam().First, Dir / GetParam().Second);
  AnswerDisks(true);
  EXPECT_TRUE(Stovrane.Restore(Dir / GetParam().First, ""));
  EXPECT_EQ(Disks, std::vector<int>{2});
  EXPECT_EQ(ReadFile(PathIn(Out, "a.txt")), Data);
  EXPECT_EQ(platform::TPlatform::Default().FileAge(PathIn(Out, "a.txt")), FA);
  EXPECT_EQ(ReadFile(PathIn(Out, "b.txt")), "b");
  // Restored lists three handovers, but FilesProcessed counts a.txt only once.
  EXPECT_EQ(Stovrane.FilesProcessed(), 2) << "a file is counted once";
  EXPECT_EQ(Restored, (std::vector<std::string>{PathIn(Out, "a.txt"), PathIn(Out, "a.txt"), PathIn(Out, "b.txt")}));
  ExpectReleased(Faults, Stovrane);
}

INSTANTIATE_TEST_SUITE_P(Names, VolumeNamesTest,
                         ::testing::Values(TVolumeNames{"WithExtension", "x.bck", "x.002"},
                                           TVolumeNames{"WithoutExtension", "x", "x.002"},
                                           TVolumeNames{"InAFolderWithADot", "my.dir/x", "my.dir/x.002"}),
                         CaseName());

// An earlier piece is handed over as the temporary file that gathers the
// data: the target's name stays untouched until the file is whole. A handler
// that takes that stream away does not stop the file.
TEST_F(VolumeReadingTest, EarlierPieceIsHandedOverAsTheTemporaryFile) {
  WriteVolumes(Dir / "x.bck", Dir / "x.002");
  WriteFile(PathIn(Out, "a.txt"), "previous");
  AnswerDisks(true);
  struct TSeen {
    std::string StreamName;
    std::string AtTheName;
  };
  std::vector<TSeen> Seen;
  std::vector<std::unique_ptr<platform::TFileStream>> TakenOut;
  Stovrane.OnFileRestored = [&](TStovrane&, std::string& Filename, std::unique_ptr<platform::TFileStream>& Stream) {
    // Records the stream's own name and what the target's name holds at the moment of each
    // handover.
    Seen.push_back({Stream->FileName(), ReadFile(Filename)});
    // The first handler call takes ownership of the stream; the restore must still finish the
    // file.
    if (Seen.size() == 1) TakenOut.push_back(std::move(Stream));
  };
  EXPECT_TRUE(Stovrane.Restore(Dir / "x.bck", ""));
  ASSERT_EQ(Seen.size(), 3u);
  // The first piece is written to a different file in the same folder while a.txt still holds its
  // old contents.
  EXPECT_EQ(fs::path(Seen[0].StreamName).parent_path(), fs::path(Out));
  EXPECT_NE(Seen[0].StreamName, PathIn(Out, "a.txt"));
  EXPECT_EQ(Seen[0].AtTheName, "previous");
  // The second handover uses the real name, which by then holds all 40000 bytes.
  EXPECT_EQ(Seen[1].StreamName, PathIn(Out, "a.txt"));
  EXPECT_TRUE(Seen[1].AtTheName == Data);
  EXPECT_TRUE(ReadFile(PathIn(Out, "a.txt")) == Data);
  // Closes the stream the handler took before the folder is counted, so only a.txt and b.txt may
  // remain.
  TakenOut.clear();
  EXPECT_EQ(std::distance(fs::directory_iterator(Out), fs::directory_iterator()), 2) << "a.txt and b.txt only";
}

TEST_F(VolumeReadingTest, WithoutAHandlerTheHostAsksForTheDisk) {
  WriteVolumes(Dir / "x.bck", Dir / "x.002");
  EXPECT_TRUE(Stovrane.Restore(Dir / "x.bck", ""));
  // With no OnNeedDisk set, the request goes to the host as box text.
  EXPECT_EQ(Host.DiskRequests, std::vector<std::string>{"Please insert disk 2 and click OK to continue."});
}

TEST_F(VolumeReadingTest, DecliningTheDiskStopsWithoutAnError) {
  WriteVolumes(Dir / "x.bck", Dir / "x.002");
  AnswerDisks(false);
  EXPECT_FALSE(Stovrane.Restore(Dir / "x.bck", ""));
  // Declining is no error: the code stays 0 and the host shows no error box.
  EXPECT_EQ(Stovrane.ErrorCode(), 0);
  EXPECT_TRUE(Host.Errors.empty());
  EXPECT_FALSE(fs::exists(PathIn(Out, "a.txt"))) << "a file cut short never takes its name";
  EXPECT_TRUE(fs::is_empty(Out)) << "nor stays as a temporary file";
  ExpectReleased(Faults, Stovrane);
}

TEST_F(VolumeReadingTest, BytesAfterTheEndMarkerOfTheLastVolumeAreDamage) {
  WriteVolumes(Dir / "x.bck", Dir / "x.002");
  // Four bytes are appended after the end marker; a.txt is already complete when the damage is
  // found, so it stays.
  WriteFile(Dir / "x.002", ReadFile(Dir / "x.002") + "tail");
  AnswerDisks(true);
  EXPECT_FALSE(Stovrane.Restore(Dir / "x.bck", ""));
  EXPECT_EQ(Stovrane.ErrorCode(), 5);
  EXPECT_EQ(ReadFile(PathIn(Out, "a.txt")), Data);
  ExpectReleased(Faults, Stovrane);
}

TEST_F(VolumeReadingTest, RequestIsRepeatedUntilTheVolumeAppears) {
  WriteVolumes(Dir / "x.bck", Dir / "later.002");
  // The answer is never set. The request repeats until x.002 exists, and the rename on the second
  // request makes exactly two calls.
  Stovrane.OnNeedDisk = [this](TStovrane&, std::uint16_t DiskID, bool&) {
    Disks.push_back(DiskID);
    if (Disks.size() == 2) fs::rename(Dir / "later.002", Dir / "x.002");
  };
  EXPECT_TRUE(Stovrane.Restore(Dir / "x.bck", ""));
  EXPECT_EQ(Disks, (std::vector<int>{2, 2}));
  EXPECT_EQ(ReadFile(PathIn(Out, "a.txt")), Data);
}

TEST_F(VolumeReadingTest, SkippedFileIsSkippedOnEveryVolume) {
  WriteVolumes(Dir / "x.bck", Dir / "x.002");
  AnswerDisks(true);
  Stovrane.OnRestoreFile = [this](TStovrane&, std::string& Filename, std::int32_t, bool& DoRestore) {
    // The decision for a.txt holds for its piece on the second volume too, so BytesDone counts
    // only b.txt's one byte.
    DoRestore = Filename != PathIn(Out, "a.txt");
  };
  EXPECT_TRUE(Stovrane.Restore(Dir / "x.bck", ""));
  EXPECT_FALSE(fs::exists(PathIn(Out, "a.txt")));
  EXPECT_EQ(Stovrane.BytesDone(), 1) << "only b.txt's byte";
  EXPECT_EQ(Restored, std::vector<std::string>{PathIn(Out, "b.txt")});
}

TEST_F(VolumeReadingTest, WrongVolumeThrowsAndKeepsThePreviousFile) {
  WriteVolumes(Dir / "x.bck", Dir / "x.002");
  // Overwrites the second volume with bytes that are no archive, so reading fails at the switch.
  WriteFile(Dir / "x.002", "a file of another disk");
  WriteFile(PathIn(Out, "a.txt"), "previous");
  AnswerDisks(true);
  const std::string Message = ErrorMessageOf([&] { Stovrane.Restore(Dir / "x.bck", ""); });
  EXPECT_TRUE(Contains(Message, "Invalid archive type")) << Message;
  EXPECT_EQ(ReadFile(PathIn(Out, "a.txt")), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(Out), fs::directory_iterator()), 1) << "no temporary file stays";
  // Only the piece from the first volume was handed over before the failure.
  EXPECT_EQ(Restored.size(), 1u) << "the piece from the first volume";
  ExpectReleased(Faults, Stovrane);
}

// Switch records that no writer makes: each would read the wrong data, or
// read the same volume forever.
struct TBadSwitchCase : TNamedCase {
  std::string FirstVolume;
};

class BadSwitchTest : public VolumeReadingTest, public ::testing::WithParamInterface<TBadSwitchCase> {};

TEST_P(BadSwitchTest, IsADamagedArchive) {
  // The first volume holds exactly the bytes of the case.
  WriteFile(Dir / "x.bck", GetParam().FirstVolume);
  // A second volume that switches back to itself.
  TArchiveBytes().Block("b").VolumeSwitch(2).SaveTo(Dir / "x.002");
  AnswerDisks(true);
  // Unlike the fixture's other tests, Out is given as the restore folder.
  const std::string Message = ErrorMessageOf([&] { Stovrane.Restore(Dir / "x.bck", Out); });
  EXPECT_TRUE(Contains(Message, "Invalid archive type")) << Message;
  ExpectReleased(Faults, Stovrane);
}

// A header and one small file, a.txt holding "a"; each case appends its own switch record after
// it.
TArchiveBytes FirstVolumeUpToTheSwitch() { return TArchiveBytes().Header("T", 2, 1).File("/a.txt", 0, "a"); }

INSTANTIATE_TEST_SUITE_P(
    Records, BadSwitchTest,
    ::testing::Values(TBadSwitchCase{"BeforeAnyFile", TArchiveBytes().Header("T", 0, 0).VolumeSwitch(2).Bytes()},
                      TBadSwitchCase{"AVolumeThatSwitchesToItself", FirstVolumeUpToTheSwitch().VolumeSwitch(2).Bytes()},
                      TBadSwitchCase{"ToVolumeOne", FirstVolumeUpToTheSwitch().VolumeSwitch(1).Bytes()},
                      TBadSwitchCase{"DigitsThatAreNoNumber", FirstVolumeUpToTheSwitch().Text("NEXT:DISK0x2").Bytes()},
                      TBadSwitchCase{"FourDigits", FirstVolumeUpToTheSwitch().Text("NEXT:DISK0002").Bytes()}),
    CaseName());

TEST_F(VolumeReadingTest, SwitchInACallersStreamThrowsCannotReadArchive) {
  // The archive comes from a stream, so there is no volume file to name a next volume after.
  std::istringstream In(FirstVolumeUpToTheSwitch().VolumeSwitch(2).Bytes());
  Stovrane.InStream = &In;
  AnswerDisks(true);
  // ":STREAM" makes Restore read from InStream instead of opening a file.
  const std::string Message = ErrorMessageOf([&] { Stovrane.Restore(":STREAM", Out); });
  EXPECT_TRUE(Contains(Message, "Cannot read archive")) << Message;
  // The failure comes before any disk is asked for.
  EXPECT_TRUE(Disks.empty());
  ExpectReleased(Faults, Stovrane);
}

}  // namespace
}  // namespace stovrane::test
