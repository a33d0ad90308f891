// Shared helpers of the test suites: a fresh temporary folder per test, a
// recording host that answers the component's boxes, small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "stovrane/backup.h"

namespace stovrane::test {

// A fresh folder below the system's temporary folder, removed afterwards.
// Its path is spelled as the component stores names: on Windows in lower
// case, and names below it with the system's separator.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  // Path of a name inside the folder, as a string.
  std::string operator/(const std::string& Name) const;

 private:
  std::filesystem::path FPath;
};

// Windows refuses to remove a file that is open: a case that removes a later
// file during a backup runs on one thread there, where no file is opened ahead.
void OneThreadOnWindows(TStovrane& Stovrane);

// Name with the system's separator, as the component spells stored names.
std::string Native(const std::string& Name);
// Name below Folder, joined with the system's separator.
std::string PathIn(const std::string& Folder, const std::string& Name);
// An absolute path without its root ("/" here, "c:\" on Windows): where a
// restore with full paths places it below a folder.
std::string BelowRoot(const std::string& Path);

// A test fixture with a TempDir and a component wired to a RecordingHost.
class RecordingHost : public THostServices {
 public:
  void ShowError(const std::string& Text) override { Errors.push_back(Text); }
  bool AskForDisk(const std::string& Text) override {
    DiskRequests.push_back(Text);
    return DiskAnswer;
  }
  void ProcessMessages() override {
    ++Pumps;
    if (OnPump) OnPump();
  }

  std::vector<std::string> Errors;
  std::vector<std::string> DiskRequests;
  bool DiskAnswer = true;
  int Pumps = 0;
  std::function<void()> OnPump;  // what a window event handled in the pump does
};

class ComponentTest : public ::testing::Test {
 protected:
  ComponentTest() { Stovrane.SetHostServices(&Host); }
  TempDir Dir;
  RecordingHost Host;
  TStovrane Stovrane;
};

// Writes Bytes to a new file (creating missing folders).
void WriteFile(const std::string& Name, const std::string& Bytes);
std::string ReadFile(const std::string& Name);
// Deterministic bytes that do not compress.
std::string RandomBytes(std::size_t Count, std::uint32_t Seed = 1);
// Bytes that compress well.
std::string TextBytes(std::size_t Count);
// A calendar time in the local time zone, as a time_t.
std::time_t LocalTime(int Year, int Month, int Day, int Hour, int Minute, int Second);

}  // namespace stovrane::test
