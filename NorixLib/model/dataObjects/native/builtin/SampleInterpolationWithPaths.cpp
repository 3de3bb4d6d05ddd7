/*
 * Registers the sample interpolation data object through one static registration object.
 */
#include "NorixLib/model/dataObjects/native/builtin/SampleInterpolationWithPaths.h"

namespace Norix {
namespace {

const DataObjects::ObjectRegistration<SampleInterpolationWithPaths> g_registration;

} // namespace
} // namespace Norix
