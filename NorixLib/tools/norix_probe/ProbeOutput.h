#pragma once
// Text in and out for the verbs: arguments arrive as UTF-8, results go to
// standard output as UTF-8, usage errors to standard error.

#include "NorixLib/string/String.h"

namespace NorixProbe {

Norix::String fromUtf8(const char* text);
/// The text, then a line feed.
void printLine(const Norix::String& text);
/// The text without a line feed.
void printText(const Norix::String& text);
/// Prints "usage: norix_probe <usage>" to standard error; returns 2.
int usageError(const char* usage);

} // namespace NorixProbe
