// Restore targets on Windows: symbolic links made or refused (never told
// made when missing), hard links, the time and read-only attribute given
// back, and a junction below the restore folder refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "stovrane/platform.h"
#include "support/test_support.h"
#include "support/windows_wine.h"

// After windows.h, whose types it uses.
#include <winioctl.h>

namespace stovrane::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

std::wstring Wide(const std::string& Text) { return fs::path(Text).wstring(); }

// Makes the empty folder Link a junction to the folder Target; false where
// the system makes no junctions.
bool MakeJunction(const std::string& Link, const std::string& Target) {
  const std::wstring Substitute = L"\\??\\" + Wide(Target);
  const std::wstring Print = Wide(Target);
  const WORD SubstituteBytes = static_cast<WORD>(Substitute.size() * sizeof(wchar_t));
  const WORD PrintBytes = static_cast<WORD>(Print.size() * sizeof(wchar_t));
  // Tag, data length, reserved; then offsets and lengths of both names, each
  // name followed by a null character.
  const WORD NamesBytes = static_cast<WORD>(SubstituteBytes + PrintBytes + 2 * sizeof(wchar_t));
  const WORD Head[4] = {0, SubstituteBytes, static_cast<WORD>(SubstituteBytes + sizeof(wchar_t)), PrintBytes};
  std::vector<char> Data(8 + 8 + NamesBytes, '\0');
  const DWORD Tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD DataBytes = static_cast<WORD>(8 + NamesBytes);
  std::memcpy(Data.data(), &Tag, 4);
  std::memcpy(Data.data() + 4, &DataBytes, 2);
  std::memcpy(Data.data() + 8, Head, 8);
  std::memcpy(Data.data() + 16, Substitute.data(), SubstituteBytes);
  std::memcpy(Data.data() + 16 + Head[2], Print.data(), PrintBytes);
  const HANDLE Folder = ::CreateFileW(Wide(Link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (Folder == INVALID_HANDLE_VALUE) return false;
  DWORD Returned = 0;
  const bool Made = ::DeviceIoControl(Folder, FSCTL_SET_REPARSE_POINT, Data.data(), static_cast<DWORD>(Data.size()),
                                      nullptr, 0, &Returned, nullptr) != 0;
  ::CloseHandle(Folder);
  return Made;
}

std::ptrdiff_t EntryCount(const fs::path& Folder) {
  return std::distance(fs::directory_iterator(Folder), fs::directory_iterator());
}

class WindowsTargetFolderTest : public ::testing::Test {
 protected:
  TPlatform& Platform = TPlatform::Default();
  test::TempDir Dir;
  std::unique_ptr<TTargetFolder> Folder = Platform.OpenTargetFolder(Dir.Path().string(), "");
};

// Windows refuses a symbolic link to a user without the privilege (or
// developer mode); Wine reports every link made but makes none. A refused
// link leaves its name as it was, and nothing else behind.
TEST_F(WindowsTargetFolderTest, SymlinkIsMadeHoldingItsTargetOrRefusedButNeverToldMadeWhenMissing) {
  WriteFile(Dir / "file.txt", "f");
  WriteFile(Dir / "link", "old");
  try {
    Folder->CreateSymlink("link", "file.txt");
  } catch (const EFOpenError& Refusal) {
    EXPECT_NE(std::string(Refusal.what()).find(Dir / "link"), std::string::npos) << Refusal.what();
    EXPECT_EQ(ReadFile(Dir / "link"), "old");
    EXPECT_EQ(EntryCount(Dir.Path()), 2);
    return;
  }
  EXPECT_EQ(Folder->Status("link").Kind, TEntryStatus::Link);
  EXPECT_EQ(Platform.ReadLink(Dir / "link"), "file.txt");
  EXPECT_NE(Platform.FileGetAttr(Dir / "link") & faSymLink, 0);
}

TEST_F(WindowsTargetFolderTest, HardLinkTakesTheNameOfAFileAndSharesItsData) {
  WriteFile(Dir / "first.txt", "shared");
  WriteFile(Dir / "second.txt", "old");
  Folder->LinkFrom(*Folder, "first.txt", "second.txt");
  const std::unique_ptr<TTargetFolder> Below = Platform.OpenTargetFolder(Dir.Path().string(), "below");
  Below->LinkFrom(*Folder, "first.txt", "third.txt");
  EXPECT_TRUE(Folder->Status("first.txt").SameEntryAs(Folder->Status("second.txt")));
  EXPECT_TRUE(Folder->Status("first.txt").SameEntryAs(Below->Status("third.txt")));
  EXPECT_EQ(ReadFile(Dir / "below\\third.txt"), "shared");
  EXPECT_THROW(Folder->LinkFrom(*Folder, "missing.txt", "fourth.txt"), EFOpenError);
  EXPECT_FALSE(Platform.FileExists(Dir / "fourth.txt"));
}

// Owners are security identifiers here, which the numbers do not name: they
// are left alone, and that is no failure. A folder's read-only attribute
// means something else to Windows: a folder keeps its own.
TEST_F(WindowsTargetFolderTest, MetadataGivesBackTheTimeAndWhetherTheOwnerMayWrite) {
  WriteFile(Dir / "a.txt", "a");
  constexpr std::int64_t Time = 1'600'000'000'123'456'700;
  EXPECT_TRUE(Folder->SetMetadata("a.txt", {0444, true, 1000, 1000, Time}));
  EXPECT_EQ(Folder->Status("a.txt").ModifiedNs, Time);
  EXPECT_NE(Platform.FileGetAttr(Dir / "a.txt") & faReadOnly, 0);
  EXPECT_TRUE(Folder->SetMetadata("a.txt", {0644, true, 0, 0, Time + 100}));
  EXPECT_EQ(Folder->Status("a.txt").ModifiedNs, Time + 100);
  EXPECT_EQ(Platform.FileGetAttr(Dir / "a.txt") & faReadOnly, 0);
  EXPECT_TRUE(Folder->SetMetadata(".", {0555, true, 0, 0, Time}));
  EXPECT_EQ(Platform.EntryStatus(Dir.Path().string(), false).ModifiedNs, Time);
  EXPECT_EQ(Platform.FileGetAttr(Dir.Path().string()) & faReadOnly, 0);
  EXPECT_THROW(Folder->SetMetadata("missing.txt", {0644, true, 0, 0, Time}), EFOpenError);
}

// Wine (8.0) makes no junctions: there the case says so and is skipped.
TEST_F(WindowsTargetFolderTest, JunctionBelowTheRestoreFolderIsRefusedWhereTheSystemMakesJunctions) {
  ASSERT_TRUE(Platform.ForceDirectories(Dir / "elsewhere"));
  ASSERT_TRUE(Platform.ForceDirectories(Dir / "out\\junction"));
  if (!MakeJunction(Dir / "out\\junction", Dir / "elsewhere")) {
    ASSERT_TRUE(test::RunsUnderWine()) << "Windows makes junctions";
    GTEST_SKIP() << "Wine makes no junctions";
  }
  EXPECT_EQ(Platform.FileGetAttr(Dir / "out\\junction") & (faSymLink | faSysFile), faSymLink | faSysFile);
  EXPECT_EQ(Platform.ReadLink(Dir / "out\\junction"), Dir / "elsewhere");
  EXPECT_THROW(Platform.OpenTargetFolder(Dir / "out", "junction\\deeper"), ELinkInPathError);
  EXPECT_EQ(EntryCount(Dir / "elsewhere"), 0) << "nothing is made through the junction";
}

}  // namespace
}  // namespace stovrane::platform
