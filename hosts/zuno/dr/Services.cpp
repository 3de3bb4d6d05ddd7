/*
 * Holds process-wide settings in atomics and offers the version checks, allocation wrappers and
 * asset manager lookup as free functions.
 */
#include "zuno/dr/Services.h"


#include <atomic>
#include <cstdlib>

#include "zuno/dr/RendererObjects.h"

namespace Zuno {

namespace {
// Version of this core; the test host may present another one.
std::atomic<uint64_t> drVersion{0x06A101};
std::atomic<double> timeScale{1.0};
std::atomic<DebuggerOutputSink> debuggerSink{nullptr};
} // namespace

uint64_t getCurrentDRZunoVersion() {
  // The variable is read at each call and wins over drVersion. Base 0 accepts 0x06A101 as hex, but
  // digits with a plain leading 0 are read as octal.
  if (const char *v = std::getenv("DRHOST_DR_VERSION"))
    return std::strtoull(v, nullptr, 0);
  return drVersion.load();
}

int isOtherHostVerCompatible(uint32_t version24) {
  // The top byte is ignored on both sides, so 0x0106A101 matches 0x06A101.
  return (version24 & 0xFFFFFFu) == (getCurrentDRZunoVersion() & 0xFFFFFFu) ? 1 : 0;
}

uint32_t getZunoVersion_1017() { return 0x06010007u; }

bool skipProcessingOnLocalMachine(ZunoSequenceData *sequence) { return sequence != nullptr; }

AssetManager *getZunoAssetManager(ZunoRenderer *renderer) {
  return renderer ? static_cast<AssetManager *>(renderer->queryInterface(kAssetManagerId)) : nullptr;
}

void *vmalloc(size_t size) { return std::malloc(size); }
void *vrealloc(void *block, size_t size) { return std::realloc(block, size); }
void vfree(void *block) { std::free(block); }

DebuggerOutputSink getDebuggerOutputSink() { return debuggerSink.load(); }
void setDebuggerOutputSink(DebuggerOutputSink sink) { debuggerSink.store(sink); }

double getDRTimeScale() { return timeScale.load(); }
// Zero, negative and NaN scales fail the comparison and become 1.0.
void setDRTimeScale(double scale) { timeScale.store(scale > 0.0 ? scale : 1.0); }

} // namespace Zuno
