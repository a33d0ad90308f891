// Readable texts in failure messages. Every test file that compares QStrings
// includes this, so all of them print the same way.
#pragma once

#include <QString>
#include <ostream>

inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }
