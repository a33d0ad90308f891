// The window's dialogs answered by a test: every question takes the next
// scripted answer, every message is recorded.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "form1_dialogs.h"

namespace stovrane::demo::test {

class TScriptedDialogs final : public TForm1Dialogs {
 public:
  void ShowMessage(const QString& Text) override { Messages.push_back(Text); }
  bool AskYesNo(const QString& Text) override {
    Questions.push_back(Text);
    if (OnQuestion) OnQuestion();
    return Next(YesNoAnswers, false);
  }
  void ShowError(const QString& Text) override { Errors.push_back(Text); }
  bool AskForDisk(const QString& Text) override {
    DiskRequests.push_back(Text);
    return true;
  }
  QStringList ChooseFilesToAdd() override { return Next(OpenAnswers, QStringList()); }
  QString ChooseArchiveToCreate() override {
    ++SaveDialogs;
    return Next(SaveAnswers, QString());
  }
  std::optional<QString> InputQuery(const QString& Caption, const QString& Prompt, const QString& Default) override {
    Inputs.push_back({Caption, Prompt, Default});
    return Next(InputAnswers, std::optional<QString>());
  }

  struct TInput {
    QString Caption, Prompt, Default;
  };

  // Answers, taken from the front; a question without one is cancelled.
  std::deque<bool> YesNoAnswers;
  std::deque<QStringList> OpenAnswers;
  std::deque<QString> SaveAnswers;
  std::deque<std::optional<QString>> InputAnswers;
  // Runs when a Yes/No question is asked, before it is answered.
  std::function<void()> OnQuestion;

  // What the window showed or asked.
  std::vector<QString> Messages;
  std::vector<QString> Questions;
  std::vector<QString> Errors;
  std::vector<QString> DiskRequests;
  std::vector<TInput> Inputs;
  int SaveDialogs = 0;

 private:
  template <class T>
  static T Next(std::deque<T>& Answers, T Cancelled) {
    if (Answers.empty()) return Cancelled;
    T Answer = std::move(Answers.front());
    Answers.pop_front();
    return Answer;
  }
};

}  // namespace stovrane::demo::test
