#ifndef STUBDESC_REGISTRATION_ORDER_H
#define STUBDESC_REGISTRATION_ORDER_H

#include <span>

#include "frame/TypeDesc.h"

namespace StubDesc {

/// Every type of the library in registration order (enumeration visits them
/// in reverse).
std::span<const TypeDesc *const> registrationOrder();

} // namespace StubDesc

#endif // STUBDESC_REGISTRATION_ORDER_H
