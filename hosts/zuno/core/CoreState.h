/*
 * Gathers the live-object counters, the destruction hook and the refusal switches that the
 * parameter description code consults.
 */
#ifndef ZUNO_CORE_CORE_STATE_H
#define ZUNO_CORE_CORE_STATE_H

#include <atomic>
#include <cstdint>
#include <string>

#include "zuno/CoreDiagnostics.h"

namespace ZnUtils {

/// The instrumentation behind CoreDiagnostics.h.
struct CoreState {
  std::atomic<int64_t> liveDescs{0};
  std::atomic<int64_t> liveLists{0};
  DescriptionDestroyedHook destroyedHook = nullptr;
  void *destroyedContext = nullptr;
  // Empty refuses no declaration.
  std::string refusedName;
  bool refuseLists = false;
};

CoreState &coreState();

} // namespace ZnUtils

#endif // ZUNO_CORE_CORE_STATE_H
