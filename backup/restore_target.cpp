// Finishing a restored file after each of its data blocks: handed to
// OnFileRestored, dated and closed. Restore and the volume switch share it.
#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane {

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
