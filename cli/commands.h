// The commands of the program. Each takes its parsed options and
// returns the exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/backup_selection.h"
#include "cli/exit_status.h"
#include "cli/session.h"

namespace stovrane::cli {

// The archive name standing for standard input or output.
inline const std::string StandardStreamName = "-";

// The names --level, --codec and --mode take.
extern const std::map<std::string, TCompressionLevel> CompressionLevels;
extern const std::map<std::string, TCodec> Codecs;
extern const std::map<std::string, TRestoreMode> RestoreModes;

struct TBackupOptions {
  std::string Archive;
  std::vector<std::string> Specs;
  bool Recursive = false;
  std::string FromFile;
  std::string Title;
  bool Incremental = false;
  std::string Level = "fastest";
  std::string Codec = "libdeflate";
  bool CodecChosen = false;  // given on the command line rather than by default
  bool FileIds = false;
  bool NoCatalogue = false;
  std::string VolumeSize;
  bool Floppy = false;
  bool KeepArchiveMark = false;
  TSelectionOptions Selection;
};

struct TListOptions {
  std::string Archive;
  bool Long = false;                  // mode, owner and link target too
  std::vector<std::string> Patterns;  // only the files they match; none: all
};

struct TRestoreOptions {
  std::string Archive;
  std::vector<std::string> Patterns;  // only the files they match; none: all
  std::string To;
  bool InPlace = false;
  bool Flat = false;
  int Strip = 0;
  std::string Mode = "all";
  bool DryRun = false;
};

struct TCompareOptions {
  std::string Archive;
  std::vector<std::string> Patterns;  // only the files they match; none: all
};

struct TTestOptions {
  std::string Archive;
};

TExitStatus RunBackup(const TBackupOptions& Options, const TCommonOptions& Common);
TExitStatus RunList(const TListOptions& Options, const TCommonOptions& Common);
TExitStatus RunRestore(const TRestoreOptions& Options, const TCommonOptions& Common);
TExitStatus RunCompare(const TCompareOptions& Options, const TCommonOptions& Common);
TExitStatus RunTest(const TTestOptions& Options, const TCommonOptions& Common);

}  // namespace stovrane::cli
