// What the fuzz targets share: a host that shows nothing and declines every
// disk, a scratch folder emptied for every input, and the failure report
// for a broken expectation.
#pragma once

#include <filesystem>
#include <string>

#include "stovrane/backup.h"

namespace stovrane::fuzz {

class TSilentHost final : public THostServices {
 public:
  void ShowError(const std::string&) override {}
  bool AskForDisk(const std::string&) override { return false; }
  void ProcessMessages() override {}
};

// A folder below the temporary folder, made once per process and removed
// when the process ends normally.
class TScratch {
 public:
  TScratch();
  ~TScratch();
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  // Removes everything inside the folder.
  void Empty() const;

 private:
  std::filesystem::path FPath;
};

// The process-wide scratch folder of a fuzz target.
TScratch& Scratch();

// A restore folder a few levels below the scratch folder's "jail", so that
// a stored name climbing out with ".." lands in a folder that must
// otherwise stay empty. Made once per process.
class TRestoreJail {
 public:
  TRestoreJail();
  const std::filesystem::path& Target() const { return FTarget; }
  // Fails unless every folder from the jail down holds nothing but the next
  // folder on the way to Target; then empties Target for the next run.
  void CheckAndEmpty() const;

 private:
  std::filesystem::path FJail;
  std::filesystem::path FTarget;
};

// Restore of Archive below the jail's folder. Only the component's own
// exception may leave it (returns true when one did); afterwards the
// component is idle and nothing lies beside the restore folder.
bool RestoreIntoJail(TStovrane& Stovrane, const std::string& Archive, const TRestoreJail& Jail);

// TestArchive of Archive, which must not throw; its verdict must agree with
// itself (intact: no problem and no error code; a problem: an error code).
// Returns whether the archive is intact.
bool TestIsConsistent(TStovrane& Stovrane, const std::string& Archive);

// Reports a broken expectation and stops the process, so that the fuzzer
// keeps the input that caused it.
[[noreturn]] void Fail(const std::string& What);

// Fails with What unless Condition holds.
void Expect(bool Condition, const std::string& What);

}  // namespace stovrane::fuzz
