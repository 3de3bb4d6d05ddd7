#pragma once
// A progress object for tests that keeps the messages printed through it.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "znutils/core/DefaultProgress.h"

namespace ZnTest {

/// Keeps every message printed through it, prints nothing.
class MessageLog : public ZnUtils::DefaultProgress {
public:
  MessageLog() : DefaultProgress(0) {}
  void vprint(int, const char *format, va_list args) override {
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    text += line;
  }
  bool has(const std::string &part) const { return text.find(part) != std::string::npos; }
  std::string text;
};

} // namespace ZnTest
