// The demo window TForm1: a "Backup" page that collects files and creates an
// archive, a "Restore" page that shows an archive and restores it, and a strip
// with the progress bar and the name of the file in work. It owns the
// component Stovrane1 and drives it through its public interface only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "form1_dialogs.h"
#include "qt_host_services.h"
#include "stovrane/backup.h"

namespace Ui {
class TForm1;
}

namespace stovrane::demo {

class TArchiveBrowser;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Dialogs answers the window's questions; without it Qt's dialogs do.
  explicit TForm1(std::unique_ptr<TForm1Dialogs> Dialogs = nullptr, QWidget* Parent = nullptr);
  ~TForm1() override;

  TStovrane& Stovrane1() { return FStovrane1; }
  TArchiveBrowser& ArchiveBrowser() { return *FArchiveBrowser; }

  // Shared by both pages.
  void Stovrane1Progress(TStovrane& Sender, const std::string& Filename, TPercentage Percent, bool& Continue);
  void BtnCancelClick();
  // Page "Backup".
  void Button1Click();
  void Button4Click();
  void Button5Click();
  void Button2Click();
  // Page "Restore".
  void FileListBox1Click();
  void Button3Click();
  void rbOrigpathClick();

 protected:
  // While an operation runs, closing asks like Cancel and, on Yes, waits
  // for the operation to return.
  void closeEvent(QCloseEvent* Event) override;

 private:
  void ApplyStovrane1Design();
  void ConnectHandlers();
  // Asks whether to abort the running operation; on Yes aborts it.
  bool AskToAbort();
  // Runs one call of the component with the controls that could start
  // another call disabled; false when the call failed with an exception,
  // whose message has then been shown.
  bool CallStovrane1(const std::function<void()>& Call);
  // Runs Backup or Restore and reports how it ended; then closes the window
  // when the user asked to while it ran.
  void RunOperation(const std::function<bool()>& Operation, const std::function<QString()>& SuccessMessage,
                    const QString& FailureMessage);
  void ShowLabel1(const QString& Text);

  std::unique_ptr<Ui::TForm1> FUi;
  std::unique_ptr<TForm1Dialogs> FDialogs;
  TQtHostServices FHostServices;
  TStovrane FStovrane1;
  std::unique_ptr<TArchiveBrowser> FArchiveBrowser;
  bool FCloseWhenIdle = false;
};

}  // namespace stovrane::demo
