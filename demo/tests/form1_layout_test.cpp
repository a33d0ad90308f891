// The window as it starts: every named control where the layout puts it,
// with its caption, settings and tab order; Stovrane1 with its stored settings.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>

#include "archive_browser.h"
#include "form1_fixture.h"

namespace stovrane::demo::test {
namespace {

// One expected control: object name, exact class from its meta-object, nearest named ancestor,
// geometry in its parent's coordinates, and caption as CaptionOf reads it.
struct TControlLayout {
  const char* Name;
  const char* Class;
  const char* Parent;
  QRect Geometry;
  const char* Caption;
};

// Geometries are relative to the parent widget: EdPath at (24, 68) lies inside gbRestorepath,
// which itself sits at (312, 304) on TabSheet2.
const TControlLayout Layout[] = {
    {"PageControl1", "QTabWidget", "Form1", {0, 0, 656, 495}, ""},
    {"Panel1", "QFrame", "Form1", {0, 495, 656, 19}, ""},
    {"ProgressBar1", "QProgressBar", "Panel1", {0, 2, 174, 16}, ""},
    // page "Backup"
    {"FileListBox", "QListWidget", "TabSheet1", {0, 0, 481, 464}, ""},
    {"Button1", "QPushButton", "TabSheet1", {488, 2, 153, 25}, "add file(s)"},
    {"Button4", "QPushButton", "TabSheet1", {488, 30, 153, 25}, "add with wildcards"},
    {"Button5", "QPushButton", "TabSheet1", {487, 58, 153, 25}, "clear files"},
    {"EdBackupTitle", "QLineEdit", "TabSheet1", {488, 108, 153, 24}, "My backup"},
    {"rgBackupMode", "QGroupBox", "TabSheet1", {488, 144, 153, 57}, "Backup mode"},
    {"rgCompressionLevel", "QGroupBox", "TabSheet1", {488, 204, 153, 97}, "Compression level"},
    {"CbSaveFileID", "QCheckBox", "TabSheet1", {496, 304, 145, 17}, "SaveFileID"},
    {"Button2", "QPushButton", "TabSheet1", {493, 398, 144, 25}, "create archive !"},
    {"BtnCancel", "QPushButton", "TabSheet1", {493, 430, 144, 25}, "Cancel"},
    // page "Restore"
    {"DriveComboBox1", "QComboBox", "TabSheet2", {8, 12, 289, 22}, ""},
    {"DirectoryListBox1", "QTreeView", "TabSheet2", {8, 40, 289, 253}, ""},
    {"FileListBox1", "QListView", "TabSheet2", {8, 304, 289, 157}, ""},
    {"Edit2", "QLineEdit", "TabSheet2", {312, 32, 329, 24}, ""},
    {"Edit1", "QLineEdit", "TabSheet2", {312, 80, 329, 24}, ""},
    {"MeFiles", "QPlainTextEdit", "TabSheet2", {312, 104, 329, 109}, ""},
    {"rgRestoreMode", "QGroupBox", "TabSheet2", {312, 216, 329, 85}, "Restore mode"},
    {"gbRestorepath", "QGroupBox", "TabSheet2", {312, 304, 329, 117}, "Restore path"},
    {"rbOrigpath", "QRadioButton", "gbRestorepath", {8, 24, 309, 17}, "Original path (overwrite original files)"},
    {"rbOtherPath", "QRadioButton", "gbRestorepath", {8, 48, 113, 17}, "Other path:"},
    {"EdPath", "QLineEdit", "gbRestorepath", {24, 68, 293, 24}, ""},
    {"CbFullPath", "QCheckBox", "gbRestorepath", {24, 96, 237, 17}, "Restore full path"},
    {"Button3", "QPushButton", "TabSheet2", {312, 430, 165, 25}, "Restore !"},
    {"Button6", "QPushButton", "TabSheet2", {488, 430, 153, 25}, "Cancel"},
};

// Labels size themselves to their text: their place is fixed, their width follows the text.
const TControlLayout Labels[] = {
    {"Label1", "QLabel", "Panel1", {183, 0, 3, 16}, ""},
    {"Label2", "QLabel", "TabSheet1", {488, 88, 72, 16}, "Backup title:"},
    {"Label3", "QLabel", "TabSheet2", {312, 12, 71, 16}, "Archive title:"},
    {"Label4", "QLabel", "TabSheet2", {312, 60, 48, 16}, "Content:"},
};

// A caption is the text of a button, label or line edit, or the title of a group box; any other
// control reads as the empty caption, which is what the table lists for them.
QString CaptionOf(const QWidget& Control) {
  if (const auto* Button = qobject_cast<const QAbstractButton*>(&Control)) return Button->text();
  if (const auto* Label = qobject_cast<const QLabel*>(&Control)) return Label->text();
  if (const auto* Edit = qobject_cast<const QLineEdit*>(&Control)) return Edit->text();
  if (const auto* Group = qobject_cast<const QGroupBox*>(&Control)) return Group->title();
  return {};
}

// Nearest ancestor with an object name: pages sit inside the tab widget's own parts.
QString NamedParent(const QWidget& Control) {
  // Names beginning "qt_" are skipped along with empty ones, so a control on a page reports
  // TabSheet1 or TabSheet2, and a page itself reports PageControl1.
  for (const QWidget* Parent = Control.parentWidget(); Parent != nullptr; Parent = Parent->parentWidget())
    if (!Parent->objectName().isEmpty() && !Parent->objectName().startsWith("qt_")) return Parent->objectName();
  return {};
}

TEST_F(Form1Test, WindowHasCaptionAndFixedClientArea) {
  EXPECT_EQ(Form->windowTitle(), "TStovrane Demo");
  EXPECT_EQ(Form->objectName(), "Form1");
  // 514 is the page control's 495 plus the panel's 19, the two stacked one above the other.
  EXPECT_EQ(Form->size(), QSize(656, 514));
  // Equal minimum and maximum sizes keep the user from resizing the window.
  EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(Form1Test, EveryControlIsInPlaceWithItsCaption) {
  for (const TControlLayout& Expected : Layout) {
    SCOPED_TRACE(Expected.Name);
    // A missing name throws out of the loop, failing the test as a whole rather than one row.
    auto& Control = this->Control<QWidget>(Expected.Name);
    // className compares the exact class, so a subclass of the expected widget does not pass.
    EXPECT_STREQ(Control.metaObject()->className(), Expected.Class);
    EXPECT_EQ(NamedParent(Control), Expected.Parent);
    EXPECT_EQ(Control.geometry(), Expected.Geometry);
    EXPECT_EQ(CaptionOf(Control), Expected.Caption);
  }
}

TEST_F(Form1Test, LabelsStandInPlaceAndShowTheirWholeText) {
  for (const TControlLayout& Expected : Labels) {
    SCOPED_TRACE(Expected.Name);
    auto& Label = Control<QLabel>(Expected.Name);
    EXPECT_EQ(NamedParent(Label), Expected.Parent);
    // The table's width is not compared: a label passes when it is at least as wide as its text
    // renders in its own font.
    EXPECT_EQ(Label.pos(), Expected.Geometry.topLeft());
    EXPECT_EQ(Label.height(), Expected.Geometry.height());
    EXPECT_EQ(Label.text(), Expected.Caption);
    EXPECT_GE(Label.width(), Label.fontMetrics().horizontalAdvance(Label.text()));
  }
  EXPECT_TRUE(Control<QLabel>("Label1").wordWrap());
}

TEST_F(Form1Test, PagesAreBackupThenRestoreAndBackupShowsFirst) {
  auto& Pages = Control<QTabWidget>("PageControl1");
  // ASSERT stops the test before widget(1) could be asked for a page that is not there.
  ASSERT_EQ(Pages.count(), 2);
  EXPECT_EQ(Pages.widget(0)->objectName(), "TabSheet1");
  EXPECT_EQ(Pages.tabText(0), "Backup");
  EXPECT_EQ(Pages.widget(1)->objectName(), "TabSheet2");
  EXPECT_EQ(Pages.tabText(1), "Restore");
  EXPECT_EQ(Pages.currentIndex(), 0);
}

TEST_F(Form1Test, RadioGroupsListTheirItemsWithTheFirstChosen) {
  const struct {
    const char* Group;
    QStringList Items;
  } Groups[] = {
      {"rgBackupMode", {"bmAll", "bmIncremental"}},
      {"rgCompressionLevel", {"clFast", "clDefault", "clMax", "clNone"}},
      {"rgRestoreMode", {"rmAll", "rmNoOverwrite", "rmNewer", "rmExisting", "rmExistingNewer"}},
  };
  for (const auto& Expected : Groups) {
    SCOPED_TRACE(Expected.Group);
    auto& Group = Control<QGroupBox>(Expected.Group);
    // Only direct children, in creation order, the same order ItemIndex counts in.
    const auto Items = Group.findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    QStringList Captions;
    for (const QRadioButton* Item : Items) {
      Captions << Item->text();
      // The button's geometry and the box's rect are both in the box's coordinates, so this checks
      // the button lies wholly inside the box.
      EXPECT_TRUE(Group.rect().contains(Item->geometry())) << Item->text().toStdString();
    }
    EXPECT_EQ(Captions, Expected.Items);
    // With the first item checked, ItemIndex reads 0 for every group before any click.
    EXPECT_TRUE(Items.first()->isChecked());
  }
  // rgRestoreMode has two columns: its fourth item stands right of its first.
  const auto RestoreItems = Control<QGroupBox>("rgRestoreMode").findChildren<QRadioButton*>();
  // Item 3 counts as a second column when its x lies more than half of item 0's width to the right
  // of item 0's x.
  EXPECT_GT(RestoreItems[3]->x(), RestoreItems[0]->x() + RestoreItems[0]->width() / 2);
}

TEST_F(Form1Test, ControlsStartWithTheirSettings) {
  auto& Bar = Control<QProgressBar>("ProgressBar1");
  // isVisible would also depend on whether the window is shown; isHidden checks only the bar's own
  // flag.
  EXPECT_FALSE(Bar.isHidden());
  EXPECT_EQ(Bar.minimum(), 0);
  EXPECT_EQ(Bar.maximum(), 100);
  EXPECT_EQ(Bar.value(), 0);
  EXPECT_TRUE(Control<QCheckBox>("CbSaveFileID").isChecked());
  EXPECT_TRUE(Control<QRadioButton>("rbOrigpath").isChecked());
  EXPECT_FALSE(Control<QRadioButton>("rbOtherPath").isChecked());
  // With the original path chosen, the other-path controls start disabled.
  EXPECT_FALSE(Control<QLineEdit>("EdPath").isEnabled());
  EXPECT_FALSE(Control<QCheckBox>("CbFullPath").isEnabled());
  EXPECT_FALSE(Control<QCheckBox>("CbFullPath").isChecked());
  for (const char* Field : {"Edit1", "Edit2"}) EXPECT_TRUE(Control<QLineEdit>(Field).isReadOnly()) << Field;
  auto& Memo = Control<QPlainTextEdit>("MeFiles");
  EXPECT_TRUE(Memo.isReadOnly());
  EXPECT_EQ(Memo.lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(Memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // With tabChangesFocus false, Tab typed inside the memo stays in the memo instead of moving
  // focus.
  EXPECT_FALSE(Memo.tabChangesFocus());
}

TEST_F(Form1Test, ArchiveBrowserStartsInTheCurrentFolderAndListsOnlyArchives) {
  // CurrentFolder is the archive model's root path, set from the program's current folder while
  // the window was built.
  EXPECT_EQ(Form->ArchiveBrowser().CurrentFolder(), QDir::currentPath());
  EXPECT_GT(Control<QComboBox>("DriveComboBox1").count(), 0);
  EXPECT_EQ(Form->ArchiveBrowser().ArchiveModel().nameFilters(), QStringList{"*.bck"});
  // Nothing is selected at start, so SelectedArchive is empty even when the folder holds archives.
  EXPECT_TRUE(Form->ArchiveBrowser().SelectedArchive().isEmpty());
}

TEST_F(Form1Test, TabOrderFollowsEachPagesTable) {
  // Radio items are named <group>_<item>, e.g. "rgBackupMode_bmAll", and are listed one by one in
  // the chain.
  const QStringList Expected = {
      "FileListBox", "Button1", "Button2", "Button4", "rgBackupMode_bmAll", "rgBackupMode_bmIncremental",
      "EdBackupTitle", "BtnCancel", "Button5", "rgCompressionLevel_clFast", "rgCompressionLevel_clDefault",
      "rgCompressionLevel_clMax", "rgCompressionLevel_clNone", "CbSaveFileID",
      // page "Restore"
      "Button3", "Button6", "FileListBox1", "DriveComboBox1", "DirectoryListBox1", "Edit2", "rgRestoreMode_rmAll",
      "rgRestoreMode_rmNoOverwrite", "rgRestoreMode_rmNewer", "rgRestoreMode_rmExisting",
      "rgRestoreMode_rmExistingNewer", "rbOrigpath", "rbOtherPath", "EdPath", "CbFullPath", "Edit1", "MeFiles"};
  // The chain is walked once round from PageControl1; names not in Expected are skipped and
  // repeats are kept only at their first sight, so the order compared is the order of first focus.
  QStringList Chain;
  QWidget* Widget = &Control<QWidget>("PageControl1");
  for (QWidget* Next = Widget->nextInFocusChain(); Next != Widget; Next = Next->nextInFocusChain())
    if (Expected.contains(Next->objectName()) && !Chain.contains(Next->objectName())) Chain << Next->objectName();
  EXPECT_EQ(Chain, Expected);
}

// The component starts with bmIncremental and clFastest although the Backup page's first items are
// bmAll and clFast; the page's settings go in only when an archive is created.
TEST_F(Form1Test, Stovrane1CarriesItsStoredSettings) {
  TStovrane& Stovrane1 = Form->Stovrane1();
  EXPECT_EQ(Stovrane1.Version(), "5.00");
  EXPECT_EQ(Stovrane1.BackupMode(), bmIncremental);
  EXPECT_TRUE(Stovrane1.SetArchiveFlag);
  EXPECT_EQ(Stovrane1.CompressionLevel, clFastest);
  EXPECT_EQ(Stovrane1.RestoreMode, rmAll);
  EXPECT_EQ(Stovrane1.MaxSize, 0);
  // OnProgress is the one handler set; the other events checked below stay empty.
  EXPECT_TRUE(Stovrane1.OnProgress);
  EXPECT_FALSE(Stovrane1.RestoreFullPath);
  EXPECT_FALSE(Stovrane1.SaveFileID);
  EXPECT_TRUE(Stovrane1.BackupTitle.empty());
  EXPECT_FALSE(Stovrane1.OnNeedDisk || Stovrane1.OnRestoreFile || Stovrane1.OnFileRestored || Stovrane1.OnError);
}

}  // namespace
}  // namespace stovrane::demo::test
