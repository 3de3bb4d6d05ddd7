#pragma once
// The declared minimum and maximum of a property, checked against a value
// before the probe stores it, so that the probe can say when a value lies
// beyond them (the library then handles it as it would from a host).

#include "NorixLib/base/Optional.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/string/String.h"

namespace TintworkProbe {

/// Why `value` (a free value of the property's own type) lies outside the
/// property's declared bounds ("below the minimum 0 0"), or nothing when
/// it lies within them, the property declares none or its type cannot
/// order values. A value that is not equal to itself (a not-a-number lane)
/// is left to the code that reads the property.
Norix::Optional<Norix::String> boundBreached(const Norix::GenericPropertyAccessor& property,
                                             const Norix::GenericObject& value);

} // namespace TintworkProbe
