#include "zuno/dr/Services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zuno/dr/RendererObjects.h"

namespace Zuno {

namespace {
// Version of this core; the test host may present another one.
std::atomic<uint64_t> drVersion{0x06A101};
std::atomic<double> timeScale{1.0};
std::atomic<DebuggerOutputSink> debuggerSink{nullptr};
} // namespace

uint64_t getCurrentDRZunoVersion() {
  if (const char *v = std::getenv("DRHOST_DR_VERSION"))
    return std::strtoull(v, nullptr, 0);
  return drVersion.load();
}

int isOtherHostVerCompatible(uint32_t version24) {
  return (version24 & 0xFFFFFFu) == (getCurrentDRZunoVersion() & 0xFFFFFFu) ? 1 : 0;
}

uint32_t getZunoVersion_1017() { return 0x06010007u; }

bool skipProcessingOnLocalMachine(ZunoSequenceData *sequence) { return sequence != nullptr; }

AssetManager *getZunoAssetManager(ZunoRenderer *renderer) {
  return renderer ? static_cast<AssetManager *>(renderer->queryInterface(kAssetManagerId)) : nullptr;
}

bool getAssetsCacheFolder(char *buffer, int size, bool create) {
  if (!buffer || size <= 0)
    return false;
  char folder[1024];
  const char *configured = std::getenv("ZUNO_ASSETS_CACHE_FOLDER");
  int n;
  if (configured && *configured) {
    n = std::snprintf(folder, sizeof folder, "%s", configured);
  } else {
    const char *tmp = std::getenv("TMPDIR");
    n = std::snprintf(folder, sizeof folder, "%s/zuno_assets_%u", tmp && *tmp ? tmp : "/tmp",
                      static_cast<unsigned>(geteuid()));
  }
  if (n < 0 || n >= size || n >= static_cast<int>(sizeof folder))
    return false;
  if (create && mkdir(folder, 0700) != 0 && errno != EEXIST)
    return false;
  std::memcpy(buffer, folder, static_cast<size_t>(n) + 1);
  return true;
}

void *vmalloc(size_t size) { return std::malloc(size); }
void *vrealloc(void *block, size_t size) { return std::realloc(block, size); }
void vfree(void *block) { std::free(block); }

DebuggerOutputSink getDebuggerOutputSink() { return debuggerSink.load(); }
void setDebuggerOutputSink(DebuggerOutputSink sink) { debuggerSink.store(sink); }

double getDRTimeScale() { return timeScale.load(); }
void setDRTimeScale(double scale) { timeScale.store(scale > 0.0 ? scale : 1.0); }

} // namespace Zuno
