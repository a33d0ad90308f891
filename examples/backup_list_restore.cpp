// Backs up a folder, lists the archive, and restores it below another folder.
// Usage: backup_list_restore SOURCE_FOLDER ARCHIVE RESTORE_FOLDER
#include <stovrane/backup.h>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: " << argv[0] << " SOURCE_FOLDER ARCHIVE RESTORE_FOLDER\n";
    return 2;
  }
  stovrane::TStovrane Archiver;
  Archiver.BackupTitle = "Example";
  Archiver.SaveFileID = true;  // store each file's name, date and size for the listing
  Archiver.OnError = [](stovrane::TStovrane&, int Code, const std::string& Text) {
    std::cerr << "error " << Code << ": " << Text << '\n';
  };
  if (!Archiver.Backup({std::string(argv[1]) + "/*.* /s"}, argv[2])) return 1;

  std::vector<std::string> FileIds;
  std::string Title;
  Archiver.GetArchiveInfo(argv[2], &FileIds, Title);
  std::cout << Title << ": " << Archiver.FileCount() << " files, " << Archiver.TotalSize() << " bytes\n";
  for (const std::string& Line : FileIds) {
    stovrane::TFileIdEntry Entry;
    if (stovrane::ParseFileIdLine(Line, Entry)) std::cout << Entry.Size << '\t' << Entry.Path << '\n';
  }

  Archiver.RestoreFullPath = true;  // keep the stored folders below the restore folder
  if (!Archiver.Restore(argv[2], argv[3])) return 1;
  std::cout << "restored " << Archiver.FilesProcessed() << " files to " << argv[3] << '\n';
  return 0;
}
