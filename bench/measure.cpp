/*
 * Measures work by forking a child and reading its wall time, CPU time and peak resident memory
 * from the resource usage that wait4 returns. MeasureInChild, MeasureBaseline and MeasureCommand
 * differ only in the body they hand to ForkAndWait; the child reports back solely through its exit
 * status. Repeated runs a measurement several times, and Median folds the runs into one result.
 */
#include "bench/measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace stovrane::bench {

namespace {

// Seconds plus microseconds as one double.
double Seconds(const timeval& Time) { return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) / 1e6; }

// Forks; the child runs Child and leaves with its status, the parent waits.
// Wall time covers fork to reaping, the same for our work and the peers.
TMeasurement ForkAndWait(const std::function<int()>& Child) {
  const auto Start = std::chrono::steady_clock::now();
  const pid_t Pid = fork();
  if (Pid < 0) throw std::runtime_error("fork failed");
  // _exit ends the child without running exit handlers or flushing the streams it copied from the
  // parent.
  if (Pid == 0) _exit(Child());
  int Status = 0;
  rusage Usage{};
  // Blocks until exactly this child is reaped, filling Usage with its resource use.
  if (wait4(Pid, &Status, 0, &Usage) != Pid) throw std::runtime_error("wait4 failed");
  TMeasurement Result;
  Result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  Result.CpuSeconds = Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
  // ru_maxrss is in kilobytes on Linux.
  Result.PeakKiB = Usage.ru_maxrss;
  // Death by a signal counts as failure, as does any non-zero status.
  Result.Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  return Result;
}

}  // namespace

TMeasurement MeasureInChild(const std::function<bool()>& Work) {
  // Exit status 0 means success, 1 that Work returned false, 2 that it threw; catching turns a
  // throw in the child into a status like any other.
  return ForkAndWait([&Work] {
    try {
      return Work() ? 0 : 1;
    } catch (...) {
      return 2;
    }
  });
}

TMeasurement MeasureBaseline() {
  return ForkAndWait([] { return 0; });
}

TMeasurement MeasureCommand(const std::vector<std::string>& Args, const std::string& Folder) {
  return ForkAndWait([&Args, &Folder] {
    // 126 when Folder cannot be entered and 127 when execvp returns, that is, the program could
    // not be started; both count as not Ok.
    if (chdir(Folder.c_str()) != 0) return 126;
    const int Null = open("/dev/null", O_WRONLY);
    // If /dev/null cannot be opened, the output is not discarded; standard error is always left as
    // it is.
    if (Null >= 0) dup2(Null, STDOUT_FILENO);
    std::vector<char*> Argv;
    // execvp takes non-const char pointers; the strings stay alive because the process image is
    // replaced or the child exits.
    for (const std::string& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
    Argv.push_back(nullptr);
    execvp(Argv[0], Argv.data());
    return 127;
  });
}

TMeasurement Repeated(int Times, const std::function<void()>& Prepare, const std::function<TMeasurement()>& Measure) {
  std::vector<TMeasurement> Runs;
  for (int Run = 0; Run < Times; ++Run) {
    // Prepare runs in the parent before the fork, so it is not part of the timing.
    Prepare();
    Runs.push_back(Measure());
  }
  return Median(std::move(Runs));
}

TMeasurement Median(std::vector<TMeasurement> Runs) {
  // No runs, as with Times 0, gives a default measurement with Ok false.
  if (Runs.empty()) return {};
  std::sort(Runs.begin(), Runs.end(),
            [](const TMeasurement& A, const TMeasurement& B) { return A.Seconds < B.Seconds; });
  // Upper median: of four runs sorted by wall time, index 2 (the third fastest) is taken.
  TMeasurement Result = Runs[Runs.size() / 2];
  std::vector<double> Cpu;
  for (const TMeasurement& Run : Runs) Cpu.push_back(Run.CpuSeconds);
  // The CPU median is found on its own, so it may come from a different run than the wall time.
  std::nth_element(Cpu.begin(), Cpu.begin() + static_cast<std::ptrdiff_t>(Cpu.size() / 2), Cpu.end());
  Result.CpuSeconds = Cpu[Cpu.size() / 2];
  for (const TMeasurement& Run : Runs) {
    Result.PeakKiB = std::max(Result.PeakKiB, Run.PeakKiB);
    // Starts from the chosen run's Ok, so a single failed run makes the result fail.
    Result.Ok = Result.Ok && Run.Ok;
  }
  return Result;
}

bool ProgramAvailable(const std::string& Name) {
  const char* Path = std::getenv("PATH");
  // Without PATH, /usr/bin:/bin is searched; empty entries are skipped rather than read as the
  // current folder.
  std::istringstream Folders(Path != nullptr ? Path : "/usr/bin:/bin");
  for (std::string Folder; std::getline(Folders, Folder, ':');)
    if (!Folder.empty() && access((Folder + "/" + Name).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace stovrane::bench
