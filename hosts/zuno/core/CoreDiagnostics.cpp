#include "zuno/CoreDiagnostics.h"

#include "CoreState.h"

namespace ZnUtils {

CoreState &coreState() {
  static CoreState state;
  return state;
}

int64_t liveParameterListDescs() { return coreState().liveDescs.load(); }
int64_t liveParameterLists() { return coreState().liveLists.load(); }

void setDescriptionDestroyedHook(DescriptionDestroyedHook hook, void *context) {
  coreState().destroyedHook = hook;
  coreState().destroyedContext = context;
}

void failDeclarationsNamed(const std::string &name) { coreState().refusedName = name; }

void failNewParameterLists(bool fail) { coreState().refuseLists = fail; }

} // namespace ZnUtils
