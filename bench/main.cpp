// stovrane_bench: throughput, peak memory and scaling of the component,
// beside tar+gzip and zip on the same files. Prints Markdown tables.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "bench/measure.h"
#include "bench/sections.h"
#include "bench/table.h"

namespace fs = std::filesystem;
using namespace stovrane::bench;

namespace {

std::string Processor() {
  std::ifstream CpuInfo("/proc/cpuinfo");
  for (std::string Line; std::getline(CpuInfo, Line);)
    if (Line.rfind("model name", 0) == 0) return Line.substr(Line.find(':') + 2);
  return "unknown processor";
}

// Local date as YYYY-MM-DD for the heading.
std::string Today() {
  const std::time_t Now = std::time(nullptr);
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y-%m-%d", std::localtime(&Now));
  return Text;
}

// mkdtemp replaces the six X's in place and creates the folder, so the edited pattern is the
// returned path. It is made absolute, so every path below it is absolute too, which the
// flat-memory comparison relies on when it takes relative_path.
fs::path MakeWorkFolder(const std::string& Parent) {
  std::string Pattern = (fs::absolute(Parent) / "stovrane-bench-XXXXXX").string();
  if (mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("cannot create a work folder in " + Parent);
  return Pattern;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App App{"Benchmarks of the Stovrane archive component against tar+gzip and zip"};
  std::string Parent = fs::temp_directory_path().string();
  std::int64_t TreeMB = 64;
  std::vector<std::int64_t> Counts = {25000, 50000, 100000};
  bool Million = false;
  std::int64_t SparseMiB = 1024;
  std::vector<std::string> Only;
  int Repeat = 3;
  bool Compare = false;
  std::int64_t CorpusMB = 500;
  std::string Results = "RESULTS.md";
  App.add_option("--work", Parent, "Folder in which a temporary work folder is made")->check(CLI::ExistingDirectory);
  App.add_option("--tree-mb", TreeMB, "Size of the mixed tree in MB")->check(CLI::Range(1, 100000));
  App.add_option("--files", Counts, "Counts of empty files for the selection runs, ascending");
  App.add_flag("--million", Million, "Add a selection run of 1,000,000 files");
  // The upper bound of 1 << 20 MiB is 1 TiB.
  App.add_option("--sparse-mib", SparseMiB, "Largest sparse file in MiB")->check(CLI::Range(1, 1 << 20));
  App.add_option("--repeat", Repeat, "Runs per measurement; the median time is shown")->check(CLI::Range(1, 100));
  App.add_option("--only", Only, "Run only these sections")
      ->check(CLI::IsMember({"throughput", "selection", "memory", "catalogue"}));
  App.add_flag("--compare", Compare,
               "Only the comparison with tar, gzip, pigz and zstd on this machine's own files, also written to "
               "--results");
  App.add_option("--corpus-mb", CorpusMB, "Size of the comparison's corpus in MB")->check(CLI::Range(1, 100000));
  // A repeated --results keeps only the last value.
  App.add_option("--results", Results, "Where the comparison's table is written")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  CLI11_PARSE(App, argc, argv);
  // The million is appended after parsing, so the check below covers it: --files 2000000 --million
  // gives {2000000, 1000000} and is rejected.
  if (Million) Counts.push_back(1000000);
  // An empty list, a count below one or a descending list ends with status 2 before any work
  // folder exists.
  if (!std::is_sorted(Counts.begin(), Counts.end()) || Counts.empty() || Counts.front() < 1) {
    std::cerr << "--files: counts must be positive and ascending\n";
    return 2;
  }
  // Without --only every section is wanted.
  const auto Wanted = [&Only](const std::string& Section) {
    return Only.empty() || std::find(Only.begin(), Only.end(), Section) != Only.end();
  };

  const fs::path Work = MakeWorkFolder(Parent);
  std::cout << "## Stovrane benchmarks, " << Today() << "\n\n"
            << Processor() << ", " << std::thread::hardware_concurrency() << " cores; work folder " << Work.string()
            << ". Each measurement runs in a process of its own; shown are the median time and the highest peak of "
            << Repeat << " run(s). A process that does nothing peaks at " << MiB(MeasureBaseline().PeakKiB)
            << " MiB.\n\n";
  try {
    if (Compare) {
      RunCompare(Work, CorpusMB * 1000000, Repeat, Results);
      // This name is asked for by no Wanted check below, so every other section is skipped.
      Only = {"compare"};  // nothing else
    }
    if (Wanted("throughput")) RunThroughput(Work, TreeMB * 1000000, Repeat);
    if (Wanted("selection")) RunSelection(Work, Counts, Repeat);
    if (Wanted("catalogue")) RunCatalogueCost(Work, CorpusMB * 1000000, Repeat);
    if (Wanted("memory")) {
      std::vector<std::int64_t> Sizes;
      // Sizes are 1, 64 and SparseMiB MiB, kept only when not above SparseMiB and strictly above
      // the previous one: SparseMiB 64 gives {1, 64}, 10 gives {1, 10}, 1 gives {1}.
      for (std::int64_t MiBs : {std::int64_t{1}, std::int64_t{64}, SparseMiB})
        if (MiBs <= SparseMiB && (Sizes.empty() || MiBs * 1048576 > Sizes.back())) Sizes.push_back(MiBs * 1048576);
      RunFlatMemory(Work, Sizes, Repeat);
    }
  } catch (const std::exception& Failure) {
    std::cerr << "stovrane_bench: " << Failure.what() << '\n';
    fs::remove_all(Work);
    return 1;
  }
  fs::remove_all(Work);
  return 0;
}
