// The buffered file stream on a POSIX descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backup/platform/buffered_file_stream.h"
#include "backup/platform/posix_services.h"
#include "stovrane/paths.h"

namespace stovrane::platform::posix {

namespace {

class TPosixFileStream final : public TBufferedFileStream {
 public:
  TPosixFileStream(std::string FileName, int Descriptor, bool Writable)
      : TBufferedFileStream(std::move(FileName), Writable), FDescriptor(Descriptor) {}
  ~TPosixFileStream() override { CloseQuietly(); }

  // Status() flushes buffered writes before fstat, so the date reflects data still in the buffer;
  // only whole seconds reach the DOS conversion.
  std::int32_t GetDate() override { return UnixToDosDateTime(Status().st_mtim.tv_sec); }
  bool SetDate(std::int32_t DosDateTime) override;
  TFileState State() override { return StateOf(Status()); }
  using TBufferedFileStream::FitBufferTo;

 protected:
  // CloseHandle sets the descriptor to -1, so this turns false once the stream has been closed.
  bool IsOpen() const override { return FDescriptor >= 0; }
  std::size_t ReadSome(char* Target, std::size_t Count) override;
  void WriteAll(const char* Source, std::size_t Count) override;
  void SeekTo(std::int64_t Position) override {
    if (::lseek(FDescriptor, Position, SEEK_SET) < 0) Fail("Cannot change the position in file");
  }
  std::int64_t SizeOnDisk() override { return static_cast<std::int64_t>(Status().st_size); }
  void CloseHandle() override;

 private:
  [[noreturn]] void Fail(const std::string& What) const {
    throw EStreamError(What + " \"" + FileName() + "\": " + std::strerror(errno));
  }
  struct stat Status();

  int FDescriptor;
};

// Retries only on EINTR; a return of 0 means end of file and is passed up unchanged, as is any
// short read.
std::size_t TPosixFileStream::ReadSome(char* Target, std::size_t Count) {
  for (;;) {
    const ssize_t Moved = ::read(FDescriptor, Target, Count);
    if (Moved >= 0) return static_cast<std::size_t>(Moved);
    if (errno != EINTR) Fail("Cannot read from file");
  }
}

// Loops because write may move fewer bytes than asked: Count 10000 with 4096 moved advances Source
// by 4096 and leaves 5904. A zero return would loop forever, so it fails with ENOSPC instead.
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

// RequireOpen and FlushWrites come first so size and time include buffered data; a failing fstat
// throws EStreamError with the errno text.
struct stat TPosixFileStream::Status() {
  RequireOpen();
  FlushWrites();
  struct stat Result {};
  if (::fstat(FDescriptor, &Result) != 0) Fail("Cannot examine file");
  return Result;
}

bool TPosixFileStream::SetDate(std::int32_t DosDateTime) {
  RequireOpen();
  FlushWrites();  // a later write would move the date again
  std::int64_t Time = 0;
  // A DOS value that does not convert returns false before the file is touched.
  if (!DosDateTimeToUnix(DosDateTime, Time)) return false;
  // UTIME_OMIT leaves the access time alone; only the modification time is set, to whole seconds.
  const timespec Times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(Time), 0}};
  return ::futimens(FDescriptor, Times) == 0;
}

// The descriptor is cleared before any error is thrown, so the stream counts as closed even when
// close fails, and the close is never repeated.
void TPosixFileStream::CloseHandle() {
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
  // Reached only for a value outside the listed modes.
  return O_RDONLY;
}

// A new file named Prefix plus six unique characters, with the permissions
// an ordinary new file gets (mkostemp alone would make it private).
int CreateUniqueFile(std::string& Name) {
  // mkostemp needs the name to end in exactly six X characters and replaces them in place, so Name
  // comes back as the real file name.
  Name += "XXXXXX";
  const int Descriptor = ::mkostemp(Name.data(), O_CLOEXEC);
  // On failure Name still ends in the X characters and errno holds the reason.
  if (Descriptor < 0) return Descriptor;
  // umask can only be read by setting it, so it is set to 0 and restored at once; a mask of 022
  // gives mode 0644.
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
  // errno still holds the reason from open or mkostemp here.
  if (Descriptor < 0) throw EFOpenError(Verb + FileName + "\": " + std::strerror(errno));
  struct stat Status {};
  // Folders, FIFOs and devices are refused; the descriptor is closed before throwing so it does
  // not leak.
  if (::fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode)) {
    ::close(Descriptor);
    throw EFOpenError(Verb + FileName + "\": not a regular file");
  }
  // Reading a regular file never waits for data, so the flag stays for reads
  // (two system calls less for each file a backup opens); writes drop it.
  if (Mode != TOpenMode::Read) ::fcntl(Descriptor, F_SETFL, ::fcntl(Descriptor, F_GETFL) & ~O_NONBLOCK);
  // Every mode but Read gives a writable stream.
  auto Stream = std::make_unique<TPosixFileStream>(FileName, Descriptor, Mode != TOpenMode::Read);
  // Only reads know the final size up front, so only they fit the buffer to it.
  if (Mode == TOpenMode::Read) Stream->FitBufferTo(Status.st_size);
  return Stream;
}

// No regular-file check is made here; the caller must already have one, and the stream closes
// Descriptor from now on.
std::unique_ptr<TFileStream> FileStreamOf(const std::string& FileName, int Descriptor, bool Writable) {
  return std::make_unique<TPosixFileStream>(FileName, Descriptor, Writable);
}

}  // namespace stovrane::platform::posix
