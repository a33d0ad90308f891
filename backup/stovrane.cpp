// The component's properties, its small public operations and its wiring
// to the host's services and the platform layer.
#include <algorithm>
#include <limits>

#include "stovrane/backup.h"
#include "stovrane/platform.h"

namespace stovrane {

TStovrane::TStovrane() = default;

TStovrane::~TStovrane() = default;

std::string TStovrane::Version() const { return "5.00"; }

void TStovrane::SetVersion(const std::string&) {}

void TStovrane::SetBackupMode(TBackupMode Value) {
  if (Value == FBackupMode) return;
  if (Value == bmIncremental) SetArchiveFlag = true;
  FBackupMode = Value;
}

void TStovrane::Abort() { FContinueFlag = false; }

std::int32_t TStovrane::CompressionRate() const {
  if (FTotalSize == 0) return 0;
  const std::int64_t Rate = 100 - FBytesWritten * 100 / FTotalSize;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(Rate, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

void TStovrane::SetHostServices(THostServices* Services) { FHostServices = Services; }

THostServices& TStovrane::HostServices() const {
  return FHostServices != nullptr ? *FHostServices : ConsoleHostServices();
}

void TStovrane::SetPlatform(platform::TPlatform* Platform) { FPlatform = Platform; }

platform::TPlatform& TStovrane::Platform() const {
  return FPlatform != nullptr ? *FPlatform : platform::TPlatform::Default();
}

}  // namespace stovrane
