#include "plugins/farmlink/platform/DebugOutput.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Farmlink::Platform {

namespace {
std::atomic<DebugSink> installedSink{nullptr};

bool stderrWanted() {
  static const bool wanted = [] {
    const char *v = std::getenv("FARMLINK_DEBUG");
    return v && std::atoi(v) != 0;
  }();
  return wanted;
}
} // namespace

void setDebugSink(DebugSink sink) { installedSink.store(sink); }

void writeDebugOutput(const char *text) {
  if (!text)
    return;
  if (DebugSink sink = installedSink.load()) {
    sink(text);
    return;
  }
  if (stderrWanted()) {
    const size_t n = std::strlen(text);
    if (::write(STDERR_FILENO, text, n) < 0) {
    }
  }
}

} // namespace Farmlink::Platform
