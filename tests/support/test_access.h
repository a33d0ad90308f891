// White-box access to the component's internal steps and run-time state,
// for tests that drive one step on its own. TStovrane names this class as
// its friend; add what a test needs here, in one place.
#pragma once

#include <cstdint>
#include <string>

#include "stovrane/backup.h"
#include "backup/operation_runs.h"

namespace stovrane {

class TStovraneTestAccess {
 public:
  // Internal steps.
  static void CollectFiles(TStovrane& Component, TBackupRun& Run, const std::string& Spec) {
    Component.CollectFiles(Run, Spec);
  }

  // Shared helpers.
  static void RecordError(TStovrane& Component, int Code) { Component.RecordError(Code); }
  static TPercentage Percentage(const TStovrane& Component) { return Component.Percentage(); }
  static void AskForDisk(TStovrane& Component, std::uint16_t DiskID) { Component.AskForDisk(DiskID); }

  // Run-time state, as an operation would set it.
  static void SetTotalSize(TStovrane& Component, std::int64_t Value) { Component.FTotalSize = Value; }
  static void SetBytesDone(TStovrane& Component, std::int64_t Value) { Component.FBytesDone = Value; }
  static void SetBytesWritten(TStovrane& Component, std::int64_t Value) { Component.FBytesWritten = Value; }
  static void SetCurrentFile(TStovrane& Component, const std::string& Value) { Component.FCurrentFile = Value; }
  static void SetContinueFlag(TStovrane& Component, bool Value) { Component.FContinueFlag = Value; }
  static void SetErrorCode(TStovrane& Component, int Value) { Component.FErrorCode = Value; }
};

}  // namespace stovrane
