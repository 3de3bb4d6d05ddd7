/*
 * Passes the text on as it is, with no newline added, and looks the sink up on every call.
 */
#include "plugins/farmlink/platform/DebugOutput.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "zuno/dr/Services.h"

namespace Farmlink::Platform {

namespace {
bool stderrWanted() {
  // The environment is read once, on the first call that finds no sink; setting FARMLINK_DEBUG
  // after that has no effect.
  static const bool wanted = [] {
    const char *v = std::getenv("FARMLINK_DEBUG");
    return v && std::atoi(v) != 0;
  }();
  return wanted;
}
} // namespace

void writeDebugOutput(const char *text) {
  if (!text)
    return;
  if (Zuno::DebuggerOutputSink sink = Zuno::getDebuggerOutputSink()) {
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
