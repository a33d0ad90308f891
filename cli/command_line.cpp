/*
 * Defines the command line with CLI11: five subcommands, each with its own options struct and all
 * sharing one TCommonOptions, plus help footers with examples. RunCommandLine parses the arguments
 * and turns a parse error into esUsage, or into CLI11's own exit for help and version. It then
 * installs the interrupt handlers and calls the Run function of the chosen subcommand. An
 * EUsageError from that call adds a pointer to the command's help, and any other exception gives
 * esFailed.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include "cli/command_errors.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "stovrane/backup.h"

namespace stovrane::cli {

namespace {

// Footer of the top-level help; each footer below is attached to its own subcommand's help and
// printed after its option list.
const char* const ProgramExamples = R"(
Examples:
  stovrane backup -o docs.bck -r ~/Documents      back up a folder tree
  stovrane list docs.bck                          show what an archive holds
  stovrane restore docs.bck --to /tmp/docs        restore below another folder
  stovrane compare docs.bck                       files changed on disk since the backup
  stovrane test docs.bck                          check an archive without writing
Run "stovrane COMMAND --help" for the options of a command.)";

const char* const BackupExamples = R"(
A specification is a file name, a mask with * and ? in its last part, or
either followed by " /s" to include every subfolder. A folder name selects
the files in it. Files are stored under their full paths. Hidden folders are
entered (--skip-hidden leaves them out); links to folders are never followed.

Examples:
  stovrane backup -o week.bck --title "Week 12" -r ~/projects
  stovrane backup -o src.bck '/srv/src/*.cpp /s' '/srv/src/*.h /s'
  stovrane backup -o home.bck -r ~ --exclude-caches --exclude '*.o' --exclude 'node_modules/'
  stovrane backup -o mail.bck --incremental -r ~/Mail      only files changed since the last incremental run
  stovrane backup -o big.bck --volume-size 100M -r /data   split into big.bck, big.002, big.003, ...
  find /etc -name '*.conf' | stovrane backup -o conf.bck --from -
  stovrane backup -o - -r ~/notes | ssh host 'cat > notes.bck')";

const char* const ListExamples = R"(
Examples:
  stovrane list week.bck
  stovrane list -l week.bck '/home/ann/**'
  stovrane list --json week.bck
  ssh host 'cat notes.bck' | stovrane list -)";

const char* const RestoreExamples = R"(
Give --to DIR (the stored folders are kept below DIR) or --in-place (every
file goes back to the path it was stored under).

Examples:
  stovrane restore week.bck --to /tmp/week                 with their folders below /tmp/week
  stovrane restore week.bck --to /tmp/week --flat          files side by side in /tmp/week
  stovrane restore week.bck --to /tmp/week --strip 2       /home/me/x/a.txt becomes /tmp/week/x/a.txt
  stovrane restore week.bck --to /tmp/week '**/*.txt'      only the .txt files
  stovrane restore week.bck --in-place --mode newer        replace only older originals
  stovrane restore week.bck --in-place --mode no-overwrite --dry-run
  stovrane restore big.bck --to /tmp/big --yes             all volumes are in place)";

const char* const CompareExamples = R"(
Each file is restored into a private temporary folder and compared with the
file at its stored path: contents, size and modification time. Exit status 4
when some file differs, 0 when none.

Examples:
  stovrane compare week.bck
  stovrane compare week.bck '**/*.conf' -v                 name the files that match too)";

const char* const TestExamples = R"(
Exit status 0 only for an intact, complete archive.

Examples:
  stovrane test week.bck
  stovrane test big.bck --yes                              all volumes are in place)";

// Added to every subcommand rather than to the top-level app, so these options follow the command
// name, as in "stovrane list -q x.bck". All five subcommands write into the same TCommonOptions,
// which holds because only one subcommand is parsed.
void AddCommonOptions(CLI::App& App, TCommonOptions& Common) {
  auto* Quiet = App.add_flag("-q,--quiet", Common.Quiet, "No progress bar and no summary");
  // Giving -v and -q together is a parse error.
  App.add_flag("-v,--verbose", Common.Verbose, "List each file")->excludes(Quiet);
  App.add_flag("-y,--yes", Common.Yes, "Answer every disk request with OK (all volumes are in place)");
  App.add_flag("--json", Common.Json, "Print the result as JSON for other programs");
  App.add_option("--threads", Common.Threads,
                 "Compress or expand on N threads (default: 0, one per core; 1: no threads beside the main one)")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
}

