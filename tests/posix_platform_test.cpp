/*
 * Exercises the POSIX platform layer on a real test::TempDir per test: how directory searches turn
 * file kinds into DOS-style attribute bits, how the archive bit is kept in an extended attribute,
 * how read-only maps to write permission, and how DOS date-times, path expansion, folder creation,
 * file identity, temporary files and buffered streams behave. Failures are provoked with fifos,
 * missing folders and a lowered file-size limit. The mount-table parser gets a literal table
 * instead of the system's.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "backup/platform/posix_services.h"
#include "stovrane/paths.h"
#include "stovrane/platform.h"
#include "support/test_support.h"

namespace stovrane::platform {
namespace {

using test::ReadFile;
using test::WriteFile;

class PosixPlatformTest : public ::testing::Test {
 protected:
  // A reference to the shared default platform, not a copy, so every test here uses the same
  // object.
  TPlatform& Platform = TPlatform::Default();
  test::TempDir Dir;
};

// A folder with one entry of every kind the search has to tell apart.
class DirectorySearchTest : public PosixPlatformTest {
 protected:
  // Each entry has a separate role in the search cases. filelink stands in for its target, dirlink
  // is a folder with the system bit, broken has no target, and fifo is a special file. Names
  // beginning with a dot count as hidden.
  void SetUp() override {
    WriteFile(Dir / "plain", "p");
    WriteFile(Dir / ".hidden", "h");
    WriteFile(Dir / "sub/inner.txt", "i");
    WriteFile(Dir / ".hiddendir/inner.txt", "i");
    ASSERT_EQ(symlink((Dir / "sub").c_str(), (Dir / "dirlink").c_str()), 0);
    ASSERT_EQ(symlink((Dir / "plain").c_str(), (Dir / "filelink").c_str()), 0);
    ASSERT_EQ(symlink((Dir / "missing").c_str(), (Dir / "broken").c_str()), 0);
    ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  }

  // The mask is joined to Dir, and the names are sorted because directory order is not fixed.
  // "*.*" matches names without a dot too, such as "plain".
  std::vector<std::string> Names(const std::string& Mask, int Request) {
    std::vector<std::string> Result;
    for (const TSearchRec& Entry : Platform.FindFiles(Dir / Mask, Request)) Result.push_back(Entry.Name);
    std::sort(Result.begin(), Result.end());
    return Result;
  }
};

// An entry is listed only if the request holds its extra bits. Request 0 gives plain files and
// file links; faDirectory adds ".", ".." and "sub". dirlink needs faDirectory and faSysFile
// together, so it appears only with faAnyFile. broken is never listed.
TEST_F(DirectorySearchTest, ReturnsOnlyWhatTheAttributeRequestAdmits) {
  using TNames = std::vector<std::string>;
  const struct {
    int Request;
    TNames Expected;
  } Cases[] = {
      {0, {"filelink", "plain"}},
      {faDirectory, {".", "..", "filelink", "plain", "sub"}},
      {faReadOnly | faHidden | faSysFile | faVolumeID | faArchive, {".hidden", "fifo", "filelink", "plain"}},
      {faDirectory | faHidden, {".", "..", ".hidden", ".hiddendir", "filelink", "plain", "sub"}},
      {faAnyFile, {".", "..", ".hidden", ".hiddendir", "dirlink", "fifo", "filelink", "plain", "sub"}},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Names("*.*", Case.Request), Case.Expected) << "request " << Case.Request;
  }
}

TEST_F(DirectorySearchTest, MatchesMasksAndSingleNames) {
  EXPECT_EQ(Names("pl?in", faAnyFile), std::vector<std::string>{"plain"});
  EXPECT_EQ(Names("*link", faAnyFile), (std::vector<std::string>{"dirlink", "filelink"}));
  EXPECT_EQ(Names("sub", faDirectory), std::vector<std::string>{"sub"});
  EXPECT_EQ(Names("sub", 0), std::vector<std::string>{});
  // The fifo carries only faVolumeID, so it is listed only when that bit is asked for.
  EXPECT_EQ(Names("fifo", faAnyFile), std::vector<std::string>{"fifo"}) << "a special file: the volume-label bit";
  EXPECT_EQ(Names("fifo", faReadOnly | faHidden | faSysFile | faArchive), std::vector<std::string>{});
  EXPECT_EQ(Names("nothing*", faAnyFile), std::vector<std::string>{});
}

// A folder link has faSysFile besides faDirectory, so a recursive walk that asks for faDirectory
// alone does not descend through it. FileExists is false for folders and special files, and
// FileAge gives -1 for a folder. DirectoryExists follows the link.
TEST_F(DirectorySearchTest, FolderLinkIsSystemSoRecursionSkipsIt) {
  EXPECT_EQ(Platform.FileGetAttr(Dir / "dirlink") & (faDirectory | faSysFile), faDirectory | faSysFile);
  EXPECT_EQ(Platform.FileGetAttr(Dir / "sub") & (faDirectory | faSysFile), faDirectory);
  EXPECT_EQ(Platform.FileGetAttr(Dir / "fifo"), faVolumeID);
  EXPECT_EQ(Platform.FileGetAttr(Dir / "broken"), -1);
  EXPECT_TRUE(Platform.FileExists(Dir / "filelink"));
  EXPECT_FALSE(Platform.FileExists(Dir / "sub"));
  EXPECT_FALSE(Platform.FileExists(Dir / "fifo"));
  EXPECT_EQ(Platform.FileAge(Dir / "sub"), -1);
  EXPECT_TRUE(Platform.DirectoryExists(Dir / "dirlink"));
}

// Writes a probe attribute. Where the filesystem refuses user extended attributes, the archive-bit
// tests skip.
bool MarksSupported(const std::string& FileName) {
  return setxattr(FileName.c_str(), "user.stovrane.probe", "1", 1, 0) == 0;
}

// A new file has faArchive set. Clearing it writes a mark that holds only while the file stays
// unchanged: rewriting the file brings the bit back. Setting the bit again after clearing it also
// brings it back.
TEST_F(PosixPlatformTest, ArchiveMarkClearsAndReturnsWhenTheFileChanges) {
  const std::string File = Dir / "data.txt";
  WriteFile(File, "first");
  if (!MarksSupported(File)) GTEST_SKIP() << "no user extended attributes here";
  const int Fresh = Platform.FileGetAttr(File);
  ASSERT_NE(Fresh & faArchive, 0);

  ASSERT_TRUE(Platform.FileSetAttr(File, Fresh & ~faArchive));
  EXPECT_EQ(Platform.FileGetAttr(File), Fresh & ~faArchive);

  WriteFile(File, "second, longer");
  EXPECT_NE(Platform.FileGetAttr(File) & faArchive, 0);

  ASSERT_TRUE(Platform.FileSetAttr(File, Fresh & ~faArchive));
  ASSERT_TRUE(Platform.FileSetAttr(File, Fresh));
  EXPECT_NE(Platform.FileGetAttr(File) & faArchive, 0);
}

TEST_F(PosixPlatformTest, ArchiveMarkNotWrittenStaysSet) {
  // A mark left by another file state (as after a restore) does not count.
  const std::string File = Dir / "data.txt";
  WriteFile(File, "x");
  // A mark whose value does not match the file's current state is ignored, so faArchive reads as
  // set.
  const std::string Stale = "1.0 1";
  if (setxattr(File.c_str(), posix::ArchivedAttribute.c_str(), Stale.data(), Stale.size(), 0) != 0)
    GTEST_SKIP() << "no user extended attributes here";
  EXPECT_NE(Platform.FileGetAttr(File) & faArchive, 0);
}

TEST_F(PosixPlatformTest, ReadOnlyFollowsOwnerWritePermission) {
  const std::string File = Dir / "data.txt";
  WriteFile(File, "x");
  const int Attr = Platform.FileGetAttr(File);
  EXPECT_EQ(Attr & faReadOnly, 0);
  ASSERT_TRUE(Platform.FileSetAttr(File, Attr | faReadOnly));
  struct stat Status {};
  ASSERT_EQ(stat(File.c_str(), &Status), 0);
  // Setting faReadOnly removes every write bit, group and other included, not just the owner's.
  EXPECT_EQ(Status.st_mode & 0222, 0u);
  EXPECT_NE(Platform.FileGetAttr(File) & faReadOnly, 0);
  ASSERT_TRUE(Platform.FileSetAttr(File, Attr));
  EXPECT_EQ(Platform.FileGetAttr(File) & faReadOnly, 0);
}

TEST_F(PosixPlatformTest, FileAgeIsTheLocalDosDateTime) {
  const std::string File = Dir / "dated";
  WriteFile(File, "x");
  std::int64_t Time = 0;
  // The value must convert to a Unix time before it can be set. SetDate goes through a stream
  // opened for writing, and the date reads back unchanged through GetDate and FileAge.
  ASSERT_TRUE(DosDateTimeToUnix(711217807, Time));
  auto Stream = Platform.OpenWrite(File);
  ASSERT_TRUE(Stream->SetDate(711217807));
  EXPECT_EQ(Stream->GetDate(), 711217807);
  Stream->Close();
  EXPECT_EQ(Platform.FileAge(File), 711217807);
  EXPECT_EQ(Platform.FileAge(Dir / "missing"), -1);
}

TEST_F(PosixPlatformTest, ExpandFileNameUsesTheCurrentFolder) {
  // The current folder is saved as an expanded "." and restored right away, so later tests keep
  // their working folder. "a/../b.txt" collapses to Dir/b.txt.
  const std::string Saved = Platform.ExpandFileName(".");
  ASSERT_EQ(chdir(Dir.Path().c_str()), 0);
  const std::string Expanded = Platform.ExpandFileName("a/../b.txt");
  ASSERT_EQ(chdir(Saved.c_str()), 0);
  EXPECT_EQ(Expanded, Dir / "b.txt");
  // An absolute name ignores the current folder; doubled slashes and "." parts are dropped.
  EXPECT_EQ(Platform.ExpandFileName("/x//y/./z"), "/x/y/z");
}

TEST_F(PosixPlatformTest, ForceDirectoriesCreatesParents) {
  // Creates every missing parent. An existing path, even with a trailing slash, still gives true;
  // a path through a regular file gives false; an empty name throws.
  EXPECT_TRUE(Platform.ForceDirectories(Dir / "a/b/c"));
  EXPECT_TRUE(Platform.DirectoryExists(Dir / "a/b/c"));
  EXPECT_TRUE(Platform.ForceDirectories(Dir / "a/b/c/"));
  WriteFile(Dir / "file", "x");
  EXPECT_FALSE(Platform.ForceDirectories(Dir / "file/sub"));
  EXPECT_THROW(Platform.ForceDirectories(""), EStovraneError);
}

// A hard link counts as the same file, and so does a name with "./". Two files with equal contents
// do not, and a missing file gives false.
TEST_F(PosixPlatformTest, SameFileComparesTheFileNotTheName) {
  WriteFile(Dir / "a", "x");
  WriteFile(Dir / "b", "x");
  ASSERT_EQ(link((Dir / "a").c_str(), (Dir / "hard").c_str()), 0);
  EXPECT_TRUE(Platform.SameFile(Dir / "a", Dir / "hard"));
  EXPECT_TRUE(Platform.SameFile(Dir / "a", Dir / "./a"));
  EXPECT_FALSE(Platform.SameFile(Dir / "a", Dir / "b"));
  EXPECT_FALSE(Platform.SameFile(Dir / "a", Dir / "missing"));
}

TEST_F(PosixPlatformTest, TempFileIsPrivateAndInTmpdir) {
  const char* Saved = std::getenv("TMPDIR");
  const std::string SavedValue = Saved != nullptr ? Saved : "";
  // The trailing slash on TMPDIR must not produce a doubled slash in the name. TMPDIR is restored
  // before the checks below, so a failing ASSERT cannot leave it changed.
  setenv("TMPDIR", (Dir.Path().string() + "/").c_str(), 1);
  const std::string Name = Platform.CreateTempFile("FID");
  setenv("TMPDIR", (Dir / "missing").c_str(), 1);
  EXPECT_THROW(Platform.CreateTempFile("FID"), EFOpenError);
  if (Saved != nullptr)
    setenv("TMPDIR", SavedValue.c_str(), 1);
  else
    unsetenv("TMPDIR");

  EXPECT_EQ(ExtractFilePath(Name), Dir.Path().string() + "/");
  EXPECT_EQ(ExtractFileName(Name).substr(0, 3), "FID");
  struct stat Status {};
  ASSERT_EQ(stat(Name.c_str(), &Status), 0);
  // The file is created empty and readable and writable by its owner only.
  EXPECT_EQ(Status.st_mode & 0777, 0600u);
  EXPECT_EQ(Status.st_size, 0);
}

TEST_F(PosixPlatformTest, FileStreamReadsWritesSeeksAcrossItsBuffer) {
  const std::string File = Dir / "big";
  const std::string Bytes = test::RandomBytes(700000);
  {
    auto Stream = Platform.Create(File);
    Stream->WriteBuffer(Bytes.data(), 100);
    Stream->WriteBuffer(Bytes.data() + 100, 300000);  // larger than the buffer
    Stream->WriteBuffer(Bytes.data() + 300100, Bytes.size() - 300100);
    // After the 10-byte read the position is 20, so "XYZ" overwrites bytes 20 to 22 and the size
    // stays at 700000.
    Stream->Seek(10);
    char Ten[10];
    Stream->ReadBuffer(Ten, 10);
    EXPECT_EQ(std::string(Ten, 10), Bytes.substr(10, 10));
    Stream->WriteBuffer("XYZ", 3);  // lands right after what was read
    EXPECT_EQ(Stream->Size(), static_cast<std::int64_t>(Bytes.size()));
    Stream->Close();
  }
  std::string Expected = Bytes;
  Expected.replace(20, 3, "XYZ");
  EXPECT_EQ(ReadFile(File), Expected);

  auto Reader = Platform.OpenRead(File);
  Reader->Skip(5);
  // Two skips reach byte 400005, crossing the buffer. A skip past the end and a write on a read
  // stream both throw EStreamError.
  Reader->Skip(400000);
  char Byte;
  Reader->ReadBuffer(&Byte, 1);
  EXPECT_EQ(Byte, Expected[400005]);
  EXPECT_THROW(Reader->Skip(static_cast<std::int64_t>(Expected.size())), EStreamError);
  EXPECT_THROW(Reader->WriteBuffer("x", 1), EStreamError);
}

TEST_F(PosixPlatformTest, OpeningFailuresNameTheFile) {
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  WriteFile(Dir / "sub/x", "x");
  // A missing file, a fifo and a folder each fail to open for reading, and the message names the
  // path.
  const std::string Names[] = {Dir / "missing", Dir / "fifo", Dir / "sub"};
  for (const std::string& Name : Names) {
    try {
      Platform.OpenRead(Name);
      ADD_FAILURE() << Name << " opened";
    } catch (const EFOpenError& Error) {
      EXPECT_NE(std::string(Error.what()).find(Name), std::string::npos) << Error.what();
    }
  }
  // OpenWrite never creates a missing file; Create fails when the folder is missing.
  EXPECT_THROW(Platform.OpenWrite(Dir / "missing"), EFOpenError);
  EXPECT_FALSE(Platform.FileExists(Dir / "missing"));
  EXPECT_THROW(Platform.Create(Dir / "nofolder/x"), EFOpenError);
}

// The file-size limit makes the kernel refuse writes past it, like a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t Bytes) {
    getrlimit(RLIMIT_FSIZE, &FSaved);
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // process. Only the soft limit is lowered, and the destructor puts back both the limit and the
    // handler.
    FSavedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Limit = FSaved;
    Limit.rlim_cur = Bytes;
    setrlimit(RLIMIT_FSIZE, &Limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FSaved);
    std::signal(SIGXFSZ, FSavedHandler);
  }

 private:
  rlimit FSaved{};
  void (*FSavedHandler)(int);
};

TEST_F(PosixPlatformTest, FailedWritesAreReportedWithTheFileName) {
  const std::string File = Dir / "full";
  const std::string Bytes = test::RandomBytes(100000);
  auto Stream = Platform.Create(File);
  // The limit is set after Create, and the 100000 bytes stay buffered until Close flushes them.
  // The write past 50000 bytes then fails, and the error must name the file.
  FileSizeLimit Limit(50000);
  Stream->WriteBuffer(Bytes.data(), Bytes.size());  // still in the buffer
  try {
    Stream->Close();
    ADD_FAILURE() << "a short write passed";
  } catch (const EStreamError& Error) {
    EXPECT_NE(std::string(Error.what()).find(File), std::string::npos) << Error.what();
  }
}

TEST(FloppyMounts, FindsFloppyDevicesInTheMountTable) {
  const std::string Table =
      "/dev/vda / ext4 rw 0 0\n"
      "/dev/fd0 /media/floppy vfat rw 0 0\n"
      "/dev/fd1u1440 /mnt/my\\040disk msdos rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/fdx /mnt/other vfat rw 0 0\n";
  // Only /dev/fd followed by a digit counts: "/dev/fdx" is skipped and "/dev/fd1u1440" is kept.
  // The mount table's "\040" escape becomes a space.
  EXPECT_EQ(posix::FloppyMountPoints(Table), (std::vector<std::string>{"/media/floppy", "/mnt/my disk"}));
  EXPECT_FALSE(TPlatform::Default().IsOnFloppyDrive("/tmp/archive.bck"));
}

}  // namespace
}  // namespace stovrane::platform
