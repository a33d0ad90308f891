// After the files of a restore: what the catalogue records besides them.
// Links are made last, so that no file of the archive is written through
// one; hard links join names this restore wrote; folders get their modes
// and times once nothing more is written into them, deepest first.
#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "backup/catalogue_check.h"
#include "backup/current_failure.h"
#include "backup/operation_runs.h"
#include "backup/target_names.h"
#include "stovrane/backup.h"
#include "stovrane/paths.h"
#include "stovrane/platform.h"

namespace stovrane {
namespace {

// How deep a place lies: its folders count.
std::size_t Depth(const TRestorePlace& Place) {
  // Counts the delimiters in Path, so "a/b/c" gives 2. It serves only to order the folders below.
  return static_cast<std::size_t>(std::count(Place.Path.begin(), Place.Path.end(), platform::PathDelim));
}

// An empty Folder gives Name alone; "x" and "y" give "x" PathDelim "y".
std::string Joined(const std::string& Folder, const std::string& Name) {
  return Folder.empty() ? Name : Folder + platform::PathDelim + Name;
}

}  // namespace

// The catalogue is walked in order. Files count only when CompleteTarget put them in Run.Restored.
// Symlinks are made at once. Folders are made at once but collected, and get their metadata in a
// second pass.
void TStovrane::GiveBackMetadata(TRestoreRun& Run) {
  std::map<std::uint32_t, TRestorePlace> FirstOfGroup;
  std::vector<std::pair<TRestorePlace, const TCatalogueEntry*>> Folders;
  bool OwnersWarned = false;
  auto Apply = [&](const TRestorePlace& Place, const TCatalogueEntry& Entry) {
    // std::exchange returns the old flag and sets it, so the owners warning is raised at most once
    // per call.
    if (ApplyMetadata(Run, Place, Entry) || std::exchange(OwnersWarned, true) || !OnRestoreWarning) return;
    OnRestoreWarning(*this, FCurrentFile, "owners are not restored: only the superuser may give files to others");
  };
  for (const TCatalogueEntry& Entry : Run.CatalogueEntries) {
    // A cancel ends the whole call, the folder pass included.
    if (!FContinueFlag) return;
    try {
      if (Entry.Kind == ckFile) {
        const auto Found = Run.Restored.find(Entry.Name);
        // A file skipped, refused or failed in the restore gets no link and no metadata.
        if (Found == Run.Restored.end()) continue;
        const TRestorePlace& Place = Found->second;
        FCurrentFile = Place.Path;
        if (Entry.LinkGroup != 0) {
          // emplace keeps the first place of a group. Each later member of the group gets IsFirst
          // false.
          const auto [First, IsFirst] = FirstOfGroup.emplace(Entry.LinkGroup, Place);
          if (!IsFirst) {
            const std::unique_ptr<platform::TTargetFolder> Source =
                Platform().OpenTargetFolder(First->second.Base, First->second.Below);
            // The later name is made as a link to the first restored name of its group.
            Run.Folders.Open(Platform(), Place.Base, Place.Below)->LinkFrom(*Source, First->second.Name, Place.Name);
          }
        }
        Apply(Place, Entry);
      } else if (const std::optional<TRestorePlace> Place = ChooseKeptEntry(Run, Entry)) {
        const std::shared_ptr<platform::TTargetFolder> Folder = Run.Folders.Open(Platform(), Place->Base, Place->Below);
        if (Entry.Kind == ckSymlink) {
          Folder->CreateSymlink(Place->Name, Entry.LinkTarget);
          Apply(*Place, Entry);
        } else {
          // The returned folder is dropped; opening it makes it if missing.
          Platform().OpenTargetFolder(Place->Base, Joined(Place->Below, Place->Name));  // made when missing
          // The pointer points into Run.CatalogueEntries, which this loop doesn't change.
          Folders.emplace_back(*Place, &Entry);
        }
      }
    } catch (const platform::ELinkInPathError& Failure) {
      // MetadataFailed records an error only when none is recorded yet, and RecordError clears
      // FContinueFlag. The check at the top of the loop then ends it. An EFOpenError leaves the
      // flag alone, so the walk goes on.
      MetadataFailed(Failure.what());
    } catch (const platform::EFOpenError& Failure) {
      FileNotRestored(Failure.what());  // as for a file: the restore goes on
    } catch (...) {
      MetadataFailed(CurrentFailure());
    }
  }
  // Deeper folders come first, "a/b" before "a", so nothing is written into a folder after its
  // times are set. stable_sort keeps the catalogue order among folders of equal depth.
  std::stable_sort(Folders.begin(), Folders.end(),
                   [](const auto& A, const auto& B) { return Depth(A.first) > Depth(B.first); });
  // This pass has no FContinueFlag check, so the folders collected before a failure still get
  // their metadata.
  for (const auto& [Place, Entry] : Folders) {
    FCurrentFile = Place.Path;
    try {
      Apply(Place, *Entry);
    } catch (const platform::EFOpenError& Failure) {
      FileNotRestored(Failure.what());
    } catch (...) {
      MetadataFailed(CurrentFailure());
    }
  }
}

// For a symlink, a link already at the name counts as existing. A folder is always chosen,
// whatever the restore mode.
std::optional<TRestorePlace> TStovrane::ChooseKeptEntry(TRestoreRun& Run, const TCatalogueEntry& Entry) {
  // Without the stored folders below a restore folder, folders have no place.
  if (Entry.Kind == ckFolder && !RestoreFullPath && !Run.TargetFolder.empty()) return std::nullopt;
  const targets::TTargetName Target = targets::TargetName(Entry.Name, Run.TargetFolder, RestoreFullPath);
  FCurrentFile = Target.Name;
  const std::int32_t Date = DosDateOf(Entry.ModifiedNs);
  bool DoRestore =
      Entry.Kind == ckFolder || RestoreModeChooses(RestoreMode, Platform().EntryStatus(FCurrentFile, false), Date);
  bool Refused = !Target.Safe;
  if (OnRestoreFile) {
    OnRestoreFile(*this, FCurrentFile, Date, DoRestore);
    // A refused name is let through only when the handler replaced FCurrentFile.
    Refused = Refused && FCurrentFile == Target.Name;
  }
  if (!DoRestore) return std::nullopt;
  if (Refused) {
    MetadataFailed("the stored name has no safe place here");
    return std::nullopt;
  }
  // PlaceOf reads FCurrentFile, so a name given by the handler is used.
  return PlaceOf(Run);
}

bool TStovrane::ApplyMetadata(TRestoreRun& Run, const TRestorePlace& Place, const TCatalogueEntry& Entry) {
  const platform::TEntryMetadata Metadata{Entry.Mode, Entry.Kind != ckSymlink, Entry.Uid, Entry.Gid, Entry.ModifiedNs};
  // A false result is what Apply reports as owners not restored.
  return Run.Folders.Open(Platform(), Place.Base, Place.Below)->SetMetadata(Place.Name, Metadata);
}

void TStovrane::MetadataFailed(const std::string& Reason) {
  if (FErrorCode == ecNone) RecordError(ecCannotReadFile, Reason, RestoreHeadline());
  // The file is reported as not restored even when an earlier error is already recorded.
  FileNotRestored(Reason);
}

}  // namespace stovrane
