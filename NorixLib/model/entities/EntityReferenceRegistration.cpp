// The declared object that registers the root class's strong reference type
// ("entity") at start-up, after the value types; its callback is removed
// when the library unloads.

#include "NorixLib/model/entities/ExplicitAutoRegistration.h"

namespace Norix::DataObjects {
namespace {

const ObjectRegistration<ExplicitAutoRegistration> g_explicitAutoRegistration;

} // namespace
} // namespace Norix::DataObjects