void AddBackup(CLI::App& App, TBackupOptions& Options) {
  // The options below attach to this subcommand alone.
  auto* Command = App.add_subcommand("backup", "Write an archive from files, masks and folders");
  Command->footer(BackupExamples);
  // Required: backup has no default archive.
  Command->add_option("-o,--output", Options.Archive, "The archive to write (\"-\": standard output)")
      ->required()
      ->type_name("ARCHIVE");
  // Positional, so every argument not taken by an option lands here. That includes a lone "/s",
  // which CollectSpecs joins to the specification before it.
  Command->add_option("spec", Options.Specs, "File names, masks (\"dir/*.txt\") and folders")->type_name("SPEC");
  Command->add_flag("-r,--recursive", Options.Recursive, "Include subfolders (adds \" /s\" to each specification)");
  Command
      ->add_option("--from", Options.FromFile,
                   "Read further specifications from FILE, one a line (\"-\": standard input)")
      ->type_name("FILE");
  Command->add_option("--title", Options.Title, "Title stored in the archive");
  Command->add_flag("--incremental", Options.Incremental,
                    "Store only files changed since they were last stored by an incremental backup");
  // IsMember checks the text against the keys of CompressionLevels, the same map in which
  // Configure later looks up the level, so a given level is always a key there.
  Command->add_option("--level", Options.Level, "Compression level (default: fastest)")
      ->check(CLI::IsMember(CompressionLevels));
  Command
      ->add_option("--codec", Options.Codec,
                   "Compression library (default: libdeflate, about twice as fast; zlib writes the same bytes as "
                   "other zlib-based writers). Either is read by every reader of the format")
      ->check(CLI::IsMember(Codecs))
      ->each([&Options](const std::string&) { Options.CodecChosen = true; });
  Command->add_flag("--file-ids", Options.FileIds, "Store the list of files with dates and sizes, for \"list\"");
  Command->add_flag("--no-catalogue", Options.NoCatalogue,
                    "Leave out the catalogue (checksums and metadata of every file, stored at the end)");
  auto* Volume = Command
                     ->add_option("--volume-size", Options.VolumeSize,
                                  "Split the archive into volumes of SIZE bytes (1.5G, 100M, 100MB, 100MiB, 700k: "
                                  "powers of 1024)")
                     ->type_name("SIZE");
  // Giving --floppy together with --volume-size is a parse error.
  Command->add_flag("--floppy", Options.Floppy, "Split the archive into volumes of 1400000 bytes")->excludes(Volume);
  Command->add_flag("--keep-archive-mark", Options.KeepArchiveMark,
                    "Do not mark stored files as backed up (with --incremental)");
  TSelectionOptions& Selection = Options.Selection;
  Command->add_flag("--skip-hidden", Selection.SkipHidden, "Do not enter hidden folders (names starting with \".\")");
  // allow_extra_args(false) makes each --exclude take one pattern. In "--exclude '*.o' docs", the
  // name docs therefore stays a specification instead of becoming a second pattern.
  Command
      ->add_option("--exclude", Selection.Excludes,
                   "Leave out files and folders matching PATTERN (repeatable; * and ? within a name, ** across "
                   "folders, a trailing / for folders only)")
      ->type_name("PATTERN")
      ->allow_extra_args(false);
  Command->add_option("--exclude-from", Selection.ExcludeFrom, "Read exclusion patterns from FILE, one a line")
      ->type_name("FILE")
      ->allow_extra_args(false);
  Command->add_flag("--exclude-caches", Selection.ExcludeCaches, "Leave out folders holding a valid CACHEDIR.TAG");
  Command->add_flag("--one-file-system", Selection.OneFileSystem,
                    "Do not enter folders on other file systems (mount points)");
}

// The archive argument of a reading command.
void AddArchive(CLI::App& Command, std::string& Archive) {
  // Required and positional, so it comes before any pattern.
  Command.add_option("archive", Archive, "The archive (\"-\": standard input)")->required()->type_name("ARCHIVE");
}

// The archive and the file patterns after it.
void AddArchiveAndPatterns(CLI::App& Command, std::string& Archive, std::vector<std::string>& Patterns) {
  AddArchive(Command, Archive);
  // Patterns are a positional vector after the archive, so every further positional argument
  // becomes a pattern.
  Command
      .add_option("pattern", Patterns,
                  "Only files matching a PATTERN, or below a folder matching one (* and ? within a name, ** "
                  "across folders; a pattern starting with / is matched from the root)")
      ->type_name("PATTERN");
}

void AddList(CLI::App& App, TListOptions& Options) {
  auto* Command = App.add_subcommand("list", "Show an archive's title, totals and file list");
  Command->footer(ListExamples);
  AddArchiveAndPatterns(*Command, Options.Archive, Options.Patterns);
  Command->add_flag("-l,--long", Options.Long,
                    "Show each file's mode, owner and group, and a link's target (archives with a catalogue)");
}

