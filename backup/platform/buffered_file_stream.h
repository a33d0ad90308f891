// A file stream with one large buffer that serves either reading ahead or
// collecting writes; each system's stream supplies the raw calls on its
// own handle. Every failure becomes an EStreamError that names the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "stovrane/stream.h"

namespace stovrane::platform {

class TBufferedFileStream : public TFileStream {
 public:
  std::size_t Read(void* Buffer, std::size_t Count) override;
  std::size_t Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return FPosition; }
  void Seek(std::int64_t Position) override;
  std::int64_t Size() override;
  void Skip(std::int64_t Count) override;
  void Flush() override { FlushWrites(); }
  void Close() override;

 protected:
  TBufferedFileStream(std::string FileName, bool Writable);
  // Each system's destructor calls this: the handle is theirs to close.
  void CloseQuietly() noexcept;
  void RequireOpen() const;
  void FlushWrites();
  // A file of Size bytes opened to be read needs no larger buffer than
  // itself, though never one below the smallest piece read (64 KiB).
  void FitBufferTo(std::int64_t Size);

  // The raw calls on the system's handle; each throws EStreamError naming
  // the file on failure.
  virtual bool IsOpen() const = 0;
  // Up to Count bytes at the handle's position; 0 at the end.
  virtual std::size_t ReadSome(char* Target, std::size_t Count) = 0;
  virtual void WriteAll(const char* Source, std::size_t Count) = 0;
  virtual void SeekTo(std::int64_t Position) = 0;
  virtual std::int64_t SizeOnDisk() = 0;
  // Closes the handle (it counts as closed afterwards, even on failure).
  virtual void CloseHandle() = 0;

 private:
  void DropReadAhead();
  // The buffer, made at its first use and left unfilled: a stream opened
  // only to be measured, or a small file, costs no buffer of its own.
  char* OwnBuffer();

  bool FWritable;  // checked before buffering, so that the failure is not deferred
  std::unique_ptr<char[]> FBuffer;
  std::size_t FCapacity;       // the buffer's size, made or not
  std::size_t FReadFirst = 0;  // read-ahead: unread bytes are FBuffer[FReadFirst, FReadLast)
  std::size_t FReadLast = 0;
  std::size_t FPending = 0;    // written bytes waiting in FBuffer[0, FPending)
  std::int64_t FPosition = 0;  // where the caller stands
};

}  // namespace stovrane::platform
