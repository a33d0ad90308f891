// A backup with the catalogue and a restore with RestoreMetadata give back a
// tree on Windows: kinds, read-only attributes, times in 100 ns (before 1970
// too), empty folders, hard links and the contents.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stovrane/platform.h"
#include "support/test_support.h"

namespace stovrane::test {
namespace {

namespace fs = std::filesystem;

// 100-ns ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t UnixEpochTicks = 116444736000000000;

void SetTime(const std::string& Name, std::int64_t UnixNs) {
  const HANDLE Entry = ::CreateFileW(fs::path(Name).wstring().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(Entry, INVALID_HANDLE_VALUE) << Name;
  const auto Ticks = static_cast<std::uint64_t>(UnixNs / 100 + UnixEpochTicks);
  const FILETIME Time{static_cast<DWORD>(Ticks & 0xFFFFFFFF), static_cast<DWORD>(Ticks >> 32)};
  EXPECT_TRUE(::SetFileTime(Entry, nullptr, nullptr, &Time)) << Name;
  ::CloseHandle(Entry);
}

// One record per entry below Folder (the folder itself as ""), sorted: kind,
// mode, time, size and, for a file, its contents.
std::vector<std::string> Records(const std::string& Folder) {
  platform::TPlatform& Platform = platform::TPlatform::Default();
  std::vector<std::string> Found;
  auto Add = [&](const fs::path& Path, const std::string& Name) {
    const platform::TEntryStatus Status = Platform.EntryStatus(Path.string(), false);
    const bool IsFile = Status.Kind == platform::TEntryStatus::File;
    Found.push_back(Name + " " + std::to_string(Status.Kind) + " " + std::to_string(Status.Mode) + " " +
                    std::to_string(Status.ModifiedNs) + " " + (IsFile ? ReadFile(Path.string()) : ""));
  };
  Add(Folder, "");
  for (const auto& Entry : fs::recursive_directory_iterator(Folder))
    Add(Entry.path(), fs::relative(Entry.path(), Folder).string());
  std::sort(Found.begin(), Found.end());
  return Found;
}

class WindowsMetadataRoundTripTest : public ComponentTest {
 protected:
  void MakeTree() {
    for (const char* Name : {"plain.txt", "locked.txt", "old.txt", "fraction.txt", "hard1", "sub\\with space"})
      WriteFile(Source + "\\" + Name, std::string("contents of ") + Name);
    ASSERT_TRUE(::CreateHardLinkW(fs::path(Source + "\\sub\\hard2").wstring().c_str(),
                                  fs::path(Source + "\\hard1").wstring().c_str(), nullptr));
    fs::create_directories(Source + "\\empty");
    SetTime(Source + "\\old.txt", -86400LL * 400 * 1'000'000'000);
    SetTime(Source + "\\fraction.txt", 1'600'000'000'123'456'700);
    ASSERT_TRUE(::SetFileAttributesW(fs::path(Source + "\\locked.txt").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    // Folders last: each change above touched their times.
    SetTime(Source + "\\sub", 1'300'000'000'999'999'900);
    SetTime(Source + "\\empty", 1'200'000'000'000'000'100);
    SetTime(Source, 1'100'000'000'000'000'000);
  }

  // From a stream the catalogue comes last: the same tree comes back.
  bool BackUpAndRestore(bool FromStream) {
    Stovrane.WriteCatalogue = true;
    if (!Stovrane.Backup({Source + "\\* /s"}, Archive)) return false;
    Stovrane.RestoreMetadata = true;
    Stovrane.RestoreFullPath = true;
    std::ifstream In(Archive, std::ios::binary);
    Stovrane.InStream = &In;
    return Stovrane.Restore(FromStream ? StreamArchiveName : Archive, Dir / "out");
  }

  // Below the restore folder the stored folders come back without the drive.
  std::string Restored() const { return Dir / "out" + Source.substr(2); }

  void MakeWritable(const std::string& Folder) {
    for (const auto& Entry : fs::recursive_directory_iterator(Folder))
      ::SetFileAttributesW(Entry.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  }

  const std::string Source = Dir / "src";
  const std::string Archive = Dir / "a.bck";
};

TEST_F(WindowsMetadataRoundTripTest, TheSameTreeComesBack) {
  MakeTree();
  for (const bool FromStream : {false, true}) {
    SCOPED_TRACE(FromStream ? "from a stream" : "from a file");
    if (fs::exists(Dir / "out")) MakeWritable(Dir / "out");
    fs::remove_all(Dir / "out");
    ASSERT_TRUE(BackUpAndRestore(FromStream)) << Stovrane.ErrorMessage();
    EXPECT_EQ(Records(Restored()), Records(Source));
    const platform::TEntryStatus First = Stovrane.Platform().EntryStatus(Restored() + "\\hard1", false);
    EXPECT_TRUE(First.SameEntryAs(Stovrane.Platform().EntryStatus(Restored() + "\\sub\\hard2", false)))
        << "the hard-link pair comes back as one file";
  }
  MakeWritable(Dir.Path().string());
}

}  // namespace
}  // namespace stovrane::test
