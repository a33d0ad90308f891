// The archive mark is the archive attribute, which every Windows file system
// keeps. Wine reports it set on every file: under Wine the tests keep it
// themselves, cleared by FileSetAttr and by a successful MarkArchived of the
// real platform, and set again once the file's size or time changes.
#include <map>

#include "stovrane/paths.h"
#include "support/archive_mark.h"
#include "support/windows_wine.h"

namespace stovrane::test {

namespace {

using namespace platform;

class TArchiveAttributeAsOnWindows final : public TPlatformWrapper {
 public:
  using TPlatformWrapper::TPlatformWrapper;

  std::vector<TSearchRec> FindFiles(const std::string& Mask, int AttrRequest) override {
    std::vector<TSearchRec> Found = Target().FindFiles(Mask, AttrRequest);
    for (TSearchRec& Entry : Found)
      if (IsCleared(ExtractFilePath(Mask) + Entry.Name)) Entry.Attr &= ~faArchive;
    return Found;
  }
  int FileGetAttr(const std::string& FileName) override {
    const int Attr = Target().FileGetAttr(FileName);
    return Attr >= 0 && IsCleared(FileName) ? Attr & ~faArchive : Attr;
  }
  bool FileSetAttr(const std::string& FileName, int Attr) override {
    if (!Target().FileSetAttr(FileName, Attr)) return false;
    if ((Attr & faArchive) != 0)
      FCleared.erase(Key(FileName));
    else
      Clear(FileName);
    return true;
  }
  TMarkResult MarkArchived(const std::string& FileName, const TFileState& Stored) override {
    const TMarkResult Result = Target().MarkArchived(FileName, Stored);
    if (Result == TMarkResult::Marked) Clear(FileName);
    return Result;
  }

 private:
  struct TWritten {
    std::int64_t Size;
    std::int64_t ModifiedNs;
    bool operator==(const TWritten&) const = default;
  };

  static std::string Key(const std::string& FileName) { return FoldFileNameCase(FileName); }
  TWritten WrittenOf(const std::string& FileName) {
    const TEntryStatus Status = Target().EntryStatus(FileName, false);
    return {Status.Size, Status.ModifiedNs};
  }
  void Clear(const std::string& FileName) { FCleared[Key(FileName)] = WrittenOf(FileName); }
  bool IsCleared(const std::string& FileName) {
    const auto Found = FCleared.find(Key(FileName));
    return Found != FCleared.end() && Found->second == WrittenOf(FileName);
  }

  std::map<std::string, TWritten> FCleared;
};

}  // namespace

TPlatform& ArchiveMarkPlatform() {
  static TArchiveAttributeAsOnWindows Kept(TPlatform::Default());
  return RunsUnderWine() ? static_cast<TPlatform&>(Kept) : TPlatform::Default();
}

bool SupportsArchiveMark(const std::string&) { return true; }

}  // namespace stovrane::test
