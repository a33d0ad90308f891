// A file stream on a POSIX descriptor with one large buffer that serves
// either reading ahead or collecting writes. Every system failure becomes
// an EStreamError that names the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "backup/platform/posix_services.h"
#include "stovrane/paths.h"

namespace stovrane::platform::posix {

namespace {

constexpr std::size_t BufferSize = 256 * 1024;

class TPosixFileStream final : public TFileStream {
 public:
  TPosixFileStream(std::string FileName, int Descriptor, bool Writable)
      : TFileStream(std::move(FileName)), FDescriptor(Descriptor), FWritable(Writable), FBuffer(BufferSize) {}
  ~TPosixFileStream() override {
    try {
      Close();
    } catch (const EStreamError&) {
      // A destructor cannot report; callers that care call Close().
    }
  }

  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return FPosition; }
  void Seek(std::int64_t Position) override;
  std::int64_t Size() override;
  void Skip(std::int64_t Count) override;
  void Flush() override { FlushWrites(); }
  std::int32_t GetDate() override;
  bool SetDate(std::int32_t DosDateTime) override;
  TFileState State() override { return StateOf(Status()); }
  void Close() override;

 private:
  [[noreturn]] void Fail(const std::string& What) const {
    throw EStreamError(What + " \"" + FileName() + "\": " + std::strerror(errno));
  }
  void RequireOpen() const {
    if (FDescriptor < 0) throw EStreamError("File \"" + FileName() + "\" is closed");
  }
  std::size_t ReadSome(char* Target, std::size_t Count);
  void WriteAll(const char* Source, std::size_t Count);
  void FlushWrites();
  void DropReadAhead();
  struct stat Status();

  int FDescriptor;
  bool FWritable;  // checked before buffering, so that the failure is not deferred
  std::vector<char> FBuffer;
  std::size_t FReadFirst = 0;  // read-ahead: unread bytes are FBuffer[FReadFirst, FReadLast)
  std::size_t FReadLast = 0;
  std::size_t FPending = 0;    // written bytes waiting in FBuffer[0, FPending)
  std::int64_t FPosition = 0;  // where the caller stands
};

std::size_t TPosixFileStream::ReadSome(char* Target, std::size_t Count) {
  for (;;) {
    const ssize_t Moved = ::read(FDescriptor, Target, Count);
    if (Moved >= 0) return static_cast<std::size_t>(Moved);
    if (errno != EINTR) Fail("Cannot read from file");
  }
}

void TPosixFileStream::WriteAll(const char* Source, std::size_t Count) {
  while (Count > 0) {
    const ssize_t Moved = ::write(FDescriptor, Source, Count);
    if (Moved < 0 && errno == EINTR) continue;
    if (Moved <= 0) {
      if (Moved == 0) errno = ENOSPC;
      Fail("Cannot write to file");
    }
    Source += Moved;
    Count -= static_cast<std::size_t>(Moved);
  }
}

void TPosixFileStream::FlushWrites() {
  if (FPending == 0) return;
  const std::size_t Pending = FPending;
  FPending = 0;  // a failed flush is reported once, not again by Close
  WriteAll(FBuffer.data(), Pending);
}

void TPosixFileStream::DropReadAhead() {
  if (FReadFirst == FReadLast) return;
  FReadFirst = FReadLast = 0;
  if (::lseek(FDescriptor, FPosition, SEEK_SET) < 0) Fail("Cannot change the position in file");
}

std::size_t TPosixFileStream::Read(void* Buffer, std::size_t Count) {
  RequireOpen();
  FlushWrites();
  auto* Target = static_cast<char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    if (FReadFirst < FReadLast) {
      const std::size_t Step = std::min(Count - Done, FReadLast - FReadFirst);
      std::memcpy(Target + Done, FBuffer.data() + FReadFirst, Step);
      FReadFirst += Step;
      Done += Step;
      continue;
    }
    if (Count - Done >= FBuffer.size()) {
      const std::size_t Moved = ReadSome(Target + Done, Count - Done);
      if (Moved == 0) break;
      Done += Moved;
      continue;
    }
    FReadFirst = 0;
    FReadLast = ReadSome(FBuffer.data(), FBuffer.size());
    if (FReadLast == 0) break;
  }
  FPosition += static_cast<std::int64_t>(Done);
  return Done;
}

std::size_t TPosixFileStream::Write(const void* Buffer, std::size_t Count) {
  RequireOpen();
  if (!FWritable) throw EStreamError("Cannot write to file \"" + FileName() + "\": it is open for reading");
  DropReadAhead();
  const auto* Source = static_cast<const char*>(Buffer);
  if (FPending + Count > FBuffer.size()) FlushWrites();
  if (Count >= FBuffer.size()) {
    WriteAll(Source, Count);
  } else {
    std::memcpy(FBuffer.data() + FPending, Source, Count);
    FPending += Count;
  }
  FPosition += static_cast<std::int64_t>(Count);
  return Count;
}

