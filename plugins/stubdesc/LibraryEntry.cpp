// The library's one static object and its one export.

#include "RegistrationOrder.h"
#include "frame/Library.h"

namespace {

// Built when the library is loaded: every type in registration order, then
// the library descriptor; torn down in reverse when it is unloaded.
StubDesc::Library gLibrary(StubDesc::registrationOrder());

} // namespace

extern "C" __attribute__((visibility("default"))) PluginLibDesc *getLibDesc() { return gLibrary.libDesc(); }
