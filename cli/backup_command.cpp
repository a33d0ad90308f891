// stovrane backup: writes an archive from file names, masks and "/s".
#include <iostream>

#include "cli/archive_name.h"
#include "cli/command_errors.h"
#include "cli/commands.h"
#include "cli/file_specs.h"
#include "cli/json_text.h"
#include "cli/text_format.h"
#include "cli/volume_size.h"

namespace stovrane::cli {

const std::map<std::string, TCompressionLevel> CompressionLevels = {
    {"fastest", clFastest}, {"none", clNone}, {"default", clDefault}, {"max", clMax}};
const std::map<std::string, TCodec> Codecs = {{"zlib", cdZlib}, {"libdeflate", cdLibdeflate}};

namespace {

bool IsLoneMarker(const std::string& Argument) { return Argument == "/s" || Argument == "/S"; }

// The specifications in order: the arguments (a lone "/s" written as an
// argument of its own belongs to the one before it), then the list file's lines.
std::vector<std::string> CollectSpecs(const TBackupOptions& Options) {
  std::vector<std::string> Specs;
  for (const std::string& Argument : Options.Specs) {
    if (!IsLoneMarker(Argument)) {
      Specs.push_back(Argument);
    } else if (Specs.empty()) {
      throw EUsageError("\"" + Argument + "\" must follow the file name or mask it applies to");
    } else {
      Specs.back() += " " + Argument;
    }
  }
  if (!Options.FromFile.empty()) {
    const std::vector<std::string> Listed = ReadSpecList(Options.FromFile);
    Specs.insert(Specs.end(), Listed.begin(), Listed.end());
  }
  for (std::string& Spec : Specs) Spec = PrepareSpec(Spec, Options.Recursive);
  return Specs;
}

std::int32_t VolumeSize(const TBackupOptions& Options, bool Stream) {
  if (Options.VolumeSize.empty() && !Options.Floppy) return 0;
  if (Stream) throw EUsageError("an archive written to standard output has one volume: drop --volume-size/--floppy");
  if (Options.Floppy) return FloppyMaxSize;
  std::string Error;
  const auto Size = ParseVolumeSize(Options.VolumeSize, Error);
  if (!Size) throw EUsageError(Error);
  return *Size;
}

// Sources the run steps over are named and make the status esWarnings; a
// file system without archive marks is only noted, once.
void ReportSourceProblems(TSession& Session) {
  Session.Stovrane().OnSourceProblem = [&Session](TStovrane&, const std::string& Name, TSourceProblem Problem,
                                                  const std::string& Reason) {
    if (Problem == spMarksUnsupported)
      Session.Note(Name + ": " + Reason);
    else
      Session.Warn(Name + ": " + Reason);
  };
}

void Configure(TStovrane& Stovrane, const TBackupOptions& Options, bool Stream) {
  Stovrane.BackupTitle = Options.Title;
  if (Options.Incremental) Stovrane.SetBackupMode(bmIncremental);  // also sets SetArchiveFlag
  if (Options.KeepArchiveMark) Stovrane.SetArchiveFlag = false;
  Stovrane.CompressionLevel = CompressionLevels.at(Options.Level);
  Stovrane.Codec = Codecs.at(Options.Codec);
  Stovrane.SaveFileID = Options.FileIds;
  Stovrane.WriteCatalogue = !Options.NoCatalogue;
  Stovrane.MaxSize = VolumeSize(Options, Stream);
  // An earlier archive of the same name stays until the new one is complete.
  Stovrane.ReplaceArchiveWhenComplete = true;
}

// An archive no smaller than its files (tiny or incompressible ones, where
// headers outweigh what compression gains), or none written, saves nothing.
bool SavesSpace(const TStovrane& Stovrane) {
  return Stovrane.BytesWritten() > 0 && Stovrane.BytesWritten() < Stovrane.TotalSize();
}

std::string SavedText(const TStovrane& Stovrane) {
  return SavesSpace(Stovrane) ? std::to_string(Stovrane.CompressionRate()) + "% saved" : "nothing saved";
}

void PrintJsonSummary(TSession& Session, const std::string& ArchiveLabel, const TBackupSelection& Selection,
                      int Volumes, TExitStatus Status) {
  const TStovrane& Stovrane = Session.Stovrane();
  const TPassedOverCounts& Passed = Selection.Counts();
  std::ostream& Out = Stovrane.OutStream != nullptr ? std::cerr : std::cout;  // the archive may be on standard output
  Out << "{\"archive\":" << JsonString(ArchiveLabel) << ",\"title\":" << JsonString(Stovrane.BackupTitle)
      << ",\"files_stored\":" << Stovrane.FilesProcessed() << ",\"file_count\":" << Stovrane.FileCount()
      << ",\"total_size\":" << Stovrane.TotalSize() << ",\"archive_size\":" << Stovrane.BytesWritten()
      << ",\"volumes\":" << Volumes << ",\"saved_percent\":" << (SavesSpace(Stovrane) ? Stovrane.CompressionRate() : 0)
      << ",\"sources_skipped\":" << Session.Warnings()
      << ",\"passed_over\":{\"hidden_folders\":" << Passed.HiddenFolders << ",\"folder_links\":" << Passed.FolderLinks
      << ",\"other_file_systems\":" << Passed.OtherFileSystems << ",\"special_files\":" << Passed.SpecialFiles
      << "},\"exit_status\":" << Status << "}" << std::endl;
}

void PrintSummary(TSession& Session, const TBackupSelection& Selection) {
  const TStovrane& Stovrane = Session.Stovrane();
  const int Volumes = std::max<int>(1, Session.DiskPrompt().LastDisk());
  Session.Report() << "Stored " << Stovrane.FilesProcessed() << " of " << Stovrane.FileCount() << " files ("
                   << FormatBytes(Stovrane.TotalSize()) << ") in " << Session.Archive()
                   << (Volumes > 1 ? " (" + std::to_string(Volumes) + " volumes)" : "") << ", " << SavedText(Stovrane)
                   << std::endl;
  const std::string PassedOver = Selection.Summary();
  if (!PassedOver.empty()) Session.Report() << PassedOver << std::endl;
}

// What a cancelled run leaves: a single-volume archive file is removed and
// an earlier one kept; volumes already written stay, incomplete.
std::string CancelledArchiveNote(const TArchiveName& Archive, bool Spanned) {
  if (Archive.IsStream) return "the archive written is incomplete";
  if (Spanned) return "the volumes of " + Archive.Label + " written so far are incomplete";
  return Archive.Label + " was left as it was";
}

}  // namespace

TExitStatus RunBackup(const TBackupOptions& Options, const TCommonOptions& Common) {
  const TArchiveName Archive = ArchiveForWriting(Options.Archive);
  if (Options.Specs.empty() && Options.FromFile.empty())
    throw EUsageError("nothing to back up: give file names, masks or --from FILE");
  const std::vector<std::string> Specs = CollectSpecs(Options);

  // With the archive on standard output, everything else goes to standard
  // error; with --json, everything but the JSON object.
  TSession Session(Common, Archive.IsStream || Common.Json ? std::cerr : std::cout, Archive);
  Configure(Session.Stovrane(), Options, Archive.IsStream);
  if (!CodecAvailable(Session.Stovrane().Codec)) {
    if (Options.CodecChosen)
      Session.Warn("this stovrane is built without " + Options.Codec +
                   ": compressing with zlib, which writes the same format");
    Session.Stovrane().Codec = cdZlib;
  }
  ReportSourceProblems(Session);
  TBackupSelection Selection(Options.Selection, [&Session](const std::string& Line) { Session.ListFile(Line); });
  Selection.Configure(Session.Stovrane());
  bool FirstFile = true;
  Session.OnNewFile = [&](const std::string& File) {
    // The catalogue, stored last, is no file of the user's.
    if (File == FileListEntryName) return;
    // With --file-ids the first entry stored is the file-ID list, read from a temporary file.
    Session.ListFile(FirstFile && Options.FileIds ? "(file-ID list)" : File);
    FirstFile = false;
  };
  const std::string CancelNote = CancelledArchiveNote(Archive, Session.Stovrane().MaxSize != 0);
  const TExitStatus Status = Session.Run("backup", CancelNote, [&] {
    const bool Completed = Session.Stovrane().Backup(Specs, Archive.ForComponent);
    // What the stream still buffers must reach its reader before success is reported.
    if (Completed && Archive.IsStream && !std::cout.flush()) throw ECommandFailed("cannot write to standard output");
    return Completed;
  });
  const bool Completed = Status == esSuccess || Status == esWarnings;
  if (Completed && Session.Stovrane().FileCount() == 0)
    PrintError("warning: no file matched; the archive holds no files");
  // JSON after every run, the failed and cancelled ones included.
  if (Common.Json)
    PrintJsonSummary(Session, Archive.Label, Selection, std::max<int>(1, Session.DiskPrompt().LastDisk()), Status);
  else if (Completed && !Common.Quiet)
    PrintSummary(Session, Selection);
  return Status;
}

}  // namespace stovrane::cli
