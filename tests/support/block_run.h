// A fixture that stores one file through the block writer the way Backup
// drives it, into a memory archive or into volume files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backup/operation_runs.h"
#include "stovrane/platform.h"
#include "support/fault_streams.h"
#include "support/test_access.h"
#include "support/test_support.h"

namespace stovrane::test {

struct TProgressCall {
  std::string Filename;
  TPercentage Percent;
};

class BlockRunTest : public ComponentTest {
 protected:
  BlockRunTest() {
    Stovrane.OnProgress = [this](TStovrane&, const std::string& Filename, TPercentage Percent, bool&) {
      Progress.push_back({Filename, Percent});
    };
    auto Memory = std::make_unique<platform::TMemoryStream>();
    MemoryArchive = Memory.get();
    Run.Archive = std::move(Memory);
  }

  // Writes the archive to FirstVolume instead of memory, as volume 1.
  void OpenVolumes(const std::string& FirstVolume) {
    MemoryArchive = nullptr;
    Run.ArchiveName = Run.VolumeName = FirstVolume;
    Run.Archive = Stovrane.Platform().Create(FirstVolume);
    Run.VolumeNumber = 1;
  }

  // Makes Contents the file being stored, and the whole of the run's total.
  TFakeFileStream& StartFile(const std::string& Contents) {
    auto Source = std::make_unique<TFakeFileStream>(Contents, "/data/file");
    TFakeFileStream& Result = *Source;
    Run.Source = std::move(Source);
    Run.Remaining = static_cast<std::int64_t>(Contents.size());
    TStovraneTestAccess::SetContinueFlag(Stovrane, true);
    TStovraneTestAccess::SetTotalSize(Stovrane, static_cast<std::int64_t>(Contents.size()));
    TStovraneTestAccess::SetCurrentFile(Stovrane, "/data/file");
    return Result;
  }

  // Backup's per-file loop: one block, then more while bytes remain and the run goes on.
  void StoreFile() {
    do {
      TStovraneTestAccess::WriteFileBlock(Stovrane, Run);
    } while (Run.Remaining > 0 && Stovrane.ContinueFlag());
  }

  // Closes the current volume so that its file can be read.
  void CloseArchive() {
    if (auto* File = dynamic_cast<platform::TFileStream*>(Run.Archive.get())) File->Close();
  }

  std::string MemoryBytes() const { return {MemoryArchive->Data().begin(), MemoryArchive->Data().end()}; }

  TBackupRun Run;
  platform::TMemoryStream* MemoryArchive = nullptr;
  std::vector<TProgressCall> Progress;
};

}  // namespace stovrane::test