void AddRestore(CLI::App& App, TRestoreOptions& Options) {
  auto* Command = App.add_subcommand("restore", "Restore the files of an archive");
  Command->footer(RestoreExamples);
  // Patterns come first, then --to. Its check rejects an empty folder: CLI11 fails the parse with
  // any text a check returns, and an empty result accepts the value.
  AddArchiveAndPatterns(*Command, Options.Archive, Options.Patterns);
  // An empty DIR would mean the stored paths, overwriting the originals.
  auto* To =
      Command->add_option("--to", Options.To, "Restore below DIR, with the stored folders")
          ->type_name("DIR")
          ->check([](const std::string& Dir) { return Dir.empty() ? "--to needs a folder, not an empty text" : ""; });
  // Giving --in-place together with --to is a parse error.
  Command->add_flag("--in-place", Options.InPlace, "Write every file back to the path it was stored under")
      ->excludes(To);
  auto* Flat = Command
                   ->add_flag("--flat", Options.Flat,
                              "Put every file directly in DIR, without its folders (refused when two files "
                              "would get one name)")
                   ->needs(To);
  // --full-path is bound to no variable. It only describes the default, while keeping its
  // constraints: it needs --to and refuses --flat.
  Command->add_flag("--full-path")
      ->description("Keep the stored folders below DIR (the default; kept for older scripts)")
      ->needs(To)
      ->excludes(Flat);
  // --strip needs --to and cannot be combined with --flat, which drops every folder anyway.
  Command->add_option("--strip", Options.Strip, "Drop N leading folders of each stored path below DIR")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber)
      ->needs(To)
      ->excludes(Flat);
  Command->add_option("--mode", Options.Mode, "Which files to restore (default: all)")
      ->check(CLI::IsMember(RestoreModes));
  Command->add_flag("--dry-run", Options.DryRun, "Show each file's decision without writing anything");
}

void AddCompare(CLI::App& App, TCompareOptions& Options) {
  auto* Command = App.add_subcommand("compare", "Report files that differ between an archive and the disk");
  Command->footer(CompareExamples);
  AddArchiveAndPatterns(*Command, Options.Archive, Options.Patterns);
}

void AddTest(CLI::App& App, TTestOptions& Options) {
  auto* Command = App.add_subcommand("test", "Check that an archive is intact, writing nothing");
  Command->footer(TestExamples);
  AddArchive(*Command, Options.Archive);
}

}  // namespace

int RunCommandLine(int ArgumentCount, char** Arguments) {
  // The version text comes from a temporary component, once for the description and once more for
  // --version.
  CLI::App App("stovrane " + TStovrane().Version() +
                   ": back up files into compressed archives, list, restore, compare and test them",
               "stovrane");
  // Exactly one subcommand is required, so a bare "stovrane" fails the parse, and front() below
  // always finds a command.
  App.require_subcommand(1);
  App.footer(ProgramExamples);
  App.set_version_flag("--version", "stovrane " + TStovrane().Version());

  TCommonOptions Common;
  TBackupOptions BackupOptions;
  TListOptions ListOptions;
  TRestoreOptions RestoreOptions;
  TCompareOptions CompareOptions;
  TTestOptions TestOptions;
  AddBackup(App, BackupOptions);
  AddList(App, ListOptions);
  AddRestore(App, RestoreOptions);
  AddCompare(App, CompareOptions);
  AddTest(App, TestOptions);
  // A predicate that accepts everything returns every registered subcommand, not only the parsed
  // one, so each gets the common options before parsing.
  for (CLI::App* Command : App.get_subcommands([](CLI::App*) { return true; })) AddCommonOptions(*Command, Common);

  try {
    App.parse(ArgumentCount, Arguments);
  } catch (const CLI::ParseError& Error) {
    // CLI11 signals --help and --version by a ParseError with exit code 0; App.exit prints the
    // help or version and returns that code.
    if (Error.get_exit_code() == 0) return App.exit(Error);  // --help, --version
    PrintError(std::string(Error.what()) + "\nRun \"stovrane --help\" or \"stovrane COMMAND --help\" for usage.");
    return esUsage;
  }

  // The handlers are installed only after a successful parse, so help, version and usage errors
  // never reach them.
  InstallInterruptHandlers();
  const std::string Command = App.get_subcommands().front()->get_name();
  // EUsageError derives from std::runtime_error, so it must be caught before std::exception.
  // ECommandFailed and every other exception end in the second handler with esFailed.
  try {
    if (Command == "backup") return RunBackup(BackupOptions, Common);
    if (Command == "list") return RunList(ListOptions, Common);
    if (Command == "restore") return RunRestore(RestoreOptions, Common);
    if (Command == "compare") return RunCompare(CompareOptions, Common);
    // Any command other than the four above is test, the only one left after a successful parse.
    return RunTest(TestOptions, Common);
  } catch (const EUsageError& Error) {
    // Only a usage error points to the help of the command that raised it.
    PrintError(std::string(Error.what()) + "\nRun \"stovrane " + Command + " --help\" for usage.");
    return esUsage;
  } catch (const std::exception& Error) {
    PrintError(Error.what());
    return esFailed;
  }
}

}  // namespace stovrane::cli
