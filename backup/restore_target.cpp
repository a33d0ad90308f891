// Writing one restored file: its data blocks expanded into it, then handed
// to OnFileRestored, dated and closed. Restore and the volume switch share it.
#include "backup/backup.h"
#include "backup/platform/platform.h"

namespace stovrane {

void TStovrane::ExtractBlock(platform::TStream& Archive, platform::TFileStream& Target) {
  const std::int64_t Start = Target.Position();
  const std::int64_t DoneBefore = FBytesDone;
  ReadBlock(Archive, &Target, true);
  // Every expanded byte counts in BytesDone; fewer in the file means a short write.
  if (Target.Position() - Start != FBytesDone - DoneBefore)
    throw platform::EStreamError("Cannot write all data to " + Target.FileName());
}

void TStovrane::FinishTarget(std::unique_ptr<platform::TFileStream>& Target, std::int32_t FA) {
  if (OnFileRestored) OnFileRestored(*this, FCurrentFile, Target);
  if (!Target) return;
  bool WrittenOut = true;
  // Buffered data go out before the date is set, or writing them would move it.
  try {
    Target->Flush();
  } catch (const platform::EStreamError&) {
    WrittenOut = false;
  }
  try {
    Target->SetDate(FA);  // a date that cannot be set is no failure of the restore
    Target->Close();
  } catch (const platform::EStreamError&) {
    WrittenOut = false;
  }
  Target.reset();
  if (!WrittenOut) RecordError(ecCannotReadFile);
}

}  // namespace stovrane
