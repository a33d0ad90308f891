// Restore on arbitrary bytes read from the caller's stream, into a folder
// of the scratch folder, with and without the stored folders. Only the
// component's own exception may leave Restore, it must end idle, and no
// file may land outside the chosen folder.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "stovrane/backup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace stovrane;
  static const fuzz::TRestoreJail Jail;
  fuzz::TSilentHost Host;
  for (const bool FullPath : {false, true}) {
    std::istringstream In(std::string(reinterpret_cast<const char*>(Data), Size));
    TStovrane Stovrane;
    Stovrane.SetHostServices(&Host);
    Stovrane.InStream = &In;
    Stovrane.RestoreFullPath = FullPath;
    fuzz::RestoreIntoJail(Stovrane, ":STREAM", Jail);
  }
  return 0;
}
