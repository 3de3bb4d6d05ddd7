#pragma once
// Text in and out for the verbs: arguments arrive as UTF-8, results go to
// standard output as UTF-8, usage errors to standard error.

#include <cstdint>
#include <optional>

#include <json/value.h>

#include "NorixLib/string/String.h"

namespace NorixProbe {

Norix::String fromUtf8(const char* text);
/// The text, then a line feed.
void printLine(const Norix::String& text);
/// The text without a line feed.
void printText(const Norix::String& text);
/// One JSON document on one line (no blanks, UTF-8 as it is), then a line
/// feed: the one JSON writer of the verbs.
void printJsonLine(const Json::Value& value);
/// Prints "usage: norix_probe <usage>" to standard error; returns 2.
int usageError(const char* usage);
/// "norix_probe: <message>" and a pointer to --help on standard error, the
/// wording of every usage error of our programs; returns 2.
int optionError(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The value of an option ("--level") or an argument ("SECONDS") as a whole
/// decimal number in [low, high]; for anything else prints "option
/// '--level': malformed number 'x' (expected an integer 0-9)" (or "argument
/// SECONDS: ...") to standard error and gives nullopt (the verb then exits
/// with 2).
std::optional<int64_t> wholeNumber(const char* name, const char* text, int64_t low, int64_t high);
/// The same for a finite decimal number ("0.5", "1e3").
std::optional<double> decimalNumber(const char* name, const char* text, double low, double high);

} // namespace NorixProbe
