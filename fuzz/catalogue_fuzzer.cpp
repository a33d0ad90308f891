// The catalogue's decoder and locator on arbitrary bytes, as they are and
// with their length and checksum fields made to fit (so that the fuzzer
// reaches past the checksum). Damage is an ECatalogueError, never a crash;
// what decodes encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "backup/catalogue.h"
#include "backup/checksum.h"
#include "fuzz/fuzz_support.h"

namespace {

void PutInt(std::string& Data, std::size_t At, std::uint64_t Value) {
  for (int Index = 0; Index < 8; ++Index) Data[At + Index] = static_cast<char>(Value >> (8 * Index));
}

void DecodeAndEncode(const std::string& Data) {
  using namespace stovrane::catalogue;
  try {
    const TCatalogue Catalogue = Decode(Data);
    const TLocator Footer = ReadLocator(Data.substr(Data.size() - FooterSize) + std::string(TrailerSize, '\0'));
    stovrane::fuzz::Expect(Encode(Catalogue, Footer) == Data, "a decoded catalogue encodes to other bytes");
  } catch (const ECatalogueError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  using namespace stovrane;
  std::string Data(reinterpret_cast<const char*>(Bytes), Size);
  try {
    catalogue::ReadLocator(Data);
  } catch (const catalogue::ECatalogueError&) {
  }
  DecodeAndEncode(Data);
  if (Size >= catalogue::FooterSize + 8) {
    Data.replace(0, 8, "STVCATLG");
    Data.replace(Size - catalogue::FooterSize, 8, "STVCATFT");
    PutInt(Data, Size - 16, Size);
    PutInt(Data, Size - 8, TChecksum::Of(std::string_view(Data).substr(0, Size - 8)));
    DecodeAndEncode(Data);
  }
  return 0;
}
