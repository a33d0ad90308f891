/*
 * Runs the demo's one window. The constructor builds the designed widgets, fixes and centres the
 * frame, sets up the archive browser, gives FStovrane1 its starting settings and connects the
 * buttons. Backup and restore go through RunOperation, which uses CallStovrane1 to disable the
 * action widgets and turn exceptions into an error dialog, then shows a success or failure
 * message. Closing while FStovrane1 is busy only asks to abort, and RunOperation carries out that
 * close once the operation returns.
 */
#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <array>
#include <exception>
#include <initializer_list>
#include <vector>

#include "archive_browser.h"
#include "archive_info_text.h"
#include "byte_text.h"
#include "qt_dialogs.h"
#include "radio_group.h"
#include "stovrane/paths.h"
#include "stovrane/platform.h"
#include "ui_Unit1.h"

namespace stovrane::demo {

namespace {

// Compression levels in the order of the items of rgCompressionLevel.
constexpr std::array CompressionLevelItems{clFastest, clDefault, clMax, clNone};

// Disables widgets for a scope and enables them again at its end, giving the
// keyboard focus back to where it was.
class TDisabledScope {
 public:
  // The focus is taken before disabling, since disabling a focused widget moves the focus
  // elsewhere.
  TDisabledScope(std::initializer_list<QWidget*> Widgets) : FWidgets(Widgets), FFocus(QApplication::focusWidget()) {
    for (QWidget* Widget : FWidgets) Widget->setEnabled(false);
  }
  ~TDisabledScope() {
    for (QWidget* Widget : FWidgets) Widget->setEnabled(true);
    if (FFocus != nullptr) FFocus->setFocus();
  }
  TDisabledScope(const TDisabledScope&) = delete;
  TDisabledScope& operator=(const TDisabledScope&) = delete;

 private:
  std::vector<QWidget*> FWidgets;
  // A QPointer turns null if that widget is destroyed meanwhile, so the destructor never touches a
  // deleted widget.
  QPointer<QWidget> FFocus;
};

// Labels size themselves to their text, within their parent.
void FitLabelToText(QLabel& Label) {
  // Room keeps the label inside its parent's right edge: at x 600 in a 656-wide parent, a
  // 100-pixel text gets 56.
  const int Room = Label.parentWidget()->width() - Label.x();
  const int Width = Label.fontMetrics().horizontalAdvance(Label.text()) + 2 * Label.margin();
  Label.resize(std::min(Width, Room), Label.height());
}

// Read-only fields show the page's background, not an input field's.
void ShowAsReadOnly(QWidget& Field) {
  QPalette Palette = Field.palette();
  Palette.setColor(QPalette::Base, Palette.color(QPalette::Window));
  Field.setPalette(Palette);
}

}  // namespace

TForm1::TForm1(std::unique_ptr<TForm1Dialogs> Dialogs, QWidget* Parent)
    : QWidget(Parent),
      FUi(std::make_unique<Ui::TForm1>()),
      FDialogs(Dialogs ? std::move(Dialogs) : std::make_unique<TQtDialogs>(this)),
      FHostServices(*FDialogs) {
  // Must come first: every step below uses widgets that setupUi creates.
  FUi->setupUi(this);
  // A fixed dialog frame without minimise and maximise buttons, centred.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(656, 514);
  if (const QScreen* Screen = screen())
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), Screen->availableGeometry()));

  for (QLabel* Label : {FUi->Label2, FUi->Label3, FUi->Label4}) FitLabelToText(*Label);
  for (QWidget* Field : std::initializer_list<QWidget*>{FUi->Edit2, FUi->Edit1, FUi->MeFiles}) ShowAsReadOnly(*Field);
  // Created before ConnectHandlers, which connects its ArchiveSelected signal.
  FArchiveBrowser =
      std::make_unique<TArchiveBrowser>(*FUi->DriveComboBox1, *FUi->DirectoryListBox1, *FUi->FileListBox1);
  ApplyStovrane1Design();
  ConnectHandlers();
}

TForm1::~TForm1() = default;

void TForm1::ApplyStovrane1Design() {
  FStovrane1.SetHostServices(&FHostServices);
  FStovrane1.SetVersion("3.00");
  FStovrane1.SetBackupMode(bmIncremental);
  FStovrane1.CompressionLevel = clFastest;
  FStovrane1.RestoreMode = rmAll;
  FStovrane1.MaxSize = 0;
  FStovrane1.SetArchiveFlag = true;
  // Forwards every progress report to Stovrane1Progress on this form.
  FStovrane1.OnProgress = [this](TStovrane& Sender, const std::string& Filename, TPercentage Percent, bool& Continue) {
    Stovrane1Progress(Sender, Filename, Percent, Continue);
  };
  FStovrane1.RestoreFullPath = false;
  FStovrane1.SaveFileID = false;
}

