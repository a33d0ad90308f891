// GetArchiveInfo on arbitrary bytes read from the caller's stream. It
// reports every failure as an error code: no exception may leave it. The
// lines it hands back go through the hosts' line parser too.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "stovrane/backup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace stovrane;
  fuzz::TSilentHost Host;
  for (const bool WithList : {true, false}) {
    std::istringstream In(std::string(reinterpret_cast<const char*>(Data), Size));
    TStovrane Stovrane;
    Stovrane.SetHostServices(&Host);
    Stovrane.InStream = &In;
    std::vector<std::string> FileIDs{"left from before"};
    std::string Title;
    Stovrane.GetArchiveInfo(":STREAM", WithList ? &FileIDs : nullptr, Title);
    fuzz::Expect(!Stovrane.Busy(), "GetArchiveInfo left the component busy");
    fuzz::Expect(Title.size() <= Size, "the title is longer than the archive");
    fuzz::Expect(WithList || FileIDs.size() == 1, "the file-ID list was touched although none was asked for");
    for (const std::string& Line : FileIDs) {
      TFileIdEntry Entry;
      if (ParseFileIdLine(Line, Entry))
        fuzz::Expect(Entry.Path.size() < Line.size() && Entry.Size >= 0,
                     "a file-ID line parsed into more than it holds");
    }
  }
  return 0;
}
