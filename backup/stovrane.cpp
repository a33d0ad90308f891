// The component's properties, its small public operations and its wiring
// to the host's services and the platform layer.
#include "backup/progress.h"
#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane {

TStovrane::TStovrane() = default;

TStovrane::~TStovrane() = default;

// The version is fixed; SetVersion ignores any value.
std::string TStovrane::Version() const { return "5.00"; }

void TStovrane::SetVersion(const std::string&) {}

void TStovrane::SetBackupMode(TBackupMode Value) {
  if (Value == FBackupMode) return;
  // A switch to bmIncremental turns SetArchiveFlag on, and a switch away leaves it as it is.
  // Setting the current mode again changes nothing.
  if (Value == bmIncremental) SetArchiveFlag = true;
  FBackupMode = Value;
}

// Abort only clears the flag, which the running operation checks between its steps.
void TStovrane::Abort() { FContinueFlag = false; }

std::int32_t TStovrane::CompressionRate() const { return CompressionRateOf(FBytesWritten, FTotalSize); }

void TStovrane::SetHostServices(THostServices* Services) { FHostServices = Services; }

THostServices& TStovrane::HostServices() const {
  // Without services set, the console services are used; the pointer is not deleted here.
  return FHostServices != nullptr ? *FHostServices : ConsoleHostServices();
}

void TStovrane::SetPlatform(platform::TPlatform* Platform) { FPlatform = Platform; }

platform::TPlatform& TStovrane::Platform() const {
  // Without a platform set, TPlatform::Default() is used.
  return FPlatform != nullptr ? *FPlatform : platform::TPlatform::Default();
}

}  // namespace stovrane
