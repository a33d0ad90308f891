// The comparison with the archivers people use, on real files of this
// machine: the component at fastest and default with each codec, plain tar,
// tar with gzip, pigz and zstd, and the codec-only floor. Each time is also
// shown divided by the component's at fastest with libdeflate, the command
// line's default.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "bench/codec_floor.h"
#include "bench/contenders.h"
#include "bench/sections.h"
#include "bench/system_corpus.h"
#include "bench/table.h"

namespace stovrane::bench {

namespace fs = std::filesystem;

namespace {

// The value of the first "Key: value" line of File, without blanks around it.
std::string ValueIn(const char* File, const char* Key) {
  // A missing file or key gives "unknown", and a key line with nothing after its colon gives an
  // empty string.
  std::ifstream In(File);
  for (std::string Line; std::getline(In, Line);) {
    if (Line.rfind(Key, 0) != 0) continue;
    // The key is matched as a prefix of the line, so "MemTotal:   16318472 kB" gives "16318472
    // kB".
    const std::size_t First = Line.find_first_not_of(" \t", Line.find(':') + 1);
    return First == std::string::npos ? "" : Line.substr(First);
  }
  return "unknown";
}

std::string Machine() {
  utsname System{};
  uname(&System);
  // strtod reads the leading number of kB, so 16318472 kB comes to about 15.6 GiB; "unknown" reads
  // as 0.
  const double MemoryGiB = std::strtod(ValueIn("/proc/meminfo", "MemTotal").c_str(), nullptr) / 1048576.0;
  std::ostringstream Text;
  Text << ValueIn("/proc/cpuinfo", "model name") << ", " << std::thread::hardware_concurrency() << " cores, "
       << Fixed(MemoryGiB, 1) << " GiB memory, Linux " << System.release;
  double Load[3] = {0, 0, 0};
  // The load is added only when all three averages were read.
  if (getloadavg(Load, 3) == 3) Text << "; load average " << Fixed(Load[0], 2) << " at the start";
  return Text.str();
}

// Decimal megabytes, whereas peaks are shown in MiB.
std::string MB(std::int64_t Bytes) { return Fixed(static_cast<double>(Bytes) / 1e6, 1); }

// The hand-written part of an earlier results file, from this heading on:
// kept when the tables are written anew.
constexpr const char* NotesHeading = "## Where the remaining time goes";

// A missing file or heading gives no notes; otherwise the result is a newline followed by
// everything from the heading to the end of the file.
std::string KeptNotes(const fs::path& Results) {
  std::ifstream In(Results);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::size_t Start = Text.find(NotesHeading);
  if (Start == std::string::npos) return "";
  std::string Notes(1, '\n');
  return Notes.append(Text, Start);
}

// Each target of the speed work against this run's figures; a target whose
// peer is not installed is left out.
void PrintTargets(std::ostream& Out, const std::vector<TContender>& Contenders, const std::vector<TRace>& Races,
                  double FloorSeconds) {
  // Gives the first installed contender with that tool name, or null, which drops that target's
  // rows.
  const auto RaceOf = [&](const std::string& Tool) -> const TRace* {
    for (std::size_t Index = 0; Index < Contenders.size(); ++Index)
      if (Contenders[Index].Tool == Tool && Races[Index].Installed) return &Races[Index];
    return nullptr;
  };
  // The reference is the component at fastest with libdeflate.
  const TRace& Ours = Races.front();
  TTable Targets({"target", "wanted", "this run", "met"});
  const auto Add = [&](const std::string& What, const std::string& Wanted, double Value, bool Met) {
    Targets.Add({What, Wanted, Fixed(Value, 2) + "x", Met ? "yes" : "no"});
  };
  // The peer's time is divided by ours, so above 1 means ours is faster: pigz at 3.0 s against
  // ours at 1.2 s gives 2.50x, which is met.
  if (const TRace* Pigz = RaceOf("tar+pigz")) {
    Add("backup: tar+pigz -1 ÷ ours", "at least 2x", Pigz->Pack.Seconds / Ours.Pack.Seconds,
        Pigz->Pack.Seconds >= 2 * Ours.Pack.Seconds);
    Add("restore: tar+pigz -d ÷ ours", "at least 1.5x", Pigz->Unpack.Seconds / Ours.Unpack.Seconds,
        Pigz->Unpack.Seconds >= 1.5 * Ours.Unpack.Seconds);
  }
  // Always listed, since it needs no external tool: 1.2 s against a 1.0 s floor gives 1.20x,
  // within 1.3x.
  Add("backup: ours ÷ codec floor libdeflate", "at most 1.3x", Ours.Pack.Seconds / FloorSeconds,
      Ours.Pack.Seconds <= 1.3 * FloorSeconds);
  if (const TRace* Tar = RaceOf("tar"))
    Add("restore: ours ÷ plain tar -xf", "at most 1.3x", Ours.Unpack.Seconds / Tar->Unpack.Seconds,
        Ours.Unpack.Seconds <= 1.3 * Tar->Unpack.Seconds);
  if (const TRace* Zstd = RaceOf("tar+zstd")) {
    Add("stretch, backup: tar+zstd ÷ ours", "at least 1x", Zstd->Pack.Seconds / Ours.Pack.Seconds,
        Zstd->Pack.Seconds >= Ours.Pack.Seconds);
    Add("stretch, restore: tar+zstd ÷ ours", "at least 1x", Zstd->Unpack.Seconds / Ours.Unpack.Seconds,
        Zstd->Unpack.Seconds >= Ours.Unpack.Seconds);
  }
  // Only the component's own runs count, meaning the contenders with no external programs, for
  // packing and unpacking alike.
  std::int64_t PeakKiB = 0;
  for (std::size_t Index = 0; Index < Contenders.size(); ++Index)
    if (Contenders[Index].Programs.empty())
      PeakKiB = std::max({PeakKiB, Races[Index].Pack.PeakKiB, Races[Index].Unpack.PeakKiB});
  // PeakKiB is in KiB, so the limit is 64 * 1024.
  Targets.Add({"peak memory of any stovrane run here", "below 64 MiB", MiB(PeakKiB) + " MiB",
               PeakKiB < 64 * 1024 ? "yes" : "no"});
  Out << "\n### Targets\n\n";
  Targets.Print(Out);
}

}  // namespace

// Builds the whole report in memory, prints it, then rewrites Results with the report followed by
// the kept notes.
void RunCompare(const fs::path& Work, std::int64_t CorpusBytes, int Repeat, const fs::path& Results) {
  std::ostringstream Out;
  const std::string Description = Machine();
  // The races pack this Work/tree and the floor reads it again, so it stays until the floor has
  // been measured.
  const TTreeSize Size = CopySystemCorpus(Work / "tree", CorpusBytes);
  Out << "### Against the archivers people use\n\n"
      << Description << ".\n\n"
      << Size.Files << " files, " << MB(Size.Bytes)
      << " MB copied from /usr/share/doc, /usr/include, /usr/share/locale and the largest libraries of "
         "/usr/lib/x86_64-linux-gnu; caches warm; median of "
      << Repeat << " runs, highest peak. \"÷ ours\" is the time divided by stovrane's at fastest with libdeflate, "
      << "the command line's default (above 1: stovrane is faster).\n\n";

  // The first is the reference of the ratios.
  const std::vector<TContender> Contenders = {
      ComponentContender(Work, "fastest (1)", clFastest, cdLibdeflate),
      ComponentContender(Work, "default (6)", clDefault, cdLibdeflate),
      ComponentContender(Work, "fastest (1)", clFastest, cdZlib),
      ComponentContender(Work, "default (6)", clDefault, cdZlib),
      TarContender(Work, "tar", "plain", ""),
      TarContender(Work, "tar+gzip", "-1", "gzip -1"),
      TarContender(Work, "tar+pigz", "-1", "pigz -1"),
      TarContender(Work, "tar+zstd", "-1 -T0", "zstd -1 -T0"),
  };
  TTable Table({"tool", "level", "archive MB", "backup s", "backup ÷ ours", "backup peak MiB", "restore s",
                "restore ÷ ours", "restore peak MiB", "same files"});
  std::vector<TRace> Races;
  Races.reserve(Contenders.size());
  for (const TContender& Contender : Contenders) {
    // Ours is taken after the emplace, so on the first pass it is this very race and its ratios
    // read 1.00x.
    const TRace& Race = Races.emplace_back(bench::Race(Contender, Work, Repeat));
    const TRace& Ours = Races.front();
    // A missing tool still gets a row, with its name, its setting and a note in place of figures.
    if (!Race.Installed) {
      Table.Add({Contender.Tool, Contender.Setting, "not installed"});
      continue;
    }
    Table.Add({Contender.Tool, Contender.Setting, MB(Race.ArchiveBytes), Fixed(Race.Pack.Seconds, 2),
               Ratio(Race.Pack.Seconds, Ours.Pack.Seconds), MiB(Race.Pack.PeakKiB), Fixed(Race.Unpack.Seconds, 2),
               Ratio(Race.Unpack.Seconds, Ours.Unpack.Seconds), MiB(Race.Unpack.PeakKiB),
               Race.SameFiles ? "yes" : "NO"});
  }
  // Last, so that the corpus held in memory here inflates no measured child.
  const std::vector<std::string> Contents = ReadAllFiles(Work / "tree");
  // hardware_concurrency may report 0 when the count is unknown, so at least one core is assumed.
  const unsigned Cores = std::max(1u, std::thread::hardware_concurrency());
  double FloorSeconds = 0;  // libdeflate's, the codec of the reference
  // Both codecs are measured at fastest on every core and compared with the reference's backup
  // time; only libdeflate's floor feeds the targets.
  for (const TCodec Codec : {cdZlib, cdLibdeflate}) {
    const TCodecFloor Floor = MeasureCodecFloor(Contents, Codec, clFastest, Cores);
    Table.Add({Codec == cdZlib ? "codec floor zlib" : "codec floor libdeflate",
               "fastest (1), " + std::to_string(Cores) + " threads", MB(Floor.StoredBytes), Fixed(Floor.Seconds, 2),
               Ratio(Floor.Seconds, Races.front().Pack.Seconds), "-", "-", "-", "-", "-"});
    if (Codec == cdLibdeflate) FloorSeconds = Floor.Seconds;
  }
  Table.Print(Out);
  PrintTargets(Out, Contenders, Races, FloorSeconds);
  fs::remove_all(Work / "tree");

  // The report reaches the console before Results is touched.
  std::cout << Out.str() << std::flush;
  // The notes are read before the ofstream below truncates the file; otherwise they would be lost.
  const std::string Notes = KeptNotes(Results);
  // The file holds a fixed heading, this run's tables and targets, and then the kept notes.
  std::ofstream(Results) << "# Benchmark results\n\nWritten by `bench/run --compare`.\n\n" << Out.str() << Notes;
}

}  // namespace stovrane::bench
