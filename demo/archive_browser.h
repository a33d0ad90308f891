// The Restore page's linked file-system controls: a drive box of the mounted
// file systems, the folder tree of the chosen one, and the "*.bck" files of
// the chosen folder.
#pragma once

#include <QFileSystemModel>
#include <QObject>
#include <QString>

class QComboBox;
class QListView;
class QTreeView;

namespace stovrane::demo {

class TArchiveBrowser final : public QObject {
  Q_OBJECT

 public:
  // Fills the controls and shows the program's current folder.
  TArchiveBrowser(QComboBox& Drives, QTreeView& Folders, QListView& Archives);

  // Shows Folder (and the drive it lies on) in the three controls.
  void ShowFolder(const QString& Folder);
  // Folder whose archives the file list shows.
  QString CurrentFolder() const { return FArchiveModel.rootPath(); }
  // Full path of the selected archive; empty when none is selected.
  QString SelectedArchive() const;
  // The file list's model, so callers can wait for a folder's entries.
  const QFileSystemModel& ArchiveModel() const { return FArchiveModel; }

 signals:
  // The user selected an archive in the file list.
  void ArchiveSelected();

 private:
  void FillDrives();
  void ShowDrive(const QString& Root, const QString& Folder);
  void ShowArchivesIn(const QString& Folder);

  QComboBox& FDrives;
  QTreeView& FFolders;
  QListView& FArchives;
  QFileSystemModel FFolderModel;
  QFileSystemModel FArchiveModel;
};

}  // namespace stovrane::demo
