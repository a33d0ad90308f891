/*
 * Runs the component's operations for the benchmarks, each on a fresh TStovrane set up with just
 * the options that benchmark needs, returning whether it succeeded. BackupToNowhere points the
 * component's output at a stream buffer that drops everything, so no archive is written while the
 * backup still runs in full.
 */
#include "bench/operations.h"

#include <ostream>
#include <streambuf>

namespace stovrane::bench {

namespace {

// Accepts and drops every byte.
class TDiscardBuffer final : public std::streambuf {
 protected:
  // Returning not_eof reports success even for EOF, so the stream never enters a failed state.
  int_type overflow(int_type Char) override { return traits_type::not_eof(Char); }
  // Claims all Count bytes were taken.
  std::streamsize xsputn(const char*, std::streamsize Count) override { return Count; }
};

}  // namespace

bool BackupToFile(const std::vector<std::string>& FileSpecs, const std::string& Archive, TCompressionLevel Level,
                  TCodec Codec, bool Catalogue) {
  TStovrane Stovrane;
  Stovrane.CompressionLevel = Level;
  Stovrane.Codec = Codec;
  Stovrane.WriteCatalogue = Catalogue;
  return Stovrane.Backup(FileSpecs, Archive);
}

bool ListCatalogue(const std::string& Archive, std::int64_t ExpectedFiles) {
  TStovrane Stovrane;
  std::vector<TCatalogueEntry> Entries;
  std::string Title;
  // True when the catalogue was read and holds at least ExpectedFiles entries.
  return Stovrane.ReadCatalogue(Archive, Entries, Title) && static_cast<std::int64_t>(Entries.size()) >= ExpectedFiles;
}

bool BackupToNowhere(const std::vector<std::string>& FileSpecs, std::int64_t ExpectedFiles) {
  TDiscardBuffer Discard;
  std::ostream Nowhere(&Discard);
  TStovrane Stovrane;
  Stovrane.OutStream = &Nowhere;
  // Besides Backup's own result, the count of files processed must equal ExpectedFiles exactly.
  return Stovrane.Backup(FileSpecs, ":STREAM") && Stovrane.FilesProcessed() == ExpectedFiles;
}

bool RestoreBelow(const std::string& Archive, const std::string& Folder, TCodec Codec) {
  TStovrane Stovrane;
  Stovrane.Codec = Codec;
  Stovrane.RestoreFullPath = true;
  return Stovrane.Restore(Archive, Folder);
}

}  // namespace stovrane::bench
