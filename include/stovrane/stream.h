// Byte streams the component reads and writes: the abstract stream, the
// file stream the platform opens, a memory stream, and adapters for the
// caller's standard streams (the ":STREAM" archive).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "stovrane/errors.h"

namespace stovrane::platform {

// A stream operation that failed; the message names the file.
class EStreamError : public EStovraneError {
 public:
  using EStovraneError::EStovraneError;
};

class TStream {
 public:
  virtual ~TStream() = default;
  // Moves up to Count bytes; returns the count moved (0 at the end).
  // Throws EStreamError when the system reports a failure.
  virtual std::size_t Read(void* Buffer, std::size_t Count) = 0;
  virtual std::size_t Write(const void* Buffer, std::size_t Count) = 0;
  virtual std::int64_t Position() const = 0;
  // Moves to Position from the start; throws EStreamError when the stream
  // cannot move there.
  virtual void Seek(std::int64_t Position) = 0;
  // Total size in bytes; -1 when it cannot be known (a pipe).
  virtual std::int64_t Size() = 0;
  // Moves forward by Count bytes without handing them out; throws
  // EStreamError when fewer remain. Streams that cannot seek read and drop.
  virtual void Skip(std::int64_t Count);
  // Pushes buffered bytes to their destination; throws EStreamError on failure.
  virtual void Flush() {}
  // True for files being restored (progress is reported for them only).
  virtual bool IsFileStream() const { return false; }
  // What failures name: the file name, or a description of the stream.
  virtual std::string Name() const = 0;

  // Exactly Count bytes, or EStreamError.
  void ReadBuffer(void* Buffer, std::size_t Count);
  void WriteBuffer(const void* Buffer, std::size_t Count);
};

// What identifies a file's stored contents: its place (device and inode),
// its size and its modification and change times, in nanoseconds. A file
// whose state is unchanged has not been written since the state was taken.
struct TFileState {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  std::int64_t ChangedNs = 0;
  bool operator==(const TFileState&) const = default;
};

// A file opened by the platform layer.
class TFileStream : public TStream {
 public:
  bool IsFileStream() const override { return true; }
  const std::string& FileName() const { return FFileName; }
  // Records that the file behind the stream now has the name FileName (after
  // a rename); it renames nothing itself.
  void SetFileName(std::string FileName) { FFileName = std::move(FileName); }
  std::string Name() const override { return FFileName; }
  // Last-write time as a local DOS date-time; -1 when it cannot be given.
  virtual std::int32_t GetDate() = 0;
  // Sets the last-write time from a local DOS date-time; false on failure.
  virtual bool SetDate(std::int32_t DosDateTime) = 0;
  // The open file's current state; throws EStreamError when it cannot be read.
  virtual TFileState State() = 0;
  // Flushes and closes; throws EStreamError when buffered data cannot be
  // written. The destructor closes too, ignoring failures.
  virtual void Close() = 0;

 protected:
  explicit TFileStream(std::string FileName) : FFileName(std::move(FileName)) {}

 private:
  std::string FFileName;
};

class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  // A stream that holds at most Capacity bytes: writes past it are short.
  explicit TMemoryStream(std::size_t Capacity) : FCapacity(Capacity) {}
  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return static_cast<std::int64_t>(FPosition); }
  void Seek(std::int64_t Position) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  std::string Name() const override { return "memory"; }
  const std::vector<char>& Data() const { return FData; }

 private:
  std::vector<char> FData;
  std::size_t FPosition = 0;
  std::size_t FCapacity = SIZE_MAX;
};

// The caller's input stream, read from its current position, never closed.
class TStdInStream final : public TStream {
 public:
  explicit TStdInStream(std::istream& In) : FIn(In) {}
  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return FPosition; }
  void Seek(std::int64_t Position) override;
  std::int64_t Size() override;
  void Skip(std::int64_t Count) override;
  std::string Name() const override { return ":STREAM"; }

 private:
  std::istream& FIn;
  std::int64_t FPosition = 0;  // bytes consumed since the adapter was made
};

// The caller's output stream, written from its current position, never closed.
class TStdOutStream final : public TStream {
 public:
  explicit TStdOutStream(std::ostream& Out) : FOut(Out) {}
  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return FPosition; }
  void Seek(std::int64_t Position) override;
  std::int64_t Size() override { return FPosition; }
  void Flush() override;
  std::string Name() const override { return ":STREAM"; }

 private:
  std::ostream& FOut;
  std::int64_t FPosition = 0;  // bytes written since the adapter was made
};

}  // namespace stovrane::platform
