// The Windows platform layer: real attributes in the search, the archive
// attribute as the incremental mark, names past 260 characters, "FID"
// temporary files, and restores that refuse links and forbidden names.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "stovrane/backup.h"
#include "stovrane/paths.h"
#include "stovrane/platform.h"
#include "support/archive_builder.h"
#include "support/archive_mark.h"
#include "support/test_support.h"
#include "support/windows_wine.h"

namespace stovrane::platform {
namespace {

using test::ReadFile;
using test::WriteFile;

// The first call only measures the converted text; the second fills a string of exactly that size.
std::wstring Wide(const std::string& Text) {
  const int Size = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring Result(static_cast<std::size_t>(Size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Size);
  return Result;
}

void SetAttributes(const std::string& Name, DWORD Attributes) {
  // An ASSERT here ends only this helper, not the calling test.
  ASSERT_TRUE(::SetFileAttributesW(Wide(Name).c_str(), Attributes)) << Name;
}

class WindowsPlatformTest : public ::testing::Test {
 protected:
  TPlatform& Platform = TPlatform::Default();
  test::TempDir Dir;
};

class WindowsSearchTest : public WindowsPlatformTest {
 protected:
  // Builds a plain, a hidden and a system file, and three folders, two of them hidden or system,
  // each holding inner.txt.
  void SetUp() override {
    WriteFile(Dir / "Plain.TXT", "p");
    WriteFile(Dir / "hidden.txt", "h");
    WriteFile(Dir / "system.txt", "s");
    WriteFile(Dir / "sub\\inner.txt", "i");
    WriteFile(Dir / "hiddendir\\inner.txt", "i");
    WriteFile(Dir / "systemdir\\inner.txt", "i");
    SetAttributes(Dir / "hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(Dir / "system.txt", FILE_ATTRIBUTE_SYSTEM);
    SetAttributes(Dir / "hiddendir", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(Dir / "systemdir", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM);
  }

  // Sorted by bytes, so the result does not depend on the system's listing order, and "Plain.TXT"
  // comes before lower-case names.
  std::vector<std::string> Names(const std::string& Mask, int Request) {
    std::vector<std::string> Result;
    for (const TSearchRec& Entry : Platform.FindFiles(Dir / Mask, Request)) Result.push_back(Entry.Name);
    std::sort(Result.begin(), Result.end());
    return Result;
  }
};

TEST_F(WindowsSearchTest, ReturnsOnlyWhatTheAttributeRequestAdmits) {
  using TNames = std::vector<std::string>;
  // Request 0 admits only the plain file. faDirectory adds ".", ".." and the ordinary folder but
  // not the hidden or system ones. The last two cases admit hidden and system files, and the last
  // one every folder as well.
  const struct {
    int Request;
    TNames Expected;
  } Cases[] = {
      {0, {"Plain.TXT"}},
      {faDirectory, {".", "..", "Plain.TXT", "sub"}},
      {faAnyFile & ~faDirectory, {"Plain.TXT", "hidden.txt", "system.txt"}},
      {faAnyFile, {".", "..", "Plain.TXT", "hidden.txt", "hiddendir", "sub", "system.txt", "systemdir"}},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Names("*.*", Case.Request), Case.Expected) << Case.Request;
}

TEST_F(WindowsSearchTest, MasksMatchWithoutRegardToCaseAndGiveTheStoredCase) {
  EXPECT_EQ(Names("*.txt", faAnyFile & ~faDirectory),
            (std::vector<std::string>{"Plain.TXT", "hidden.txt", "system.txt"}));
  // The mask's case is ignored, but the name comes back in its stored case.
  EXPECT_EQ(Names("PLAIN.txt", 0), std::vector<std::string>{"Plain.TXT"});
}

TEST_F(WindowsSearchTest, AttributesAreTheFileSystemsOwn) {
  EXPECT_EQ(Platform.FileGetAttr(Dir / "hidden.txt") & (faHidden | faSysFile), faHidden);
  EXPECT_EQ(Platform.FileGetAttr(Dir / "system.txt") & (faHidden | faSysFile), faSysFile);
  EXPECT_EQ(Platform.FileGetAttr(Dir / "hiddendir") & (faHidden | faDirectory), faHidden | faDirectory);
  ASSERT_TRUE(Platform.FileSetAttr(Dir / "Plain.TXT", faReadOnly | faArchive));
  // The low six bits hold the basic attribute flags, so exactly read-only and archive must be set.
  EXPECT_EQ(::GetFileAttributesW(Wide(Dir / "Plain.TXT").c_str()) & 0x3F,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  // Clears both bits again, leaving the file writable.
  ASSERT_TRUE(Platform.FileSetAttr(Dir / "Plain.TXT", 0));
}

// Recursion keeps out of hidden and of system folders, as the selection rules say.
TEST_F(WindowsSearchTest, RecursionEntersNeitherHiddenNorSystemFolders) {
  TStovrane Stovrane;
  ASSERT_TRUE(Stovrane.Backup({Dir / "*.txt" + " /s"}, Dir / "a.bck")) << Stovrane.ErrorMessage();
  std::vector<std::string> Stored;
  // Refusing each file lets the test collect the stored names without writing anything.
  Stovrane.OnRestoreFile = [&](TStovrane&, std::string& Name, std::int32_t, bool& Restore) {
    Stored.push_back(Name);
    Restore = false;
  };
  ASSERT_TRUE(Stovrane.Restore(Dir / "a.bck", ""));
  const std::string Folder = FoldFileNameCase(Platform.ExpandFileName(Dir.Path().string()));
  // Names are stored expanded and case-folded, Plain.TXT as plain.txt. The hidden and system files
  // at the top are kept, while neither special folder's inner.txt is.
  EXPECT_EQ(Stored, (std::vector<std::string>{Folder + "\\sub\\inner.txt", Folder + "\\hidden.txt",
                                              Folder + "\\plain.txt", Folder + "\\system.txt"}));
}

// Wine reports the archive attribute on every file, whatever was set.
TEST_F(WindowsPlatformTest, ArchiveAttributeIsClearedForTheStoredStateOnWindowsButWineKeepsItSet) {
  const std::string File = Dir / "data.txt";
  WriteFile(File, "first");
  SetAttributes(File, FILE_ATTRIBUTE_ARCHIVE);
  // The state is taken while the file still matches what was stored, so MarkArchived reports
  // Marked.
  const TFileState Stored = Platform.OpenRead(File)->State();
  EXPECT_EQ(Platform.MarkArchived(File, Stored), TMarkResult::Marked);
  EXPECT_EQ(Platform.FileGetAttr(File) & faArchive, test::RunsUnderWine() ? faArchive : 0);
}

TEST_F(WindowsPlatformTest, ArchiveAttributeStaysForAFileChangedSinceItWasStored) {
  const std::string File = Dir / "data.txt";
  WriteFile(File, "first");
  const TFileState Stored = Platform.OpenRead(File)->State();
  WriteFile(File, "second, longer");
  // The rewrite changes the file after its state was taken, so the mark stays for the next
  // incremental backup.
  EXPECT_EQ(Platform.MarkArchived(File, Stored), TMarkResult::Changed);
  EXPECT_NE(Platform.FileGetAttr(File) & faArchive, 0);
}

TEST_F(WindowsPlatformTest, IncrementalBackupStoresMarkedFilesAndClearsTheirMarkOnAWindowsAttributePlatformUnderWine) {
  WriteFile(Dir / "changed.txt", "c");
  WriteFile(Dir / "unchanged.txt", "u");
  TPlatform& Marks = test::ArchiveMarkPlatform();
  // Only changed.txt keeps the archive mark, so the incremental backup stores just that one file.
  ASSERT_TRUE(Marks.FileSetAttr(Dir / "unchanged.txt", 0));
  TStovrane Stovrane;
  Stovrane.SetPlatform(&Marks);
  Stovrane.SetBackupMode(bmIncremental);
  ASSERT_TRUE(Stovrane.Backup({Dir / "*.txt"}, Dir / "inc.bck")) << Stovrane.ErrorMessage();
  EXPECT_EQ(Stovrane.FileCount(), 1);
  EXPECT_EQ(Marks.FileGetAttr(Dir / "changed.txt") & faArchive, 0) << "cleared once the archive was complete";
}

TEST_F(WindowsPlatformTest, NamesLongerThan260CharactersWork) {
  std::string Folder = Dir.Path().string();
  while (Folder.size() < 300) Folder += "\\" + std::string(40, 'd');
  ASSERT_TRUE(Platform.ForceDirectories(Folder));
  const std::string File = Folder + "\\long.txt";
  auto Stream = Platform.Create(File);
  Stream->WriteBuffer("long", 4);
  Stream->Close();
  EXPECT_TRUE(Platform.FileExists(File));
  EXPECT_EQ(Platform.FindFiles(Folder + "\\*.txt", 0).size(), 1u);
  EXPECT_EQ(Platform.OpenRead(File)->Size(), 4);
}

TEST_F(WindowsPlatformTest, TemporaryFileBeginsWithFidInTheTemporaryFolder) {
  // CreateTempFile makes an empty file whose name starts with the given prefix; the test removes
  // it itself.
  const std::string Name = Platform.CreateTempFile("FID");
  EXPECT_EQ(ExtractFileName(Name).substr(0, 3), "FID");
  EXPECT_TRUE(Platform.FileExists(Name));
  EXPECT_EQ(ReadFile(Name), "");
  Platform.RemoveFile(Name);
}

TEST_F(WindowsPlatformTest, DosDateTimeOfAFileIsItsLocalWriteTime) {
  const std::string File = Dir / "dated.txt";
  WriteFile(File, "d");
  auto Stream = Platform.OpenWrite(File);
  ASSERT_TRUE(Stream->SetDate(test::SampleDosDate));
  Stream->Close();
  // FileAge returns the DOS date set through the stream; for a folder it returns -1.
  EXPECT_EQ(Platform.FileAge(File), test::SampleDosDate);
  EXPECT_EQ(Platform.FileAge(Dir.Path().string()), -1);
}

// Each name of a Linux archive that Windows forbids is refused with code 1,
// and nothing is written for it.
TEST_F(WindowsPlatformTest, ForbiddenNamesFromALinuxArchiveAreRefusedOneByOne) {
  // Each name has a part Windows forbids: a device name with or without extension, a trailing dot
  // or space, a colon, a backslash, or a device name used as a folder.
  const std::string Forbidden[] = {"/src/CON",       "/src/aux.txt",  "/src/nul.tar.gz",  "/src/trailing.",
                                   "/src/trailing ", "/src/a:stream", "/src/back\\slash", "/src/com1/a.txt"};
  for (const std::string& Name : Forbidden) {
    SCOPED_TRACE(Name);
    const std::string Archive = Dir / "linux.bck";
    const std::string Out = Dir / "out";
    // A fresh one-file archive is built for each name, so each refusal is seen on its own.
    test::TArchiveBytes().Header("linux", 1, 1).File(Name, test::SampleDosDate, "x").EndMarker().SaveTo(Archive);
    TStovrane Stovrane;
    test::RecordingHost Host;
    Stovrane.SetHostServices(&Host);
    Stovrane.RestoreFullPath = true;
    std::vector<std::string> Refused;
    Stovrane.OnFileNotRestored = [&](TStovrane&, const std::string& File, const std::string&) {
      Refused.push_back(File);
    };
    EXPECT_FALSE(Stovrane.Restore(Archive, Out));
    EXPECT_EQ(Stovrane.ErrorCode(), ecCannotReadFile);
    EXPECT_EQ(Refused.size(), 1u);
    // The name is checked before any folder is made, so "src" never appears.
    EXPECT_FALSE(Platform.DirectoryExists(Out + "\\src")) << "nothing is made for a refused name";
  }
}

}  // namespace
}  // namespace stovrane::platform