void TForm1::ConnectHandlers() {
  connect(FUi->BtnCancel, &QPushButton::clicked, this, &TForm1::BtnCancelClick);
  connect(FUi->Button6, &QPushButton::clicked, this, &TForm1::BtnCancelClick);
  connect(FUi->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(FUi->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(FUi->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(FUi->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(FArchiveBrowser.get(), &TArchiveBrowser::ArchiveSelected, this, &TForm1::FileListBox1Click);
  connect(FUi->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(FUi->rbOrigpath, &QRadioButton::clicked, this, &TForm1::rbOrigpathClick);
  connect(FUi->rbOtherPath, &QRadioButton::clicked, this, &TForm1::rbOrigpathClick);
}

void TForm1::Stovrane1Progress(TStovrane&, const std::string& Filename, TPercentage Percent, bool&) {
  // At 100 percent the bar is hidden and Label1 is cleared; below that, the bar shows the
  // percentage and Label1 shows the file name.
  FUi->ProgressBar1->setVisible(Percent < 100);
  if (!FUi->ProgressBar1->isHidden()) FUi->ProgressBar1->setValue(Percent);
  ShowLabel1(Percent < 100 ? FromBytes(Filename) : QString());
}

void TForm1::ShowLabel1(const QString& Text) {
  FUi->Label1->setText(Text);
  FitLabelToText(*FUi->Label1);
}

void TForm1::BtnCancelClick() {
  // When idle, Cancel closes the window; during an operation it only asks to abort.
  if (!FStovrane1.Busy()) {
    close();
    return;
  }
  AskToAbort();
}

bool TForm1::AskToAbort() {
  // Returns true once the user agreed and Abort was called; false leaves the operation running.
  if (!FDialogs->AskYesNo("Do you want to abort the operation")) return false;
  FStovrane1.Abort();
  return true;
}

void TForm1::closeEvent(QCloseEvent* Event) {
  if (!FStovrane1.Busy()) {
    Event->accept();
    return;
  }
  Event->ignore();
  // The close is refused for now. If the user agreed to abort, RunOperation closes the window
  // after the operation returns; declining keeps both the window and the operation going.
  if (AskToAbort()) FCloseWhenIdle = true;
}

bool TForm1::CallStovrane1(const std::function<void()>& Call) {
  // BtnCancel and Button6 are not in this list, so they stay usable to abort. The destructor
  // enables the rest again even when Call throws.
  const TDisabledScope Disabled{FUi->Button1, FUi->Button4, FUi->Button5,
                                FUi->Button2, FUi->Button3, FUi->FileListBox1};
  try {
    Call();
    return true;
  } catch (const std::exception& Failure) {
    // An exception must not unwind through Qt's event loop: show its message.
    FDialogs->ShowError(QString::fromLocal8Bit(Failure.what()));
    return false;
  }
}

void TForm1::RunOperation(const std::function<bool()>& Operation, const std::function<QString()>& SuccessMessage,
                          const QString& FailureMessage) {
  bool Completed = false;
  // The message is shown only when no exception was caught, since CallStovrane1 has already shown
  // that error. SuccessMessage is a function so it reads the results after the operation.
  if (CallStovrane1([&] { Completed = Operation(); }))
    FDialogs->ShowMessage(Completed ? SuccessMessage() : FailureMessage);
  // Carries out a close refused in closeEvent, whatever the outcome.
  if (FCloseWhenIdle) close();
}

void TForm1::Button1Click() {
  const QStringList Chosen = FDialogs->ChooseFilesToAdd();
  QStringList Known;
  // Names are compared case-folded, and the folded form is what enters the list. Known also grows
  // as names are added, so duplicates within Chosen are dropped too.
  for (int Row = 0; Row < FUi->FileListBox->count(); ++Row)
    Known << FromBytes(platform::FoldFileNameCase(ToBytes(FUi->FileListBox->item(Row)->text())));
  QStringList Added;
  for (const QString& Name : Chosen) {
    const QString Folded = FromBytes(platform::FoldFileNameCase(ToBytes(Name)));
    if (Known.contains(Folded)) continue;
    Known << Folded;
    Added << Folded;
  }
  FUi->FileListBox->addItems(Added);
}

void TForm1::Button4Click() {
  const QString Default = QCoreApplication::applicationDirPath() + QChar(platform::PathDelim) + "*.*";
  // Nothing is added when the query is cancelled. The mask is added without the duplicate check
  // that Button1Click makes.
  if (const auto Spec = FDialogs->InputQuery("Add files with wildcards", "Enter path + file mask", Default))
    FUi->FileListBox->addItem(*Spec);
}

void TForm1::Button5Click() { FUi->FileListBox->clear(); }

void TForm1::Button2Click() {
  if (FUi->FileListBox->count() == 0) {
    FDialogs->ShowMessage("No files added");
    return;
  }
  const QString Chosen = FDialogs->ChooseArchiveToCreate();
  if (Chosen.isEmpty()) return;
  const std::string ArchiveName = ToBytes(Chosen);
  // A floppy target gets FloppyMaxSize as its volume size; any other target gets MaxSize 0.
  if (FStovrane1.Platform().IsOnFloppyDrive(ArchiveName)) {
    FDialogs->ShowMessage("Drive A indicates a floppy drive - please a new empty disk");
    FStovrane1.MaxSize = FloppyMaxSize;  // the only volume size the demo sets
  } else {
    FStovrane1.MaxSize = 0;
  }
  FStovrane1.BackupTitle = ToBytes(FUi->EdBackupTitle->text());
  // Item 1 of rgBackupMode means incremental and any other item means a full backup.
  // rgCompressionLevel's item indexes CompressionLevelItems, so item 2 gives clMax.
  FStovrane1.SetBackupMode(ItemIndex(*FUi->rgBackupMode) == 1 ? bmIncremental : bmAll);
  FStovrane1.CompressionLevel = CompressionLevelItems.at(ItemIndex(*FUi->rgCompressionLevel));
  FStovrane1.SaveFileID = FUi->CbSaveFileID->isChecked();

  std::vector<std::string> FileSpecs;
  for (int Row = 0; Row < FUi->FileListBox->count(); ++Row)
    FileSpecs.push_back(ToBytes(FUi->FileListBox->item(Row)->text()));
  RunOperation([&] { return FStovrane1.Backup(FileSpecs, ArchiveName); },
               [&] { return QString("Backup sucessful. Compression rate = %1 %").arg(FStovrane1.CompressionRate()); },
               "Backup failed or aborted");
}

void TForm1::FileListBox1Click() {
  std::vector<std::string> FileIds;
  std::string Title;
  FUi->MeFiles->clear();
  const std::string ArchiveName = ToBytes(FArchiveBrowser->SelectedArchive());
  // If the call throws, the error has been shown and Edit1 and Edit2 keep their previous text,
  // while MeFiles is already cleared.
  if (!CallStovrane1([&] { FStovrane1.GetArchiveInfo(ArchiveName, &FileIds, Title); })) return;
  FUi->Edit2->setText(FromBytes(Title));
  if (Title.empty()) {
    FUi->Edit1->clear();
    return;
  }
  FUi->Edit1->setText(CountLine(FStovrane1.FileCount(), FStovrane1.TotalSize()));
  FUi->MeFiles->setPlainText(FileIdMemoText(FileIds, QLocale::system()));
}

void TForm1::Button3Click() {
  // The item index is cast straight to TRestoreMode, so the items must stay in the enum's order.
  FStovrane1.RestoreMode = static_cast<TRestoreMode>(ItemIndex(*FUi->rgRestoreMode));
  QString Target;
  // With the original path chosen, Target stays empty and that empty path goes to Restore.
  // Otherwise a blank path is refused.
  if (!FUi->rbOrigpath->isChecked()) {
    Target = FUi->EdPath->text();
    if (platform::Trim(ToBytes(Target)).empty()) {
      FDialogs->ShowMessage("Please enter a target path");
      return;
    }
  }
  // Full paths count only in other-path mode, where rbOrigpathClick enables the box.
  FStovrane1.RestoreFullPath = FUi->CbFullPath->isEnabled() && FUi->CbFullPath->isChecked();

  const std::string ArchiveName = ToBytes(FArchiveBrowser->SelectedArchive());
  RunOperation([&] { return FStovrane1.Restore(ArchiveName, ToBytes(Target)); },
               [&] {
                 return QString("Restore successfully finished, %1 files of %2 restored")
                     .arg(FStovrane1.FilesProcessed())
                     .arg(FStovrane1.FileCount());
               },
               "Restore failed or user has canceled");
}

// Both radio buttons call this; the path field and the full-path box are usable only with another
// path.
void TForm1::rbOrigpathClick() {
  const bool OtherPath = FUi->rbOtherPath->isChecked();
  FUi->EdPath->setEnabled(OtherPath);
  FUi->CbFullPath->setEnabled(OtherPath);
}

}  // namespace stovrane::demo
