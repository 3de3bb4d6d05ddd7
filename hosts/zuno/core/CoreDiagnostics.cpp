#include "zuno/CoreDiagnostics.h"

#include "CoreState.h"

namespace ZnUtils {

// Never destroyed: descriptions of plug-ins still loaded at exit reach it
// from their destructors after ordinary statics are gone.
CoreState &coreState() {
  static CoreState *state = new CoreState;
  return *state;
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
