/*
 * Implements the helpers that the fuzz targets share. A single scratch folder per process is made
 * with mkdtemp on first use and removed at normal exit. The restore jail lives inside that folder.
 * RestoreIntoJail and TestIsConsistent run an operation, check that the component is idle
 * afterwards and that its reported verdict is consistent, and check the jail. Any broken
 * expectation is printed to stderr and aborts the process.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace stovrane::fuzz {

namespace fs = std::filesystem;

TScratch::TScratch() {
  // mkdtemp overwrites the trailing XXXXXX of Pattern in place, so afterwards Pattern holds the
  // name of the folder it created.
  std::string Pattern = (fs::temp_directory_path() / "stovrane-fuzz-XXXXXX").string();
  if (mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
  FPath = Pattern;
}

TScratch::~TScratch() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code Ignored;
  fs::remove_all(FPath, Ignored);
}

void TScratch::Empty() const {
  for (const fs::directory_entry& Entry : fs::directory_iterator(FPath)) fs::remove_all(Entry.path());
}

TScratch& Scratch() {
  // As a function-local static, the folder is made on the first call and destroyed at normal exit.
  static TScratch Folder;
  return Folder;
}

TRestoreJail::TRestoreJail() : FJail(Scratch().Path() / "jail"), FTarget(FJail / "up3" / "up2" / "up1" / "target") {
  fs::create_directories(FTarget);
}

void TRestoreJail::CheckAndEmpty() const {
  // Walks up from the target to the jail, and each parent may hold only the folder on the way
  // down. For example, up1 may hold only target, and the jail may hold only up3. Any extra entry
  // means something was written beside the path.
  for (fs::path Folder = FTarget; Folder != FJail; Folder = Folder.parent_path())
    for (const fs::directory_entry& Entry : fs::directory_iterator(Folder.parent_path()))
      Expect(Entry.path() == Folder, "Restore wrote outside the restore folder: " + Entry.path().string());
  for (const fs::directory_entry& Entry : fs::directory_iterator(FTarget)) fs::remove_all(Entry.path());
}

bool RestoreIntoJail(TStovrane& Stovrane, const std::string& Archive, const TRestoreJail& Jail) {
  bool Threw = false;
  try {
    Stovrane.Restore(Archive, Jail.Target().string());
  } catch (const EStovraneError&) {
    Threw = true;  // a damaged archive may end Restore with the component's exception
  }
  // This check runs whether or not Restore threw, so an exception must still leave the component
  // idle.
  Expect(!Stovrane.Busy(), "Restore left the component busy");
  Jail.CheckAndEmpty();
  return Threw;
}

bool TestIsConsistent(TStovrane& Stovrane, const std::string& Archive) {
  const TArchiveTestResult Result = Stovrane.TestArchive(Archive);
  Expect(!Stovrane.Busy(), "TestArchive left the component busy");
  if (Result.Intact) {
    Expect(Result.Problem.empty() && Stovrane.ErrorCode() == ecNone, "an intact archive with a problem");
  } else if (!Result.Problem.empty()) {
    const int Code = Stovrane.ErrorCode();
    Expect(Code == ecCannotReadArchive || Code == ecInvalidArchiveType || Code == ecCompressionError,
           "a damaged archive without its error code");
  }
  return Result.Intact;
}

void Fail(const std::string& What) {
  std::fprintf(stderr, "fuzz expectation failed: %s\n", What.c_str());
  std::abort();
}

void Expect(bool Condition, const std::string& What) {
  if (!Condition) Fail(What);
}

}  // namespace stovrane::fuzz
