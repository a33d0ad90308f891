// The volume switch on writing: ends the full volume with a volume-switch
// record, closes it, asks for the next disk and creates the next volume.
#include "stovrane/backup.h"
#include "backup/operation_runs.h"
#include "stovrane/platform.h"
#include "backup/records.h"

namespace stovrane {

void CloseVolume(platform::TStream& Volume) {
  if (auto* File = dynamic_cast<platform::TFileStream*>(&Volume)) {
    File->Close();
  } else {
    Volume.Flush();
  }
}

void TStovrane::SwitchVolumeForWriting(TBackupRun& Run) {
  // Refused before anything is written: volume digits repeat after 999, and
  // a first volume named like x.005 would be emptied by volume 5.
  if (Run.VolumeNumber >= records::MaxVolumes)
    throw EStovraneError("Archive \"" + Run.ArchiveName + "\" would need more than 999 volumes");
  const auto Volume = static_cast<std::uint16_t>(Run.VolumeNumber + 1);
  const std::string Next = records::VolumeName(Run.VolumeName, records::VolumeDigits(Volume));
  if (Next == Run.ArchiveName)
    throw EStovraneError("Volume \"" + Next + "\" would overwrite the archive's first volume");

  Run.VolumeNumber = Volume;
  records::WriteVolumeSwitch(*Run.Archive, Volume);
  CloseVolume(*Run.Archive);
  Run.Archive.reset();

  AskForDisk(Volume);
  if (!FContinueFlag) return;
  Run.VolumeName = Next;
  Run.Archive = Platform().Create(Next);
}

}  // namespace stovrane
