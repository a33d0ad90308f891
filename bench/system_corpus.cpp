/*
 * Builds a corpus of real files by walking a few system folders, skipping links and any path with
 * a dot-named part, and copying files below a root until a byte budget is spent. RegularFiles
 * gives the walk a sorted order, which ReadAllFiles also uses to read such a tree back whole. Walk
 * and copy errors go through error codes: a file that cannot be copied is skipped, and a failed
 * walk step ends that walk.
 */
#include "bench/system_corpus.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace stovrane::bench {

namespace fs = std::filesystem;

namespace {

bool Hidden(const fs::path& Path) {
  // Any part other than "." and ".." that begins with a dot hides the path: "a/.git/x" is hidden,
  // "../a" is not. Callers pass paths relative to the walked folder, so dots above it do not
  // count.
  return std::any_of(Path.begin(), Path.end(), [](const fs::path& Part) {
    const std::string Name = Part.string();
    return Name.size() > 1 && Name[0] == '.' && Name != "..";
  });
}

// Copies File to the same path below Root; false when it cannot be read.
bool CopyBelow(const fs::path& File, const fs::path& Root) {
  // relative_path drops the root, so /usr/include/zlib.h lands at Root/usr/include/zlib.h.
  const fs::path Copy = Root / File.relative_path();
  std::error_code Error;
  fs::create_directories(Copy.parent_path(), Error);
  return !Error && fs::copy_file(File, Copy, fs::copy_options::overwrite_existing, Error) && !Error;
}

// The regular files below Folder (no links), sorted.
std::vector<fs::path> RegularFiles(const fs::path& Folder) {
  std::vector<fs::path> Files;
  std::error_code Error;
  for (fs::recursive_directory_iterator It(Folder, fs::directory_options::skip_permission_denied, Error), End;
       !Error && It != End; It.increment(Error)) {
    if (It->is_symlink() || !It->is_regular_file() || Hidden(It->path().lexically_relative(Folder))) continue;
    Files.push_back(It->path());
  }
  // Sorted, so the order does not depend on how the file system lists entries.
  std::sort(Files.begin(), Files.end());
  return Files;
}

// The largest shared libraries of Folder, largest first.
std::vector<fs::path> LargestLibraries(const fs::path& Folder) {
  std::vector<fs::path> Libraries;
  std::error_code Error;
  for (const fs::directory_entry& Entry : fs::directory_iterator(Folder, Error))
    if (!Entry.is_symlink() && Entry.is_regular_file() && Entry.path().string().find(".so") != std::string::npos)
      Libraries.push_back(Entry.path());
  // Largest first; file_size is asked again on each comparison.
  std::sort(Libraries.begin(), Libraries.end(),
            [](const fs::path& A, const fs::path& B) { return fs::file_size(A) > fs::file_size(B); });
  return Libraries;
}

}  // namespace

TTreeSize CopySystemCorpus(const fs::path& Root, std::int64_t Budget) {
  TTreeSize Copied;
  const auto Take = [&](const fs::path& File) {
    const auto Size = static_cast<std::int64_t>(fs::file_size(File));
    // A file that would pass Budget is skipped, not cut, and later smaller ones may still fit:
    // with Budget 1000 and files of 600, 500 and 300, the 600 and the 300 are taken, 900 in all.
    if (Copied.Bytes + Size > Budget || !CopyBelow(File, Root)) return;
    ++Copied.Files;
    Copied.Bytes += Size;
  };
  // Many small text files first, then large binaries to fill the budget.
  for (const char* Folder : {"/usr/share/doc", "/usr/include", "/usr/share/locale"})
    for (const fs::path& File : RegularFiles(Folder)) Take(File);
  for (const fs::path& Library : LargestLibraries("/usr/lib/x86_64-linux-gnu")) Take(Library);
  return Copied;
}

std::vector<std::string> ReadAllFiles(const fs::path& Root) {
  std::vector<std::string> Contents;
  for (const fs::path& File : RegularFiles(Root)) {
    std::ifstream In(File, std::ios::binary);
    // Reads each file whole into one string, in sorted order; a file that cannot be opened gives
    // an empty string.
    Contents.emplace_back(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  return Contents;
}

}  // namespace stovrane::bench
