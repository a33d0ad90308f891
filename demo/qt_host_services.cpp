/*
 * Adapts the component's byte-string callbacks to the window's dialogs through FromBytes;
 * ShowFailure drops its short text and shows only Message.
 */
#include "qt_host_services.h"

#include <QCoreApplication>

#include "byte_text.h"

namespace stovrane::demo {

void TQtHostServices::ShowError(const std::string& Text) { FDialogs.ShowError(FromBytes(Text)); }

void TQtHostServices::ShowFailure(const std::string&, const std::string& Message) { ShowError(Message); }

bool TQtHostServices::AskForDisk(const std::string& Text) { return FDialogs.AskForDisk(FromBytes(Text)); }

void TQtHostServices::ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace stovrane::demo
