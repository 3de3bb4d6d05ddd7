#pragma once
// Library-internal failure raisers for the layers under common/. A
// Norix::Exception carries a String, so base/ and string/ cannot build one;
// they raise through these instead. All raisers of the lower layers (these,
// Detail::throwStopException, Detail::throwBadOptionalAccess and the two
// thrower functions of string/StringUtils.h) are defined in common/Raise.cpp,
// the one place where a lower layer's call reaches up.

#include <cstdint>

namespace Norix::Detail {

/// Throws Norix::Exception with the message (a static text).
[[noreturn]] void raiseException(const char16_t* message);

/// Throws Norix::BadAlloc for a request of `bytes` in total (the caller has
/// given back a block of the emergency reserve first).
[[noreturn]] void raiseBadAlloc(uint64_t bytes);

} // namespace Norix::Detail
