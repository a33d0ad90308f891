/*
 * Links a drive box, a folder tree and an archive list through two QFileSystemModels: choosing a
 * drive re-roots the tree, moving in the tree re-roots the archive list, and a valid current item
 * in the list emits ArchiveSelected. The constructor fills the drive box, wires the signals and
 * only then shows the current folder, so that first display already runs through the connected
 * handlers. ShowFolder and the drive box both end in ShowDrive, which makes sure the drive is
 * listed, opens the path down to the folder and hands the folder to ShowArchivesIn.
 */
#include "archive_browser.h"

#include <QComboBox>
#include <QDir>
#include <QListView>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTreeView>

namespace stovrane::demo {

TArchiveBrowser::TArchiveBrowser(QComboBox& Drives, QTreeView& Folders, QListView& Archives)
    : FDrives(Drives), FFolders(Folders), FArchives(Archives) {
  // Only folders, without "." and "..", so the tree never lists files.
  FFolderModel.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  FFolders.setModel(&FFolderModel);
  // Column 0 holds the name; the model's further columns (size, type, date) are hidden so the tree
  // reads as a plain folder list.
  for (int Column = 1; Column < FFolderModel.columnCount(); ++Column) FFolders.hideColumn(Column);

  // Wildcards are case-sensitive here, like file names.
  FArchiveModel.setFilter(QDir::Files | QDir::CaseSensitive);
  FArchiveModel.setNameFilters({"*.bck"});
  // With the filter no longer disabling, files that fail "*.bck" are left out of the list instead
  // of being shown greyed out.
  FArchiveModel.setNameFilterDisables(false);
  FArchives.setModel(&FArchiveModel);

  FillDrives();
  // The item data holds the root path; picking a drive shows that root itself as the folder.
  connect(&FDrives, &QComboBox::activated, this, [this](int Index) {
    const QString Root = FDrives.itemData(Index).toString();
    ShowDrive(Root, Root);
  });
  // Fires for user moves and for ShowDrive's setCurrentIndex alike, so the archive list always
  // follows the tree.
  connect(FFolders.selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Current) {
    if (Current.isValid()) ShowArchivesIn(FFolderModel.filePath(Current));
  });
  // A cleared selection (another folder shown) is no choice of the user's.
  connect(FArchives.selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Current) {
    if (Current.isValid()) emit ArchiveSelected();
  });
  ShowFolder(QDir::currentPath());
}

void TArchiveBrowser::FillDrives() {
  // The root path is both the visible text and the data that ShowDrive looks up with findData.
  for (const QStorageInfo& Volume : QStorageInfo::mountedVolumes())
    if (Volume.isValid() && Volume.isReady()) FDrives.addItem(Volume.rootPath(), Volume.rootPath());
}

void TArchiveBrowser::ShowFolder(const QString& Folder) {
  // A relative Folder is resolved against the program's current folder, e.g. "sub" in "/home/u"
  // becomes "/home/u/sub" on root "/".
  const QString Path = QDir(Folder).absolutePath();
  ShowDrive(QStorageInfo(Path).rootPath(), Path);
}

void TArchiveBrowser::ShowDrive(const QString& Root, const QString& Folder) {
  int Index = FDrives.findData(Root);
  // A root not in the box, such as a volume that was not ready at start, is appended so the box
  // can still show it.
  if (Index < 0) {
    FDrives.addItem(Root, Root);
    Index = FDrives.count() - 1;
  }
  FDrives.setCurrentIndex(Index);

  FFolderModel.setRootPath(Root);
  FFolders.setRootIndex(FFolderModel.index(Root));
  const QModelIndex FolderIndex = FFolderModel.index(Folder);
  // Each ancestor is expanded so the folder's row is visible; the walk ends at the invalid index
  // above the top.
  for (QModelIndex Ancestor = FolderIndex.parent(); Ancestor.isValid(); Ancestor = Ancestor.parent())
    FFolders.expand(Ancestor);
  FFolders.setCurrentIndex(FolderIndex);
  FFolders.scrollTo(FolderIndex);
  // Setting the current folder shows its archives, unless it already was current.
  if (CurrentFolder() != Folder) ShowArchivesIn(Folder);
}

void TArchiveBrowser::ShowArchivesIn(const QString& Folder) {
  // Clearing first leaves SelectedArchive empty until the user picks an archive in the new folder.
  FArchives.selectionModel()->clear();
  FArchives.setRootIndex(FArchiveModel.setRootPath(Folder));
}

QString TArchiveBrowser::SelectedArchive() const {
  const QModelIndex Current = FArchives.currentIndex();
  // Being current is not enough: the item must also be selected.
  if (!Current.isValid() || !FArchives.selectionModel()->isSelected(Current)) return {};
  return FArchiveModel.filePath(Current);
}

}  // namespace stovrane::demo
