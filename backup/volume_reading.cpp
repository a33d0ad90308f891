// The volume switch on reading: a "NEXT:DISK" record where an entry is due
// continues the current file from the start of the next volume.
#include "backup/archive_source.h"
#include "stovrane/backup.h"
#include "backup/operation_runs.h"
#include "stovrane/platform.h"
#include "backup/records.h"

namespace stovrane {

namespace {

// The volume number of a switch record ("NEXT:DISK" and three digits), or 0
// when the record is malformed.
int SwitchVolume(const std::string& Record) {
  const std::size_t Prefix = records::VolumeSwitchPrefix.size();
  if (Record.size() != Prefix + 3) return 0;
  int Volume = 0;
  for (std::size_t I = Prefix; I < Record.size(); ++I) {
    if (Record[I] < '0' || Record[I] > '9') return 0;
    Volume = Volume * 10 + (Record[I] - '0');
  }
  return Volume;
}

}  // namespace

void TStovrane::SwitchVolumeForReading(TRestoreRun& Run) {
  // An archive in the caller's stream has one volume.
  if (Run.StreamMode) throw ArchiveError(ecCannotReadArchive, Run.VolumeName);
  // A switch continues a file, and volumes only ever count up: anything else
  // is a damaged archive (and could make the reader loop).
  const int Volume = SwitchVolume(Run.StoredName);
  if (!Run.EntrySeen || Volume <= Run.VolumeNumber || Volume > records::MaxVolumes)
    throw ArchiveError(ecInvalidArchiveType, Run.VolumeName);

  HandOverEarlierPiece(Run);  // the file goes on in the next volume
  Run.Archive.reset();  // the disk can be changed while the request is shown
  const std::string Digits = records::VolumeDigits(Volume);
  while (FContinueFlag) {
    AskForDisk(static_cast<std::uint16_t>(Volume));
    Run.VolumeName = records::VolumeName(Run.VolumeName, Digits);
    if (Platform().FileExists(Run.VolumeName)) break;
  }
  if (!FContinueFlag) return;

  Run.Archive = Platform().OpenRead(Run.VolumeName);
  Run.VolumeNumber = static_cast<std::uint16_t>(Volume);
  if (Run.Sink != nullptr)
    ReadBlock(*Run.Archive, Run.Sink, true);
  else if (Run.DoRestore && Run.Target.Folder)
    ContinueTarget(Run);
  else
    ReadBlock(*Run.Archive, nullptr, false);
}

}  // namespace stovrane
