// What every operation does alongside its work: record and report errors,
// compute the progress percentage, raise progress, pump the host's
// messages and ask for the next disk.
#include "backup/progress.h"
#include "stovrane/backup.h"

namespace stovrane {

void TStovrane::DoError(int Code) {
  const std::string Text = ErrorText(Code);
  if (OnError) {
    OnError(*this, Code, Text);
  } else {
    HostServices().ShowFailure(Text, Code == FErrorCode && !FErrorMessage.empty() ? FErrorMessage : Text);
  }
}

void TStovrane::RecordError(int Code, const std::string& Reason, const std::string& Headline) {
  FErrorCode = Code;
  FErrorReason = Reason;
  FErrorMessage = Headline.empty() ? ErrorText(Code) : Headline;
  if (!Reason.empty()) FErrorMessage += ": " + Reason;
  FContinueFlag = false;
}

TPercentage TStovrane::Percentage() const { return ProgressPercent(FBytesDone, FTotalSize); }

void TStovrane::RaiseProgress(const std::string& Filename, TPercentage Percent) {
  if (OnProgress) OnProgress(*this, Filename, Percent, FContinueFlag);
}

void TStovrane::PumpMessages() { HostServices().ProcessMessages(); }

void TStovrane::AskForDisk(std::uint16_t DiskID) {
  if (OnNeedDisk) {
    OnNeedDisk(*this, DiskID, FContinueFlag);
  } else {
    FContinueFlag =
        HostServices().AskForDisk("Please insert disk " + std::to_string(DiskID) + " and click OK to continue.");
  }
}

}  // namespace stovrane
