// Restore on arbitrary bytes read from the caller's stream, into a folder
// of the scratch folder, with and without the stored folders. Only the
// component's own exception may leave Restore, it must end idle, and no
// file may land outside the chosen folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "backup/backup.h"
#include "fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

// The restore folder lies a few levels down, so that a name climbing out
// with ".." lands in a folder that must otherwise stay empty. Made once.
const fs::path& RestoreFolder() {
  static const fs::path Folder = [] {
    const fs::path Made = stovrane::fuzz::Scratch().Path() / "up3" / "up2" / "up1" / "target";
    fs::create_directories(Made);
    return Made;
  }();
  return Folder;
}

// True when every folder from the scratch folder down holds nothing but the
// next folder on the way to the restore folder.
bool NothingBeside(const fs::path& Target) {
  for (fs::path Folder = Target; Folder != stovrane::fuzz::Scratch().Path(); Folder = Folder.parent_path())
    for (const fs::directory_entry& Entry : fs::directory_iterator(Folder.parent_path()))
      if (Entry.path() != Folder) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace stovrane;
  fuzz::TSilentHost Host;
  const fs::path& Target = RestoreFolder();
  for (const bool FullPath : {false, true}) {
    std::istringstream In(std::string(reinterpret_cast<const char*>(Data), Size));
    TStovrane Stovrane;
    Stovrane.SetHostServices(&Host);
    Stovrane.InStream = &In;
    Stovrane.RestoreFullPath = FullPath;
    try {
      Stovrane.Restore(":STREAM", Target.string());
    } catch (const EStovraneError&) {
      // A damaged archive may end Restore with the component's exception.
    }
    fuzz::Expect(!Stovrane.Busy(), "Restore left the component busy");
    fuzz::Expect(NothingBeside(Target), "Restore wrote outside the restore folder");
    for (const fs::directory_entry& Entry : fs::directory_iterator(Target)) fs::remove_all(Entry.path());
  }
  return 0;
}
