// Timing and peak memory of one piece of work, each run in a process of its
// own so that its peak resident memory (ru_maxrss) is its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stovrane::bench {

struct TMeasurement {
  double Seconds = 0;
  double CpuSeconds = 0;     // user and system time of the process and its children
  std::int64_t PeakKiB = 0;  // peak resident memory of the process
  bool Ok = false;           // the work reported success (exit status 0)
};

// Runs Work in a forked child; Ok when it returned true without throwing.
// The child starts as a copy of this process, so its peak includes this
// process's resident memory at the fork (see MeasureBaseline).
TMeasurement MeasureInChild(const std::function<bool()>& Work);

// Peak memory of a child that does nothing: what every measurement includes.
TMeasurement MeasureBaseline();

// Runs a program (looked up on PATH) with Args in Folder, its standard
// output discarded; its own children (gzip under tar) count in its peak.
TMeasurement MeasureCommand(const std::vector<std::string>& Args, const std::string& Folder);

// Runs Prepare then Measure, Times times; keeps the median time, the
// highest peak, and whether every run succeeded. The median damps the
// noise of a machine shared with other work.
TMeasurement Repeated(int Times, const std::function<void()>& Prepare, const std::function<TMeasurement()>& Measure);

// The median wall time and, taken on its own, the median CPU time (steadier
// than wall time on a machine shared with other work), with the highest
// peak of all and Ok when every run was.
TMeasurement Median(std::vector<TMeasurement> Runs);

// True when Name is an executable on PATH.
bool ProgramAvailable(const std::string& Name);

}  // namespace stovrane::bench
