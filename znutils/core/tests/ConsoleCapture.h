#pragma once
// Test helpers: capture console output (attribute changes shown as <hex>)
// and debugger output for the lifetime of the object.

#include <cstdio>
#include <string>

#include "znutils/core/platform/ConsoleOutput.h"

namespace ZnUtils::Testing {

class ConsoleCapture final : public Platform::ConsoleSink {
public:
  ConsoleCapture() {
    previous = Platform::setConsoleSink(this);
    Platform::setDebugOutput(&ConsoleCapture::onDebug, this);
  }
  ~ConsoleCapture() override {
    Platform::setConsoleSink(previous);
    Platform::setDebugOutput(nullptr, nullptr);
  }

  bool write(const char *text, size_t length) override {
    console.append(text, length);
    return true;
  }
  void setAttributes(Platform::ConsoleAttributes attributes) override {
    char token[16];
    std::snprintf(token, sizeof token, "<%x>", attributes);
    console += token;
  }

  std::string console;
  std::string debugger;

private:
  static void onDebug(const char *text, void *self) {
    static_cast<ConsoleCapture *>(self)->debugger += text;
  }
  Platform::ConsoleSink *previous = nullptr;
};

} // namespace ZnUtils::Testing
