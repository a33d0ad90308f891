/*
 * Decides, for one backup run, which folders and files the component passes over, by installing
 * callbacks on it. The constructor gathers exclusion patterns from the options and from pattern
 * files. Configure hooks OnPassedOver and, when needed, OnSelectEntry; both call back into this
 * object, so it must outlive the run. Each entry passed over raises a count and is named through
 * the caller's function, and Summary turns the counts into one line.
 */
#include "cli/backup_selection.h"

#include <fstream>
#include <utility>

#include "cli/command_errors.h"
#include "cli/file_specs.h"
#include "stovrane/paths.h"
#include "stovrane/platform.h"

namespace stovrane::cli {

namespace {

// The first bytes of a valid cache directory tag (bford.info/cachedir).
const std::string CacheTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// A folder counts as on another file system when its device differs from that of its "..", as at a
// mount point. If either status is missing, the folder counts as on the same one.
bool OnOtherFileSystem(const std::string& Folder) {
  platform::TPlatform& Platform = platform::TPlatform::Default();
  const platform::TEntryStatus Own = Platform.EntryStatus(Folder, true);
  const platform::TEntryStatus Parent = Platform.EntryStatus(Folder + platform::PathDelim + "..", true);
  return Own.Kind != platform::TEntryStatus::Missing && Parent.Kind != platform::TEntryStatus::Missing &&
         Own.Device != Parent.Device;
}

std::string Plural(int Count, const std::string& One, const std::string& Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

}  // namespace

bool HoldsCacheTag(const std::string& Folder) {
  std::ifstream Tag(Folder + "/CACHEDIR.TAG", std::ios::binary);
  std::string Start(CacheTagSignature.size(), '\0');
  // A file shorter than the signature fails the read and so holds no tag. Bytes after the
  // signature are not checked.
  return Tag.read(Start.data(), static_cast<std::streamsize>(Start.size())) && Start == CacheTagSignature;
}

TBackupSelection::TBackupSelection(const TSelectionOptions& Options,
                                   std::function<void(const std::string&)> NamePassedOver)
    : FOptions(Options), FNamePassedOver(std::move(NamePassedOver)) {
  for (const std::string& Pattern : Options.Excludes) FExcludes.Add(Pattern);
  // Lines of a pattern file beginning with "#" are taken as comments and never added.
  for (const std::string& File : Options.ExcludeFrom)
    for (const std::string& Pattern : ReadSpecList(File))
      if (Pattern.front() != '#') FExcludes.Add(Pattern);
}

void TBackupSelection::Configure(TStovrane& Stovrane) {
  Stovrane.EnterHiddenFolders = !FOptions.SkipHidden;
  Stovrane.OnPassedOver = [this](TStovrane&, const std::string& Folder, TPassedOver Kind) {
    // Any kind other than a hidden folder or a folder link is counted as a special file.
    if (Kind == poHiddenFolder)
      PassOver("hidden folder", Folder, FCounts.HiddenFolders);
    else if (Kind == poFolderLink)
      PassOver("folder link", Folder, FCounts.FolderLinks);
    else
      PassOver("special file", Folder, FCounts.SpecialFiles);
  };
  // Without exclusions, cache checks or the one-file-system rule, no selection callback is set and
  // the component's own selection stands.
  if (!FExcludes.Empty() || FOptions.ExcludeCaches || FOptions.OneFileSystem)
    Stovrane.OnSelectEntry = [this](TStovrane&, const std::string& Path, bool IsFolder, bool& Select) {
      Select = Selects(Path, IsFolder);
    };
}

bool TBackupSelection::Selects(const std::string& Path, bool IsFolder) {
  // Patterns apply to files and folders alike; the cache and file-system tests run only for
  // folders. Of these exclusions, only a folder on another file system is counted and named.
  if (FExcludes.Matches(Path, IsFolder)) return false;
  if (!IsFolder) return true;
  if (FOptions.ExcludeCaches && HoldsCacheTag(Path)) return false;
  if (FOptions.OneFileSystem && OnOtherFileSystem(Path)) {
    PassOver("other file system", Path, FCounts.OtherFileSystems);
    return false;
  }
  return true;
}

void TBackupSelection::PassOver(const std::string& What, const std::string& Path, int& Count) {
  ++Count;
  FNamePassedOver("passed over " + What + ": " + Path);
}

std::string TBackupSelection::Summary() const {
  std::vector<std::string> Parts;
  if (FCounts.HiddenFolders > 0) Parts.push_back(Plural(FCounts.HiddenFolders, "hidden folder", "hidden folders"));
  if (FCounts.FolderLinks > 0) Parts.push_back(Plural(FCounts.FolderLinks, "folder link", "folder links"));
  if (FCounts.OtherFileSystems > 0)
    Parts.push_back(Plural(FCounts.OtherFileSystems, "folder on another file system", "folders on other file systems"));
  if (FCounts.SpecialFiles > 0)
    Parts.push_back(Plural(FCounts.SpecialFiles, "special file", "special files") + " (pipes, sockets, devices)");
  if (Parts.empty()) return "";
  std::string Text = "Passed over ";
  for (std::size_t Index = 0; Index < Parts.size(); ++Index) Text += (Index > 0 ? ", " : "") + Parts[Index];
  return Text + "; -v names each";
}

}  // namespace stovrane::cli