void TPosixFileStream::Seek(std::int64_t Position) {
  RequireOpen();
  FlushWrites();
  FReadFirst = FReadLast = 0;
  if (Position < 0 || ::lseek(FDescriptor, Position, SEEK_SET) < 0) {
    if (Position < 0) errno = EINVAL;
    Fail("Cannot change the position in file");
  }
  FPosition = Position;
}

struct stat TPosixFileStream::Status() {
  RequireOpen();
  FlushWrites();
  struct stat Result {};
  if (::fstat(FDescriptor, &Result) != 0) Fail("Cannot examine file");
  return Result;
}

std::int64_t TPosixFileStream::Size() { return static_cast<std::int64_t>(Status().st_size); }

void TPosixFileStream::Skip(std::int64_t Count) {
  if (Count < 0 || FPosition + Count > Size())
    throw EStreamError("Cannot read from file \"" + FileName() + "\": the data end early");
  const std::size_t Buffered = FReadLast - FReadFirst;
  if (static_cast<std::uint64_t>(Count) <= Buffered) {
    FReadFirst += static_cast<std::size_t>(Count);
    FPosition += Count;
  } else {
    Seek(FPosition + Count);
  }
}

std::int32_t TPosixFileStream::GetDate() { return UnixToDosDateTime(Status().st_mtim.tv_sec); }

bool TPosixFileStream::SetDate(std::int32_t DosDateTime) {
  RequireOpen();
  FlushWrites();  // a later write would move the date again
  std::int64_t Time = 0;
  if (!DosDateTimeToUnix(DosDateTime, Time)) return false;
  const timespec Times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(Time), 0}};
  return ::futimens(FDescriptor, Times) == 0;
}

void TPosixFileStream::Close() {
  if (FDescriptor < 0) return;
  try {
    FlushWrites();
  } catch (const EStreamError&) {
    ::close(FDescriptor);
    FDescriptor = -1;
    throw;
  }
  const int Result = ::close(FDescriptor);
  FDescriptor = -1;
  if (Result != 0 && errno != EINTR) Fail("Cannot close file");
}

int OpenFlags(TOpenMode Mode) {
  switch (Mode) {
    case TOpenMode::Read: return O_RDONLY;
    case TOpenMode::Create: return O_RDWR | O_CREAT | O_TRUNC;
    case TOpenMode::Write: return O_WRONLY;
    case TOpenMode::CreateUnique: return O_RDWR | O_CREAT | O_EXCL;
  }
  return O_RDONLY;
}

// A new file named Prefix plus six unique characters, with the permissions
// an ordinary new file gets (mkostemp alone would make it private).
int CreateUniqueFile(std::string& Name) {
  Name += "XXXXXX";
  const int Descriptor = ::mkostemp(Name.data(), O_CLOEXEC);
  if (Descriptor < 0) return Descriptor;
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  ::fchmod(Descriptor, 0666 & ~Mask);
  return Descriptor;
}

}  // namespace

std::unique_ptr<TFileStream> OpenFileStream(const std::string& GivenName, TOpenMode Mode) {
  const bool Creates = Mode == TOpenMode::Create || Mode == TOpenMode::CreateUnique;
  const std::string Verb = Creates ? "Cannot create file \"" : "Cannot open file \"";
  std::string FileName = GivenName;
  // Non-blocking only while opening, so that a FIFO cannot stall the open.
  const int Descriptor = Mode == TOpenMode::CreateUnique
                             ? CreateUniqueFile(FileName)
                             : ::open(FileName.c_str(), OpenFlags(Mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (Descriptor < 0) throw EFOpenError(Verb + FileName + "\": " + std::strerror(errno));
  struct stat Status {};
  if (::fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode)) {
    ::close(Descriptor);
    throw EFOpenError(Verb + FileName + "\": not a regular file");
  }
  const int Flags = ::fcntl(Descriptor, F_GETFL);
  ::fcntl(Descriptor, F_SETFL, Flags & ~O_NONBLOCK);
  return FileStreamOf(FileName, Descriptor, Mode != TOpenMode::Read);
}

std::unique_ptr<TFileStream> FileStreamOf(const std::string& FileName, int Descriptor, bool Writable) {
  return std::make_unique<TPosixFileStream>(FileName, Descriptor, Writable);
}

}  // namespace stovrane::platform::posix
