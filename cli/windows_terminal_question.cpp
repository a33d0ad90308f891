/*
 * Answers the terminal questions on Windows through the console API. A standard handle counts as a
 * terminal when GetConsoleMode accepts it, and the width comes from the standard error window.
 * AskOnTerminal opens the console itself through TConsole to write the question and read one line.
 */
#include <windows.h>

#include "cli/interrupt.h"
#include "cli/terminal_question.h"

namespace stovrane::cli {

namespace {

bool IsConsole(DWORD Which) {
  DWORD Mode = 0;
  return ::GetConsoleMode(::GetStdHandle(Which), &Mode) != 0;
}

std::wstring Wide(const std::string& Text) {
  // The first call measures the UTF-16 length; the second fills a string of that size.
  const int Size = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring Result(static_cast<std::size_t>(Size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Result.data(), Size);
  return Result;
}

// The console's own input and output (CONIN$, CONOUT$), even when the
// standard streams are redirected.
class TConsole {
 public:
  // A handle that fails to open stays INVALID_HANDLE_VALUE; Available and the destructor both
  // check for that.
  TConsole()
      : FIn(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr)),
        FOut(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr)) {}
  ~TConsole() {
    if (FIn != INVALID_HANDLE_VALUE) ::CloseHandle(FIn);
    if (FOut != INVALID_HANDLE_VALUE) ::CloseHandle(FOut);
  }
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  bool Available() const {
    DWORD Mode = 0;
    return FIn != INVALID_HANDLE_VALUE && FOut != INVALID_HANDLE_VALUE && ::GetConsoleMode(FIn, &Mode);
  }
  void Write(const std::string& Text) const {
    const std::wstring Shown = Wide(Text);
    DWORD Written = 0;
    ::WriteConsoleW(FOut, Shown.data(), static_cast<DWORD>(Shown.size()), &Written, nullptr);
  }
  // Reads one line in the console's line mode; Ctrl-C ends the read.
  TAnswer ReadAnswer() const {
    wchar_t Line[256] = {};
    DWORD Count = 0;
    const BOOL Read = ::ReadConsoleW(FIn, Line, 255, &Count, nullptr);
    // Checked before the read's own result, so a Ctrl-C that ends the read is reported as
    // Interrupted rather than Cancel.
    if (InterruptRequested()) return TAnswer::Interrupted;
    if (!Read || Count == 0) return TAnswer::Cancel;
    std::wstring Answer(Line, Count);
    const auto First = Answer.find_first_not_of(L" \t\r\n");
    // Only the first non-blank character counts: "quit" and " Q" cancel, while an empty line (just
    // Enter) is Ok.
    const bool Quit = First != std::wstring::npos && (Answer[First] == L'q' || Answer[First] == L'Q');
    return Quit ? TAnswer::Cancel : TAnswer::Ok;
  }

 private:
  HANDLE FIn;
  HANDLE FOut;
};

}  // namespace

bool IsTerminal(TStandardStream Stream) {
  switch (Stream) {
    case TStandardStream::Input: return IsConsole(STD_INPUT_HANDLE);
    case TStandardStream::Output: return IsConsole(STD_OUTPUT_HANDLE);
    case TStandardStream::Error: return IsConsole(STD_ERROR_HANDLE);
  }
  return false;
}

std::size_t TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO Info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &Info)) return 0;
  // The visible window's width, not the buffer's: Left 0 and Right 119 give 120.
  return static_cast<std::size_t>(Info.srWindow.Right - Info.srWindow.Left + 1);
}

TAnswer AskOnTerminal(const std::string& Question) {
  TConsole Console;
  if (!Console.Available()) return TAnswer::NoTerminal;
  Console.Write(Question + " ");
  const TAnswer Answer = Console.ReadAnswer();
  // Ok leaves the line ended by the user's Enter; every other answer gets a line break written
  // after it.
  if (Answer != TAnswer::Ok) Console.Write("\n");
  return Answer;
}

}  // namespace stovrane::cli
