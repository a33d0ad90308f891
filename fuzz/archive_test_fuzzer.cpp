// TestArchive on arbitrary bytes read from the caller's stream. No
// exception may leave it and its verdict must agree with itself; and an
// archive it calls intact must restore without the exception that a
// damaged archive gives.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "stovrane/backup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace stovrane;
  static const fuzz::TRestoreJail Jail;
  const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
  fuzz::TSilentHost Host;
  TStovrane Stovrane;
  Stovrane.SetHostServices(&Host);
  std::istringstream Tested(Bytes);
  Stovrane.InStream = &Tested;
  if (!fuzz::TestIsConsistent(Stovrane, ":STREAM")) return 0;

  std::istringstream Restored(Bytes);
  Stovrane.InStream = &Restored;
  Stovrane.RestoreFullPath = true;
  fuzz::Expect(!fuzz::RestoreIntoJail(Stovrane, ":STREAM", Jail), "Restore threw on an archive found intact");
  return 0;
}
